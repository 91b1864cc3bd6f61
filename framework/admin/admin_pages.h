#pragma once
// The admin server's pages, its one handler:
//   /             an index that links the others
//   /healthcheck  200 "ok\n" while the main server's listeners serve, else 503
//   /metrics      the Prometheus text exposition format (metrics_page.h)
//   /stats        the request statistics; ?sort=<column>, ?format=json
//   /settings     the settings record, secrets masked; ?format=json
//   /routes       the route table
// Anything else is 404; methods other than GET and HEAD are 405.

#include <asio/awaitable.hpp>
#include <string>

#include "framework/admin/settings_page.h"
#include "framework/http/handler.h"
#include "framework/server/application.h"

namespace larch::admin {

class AdminPages {
 public:
  // Reads the application's settings, routes and statistics; it must
  // outlive the pages.
  explicit AdminPages(server::Application& app);

  asio::awaitable<void> handle(http::ResponseWriter& response, http::Request& request) const;
  // The same as a server's handler; the pages must outlive it.
  http::Handler handler() const;

 private:
  void answer(http::ResponseWriter& response, http::Request& request) const;

  server::Application& app_;
  SettingsPage settings_page_;
  std::string routes_page_;
};

}  // namespace larch::admin
