#pragma once
// The standard-error line of an output other than the console that failed
// to deliver a record: "unable to WriteMsg to adapter:<name>,error:<cause>".

#include <string_view>

namespace larch::logs {

void report_write_failure(std::string_view output_name, std::string_view cause);

}  // namespace larch::logs
