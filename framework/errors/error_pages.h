#pragma once
// The error page registry: a page writer for each status code text ("404").
// The application owns one, fills it before the server listens and only reads
// it afterwards, so request tasks read it without a lock.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "framework/context/context.h"

namespace larch::errors {

// Writes the error page of its code as the answer's body.
using PageWriter = std::function<void(context::Context&)>;

class ErrorPages {
 public:
  struct Entry {
    int status;  // the code's decimal value
    PageWriter writer;
  };

  // Adds the writer under the code unless the code has a page already (the
  // earlier page keeps its place); false then. The code must be a status
  // of three decimal digits; anything else throws std::invalid_argument.
  bool add(std::string_view code, PageWriter writer);

  // The entry for exactly this code text; null when there is none.
  const Entry* find(std::string_view code) const;
  bool contains(std::string_view code) const { return find(code) != nullptr; }

 private:
  std::map<std::string, Entry, std::less<>> pages_;
};

}  // namespace larch::errors
