#pragma once
// Splits a template's text into tokens: text runs and the tokens of actions.
// Trim markers are applied here (text tokens come out already trimmed) and
// comments are dropped.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace larch::templates {

enum class TokenKind : std::uint8_t {
  Text,        // text outside actions
  LeftDelim,   // {{
  RightDelim,  // }}
  Identifier,  // a function name
  Field,       // .Name
  Variable,    // $name, $
  Dot,         // .
  Number,      // 42, -1.5e3, 0x1F, 2i
  Char,        // 'a'
  String,      // "quoted"
  RawString,   // `raw`
  Pipe,        // |
  LeftParen,   // (
  RightParen,  // )
  Comma,       // ,
  Declare,     // :=
  Assign,      // =
  Bool,        // true, false
  Nil,         // nil
  If,          // if
  Else,        // else
  End,         // end
  Range,       // range
  With,        // with
  Define,      // define
  Template,    // template
  Block,       // block
  Break,       // break
  Continue,    // continue
  Eof,
};

struct Token {
  TokenKind kind;
  std::string_view text;  // for Text already trimmed
  std::uint32_t offset = 0;
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  bool space_before = false;  // white space separates it from the previous token
};

struct LexError {
  std::uint32_t line;
  std::uint32_t column;
  std::string message;
};

// The source must outlive the tokens. Delimiters must not be empty.
std::variant<std::vector<Token>, LexError> lex(std::string_view source, std::string_view left,
                                               std::string_view right);

}  // namespace larch::templates
