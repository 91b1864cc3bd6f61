#include "framework/logs/client_address.h"

#include "framework/logs/host_port.h"

namespace larch::logs {
namespace {

std::string_view host_or_whole(std::string_view text) {
  const auto split = split_host_port(text);
  return split ? split->host : text;
}

}  // namespace

std::string_view client_address(std::string_view forwarded_for, std::string_view remote_address) {
  const std::string_view first = forwarded_for.substr(0, forwarded_for.find(','));
  if (!first.empty()) return host_or_whole(first);
  return host_or_whole(remote_address);
}

}  // namespace larch::logs
