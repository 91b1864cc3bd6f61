#include "framework/context/multipart.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace larch::context {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr const char* kTooLarge = "multipart: message too large";

// Turns the parser's events into values and files within the memory budget.
class FormBuilder final : public MultipartParser::Handler {
 public:
  FormBuilder(std::int64_t max_memory, FormValues& values)
      : budget_(std::max<std::int64_t>(max_memory, 0)), values_(values) {}

  // The files read, handed over only when the whole body was good, so that
  // a failed upload leaves no temporary file behind.
  void hand_over_files(MultipartForm& files) {
    for (auto& [name, file] : files_) files.add(std::move(name), std::move(file));
    files_.clear();
  }

  std::optional<std::string> on_part(const PartHeader& header) override {
    skipping_ = header.name.empty();
    if (skipping_) return std::nullopt;
    if (!charge(header.name.size() + header.filename.size())) return kTooLarge;
    name_ = header.name;
    is_file_ = !header.filename.empty();
    value_.clear();
    if (is_file_) {
      file_ = FormFile{};
      file_.filename = header.filename;
      file_.content_type = header.content_type;
    }
    return std::nullopt;
  }

  std::optional<std::string> on_data(std::string_view bytes) override {
    if (skipping_) return std::nullopt;
    if (!is_file_) {
      if (!charge(bytes.size())) return kTooLarge;
      value_.append(bytes);
      return std::nullopt;
    }
    file_.size += static_cast<std::int64_t>(bytes.size());
    try {
      if (file_.temp_file) {
        file_.temp_file->write(bytes);
      } else if (fits_in_memory(bytes.size())) {
        used_ += static_cast<std::int64_t>(bytes.size());
        file_.data.append(bytes);
      } else {
        move_to_disk();
        file_.temp_file->write(bytes);
      }
    } catch (const std::system_error& e) {
      return std::string("multipart: ") + e.what();
    }
    return std::nullopt;
  }

  std::optional<std::string> on_part_end() override {
    if (skipping_) return std::nullopt;
    if (is_file_) {
      files_.emplace_back(std::move(name_), std::move(file_));
    } else {
      values_.add_moved(name_, std::move(value_));
      value_.clear();
    }
    return std::nullopt;
  }

 private:
  bool charge(std::size_t bytes) {
    if (static_cast<std::uint64_t>(bytes) > static_cast<std::uint64_t>(budget_ - used_)) {
      return false;
    }
    used_ += static_cast<std::int64_t>(bytes);
    return true;
  }

  bool fits_in_memory(std::size_t more) const {
    return file_.data.size() + more <= kMaxFileBytesInMemory &&
           static_cast<std::int64_t>(more) <= budget_ - used_;
  }

  // What was buffered goes first; its memory is given back to the budget.
  void move_to_disk() {
    file_.temp_file = TempFile::create("multipart-");
    file_.temp_file->write(file_.data);
    used_ -= static_cast<std::int64_t>(file_.data.size());
    std::string().swap(file_.data);
  }

  const std::int64_t budget_;
  std::int64_t used_ = 0;
  FormValues& values_;
  std::vector<std::pair<std::string, FormFile>> files_;
  bool skipping_ = false;
  bool is_file_ = false;
  std::string name_;
  std::string value_;
  FormFile file_;
};

}  // namespace

void MultipartForm::add(std::string name, FormFile file) {
  files_.emplace_back(std::move(name), std::move(file));
}

const FormFile* MultipartForm::file(std::string_view name) const {
  for (const auto& [file_name, file] : files_) {
    if (file_name == name) return &file;
  }
  return nullptr;
}

asio::awaitable<std::optional<std::string>> read_multipart_form(
    http::BodyReader& body, std::string_view boundary, std::int64_t max_memory,
    FormValues& values, MultipartForm& files, MultipartLimits limits) {
  FormBuilder builder(max_memory, values);
  MultipartParser parser(boundary, builder, limits);
  std::vector<char> buffer(kReadChunk);
  try {
    while (!parser.done()) {
      const std::size_t got = co_await body.read(buffer);
      if (got == 0) break;
      if (auto error = parser.feed(std::string_view(buffer.data(), got))) co_return error;
    }
  } catch (const http::BodyError& e) {
    co_return std::string(e.what());
  }
  if (auto error = parser.finish()) co_return error;
  builder.hand_over_files(files);
  co_return std::nullopt;
}

}  // namespace larch::context
