#include "framework/admin/html.h"

#include "framework/templates/escaping/escape_functions.h"

namespace larch::admin {
namespace {

void append_cells(std::string& out, std::string_view tag,
                  std::initializer_list<std::string_view> cells) {
  out += "<tr>";
  for (std::string_view cell : cells) {
    out.append("<").append(tag).append(">");
    append_escaped(out, cell);
    out.append("</").append(tag).append(">");
  }
  out += "</tr>\n";
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) { templates::escape_html(out, text); }

std::string html_document(std::string_view title, std::string_view body) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  append_escaped(out, title);
  out +=
      "</title>\n<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
      "th,td{border:1px solid #ccc;padding:.25em .5em;text-align:left}"
      "</style>\n</head>\n<body>\n<p><a href=\"/\">larch admin</a></p>\n<h1>";
  append_escaped(out, title);
  out.append("</h1>\n").append(body).append("</body>\n</html>\n");
  return out;
}

void append_header_row(std::string& out, std::initializer_list<std::string_view> cells) {
  append_cells(out, "th", cells);
}

void append_row(std::string& out, std::initializer_list<std::string_view> cells) {
  append_cells(out, "td", cells);
}

}  // namespace larch::admin
