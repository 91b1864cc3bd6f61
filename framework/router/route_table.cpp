#include "framework/router/route_table.h"

#include "framework/core/utf8.h"

namespace larch::router {
namespace {

constexpr std::array<std::string_view, 3> retried_suffixes{".json", ".xml", ".html"};

std::string_view trim_pattern(std::string_view pattern) {
  auto trimmed = [](char c) { return c == '/' || c == ' '; };
  while (!pattern.empty() && trimmed(pattern.front())) pattern.remove_prefix(1);
  while (!pattern.empty() && trimmed(pattern.back())) pattern.remove_suffix(1);
  return pattern;
}

// Splits off the text before the next "/".
std::string_view next_segment(std::string_view& rest) {
  std::size_t slash = rest.find('/');
  std::string_view segment = rest.substr(0, slash);
  rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  return segment;
}

}  // namespace

const RouteTable::Node* RouteTable::Node::child(std::string_view segment) const {
  for (const auto& [name, node] : children) {
    if (name == segment) return node.get();
  }
  return nullptr;
}

RouteTable::Node& RouteTable::Node::child_or_new(std::string_view segment) {
  for (auto& [name, node] : children) {
    if (name == segment) return *node;
  }
  children.emplace_back(std::string(segment), std::make_unique<Node>());
  return *children.back().second;
}

const Route& RouteTable::add(std::string_view pattern,
                             std::unique_ptr<controller::ControllerBase> page,
                             bool case_sensitive, bool session_on) {
  routes_.push_back(std::make_unique<Route>(
      Route{std::string(pattern), controller::Prototype(std::move(page)), session_on}));
  const Route& route = *routes_.back();

  std::string entered = case_sensitive ? std::string(pattern) : core::to_lower(pattern);
  for (Node& table : tables_) {
    Node* node = &table;
    std::string_view rest = trim_pattern(entered);
    while (!rest.empty()) node = &node->child_or_new(next_segment(rest));
    node->route = &route;
  }
  return route;
}

const Route* RouteTable::find(std::string_view method, std::string_view cleaned_path,
                              context::RouteParams& params) const {
  auto index = method_index(method);
  if (!index || cleaned_path.empty() || cleaned_path.front() != '/') return nullptr;
  const Node* node = &tables_[*index];
  std::string_view rest = cleaned_path.substr(1);
  while (node && !rest.empty()) {
    std::string_view segment = next_segment(rest);
    const Node* next = node->child(segment);
    if (!next && rest.empty() && !node->children.empty()) {
      for (std::string_view suffix : retried_suffixes) {
        if (!segment.ends_with(suffix)) continue;
        next = node->child(segment.substr(0, segment.size() - suffix.size()));
        if (next && next->route) params.set(":ext", suffix.substr(1));
        break;
      }
    }
    node = next;
  }
  return node ? node->route : nullptr;
}

}  // namespace larch::router
