// Where each request goes and who may ask it: one table, a line a route.
//
// To add a route: write the handler (server/pupil/ or server/teacher/,
// declared in pupil.h or teacher.h) and add its line below. The pattern's
// {class}, {pupil} and {session} are found in the store before the handler
// runs (a class only when the asker teaches it, or for the admin's routes
// any class; a pupil or session only in that class), other {names} are passed as they are; "?key={name}" takes a
// name from the query, "?key=value" a query value with its default. The
// handler reads them from call.Class(), call.Pupil(), call.Session() and
// call.Param(), and never checks a right itself. Log: what the access log
// says when the handler answers 2xx, of the route's pupil or of every pupil
// of the class. Runs: a handler that hashes a password or replays journals
// says so, so that it does not hold up a network thread.
#include <boost/url.hpp>
#include <iostream>

#include "server/app.h"
#include "server/http/page.h"
#include "server/http/reply.h"
#include "server/pupil/pupil.h"
#include "server/store/secrets.h"
#include "server/teacher/teacher.h"

namespace klas {
namespace urls = boost::urls;

namespace {

// What a route asks of whoever calls it. RoleHolds tests the role alone; that a teacher has the
// class is tested by Resolve, once the class is looked up. A new value needs a case in RightName
// and in RoleHolds, where a value without one is refused.
enum class Right {
  Anyone,
  SigningIn,  // anyone, and no CSRF token yet (a login)
  SignedIn,   // any account or pupil
  ThisPupil,  // a pupil, about their own work and class only
  Account,    // a teacher or the admin
  Teacher,    // a teacher, about their own classes only
  Admin,
  TeacherOfClass,  // the teacher of {class}
};

const char* RightName(Right r) {
  switch (r) {
    case Right::Anyone:
      return "anyone";
    case Right::SigningIn:
      return "signing-in";
    case Right::SignedIn:
      return "signed-in";
    case Right::ThisPupil:
      return "this-pupil";
    case Right::Account:
      return "account";
    case Right::Teacher:
      return "teacher";
    case Right::Admin:
      return "admin";
    case Right::TeacherOfClass:
      return "teacher-of-class";
  }
  return "?";
}

// Whose access log gets the entry: the route's one pupil, or each pupil of the class. A Pupil
// entry needs {pupil} or {session} in the pattern and a Class entry {class}, because WriteLog
// reads them from the call.
enum class Whom { None, Pupil, Class };
struct Log {
  Whom whom = Whom::None;
  const char* what = "";  // {names} filled in from the route's
};

// Where App::Handle lets the handler run: on the thread that called it, or on one of two separate
// pools, so that slow replays do not take the threads that password work needs.
enum class Runs { Here, Password, Work };

// One line of the table. log and runs have defaults and may be left out, but runs comes last: a
// route that sets it without a log entry writes {} in between.
struct Route {
  http::verb method;
  const char* pattern;
  Right right;
  Reply (*handler)(Call&);
  Log log = {};
  Runs runs = Runs::Here;
};

Reply ToTeacherHome(Call&) { return Redirect("/leraar/"); }

using http::verb;
using R = Right;
constexpr Runs Work = Runs::Work, Password = Runs::Password;
constexpr Whom Pupil = Whom::Pupil, Class = Whom::Class;

// The first line whose path and method both fit is taken, so order counts where patterns overlap:
// {file} also fits an empty part, and /leraar/ reaches Home only because its line stands above
// /leraar/{file}.
const Route Routes[] = {
    // The pupil's page and its API.
    {verb::get, "/api/me", R::Anyone, pupil::Me},
    {verb::post, "/api/login", R::SigningIn, pupil::Login},
    {verb::get, "/k/{code}", R::Anyone, pupil::LoginLink},
    {verb::post, "/k/{code}", R::SigningIn, pupil::LoginLinkButton},
    {verb::post, "/api/logout", R::SignedIn, pupil::Logout},
    // Sign-in through the school's provider: there and back. Both may wait
    // on the provider (discovery, keys, the code's exchange): not here.
    {verb::get, "/aanmelden/school", R::Anyone, pupil::SchoolStart, {}, Password},
    {verb::get, "/aanmelden/school/terug", R::Anyone, pupil::SchoolFinish, {}, Password},
    {verb::post, "/api/journal", R::ThisPupil, pupil::Journal},
    {verb::post, "/api/journal/lost", R::ThisPupil, pupil::JournalLost},
    {verb::get, "/api/scores", R::ThisPupil, pupil::Scores},
    {verb::post, "/api/scores", R::ThisPupil, pupil::SaveScores},
    {verb::get, "/api/meekijken", R::ThisPupil, pupil::Watched},
    {verb::get, "/api/opdrachten", R::ThisPupil, pupil::Assignments, {}, Work},
    {verb::get, "/api/pauze", R::ThisPupil, pupil::Paused},
    {verb::get, "/privacy", R::Anyone, teacher::PrivacyPage},
    {verb::get, "/privacy.html", R::Anyone, teacher::PrivacyPage},

    // The dashboard's data.
    {verb::post, "/api/teacher/login", R::SigningIn, teacher::SignInApi, {}, Password},
    {verb::get, "/api/klas", R::Teacher, teacher::ClassesApi},
    {verb::get, "/api/klas/{class}", R::TeacherOfClass, teacher::ClassApi},
    {verb::get, "/api/klas/{class}/live", R::TeacherOfClass, teacher::ClassLive, {Class, "klas live bekeken"}},
    {verb::get,
     "/api/klas/{class}/sessie/{session}",
     R::TeacherOfClass,
     teacher::SessionJournal,
     {Pupil, "journaal {session}"}},
    {verb::get,
     "/api/klas/{class}/sessie/{session}/live",
     R::TeacherOfClass,
     teacher::SessionLive,
     {Pupil, "meegekeken"}},
    {verb::get,
     "/api/klas/{class}/sessie/{session}/bekijken",
     R::TeacherOfClass,
     teacher::SessionReplay,
     {Pupil, "sessie {session} bekeken"},
     Work},

    // The teacher's pages.
    {verb::get, "/leraar", R::Anyone, ToTeacherHome},
    {verb::get, "/leraar/", R::Anyone, teacher::Home},
    {verb::get, "/leraar/{file}", R::Anyone, teacher::Asset},
    {verb::post, "/leraar/aanmelden", R::SigningIn, teacher::SignInForm, {}, Password},
    {verb::post, "/leraar/afmelden", R::Account, teacher::SignOut},
    {verb::get, "/leraar/beheer/toegang", R::Admin, teacher::AccessLogPage},
    {verb::post, "/leraar/beheer/leraren", R::Admin, teacher::AddTeacher, {}, Password},
    {verb::get, "/leraar/beheer/leraar", R::Admin, teacher::AccountPage},
    {verb::post, "/leraar/beheer/wachtwoord", R::Admin, teacher::SetPassword, {}, Password},
    {verb::post, "/leraar/beheer/verwijder-leraar", R::Admin, teacher::RemoveTeacher},
    {verb::get, "/leraar/beheer/klas/{class}", R::Admin, teacher::AdminClassPage},
    {verb::post, "/leraar/beheer/klas/{class}/hernoemen", R::Admin, teacher::RenameClass},
    {verb::post, "/leraar/beheer/klas/{class}/verwijderen", R::Admin, teacher::RemoveClass},
    {verb::post, "/leraar/beheer/klas/{class}/verplaatsen", R::Admin, teacher::MovePupil},
    {verb::post, "/leraar/klassen", R::Teacher, teacher::AddClass},
    {verb::get, "/leraar/klas/{class}", R::TeacherOfClass, teacher::ClassPage},
    {verb::get, "/leraar/klas/{class}/live", R::TeacherOfClass, teacher::LivePage},
    {verb::post, "/leraar/klas/{class}/pauze", R::TeacherOfClass, teacher::SetPause},
    {verb::get, "/leraar/klas/{class}/meekijken/{pupil}", R::TeacherOfClass, teacher::WatchPage, {Pupil, "meegekeken"}},
    {verb::get,
     "/leraar/klas/{class}/sessie/{session}",
     R::TeacherOfClass,
     teacher::ReplayPage,
     {Pupil, "sessie {session} bekeken"}},
    {verb::get,
     "/leraar/klas/{class}/voortgang",
     R::TeacherOfClass,
     teacher::Overview,
     {Class, "klasoverzicht bekeken"},
     Work},
    {verb::get,
     "/leraar/klas/{class}/fouten",
     R::TeacherOfClass,
     teacher::Mistakes,
     {Class, "fouten van de klas bekeken"},
     Work},
    {verb::get,
     "/leraar/klas/{class}/voorbeeld?sessie={session}",
     R::TeacherOfClass,
     teacher::ExampleScreen,
     {Pupil, "voorbeeldscherm {session}"},
     Work},
    {verb::get,
     "/leraar/klas/{class}/export.xlsx",
     R::TeacherOfClass,
     teacher::ExportXlsx,
     {Class, "spreadsheet gedownload"},
     Work},
    {verb::get,
     "/leraar/klas/{class}/export.csv?tabel=overzicht",
     R::TeacherOfClass,
     teacher::ExportCsv,
     {Class, "CSV gedownload ({tabel})"},
     Work},
    {verb::get,
     "/leraar/klas/{class}/opdrachten",
     R::TeacherOfClass,
     teacher::AssignmentsPage,
     {Class, "opdrachten bekeken"},
     Work},
    {verb::post, "/leraar/klas/{class}/opdrachten", R::TeacherOfClass, teacher::AddAssignment},
    {verb::post, "/leraar/klas/{class}/opdrachten/{assignment}/verwijderen", R::TeacherOfClass,
     teacher::RemoveAssignment},
    {verb::get, "/leraar/klas/{class}/WEEGFILE.DAT", R::TeacherOfClass, teacher::ScoreFile},
    {verb::get, "/leraar/klas/{class}/scores-wissen", R::TeacherOfClass, teacher::ResetScoresPage},
    {verb::post, "/leraar/klas/{class}/scores-wissen", R::TeacherOfClass, teacher::ResetScores},
    {verb::post, "/leraar/klas/{class}/anoniem", R::TeacherOfClass, teacher::SetAnonymous},
    {verb::post, "/leraar/klas/{class}/hulpregel", R::TeacherOfClass, teacher::SetHelpRule},
    {verb::post, "/leraar/klas/{class}/leerlingen", R::TeacherOfClass, teacher::AddPupils},
    {verb::post, "/leraar/klas/{class}/kaarten", R::TeacherOfClass, teacher::RenewCards, {Class, "nieuwe code"}},
    {verb::get, "/leraar/klas/{class}/leerling/{pupil}", R::TeacherOfClass, teacher::PupilPage, {Pupil, "bekeken"}},
    {verb::get,
     "/leraar/klas/{class}/leerling/{pupil}/voortgang",
     R::TeacherOfClass,
     teacher::PupilProgress,
     {Pupil, "voortgang bekeken"},
     Work},
    {verb::get,
     "/leraar/klas/{class}/leerling/{pupil}/afdruk",
     R::TeacherOfClass,
     teacher::PupilPrint,
     {Pupil, "afdrukpagina bekeken"},
     Work},
    {verb::get,
     "/leraar/klas/{class}/leerling/{pupil}/sessie/{session}",
     R::TeacherOfClass,
     teacher::JournalFile,
     {Pupil, "journaal {session}"}},
    {verb::get,
     "/leraar/klas/{class}/leerling/{pupil}/export",
     R::TeacherOfClass,
     teacher::PupilExport,
     {Pupil, "alles gedownload"},
     Work},
    {verb::post,
     "/leraar/klas/{class}/leerling/{pupil}/code",
     R::TeacherOfClass,
     teacher::RenewCode,
     {Pupil, "nieuwe code"}},
    {verb::post,
     "/leraar/klas/{class}/leerling/{pupil}/verwijderen",
     R::TeacherOfClass,
     teacher::DeletePupil,
     {Pupil, "verwijderd"}},
};

// Cuts at each slash and keeps empty parts: /leraar/klassen gives leraar and klassen, /leraar/
// gives leraar and an empty part, and / gives one empty part. The views point into the caller's
// text, which must outlive them.
std::vector<std::string_view> Parts(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.starts_with('/')) path.remove_prefix(1);
  for (;;) {
    const size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    path.remove_prefix(slash + 1);
  }
}

bool IsName(std::string_view part) { return part.size() > 2 && part.front() == '{' && part.back() == '}'; }

// Whether the route's path is this one; its {names} go to params.
bool PathMatches(const Route& route, const std::string& path, std::map<std::string, std::string>* params) {
  std::string_view pattern = route.pattern;
  pattern = pattern.substr(0, pattern.find('?'));
  const auto want = Parts(pattern), have = Parts(path);
  if (want.size() != have.size()) return false;
  std::map<std::string, std::string> found;
  for (size_t i = 0; i < want.size(); ++i) {
    if (IsName(want[i])) {
      // /leraar/klas/k7/live against /leraar/klas/{class}/live stores class = k7. The names gather
      // in found, so a route that fails at a later part leaves the caller's params untouched.
      found[std::string(want[i].substr(1, want[i].size() - 2))] = std::string(have[i]);
    } else if (want[i] != have[i]) {
      return false;
    }
  }
  *params = std::move(found);
  return true;
}

// The names the pattern takes from the query.
void QueryParams(const Route& route, const std::map<std::string, std::string>& query,
                 std::map<std::string, std::string>* params) {
  const std::string_view pattern = route.pattern;
  const size_t mark = pattern.find('?');
  if (mark == std::string_view::npos) return;
  std::string_view rest = pattern.substr(mark + 1);
  // Each turn takes one item off the front. sessie={session} puts the query's sessie under
  // session, or an empty string without one; tabel=overzicht keeps its key tabel and falls back to
  // overzicht when the query has none.
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view item = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const size_t eq = item.find('=');
    const std::string key(item.substr(0, eq));
    const std::string_view value = item.substr(eq + 1);
    const auto it = query.find(key);
    if (IsName(value)) {
      (*params)[std::string(value.substr(1, value.size() - 2))] = it == query.end() ? "" : it->second;
    } else {
      (*params)[key] = it == query.end() ? std::string(value) : it->second;
    }
  }
}

// Checks the role only, without touching the store, so for TeacherOfClass being a teacher is
// enough at this stage. A caller who is not signed in has the empty role, which equals none of the
// names below.
bool RoleHolds(Right right, const std::optional<Who>& who) {
  const std::string role = who ? who->role : "";
  switch (right) {
    case Right::Anyone:
    case Right::SigningIn:
      return true;
    case Right::SignedIn:
      return who.has_value();
    case Right::ThisPupil:
      return role == "pupil";
    case Right::Account:
      return role == "teacher" || role == "admin";
    case Right::Teacher:
    case Right::TeacherOfClass:
      return role == "teacher";
    case Right::Admin:
      return role == "admin";
  }
  return false;
}

// Chooses between an HTML page and Error's reply. The slash in the prefix keeps a path such as
// /leraarx out.
bool IsPage(const std::string& path) { return path == "/leraar" || path.starts_with("/leraar/"); }

Reply NotFound(const Call& call, const std::string& message) {
  if (!IsPage(call.path)) return Error(http::status::not_found, message);
  return Html(http::status::not_found, PageHtml("Niet gevonden", "<p>" + HtmlEscape(message) + "</p>", call.who,
                                                call.who ? call.who->csrf : ""));
}

Reply Refused(const Call& call) {
  if (IsPage(call.path)) {
    // Not signed in: to the start page, whose route is open to anyone, so the redirect does not
    // lead back here.
    if (!call.who) return Redirect("/leraar/");
    return Html(
        http::status::forbidden,
        PageHtml("Geen toegang", "<p>Deze pagina is niet voor jouw account.</p><p><a href=\"/leraar/\">Terug</a></p>",
                 call.who));
  }
  if (!call.who) return Error(http::status::unauthorized, "Meld je eerst aan.");
  return Error(http::status::forbidden, "Dit mag je met dit account niet.");
}

// The class, pupil and session the path names, each only where the asker
// may see it; a refusal says only that it is not there.
std::optional<Reply> Resolve(Call& call, Right right) {
  // Class first, since the pupil and the session are looked up within call.klas; a pattern with
  // {pupil} or {session} must therefore name {class} too. Prepare has checked the role before,
  // which is why call.who can be read here for a teacher's route.
  Store& store = call.app.store;
  const auto has = [&](const char* name) { return call.params.count(name) > 0; };
  if (has("class")) {
    call.klas = store.ClassByPublicId(call.params["class"]);
    // The admin looks after every class; a teacher reaches only their own.
    if (right == Right::Admin) {
      if (!call.klas) return NotFound(call, "Deze klas is er niet.");
    } else if (!call.klas || right != Right::TeacherOfClass || call.klas->teacherId != call.who->accountId) {
      // Also reached when a route with another right names a {class}, so such a route answers 404
      // rather than open a class unchecked. The class is taken off the call before the refusal is
      // made.
      call.klas.reset();
      return NotFound(call, "Deze klas is er niet, of niet van jou.");
    }
  }
  if (has("pupil")) {
    call.pupil = store.Pupil(call.klas->id, call.params["pupil"]);
    if (!call.pupil) return NotFound(call, "Deze leerling is er niet.");
  }
  if (has("session")) {
    for (const SessionInfo& s : store.Sessions(call.klas->id)) {
      if (s.id == call.params["session"]) call.session = s;
    }
    // A pattern without {pupil} gets the pupil from the session, so the handler and the access log
    // have one. With both in the path, the test below refuses a session that belongs to another
    // pupil of the class.
    if (call.session && !call.pupil) call.pupil = store.Pupil(call.klas->id, call.session->pupilPublicId);
    if (!call.session || !call.pupil || call.session->pupilPublicId != call.pupil->publicId) {
      return NotFound(call, "Deze sessie is er niet.");
    }
  }
  return std::nullopt;
}

void WriteLog(const Route& route, const Call& call) {
  if (route.log.whom == Whom::None) return;
  std::string what = route.log.what;
  // With tabel = overzicht, "CSV gedownload ({tabel})" has its brace at 16 and closes at 22; those
  // 7 characters become 9 and the search goes on at 25. Starting after the value keeps braces
  // inside it from being read as names.
  for (size_t open = what.find('{'); open != std::string::npos; open = what.find('{', open)) {
    const size_t close = what.find('}', open);
    const std::string value = call.Param(what.substr(open + 1, close - open - 1));
    what.replace(open, close - open + 1, value);
    open += value.size();
  }
  Store& store = call.app.store;
  if (route.log.whom == Whom::Pupil) {
    store.LogAccess(call.Asker().accountId, call.Pupil().id, what);
  } else {
    std::vector<int64_t> ids;
    for (const PupilInfo& p : store.Pupils(call.Class().id)) ids.push_back(p.id);
    store.LogAccess(call.Asker().accountId, ids, what);
  }
}

// Cross-site requests and changes without the session's CSRF token are
// refused before any route.
std::optional<Reply> CheckChange(Call& call, bool login) {
  // The order matters: origin first, then the form, then the session and its token. A login stops
  // before the token, but by then it has passed the two origin checks and its form is parsed.
  const auto& msg = call.req.msg;
  const auto type = msg.find(http::field::content_type);
  const bool form = type != msg.end() && type->value().starts_with("application/x-www-form-urlencoded");
  // A form is a page the teacher sees: a refusal comes as a page too.
  const auto refuse = [&](http::status status, const std::string& message, const std::string& more) {
    if (!form) return Error(status, message);
    return Html(status, PageHtml("Geweigerd",
                                 "<p role=\"alert\">" + HtmlEscape(message) + "</p>" + more +
                                     "<p><a href=\"/leraar/\">Naar de beginpagina</a></p>",
                                 std::nullopt));
  };
  const std::string elsewhere =
      "<p>Het adres in de adresbalk is niet het adres dat de server als het zijne kent. Staat de server achter een "
      "proxy, dan moet die de Host met de poort doorgeven (bij nginx <code>proxy_set_header Host "
      "$http_host;</code>), of start de server met <code>--public-url</code>.</p>";
  const auto origin = msg.find(http::field::origin);
  // Compared as whole strings, scheme and port included. A request without an Origin header is not
  // refused here and goes on to the next tests.
  if (origin != msg.end() && origin->value() != call.Origin()) {
    return refuse(http::status::forbidden, "Dit verzoek komt van een andere site.", elsewhere);
  }
  const auto site = msg.find("Sec-Fetch-Site");
  if (site != msg.end() && site->value() == "cross-site") {
    return refuse(http::status::forbidden, "Dit verzoek komt van een andere site.", {});
  }
  if (form) call.form = ParseParams(msg.body());
  if (login) return std::nullopt;
  if (!call.who) return form ? Redirect("/leraar/") : Error(http::status::unauthorized, "Meld je eerst aan.");
  const auto header = msg.find("X-CSRF-Token");
  // The token comes from the header if there is one, else from the form's csrf field; with
  // neither, sent is empty. A plain HTML form cannot set a header, hence the field.
  const std::string sent = header != msg.end() ? std::string(header->value()) : call.form["csrf"];
  if (!SameSecret(sent, call.who->csrf)) {
    return refuse(http::status::forbidden, "Dit verzoek mist het juiste CSRF-kenmerk; laad de pagina opnieuw.", {});
  }
  return std::nullopt;
}

// The route and its objects, checked: a reply when that already answers.
std::optional<Reply> Prepare(Call& call, const Route** route) {
  // HEAD takes the GET route, and Finished drops the body at the end. The method from here on is
  // the mapped one, so HEAD does not count as a change.
  const verb method = call.req.msg.method() == verb::head ? verb::get : call.req.msg.method();
  const Route* found = nullptr;
  bool pathKnown = false;
  for (const Route& r : Routes) {
    std::map<std::string, std::string> params;
    if (!PathMatches(r, call.path, &params)) continue;
    // Remembered even if the method differs, so that a known path asked with the wrong method can
    // get 405 instead of 404.
    pathKnown = true;
    if (r.method != method) continue;
    found = &r;
    call.params = std::move(params);
    break;
  }
  const bool change = method != verb::get;
  if (change) {
    // Runs without a route as well: found is then null, login is false, and the change needs a
    // session and its token before it hears that the path is unknown.
    if (auto refused = CheckChange(call, found && found->right == Right::SigningIn)) return refused;
  }
  if (!found) {
    // An asker without a teacher's or admin's account gets the same answer here as for a page that
    // needs one.
    if (IsPage(call.path) && !RoleHolds(Right::Account, call.who)) return Refused(call);
    // GET /api/login has its path in the table but only for POST: 405. A GET of an unknown /api/
    // path gets 404. What is left, a GET outside /api/ and /leraar, is handed to PageFile.
    if (pathKnown || (change && !call.path.starts_with("/api/"))) {
      return Error(http::status::method_not_allowed, "Dat kan hier niet.");
    }
    if (call.path.starts_with("/api/")) return Error(http::status::not_found, "Deze opdracht kent de server niet.");
    if (IsPage(call.path)) return NotFound(call, "Deze pagina bestaat niet.");
    return pupil::PageFile(call);
  }
  // Role, then query, then objects. RoleHolds makes sure of the who that Resolve reads;
  // QueryParams comes before Resolve because the {session} of the voorbeeld route stands in the
  // query and must be looked up like one in the path.
  if (!RoleHolds(found->right, call.who)) return Refused(call);
  QueryParams(*found, call.query, &call.params);
  if (auto missing = Resolve(call, found->right)) return missing;
  *route = found;
  return std::nullopt;
}

Reply Run(Call& call, const Route& route) {
  Reply reply = route.handler(call);
  // Integer division: 200 to 299 give 2. A redirect or a refusal leaves no entry, and a handler
  // that answers later is judged by the reply it returns now.
  if (reply.res.result_int() / 100 == 2) WriteLog(route, call);
  return reply;
}

// The reply to what f throws: a refusal as such, a store's fault without
// its reason (that goes to the server's log).
template <class F>
Reply Guarded(F&& f) {
  // The catches are tried from top to bottom, so std::exception stands last; placed first it would
  // take any exception derived from it, and the statuses chosen above it would be lost.
  try {
    return f();
  } catch (const Refusal& r) {
    return Error(static_cast<http::status>(r.status), r.what());
  } catch (const DbError& e) {
    std::cerr << "weegklas: store: " << e.what() << std::endl;
    if (e.fault == DbFault::Full) {
      return Error(http::status::insufficient_storage, "De opslag van de server is vol; probeer het later opnieuw.");
    }
    if (e.fault == DbFault::Unavailable) {
      Reply reply =
          Error(http::status::service_unavailable, "De opslag is even niet bereikbaar; probeer het later opnieuw.");
      reply.res.set(http::field::retry_after, "2");
      return reply;
    }
    return Error(http::status::internal_server_error, "Er ging iets mis op de server.");
  } catch (const std::exception& e) {
    std::cerr << "weegklas: " << e.what() << std::endl;
    return Error(http::status::internal_server_error, "Er ging iets mis op de server.");
  }
}

Reply Busy(const Call& call) {
  const std::string message = "De server heeft het even te druk; probeer het over een paar seconden opnieuw.";
  Reply reply =
      IsPage(call.path)
          ? Html(http::status::service_unavailable,
                 PageHtml("Even te druk",
                          "<p role=\"alert\">" + HtmlEscape(message) + "</p><p><a href=\"/leraar/\">Opnieuw</a></p>",
                          std::nullopt))
          : Error(http::status::service_unavailable, message);
  reply.res.set(http::field::retry_after, "2");
  return reply;
}

// What every reply carries, last.
Reply Finished(const Request& req, const Call* call, Reply reply) {
  // A few event streams per pupil, more for a teacher's screens (the class
  // live on the board, looking along on a laptop); a newer one ends the
  // oldest.
  if (reply.stream && call && call->who) {
    const bool pupil = call->who->role == "pupil";
    // The letter keeps the two kinds of id apart: pupil 12 gives p12 and account 12 gives a12, so
    // their streams are counted separately.
    reply.streamOwner = pupil ? "p" + std::to_string(call->who->pupilId) : "a" + std::to_string(call->who->accountId);
    reply.streamShare = pupil ? 4 : 64;
  }
  reply.res.version(req.msg.version());
  SecurityHeaders(reply.res, req.secure);
  // A handler's own Cache-Control stands; without one the reply must not be stored, since it can
  // hold a pupil's data.
  if (reply.res.find(http::field::cache_control) == reply.res.end())
    reply.res.set(http::field::cache_control, "no-store");
  if (!reply.stream) {
    // prepare_payload comes before the clear: it sets Content-Length from the full body, so HEAD
    // reports the length GET would have. A stream has no length to give yet and skips both.
    reply.res.prepare_payload();
    if (req.msg.method() == verb::head) reply.res.body().clear();
  }
  return reply;
}

}  // namespace

const std::string& Call::Param(const std::string& name) const {
  static const std::string none;
  const auto it = params.find(name);
  return it == params.end() ? none : it->second;
}

std::string Call::Origin() const {
  // CheckChange compares this text with the browser's Origin header, which has scheme, host and
  // any port that is not the default, but no path: publicUrl has to be written the same way,
  // without a slash at the end. Without publicUrl the Host header is used as it came.
  if (!app.publicUrl.empty()) return app.publicUrl;
  const auto host = req.msg.find(http::field::host);
  return (req.secure ? "https://" : "http://") + std::string(host == req.msg.end() ? "" : host->value());
}

std::vector<std::string> App::RouteLines() {
  std::vector<std::string> out;
  for (const Route& r : Routes) {
    // Gives lines such as GET /api/me anyone; the pattern is printed with its query part.
    out.push_back(std::string(http::to_string(r.method)) + " " + r.pattern + " " + RightName(r.right));
  }
  return out;
}

App::App(Store& store, AppOptions options)
    : store_(store),
      hub_(store),
      lines_(store),
      services_{store, *reports_, hub_, lines_, signIn_, std::move(options.webDir), std::move(options.publicUrl)},
      passwords_(options.passwordThreads, 64),
      work_(options.workThreads, 256) {
  if (options.school.Enabled()) {
    school_ = std::make_unique<oidc::Client>(options.school, oidc::CurlHttp());
    services_.school = school_.get();
  }
  // A live tile's skills go on from the pupil's other sessions, as the
  // class's report (and its cache) has them.
  hub_.SetHistory([&store, reports = reports_](int64_t classId, const std::string& pupil,
                                               const std::string& session) -> std::optional<report::PupilMastery> {
    for (const ClassInfo& c : store.AllClasses()) {
      if (c.id != classId) continue;
      // Holding report keeps the sessions that p points to alive during this call, even if another
      // thread puts a newer report in the cache. Building it may replay journals, so the callback
      // can take long.
      const auto report = reports->Class(store, c);
      const report::Pupil* p = report->PupilById(pupil);
      if (p == nullptr) return std::nullopt;
      std::vector<const report::Session*> before;
      for (const report::Session* s : p->sessions) {
        // The live tile replays this session itself, so counting it here as well would use its
        // steps twice.
        if (s->name != session) before.push_back(s);
      }
      report::PupilMastery m = report::MasteryOf(report::Observations(before));
      m.trace.clear();  // it points into the report
      return m;
    }
    return std::nullopt;
  });
}

void App::Handle(const Request& req, const std::function<void(Reply)>& done) {
  std::shared_ptr<Call> call;
  const Route* route = nullptr;
  Reply reply = Guarded([&] {
    const std::string raw(req.msg.target());
    const auto target = urls::parse_origin_form(urls::string_view(raw.c_str(), raw.size()));
    if (!target) return Error(http::status::bad_request, "Dit adres is niet te lezen.");
    // The path stays percent-encoded: patterns are compared with it as sent, and a %2F does not
    // become a slash that adds a part.
    const auto path = target->encoded_path();
    const auto query = target->encoded_query();
    call =
        std::make_shared<Call>(Call{req, services_, std::nullopt, std::string(path.data(), path.size()),
                                    CookieValue(req.msg), ParseParams(std::string_view(query.data(), query.size()))});
    if (!call->token.empty()) call->who = store_.Lookup(call->token);
    if (auto answer = Prepare(*call, &route)) return std::move(*answer);
    return Reply{};
  });
  // route is set as the last step of Prepare, so null means there is an answer already: a refusal,
  // a file, an unreadable address or an exception. call can be null too, when the address did not
  // parse.
  if (!route) return done(Finished(req, call.get(), std::move(reply)));
  // The job holds call by shared_ptr and done by copy, since on a pool it can run after Handle has
  // returned. route points into the static table.
  auto job = [call, route, done] {
    Reply reply = Guarded([&] { return Run(*call, *route); });
    if (!reply.later) return done(Finished(call->req, call.get(), std::move(reply)));
    // The call stays until its answer: the handler's work holds it.
    auto later = std::move(reply.later);
    try {
      // later gets a function to call with make once the answer is there; make runs inside
      // Guarded, so its exceptions become replies as well.
      later([call, done](const std::function<Reply()>& make) { done(Finished(call->req, call.get(), Guarded(make))); });
    } catch (...) {
      // Rethrown inside Guarded, so that a fault in starting the work gets the same statuses and
      // log lines as one in a handler.
      done(Finished(call->req, call.get(), Guarded([]() -> Reply { throw; })));
    }
  };
  switch (route->runs) {
    case Runs::Here:
      return job();
    case Runs::Password:
      // When Post takes the job, the job calls done; when it does not, done is called here with
      // Busy.
      if (passwords_.Post(job)) return;
      return done(Finished(req, call.get(), Busy(*call)));
    case Runs::Work:
      if (work_.Post(job)) return;
      return done(Finished(req, call.get(), Busy(*call)));
  }
}

void App::Stop() {
  // Only the two pools are stopped; handlers marked Here run on the threads that call Handle.
  passwords_.Stop();
  work_.Stop();
}

}  // namespace klas
