#include "framework/templates/set/page_render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/context/context.h"
#include "tests/support/captured_output.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"
#include "tests/templates/set/template_set_fixture.h"

namespace larch::templates {
namespace {

using core::Value;
using larch::testing::CapturedOutput;
using larch::testing::RecordingWriter;
using larch::testing::TestRequest;
using testing::ViewTree;
namespace fs = std::filesystem;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

PageRender page_named(std::string name) {
  PageRender page;
  page.controller_name = "MainController";
  page.action_name = "GET";
  page.template_name = std::move(name);
  page.template_extension = "tpl";
  return page;
}

// One request's context over a recording writer, rendering from a view tree.
class RenderTest : public ::testing::Test {
 protected:
  RenderTest() {
    context_.reset(writer_, request_.request);
    context_.set_data(Value::static_text("RouterPattern"), Value::static_text("/"));
  }

  void start(bool dev = false) {
    TemplateSetOptions options;
    options.dev = dev;
    set_.configure(std::move(options));
    ASSERT_FALSE(set_.template_hook(views()));
  }
  std::string views() const { return tree_.path("views"); }

  std::optional<TemplateError> render(std::string name) {
    page_.template_name = std::move(name);
    return render_to_bytes(set_, views(), context_, page_, out_);
  }

  ViewTree tree_;
  TemplateSet set_;
  TestRequest request_{"GET", "/"};
  RecordingWriter writer_;
  context::Context context_;
  PageRender page_ = page_named("");
  std::string out_;
};

TEST_F(RenderTest, PageIsExecutedEscapedWithTheContextsDataAndNothingIsWritten) {
  tree_.write("views/index.tpl", "<p>{{.Website}} {{.RouterPattern}}{{.Missing}}</p>");
  start();
  context_.set_data(Value("Website"), Value("a<b"));
  out_ = "stale";
  ASSERT_FALSE(render("index.tpl"));
  EXPECT_EQ(out_, "<p>a&lt;b /</p>");
  EXPECT_FALSE(writer_.touched());
  EXPECT_FALSE(context_.started());
}

TEST_F(RenderTest, ExecutionFailureIsReturnedAndLogged) {
  tree_.write("views/index.tpl", "a long partial page before {{len 3}} the failure");
  start();
  CapturedOutput log;
  auto failure = render("index.tpl");
  const std::string lines = log.text();
  ASSERT_TRUE(failure);
  EXPECT_TRUE(contains(lines, "template Execute err: " + failure->text)) << lines;
  EXPECT_FALSE(writer_.touched());
}

TEST_F(RenderTest, MissingTemplateIsACrashNamingDirectoryAndName) {
  tree_.mkdir("views");
  testing::WorkingDirectory here(tree_.root());
  set_.template_hook("views");
  page_.template_name = "index.tpl";
  try {
    render_to_bytes(set_, "views", context_, page_, out_);
    FAIL() << "no crash";
  } catch (const core::Failure& crash) {
    EXPECT_STREQ(crash.what(), "can't find templatefile in the path:views/index.tpl");
  }
  EXPECT_FALSE(writer_.touched());
}

TEST_F(RenderTest, NameResolution) {
  struct Case {
    std::string_view name, prefix, extension, resolved;
  };
  const Case cases[] = {
      {"index.tpl", "", "tpl", "index.tpl"},
      {"", "", "tpl", "maincontroller/get.tpl"},
      {"", "", "html", "maincontroller/get.html"},
      {"index.tpl", "admin/", "tpl", "admin/index.tpl"},
      {"", "v1", "tpl", "v1maincontroller/get.tpl"},
  };
  for (const Case& c : cases) {
    PageRender page = page_named(std::string(c.name));
    page.template_prefix = c.prefix;
    page.template_extension = c.extension;
    resolve_template_name(page);
    EXPECT_EQ(page.template_name, c.resolved);
  }
}

TEST_F(RenderTest, ViewPathOfTheControllerIsUsedWhenSet) {
  tree_.write("views/index.tpl", "default");
  tree_.write("themes/index.tpl", "themed");
  const std::string themes = tree_.path("themes");
  ASSERT_FALSE(set_.add_view_directory(themes));
  start();
  page_.view_path = themes;
  ASSERT_FALSE(render("index.tpl"));
  EXPECT_EQ(out_, "themed");
}

TEST_F(RenderTest, LayoutWrapsThePageAndItsSectionsAsTrustedMarkup) {
  tree_.write("views/page.tpl", "<b>{{.Who}}</b>");
  tree_.write("views/side.tpl", "<i>side</i>");
  tree_.write("views/layout.tpl",
              "<main>{{.LayoutContent}}</main><aside>{{.Side}}</aside>[{{.Blank}}]");
  start();
  context_.set_data(Value("Who"), Value("<you>"));
  const std::map<std::string, std::string> sections{{"Side", "side.tpl"}, {"Blank", ""}};
  page_.layout = "layout.tpl";
  page_.layout_sections = &sections;
  ASSERT_FALSE(render("page.tpl"));
  EXPECT_EQ(out_, "<main><b>&lt;you&gt;</b></main><aside><i>side</i></aside>[]");
}

TEST_F(RenderTest, ProdRendersTouchNoFile) {
  tree_.write("views/index.tpl", R"({{template "header.tpl"}}page)");
  tree_.write("views/header.tpl", "head ");
  start();
  tree_.remove("views");
  ASSERT_FALSE(render("index.tpl"));
  EXPECT_EQ(out_, "head page");
}

TEST_F(RenderTest, DevRendersRebuildTheirPageFromDisk) {
  tree_.write("views/index.tpl", "first");
  start(/*dev=*/true);
  ASSERT_FALSE(render("index.tpl"));
  EXPECT_EQ(out_, "first");

  tree_.write("views/index.tpl", "second");
  ASSERT_FALSE(render("index.tpl"));
  EXPECT_EQ(out_, "second");

  tree_.write("views/added.tpl", "added later");
  ASSERT_FALSE(render("added.tpl"));
  EXPECT_EQ(out_, "added later");

  tree_.write("views/index.tpl", "{{if}}");
  for (int request = 0; request < 2; ++request) {
    CapturedOutput log;
    ASSERT_FALSE(render("index.tpl"));
    const std::string lines = log.text();
    EXPECT_EQ(out_, "second");
    EXPECT_TRUE(contains(lines, "parse template err: index.tpl parse error in index.tpl")) << lines;
  }

  tree_.write("views/index.tpl", R"({{template "gone.tpl"}})");
  EXPECT_THROW(render("index.tpl"), core::Failure);
  // The crash released the template lock.
  tree_.write("views/index.tpl", "third");
  ASSERT_FALSE(render("index.tpl"));
  EXPECT_EQ(out_, "third");
}

TEST_F(RenderTest, DevRebuildsAndRendersRunSafelyTogether) {
  tree_.write("views/index.tpl", "version 0");
  start(/*dev=*/true);
  std::atomic<bool> stop = false;
  std::atomic<int> bad = 0;
  std::vector<std::jthread> renderers;
  for (int t = 0; t < 4; ++t) {
    renderers.emplace_back([&] {
      while (!stop) {
        TestRequest request("GET", "/");
        RecordingWriter writer;
        context::Context context;
        context.reset(writer, request.request);
        PageRender page = page_named("index.tpl");
        std::string out;
        if (render_to_bytes(set_, views(), context, page, out) || !out.starts_with("version ")) {
          ++bad;
        }
      }
    });
  }
  for (int version = 1; version <= 50; ++version) {
    tree_.write("views/index.tpl.new", "version " + std::to_string(version));
    fs::rename(tree_.path("views/index.tpl.new"), tree_.path("views/index.tpl"));
  }
  stop = true;
  renderers.clear();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace larch::templates
