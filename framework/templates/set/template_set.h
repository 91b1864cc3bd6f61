#pragma once
// The template set: a registry from view directory (its text, "views" by
// default) to its template map, template key -> entry (entry.h).
// It is built while the server run starts and only read afterwards; in the
// "dev" run mode every render rebuilds its page's entries from disk first.
//
// Locks: the view-path lock, set once by the template hook, after which no
// new view directory may be added; and the template lock, a reader-writer
// lock held for writing while one entry is built and stored, and, in "dev"
// only, for reading by every execution. In "prod" executions take no lock.
//
// "Crash" below: a thrown core::Failure whose value is the message text;
// the panic guard answers it while serving, start-up ends with it.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "framework/settings/settings.h"
#include "framework/templates/language/function_table.h"
#include "framework/templates/language/namespace.h"
#include "framework/templates/language/parser.h"
#include "framework/templates/language/template_error.h"

namespace larch::templates {

struct TemplateSetOptions {
  Delimiters delimiters;
  bool dev = false;  // the "dev" run mode: executions lock, renders rebuild
  // The framework's template functions; null: the language's own only.
  std::shared_ptr<const FunctionTable> functions;
};

class TemplateSet {
 public:
  TemplateSet() = default;
  explicit TemplateSet(TemplateSetOptions options) : options_(std::move(options)) {}
  TemplateSet(const TemplateSet&) = delete;
  TemplateSet& operator=(const TemplateSet&) = delete;

  // Only before the template hook: later entries are built with these.
  void configure(TemplateSetOptions options) { options_ = std::move(options); }
  const TemplateSetOptions& options() const { return options_; }

  // Adds the view directory, in "dev" warns with the failure's text, and
  // sets the view-path lock on every way out.
  std::optional<TemplateError> template_hook(std::string_view views_path);
  bool view_path_locked() const { return view_path_lock_.load(std::memory_order_acquire); }

  // Before the lock: (re)enters the directory with an empty map and builds
  // all of it. After: a known directory is accepted as it is; a new one is a
  // crash.
  std::optional<TemplateError> add_view_directory(std::string_view directory);

  // Builds the entries of the keys in `names` (all keys when empty). A
  // missing directory is no failure and changes nothing; one that cannot be
  // opened fails with "dir open err"; a directory not in the registry is a
  // crash. The first entry that fails ends the build and is logged ("parse
  // template err:"); the map keeps its earlier entry for that key.
  std::optional<TemplateError> build_view_directory(std::string_view directory,
                                                    std::span<const std::string_view> names = {});

  // Executes the template `name` of `directory` with `data` as "." into out.
  // An unknown directory or name is a crash; an execution failure is logged
  // at the debug level and returned, with out holding the partial output.
  std::optional<TemplateError> execute_template(std::string& out, std::string_view name,
                                                std::string_view directory,
                                                const core::Value& data);

 private:
  using TemplateMap = std::map<std::string, std::unique_ptr<Namespace>, std::less<>>;

  TemplateSetOptions options_;
  std::map<std::string, TemplateMap, std::less<>> registry_;
  std::atomic<bool> view_path_lock_ = false;
  std::shared_mutex template_lock_;
};

// The start hook: configures `set`, the one the server's pages render from,
// from the settings (`TemplateLeft`, `TemplateRight`, `RunMode`) and runs its
// template hook with `ViewsPath`. The error text of a failure, if any.
std::optional<std::string> template_hook(TemplateSet& set, const settings::Settings& settings);

}  // namespace larch::templates
