#include "framework/errors/dev_failure_page.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::errors {
namespace {

const FailureReport report{
    .app_name = "site",
    .failure = "can't find <tpl>",
    .method = "GET",
    .target = "/fortnite?x=1&y=\"2\"",
    .client_address = "203.0.113.7",
    .stack = "/src/a.cpp:10\n???:0\n",
};

TEST(DevFailurePageTest, PartsComeInOrder) {
  std::string page = dev_failure_page(report);
  const std::string_view parts[] = {
      "\n<!DOCTYPE html>\n<html>\n<head>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">",
      "<title>larch application error</title>",
      "<style>",
      "td.t {text-align: right; padding-right: 5px; color: #888;}",
      "</style>",
      "<div id=\"header\">",
      "<h2>site:can&#39;t find &lt;tpl&gt;</h2>",
      "<div id=\"content\">",
      "<td class=\"t\">Request Method: </td><td>GET</td>",
      "<td class=\"t\">Request URL: </td><td>/fortnite?x=1&amp;y=&#34;2&#34;</td>",
      "<td class=\"t\">RemoteAddr: </td><td>203.0.113.7</td>",
      "<div class=\"stack\">",
      "<b>Stack</b>",
      "<pre>/src/a.cpp:10\n???:0\n</pre>",
      "<div id=\"footer\">",
      "<p>larch 1.0.0 (larch framework)</p>",
      "<p>Built with ",
      "</html>\n",
  };
  std::size_t at = 0;
  for (std::string_view part : parts) {
    std::size_t found = page.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << page;
    at = found + part.size();
  }
  EXPECT_EQ(page.rfind("\n<!DOCTYPE html>", 0), 0u);
}

TEST(DevFailurePageTest, EveryValueIsEscaped) {
  const std::string_view raw = "<x y='1' & \"z\">";
  const std::string escaped = "&lt;x y=&#39;1&#39; &amp; &#34;z&#34;&gt;";
  for (std::string_view FailureReport::*field :
       {&FailureReport::app_name, &FailureReport::failure, &FailureReport::method,
        &FailureReport::target, &FailureReport::client_address, &FailureReport::stack}) {
    FailureReport hostile = report;
    hostile.*field = raw;
    std::string page = dev_failure_page(hostile);
    EXPECT_EQ(page.find(raw), std::string::npos);
    EXPECT_NE(page.find(escaped), std::string::npos);
  }
}

}  // namespace
}  // namespace larch::errors
