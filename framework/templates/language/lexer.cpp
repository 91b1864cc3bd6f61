#include "framework/templates/language/lexer.h"

#include <array>
#include <cstdio>
#include <utility>

#include "framework/core/ascii_class.h"

namespace larch::templates {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
using core::ascii::is_digit;
// Bytes of UTF-8 sequences count as letters, so identifiers may hold them.
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool is_alnum(char c) { return is_letter(c) || is_digit(c); }

struct Keyword {
  std::string_view word;
  TokenKind kind;
};
constexpr std::array keywords{
    Keyword{"if", TokenKind::If},           Keyword{"else", TokenKind::Else},
    Keyword{"end", TokenKind::End},         Keyword{"range", TokenKind::Range},
    Keyword{"with", TokenKind::With},       Keyword{"define", TokenKind::Define},
    Keyword{"template", TokenKind::Template}, Keyword{"block", TokenKind::Block},
    Keyword{"break", TokenKind::Break},     Keyword{"continue", TokenKind::Continue},
    Keyword{"nil", TokenKind::Nil},         Keyword{"true", TokenKind::Bool},
    Keyword{"false", TokenKind::Bool},
};

struct Failed {
  LexError error;
};

class Lexer {
 public:
  Lexer(std::string_view source, std::string_view left, std::string_view right)
      : src_(source), left_(left), right_(right) {}

  std::vector<Token> run() {
    bool trim_next = false;
    while (true) {
      std::size_t found = src_.find(left_, pos_);
      std::size_t text_end = found == std::string_view::npos ? src_.size() : found;
      bool left_trim = found != std::string_view::npos && has_left_trim(found + left_.size());
      std::size_t text_begin = pos_;
      if (trim_next) {
        while (text_begin < text_end && is_space(src_[text_begin])) ++text_begin;
      }
      if (left_trim) {
        while (text_end > text_begin && is_space(src_[text_end - 1])) --text_end;
      }
      if (text_end > text_begin) emit(TokenKind::Text, text_begin, text_end, false);
      if (found == std::string_view::npos) {
        emit(TokenKind::Eof, src_.size(), src_.size(), false);
        return std::move(tokens_);
      }
      action_place_ = locate(found);
      pos_ = found + left_.size() + (left_trim ? 2 : 0);
      if (starts_with(pos_, "/*")) {
        trim_next = skip_comment();
        continue;
      }
      emit(TokenKind::LeftDelim, found, found + left_.size(), false);
      trim_next = lex_action();
    }
  }

 private:
  bool starts_with(std::size_t at, std::string_view s) const {
    return at <= src_.size() && src_.substr(at).starts_with(s);
  }
  char at(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }
  bool has_left_trim(std::size_t after_delim) const {
    return at(after_delim) == '-' && is_space(at(after_delim + 1));
  }
  // " -}}" at `i`: the blank, the marker, the delimiter.
  bool has_right_trim(std::size_t i) const {
    return is_space(at(i)) && at(i + 1) == '-' && starts_with(i + 2, right_);
  }

  // Line and column, 1-based.
  using Place = std::pair<std::uint32_t, std::uint32_t>;

  [[noreturn]] void fail(Place place, std::string message) {
    throw Failed{LexError{place.first, place.second, std::move(message)}};
  }

  Place locate(std::size_t offset) {
    for (; counted_ < offset && counted_ < src_.size(); ++counted_) {
      if (src_[counted_] == '\n') {
        ++line_;
        line_start_ = counted_ + 1;
      }
    }
    return {line_, static_cast<std::uint32_t>(offset - line_start_ + 1)};
  }

  void emit(TokenKind kind, std::size_t begin, std::size_t end, bool space_before) {
    auto [line, column] = locate(begin);
    tokens_.push_back(Token{kind, src_.substr(begin, end - begin),
                            static_cast<std::uint32_t>(begin), line, column, space_before});
  }

  // Returns whether the comment closes with a trim marker.
  bool skip_comment() {
    std::size_t close = src_.find("*/", pos_ + 2);
    if (close == std::string_view::npos) fail(action_place_, "unclosed comment");
    std::size_t after = close + 2;
    if (starts_with(after, right_)) {
      pos_ = after + right_.size();
      return false;
    }
    if (has_right_trim(after)) {
      pos_ = after + 2 + right_.size();
      return true;
    }
    fail(locate(after), "comment ends before closing delimiter");
  }

  // Lexes one action after its left delimiter; returns whether it closes with
  // a trim marker.
  bool lex_action() {
    int paren_depth = 0;
    bool space = false;
    while (true) {
      if (pos_ >= src_.size()) fail(action_place_, "unclosed action");
      char c = src_[pos_];
      bool trimmed = has_right_trim(pos_);
      if (trimmed || starts_with(pos_, right_)) {
        if (paren_depth > 0) fail(locate(pos_), "unclosed left paren");
        std::size_t delim = pos_ + (trimmed ? 2 : 0);
        emit(TokenKind::RightDelim, delim, delim + right_.size(), space || trimmed);
        pos_ = delim + right_.size();
        return trimmed;
      }
      if (is_space(c)) {
        ++pos_;
        space = true;
        continue;
      }
      std::size_t begin = pos_;
      TokenKind kind = scan_token(c, paren_depth);
      emit(kind, begin, pos_, space);
      space = false;
    }
  }

  TokenKind scan_token(char c, int& paren_depth) {
    switch (c) {
      case '"': return scan_quoted('"', TokenKind::String, "unterminated quoted string");
      case '\'': return scan_quoted('\'', TokenKind::Char, "unterminated character constant");
      case '`': {
        std::size_t close = src_.find('`', pos_ + 1);
        if (close == std::string_view::npos) {
          fail(locate(pos_), "unterminated raw quoted string");
        }
        pos_ = close + 1;
        return TokenKind::RawString;
      }
      case '$': {
        ++pos_;
        while (is_alnum(at(pos_))) ++pos_;
        return TokenKind::Variable;
      }
      case '.':
        if (is_digit(at(pos_ + 1))) return scan_number();
        ++pos_;
        if (!is_letter(at(pos_))) return TokenKind::Dot;
        while (is_alnum(at(pos_))) ++pos_;
        return TokenKind::Field;
      case '|': ++pos_; return TokenKind::Pipe;
      case ',': ++pos_; return TokenKind::Comma;
      case '=': ++pos_; return TokenKind::Assign;
      case ':':
        if (at(pos_ + 1) != '=') fail(locate(pos_), "expected :=");
        pos_ += 2;
        return TokenKind::Declare;
      case '(':
        ++paren_depth;
        ++pos_;
        return TokenKind::LeftParen;
      case ')':
        if (--paren_depth < 0) fail(locate(pos_), "unexpected right paren");
        ++pos_;
        return TokenKind::RightParen;
      default: break;
    }
    if (is_digit(c) || ((c == '+' || c == '-') && (is_digit(at(pos_ + 1)) ||
                                                   (at(pos_ + 1) == '.' && is_digit(at(pos_ + 2)))))) {
      return scan_number();
    }
    if (is_letter(c)) {
      std::size_t begin = pos_;
      while (is_alnum(at(pos_))) ++pos_;
      std::string_view word = src_.substr(begin, pos_ - begin);
      for (const auto& keyword : keywords) {
        if (keyword.word == word) return keyword.kind;
      }
      return TokenKind::Identifier;
    }
    char shown[32];
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) {
      std::snprintf(shown, sizeof shown, "%c", c);
    } else {
      std::snprintf(shown, sizeof shown, "\\x%02x", static_cast<unsigned char>(c));
    }
    fail(locate(pos_), std::string("unrecognized character in action: ") + shown);
  }

  TokenKind scan_quoted(char quote, TokenKind kind, const char* unterminated) {
    std::size_t i = pos_ + 1;
    while (true) {
      char c = at(i);
      if (i >= src_.size() || c == '\n') fail(locate(pos_), unterminated);
      if (c == quote) break;
      i += c == '\\' ? 2 : 1;
    }
    pos_ = i + 1;
    return kind;
  }

  void accept_run(std::string_view set) {
    while (pos_ < src_.size() && set.find(src_[pos_]) != std::string_view::npos) ++pos_;
  }
  bool accept(std::string_view set) {
    if (pos_ < src_.size() && set.find(src_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Takes the widest run that can be a number; the parser checks its form.
  TokenKind scan_number() {
    std::size_t begin = pos_;
    constexpr std::string_view decimal = "0123456789_";
    constexpr std::string_view hex = "0123456789abcdefABCDEF_";
    std::string_view digits = decimal;
    accept("+-");
    if (accept("0")) {
      if (accept("xX")) {
        digits = hex;
      } else if (accept("oO")) {
        digits = "01234567_";
      } else if (accept("bB")) {
        digits = "01_";
      }
    }
    accept_run(digits);
    if (accept(".")) accept_run(digits);
    if (digits == decimal && accept("eE")) {
      accept("+-");
      accept_run(decimal);
    }
    if (digits == hex && accept("pP")) {
      accept("+-");
      accept_run(decimal);
    }
    accept("i");
    if (is_alnum(at(pos_))) {
      while (is_alnum(at(pos_))) ++pos_;
      fail(locate(begin),
           "bad number syntax: " + std::string(src_.substr(begin, pos_ - begin)));
    }
    return TokenKind::Number;
  }

  std::string_view src_, left_, right_;
  std::size_t pos_ = 0;
  Place action_place_{1, 1};
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
  std::size_t counted_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

std::variant<std::vector<Token>, LexError> lex(std::string_view source, std::string_view left,
                                               std::string_view right) {
  try {
    return Lexer(source, left, right).run();
  } catch (Failed& failed) {
    return std::move(failed.error);
  }
}

}  // namespace larch::templates
