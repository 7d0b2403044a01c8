/*
 * Builds the replies the server sends and reads the cookie and form data it receives. Json and
 * Html pass their text to Body, Error goes through Json, and Redirect fills in a reply without a
 * body. None of these sets the security headers; SecurityHeaders does that in a separate call on
 * the response. CookieValue looks for the same name that SessionCookie and EndCookie write, so
 * these three must change together.
 */
#include "server/http/reply.h"

#include <boost/json.hpp>
#include <boost/url.hpp>
#include <cstring>
#include <filesystem>

namespace klas {
namespace json = boost::json;
namespace urls = boost::urls;

namespace {

constexpr const char* CookieName = "weegklas";

// Only what the page needs: its own files, its wasm, its worker and
// worklet; no inline script, no other site.
constexpr const char* Csp =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; worker-src 'self'; manifest-src 'self'; font-src 'self'; object-src 'none'; "
    "base-uri 'none'; frame-ancestors 'none'; form-action 'self'";

}  // namespace

void SecurityHeaders(Response& res, bool secure) {
  res.set("Content-Security-Policy", Csp);
  res.set("X-Content-Type-Options", "nosniff");
  res.set("X-Frame-Options", "DENY");
  // Not no-referrer: under it a browser sends "Origin: null" with its own forms.
  res.set("Referrer-Policy", "same-origin");
  res.set("Cross-Origin-Opener-Policy", "same-origin");
  res.set("Cross-Origin-Resource-Policy", "same-origin");
  res.set("Permissions-Policy", "camera=(), microphone=(), geolocation=()");
  // Only over https, as browsers ignore this header on plain http. The age is 365 days of 86400
  // seconds.
  if (secure) res.set(http::field::strict_transport_security, "max-age=31536000");
  res.set(http::field::server, "weegklas");
}

std::string CookieValue(const RequestMessage& msg) {
  const auto f = msg.find(http::field::cookie);
  if (f == msg.end()) return {};
  const std::string_view all = f->value();
  size_t pos = 0;
  while (pos < all.size()) {
    // For "a=1; weegklas=abc" the first part ends at 3 and does not match; the second loses its
    // leading space and gives "abc". The last part has no ';' and runs to the end.
    size_t end = all.find(';', pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view part = all.substr(pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // The "=" belongs to the prefix, so a cookie named weegklas2 does not match.
    if (part.rfind(std::string(CookieName) + "=", 0) == 0) return std::string(part.substr(std::strlen(CookieName) + 1));
    pos = end + 1;
  }
  return {};
}

std::string SessionCookie(const std::string& token, bool secure) {
  // A device stays signed in until Afmelden: a year, renewed at each sign-in.
  return std::string(CookieName) + "=" + token + "; HttpOnly; SameSite=Strict; Path=/; Max-Age=31536000" +
         (secure ? "; Secure" : "");
}

// Max-Age=0 makes the browser drop the cookie. Name and Path have to stay those of SessionCookie,
// or the browser takes this for another cookie and keeps the session's.
std::string EndCookie(bool secure) {
  return std::string(CookieName) + "=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0" + (secure ? "; Secure" : "");
}

std::vector<std::pair<std::string, std::string>> ParseParamList(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  // Boost.URL 1.81 reads past a view that does not end in a NUL.
  const std::string copy(text);
  const urls::string_view view(copy.c_str(), copy.size());
  // Text that is no valid query, such as one with a broken % escape, gives an empty list, not an
  // error.
  if (!urls::parse_query(view)) return out;
  urls::encoding_opts opt;
  // Forms write a space as '+', so "a+b" has to come out as "a b".
  opt.space_as_plus = true;
  for (const auto& p : urls::params_view(view, opt)) {
    if (out.size() < 1000) out.emplace_back(p.key, p.value);
  }
  return out;
}

std::map<std::string, std::string> ParseParams(std::string_view text) {
  std::map<std::string, std::string> out;
  for (auto& [key, value] : ParseParamList(text)) {
    // A repeated name overwrites, so its last value stays. Once 200 names are in, a new one is
    // dropped but a known one can still change.
    if (out.size() < 200 || out.count(key)) out[key] = std::move(value);
  }
  return out;
}

std::string ContentType(const std::string& path) {
  static const std::map<std::string, std::string> types = {{".html", "text/html; charset=utf-8"},
                                                           {".js", "text/javascript; charset=utf-8"},
                                                           {".mjs", "text/javascript; charset=utf-8"},
                                                           {".css", "text/css; charset=utf-8"},
                                                           {".wasm", "application/wasm"},
                                                           {".svg", "image/svg+xml"},
                                                           {".png", "image/png"},
                                                           {".webmanifest", "application/manifest+json"},
                                                           {".json", "application/json"},
                                                           {".txt", "text/plain; charset=utf-8"},
                                                           {".ico", "image/x-icon"}};
  // The last extension counts, with its dot and in its own case: "app.min.js" finds ".js",
  // "APP.JS" finds nothing.
  const auto it = types.find(std::filesystem::path(path).extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

Reply Body(http::status status, const char* contentType, const std::string& body) {
  Reply r;
  r.res.result(status);
  r.res.set(http::field::content_type, contentType);
  r.res.body() = body;
  return r;
}

Reply Json(http::status status, const std::string& body) {
  return Body(status, "application/json; charset=utf-8", body);
}

// The quotes are part of the result, which is why Error adds none around it.
std::string JsonString(std::string_view text) { return json::serialize(json::string(text)); }

Reply Error(http::status status, const std::string& message) {
  return Json(status, "{\"error\":" + JsonString(message) + "}");
}

Reply Html(http::status status, const std::string& html) { return Body(status, "text/html; charset=utf-8", html); }

std::string WhoJson(const Who& w) {
  json::object o;
  o["role"] = w.role;
  if (w.role == "pupil") {
    o["pupil"] = json::object{{"id", w.pupilPublicId}, {"name", w.name}, {"class", w.className}};
    // Signed in through the school: the journals carry its pseudonym.
    if (!w.subject.empty()) o["pupil"].as_object()["journalId"] = w.subject;
  } else {
    o["name"] = w.name;
  }
  o["csrf"] = w.csrf;
  return json::serialize(o);
}

Reply Redirect(const std::string& to) {
  Reply r;
  // 303 has the browser fetch the new address with GET, also after a POST, so a reload does not
  // send the form again.
  r.res.result(http::status::see_other);
  r.res.set(http::field::location, to);
  return r;
}

}  // namespace klas
