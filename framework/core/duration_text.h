#pragma once
// The text of an elapsed time: "0s"; below a microsecond "850ns"; below a
// millisecond "512.3µs" (micro sign U+00B5); below a second "1.5ms"; else
// hours, minutes and seconds as in "1m15s", "1h0m0s" or "2h0m0.25s". Decimals
// have no trailing zeros; a negative duration starts with "-".

#include <chrono>
#include <string>

namespace larch::core {

void append_duration(std::string& out, std::chrono::nanoseconds duration);
std::string duration_text(std::chrono::nanoseconds duration);

}  // namespace larch::core
