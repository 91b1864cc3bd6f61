#include "framework/templates/language/namespace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/templates/language/template_fixture.h"

namespace larch::templates {
namespace {

using core::Value;

// Executes the tree as it stands, without an escape pass.
std::string run(Namespace& templates, std::string_view name, const Value& data = Value()) {
  const Tree* tree = templates.find(name);
  if (!tree) return "no tree";
  std::string out;
  auto error = execute_tree(templates, *tree, out, data, {});
  return error ? "error: " + error->text : out;
}

EscapePass no_escaping() {
  return [](Namespace&) { return std::optional<TemplateError>(); };
}

TEST(Namespace, LaterDefinitionReplacesEarlierOne) {
  Namespace templates;
  ASSERT_FALSE(templates.parse("page", "<{{template \"part\"}}>"));
  ASSERT_FALSE(templates.parse("one", "{{define \"part\"}}first{{end}}"));
  EXPECT_EQ(run(templates, "page"), "<first>");
  ASSERT_FALSE(templates.parse("two", "{{define \"part\"}}second{{end}}"));
  EXPECT_EQ(run(templates, "page"), "<second>");
}

TEST(Namespace, DefineParsedLaterReplacesBlockBody) {
  Namespace templates;
  ASSERT_FALSE(templates.parse("layout", "[{{block \"content\" .}}default {{.}}{{end}}]"));
  EXPECT_EQ(run(templates, "layout", Value("x")), "[default x]");
  ASSERT_FALSE(templates.parse("page", "{{define \"content\"}}page {{.}}{{end}}"));
  EXPECT_EQ(run(templates, "layout", Value("x")), "[page x]");
}

TEST(Namespace, FailedParseAddsNothing) {
  Namespace templates;
  ASSERT_FALSE(templates.parse("a", "{{define \"d\"}}old{{end}}"));
  auto error = templates.parse("b", "{{define \"d\"}}new{{end}}{{if}}");
  ASSERT_TRUE(error);
  EXPECT_EQ(templates.find("b"), nullptr);
  EXPECT_EQ(run(templates, "d"), "old");
}

TEST(Namespace, UnknownTemplateIsAFailureNotACrash) {
  Namespace templates;
  templates.set_escape_pass(no_escaping());
  std::string out;
  auto error = templates.execute(out, "nope", Value());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text, "execution error in nope: no such template");
}

TEST(Namespace, FrameworkFunctionReplacesBuiltinOfTheSameName) {
  auto table = std::make_shared<FunctionTable>();
  table->add("len", {[](std::span<const Value>) { return Value("mine"); }, {ParamKind::Any}});
  Namespace templates(table);
  ASSERT_FALSE(templates.parse("t", "{{len 1}}"));
  EXPECT_EQ(run(templates, "t"), "mine");
}

TEST(Namespace, ConfiguredDelimiters) {
  Namespace templates(nullptr, Delimiters{"<%", "%>"});
  ASSERT_FALSE(templates.parse("t", "{{.}} <%- . -%> <%/* c */%>"));
  EXPECT_EQ(run(templates, "t", Value("v")), "{{.}}v");
}

TEST(Namespace, NoParseAfterTheFirstExecution) {
  Namespace templates;
  templates.set_escape_pass(no_escaping());
  ASSERT_FALSE(templates.parse("t", "x"));
  std::string out;
  ASSERT_FALSE(templates.execute(out, "t", Value()));
  auto error = templates.parse("late", "{{.}}");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text, "parse error in late: templates cannot be added after the first execution");
  EXPECT_EQ(templates.find("late"), nullptr);
}

TEST(Namespace, ExecuteRefusesWithoutAnEscapePass) {
  Namespace templates;
  ASSERT_FALSE(templates.parse("t", "{{.}}"));
  std::string out;
  auto error = templates.execute(out, "t", Value("<"));
  ASSERT_TRUE(error);
  EXPECT_EQ(out, "");
}

// Stands in for the contextual escaper: wraps every printed value.
EscapePass bracketing_pass(std::atomic<int>& runs) {
  return [&runs](Namespace& templates) -> std::optional<TemplateError> {
    ++runs;
    FunctionDescriptor bracket{[](std::span<const Value> args) {
                                 return Value("[" + std::string(args[0].is_nil() ? "nil" : args[0].as_text()) + "]");
                               },
                               {ParamKind::Any}};
    auto descriptor = std::make_shared<const FunctionDescriptor>(std::move(bracket));
    for (auto& [name, tree] : templates.templates()) {
      for (auto& node : tree->root.nodes) {
        if (node->kind != NodeKind::Action) continue;
        CommandNode command;
        auto ident = std::make_unique<IdentifierNode>();
        ident->name = "bracket";
        ident->function = descriptor;
        command.args.push_back(Owned<Node>(std::move(ident)));
        static_cast<ActionNode&>(*node).pipe.commands.push_back(std::move(command));
      }
    }
    return std::nullopt;
  };
}

TEST(Namespace, EscapePassRunsOnceAndItsCommandsGetThePrintedValue) {
  std::atomic<int> runs = 0;
  Namespace templates;
  templates.set_escape_pass(bracketing_pass(runs));
  ASSERT_FALSE(templates.parse("t", "a{{.x}}b{{.Missing}}"));
  const Value data(core::Map{{"x", "v"}});
  std::vector<std::thread> threads;
  std::atomic<int> good = 0;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 50; ++k) {
        std::string out;
        if (!templates.execute(out, "t", data) && out == "a[v]b[nil]") ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(good, 200);
}

TEST(Namespace, EscapePassFailureFailsEveryExecution) {
  Namespace templates;
  templates.set_escape_pass([](Namespace&) { return std::optional<TemplateError>(TemplateError{"rejected"}); });
  ASSERT_FALSE(templates.parse("t", "x"));
  for (int i = 0; i < 2; ++i) {
    std::string out;
    auto error = templates.execute(out, "t", Value());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "rejected");
  }
}

TEST(Namespace, RejectedTemplateFailsAlsoWhenCalled) {
  Namespace templates;
  ASSERT_FALSE(templates.parse("page", "a{{template \"part\"}}"));
  ASSERT_FALSE(templates.parse("part", "p"));
  templates.find("part")->rejection = TemplateError{"part is rejected"};
  EXPECT_EQ(run(templates, "page"), "error: part is rejected");
}

TEST(Namespace, CopiedTreeIsIndependentAndKeepsItsSource) {
  Namespace templates;
  ASSERT_FALSE(templates.parse("t", "text{{template \"x\"}}{{.Bad.Field}}"));
  auto copy = std::make_unique<Tree>(*templates.find("t"));
  copy->name = "t$copy";
  static_cast<TextNode&>(*copy->root.nodes[0]).text = "changed";
  static_cast<TemplateNode&>(*copy->root.nodes[1]).name = "y";
  templates.add(std::move(copy));
  ASSERT_FALSE(templates.parse("x", "X"));
  ASSERT_FALSE(templates.parse("y", "Y"));
  // A failure in the copy still quotes the original source text.
  core::Map data{{"Bad", 1}};
  const std::string failure =
      " at line 1, column 23 (.Bad.Field): can't evaluate field Field in a value of kind int";
  struct Case {
    std::string name;
    const char* out;  // before the failure
  };
  for (const Case& c : {Case{"t", "textX"}, Case{"t$copy", "changedY"}}) {
    std::string out;
    auto error = execute_tree(templates, *templates.find(c.name), out, Value(data), {});
    EXPECT_EQ(out, c.out);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "execution error in " + c.name + failure);
  }
}

}  // namespace
}  // namespace larch::templates
