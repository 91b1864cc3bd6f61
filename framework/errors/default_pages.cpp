#include "framework/errors/default_pages.h"

#include <array>

#include "framework/http/status_text.h"
#include "framework/settings/settings.h"
#include "framework/templates/escaping/escape_functions.h"

namespace larch::errors {
namespace {

struct DefaultPage {
  int status;
  std::string_view code;
  std::string_view content;
};

constexpr std::array<DefaultPage, 13> default_pages{{
    {401, "401",
     "<br>The page you have requested can't be authorized.<br>Perhaps you are here because:"
     "<br><br><ul><br>The credentials you supplied are incorrect<br>There are errors in the "
     "website address</ul>"},
    {402, "402",
     "<br>The page you have requested Payment Required.<br>Perhaps you are here because:"
     "<br><br><ul><br>The credentials you supplied are incorrect<br>There are errors in the "
     "website address</ul>"},
    {403, "403",
     "<br>The page you have requested is forbidden.<br>Perhaps you are here because:<br><br>"
     "<ul><br>Your address may be blocked<br>The site may be disabled<br>You need to log in"
     "</ul>"},
    {404, "404",
     "<br>The page you have requested has flown the coop.<br>Perhaps you are here because:"
     "<br><br><ul><br>The page has moved<br>The page no longer exists<br>You were looking for "
     "your puppy and got lost<br>You like 404 pages</ul>"},
    {405, "405",
     "<br>The method you have requested Not Allowed.<br>Perhaps you are here because:<br><br>"
     "<ul><br>The method specified in the Request-Line is not allowed for the resource "
     "identified by the Request-URI<br>The response MUST include an Allow header containing a "
     "list of valid methods for the requested resource.</ul>"},
    {413, "413",
     "<br>The page you have requested is unavailable.\n\t\t <br>Perhaps you are here because:"
     "<br><br>\n\t\t <ul>\n\t\t\t<br>The request entity is larger than limits defined by "
     "server.\n\t\t\t<br>Please change the request entity and try again.\n\t\t </ul>\n\t\t"},
    {417, "417",
     "<br>The page you have requested is forbidden.<br>Perhaps you are here because:<br><br>"
     "<ul><br>expected XSRF not found</ul>"},
    {422, "422",
     "<br>The page you have requested is forbidden.<br>Perhaps you are here because:<br><br>"
     "<ul><br>'_xsrf' argument missing from POST</ul>"},
    {500, "500",
     "<br>The page you have requested is down right now.<br><br><ul><br>Please try again later "
     "and report the error to the website administrator<br></ul>"},
    {501, "501",
     "<br>The page you have requested is Not Implemented.<br><br><ul><br>Please try again later "
     "and report the error to the website administrator<br></ul>"},
    {502, "502",
     "<br>The page you have requested is down right now.<br><br><ul><br>The server, while acting "
     "as a gateway or proxy, received an invalid response from the upstream server it accessed "
     "in attempting to fulfill the request.<br>Please try again later and report the error to "
     "the website administrator<br></ul>"},
    {503, "503",
     "<br>The page you have requested is unavailable.<br>Perhaps you are here because:<br><br>"
     "<ul><br><br>The page is overloaded<br>Please try again later.</ul>"},
    {504, "504",
     "<br>The page you have requested is unavailable<br>Perhaps you are here because:<br><br>"
     "<ul><br><br>The server, while acting as a gateway or proxy, did not receive a timely "
     "response from the upstream server specified by the URI.<br>Please try again later.</ul>"},
}};

constexpr std::string_view page_head = R"(
<!DOCTYPE html>
<html lang="en">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">
<title>)";

constexpr std::string_view page_style = R"(</title>
<style type="text/css">
* {margin:0; padding:0;}
body {background-color:#EFEFEF; font: .9em "Lucida Sans Unicode", "Lucida Grande", sans-serif;}
#wrapper {width:600px; margin:40px auto 0; text-align:center;
  -moz-box-shadow: 5px 5px 10px rgba(0,0,0,0.3);
  -webkit-box-shadow: 5px 5px 10px rgba(0,0,0,0.3);
  box-shadow: 5px 5px 10px rgba(0,0,0,0.3);}
#wrapper h1 {color:#FFF; text-align:center; margin-bottom:20px;}
#wrapper a {display:block; font-size:.9em; padding-top:20px; color:#FFF; text-decoration:none; text-align:center;}
#container {width:600px; padding-bottom:15px; background-color:#FFFFFF;}
.navtop {height:40px; background-color:#24B2EB; padding:13px;}
a.button {color:white; padding:15px 20px; text-shadow:1px 1px 0 #00A5FF; font-weight:bold; text-align:center;
  border:1px solid #24B2EB; margin:0px 200px; clear:both; background-color: #24B2EB;
  -moz-border-radius:100px; -webkit-border-radius:100px; border-radius:100px;}
a.button:hover {text-decoration:none; background-color: #24B2EB;}
</style>
</head>
<body>
<div id="wrapper">
<div id="container">
<div class="navtop">
<h1>)";

constexpr std::string_view page_content = R"(</h1>
</div>
<div id="content">
)";

constexpr std::string_view page_footer = R"(
<a href="/" title="Home" class="button">Go Home</a><br>

<br>Powered by )";

constexpr std::string_view page_end = R"(
</div>
</div>
</div>
</body>
</html>
)";

}  // namespace

std::string error_page(std::string_view title, std::string_view content) {
  std::string page;
  page.reserve(2048);
  page += page_head;
  templates::escape_html(page, title);
  page += page_style;
  templates::escape_html(page, title);
  page += page_content;
  page += content;
  page += page_footer;
  templates::escape_html(page, settings::framework_name);
  page += ' ';
  templates::escape_html(page, settings::framework_version);
  page += page_end;
  return page;
}

void register_default_pages(ErrorPages& pages) {
  for (const DefaultPage& page : default_pages) {
    if (pages.contains(page.code)) continue;
    pages.add(page.code, [bytes = error_page(http::status_text(page.status), page.content)](
                             context::Context& context) { context.write_body(bytes); });
  }
}

}  // namespace larch::errors
