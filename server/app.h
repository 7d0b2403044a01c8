// What weegklas answers: the pupil's API, the teacher's pages, the page's
// files. Rights are checked in one place (App::Handle) before any route.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/http/http_server.h"
#include "server/http/reply.h"
#include "server/replay/live_hub.h"
#include "server/http/rate_limit.h"
#include "server/replay/report_cache.h"
#include "server/pupil/school_sign_in.h"
#include "server/store/store.h"

namespace klas {

struct AppOptions {
  std::string webDir;     // the make web build
  std::string publicUrl;  // how the browsers reach us (behind a proxy); empty: the Host header's
  oidc::Config school;    // sign-in through the school's provider; off when its issuer is empty
};

// Who may use a route.
enum class Need { Anyone, Pupil, Teacher, Admin, Account };

class App {
 public:
  App(Store& store, AppOptions options);
  Reply Handle(const Request& req);

  // What a route gets: the request, who asks (checked), the parsed parts.
  struct Call {
    const Request& req;
    std::optional<Who> who;
    std::string path;
    std::map<std::string, std::string> query, form;  // form: a urlencoded body
    std::string token;                               // the session cookie
  };

 private:
  Reply Route(Call& call);
  Reply Api(Call& call);
  Reply Pages(Call& call);
  Reply Static(const Call& call);

  Reply Me(const Call& call);
  Reply Login(Call& call, const std::string& typedCode, bool redirect);
  Reply TeacherLogin(Call& call, const std::string& name, const std::string& password, bool form);
  Reply Journal(Call& call);
  Reply ClassApi(Call& call);
  Reply Live(Call& call, const std::string& classPublicId);

  // The teacher's dashboard (dashboard.cpp): the class live, looking along,
  // sessions watched again; their data for the pages' scripts.
  std::optional<Reply> DashboardPage(Call& call, const ClassInfo& c, const std::string& action);
  std::optional<Reply> DashboardApi(Call& call);
  std::optional<Reply> DashboardAsset(const Call& call);

  // The teacher's pages (pages.cpp).
  Reply TeacherHome(Call& call, const std::string& notice = {});
  Reply ClassPage(Call& call, const ClassInfo& c, const std::string& notice = {});
  Reply ClassPost(Call& call, const ClassInfo& c, const std::string& action);
  Reply PupilPage(Call& call, const ClassInfo& c, const PupilInfo& p);
  Reply PupilPost(Call& call, const ClassInfo& c, const PupilInfo& p, const std::string& action);
  Reply CardsPage(Call& call, const ClassInfo& c, const std::vector<Store::Added>& cards);
  Reply AccessPage(Call& call);
  Reply PrivacyPage(Call& call);
  // The admin's accounts and classes (admin_pages.cpp); nullopt: not one of them.
  std::optional<Reply> AdminPages(Call& call);
  Reply AdminHome(Call& call, const std::string& notice = {}, bool alert = false);
  Reply AccountPage(Call& call, const std::string& name, const std::string& notice = {});
  Reply AdminClassPage(Call& call, const ClassInfo& c, const std::string& notice = {});
  static Store::Actor ActorOf(const Call& call);
  // The views over time and the exports (progress_pages.cpp); nullopt: no such view.
  std::optional<Reply> ClassReportPage(Call& call, const ClassInfo& c, const std::string& action);
  std::optional<Reply> ProgressAsset(const Call& call);
  std::optional<Reply> PupilReportPage(Call& call, const ClassInfo& c, const PupilInfo& p, const std::string& action);
  // The class a teacher asks for, only when it is theirs.
  std::optional<ClassInfo> OwnClass(const Call& call, const std::string& publicId);

  std::string Origin(const Request& req) const;

  Store& store_;
  AppOptions options_;
  RateLimiter byAddress_, byAccount_;

  std::shared_ptr<ReportCache> reports_ = std::make_shared<ReportCache>();
  LiveHub hub_;
  std::unique_ptr<SchoolSignIn> school_;
  std::mutex liveMutex_;
  std::map<int64_t, std::vector<std::weak_ptr<Sink>>> live_;
};

std::string HtmlEscape(std::string_view text);
// The index-th '/'-separated part of a path (empty when there is none).
std::string Segment(const std::string& path, size_t index);
// A moment as "YYYY-MM-DD HH:MM UTC".
std::string UtcMinute(int64_t ms);
// A page of the teacher's site around body.
std::string TeacherCss();
// The session id of class c, when it is one of the class's (dashboard.cpp).
std::optional<SessionInfo> SessionOf(Store& store, const ClassInfo& c, const std::string& id);
// The class's own navigation: its live view and its pupils (dashboard.cpp).
std::string ClassNav(const ClassInfo& c, std::string_view current);
std::string TeacherJs();

std::string PrivacyHtml();
std::string PageHtml(const std::string& title, const std::string& body, const std::optional<Who>& who,
                     const std::string& csrf = {});

}  // namespace klas
