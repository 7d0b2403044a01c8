// Where each request goes, and who may ask it.
#include <boost/url.hpp>
#include <iostream>

#include "server/app.h"
#include "server/http/reply.h"
#include "server/store/secrets.h"

namespace klas {
namespace urls = boost::urls;

std::string App::Origin(const Request& req) const {
  if (!options_.publicUrl.empty()) return options_.publicUrl;
  const auto host = req.msg.find(http::field::host);
  return (req.secure ? "https://" : "http://") + std::string(host == req.msg.end() ? "" : host->value());
}

Reply App::Handle(const Request& req) {
  Reply reply;
  try {
    const std::string raw(req.msg.target());
    const auto target = urls::parse_origin_form(urls::string_view(raw.c_str(), raw.size()));
    if (!target) {
      reply = Error(http::status::bad_request, "Dit adres is niet te lezen.");
    } else {
      const auto path = target->encoded_path();
      const auto query = target->encoded_query();
      Call call{req,
                std::nullopt,
                std::string(path.data(), path.size()),
                ParseParams(std::string_view(query.data(), query.size())),
                {},
                {}};
      call.token = CookieValue(req.msg);
      if (!call.token.empty()) call.who = store_.Lookup(call.token);
      reply = Route(call);
    }
  } catch (const Refusal& r) {
    reply = Error(static_cast<http::status>(r.status), r.what());
  } catch (const DbError& e) {
    // The reason goes to the server's log, never to the client.
    std::cerr << "weegklas: store: " << e.what() << std::endl;
    if (e.fault == DbFault::Full) {
      reply = Error(http::status::insufficient_storage, "De opslag van de server is vol; probeer het later opnieuw.");
    } else if (e.fault == DbFault::Unavailable) {
      reply = Error(http::status::service_unavailable, "De opslag is even niet bereikbaar; probeer het later opnieuw.");
      reply.res.set(http::field::retry_after, "2");
    } else {
      reply = Error(http::status::internal_server_error, "Er ging iets mis op de server.");
    }
  } catch (const std::exception& e) {
    std::cerr << "weegklas: " << e.what() << std::endl;
    reply = Error(http::status::internal_server_error, "Er ging iets mis op de server.");
  }
  reply.res.version(req.msg.version());
  SecurityHeaders(reply.res, req.secure);
  if (reply.res.find(http::field::cache_control) == reply.res.end())
    reply.res.set(http::field::cache_control, "no-store");
  if (!reply.stream) reply.res.prepare_payload();
  return reply;
}

Reply App::Route(Call& call) {
  const auto& msg = call.req.msg;
  const std::string& path = call.path;
  const bool changes = msg.method() != http::verb::get && msg.method() != http::verb::head;
  const bool login = path == "/api/login" || path == "/api/teacher/login" || path == "/leraar/aanmelden";

  // The one place where rights are checked.
  if (changes) {
    const auto origin = msg.find(http::field::origin);
    if (origin != msg.end() && origin->value() != Origin(call.req)) {
      return Error(http::status::forbidden, "Dit verzoek komt van een andere site.");
    }
    const auto site = msg.find("Sec-Fetch-Site");
    if (site != msg.end() && site->value() == "cross-site") {
      return Error(http::status::forbidden, "Dit verzoek komt van een andere site.");
    }
    const auto type = msg.find(http::field::content_type);
    if (type != msg.end() && type->value().starts_with("application/x-www-form-urlencoded")) {
      call.form = ParseParams(msg.body());
    }
    if (!login) {
      if (!call.who) return Error(http::status::unauthorized, "Meld je eerst aan.");
      const auto header = msg.find("X-CSRF-Token");
      const std::string sent = header != msg.end() ? std::string(header->value()) : call.form["csrf"];
      if (!SameSecret(sent, call.who->csrf)) {
        return Error(http::status::forbidden, "Dit verzoek mist het juiste CSRF-kenmerk; laad de pagina opnieuw.");
      }
    }
  }
  Need need = Need::Anyone;
  if (path == "/api/journal" || path == "/api/scores") need = Need::Pupil;
  if (path == "/api/klas" || path.starts_with("/api/klas/")) need = Need::Teacher;
  if (path == "/api/meekijken") need = Need::Pupil;
  if (path.starts_with("/leraar/") && path != "/leraar/" && path != "/leraar/aanmelden" &&
      path != "/leraar/leraar.css" && path != "/leraar/leraar.js") {
    need = Need::Account;
  }
  if (path.starts_with("/leraar/beheer")) need = Need::Admin;
  const std::string role = call.who ? call.who->role : "";
  const bool allowed = need == Need::Anyone || (need == Need::Pupil && role == "pupil") ||
                       (need == Need::Teacher && role == "teacher") || (need == Need::Admin && role == "admin") ||
                       (need == Need::Account && (role == "teacher" || role == "admin"));
  if (!allowed) {
    if (path.starts_with("/leraar/")) {
      if (!call.who) return Redirect("/leraar/");
      return Html(
          http::status::forbidden,
          PageHtml("Geen toegang", "<p>Deze pagina is niet voor jouw account.</p><p><a href=\"/leraar/\">Terug</a></p>",
                   call.who));
    }
    if (!call.who) return Error(http::status::unauthorized, "Meld je eerst aan.");
    return Error(http::status::forbidden, "Dit mag je met dit account niet.");
  }

  if (path.starts_with("/api/")) return Api(call);
  if (path.starts_with("/k/")) return Login(call, path.substr(3), true);
  if (school_ && path == "/aanmelden/school" && !changes) return school_->Start(call.req, Origin(call.req));
  if (school_ && path == "/aanmelden/school/terug" && !changes)
    return school_->Finish(call.req, Origin(call.req), call.query);
  if (path == "/privacy" || path == "/privacy.html") return PrivacyPage(call);
  if (path == "/leraar") return Redirect("/leraar/");
  if (path.starts_with("/leraar/")) return Pages(call);
  if (changes) return Error(http::status::method_not_allowed, "Dat kan hier niet.");
  return Static(call);
}

}  // namespace klas
