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
#include "server/http/work_pool.h"
#include "server/replay/live_hub.h"
#include "server/replay/replay_service.h"
#include "server/store/store.h"

namespace klas {

struct AppOptions {
  // Threads for password hashes, and for replays, workbooks and exports.
  int passwordThreads = 2, workThreads = 2;
  std::string webDir;     // the make web build
  std::string publicUrl;  // how the browsers reach us (behind a proxy); empty: the Host header's
  oidc::Config school;    // sign-in through the school's provider; off when its issuer is empty
};

class App {
 public:
  App(Store& store, AppOptions options);
  // On a network thread: the route's right and objects are checked there,
  // a slow handler then runs on a pool of its own; done gets the reply.
  void Handle(const Request& req, const std::function<void(Reply)>& done);
  // After the network threads: the pools finish what runs, drop the rest.
  void Stop();

  // The route table, a line a route: method, pattern, right.
  static std::vector<std::string> RouteLines();

 private:
  Store& store_;
  SignInLimits signIn_;
  std::shared_ptr<ReplayService> reports_ = std::make_shared<ReplayService>();
  LiveHub hub_;
  ClassLines lines_;
  std::unique_ptr<oidc::Client> school_;
  Services services_;
  // Argon2id on two threads of its own, a bounded queue before them; the
  // global rate of checks is signIn_'s.
  WorkPool passwords_, work_;
};

}  // namespace klas
