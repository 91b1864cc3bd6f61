#include "framework/errors/default_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/errors/errors_fixture.h"

namespace larch::errors {
namespace {

using testing::default_error_pages;
using testing::default_page;

struct PageCase {
  std::string_view code;
  std::string_view title;
  std::string_view content;
};

const PageCase page_cases[] = {
    {"401", "Unauthorized",
     "<br>The page you have requested can't be authorized.<br>Perhaps you are here because:<br>"
     "<br><ul><br>The credentials you supplied are incorrect<br>There are errors in the website "
     "address</ul>"},
    {"402", "Payment Required",
     "<br>The page you have requested Payment Required.<br>Perhaps you are here because:<br><br>"
     "<ul><br>The credentials you supplied are incorrect<br>There are errors in the website "
     "address</ul>"},
    {"403", "Forbidden",
     "<br>The page you have requested is forbidden.<br>Perhaps you are here because:<br><br><ul>"
     "<br>Your address may be blocked<br>The site may be disabled<br>You need to log in</ul>"},
    {"404", "Not Found",
     "<br>The page you have requested has flown the coop.<br>Perhaps you are here because:<br>"
     "<br><ul><br>The page has moved<br>The page no longer exists<br>You were looking for your "
     "puppy and got lost<br>You like 404 pages</ul>"},
    {"405", "Method Not Allowed",
     "<br>The method you have requested Not Allowed.<br>Perhaps you are here because:<br><br>"
     "<ul><br>The method specified in the Request-Line is not allowed for the resource "
     "identified by the Request-URI<br>The response MUST include an Allow header containing a "
     "list of valid methods for the requested resource.</ul>"},
    {"413", "Request Entity Too Large",
     "<br>The page you have requested is unavailable.\n\t\t <br>Perhaps you are here because:"
     "<br><br>\n\t\t <ul>\n\t\t\t<br>The request entity is larger than limits defined by "
     "server.\n\t\t\t<br>Please change the request entity and try again.\n\t\t </ul>\n\t\t"},
    {"417", "Expectation Failed",
     "<br>The page you have requested is forbidden.<br>Perhaps you are here because:<br><br><ul>"
     "<br>expected XSRF not found</ul>"},
    {"422", "Unprocessable Entity",
     "<br>The page you have requested is forbidden.<br>Perhaps you are here because:<br><br><ul>"
     "<br>'_xsrf' argument missing from POST</ul>"},
    {"500", "Internal Server Error",
     "<br>The page you have requested is down right now.<br><br><ul><br>Please try again later "
     "and report the error to the website administrator<br></ul>"},
    {"501", "Not Implemented",
     "<br>The page you have requested is Not Implemented.<br><br><ul><br>Please try again later "
     "and report the error to the website administrator<br></ul>"},
    {"502", "Bad Gateway",
     "<br>The page you have requested is down right now.<br><br><ul><br>The server, while acting "
     "as a gateway or proxy, received an invalid response from the upstream server it accessed "
     "in attempting to fulfill the request.<br>Please try again later and report the error to "
     "the website administrator<br></ul>"},
    {"503", "Service Unavailable",
     "<br>The page you have requested is unavailable.<br>Perhaps you are here because:<br><br>"
     "<ul><br><br>The page is overloaded<br>Please try again later.</ul>"},
    {"504", "Gateway Timeout",
     "<br>The page you have requested is unavailable<br>Perhaps you are here because:<br><br>"
     "<ul><br><br>The server, while acting as a gateway or proxy, did not receive a timely "
     "response from the upstream server specified by the URI.<br>Please try again later.</ul>"},
};

TEST(DefaultPagesTest, EachCodeHasItsTitleAndContent) {
  ErrorPages pages = default_error_pages();
  for (const PageCase& page_case : page_cases) {
    SCOPED_TRACE(page_case.code);
    const ErrorPages::Entry* entry = pages.find(page_case.code);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::to_string(entry->status), page_case.code);
    EXPECT_EQ(default_page(pages, page_case.code), error_page(page_case.title, page_case.content));
  }
}

TEST(DefaultPagesTest, ExactlyTheThirteenCodesAreRegistered) {
  ErrorPages pages = default_error_pages();
  for (int status = 100; status <= 999; ++status) {
    std::string code = std::to_string(status);
    bool listed = false;
    for (const PageCase& page_case : page_cases) listed = listed || page_case.code == code;
    EXPECT_EQ(pages.contains(code), listed) << code;
  }
}

TEST(DefaultPagesTest, PageFrameHoldsTitleContentLinkAndVersionInOrder) {
  std::string page = error_page("Not Found", "<br>gone<ul><br>x</ul>");
  const std::string_view parts[] = {
      "\n<!DOCTYPE html>\n<html lang=\"en\">",
      "<head>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">",
      "<title>Not Found</title>",
      "<style type=\"text/css\">",
      "#wrapper {width:600px;",
      "a.button:hover {text-decoration:none; background-color: #24B2EB;}",
      "</style>",
      "</head>",
      "<body>",
      "<div id=\"wrapper\">",
      "<div id=\"container\">",
      "<div class=\"navtop\">",
      "<h1>Not Found</h1>",
      "<div id=\"content\">",
      "<br>gone<ul><br>x</ul>",
      "<a href=\"/\" title=\"Home\" class=\"button\">Go Home</a><br>",
      "<br>Powered by larch 1.0.0",
      "</body>",
      "</html>\n",
  };
  std::size_t at = 0;
  for (std::string_view part : parts) {
    std::size_t found = page.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part;
    at = found + part.size();
  }
  EXPECT_EQ(page.rfind("\n<!DOCTYPE html>", 0), 0u);
}

TEST(DefaultPagesTest, TitleIsEscapedAndContentIsNot) {
  std::string page = error_page("<a&'\">", "<b>'x'</b>");
  EXPECT_NE(page.find("<title>&lt;a&amp;&#39;&#34;&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>&lt;a&amp;&#39;&#34;&gt;</h1>"), std::string::npos);
  EXPECT_NE(page.find("<b>'x'</b>"), std::string::npos);
}

TEST(DefaultPagesTest, PagesRegisteredBeforeKeepTheirPlace) {
  ErrorPages pages;
  pages.add("404", [](context::Context& context) { context.write_body("own 404"); });
  register_default_pages(pages);
  EXPECT_EQ(default_page(pages, "404"), "own 404");
  EXPECT_EQ(default_page(pages, "403"), error_page("Forbidden", page_cases[2].content));
}

}  // namespace
}  // namespace larch::errors
