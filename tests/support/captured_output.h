#pragma once
// Captures what is written to a descriptor, standard output (the console
// log) unless told another, while the object lives, for tests that check log
// lines. Test results printed while it lives are captured too: read the
// text, end the capture, then assert.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace larch::testing {

class CapturedOutput {
 public:
  explicit CapturedOutput(int fd = STDOUT_FILENO) : fd_(fd), file_(std::tmpfile()) {
    std::fflush(nullptr);
    saved_ = ::dup(fd_);
    ::dup2(::fileno(file_), fd_);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  ~CapturedOutput() {
    restore();
    std::fclose(file_);
  }

  // Everything written so far; ends the capture.
  std::string text() {
    std::fflush(nullptr);
    std::string out;
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
      out.append(buffer, n);
    restore();
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
  }

  int fd_;
  std::FILE* file_;
  int saved_ = -1;
};

// How the console shows a message at a level with the default colours and
// without a source position: the coloured tag, two blanks, the message.
inline std::string console_text(std::string_view tag, std::string_view colour,
                                std::string_view message) {
  return "\x1b[" + std::string(colour) + "m" + std::string(tag) + "\x1b[0m  " +
         std::string(message);
}
inline std::string error_text(std::string_view message) {
  return console_text("[E]", "1;31", message);
}

}  // namespace larch::testing
