#include "framework/errors/source_frames.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace larch::errors {
namespace {

struct DwflEnd {
  void operator()(Dwfl* session) const { dwfl_end(session); }
};
using Session = std::unique_ptr<Dwfl, DwflEnd>;

// A session over the modules mapped into this process; null when the
// process cannot be read.
Session open_session() {
  static const Dwfl_Callbacks callbacks{
      .find_elf = dwfl_linux_proc_find_elf,
      .find_debuginfo = dwfl_standard_find_debuginfo,
      .section_address = nullptr,
      .debuginfo_path = nullptr,
  };
  Session session(dwfl_begin(&callbacks));
  if (!session) return nullptr;
  if (dwfl_linux_proc_report(session.get(), ::getpid()) != 0) return nullptr;
  if (dwfl_report_end(session.get(), nullptr, nullptr) != 0) return nullptr;
  return session;
}

// The compile unit whose code holds the address (relative to `bias`).
Dwarf_Die* unit_at(Dwfl_Module* module, Dwarf_Addr address, Dwarf_Addr& bias) {
  if (Dwarf_Die* unit = dwfl_module_addrdie(module, address, &bias)) return unit;
  // Without an address table (clang emits none by default), every unit is
  // asked.
  for (Dwarf_Die* unit = nullptr; (unit = dwfl_module_nextcu(module, unit, &bias)) != nullptr;) {
    if (dwarf_haspc(unit, address - bias) > 0) return unit;
  }
  return nullptr;
}

// The positions of the calls that the compiler inlined at `address`, from
// the innermost one outwards: where each inlined function was called.
void append_inlined_calls(std::vector<SourceFrame>& frames, Dwarf_Die* unit,
                          Dwarf_Addr address) {
  Dwarf_Files* files = nullptr;
  std::size_t file_count = 0;
  if (dwarf_getsrcfiles(unit, &files, &file_count) != 0) return;
  // The innermost scope at the address, then the scopes that hold it in the
  // tree of the debug information: the lookup by address alone misses
  // holders whose ranges leave out code moved to a cold section.
  Dwarf_Die* found = nullptr;
  int found_count = dwarf_getscopes(unit, address, &found);
  if (found_count <= 0) return;
  Dwarf_Die innermost = found[0];
  std::free(found);
  Dwarf_Die* scopes = nullptr;
  int scope_count = dwarf_getscopes_die(&innermost, &scopes);
  for (int i = 0; i < scope_count; ++i) {
    if (dwarf_tag(&scopes[i]) != DW_TAG_inlined_subroutine) continue;
    Dwarf_Attribute attribute;
    Dwarf_Word file_index = 0;
    Dwarf_Word line = 0;
    if (dwarf_formudata(dwarf_attr(&scopes[i], DW_AT_call_file, &attribute), &file_index) != 0 ||
        dwarf_formudata(dwarf_attr(&scopes[i], DW_AT_call_line, &attribute), &line) != 0) {
      break;
    }
    const char* file = dwarf_filesrc(files, file_index, nullptr, nullptr);
    frames.push_back({file != nullptr ? file : "???", static_cast<int>(line)});
  }
  std::free(scopes);
}

void resolve(std::vector<SourceFrame>& frames, Dwfl* session, std::uintptr_t return_address) {
  // The call instruction lies before the return address; after a call that
  // does not return, the return address may already be the next function's.
  Dwarf_Addr address = return_address - 1;
  Dwfl_Module* module = return_address > 0 && session != nullptr
                            ? dwfl_addrmodule(session, address)
                            : nullptr;
  Dwarf_Addr bias = 0;
  Dwarf_Die* unit = module != nullptr ? unit_at(module, address, bias) : nullptr;
  Dwarf_Line* line = unit != nullptr ? dwarf_getsrc_die(unit, address - bias) : nullptr;
  const char* file = line != nullptr ? dwarf_linesrc(line, nullptr, nullptr) : nullptr;
  int number = 0;
  if (file == nullptr || dwarf_lineno(line, &number) != 0) {
    frames.push_back({"???", 0});
    return;
  }
  frames.push_back({file, number});
  append_inlined_calls(frames, unit, address - bias);
}

// Reading a library's debug information takes tens of milliseconds and the
// inlined calls at an address up to a few milliseconds, so one session, made
// at the first crash, and the frames found for each address serve every
// later crash. A session is not thread-safe: crashes on different threads
// take turns.
class Resolver {
 public:
  void append(std::vector<SourceFrame>& frames, std::span<const std::uintptr_t> addresses) {
    std::lock_guard guard(lock_);
    if (!opened_) {
      session_ = open_session();
      opened_ = true;
    }
    for (std::uintptr_t address : addresses) {
      auto [known, added] = known_.try_emplace(address);
      if (added) resolve(known->second, session_.get(), address);
      frames.insert(frames.end(), known->second.begin(), known->second.end());
    }
  }

 private:
  std::mutex lock_;
  bool opened_ = false;
  Session session_;
  std::unordered_map<std::uintptr_t, std::vector<SourceFrame>> known_;
};

}  // namespace

std::vector<SourceFrame> resolve_frames(std::span<const std::uintptr_t> return_addresses) {
  static Resolver resolver;
  std::vector<SourceFrame> frames;
  frames.reserve(return_addresses.size());
  resolver.append(frames, return_addresses);
  return frames;
}

void append_frame_line(std::string& out, const SourceFrame& frame) {
  out += frame.file;
  out += ':';
  char digits[16];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, frame.line).ptr);
}

}  // namespace larch::errors
