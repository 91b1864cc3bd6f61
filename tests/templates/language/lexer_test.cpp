#include "framework/templates/language/lexer.h"

#include <gtest/gtest.h>

namespace larch::templates {
namespace {

std::vector<Token> tokens_of(std::string_view text) {
  auto lexed = lex(text, "{{", "}}");
  EXPECT_TRUE(std::holds_alternative<std::vector<Token>>(lexed));
  return std::get<std::vector<Token>>(lexed);
}

TEST(Lexer, ActionTokensWithBlanksAndPositions) {
  auto tokens = tokens_of("ab\n{{ $x := .A.B | f (1) }}");
  std::vector<TokenKind> kinds;
  for (const auto& t : tokens) kinds.push_back(t.kind);
  using K = TokenKind;
  EXPECT_EQ(kinds, (std::vector<K>{K::Text, K::LeftDelim, K::Variable, K::Declare, K::Field,
                                   K::Field, K::Pipe, K::Identifier, K::LeftParen, K::Number,
                                   K::RightParen, K::RightDelim, K::Eof}));
  EXPECT_EQ(tokens[4].text, ".A");
  EXPECT_TRUE(tokens[4].space_before);
  EXPECT_FALSE(tokens[5].space_before);  // .B continues the chain
  EXPECT_EQ(tokens[2].line, 2u);
  EXPECT_EQ(tokens[2].column, 4u);
}

TEST(Lexer, TrimMarkersTrimTextOnly) {
  auto tokens = tokens_of(" a \n{{- -1 -}}\t b ");
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_EQ(tokens[0].text, " a");
  EXPECT_EQ(tokens[2].text, "-1");
  EXPECT_EQ(tokens[4].text, "b ");
}

TEST(Lexer, RightDelimiterInsideStringsDoesNotEndTheAction) {
  auto tokens = tokens_of("{{\"}}\" `}}` '}'}}");
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_EQ(tokens[1].kind, TokenKind::String);
  EXPECT_EQ(tokens[2].kind, TokenKind::RawString);
  EXPECT_EQ(tokens[3].kind, TokenKind::Char);
}

TEST(Lexer, UnclosedActionReportsTheLineWhereItStarts) {
  auto lexed = lex("a\nb{{ 1\n\n", "{{", "}}");
  ASSERT_TRUE(std::holds_alternative<LexError>(lexed));
  EXPECT_EQ(std::get<LexError>(lexed).line, 2u);
}

}  // namespace
}  // namespace larch::templates
