#pragma once
// The application object: one per process, made once the settings are
// complete. It refers to the process-wide settings record itself, not a
// copy, and to the configuration in force; it owns the registries that the
// start hooks fill (media types, compression, template set), the route
// table, the request road and the HTTP server object. With `EnableAdmin` it
// also holds the request statistics and the admin server's task, which ends
// when the application does.

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "framework/acme/challenge_responder.h"
#include "framework/controller/controller_base.h"
#include "framework/errors/error_pages.h"
#include "framework/http/server.h"
#include "framework/media/compression_settings.h"
#include "framework/media/media_type_registry.h"
#include "framework/router/road.h"
#include "framework/router/route_table.h"
#include "framework/server/graceful/handover.h"
#include "framework/sessions/collector.h"
#include "framework/sessions/manager.h"
#include "framework/settings/configuration.h"
#include "framework/settings/settings.h"
#include "framework/staticfiles/static_files.h"
#include "framework/stats/request_stats.h"
#include "framework/templates/set/template_set.h"

namespace larch::server {

class Application;

// Starts the admin server in a thread of its own, which ends once a stop is
// requested. The admin module, above this one, hands it in at start-up.
using AdminStart = std::jthread (*)(Application& app);

class Application {
 public:
  // Both must outlive the application.
  Application(settings::Settings& settings, const settings::Configuration& configuration);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  settings::Settings& settings() const { return settings_; }
  const settings::Configuration& configuration() const { return configuration_; }
  media::MediaTypeRegistry& media_types() { return media_types_; }
  media::CompressionSettings& compression() { return compression_; }
  templates::TemplateSet& views() { return views_; }
  const router::RouteTable& routes() const { return routes_; }
  errors::ErrorPages& error_pages() { return error_pages_; }
  const errors::ErrorPages& error_pages() const { return error_pages_; }
  // Where automatic certificates' orders put their challenges' answers, for
  // the listeners to give; null unless automatic certificates are on.
  const std::shared_ptr<acme::ChallengeResponder>& challenge_answers() const {
    return challenge_answers_;
  }

  // Route registration: enters the page controller, as the prototype of each
  // request's controller, under the pattern for every accepted method.
  void router(std::string_view pattern, std::unique_ptr<controller::ControllerBase> page);

  // Builds the static files over the settings as they now stand, the request
  // road over the route table with the given steps and the static step, and
  // the HTTP server whose one handler it is.
  http::Server& configure_server(router::RoadHooks hooks);
  http::Server* server() { return server_ ? &*server_ : nullptr; }
  // The server's handler, once configured.
  const router::RequestRoad* road() const { return road_ ? &*road_ : nullptr; }
  // Whether the HTTP server has a listener that accepts now: not once it
  // drains. Any thread.
  bool serving() const;

  // The statistics the road records into; null unless `EnableAdmin` is on.
  stats::RequestStats* request_stats() { return stats_ ? &*stats_ : nullptr; }
  const stats::RequestStats* request_stats() const { return stats_ ? &*stats_ : nullptr; }

  void set_admin_start(AdminStart start) { admin_start_ = start; }
  // Whether start_admin() starts an admin server.
  bool admin_enabled() const { return settings_.Listen.EnableAdmin && admin_start_ != nullptr; }
  // With `EnableAdmin` and an admin server handed in, starts it.
  void start_admin();

  // Switches sessions on: the manager that the road is given, and the
  // collector task over its store.
  void start_sessions(std::unique_ptr<sessions::Manager> manager);
  // Null while sessions are off.
  sessions::Manager* sessions() const { return sessions_.get(); }

  // Graceful mode's hand-over of the listeners, which every server run of
  // the process takes its listening sockets through; null until made.
  Handover& make_handover(InheritedSockets inherited) {
    return handover_.emplace(std::move(inherited));
  }
  Handover* handover() { return handover_ ? &*handover_ : nullptr; }

 private:
  // In the order of start-up: what the start hooks fill comes before what
  // is built over it once they have run.
  settings::Settings& settings_;
  const settings::Configuration& configuration_;
  media::MediaTypeRegistry media_types_;
  media::CompressionSettings compression_;
  templates::TemplateSet views_;
  router::RouteTable routes_;
  errors::ErrorPages error_pages_;
  std::optional<stats::RequestStats> stats_;  // before the server, whose requests record into it
  std::shared_ptr<acme::ChallengeResponder> challenge_answers_;
  std::unique_ptr<sessions::Manager> sessions_;
  std::optional<sessions::Collector> collector_;  // after the manager, whose store it uses
  std::optional<staticfiles::StaticFiles> static_files_;
  std::optional<router::RequestRoad> road_;
  std::optional<http::Server> server_;                  // after the road: its handler refers to it
  std::atomic<http::Server*> serving_server_{nullptr};  // server_, for other threads
  std::optional<Handover> handover_;  // before the admin server, whose listener it holds
  AdminStart admin_start_ = nullptr;
  std::jthread admin_;  // last: it reads the members above until it has ended
};

}  // namespace larch::server
