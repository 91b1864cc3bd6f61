#pragma once
// A failure to get something from the certificate authority: the transfer
// failed, or the authority answered with an error (a problem document,
// RFC 8555 section 6.7), whose type and any wait it asked for are kept.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace larch::acme {

inline constexpr std::string_view problem_prefix = "urn:ietf:params:acme:error:";

class AcmeError : public std::runtime_error {
 public:
  explicit AcmeError(const std::string& message, std::string problem_type = {},
                     std::optional<std::chrono::seconds> retry_after = std::nullopt)
      : std::runtime_error(message),
        problem_type_(std::move(problem_type)),
        retry_after_(retry_after) {}

  // "urn:ietf:params:acme:error:rateLimited" and such; empty when the
  // authority gave none.
  const std::string& problem_type() const { return problem_type_; }
  std::optional<std::chrono::seconds> retry_after() const { return retry_after_; }

 private:
  std::string problem_type_;
  std::optional<std::chrono::seconds> retry_after_;
};

}  // namespace larch::acme
