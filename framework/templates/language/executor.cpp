#include "framework/templates/language/executor.h"

#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "framework/core/failure.h"
#include "framework/core/text_form.h"
#include "framework/templates/language/kind_name.h"
#include "framework/templates/language/namespace.h"
#include "framework/templates/language/output_filter.h"

namespace larch::templates {
namespace {

using core::Kind;
using core::Value;

// Unwinds an execution; carries the finished failure.
struct Stopped {
  TemplateError error;
};

constexpr std::size_t max_action_text = 60;

std::string shorten(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (space && blank) continue;
    blank = space;
    out += space ? ' ' : c;
  }
  if (out.size() <= max_action_text) return out;
  std::size_t cut = max_action_text - 3;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  return out + "...";
}

// The variable and argument stacks of executions, kept per thread so that
// running a template again allocates no stacks. An execution nested in
// another one (a function that executes a template) finds them taken and
// makes its own.
struct Stacks {
  std::vector<Value> vars;
  std::vector<Value> args;
};

Stacks& spare_stacks() {
  thread_local Stacks spare;
  return spare;
}

// Stacks that grew beyond this many values are not kept.
constexpr std::size_t kept_stack_capacity = 1024;

class Executor {
 public:
  Executor(const Namespace& templates, std::string& out, const ExecLimits& limits)
      : templates_(templates), out_(out), limits_(limits) {
    Stacks& spare = spare_stacks();
    vars_.swap(spare.vars);
    args_.swap(spare.args);
  }
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;
  ~Executor() {
    Stacks& spare = spare_stacks();
    keep(vars_, spare.vars);
    keep(args_, spare.args);
  }

  void run(const Tree& tree, const Value& data) {
    vars_.reserve(16);
    args_.reserve(16);
    run_tree(tree, data);
  }

 private:
  enum class Flow { Normal, Break, Continue };

  static void keep(std::vector<Value>& stack, std::vector<Value>& spare) {
    stack.clear();
    if (stack.capacity() > spare.capacity() && stack.capacity() <= kept_stack_capacity) {
      spare.swap(stack);
    }
  }

  [[noreturn]] void fail(const Node& at, std::string_view message) {
    const Node& place = at.pos.length > 0 || !action_ ? at : *action_;
    std::string action;
    if (tree_->source && place.pos.offset < tree_->source->size()) {
      action = shorten(std::string_view(*tree_->source).substr(place.pos.offset, place.pos.length));
    }
    throw Stopped{{"execution error in " + tree_->name + " at line " +
                       std::to_string(place.pos.line) + ", column " +
                       std::to_string(place.pos.column) + " (" + action + "): " +
                       std::string(message),
                   place.pos.line, place.pos.column}};
  }

  void step(const Node& at) {
    if (++steps_ > limits_.max_steps) {
      fail(at, "execution exceeds " + std::to_string(limits_.max_steps) + " steps");
    }
  }

  // Runs a function's work; what it throws, but the stop signal, fails the
  // execution at `at` with the exception's text.
  template <typename Work>
  decltype(auto) guarded(const Node& at, Work&& work) {
    try {
      return work();
    } catch (const core::StopSignal&) {
      throw;
    } catch (const std::exception& e) {
      fail(at, e.what());
    } catch (...) {
      fail(at, "function failed");
    }
  }

  struct Nested {
    Executor& e;
    Nested(Executor& executor, const Node& at) : e(executor) {
      if (++e.depth_ > e.limits_.max_depth) {
        e.fail(at, "templates and control structures nested deeper than " +
                       std::to_string(e.limits_.max_depth) + " (endless recursion?)");
      }
    }
    ~Nested() { --e.depth_; }
  };

  void run_tree(const Tree& tree, const Value& data) {
    if (tree.rejection) throw Stopped{*tree.rejection};
    const Tree* caller = tree_;
    std::size_t caller_frame = frame_;
    frame_ = vars_.size();
    vars_.resize(frame_ + tree.frame_size);
    vars_[frame_] = data;
    tree_ = &tree;
    walk_list(tree.root, data);
    vars_.resize(frame_);
    frame_ = caller_frame;
    tree_ = caller;
  }

  Flow walk_list(const ListNode& list, const Value& dot) {
    for (const auto& node : list.nodes) {
      Flow flow = walk(*node, dot);
      if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
  }

  Flow walk(const Node& node, const Value& dot) {
    step(node);
    switch (node.kind) {
      case NodeKind::Text: out_ += static_cast<const TextNode&>(node).text; return Flow::Normal;
      case NodeKind::Action: {
        const auto& action = static_cast<const ActionNode&>(node);
        const Node* outer = std::exchange(action_, &node);
        if (const OutputFilter* filter = final_filter(action.pipe)) {
          print_filtered(action.pipe, *filter, dot);
        } else {
          Value v = eval_pipeline(action.pipe, dot, true);
          if (action.pipe.decls.empty()) print(v);
        }
        action_ = outer;
        return Flow::Normal;
      }
      case NodeKind::If: {
        const auto& branch = static_cast<const IfNode&>(node);
        Nested nested(*this, node);
        if (eval_pipeline(branch.pipe, dot, true).truthy()) return walk_list(branch.list, dot);
        if (branch.else_list) return walk_list(*branch.else_list, dot);
        return Flow::Normal;
      }
      case NodeKind::With: {
        const auto& branch = static_cast<const WithNode&>(node);
        Nested nested(*this, node);
        Value v = eval_pipeline(branch.pipe, dot, true);
        if (v.truthy()) return walk_list(branch.list, v);
        if (branch.else_list) return walk_list(*branch.else_list, dot);
        return Flow::Normal;
      }
      case NodeKind::Range: return walk_range(static_cast<const RangeNode&>(node), dot);
      case NodeKind::Template: call_template(static_cast<const TemplateNode&>(node), dot); return Flow::Normal;
      case NodeKind::Break: return Flow::Break;
      case NodeKind::Continue: return Flow::Continue;
      case NodeKind::List: return walk_list(static_cast<const ListNode&>(node), dot);
      default: fail(node, "unexpected node in a template's body");
    }
  }

  void print(const Value& v) {
    if (v.is_nil()) return;
    if (v.is_text_kind()) {
      out_ += v.as_text();
    } else {
      core::append_text(out_, v);
    }
  }

  // The output filter of a printing action that ends in the contextual
  // escaper's function, which is then applied straight into the output.
  static const OutputFilter* final_filter(const PipeNode& pipe) {
    if (!pipe.decls.empty() || pipe.commands.size() < 2) return nullptr;
    const CommandNode& last = pipe.commands.back();
    if (last.args.size() != 1 || last.args.front()->kind != NodeKind::Identifier) return nullptr;
    const auto& escaper = static_cast<const IdentifierNode&>(*last.args.front());
    return escaper.function ? escaper.function->output_filter.get() : nullptr;
  }

  void print_filtered(const PipeNode& pipe, const OutputFilter& filter, const Value& dot) {
    // The common {{.Field}} is printed from where it is held, without a copy.
    const Value* printed = pipe.commands.size() == 2 ? held_value(pipe.commands[0], dot) : nullptr;
    Value v;
    if (!printed) {
      for (std::size_t k = 0; k + 1 < pipe.commands.size(); ++k) {
        Value result = eval_command(pipe.commands[k], dot, k > 0 ? &v : nullptr);
        v = std::move(result);
      }
      printed = &v;
    }
    const std::size_t printed_size = out_.size();
    guarded(pipe.commands.back(), [&] {
      try {
        filter.apply(out_, *printed);
      } catch (...) {
        out_.resize(printed_size);  // a failed call prints nothing
        throw;
      }
    });
  }

  Flow walk_range(const RangeNode& node, const Value& dot) {
    Nested nested(*this, node);
    Value v = eval_pipeline(node.pipe, dot, false);
    const auto& decls = node.pipe.decls;
    bool any = false;
    auto iterate = [&](const Value& key, const Value& element) {
      any = true;
      step(node);
      if (decls.size() == 1) {
        vars_[frame_ + decls[0].slot] = element;
      } else if (decls.size() == 2) {
        vars_[frame_ + decls[0].slot] = key;
        vars_[frame_ + decls[1].slot] = element;
      }
      return walk_list(node.list, element) != Flow::Break;
    };
    switch (v.kind()) {
      case Kind::List: {
        const auto& list = v.as_list();
        for (std::size_t i = 0; i < list.size(); ++i) {
          if (!iterate(Value(static_cast<std::int64_t>(i)), list[i])) break;
        }
        break;
      }
      case Kind::Map:
        for (const auto& [key, element] : v.as_map()) {
          if (!iterate(key, element)) break;
        }
        break;
      case Kind::Nil: break;
      default: fail(node, "range can't iterate over a value of kind " + kind_name(v.kind()));
    }
    if (!any && node.else_list) {
      for (const auto& decl : decls) vars_[frame_ + decl.slot] = Value();
      walk_list(*node.else_list, dot);
    }
    return Flow::Normal;
  }

  void call_template(const TemplateNode& node, const Value& dot) {
    const Tree* tree = templates_.find(node.name);
    if (!tree) fail(node, "no such template \"" + node.name + "\"");
    Value data = node.pipe ? eval_pipeline(*node.pipe, dot, true) : Value();
    Nested nested(*this, node);
    run_tree(*tree, data);
  }

  Value eval_pipeline(const PipeNode& pipe, const Value& dot, bool assign) {
    Value v;
    for (std::size_t k = 0; k < pipe.commands.size(); ++k) {
      Value result = eval_command(pipe.commands[k], dot, k > 0 ? &v : nullptr);
      v = std::move(result);
    }
    if (assign) {
      for (const auto& decl : pipe.decls) vars_[frame_ + decl.slot] = v;
    }
    return v;
  }

  Value eval_command(const CommandNode& command, const Value& dot, const Value* final) {
    const Node& head = *command.args.front();
    std::span<const Owned<Node>> rest(command.args.data() + 1, command.args.size() - 1);
    switch (head.kind) {
      case NodeKind::Identifier:
        return call_function(static_cast<const IdentifierNode&>(head), rest, final, dot, command);
      case NodeKind::Field:
      case NodeKind::Variable:
      case NodeKind::Chain: {
        Value v = resolve_chain(head, dot);
        if (rest.empty() && !final) return v;
        if (v.kind() != Kind::Function) {
          fail(head, "can't give arguments to a value of kind " + kind_name(v.kind()));
        }
        return call_value(v.as_function(), rest, final, dot, command);
      }
      default:
        if (!rest.empty() || final) fail(head, "can't give arguments to a non-function");
        return eval_arg(head, dot, ParamKind::Any, 0, "");
    }
  }

  const Value& field_of(const Value& receiver, const std::string& name, const Node& at) {
    switch (receiver.kind()) {
      case Kind::Map: {
        const Value* found = receiver.as_map().find(std::string_view(name));
        return found ? *found : nil_;
      }
      case Kind::Record: {
        const Value* found = receiver.as_record().find(name);
        if (!found) {
          fail(at, "can't evaluate field " + name + " in record " + receiver.as_record().type_name);
        }
        return *found;
      }
      case Kind::Nil: return nil_;
      default:
        fail(at, "can't evaluate field " + name + " in a value of kind " + kind_name(receiver.kind()));
    }
  }

  const Value& follow(const Value& start, const std::vector<std::string>& fields, const Node& at) {
    const Value* v = &start;
    for (const auto& field : fields) v = &field_of(*v, field, at);
    return *v;
  }

  // The value of a command that is the dot, a field or a variable alone,
  // where it is held (the data, a variable); null for other commands.
  const Value* held_value(const CommandNode& command, const Value& dot) {
    if (command.args.size() != 1) return nullptr;
    const Node& node = *command.args.front();
    if (node.kind == NodeKind::Dot) return &dot;
    if (node.kind == NodeKind::Field) {
      return &follow(dot, static_cast<const FieldNode&>(node).fields, node);
    }
    if (node.kind == NodeKind::Variable) {
      const auto& variable = static_cast<const VariableNode&>(node);
      return &follow(vars_[frame_ + variable.variable.slot], variable.fields, node);
    }
    return nullptr;
  }

  Value resolve_chain(const Node& node, const Value& dot) {
    switch (node.kind) {
      case NodeKind::Field: return follow(dot, static_cast<const FieldNode&>(node).fields, node);
      case NodeKind::Variable: {
        const auto& variable = static_cast<const VariableNode&>(node);
        return follow(vars_[frame_ + variable.variable.slot], variable.fields, node);
      }
      default: {
        const auto& chain = static_cast<const ChainNode&>(node);
        Value base = eval_arg(*chain.operand, dot, ParamKind::Any, 0, "");
        return follow(base, chain.fields, node);
      }
    }
  }

  Value number_for(const NumberNode& number, ParamKind kind, const Node& at) {
    auto text = [&] {
      if (!tree_->source || at.pos.offset >= tree_->source->size()) return std::string("number");
      return shorten(std::string_view(*tree_->source).substr(at.pos.offset, at.pos.length));
    };
    using Form = NumberNode::Form;
    switch (kind) {
      case ParamKind::Int:
        if (number.form != Form::Integer) fail(at, "constant " + text() + " is not an integer");
        if (number.fits_magnitude &&
            number.magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) +
                                    (number.negative ? 1 : 0)) {
          return Value(static_cast<std::int64_t>(number.negative ? 0 - number.magnitude
                                                                 : number.magnitude));
        }
        fail(at, "constant " + text() + " overflows int");
      case ParamKind::Uint:
        if (number.form != Form::Integer) fail(at, "constant " + text() + " is not an integer");
        if (number.negative && number.magnitude != 0) {
          fail(at, "constant " + text() + " is negative, expected an unsigned integer");
        }
        if (!number.fits_magnitude) fail(at, "constant " + text() + " overflows uint");
        return Value(number.magnitude);
      case ParamKind::Float:
        if (number.form == Form::Imaginary) break;
        return Value(number.float_value);
      case ParamKind::Complex:
        if (number.form == Form::Imaginary) return number.value;
        return Value(std::complex<double>(number.float_value, 0));
      default: break;
    }
    return number.value;
  }

  Value eval_arg(const Node& node, const Value& dot, ParamKind kind, std::size_t index,
                 std::string_view function) {
    switch (node.kind) {
      case NodeKind::Dot: return accept(dot, kind, index, function, node);
      case NodeKind::Nil: return accept(Value(), kind, index, function, node);
      case NodeKind::Bool:
        return accept(Value(static_cast<const BoolNode&>(node).value), kind, index, function, node);
      case NodeKind::Number:
        return accept(number_for(static_cast<const NumberNode&>(node), kind, node), kind, index,
                      function, node);
      case NodeKind::String:
        return accept(static_cast<const StringNode&>(node).value, kind, index, function, node);
      case NodeKind::Field:
      case NodeKind::Variable:
      case NodeKind::Chain: return accept(resolve_chain(node, dot), kind, index, function, node);
      case NodeKind::Pipe: {
        Nested nested(*this, node);
        return accept(eval_pipeline(static_cast<const PipeNode&>(node), dot, true), kind, index,
                      function, node);
      }
      case NodeKind::Identifier:
        return accept(call_function(static_cast<const IdentifierNode&>(node), {}, nullptr, dot, node),
                      kind, index, function, node);
      default: fail(node, "unexpected node as an argument");
    }
  }

  // Checks a value against a parameter kind; integers cross between signed
  // and unsigned when the value fits.
  Value accept(Value v, ParamKind kind, std::size_t index, std::string_view function,
               const Node& at) {
    Kind k = v.kind();
    bool ok = true;
    switch (kind) {
      case ParamKind::Any: return v;
      case ParamKind::Bool: ok = k == Kind::Bool; break;
      case ParamKind::Int:
        if (k == Kind::Uint && v.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return Value(static_cast<std::int64_t>(v.as_uint()));
        }
        ok = k == Kind::Int;
        break;
      case ParamKind::Uint:
        if (k == Kind::Int && v.as_int() >= 0) return Value(static_cast<std::uint64_t>(v.as_int()));
        ok = k == Kind::Uint;
        break;
      case ParamKind::Float: ok = k == Kind::Float; break;
      case ParamKind::Complex: ok = k == Kind::Complex; break;
      case ParamKind::Text: ok = k == Kind::Text; break;
      case ParamKind::Time: ok = k == Kind::Time; break;
      case ParamKind::List: ok = k == Kind::List; break;
      case ParamKind::Map: ok = k == Kind::Map; break;
      case ParamKind::Record: ok = k == Kind::Record; break;
      case ParamKind::Function: ok = k == Kind::Function; break;
    }
    if (!ok) {
      fail(at, "wrong kind of argument " + std::to_string(index + 1) + " for " +
                   std::string(function) + ": expected " + param_kind_name(kind) + ", got " +
                   kind_name(k));
    }
    return v;
  }

  Value call_function(const IdentifierNode& ident, std::span<const Owned<Node>> arg_nodes,
                      const Value* final, const Value& dot, const Node& at) {
    const FunctionDescriptor& f = *ident.function;
    std::size_t count = arg_nodes.size() + (final ? 1 : 0);
    std::size_t fixed = f.params.size() - (f.variadic ? 1 : 0);
    if (f.variadic ? count < fixed : count != fixed) {
      fail(at, "wrong number of arguments for " + ident.name + ": want " +
                   (f.variadic ? "at least " : "") + std::to_string(fixed) + ", got " +
                   std::to_string(count));
    }
    auto kind_at = [&](std::size_t k) {
      return f.params.empty() ? ParamKind::Any : f.params[std::min(k, f.params.size() - 1)];
    };
    auto arg = [&](std::size_t k) {
      if (k < arg_nodes.size()) return eval_arg(*arg_nodes[k], dot, kind_at(k), k, ident.name);
      return accept(*final, kind_at(k), k, ident.name, at);
    };
    if (f.evaluation != Evaluation::Eager) {
      bool stop_on = f.evaluation == Evaluation::StopAtTrue;
      Value v;
      for (std::size_t k = 0; k < count; ++k) {
        v = arg(k);
        if (v.truthy() == stop_on) break;
      }
      return v;
    }
    std::size_t base = args_.size();
    for (std::size_t k = 0; k < count; ++k) {
      Value v = arg(k);
      args_.push_back(std::move(v));
    }
    Value result = invoke(f.call, std::span<const Value>(args_.data() + base, count), at);
    args_.resize(base);
    return result;
  }

  Value call_value(const core::Function& function, std::span<const Owned<Node>> arg_nodes,
                   const Value* final, const Value& dot, const Node& at) {
    std::size_t base = args_.size();
    for (std::size_t k = 0; k < arg_nodes.size(); ++k) {
      Value v = eval_arg(*arg_nodes[k], dot, ParamKind::Any, k, "");
      args_.push_back(std::move(v));
    }
    if (final) args_.push_back(*final);
    Value result = invoke(function, std::span<const Value>(args_.data() + base, args_.size() - base), at);
    args_.resize(base);
    return result;
  }

  Value invoke(const core::Function& function, std::span<const Value> args, const Node& at) {
    if (!function) fail(at, "call of an empty function");
    return guarded(at, [&] { return function(args); });
  }

  const Namespace& templates_;
  std::string& out_;
  ExecLimits limits_;
  std::vector<Value> vars_;
  std::size_t frame_ = 0;
  std::vector<Value> args_;
  const Tree* tree_ = nullptr;
  const Node* action_ = nullptr;
  std::uint32_t depth_ = 0;
  std::uint64_t steps_ = 0;
  const Value nil_;
};

}  // namespace

std::optional<TemplateError> execute_tree(const Namespace& templates, const Tree& tree,
                                          std::string& out, const Value& data,
                                          const ExecLimits& limits) {
  try {
    Executor(templates, out, limits).run(tree, data);
  } catch (Stopped& stopped) {
    return std::move(stopped.error);
  }
  return std::nullopt;
}

}  // namespace larch::templates
