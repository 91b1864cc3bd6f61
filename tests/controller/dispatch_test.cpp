#include "framework/controller/dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/context/context_pool.h"
#include "framework/controller/page.h"
#include "framework/core/failure.h"
#include "framework/core/text_form.h"
#include "tests/support/captured_output.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"

namespace larch::controller {
namespace {

using testing::RecordingWriter;
using testing::TestRequest;

// Records the hooks it passes through, in order, into a response field so
// that a test reads the trail from the answer.
class TrailPage : public Page<TrailPage> {
 public:
  void prepare() override { mark("prepare"); }
  void url_mapping() override { mark("mapping"); }
  void Get() override {
    mark("Get");
    set_template_name("page.tpl");
  }
  void finish() override { mark("finish"); }

 private:
  void mark(std::string_view step) { context().response().header().add("X-Trail", step); }
};

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    services_.settings = &settings_;
    services_.render = [this](ControllerBase& page) -> std::optional<std::string> {
      rendered_.emplace_back(page.template_name());
      return render_error_;
    };
    services_.has_error_page = [](std::string_view code) { return code == "422" || code == "417"; };
  }

  // Dispatches the request to a fresh TrailPage; `form` stands for what the
  // body step parsed.
  RecordingWriter dispatch_to(TestRequest& request, TestRequest::Fields form = {}) {
    RecordingWriter writer;
    auto context = pool_.take(writer, request.request);
    for (auto [name, value] : form) context->form().values().add(name, value);
    try {
      dispatch(prototype_, *context, services_);
    } catch (...) {
      failure_ = std::current_exception();
    }
    output_status_ = context->output_status();
    return writer;
  }
  RecordingWriter dispatch_to(std::string method, std::string target = "/",
                              TestRequest::Fields form = {}) {
    TestRequest request(std::move(method), std::move(target));
    return dispatch_to(request, form);
  }

  std::vector<std::string_view> trail(RecordingWriter& writer) {
    return writer.header().values("X-Trail");
  }

  settings::Settings settings_ = settings::build_defaults();
  Services services_;
  Prototype prototype_{std::make_unique<TrailPage>()};
  context::ContextPool pool_;
  std::vector<std::string> rendered_;
  std::optional<std::string> render_error_;
  std::exception_ptr failure_;
  int output_status_ = 0;
};

TEST_F(DispatchTest, GetRunsTheHandlerThenRendersThenFinishes) {
  RecordingWriter writer = dispatch_to("GET");
  EXPECT_EQ(trail(writer), (std::vector<std::string_view>{"prepare", "mapping", "Get", "finish"}));
  EXPECT_EQ(rendered_, std::vector<std::string>{"page.tpl"});
  EXPECT_FALSE(writer.touched());
  EXPECT_FALSE(failure_);
}

TEST_F(DispatchTest, MethodsWithoutAPageHandlerGetThePlainText405) {
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "HEAD"}) {
    SCOPED_TRACE(method);
    rendered_.clear();
    RecordingWriter writer = dispatch_to(method);
    EXPECT_EQ(writer.statuses, std::vector<int>{405});
    EXPECT_EQ(writer.body, "Method Not Allowed\n");
    EXPECT_EQ(writer.header().get("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(writer.header().get("X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(rendered_.empty());
    EXPECT_EQ(trail(writer).back(), "finish");
  }
}

TEST_F(DispatchTest, TraceEchoesAndRendersNothing) {
  RecordingWriter writer = dispatch_to("TRACE", "/fortnite?x=1");
  EXPECT_TRUE(writer.statuses.empty());
  EXPECT_TRUE(writer.body.starts_with("\r\nTRACE /fortnite?x=1 HTTP/1.1"));
  EXPECT_TRUE(rendered_.empty());
}

TEST_F(DispatchTest, MethodsWithoutAnyHandlerCrashNamingTheMethod) {
  for (const char* method :
       {"CONNECT", "MKCOL", "COPY", "MOVE", "PROPFIND", "PROPPATCH", "LOCK", "UNLOCK"}) {
    SCOPED_TRACE(method);
    failure_ = nullptr;
    RecordingWriter writer = dispatch_to(method);
    ASSERT_TRUE(failure_);
    try {
      std::rethrow_exception(failure_);
    } catch (const std::runtime_error& crash) {
      EXPECT_EQ(crash.what(), "no handler for method " + std::string(method));
    }
    EXPECT_FALSE(writer.touched());
    // The failure skipped the finish hook.
    EXPECT_EQ(trail(writer), (std::vector<std::string_view>{"prepare", "mapping"}));
  }
}

class MkcolPage : public Page<MkcolPage> {
 public:
  void url_mapping() override {
    register_extra_method("MKCOL", [this] { context().write_body("made"); });
  }
};

TEST_F(DispatchTest, AnExtraMethodRegisteredInTheMappingHookHandlesItsMethod) {
  prototype_ = Prototype(std::make_unique<MkcolPage>());
  EXPECT_EQ(dispatch_to("MKCOL").body, "made");
  EXPECT_FALSE(failure_);
}

TEST_F(DispatchTest, PostIsOverriddenOnlyByExactPutOrDelete) {
  struct Case {
    const char* method;
    std::vector<std::pair<std::string_view, std::string_view>> form;
    const char* dispatched;
  };
  const Case cases[] = {
      {"POST", {{"_method", "PUT"}}, "PUT"},
      {"POST", {{"_method", "DELETE"}}, "DELETE"},
      {"POST", {{"_method", "put"}}, "POST"},
      {"POST", {{"_method", "PATCH"}}, "POST"},
      {"POST", {{"_method", "PUT"}, {"_method", "DELETE"}}, "PUT"},
      {"PUT", {{"_method", "DELETE"}}, "PUT"},
      {"GET", {{"_method", "PUT"}}, "GET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " -> " + c.dispatched);
    TestRequest request(c.method, "/");
    RecordingWriter writer;
    auto context = pool_.take(writer, request.request);
    for (auto [name, value] : c.form) context->form().values().add(name, value);
    EXPECT_EQ(dispatch_method(*context), c.dispatched);
  }
}

TEST_F(DispatchTest, ARouteParameterOverridesBeforeTheFormValues) {
  TestRequest request("POST", "/");
  RecordingWriter writer;
  auto context = pool_.take(writer, request.request);
  context->params().set("_method", "DELETE");
  context->form().values().add("_method", std::string_view("PUT"));
  EXPECT_EQ(dispatch_method(*context), "DELETE");
}

TEST_F(DispatchTest, AutoRenderNeedsTheSettingAndNothingWritten) {
  settings_.WebConfig.AutoRender = false;
  RecordingWriter writer = dispatch_to("GET");
  EXPECT_EQ(trail(writer).back(), "finish");
  EXPECT_TRUE(rendered_.empty());
}

class StatusInPreparePage : public Page<StatusInPreparePage> {
 public:
  void prepare() override { context().set_output_status(302); }
  void Get() override {}
};

TEST_F(DispatchTest, AnOutputStatusStopsAutoRender) {
  prototype_ = Prototype(std::make_unique<StatusInPreparePage>());
  dispatch_to("GET");
  EXPECT_TRUE(rendered_.empty());
}

class WritesInPreparePage : public Page<WritesInPreparePage> {
 public:
  void prepare() override { context().write_body("early"); }
  void Get() override { context().write_body(" and Get"); }
  void finish() override { context().write_body(" finish"); }
};

TEST_F(DispatchTest, AnAnswerStartedBeforeTheHandlerSkipsItButNotTheFinishHook) {
  prototype_ = Prototype(std::make_unique<WritesInPreparePage>());
  EXPECT_EQ(dispatch_to("GET").body, "early finish");
  EXPECT_TRUE(rendered_.empty());
}

TEST_F(DispatchTest, ARenderErrorIsLoggedAndNothingElseWritten) {
  render_error_ = "template: page.tpl:1: boom";
  testing::CapturedOutput log;
  RecordingWriter writer = dispatch_to("GET");
  std::string text = log.text();
  EXPECT_FALSE(writer.touched());
  EXPECT_FALSE(failure_);
  EXPECT_NE(text.find(testing::error_text("template: page.tpl:1: boom")), std::string::npos)
      << text;
}

TEST_F(DispatchTest, EachRequestGetsAFreshControllerFromThePrototype) {
  class CountingPage : public Page<CountingPage> {
   public:
    void Get() override {
      ++gets_;
      context().write_body(std::to_string(gets_));
    }

   private:
    int gets_ = 0;
  };
  prototype_ = Prototype(std::make_unique<CountingPage>());
  EXPECT_EQ(dispatch_to("GET").body, "1");
  EXPECT_EQ(dispatch_to("GET").body, "1");
}

// Forgery protection.

class XsrfDispatchTest : public DispatchTest {
 protected:
  XsrfDispatchTest() {
    settings_.WebConfig.EnableXSRF = true;
    settings_.WebConfig.XSRFKey = "test-key";
  }

  // A token cookie issued by a GET, as a browser would send it back, and the token.
  std::pair<std::string, std::string> issue() {
    RecordingWriter writer = dispatch_to("GET");
    std::string cookie(writer.header().get("Set-Cookie"));
    std::string value = cookie.substr(6, cookie.find(';') - 6);  // after "_xsrf="
    return {"_xsrf=" + value, value.substr(0, value.find('|'))};
  }
};

TEST_F(XsrfDispatchTest, EveryDispatchedRequestIsIssuedASignedHttpOnlyCookie) {
  for (const char* method : {"GET", "HEAD", "OPTIONS"}) {
    SCOPED_TRACE(method);
    RecordingWriter writer = dispatch_to(method);
    std::string_view cookie = writer.header().get("Set-Cookie");
    EXPECT_TRUE(cookie.starts_with("_xsrf=")) << cookie;
    EXPECT_NE(cookie.find("; HttpOnly"), std::string_view::npos);
    EXPECT_EQ(cookie.find("Secure"), std::string_view::npos);
    EXPECT_EQ(cookie.find("Max-Age"), std::string_view::npos);
  }
  settings_.Listen.EnableHTTPS = true;
  settings_.WebConfig.XSRFExpire = 3600;
  RecordingWriter secure = dispatch_to("GET");
  std::string_view cookie = secure.header().get("Set-Cookie");
  EXPECT_NE(cookie.find("; Max-Age=3600"), std::string_view::npos);
  EXPECT_NE(cookie.find("; Secure"), std::string_view::npos);
}

TEST_F(XsrfDispatchTest, AValidCookieKeepsItsTokenAndIsNotSetAgain) {
  auto [cookie, token] = issue();
  TestRequest request("GET", "/", {{"Cookie", "a=b; " + cookie}});
  RecordingWriter writer = dispatch_to(request);
  EXPECT_FALSE(writer.header().has("Set-Cookie"));
}

TEST_F(XsrfDispatchTest, CheckedMethodsNeedTheIssuedToken) {
  auto [cookie, token] = issue();
  const std::string forged = std::string(token.size(), '0');
  struct Case {
    const char* method;
    std::string header_name;
    std::string header_value;
    std::string form_token;
    const char* failure;  // null: passes on to the 405 answer
    int output_status;
  };
  const Case cases[] = {
      {"POST", "", "", "", "422", 422},
      {"PUT", "", "", "", "422", 422},
      {"DELETE", "", "", "", "422", 422},
      {"POST", "", "", forged, "417", 417},
      {"POST", "X-Xsrftoken", forged, "", "417", 417},
      {"POST", "", "", token, nullptr, 0},
      {"POST", "X-Xsrftoken", token, "", nullptr, 0},
      {"DELETE", "X-Csrftoken", token, "", nullptr, 0},
      {"PATCH", "", "", "", nullptr, 0},
      {"OPTIONS", "", "", "", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.header_name + " " + c.form_token);
    failure_ = nullptr;
    TestRequest request(c.method, "/", {{"Cookie", cookie}});
    if (!c.header_name.empty()) request.request.header.add(c.header_name, c.header_value);
    RecordingWriter writer = c.form_token.empty()
                                 ? dispatch_to(request)
                                 : dispatch_to(request, {{"_xsrf", c.form_token}});
    if (!c.failure) {
      EXPECT_FALSE(failure_);
      EXPECT_EQ(writer.statuses, std::vector<int>{405});
      EXPECT_EQ(output_status_, 0);
      continue;
    }
    ASSERT_TRUE(failure_);
    try {
      std::rethrow_exception(failure_);
    } catch (const core::Failure& failure) {
      EXPECT_EQ(failure.value(), core::Value(c.failure));
    }
    EXPECT_EQ(output_status_, c.output_status);
    EXPECT_FALSE(writer.touched());
    // Neither the handler nor the finish hook ran.
    EXPECT_EQ(trail(writer), (std::vector<std::string_view>{"prepare"}));
  }
}

TEST_F(XsrfDispatchTest, TheCheckIsOnTheRequestsOwnMethod) {
  // A GET is never checked, whatever "_method" says; a POST is, even when
  // dispatched as PUT.
  dispatch_to("GET", "/", {{"_method", "PUT"}});
  EXPECT_FALSE(failure_);
  dispatch_to("POST", "/", {{"_method", "PUT"}});
  EXPECT_TRUE(failure_);
}

}  // namespace
}  // namespace larch::controller
