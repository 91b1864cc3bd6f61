#include "framework/errors/dev_failure_page.h"

#include "framework/settings/settings.h"
#include "framework/templates/escaping/escape_functions.h"

namespace larch::errors {
namespace {

#if defined(__clang__)
constexpr std::string_view compiler_version = "clang++ " __clang_version__;
#elif defined(__GNUC__)
constexpr std::string_view compiler_version = "g++ " __VERSION__;
#else
constexpr std::string_view compiler_version = __VERSION__;
#endif

constexpr std::string_view page_head = R"(
<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">
<title>)";

constexpr std::string_view page_style = R"( application error</title>
<style>
html, body, body * {padding: 0; margin: 0;}
#header {background:#ffd; border-bottom:solid 2px #A31515; padding: 20px 10px;}
#footer {border-top:solid 1px #aaa; padding: 5px 10px; font-size: 12px; color:green;}
#content {padding: 5px;}
#content .stack b {font-size: 13px; color: red;}
#content .stack pre {padding-left: 10px;}
td.t {text-align: right; padding-right: 5px; color: #888;}
</style>
</head>
<body>
<div id="header">
<h2>)";

constexpr std::string_view method_row = R"(</h2>
</div>
<div id="content">
<table>
<tr><td class="t">Request Method: </td><td>)";

constexpr std::string_view url_row = R"(</td></tr>
<tr><td class="t">Request URL: </td><td>)";

constexpr std::string_view address_row = R"(</td></tr>
<tr><td class="t">RemoteAddr: </td><td>)";

constexpr std::string_view stack_block = R"(</td></tr>
</table>
<div class="stack">
<b>Stack</b>
<pre>)";

constexpr std::string_view footer = R"(</pre>
</div>
</div>
<div id="footer">
<p>)";

constexpr std::string_view page_end = R"(</p>
</div>
</body>
</html>
)";

}  // namespace

std::string dev_failure_page(const FailureReport& report) {
  using templates::escape_html;
  const std::string_view name = settings::framework_name;
  std::string page;
  page.reserve(2048 + report.stack.size());
  page += page_head;
  escape_html(page, name);
  page += page_style;
  escape_html(page, report.app_name);
  page += ':';
  escape_html(page, report.failure);
  page += method_row;
  escape_html(page, report.method);
  page += url_row;
  escape_html(page, report.target);
  page += address_row;
  escape_html(page, report.client_address);
  page += stack_block;
  escape_html(page, report.stack);
  page += footer;
  escape_html(page, name);
  page += ' ';
  escape_html(page, settings::framework_version);
  page += " (";
  escape_html(page, name);
  page += " framework)</p>\n<p>Built with ";
  escape_html(page, compiler_version);
  page += page_end;
  return page;
}

}  // namespace larch::errors
