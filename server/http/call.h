// A request as a route's handler meets it: who asks, the parts of the path
// and the objects they name, all checked and found once by the route table
// (server/routes.cpp) before the handler runs. A handler checks no right.
#pragma once
#include <map>
#include <optional>
#include <string>

#include "server/http/http_server.h"
#include "server/http/rate_limit.h"
#include "server/http/reply.h"
#include "server/oidc/oidc.h"
#include "server/store/store.h"

namespace klas {

class ReplayService;
class LiveHub;
class ClassLines;

// What every handler may use.
struct Services {
  Store& store;
  ReplayService& reports;
  LiveHub& hub;
  ClassLines& lines;
  SignInLimits& signIn;
  std::string webDir;
  std::string publicUrl;           // how the browsers reach us; empty: the Host header's
  oidc::Client* school = nullptr;  // the school's provider, when sign-in through it is set up
};

struct Call {
  const Request& req;
  Services& app;
  std::optional<Who> who;
  std::string path, token;                         // token: the session cookie
  std::map<std::string, std::string> query, form;  // form: a urlencoded body
  // The route's {names}, from the path and the query its pattern names.
  std::map<std::string, std::string> params;
  // What {class}, {pupil} and {session} name, when the route has them.
  std::optional<ClassInfo> klas;
  std::optional<PupilInfo> pupil;
  std::optional<SessionInfo> session;

  // Only on a route whose right asks for them.
  const Who& Asker() const { return *who; }
  const ClassInfo& Class() const { return *klas; }
  const PupilInfo& Pupil() const { return *pupil; }
  const SessionInfo& Session() const { return *session; }
  const std::string& Param(const std::string& name) const;
  // The scheme and host the client asked for.
  std::string Origin() const;
};

// A sign-in's answer: the session this device had before ends, the new
// one's cookie is set; then to redirectTo, or (empty) who it is as JSON.
inline Reply SignedIn(Call& call, const NewLogin& login, const std::string& redirectTo) {
  if (!call.token.empty()) call.app.store.Logout(call.token);
  Reply r = redirectTo.empty() ? Json(http::status::ok, WhoJson(login.who)) : Redirect(redirectTo);
  r.res.set(http::field::set_cookie, SessionCookie(login.token, call.req.secure));
  return r;
}

}  // namespace klas
