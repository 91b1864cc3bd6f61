// Checks what is read from a certificate authority's answers on arbitrary
// bytes: every object reader either gives an object or fails with an
// AcmeError that says why; a problem and a "Retry-After" always read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/acme/acme_error.h"
#include "framework/acme/acme_messages.h"
#include "framework/acme/retry_after.h"

namespace {

template <typename Read>
void read_or_refuse(Read read, std::string_view text) {
  try {
    read(text);
  } catch (const larch::acme::AcmeError& error) {
    if (std::string_view(error.what()).empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  read_or_refuse(larch::acme::read_directory, text);
  read_or_refuse(larch::acme::read_order, text);
  read_or_refuse(larch::acme::read_authorization, text);
  read_or_refuse(larch::acme::read_challenge, text);
  larch::acme::read_problem(text);
  larch::acme::retry_after(text);
  return 0;
}
