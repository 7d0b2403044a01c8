// Signing in through the school's OpenID Provider: the two routes of the
// browser's round trip and the federation's logout.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "server/http/http_server.h"
#include "server/http/reply.h"
#include "server/oidc/oidc.h"
#include "server/store/store.h"

namespace klas {

class SchoolSignIn {
 public:
  // page: the site's page around a title and a body (no one signed in).
  using PageMaker = std::function<std::string(const std::string& title, const std::string& body)>;
  SchoolSignIn(Store& store, std::unique_ptr<oidc::Client> client, PageMaker page);
  // GET /aanmelden/school: a pending sign-in bound to this browser, then the provider.
  Reply Start(const Request& req, const std::string& origin);
  // GET /aanmelden/school/terug: the provider sends the browser back.
  Reply Finish(const Request& req, const std::string& origin, const std::map<std::string, std::string>& query);
  // Where the browser goes after weegklas's own sign-out (empty: nowhere).
  std::string LogoutUrl(const std::string& origin);

 private:
  Store& store_;
  std::unique_ptr<oidc::Client> client_;
  PageMaker page_;

  Reply Page(http::status status, const std::string& title, const std::string& body) const;
  Reply Refused(const std::string& why) const;
};

}  // namespace klas
