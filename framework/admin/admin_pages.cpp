#include "framework/admin/admin_pages.h"

#include "framework/admin/html.h"
#include "framework/admin/metrics_page.h"
#include "framework/admin/process_figures.h"
#include "framework/admin/routes_page.h"
#include "framework/admin/stats_page.h"
#include "framework/context/query.h"

namespace larch::admin {
namespace {

constexpr std::string_view html_type = "text/html; charset=utf-8";
constexpr std::string_view json_type = "application/json";
constexpr std::string_view text_type = "text/plain; charset=utf-8";

void send(http::ResponseWriter& response, int status, std::string_view type,
          std::string_view body) {
  response.header().set("Content-Type", type);
  if (type == text_type) response.header().set("X-Content-Type-Options", "nosniff");
  response.header().set("Content-Length", std::to_string(body.size()));
  response.write_header(status);
  response.write(body);
}

std::string index_html() {
  std::string body = "<ul>\n";
  constexpr std::pair<std::string_view, std::string_view> pages[] = {
      {"/healthcheck", "health check"},
      {"/metrics", "metrics (Prometheus)"},
      {"/stats", "request statistics"},
      {"/settings", "settings"},
      {"/routes", "routes"},
  };
  for (const auto& [path, title] : pages) {
    body.append("<li><a href=\"").append(path).append("\">");
    append_escaped(body, title);
    body += "</a></li>\n";
  }
  body += "</ul>\n";
  return html_document("larch admin", body);
}

std::vector<stats::StatsRow> stats_rows(const server::Application& app) {
  const stats::RequestStats* stats = app.request_stats();
  return stats ? stats->rows() : std::vector<stats::StatsRow>{};
}

}  // namespace

AdminPages::AdminPages(server::Application& app)
    : app_(app),
      settings_page_(make_settings_page(app.settings())),
      routes_page_(routes_html(app.routes())) {}

http::Handler AdminPages::handler() const {
  return [this](http::ResponseWriter& response, http::Request& request) {
    return handle(response, request);
  };
}

asio::awaitable<void> AdminPages::handle(http::ResponseWriter& response,
                                         http::Request& request) const {
  answer(response, request);
  co_return;
}

void AdminPages::answer(http::ResponseWriter& response, http::Request& request) const {
  if (request.method != "GET" && request.method != "HEAD") {
    response.header().set("Allow", "GET, HEAD");
    send(response, 405, text_type, "Method Not Allowed\n");
    return;
  }
  context::FormValues query;
  context::parse_query(request.raw_query, query);  // what decodes is used
  const bool json = query.get("format") == "json";
  const std::string_view path = request.path;
  if (path == "/") {
    send(response, 200, html_type, index_html());
  } else if (path == "/healthcheck") {
    if (app_.serving()) {
      send(response, 200, text_type, "ok\n");
    } else {
      send(response, 503, text_type, "not serving\n");
    }
  } else if (path == "/metrics") {
    send(response, 200, metrics_content_type,
         metrics_text(stats_rows(app_), read_process_figures()));
  } else if (path == "/stats") {
    std::vector<stats::StatsRow> rows = stats_rows(app_);
    const StatsColumn column = stats_column(query.get("sort")).value_or(StatsColumn::total);
    sort_rows(rows, column);
    if (json) {
      send(response, 200, json_type, stats_json(rows));
    } else {
      send(response, 200, html_type, stats_html(rows, column));
    }
  } else if (path == "/settings") {
    send(response, 200, json ? json_type : html_type,
         json ? settings_page_.json : settings_page_.html);
  } else if (path == "/routes") {
    send(response, 200, html_type, routes_page_);
  } else {
    send(response, 404, text_type, "404 page not found\n");
  }
}

}  // namespace larch::admin
