#include "framework/acme/acme_messages.h"

#include <nlohmann/json.hpp>

#include "framework/acme/acme_error.h"

namespace larch::acme {
namespace {

using nlohmann::json;

json parse_object(std::string_view text, const char* what) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    throw AcmeError(std::string("acme: the ") + what + " is not a JSON object");
  }
  return value;
}

std::string text_member(const json& object, const char* name, const char* what,
                        bool required = true) {
  const auto found = object.find(name);
  if (found != object.end() && found->is_string()) return found->get<std::string>();
  if (required) {
    throw AcmeError(std::string("acme: the ") + what + " has no text member \"" + name + "\"");
  }
  return {};
}

Problem problem_of(const json& object) {
  return Problem{text_member(object, "type", "problem", false),
                 text_member(object, "detail", "problem", false)};
}

std::optional<Problem> error_member(const json& object) {
  const auto found = object.find("error");
  if (found == object.end() || !found->is_object()) return std::nullopt;
  return problem_of(*found);
}

Challenge challenge_of(const json& object) {
  return Challenge{text_member(object, "type", "challenge"), text_member(object, "url", "challenge"),
                   text_member(object, "token", "challenge", false),
                   text_member(object, "status", "challenge"), error_member(object)};
}

}  // namespace

Directory read_directory(std::string_view text) {
  const json object = parse_object(text, "directory");
  return Directory{text_member(object, "newNonce", "directory"),
                   text_member(object, "newAccount", "directory"),
                   text_member(object, "newOrder", "directory")};
}

Authorization read_authorization(std::string_view text) {
  const json object = parse_object(text, "authorization");
  Authorization authorization;
  authorization.status = text_member(object, "status", "authorization");
  if (const auto identifier = object.find("identifier");
      identifier != object.end() && identifier->is_object()) {
    authorization.identifier = text_member(*identifier, "value", "identifier");
  }
  const auto challenges = object.find("challenges");
  if (challenges == object.end() || !challenges->is_array()) {
    throw AcmeError("acme: the authorization has no challenges");
  }
  for (const json& challenge : *challenges) {
    if (challenge.is_object()) authorization.challenges.push_back(challenge_of(challenge));
  }
  return authorization;
}

Challenge read_challenge(std::string_view text) {
  return challenge_of(parse_object(text, "challenge"));
}

Order read_order(std::string_view text) {
  const json object = parse_object(text, "order");
  Order order;
  order.status = text_member(object, "status", "order");
  order.finalize = text_member(object, "finalize", "order");
  order.certificate = text_member(object, "certificate", "order", false);
  order.error = error_member(object);
  const auto authorizations = object.find("authorizations");
  if (authorizations == object.end() || !authorizations->is_array()) {
    throw AcmeError("acme: the order has no authorizations");
  }
  for (const json& url : *authorizations) {
    if (!url.is_string()) throw AcmeError("acme: the order has an authorization that is no URL");
    order.authorizations.push_back(url.get<std::string>());
  }
  return order;
}

Problem read_problem(std::string_view text) {
  const json object = json::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return {};
  return problem_of(object);
}

}  // namespace larch::acme
