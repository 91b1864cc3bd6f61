#pragma once
// The parse tree of a template.
//
// Every node is a value type: copying a node (or a Tree) copies its whole
// subtree, so `Tree copy = *tree;` is a deep clone. Children are held through
// Owned<T>, which copies what it points to.
//
// Contract for the contextual escaper, which rewrites the trees of a
// Namespace once, before the first execution (see Namespace::set_escape_pass):
// - Printing actions are the ActionNodes whose pipe has no declarations. To
//   escape one, append a CommandNode to `pipe.commands` whose only argument is
//   an IdentifierNode with `function` pointing at an escaper function (from a
//   table of its own, never the user's). The executor passes the value of the
//   previous command as that function's last argument, so an escaper function
//   gets exactly one argument: the printed value, the absent value (Nil) for a
//   missing key. Its result is printed in its default text form; Nil prints
//   nothing. When the function's descriptor carries an output filter, the
//   executor applies that filter into the output instead of calling it.
// - TextNode::text may be edited; nodes may be erased from ListNode::nodes.
// - TemplateNode::name may be changed to a derived template, which the escaper
//   adds to the namespace (Namespace::add) as a copy of the original Tree with
//   a new name. Derived names may use any characters; "$" never appears in a
//   name written in a template file.
// - Tree::rejection, when set, makes every execution of that tree fail with
//   exactly that error.
// - Positions (line, column, offset, length) refer to Tree::source; copies of
//   a tree share it, so copied nodes keep pointing at the right text. Nodes the
//   escaper creates may leave the position zeroed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/value.h"
#include "framework/templates/language/function_table.h"
#include "framework/templates/language/template_error.h"

namespace larch::templates {

enum class NodeKind : std::uint8_t {
  List,        // a sequence of nodes
  Text,        // plain text between actions
  Action,      // {{pipeline}}
  If,          // {{if p}} ... {{else}} ... {{end}}
  Range,       // {{range p}} ... {{else}} ... {{end}}
  With,        // {{with p}} ... {{else}} ... {{end}}
  Template,    // {{template "name" p}}
  Break,       // {{break}}
  Continue,    // {{continue}}
  Pipe,        // cmd | cmd | cmd, with optional $x := / $x =
  Command,     // one stage of a pipeline: operands separated by blanks
  Identifier,  // a function name
  Dot,         // .
  Nil,         // nil
  Bool,        // true, false
  Number,      // 42, 0x2A, 1e3, 2i, 'a'
  String,      // "text", `raw`
  Field,       // .A.B
  Variable,    // $x.A.B, $
  Chain,       // (pipeline).A.B
};

// Where a node's source text is: byte offset and length into Tree::source,
// and the 1-based line and column of its first byte.
struct Position {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

struct Node {
  explicit Node(NodeKind k, Position p = {}) : kind(k), pos(p) {}
  virtual ~Node() = default;
  virtual std::unique_ptr<Node> clone() const = 0;

  NodeKind kind;
  Position pos;

 protected:
  Node(const Node&) = default;
  Node& operator=(const Node&) = default;
};

template <typename Derived, NodeKind K>
struct NodeOf : Node {
  explicit NodeOf(Position p = {}) : Node(K, p) {}
  static constexpr NodeKind node_kind = K;
  std::unique_ptr<Node> clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

// An owning pointer that deep-copies its node.
template <typename T>
class Owned {
 public:
  Owned() = default;
  Owned(std::unique_ptr<T> p) : p_(std::move(p)) {}
  template <typename U>
  Owned(std::unique_ptr<U> p) : p_(std::move(p)) {}
  Owned(const Owned& other) : p_(other.p_ ? copy(*other.p_) : nullptr) {}
  Owned(Owned&&) noexcept = default;
  Owned& operator=(const Owned& other) {
    if (this != &other) p_ = other.p_ ? copy(*other.p_) : nullptr;
    return *this;
  }
  Owned& operator=(Owned&&) noexcept = default;

  T* get() const { return p_.get(); }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_.get(); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  static std::unique_ptr<T> copy(const T& node) {
    return std::unique_ptr<T>(static_cast<T*>(node.clone().release()));
  }
  std::unique_ptr<T> p_;
};

// A variable bound by a declaration or assignment: its name and its slot in
// the frame of the template it lives in (slot 0 is "$").
struct VariableRef {
  std::string name;
  std::uint32_t slot = 0;
};

struct CommandNode : NodeOf<CommandNode, NodeKind::Command> {
  using NodeOf::NodeOf;
  std::vector<Owned<Node>> args;
};

struct PipeNode : NodeOf<PipeNode, NodeKind::Pipe> {
  using NodeOf::NodeOf;
  std::vector<VariableRef> decls;  // $x := p, or for range $i, $e := p
  bool is_assign = false;          // "=" rather than ":="
  std::vector<CommandNode> commands;
};

struct ListNode : NodeOf<ListNode, NodeKind::List> {
  using NodeOf::NodeOf;
  std::vector<Owned<Node>> nodes;
};

struct TextNode : NodeOf<TextNode, NodeKind::Text> {
  using NodeOf::NodeOf;
  std::string text;
};

struct ActionNode : NodeOf<ActionNode, NodeKind::Action> {
  using NodeOf::NodeOf;
  PipeNode pipe;
};

// if, range and with share one shape. An "else if" ("else with") is an
// else_list holding a single IfNode (WithNode).
template <typename Derived, NodeKind K>
struct BranchNode : NodeOf<Derived, K> {
  using NodeOf<Derived, K>::NodeOf;
  PipeNode pipe;
  ListNode list;
  Owned<ListNode> else_list;  // null without {{else}}
};

struct IfNode : BranchNode<IfNode, NodeKind::If> {
  using BranchNode::BranchNode;
};
struct RangeNode : BranchNode<RangeNode, NodeKind::Range> {
  using BranchNode::BranchNode;
};
struct WithNode : BranchNode<WithNode, NodeKind::With> {
  using BranchNode::BranchNode;
};

struct TemplateNode : NodeOf<TemplateNode, NodeKind::Template> {
  using NodeOf::NodeOf;
  std::string name;
  Owned<PipeNode> pipe;  // null: "." is the absent value in the callee
};

struct BreakNode : NodeOf<BreakNode, NodeKind::Break> {
  using NodeOf::NodeOf;
};
struct ContinueNode : NodeOf<ContinueNode, NodeKind::Continue> {
  using NodeOf::NodeOf;
};

struct IdentifierNode : NodeOf<IdentifierNode, NodeKind::Identifier> {
  using NodeOf::NodeOf;
  std::string name;
  std::shared_ptr<const FunctionDescriptor> function;
};

struct DotNode : NodeOf<DotNode, NodeKind::Dot> {
  using NodeOf::NodeOf;
};
struct NilNode : NodeOf<NilNode, NodeKind::Nil> {
  using NodeOf::NodeOf;
};

struct BoolNode : NodeOf<BoolNode, NodeKind::Bool> {
  using NodeOf::NodeOf;
  bool value = false;
};

struct NumberNode : NodeOf<NumberNode, NodeKind::Number> {
  using NodeOf::NodeOf;
  enum class Form : std::uint8_t { Integer, Float, Imaginary };
  Form form = Form::Integer;
  // Integer constants: sign and magnitude, so that the constant can take the
  // kind a parameter asks for. fits_magnitude is false beyond 64 bits.
  bool negative = false;
  bool fits_magnitude = true;
  std::uint64_t magnitude = 0;
  double float_value = 0;  // the constant as floating point (imaginary part for 2i)
  core::Value value;       // the constant where no parameter kind applies
};

struct StringNode : NodeOf<StringNode, NodeKind::String> {
  using NodeOf::NodeOf;
  core::Value value;  // the unquoted text
};

struct FieldNode : NodeOf<FieldNode, NodeKind::Field> {
  using NodeOf::NodeOf;
  std::vector<std::string> fields;  // .A.B is {"A", "B"}
};

struct VariableNode : NodeOf<VariableNode, NodeKind::Variable> {
  using NodeOf::NodeOf;
  VariableRef variable;
  std::vector<std::string> fields;
};

struct ChainNode : NodeOf<ChainNode, NodeKind::Chain> {
  using NodeOf::NodeOf;
  Owned<Node> operand;  // a parenthesised PipeNode
  std::vector<std::string> fields;
};

// One named template.
struct Tree {
  std::string name;
  std::shared_ptr<const std::string> source;  // the text it was parsed from
  ListNode root;
  std::uint32_t frame_size = 1;  // variable slots, "$" included
  std::optional<TemplateError> rejection;
};

}  // namespace larch::templates
