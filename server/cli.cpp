#include "server/cli.h"

#include <termios.h>
#include <algorithm>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "game/score_entry.h"
#include "platform/cp437.h"
#include "platform/host/journal/journal.h"
#include "server/app.h"
#include "server/store/class_scores.h"
#include "server/http/http_server.h"
#include "server/store/secrets.h"
#include "server/store/store.h"

namespace klas {
namespace {

constexpr const char* Usage = R"(usage: weegklas COMMAND [--data DIR | --db postgresql://...]
The class server of WEEG: it serves the page to the pupils, keeps their
journals and the class's Zakreken list, and the teacher's pages (/leraar/).
The store is SQLite in DIR (default klasdata), or PostgreSQL with --db.

  serve [--listen ADDRESS:PORT] [--web DIR] [--tls-cert FILE --tls-key FILE]
        [--trusted-proxy ADDRESS] [--threads N]
                             serve (default 127.0.0.1:8080; port 0: any free)
  teacher add NAME [--admin] add a teacher (the password from standard input)
  class add TEACHER CLASS    add a class of that teacher
  pupil add CLASS NAME...    add pupils; prints NAME<TAB>CODE a line
  sessions CLASS             a line per session: id, pupil, start, length, lines
  journal SESSION            the stored journal, as weeg --replay reads it
  scores CLASS [--dat FILE]  the class's Zakreken list (and the file itself)
  import DIR... --class CLASS
                             .weeglog files from weeg --log-dir folders
  purge [--before YYYY-MM-DD]
                             delete sessions begun before that day (default:
                             the last 1 August, when a school year ends)
  backup FILE                a consistent copy of the SQLite store, also while
                             serving (PostgreSQL: pg_dump)
  restore FILE               bring such a copy back (with the server stopped)
  roster import ZIP|DIR [--apply] [--confirm]
                             classes, teachers and pupils from OneRoster 1.2 CSV:
                             lists the changes; --apply makes them; a class
                             where more than half would move or go waits for
                             --confirm
  waiting                    pupils signed in through the school, in no class yet
  place SUBJECT CLASS        put such a pupil in a class
Sign-in through the school (serve): --oidc-issuer URL --oidc-client-id ID
  --oidc-client-secret-file FILE [--oidc-scopes "openid profile"]
  [--oidc-role-claim roles] [--oidc-class-claim klas] [--oidc-name-claim name]
  [--oidc-pupil-id-claim CLAIM]
  --help, --version          this help; the version
)";

struct Args {
  std::vector<std::string> words;
  std::map<std::string, std::string> options;
  std::set<std::string> flags;
};

const std::set<std::string> ValueOptions = {"--data",
                                            "--db",
                                            "--listen",
                                            "--web",
                                            "--tls-cert",
                                            "--tls-key",
                                            "--trusted-proxy",
                                            "--threads",
                                            "--dat",
                                            "--class",
                                            "--before",
                                            "--oidc-issuer",
                                            "--oidc-client-id",
                                            "--oidc-client-secret-file",
                                            "--oidc-scopes",
                                            "--oidc-role-claim",
                                            "--oidc-class-claim",
                                            "--oidc-name-claim",
                                            "--oidc-pupil-id-claim"};
const std::set<std::string> FlagOptions = {"--admin", "--help", "--version", "--apply", "--confirm"};

bool ParseArgs(int argc, char** argv, Args* args, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    const size_t eq = a.find('=');
    const bool inlineValue = a.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inlineValue) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    if (ValueOptions.count(a)) {
      if (!inlineValue) {
        if (i + 1 >= argc) {
          *error = a + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      args->options[a] = value;
    } else if (FlagOptions.count(a)) {
      args->flags.insert(a);
    } else if (a.rfind("--", 0) == 0) {
      *error = "unknown option " + a;
      return false;
    } else {
      args->words.push_back(a);
    }
  }
  return true;
}

std::string Option(const Args& a, const std::string& name, const std::string& fallback = {}) {
  const auto it = a.options.find(name);
  return it == a.options.end() ? fallback : it->second;
}

// The school's provider from the flags; the secret only ever from a file.
oidc::Config SchoolConfig(const Args& a) {
  oidc::Config c;
  c.issuer = Option(a, "--oidc-issuer");
  if (c.issuer.empty()) return c;
  c.clientId = Option(a, "--oidc-client-id");
  const std::string secretFile = Option(a, "--oidc-client-secret-file");
  if (!secretFile.empty()) {
    std::ifstream in(secretFile, std::ios::binary);
    if (!in) throw Refusal(2, "cannot read " + secretFile);
    std::getline(in, c.clientSecret);
    while (!c.clientSecret.empty() && (c.clientSecret.back() == '\r' || c.clientSecret.back() == ' '))
      c.clientSecret.pop_back();
  }
  c.scopes = Option(a, "--oidc-scopes", c.scopes);
  c.roleClaim = Option(a, "--oidc-role-claim", c.roleClaim);
  c.classClaim = Option(a, "--oidc-class-claim", c.classClaim);
  c.nameClaim = Option(a, "--oidc-name-claim", c.nameClaim);
  c.pupilIdClaim = Option(a, "--oidc-pupil-id-claim", c.pupilIdClaim);
  try {
    oidc::CheckConfig(c);
  } catch (const std::exception& e) {
    throw Refusal(2, e.what());
  }
  return c;
}

int RosterImport(Store& store, const Args& a, const std::string& source) {
  roster::Roster r;
  try {
    r = roster::Read(source);
  } catch (const std::exception& e) {
    throw Refusal(1, e.what());
  }
  const auto plan = roster::MakePlan(r, store.RosterHeld());
  const bool apply = a.flags.count("--apply") > 0, confirm = a.flags.count("--confirm") > 0;
  if (plan.changes.empty()) {
    std::cout << "Niets te veranderen.\n";
    return 0;
  }
  if (!apply) {
    for (const auto& c : plan.changes) std::cout << c.Describe() << (plan.Holds(c.classId) ? " (wacht)" : "") << "\n";
    std::cout << plan.changes.size() << " veranderingen; met --apply worden ze gemaakt.\n";
  } else {
    for (const auto& line : store.ApplyRoster(r, plan, confirm)) std::cout << line << "\n";
  }
  for (const auto& held : plan.heldClasses) {
    std::cout << "Let op: in klas " << held
              << " zou meer dan de helft van de leerlingen verhuizen of vertrekken; dat gebeurt pas met --apply "
                 "--confirm.\n";
  }
  return 0;
}

StoreConfig ConfigFrom(const Args& a) {
  StoreConfig c;
  c.dataDir = Option(a, "--data", "klasdata");
  c.dbUrl = Option(a, "--db");
  return c;
}

std::string ReadPassword() {
  const bool tty = isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    std::cerr << "Wachtwoord: " << std::flush;
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::cerr << "\n";
  }
  while (!password.empty() && (password.back() == '\r' || password.back() == '\n')) password.pop_back();
  return password;
}

std::string IsoTime(int64_t ms) { return UtcText(ms, "%Y-%m-%dT%H:%M:%SZ"); }

ClassInfo NeedClass(Store& store, const std::string& name) {
  const auto c = store.ClassByName(name);
  if (!c) throw Refusal(404, "there is no class " + name);
  return *c;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) out += Cp437GlyphUtf8(static_cast<uint8_t>(c));
  return out;
}

// "YYYY-MM-DD HH:MM:SS" as recorded (the machine's local time) to ms.
int64_t DateMs(const std::string& date, int64_t fallback) {
  std::tm tm{};
  if (!strptime(date.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) return fallback;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return t < 0 ? fallback : static_cast<int64_t>(t) * 1000;
}

int Import(Store& store, const Args& a) {
  const ClassInfo c = NeedClass(store, Option(a, "--class"));
  std::map<std::string, int64_t> pupils;
  for (const auto& p : store.Pupils(c.id)) pupils[p.name] = p.id;
  int added = 0, present = 0, problems = 0;
  std::map<std::string, int> unknown;
  for (size_t w = 1; w < a.words.size(); ++w) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(a.words[w], ec)) {
      if (e.is_regular_file() && e.path().extension() == ".weeglog") files.push_back(e.path());
    }
    if (ec) {
      std::cerr << "weegklas: " << a.words[w] << ": " << ec.message() << "\n";
      ++problems;
      continue;
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      const std::string text = bytes.str();
      journal::Journal j;
      std::string why;
      if (!journal::ParseJournal(text, &j, &why)) {
        std::cout << "damaged\t" << file.string() << "\t" << why << "\n";
        ++problems;
        continue;
      }
      const auto p = pupils.find(j.pupil);
      if (p == pupils.end()) {
        ++unknown[j.pupil];
        std::cout << "unknown\t" << (j.pupil.empty() ? "(no name)" : j.pupil) << "\t" << file.string() << "\n";
        continue;
      }
      const std::string id = "import-" + HashSecret(text).substr(0, 32);
      if (store.Import(c.id, p->second, id, DateMs(j.date, NowMs()), SplitLines(text))) {
        ++added;
      } else {
        ++present;
      }
    }
  }
  std::cout << added << " added, " << present << " already there, " << unknown.size() << " unknown name"
            << (unknown.size() == 1 ? "" : "s") << ", " << problems << " damaged\n";
  return unknown.empty() && problems == 0 ? 0 : 1;
}

std::string DefaultWebDir(const char* argv0) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path here = ec ? fs::path(argv0).parent_path() : self.parent_path();
  // The installed page first, so that an installed server never takes a
  // stray web/ one or two folders above its bin/; then a build tree's.
  const fs::path installed = here.parent_path() / "share" / "weeg" / "web";
  for (const fs::path& candidate :
       {installed, here / "web", here.parent_path() / "web", here.parent_path().parent_path() / "web"}) {
    if (fs::is_regular_file(candidate / "index.html", ec)) return candidate.string();
  }
  return installed.string();
}

int Run(const Args& a, const char* argv0) {
  const auto& w = a.words;
  const std::string command = w.empty() ? "" : w[0];
  const auto want = [&](size_t n, const char* form) {
    if (w.size() < n) throw Refusal(2, std::string("usage: weegklas ") + form);
  };
  if (command == "restore") {
    want(2, "restore FILE");
    Store::Restore(ConfigFrom(a), w[1]);
    std::cout << "restored " << w[1] << "\n";
    return 0;
  }
  StoreConfig config = ConfigFrom(a);
  // A request waits for the database on its thread: one connection each.
  if (command == "serve") config.connections = std::max(1, std::atoi(Option(a, "--threads", "4").c_str()));
  Store store(config);
  if (command == "serve") {
    ServerOptions o;
    o.listen = Option(a, "--listen", o.listen);
    o.tlsCert = Option(a, "--tls-cert");
    o.tlsKey = Option(a, "--tls-key");
    if (o.tlsCert.empty() != o.tlsKey.empty()) throw Refusal(2, "--tls-cert and --tls-key go together");
    o.trustedProxy = Option(a, "--trusted-proxy");
    o.threads = std::max(1, std::atoi(Option(a, "--threads", "4").c_str()));
    AppOptions ao;
    ao.webDir = Option(a, "--web", DefaultWebDir(argv0));
    if (!std::filesystem::is_regular_file(std::filesystem::path(ao.webDir) / "index.html")) {
      std::cerr << "weegklas: no page in " << ao.webDir << " (make web builds it; or give --web DIR)\n";
    }
    ao.school = SchoolConfig(a);
    store.ListenAcrossProcesses();
    App app(store, ao);
    return Serve(
        o, [&app](const Request& r) { return app.Handle(r); },
        [&store] {
          try {
            const int n = store.Purge(SchoolYearStartMs(NowMs()));
            if (n > 0) std::cerr << "weegklas: purged " << n << " sessions of an earlier school year\n";
          } catch (const std::exception& e) {
            std::cerr << "weegklas: purge failed: " << e.what() << "\n";
          }
        });
  }
  if (command == "teacher" || command == "admin") {
    want(3, "teacher add NAME [--admin]");
    if (w[1] != "add") throw Refusal(2, "usage: weegklas teacher add NAME [--admin]");
    const bool admin = command == "admin" || a.flags.count("--admin");
    store.AddAccount(w[2], ReadPassword(), admin ? "admin" : "teacher");
    return 0;
  }
  if (command == "class") {
    want(4, "class add TEACHER CLASS");
    if (w[1] != "add") throw Refusal(2, "usage: weegklas class add TEACHER CLASS");
    store.AddClass(w[2], w[3]);
    return 0;
  }
  if (command == "pupil") {
    want(4, "pupil add CLASS NAME...");
    if (w[1] != "add") throw Refusal(2, "usage: weegklas pupil add CLASS NAME...");
    const ClassInfo c = NeedClass(store, w[2]);
    for (const auto& p : store.AddPupils(c.id, std::vector<std::string>(w.begin() + 3, w.end()))) {
      std::cout << p.name << "\t" << ShowCode(p.code) << "\n";
    }
    return 0;
  }
  if (command == "sessions") {
    want(2, "sessions CLASS");
    for (const auto& s : store.Sessions(NeedClass(store, w[1]).id)) {
      const int64_t seconds = s.lengthMs / 1000;
      char length[32];
      std::snprintf(length, sizeof length, "%lld:%02lld", static_cast<long long>(seconds / 60),
                    static_cast<long long>(seconds % 60));
      std::cout << s.id << "\t" << s.pupil << "\t" << IsoTime(s.startedMs) << "\t" << length << "\t" << s.lines << "\n";
    }
    return 0;
  }
  if (command == "journal") {
    want(2, "journal SESSION");
    const auto text = store.Journal(w[1]);
    if (!text) throw Refusal(404, "there is no session " + w[1]);
    std::cout << *text;
    return 0;
  }
  if (command == "scores") {
    want(2, "scores CLASS [--dat FILE]");
    const std::string bytes = store.Scores(NeedClass(store, w[1]).id);
    ScoreList list;
    DecodeScoreFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), list);
    for (int i = 0; i < ScoreEntryCount; ++i) {
      std::cout << i + 1 << "\t" << list[i].Score << "\t" << list[i].Level << "\t" << Cp437ToUtf8(ScoreName(list[i]))
                << "\n";
    }
    const std::string dat = Option(a, "--dat");
    if (!dat.empty()) {
      std::ofstream out(dat, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out.flush()) throw Refusal(1, "cannot write " + dat);
    }
    return 0;
  }
  if (command == "roster") {
    want(3, "roster import ZIP|DIR [--apply] [--confirm]");
    if (w[1] != "import") throw Refusal(2, "usage: weegklas roster import ZIP|DIR [--apply] [--confirm]");
    return RosterImport(store, a, w[2]);
  }
  if (command == "waiting") {
    for (const auto& p : store.WaitingPupils())
      std::cout << p.subject << "\t" << p.name << "\t" << IsoTime(p.sinceMs) << "\n";
    return 0;
  }
  if (command == "place") {
    want(3, "place SUBJECT CLASS");
    if (!store.PlaceWaitingPupil(w[1], NeedClass(store, w[2]).id)) throw Refusal(404, "no pupil " + w[1] + " waits");
    return 0;
  }
  if (command == "import") {
    want(2, "import DIR... --class CLASS");
    if (Option(a, "--class").empty()) throw Refusal(2, "usage: weegklas import DIR... --class CLASS");
    return Import(store, a);
  }
  if (command == "purge") {
    int64_t before = SchoolYearStartMs(NowMs());
    const std::string day = Option(a, "--before");
    if (!day.empty()) {
      std::tm tm{};
      const char* end = strptime(day.c_str(), "%Y-%m-%d", &tm);
      if (!end || *end) throw Refusal(2, "--before takes YYYY-MM-DD");
      before = static_cast<int64_t>(timegm(&tm)) * 1000;
    }
    std::cout << store.Purge(before) << " sessions deleted (begun before " << IsoTime(before) << ")\n";
    return 0;
  }
  if (command == "backup") {
    want(2, "backup FILE");
    store.Backup(w[1]);
    std::cout << "backup in " << w[1] << "\n";
    return 0;
  }
  std::cerr << Usage;
  return 2;
}

}  // namespace

int Main(int argc, char** argv) {
  Args args;
  std::string error;
  if (!ParseArgs(argc, argv, &args, &error)) {
    std::cerr << "weegklas: " << error << "\n" << Usage;
    return 2;
  }
  if (args.flags.count("--help")) {
    std::cout << Usage;
    return 0;
  }
  if (args.flags.count("--version")) {
    std::cout << "weegklas " << WEEG_VERSION << "\n";
    return 0;
  }
  if (!StartSecrets()) {
    std::cerr << "weegklas: libsodium cannot start\n";
    return 1;
  }
  try {
    return Run(args, argv[0]);
  } catch (const Refusal& r) {
    std::cerr << "weegklas: " << r.what() << "\n";
    return r.status == 2 ? 2 : 1;
  } catch (const DbError& e) {
    std::cerr << "weegklas: " << e.what() << "\n";
    return e.fault == DbFault::TooNew ? 3 : 1;
  } catch (const std::exception& e) {
    std::cerr << "weegklas: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace klas
