#include "framework/fastcgi/record_output.h"

#include <algorithm>

#include "framework/fastcgi/record_writer.h"

namespace larch::fastcgi {

asio::awaitable<void> RecordOutput::wait_for_turn() {
  // pass_turn() cancels the sleep; the turn is then this one's.
  http::Waiter turn;
  waiting_.push_back(&turn);
  co_await loop_.sleep_until(turn, http::no_deadline);
}

void RecordOutput::pass_turn() {
  if (waiting_.empty()) {
    busy_ = false;
    return;
  }
  loop_.cancel(*waiting_.front());
  waiting_.erase(waiting_.begin());
}

asio::awaitable<void> RecordOutput::write_stdout(std::uint16_t request_id, std::string_view head,
                                                 std::string_view body, bool last) {
  if (broken_) co_return;
  // No frame for the common case: no other writer has the turn.
  if (busy_) {
    co_await wait_for_turn();
  } else {
    busy_ = true;
  }
  std::array<char, 2 * header_size + 8> ending{};
  const HeaderBytes stdout_end = record_header(RecordType::stdout_stream, request_id, 0);
  const RecordBytes end_request =
      end_request_record(request_id, 0, ProtocolStatus::request_complete);
  std::copy(stdout_end.begin(), stdout_end.end(), ending.begin());
  std::copy(end_request.begin(), end_request.end(), ending.begin() + header_size);
  while (!broken_) {
    const std::string_view head_part = head.substr(0, max_content_size);
    const std::string_view body_part = body.substr(0, max_content_size - head_part.size());
    head.remove_prefix(head_part.size());
    body.remove_prefix(body_part.size());
    const bool final_record = head.empty() && body.empty();
    const std::size_t content = head_part.size() + body_part.size();
    const HeaderBytes header = record_header(RecordType::stdout_stream, request_id, content);
    http::Gather parts{};
    if (content > 0) {
      parts[0] = asio::buffer(header);
      parts[1] = asio::buffer(head_part.data(), head_part.size());
      parts[2] = asio::buffer(body_part.data(), body_part.size());
    }
    if (final_record && last) parts[3] = asio::buffer(ending);
    const bool written = co_await transport_.write_all(parts, http::no_deadline);
    broken_ = broken_ || !written;
    if (final_record) break;
  }
  pass_turn();
}

asio::awaitable<void> RecordOutput::write_end_request(std::uint16_t request_id,
                                                      ProtocolStatus status) {
  const RecordBytes record = end_request_record(request_id, 0, status);
  co_await write_records({record.data(), record.size()});
}

asio::awaitable<void> RecordOutput::write_records(std::string_view records) {
  if (broken_) co_return;
  if (busy_) {
    co_await wait_for_turn();
  } else {
    busy_ = true;
  }
  http::Gather parts{};
  parts[0] = asio::buffer(records.data(), records.size());
  const bool written = co_await transport_.write_all(parts, http::no_deadline);
  broken_ = broken_ || !written;
  pass_turn();
}

}  // namespace larch::fastcgi
