// Building answers, and what every answer and request share: the security
// headers, the session cookie, a urlencoded form.
#pragma once
#include <map>
#include <string>
#include <vector>
#include <string_view>

#include "server/http/http_server.h"
#include "server/store/store.h"

namespace klas {

Reply Json(http::status status, const std::string& body);
Reply Error(http::status status, const std::string& dutchMessage);
Reply Html(http::status status, const std::string& html);
Reply Body(http::status status, const char* contentType, const std::string& body);
Reply Redirect(const std::string& to);
std::string JsonString(std::string_view text);
// By the file's extension; application/octet-stream when unknown.
std::string ContentType(const std::string& path);

// Who is signed in, as the page reads it (with the CSRF token).
std::string WhoJson(const Who& who);

void SecurityHeaders(Response& res, bool secure);

// The session cookie's value in a request (empty when none), and the
// Set-Cookie values that start and end a session.
std::string CookieValue(const RequestMessage& msg);
std::string SessionCookie(const std::string& token, bool secure);
std::string EndCookie(bool secure);

// A query or urlencoded body; at most 200 names.
std::map<std::string, std::string> ParseParams(std::string_view text);
// The same in order, a repeated key (a form's checkboxes) each time.
std::vector<std::pair<std::string, std::string>> ParseParamList(std::string_view text);

}  // namespace klas
