// What weegklas answers: the pupil's API, the teacher's pages, the page's
// files. Every request goes through the route table (server/routes.cpp),
// which checks the route's right, ownership included, and finds the class,
// pupil or session the path names before the handler runs.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "server/http/call.h"
#include "server/http/http_server.h"
#include "server/http/rate_limit.h"
#include "server/oidc/oidc.h"
#include "server/replay/live_hub.h"
#include "server/replay/report_cache.h"
#include "server/store/store.h"

namespace klas {

struct AppOptions {
  std::string webDir;     // the make web build
  std::string publicUrl;  // how the browsers reach us (behind a proxy); empty: the Host header's
  oidc::Config school;    // sign-in through the school's provider; off when its issuer is empty
};

class App {
 public:
  App(Store& store, AppOptions options);
  Reply Handle(const Request& req);

  // The route table, a line a route: method, pattern, right.
  static std::vector<std::string> RouteLines();

 private:
  Store& store_;
  SignInLimits signIn_;
  std::shared_ptr<ReportCache> reports_ = std::make_shared<ReportCache>();
  LiveHub hub_;
  ClassLines lines_;
  std::unique_ptr<oidc::Client> school_;
  Services services_;
};

}  // namespace klas
