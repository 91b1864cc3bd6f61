#include "framework/templates/language/parser.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include "framework/templates/language/builtins.h"
#include "framework/templates/language/lexer.h"
#include "framework/templates/language/literal.h"

namespace larch::templates {
namespace {

struct Failed {
  std::uint32_t line;
  std::uint32_t column;
  std::string message;
};

std::string describe(const Token& token) {
  if (token.kind == TokenKind::Eof) return "end of template";
  return "\"" + std::string(token.text) + "\"";
}

std::string_view keyword_name(NodeKind kind) {
  switch (kind) {
    case NodeKind::If: return "{{if}}";
    case NodeKind::Range: return "{{range}}";
    case NodeKind::With: return "{{with}}";
    default: return "{{define}}";
  }
}

bool valid_underscores(std::string_view s) {
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] != '_') continue;
    auto digitish = [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
             c == 'x' || c == 'X' || c == 'o' || c == 'O' || c == 'b' || c == 'B';
    };
    if (k == 0 || k + 1 >= s.size() || !digitish(s[k - 1]) || !digitish(s[k + 1])) return false;
  }
  return true;
}

std::optional<double> parse_double(const std::string& s) {
  errno = 0;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || errno == ERANGE) return std::nullopt;
  return d;
}

// Fills `node` from a number token; false when the text is no number.
bool parse_number(std::string_view text, NumberNode& node) {
  std::string_view s = text;
  bool imaginary = !s.empty() && s.back() == 'i';
  if (imaginary) s.remove_suffix(1);
  node.negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (s.empty() || !valid_underscores(s)) return false;
  std::string clean;
  for (char c : s) {
    if (c != '_') clean += c;
  }
  bool hex = clean.size() > 1 && clean[0] == '0' && (clean[1] == 'x' || clean[1] == 'X');
  bool floating = clean.find('.') != std::string::npos ||
                  (hex ? clean.find_first_of("pP") != std::string::npos
                       : clean.find_first_of("eE") != std::string::npos);
  double sign = node.negative ? -1.0 : 1.0;
  if (imaginary || floating) {
    // An imaginary integer is read in decimal even with a leading 0.
    std::optional<double> d = parse_double(clean);
    if (!d) return false;
    node.float_value = sign * *d;
    if (imaginary) {
      node.form = NumberNode::Form::Imaginary;
      node.value = core::Value(std::complex<double>(0, node.float_value));
    } else {
      node.form = NumberNode::Form::Float;
      node.value = core::Value(node.float_value);
    }
    return true;
  }
  int base = 10;
  std::string_view digits = clean;
  if (clean.size() > 1 && clean[0] == '0') {
    switch (clean[1]) {
      case 'x': case 'X': base = 16; digits.remove_prefix(2); break;
      case 'o': case 'O': base = 8; digits.remove_prefix(2); break;
      case 'b': case 'B': base = 2; digits.remove_prefix(2); break;
      default: base = 8; digits.remove_prefix(1); break;
    }
  }
  if (digits.empty()) return false;
  std::uint64_t magnitude = 0;
  long double approx = 0;
  bool fits = true;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    if (d >= base) return false;
    auto ubase = static_cast<std::uint64_t>(base);
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(d)) / ubase) {
      fits = false;
    }
    magnitude = magnitude * ubase + static_cast<std::uint64_t>(d);
    approx = approx * base + d;
  }
  node.form = NumberNode::Form::Integer;
  node.fits_magnitude = fits;
  node.magnitude = fits ? magnitude : 0;
  node.float_value = static_cast<double>(sign * approx);
  constexpr auto int_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (fits && !node.negative && magnitude <= int_max) {
    node.value = core::Value(static_cast<std::int64_t>(magnitude));
  } else if (fits && node.negative && magnitude <= int_max + 1) {
    node.value = core::Value(static_cast<std::int64_t>(0 - magnitude));
  } else {
    node.value = core::Value(node.float_value);
  }
  return true;
}

class Parser {
 public:
  Parser(std::string_view name, std::shared_ptr<const std::string> source,
         std::vector<Token> tokens, const FunctionTable* functions)
      : name_(name), source_(std::move(source)), tokens_(std::move(tokens)), functions_(functions) {}

  std::vector<std::unique_ptr<Tree>> run() {
    auto own = std::make_unique<Tree>();
    own->name = std::string(name_);
    own->source = source_;
    begin_tree();
    top_level_ = true;
    Stop stop = Stop::Eof;
    const Token* stop_token = nullptr;
    own->root = parse_list(stop, stop_token);
    if (stop != Stop::Eof) {
      fail(*stop_token, stop == Stop::End ? "unexpected {{end}}" : "unexpected {{else}}");
    }
    own->frame_size = frame_size_;
    std::vector<std::unique_ptr<Tree>> trees;
    trees.push_back(std::move(own));
    for (auto& tree : defined_) trees.push_back(std::move(tree));
    return trees;
  }

 private:
  enum class Stop { Eof, End, Else };

  struct TreeState {
    std::vector<VariableRef> vars;
    std::uint32_t frame_size;
    int range_depth;
    bool top_level;
  };

  [[noreturn]] void fail(const Token& at, std::string message) {
    throw Failed{at.line, at.column, std::move(message)};
  }

  const Token& peek(std::size_t ahead = 0) const {
    std::size_t k = i_ + ahead;
    return tokens_[k < tokens_.size() ? k : tokens_.size() - 1];
  }
  const Token& next() {
    const Token& t = peek();
    if (i_ < tokens_.size() - 1) ++i_;
    return t;
  }
  const Token& expect(TokenKind kind, std::string_view context) {
    const Token& t = next();
    if (t.kind != kind) fail(t, "unexpected " + describe(t) + " in " + std::string(context));
    return t;
  }

  Position span(const Token& first, const Token& last) const {
    auto end = last.offset + static_cast<std::uint32_t>(last.text.size());
    return Position{first.offset, end > first.offset ? end - first.offset : 0, first.line,
                    first.column};
  }
  const Token& previous() const { return tokens_[i_ > 0 ? i_ - 1 : 0]; }

  void begin_tree() {
    vars_.assign(1, VariableRef{"$", 0});
    frame_size_ = 1;
    range_depth_ = 0;
    top_level_ = false;
  }
  TreeState save() { return TreeState{std::move(vars_), frame_size_, range_depth_, top_level_}; }
  void restore(TreeState state) {
    vars_ = std::move(state.vars);
    frame_size_ = state.frame_size;
    range_depth_ = state.range_depth;
    top_level_ = state.top_level;
  }

  void enter(const Token& at) {
    if (++nesting_ > max_parse_nesting) fail(at, "nesting too deep");
  }
  void leave() { --nesting_; }

  ListNode parse_list(Stop& stop, const Token*& stop_token) {
    ListNode list(span(peek(), peek()));
    while (true) {
      const Token& token = peek();
      if (token.kind == TokenKind::Eof) {
        stop = Stop::Eof;
        stop_token = &token;
        return list;
      }
      if (token.kind == TokenKind::Text) {
        next();
        if (!list.nodes.empty() && list.nodes.back()->kind == NodeKind::Text) {
          static_cast<TextNode&>(*list.nodes.back()).text += token.text;
          continue;
        }
        auto text = std::make_unique<TextNode>(span(token, token));
        text->text = std::string(token.text);
        list.nodes.push_back(std::move(text));
        continue;
      }
      // A left delimiter.
      const Token& keyword = peek(1);
      if (keyword.kind == TokenKind::End || keyword.kind == TokenKind::Else) {
        i_ += 2;
        stop = keyword.kind == TokenKind::End ? Stop::End : Stop::Else;
        stop_token = &keyword;
        return list;
      }
      if (auto node = parse_action()) list.nodes.push_back(std::move(node));
    }
  }

  Owned<Node> parse_action() {
    const Token& lead = next();
    const Token& keyword = next();
    switch (keyword.kind) {
      case TokenKind::If: return parse_branch<IfNode>(lead, keyword);
      case TokenKind::Range: return parse_branch<RangeNode>(lead, keyword);
      case TokenKind::With: return parse_branch<WithNode>(lead, keyword);
      case TokenKind::Define:
        if (!top_level_) fail(keyword, "{{define}} is allowed only at the top level");
        parse_definition(keyword, nullptr);
        return {};
      case TokenKind::Block: return parse_block(lead, keyword);
      case TokenKind::Template: return parse_template_call(lead, keyword);
      case TokenKind::Break:
      case TokenKind::Continue: {
        bool is_break = keyword.kind == TokenKind::Break;
        std::string_view word = is_break ? "{{break}}" : "{{continue}}";
        if (range_depth_ == 0) fail(keyword, std::string(word) + " outside {{range}}");
        expect(TokenKind::RightDelim, word);
        Position pos = span(lead, previous());
        if (is_break) return Owned<Node>(std::make_unique<BreakNode>(pos));
        return Owned<Node>(std::make_unique<ContinueNode>(pos));
      }
      default: break;
    }
    --i_;
    auto action = std::make_unique<ActionNode>();
    action->pipe = parse_pipeline("command", TokenKind::RightDelim, 1);
    action->pos = span(lead, previous());
    return Owned<Node>(std::move(action));
  }

  template <typename Branch>
  Owned<Node> parse_branch(const Token& lead, const Token& keyword) {
    constexpr NodeKind kind = Branch::node_kind;
    enter(keyword);
    auto node = std::make_unique<Branch>();
    std::size_t mark = vars_.size();
    bool top_level = top_level_;
    top_level_ = false;
    node->pipe = parse_pipeline(keyword.text, TokenKind::RightDelim, kind == NodeKind::Range ? 2 : 1);
    node->pos = span(lead, previous());
    if (kind == NodeKind::Range) ++range_depth_;
    Stop stop;
    const Token* stop_token = nullptr;
    node->list = parse_list(stop, stop_token);
    if (kind == NodeKind::Range) --range_depth_;
    if (stop == Stop::Eof) {
      fail(keyword, std::string(keyword_name(kind)) + " has no {{end}}");
    }
    if (stop == Stop::Else) {
      const Token& after = peek();
      bool chained = (kind == NodeKind::If && after.kind == TokenKind::If) ||
                     (kind == NodeKind::With && after.kind == TokenKind::With);
      node->else_list = std::make_unique<ListNode>(span(after, after));
      if (chained) {
        // {{else if q}} is {{else}}{{if q}}...{{end}}{{end}} with one {{end}}.
        const Token& inner = next();
        node->else_list->nodes.push_back(parse_branch<Branch>(*stop_token, inner));
      } else {
        expect(TokenKind::RightDelim, "{{else}}");
        *node->else_list = parse_list(stop, stop_token);
        if (stop == Stop::Eof) {
          fail(keyword, std::string(keyword_name(kind)) + " has no {{end}}");
        }
        if (stop == Stop::Else) fail(*stop_token, "unexpected {{else}} after {{else}}");
        expect(TokenKind::RightDelim, "{{end}}");
      }
    } else {
      expect(TokenKind::RightDelim, "{{end}}");
    }
    vars_.resize(mark);
    top_level_ = top_level;
    leave();
    return Owned<Node>(std::move(node));
  }

  std::string parse_name(std::string_view context) {
    const Token& t = next();
    if (t.kind != TokenKind::String && t.kind != TokenKind::RawString) {
      fail(t, "unexpected " + describe(t) + " in " + std::string(context) +
                  ": the name must be a quoted string");
    }
    auto name = unquote_string(t.text);
    if (!name) fail(t, "malformed string " + describe(t));
    return *name;
  }

  // The body of a define or block, up to its {{end}}, as a new tree.
  void parse_definition(const Token& keyword, std::string* defined_name) {
    enter(keyword);
    std::string name = defined_name ? *defined_name : parse_name("{{define}}");
    if (!defined_name) expect(TokenKind::RightDelim, "{{define}}");
    TreeState outer = save();
    begin_tree();
    auto tree = std::make_unique<Tree>();
    tree->name = std::move(name);
    tree->source = source_;
    Stop stop;
    const Token* stop_token = nullptr;
    tree->root = parse_list(stop, stop_token);
    std::string_view word = defined_name ? "{{block}}" : "{{define}}";
    if (stop == Stop::Eof) fail(keyword, std::string(word) + " has no {{end}}");
    if (stop == Stop::Else) fail(*stop_token, "unexpected {{else}}");
    expect(TokenKind::RightDelim, "{{end}}");
    tree->frame_size = frame_size_;
    restore(std::move(outer));
    defined_.push_back(std::move(tree));
    leave();
  }

  Owned<Node> parse_template_call(const Token& lead, const Token& keyword) {
    auto node = std::make_unique<TemplateNode>();
    node->name = parse_name("{{template}}");
    if (peek().kind == TokenKind::RightDelim) {
      next();
    } else {
      node->pipe = std::make_unique<PipeNode>(parse_pipeline(keyword.text, TokenKind::RightDelim, 0));
    }
    node->pos = span(lead, previous());
    return Owned<Node>(std::move(node));
  }

  Owned<Node> parse_block(const Token& lead, const Token& keyword) {
    auto node = std::make_unique<TemplateNode>();
    node->name = parse_name("{{block}}");
    node->pipe = std::make_unique<PipeNode>(parse_pipeline(keyword.text, TokenKind::RightDelim, 0));
    node->pos = span(lead, previous());
    parse_definition(keyword, &node->name);
    return Owned<Node>(std::move(node));
  }

  static bool is_declaration(TokenKind kind) {
    return kind == TokenKind::Declare || kind == TokenKind::Assign;
  }

  PipeNode parse_pipeline(std::string_view context, TokenKind end, std::size_t max_decls) {
    const Token& first = peek();
    PipeNode pipe;
    std::vector<const Token*> decl_tokens;
    if (first.kind == TokenKind::Variable) {
      if (is_declaration(peek(1).kind)) {
        decl_tokens = {&first};
      } else if (peek(1).kind == TokenKind::Comma) {
        if (max_decls < 2 || peek(2).kind != TokenKind::Variable || !is_declaration(peek(3).kind)) {
          fail(peek(1), "too many declarations in " + std::string(context));
        }
        decl_tokens = {&first, &peek(2)};
      }
    }
    if (!decl_tokens.empty()) {
      if (max_decls == 0) fail(first, "a declaration is not allowed in " + std::string(context));
      i_ += decl_tokens.size() == 1 ? 1 : 3;
      pipe.is_assign = next().kind == TokenKind::Assign;
    }
    while (true) {
      const Token& token = peek();
      if (token.kind == end) {
        if (pipe.commands.empty()) fail(token, "missing value for " + std::string(context));
        next();
        break;
      }
      if (token.kind == TokenKind::RightDelim || token.kind == TokenKind::RightParen ||
          token.kind == TokenKind::Eof) {
        fail(token, "unexpected " + describe(token) + " in " + std::string(context));
      }
      pipe.commands.push_back(parse_command());
      if (peek().kind == TokenKind::Pipe) {
        const Token& bar = next();
        if (peek().kind == end) fail(bar, "missing command after \"|\"");
      }
    }
    pipe.pos = span(first, previous());
    check_pipeline(pipe, first);
    for (const Token* token : decl_tokens) {
      std::string name(token->text);
      if (pipe.is_assign) {
        pipe.decls.push_back(lookup_variable(*token));
      } else {
        auto slot = static_cast<std::uint32_t>(vars_.size());
        vars_.push_back(VariableRef{name, slot});
        if (vars_.size() > frame_size_) frame_size_ = static_cast<std::uint32_t>(vars_.size());
        pipe.decls.push_back(vars_.back());
      }
    }
    return pipe;
  }

  void check_pipeline(const PipeNode& pipe, const Token& at) {
    for (std::size_t k = 0; k < pipe.commands.size(); ++k) {
      NodeKind head = pipe.commands[k].args.front()->kind;
      if (head == NodeKind::Nil) fail(at, "nil is not a command");
      if (k == 0) continue;
      switch (head) {
        case NodeKind::Bool:
        case NodeKind::Dot:
        case NodeKind::Number:
        case NodeKind::String:
        case NodeKind::Pipe:
          fail(at, "non executable command in pipeline stage " + std::to_string(k + 1));
        default: break;
      }
    }
  }

  CommandNode parse_command() {
    const Token& first = peek();
    CommandNode command;
    while (true) {
      const Token& token = peek();
      if (token.kind == TokenKind::RightDelim || token.kind == TokenKind::RightParen ||
          token.kind == TokenKind::Pipe || token.kind == TokenKind::Eof) {
        break;
      }
      if (!command.args.empty() && !token.space_before) {
        fail(token, "unexpected " + describe(token) + " in operand");
      }
      command.args.push_back(parse_operand());
    }
    if (command.args.empty()) fail(first, "empty command");
    command.pos = span(first, previous());
    return command;
  }

  VariableRef lookup_variable(const Token& token) {
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
      if (it->name == token.text) return *it;
    }
    fail(token, "undefined variable \"" + std::string(token.text) + "\"");
  }

  std::vector<std::string> parse_fields() {
    std::vector<std::string> fields;
    while (peek().kind == TokenKind::Field && !peek().space_before) {
      fields.emplace_back(next().text.substr(1));
    }
    return fields;
  }

  Owned<Node> parse_operand() {
    const Token& token = next();
    Owned<Node> node;
    switch (token.kind) {
      case TokenKind::Identifier: {
        auto ident = std::make_unique<IdentifierNode>(span(token, token));
        ident->name = std::string(token.text);
        if (functions_) ident->function = functions_->find(token.text);
        if (!ident->function) ident->function = builtin_functions().find(token.text);
        if (!ident->function) fail(token, "function \"" + ident->name + "\" not defined");
        node = std::move(ident);
        break;
      }
      case TokenKind::Dot: node = std::make_unique<DotNode>(span(token, token)); break;
      case TokenKind::Nil: node = std::make_unique<NilNode>(span(token, token)); break;
      case TokenKind::Bool: {
        auto b = std::make_unique<BoolNode>(span(token, token));
        b->value = token.text == "true";
        node = std::move(b);
        break;
      }
      case TokenKind::Number:
      case TokenKind::Char: {
        auto number = std::make_unique<NumberNode>(span(token, token));
        if (token.kind == TokenKind::Char) {
          auto c = unquote_char(token.text);
          if (!c) fail(token, "malformed character constant " + std::string(token.text));
          number->magnitude = *c;
          number->float_value = static_cast<double>(*c);
          number->value = core::Value(static_cast<std::int64_t>(*c));
        } else if (!parse_number(token.text, *number)) {
          fail(token, "bad number syntax: " + std::string(token.text));
        }
        node = std::move(number);
        break;
      }
      case TokenKind::String:
      case TokenKind::RawString: {
        auto text = unquote_string(token.text);
        if (!text) fail(token, "malformed string " + describe(token));
        auto s = std::make_unique<StringNode>(span(token, token));
        s->value = core::Value(std::move(*text));
        node = std::move(s);
        break;
      }
      case TokenKind::Field: {
        auto field = std::make_unique<FieldNode>();
        field->fields.emplace_back(token.text.substr(1));
        for (auto& more : parse_fields()) field->fields.push_back(std::move(more));
        field->pos = span(token, previous());
        return Owned<Node>(std::move(field));
      }
      case TokenKind::Variable: {
        auto variable = std::make_unique<VariableNode>();
        variable->variable = lookup_variable(token);
        variable->fields = parse_fields();
        variable->pos = span(token, previous());
        return Owned<Node>(std::move(variable));
      }
      case TokenKind::LeftParen: {
        enter(token);
        auto pipe = std::make_unique<PipeNode>(
            parse_pipeline("parenthesized pipeline", TokenKind::RightParen, 1));
        leave();
        pipe->pos = span(token, previous());
        auto fields = parse_fields();
        if (fields.empty()) return Owned<Node>(std::move(pipe));
        auto chain = std::make_unique<ChainNode>(span(token, previous()));
        chain->operand = Owned<Node>(std::move(pipe));
        chain->fields = std::move(fields);
        return Owned<Node>(std::move(chain));
      }
      default: fail(token, "unexpected " + describe(token) + " in operand");
    }
    if (peek().kind == TokenKind::Field && !peek().space_before) {
      fail(peek(), "unexpected " + describe(peek()) + " after " + describe(token));
    }
    return node;
  }

  std::string_view name_;
  std::shared_ptr<const std::string> source_;
  std::vector<Token> tokens_;
  const FunctionTable* functions_;
  std::size_t i_ = 0;
  std::vector<std::unique_ptr<Tree>> defined_;
  std::vector<VariableRef> vars_;
  std::uint32_t frame_size_ = 1;
  int range_depth_ = 0;
  int nesting_ = 0;
  bool top_level_ = false;
};

}  // namespace

std::variant<std::vector<std::unique_ptr<Tree>>, TemplateError> parse_template(
    std::string_view name, std::string_view text, const Delimiters& delimiters,
    const FunctionTable* functions) {
  auto source = std::make_shared<const std::string>(text);
  auto error = [&](std::uint32_t line, std::uint32_t column, const std::string& message) {
    return TemplateError{"parse error in " + std::string(name) + " at line " +
                             std::to_string(line) + ": " + message,
                         line, column};
  };
  std::string_view left = delimiters.left;
  std::string_view right = delimiters.right;
  if (left.empty()) left = "{{";
  if (right.empty()) right = "}}";
  auto lexed = lex(*source, left, right);
  if (auto* failure = std::get_if<LexError>(&lexed)) return error(failure->line, failure->column, failure->message);
  try {
    return Parser(name, source, std::move(std::get<std::vector<Token>>(lexed)), functions).run();
  } catch (const Failed& failed) {
    return error(failed.line, failed.column, failed.message);
  }
}

}  // namespace larch::templates
