#pragma once
// What a listener does when accepting a connection fails: temporary
// failures are retried after a pause that starts at 5 ms and doubles up to
// 1 s; the pause starts again after a connection has been accepted.

#include <chrono>

namespace larch::http {

bool is_temporary_accept_error(int error_number);
// The next pause, given the previous one (zero after a success).
std::chrono::milliseconds next_accept_delay(std::chrono::milliseconds previous);

}  // namespace larch::http
