/*
 * Signs a pupil or teacher in through the school's own provider, in two requests. SchoolStart
 * makes a pending sign-in, stores it under its state with a browser token, and sends the browser
 * away with that token in a cookie. SchoolFinish takes the stored record back, checks that the
 * cookie belongs to it, and lets the oidc client turn the code into an identity. The role in that
 * identity decides which store login follows.
 */
#include "server/pupil/pupil.h"

#include <iostream>

#include "server/http/call.h"
#include "server/http/page.h"
#include "server/http/reply.h"
#include "server/store/secrets.h"

namespace klas {
namespace {

constexpr const char* PendingCookie = "weegklas_school";
// Used for both AuthorizationUrl and Finish, because OAuth wants the same redirect address in
// both. It must also stay under the cookie's Path, or the browser does not send the cookie back.
constexpr const char* CallbackPath = "/aanmelden/school/terug";

// Lax, not Strict: the provider sends the browser back from its own site.
// Only for the callback, and only for ten minutes.
std::string PendingCookieValue(const std::string& value, bool secure, int maxAge) {
  return std::string(PendingCookie) + "=" + value +
         "; HttpOnly; SameSite=Lax; Path=/aanmelden/school; Max-Age=" + std::to_string(maxAge) +
         (secure ? "; Secure" : "");
}

// The first cookie of that name counts, and a missing one looks the same as an empty one.
std::string CookieNamed(const RequestMessage& msg, const std::string& name) {
  const auto f = msg.find(http::field::cookie);
  if (f == msg.end()) return {};
  std::string_view all(f->value().data(), f->value().size());
  while (!all.empty()) {
    const size_t end = all.find(';');
    std::string_view part = all.substr(0, end);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // With the "=" in the comparison a longer name that starts alike does not match. From "a=1;
    // weegklas_school=x" the second part, its space removed, gives "x".
    if (part.rfind(name + "=", 0) == 0) return std::string(part.substr(name.size() + 1));
    if (end == std::string_view::npos) break;
    all.remove_prefix(end + 1);
  }
  return {};
}

Reply Page(http::status status, const std::string& title, const std::string& body) {
  return Html(status, PageHtml(title, body, std::nullopt));
}

Reply NotHere() {
  return Page(http::status::not_found, "Niet gevonden", "<p>Op deze server meldt de school niet aan.</p>");
}

Reply Refused(const std::string& why) {
  // The reason is for the admin's log; the pupil gets a way back.
  std::cerr << "weegklas: sign-in through the school refused: " << why << std::endl;
  return Page(http::status::bad_request, "Aanmelden mislukt",
              "<p>Aanmelden via school is niet gelukt. Probeer het opnieuw.</p>"
              "<p><a href=\"/\">Naar WEEG</a> · <a href=\"/leraar/\">Voor de leraar</a></p>");
}

}  // namespace

namespace pupil {

Reply SchoolStart(Call& call) {
  if (!call.app.school) return NotHere();
  const Request& req = call.req;
  const std::string origin = call.Origin();
  Store& store_ = call.app.store;
  oidc::Client* client_ = call.app.school;
  const auto pending = oidc::NewPending();
  const std::string browser = NewToken();
  std::string url;
  try {
    // Made before SavePendingSignIn, so an unreachable provider leaves no pending sign-in in the
    // store.
    url = client_->AuthorizationUrl(pending, origin + CallbackPath);
  } catch (const std::exception& e) {
    std::cerr << "weegklas: the school's sign-in: " << e.what() << std::endl;
    return Page(http::status::service_unavailable, "Aanmelden via school",
                "<p>De aanmeldservice van de school is nu niet bereikbaar. Probeer het zo nog eens.</p>");
  }
  store_.SavePendingSignIn(pending.state, browser, pending.nonce, pending.verifier);
  Reply r = Redirect(url);
  r.res.set(http::field::set_cookie, PendingCookieValue(browser, req.secure, 600));
  return r;
}

Reply SchoolFinish(Call& call) {
  if (!call.app.school) return NotHere();
  const Request& req = call.req;
  const std::string origin = call.Origin();
  const auto& query = call.query;
  Store& store_ = call.app.store;
  oidc::Client* client_ = call.app.school;
  const auto get = [&](const char* k) {
    const auto it = query.find(k);
    return it == query.end() ? std::string() : it->second;
  };
  // The state is taken whatever follows: a sign-in is finished once.
  const auto pending = store_.TakePendingSignIn(get("state"));
  const std::string browser = CookieNamed(req.msg, PendingCookie);
  if (!pending) return Refused("no pending sign-in for this state (old, used or forged)");
  // The state alone is not enough: the browser must also hold the cookie SchoolStart gave it, so a
  // callback address opened in another browser signs nobody in. The record has a hash of the
  // token, so the cookie is hashed before comparing.
  if (browser.empty() || !SameSecret(HashSecret(browser), pending->browserHash))
    return Refused("the sign-in was begun in another browser");
  if (!get("error").empty()) return Refused("the provider answered " + get("error"));

  oidc::Identity id;
  try {
    // The nonce and verifier come from the stored record; the query supplies just the code and the
    // state.
    id = client_->Finish(get("code"), {get("state"), pending->nonce, pending->verifier}, origin + CallbackPath);
  } catch (const std::exception& e) {
    return Refused(e.what());
  }
  std::optional<NewLogin> login;
  std::string next = "/";
  // An identity with both roles signs in as a teacher.
  if (id.teacher) {
    login = store_.SchoolTeacherLogin(id.subject, id.displayName);
    next = "/leraar/";
  } else if (id.pupil) {
    login = store_.SchoolPupilLogin(id.subject, id.displayName, id.classes);
    if (!login) {
      return Page(http::status::ok, "Nog niet in een klas",
                  "<h1>Nog niet in een klas</h1><p>Je bent aangemeld bij je school, maar je leraar heeft je nog "
                  "niet in een klas van WEEG gezet. Vraag het je leraar, en meld je daarna opnieuw aan.</p>"
                  "<p><a href=\"/\">Naar WEEG</a></p>");
    }
  } else {
    return Refused("the token names no role weegklas knows");
  }
  // A page, not a redirect: the session cookie is SameSite=Strict, and a
  // browser sends it only on a navigation that starts on this site.
  Reply r =
      Html(http::status::ok, MovingOn(PageHtml("Aangemeld",
                                               "<p>Je bent aangemeld als " + HtmlEscape(login->who.name) +
                                                   ".</p><p><a id=\"verder\" href=\"" + next + "\">Verder</a></p>",
                                               std::nullopt),
                                      next));
  // insert adds a field where set would replace the one before; both cookies have to go out.
  r.res.insert(http::field::set_cookie, SessionCookie(login->token, req.secure));
  // An empty value with Max-Age=0 makes the browser drop the pending cookie; its name and Path
  // must equal those it was set with.
  r.res.insert(http::field::set_cookie, PendingCookieValue("", req.secure, 0));
  return r;
}

}  // namespace pupil
}  // namespace klas
