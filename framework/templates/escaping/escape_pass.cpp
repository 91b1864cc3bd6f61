#include "framework/templates/escaping/escape_pass.h"

#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/templates/escaping/escape_context.h"
#include "framework/templates/escaping/escape_plan.h"
#include "framework/templates/escaping/transition.h"
#include "framework/templates/language/builtins.h"
#include "framework/templates/language/function_table.h"
#include "framework/templates/language/node.h"

namespace larch::templates {
namespace {

// Unwinds the analysis of one template with its rejection.
struct Rejected {
  TemplateError error;
};

std::string snippet(const Tree& tree, const Node& node) {
  if (!tree.source || node.pos.offset + node.pos.length > tree.source->size()) return {};
  std::string_view text(*tree.source);
  text = text.substr(node.pos.offset, node.pos.length);
  constexpr std::size_t longest = 40;
  if (text.size() <= longest) return std::string(text);
  return std::string(text.substr(0, longest)) + "...";
}

OwnEscaper own_escaper(const PipeNode& pipe) {
  if (pipe.commands.empty() || pipe.commands.back().args.empty()) return OwnEscaper::None;
  const Node& first = *pipe.commands.back().args.front();
  if (first.kind != NodeKind::Identifier) return OwnEscaper::None;
  const auto& ident = static_cast<const IdentifierNode&>(first);
  // Only the language's own escapers count, not a function table's
  // replacement of the same name.
  for (auto [name, own] : {std::pair{"html", OwnEscaper::Html}, std::pair{"js", OwnEscaper::Js},
                           std::pair{"urlquery", OwnEscaper::UrlQuery}}) {
    if (ident.name == name && ident.function && ident.function == builtin_functions().find(name))
      return own;
  }
  return OwnEscaper::None;
}

// A template may end where it began, in element text, or where it began up
// to what only a later action or '/' would need (URL part, regexp-or-division).
bool acceptable_end(const EscapeContext& start, const EscapeContext& end) {
  if (start == end) return true;
  if (end.state == State::Text && end.delim == Delim::None && end.element == Element::None)
    return true;
  EscapeContext joined;
  return join_contexts(start, end, joined) && joined.state == start.state &&
         joined.delim == start.delim && joined.element == start.element;
}

class Analysis;

// The walk of one tree from one start context. Rewrites are collected and
// applied only when the whole tree is accepted, since a range body is walked
// more than once and must be escaped the same way each time.
class TreeWalk {
 public:
  TreeWalk(Analysis& analysis, Tree& tree, std::string origin)
      : analysis_(analysis), tree_(tree), origin_(std::move(origin)) {}

  EscapeContext run(const EscapeContext& start) {
    EscapeContext end = walk_list(tree_.root, start);
    if (!acceptable_end(start, end)) {
      reject_at(tree_.root, "the template ends in " + describe(end) + ", not in " +
                                describe(start) + " where it began");
    }
    return end;
  }

  void commit();

 private:
  struct Loop {
    std::vector<EscapeContext> exits;      // contexts at {{break}}
    std::vector<EscapeContext> continues;  // contexts at {{continue}}
  };

  [[noreturn]] void reject(std::uint32_t line, std::uint32_t column, const std::string& place,
                           const std::string& message) {
    std::string text = "execution error in " + origin_ + " at line " + std::to_string(line) +
                       ", column " + std::to_string(column);
    if (!place.empty()) text += " (" + place + ")";
    text += ": " + message;
    throw Rejected{{std::move(text), line, column}};
  }

  [[noreturn]] void reject_at(const Node& node, const std::string& message) {
    reject(node.pos.line, node.pos.column, snippet(tree_, node), message);
  }

  EscapeContext join_or_reject(const EscapeContext& a, const EscapeContext& b, const Node& at,
                         const std::string& what) {
    EscapeContext joined;
    if (!join_contexts(a, b, joined)) {
      reject_at(at, what + " end in different contexts: " + describe(a) + " and " +
                        describe(b));
    }
    return joined;
  }

  EscapeContext walk_list(ListNode& list, EscapeContext c) {
    for (auto& node : list.nodes) c = walk(*node, c);
    return c;
  }

  EscapeContext walk(Node& node, const EscapeContext& c) {
    switch (node.kind) {
      case NodeKind::Text: return text(static_cast<TextNode&>(node), c);
      case NodeKind::Action: return action(static_cast<ActionNode&>(node), c);
      case NodeKind::If: return branches(static_cast<IfNode&>(node), c, "the branches of {{if}}");
      case NodeKind::With:
        return branches(static_cast<WithNode&>(node), c, "the branches of {{with}}");
      case NodeKind::Range: return range(static_cast<RangeNode&>(node), c);
      case NodeKind::Template: return call(static_cast<TemplateNode&>(node), c);
      case NodeKind::Break:
        if (!loops_.empty()) loops_.back().exits.push_back(c);
        return c;
      case NodeKind::Continue:
        if (!loops_.empty()) loops_.back().continues.push_back(c);
        return c;
      case NodeKind::List: return walk_list(static_cast<ListNode&>(node), c);
      default: return c;
    }
  }

  EscapeContext text(TextNode& node, const EscapeContext& c) {
    TextTransition t = transition_text(c, node.text);
    if (!t.error.empty()) {
      std::uint32_t line = node.pos.line;
      std::uint32_t column = node.pos.column;
      for (std::size_t i = 0; i < t.error_offset && i < node.text.size(); ++i) {
        if (node.text[i] == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
      }
      std::string_view near = std::string_view(node.text).substr(
          t.error_offset > 10 ? t.error_offset - 10 : 0, 20);
      reject(line, column, std::string(near), t.error + " (in " + describe(c) + ")");
    }
    std::optional<std::string> emitted;
    if (t.changed) emitted = std::move(t.emitted);
    auto [at, fresh] = texts_.try_emplace(&node, emitted);
    if (!fresh && at->second != emitted)
      reject_at(node, "the text is in different contexts on different iterations");
    return t.after;
  }

  EscapeContext action(ActionNode& node, const EscapeContext& c) {
    if (!node.pipe.decls.empty()) return c;  // a declaration prints nothing
    PlanResult planned = plan_for(c, own_escaper(node.pipe));
    if (!planned.error.empty()) reject_at(node, planned.error + " (" + describe(c) + ")");
    auto [at, fresh] = actions_.try_emplace(&node, planned.plan);
    if (!fresh && !(at->second == planned.plan))
      reject_at(node, "the action is in different contexts on different iterations");
    return after_action(c);
  }

  template <typename Branch>
  EscapeContext branches(Branch& node, const EscapeContext& c, const std::string& what) {
    EscapeContext then_end = walk_list(node.list, c);
    EscapeContext else_end = node.else_list ? walk_list(*node.else_list, c) : c;
    return join_or_reject(then_end, else_end, node, what);
  }

  EscapeContext range(RangeNode& node, const EscapeContext& c) {
    loops_.emplace_back();
    EscapeContext start = c;
    EscapeContext loop_start = c;
    // Walk until a further iteration starts where the previous one did; two
    // rounds suffice, since joining only ever loosens a context once.
    for (int round = 0; round < 3; ++round) {
      EscapeContext end = walk_list(node.list, loop_start);
      for (const EscapeContext& at : loops_.back().continues)
        end = join_or_reject(end, at, node, "the iterations of {{range}}");
      EscapeContext next = join_or_reject(loop_start, end, node, "the iterations of {{range}}");
      if (next == loop_start) break;
      if (round == 2) reject_at(node, "the iterations of {{range}} do not settle on one context");
      loop_start = next;
    }
    EscapeContext after = join_or_reject(start, loop_start, node, "zero and more iterations of {{range}}");
    for (const EscapeContext& at : loops_.back().exits)
      after = join_or_reject(after, at, node, "the iterations of {{range}}");
    loops_.pop_back();
    if (node.else_list) {
      EscapeContext else_end = walk_list(*node.else_list, start);
      after = join_or_reject(after, else_end, node, "the branches of {{range}}");
    }
    return after;
  }

  EscapeContext call(TemplateNode& node, const EscapeContext& c);

  Analysis& analysis_;
  Tree& tree_;
  std::string origin_;
  std::vector<Loop> loops_;
  std::map<TextNode*, std::optional<std::string>> texts_;
  std::map<ActionNode*, EscapePlan> actions_;
  std::map<TemplateNode*, std::string> calls_;
};

class Analysis {
 public:
  explicit Analysis(Namespace& templates) : templates_(templates) {
    for (const auto& [name, tree] : templates_.templates()) originals_.emplace(name, *tree);
  }

  void run() {
    for (const auto& [name, original] : originals_) {
      try {
        analyse(name, EscapeContext{});
      } catch (const Rejected&) {
        // Recorded on the tree.
      }
    }
  }

  struct Analysed {
    std::string name;  // the tree that runs for this call
    EscapeContext end;
  };

  // The analysed copy of template `name` for a call in context `c`.
  Analysed analyse(const std::string& name, const EscapeContext& c) {
    std::string key = name + '\n' + context_key(c);
    if (auto found = calls_.find(key); found != calls_.end()) {
      Call& call = found->second;
      if (call.rejection) throw Rejected{*call.rejection};
      if (!call.done) {
        // A recursive call: assume it ends where it begins, checked below.
        call.assumed = true;
        return {call.name, c};
      }
      return {call.name, call.end};
    }
    auto original = originals_.find(name);
    if (original == originals_.end()) return {name, c};  // executing it fails
    bool own_tree = c == EscapeContext{};
    std::string derived = own_tree ? name : name + "$" + context_key(c);
    Call& call = calls_[key];
    call.name = derived;
    Tree* target = templates_.find(name);
    if (!own_tree) {
      auto copy = std::make_unique<Tree>(original->second);
      copy->name = derived;
      target = copy.get();
      templates_.add(std::move(copy));
    }
    try {
      TreeWalk walk(*this, *target, name);
      EscapeContext end = walk.run(c);
      if (call.assumed && end != c) {
        throw Rejected{{"execution error in " + name +
                        ": a recursive call of the template ends in " + describe(end) +
                        ", not in " + describe(c) + " where it began"}};
      }
      walk.commit();
      call.done = true;
      call.end = end;
      return {derived, end};
    } catch (Rejected& rejected) {
      target->rejection = rejected.error;
      call.rejection = rejected.error;
      throw;
    }
  }

  std::shared_ptr<const FunctionDescriptor> escaper(const EscapePlan& plan) {
    std::string key;
    for (Escaper e : plan.steps()) key += char('a' + static_cast<int>(e));
    auto& descriptor = escapers_[key];
    if (!descriptor) {
      auto kept = std::make_shared<const EscapePlan>(plan);
      FunctionDescriptor d;
      d.call = [kept](std::span<const core::Value> args) {
        std::string out;
        kept->apply(out, args.empty() ? core::Value() : args.back());
        return core::Value(std::move(out));
      };
      d.params = {ParamKind::Any};
      d.output_filter = std::move(kept);
      descriptor = std::make_shared<const FunctionDescriptor>(std::move(d));
    }
    return descriptor;
  }

 private:
  struct Call {
    std::string name;
    bool done = false;
    bool assumed = false;
    EscapeContext end;
    std::optional<TemplateError> rejection;
  };

  Namespace& templates_;
  std::map<std::string, Tree> originals_;
  std::map<std::string, Call> calls_;
  std::map<std::string, std::shared_ptr<const FunctionDescriptor>> escapers_;
};

EscapeContext TreeWalk::call(TemplateNode& node, const EscapeContext& c) {
  Analysis::Analysed callee = analysis_.analyse(node.name, c);
  auto [at, fresh] = calls_.try_emplace(&node, callee.name);
  if (!fresh && at->second != callee.name)
    reject_at(node, "the call is in different contexts on different iterations");
  return callee.end;
}

void TreeWalk::commit() {
  for (auto& [node, emitted] : texts_)
    if (emitted) node->text = std::move(*emitted);
  for (auto& [node, plan] : actions_) {
    auto ident = std::make_unique<IdentifierNode>();
    std::string name;
    for (Escaper e : plan.steps()) {
      if (!name.empty()) name += '+';
      name += escaper_name(e);
    }
    ident->name = name.empty() ? "_print" : name;
    ident->function = analysis_.escaper(plan);
    CommandNode command;
    command.args.emplace_back(std::move(ident));
    node->pipe.commands.push_back(std::move(command));
  }
  for (auto& [node, name] : calls_) node->name = name;
}

}  // namespace

std::optional<TemplateError> escape_templates(Namespace& templates) {
  Analysis(templates).run();
  return std::nullopt;
}

}  // namespace larch::templates
