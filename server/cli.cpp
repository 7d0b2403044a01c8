/*
 * Turns one command line into one action on the class store, or into the running server. Main
 * splits the arguments, lets the config file fill in options that were not given, sets the time
 * zone and starts the secrets library; Run then picks the command by its first words. The order
 * counts: explicitData is fixed before the config file adds to the same options, and the process
 * takes the store owner's identity before the store is opened. Helpers report failure by throwing
 * a Refusal, whose status Main turns into the exit code: 2 for wrong usage or settings, 1 for the
 * rest.
 */
#include "server/cli.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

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
#include "server/replay/assignments.h"
#include "server/store/class_scores.h"
#include "server/http/http_server.h"
#include "server/store/secrets.h"
#include "server/store/store.h"

namespace klas {
namespace {

// Goes to standard output for --help, and to standard error after an argument error or an unknown
// command. The text is not built from the option sets below, so a new option has to be added in
// both places.
constexpr const char* Usage = R"(usage: weegklas COMMAND [--data DIR | --db postgresql://...] [--config FILE]
The class server of WEEG: it serves the page to the pupils, keeps their
journals and the class's Zakreken list, and the teacher's pages (/leraar/).
The store is SQLite in DIR, or PostgreSQL with --db; without either, the
one the config file names (default /etc/weegklas/weegklas.conf), else
klasdata. Only serve and an explicit --data make a new store.

  serve [--listen ADDRESS:PORT] [--web DIR] [--tls-cert FILE --tls-key FILE]
        [--trusted-proxy ADDRESS] [--public-url URL] [--threads N]
        [--time-zone ZONE]   serve (default 127.0.0.1:8080; port 0: any free);
                             times shown in ZONE (Europe/Amsterdam), else
                             in the system's zone
  teacher add NAME [--admin] add a teacher (the password from standard input)
  teacher password NAME      a new password (from standard input)
  teacher remove NAME [--classes-to TEACHER]
                             remove an account (its classes to another teacher)
  class add TEACHER CLASS    add a class of that teacher
  class rename CLASS NEW     give a class another name
  class remove CLASS [--yes] remove a class with its pupils and their sessions
                             (asks first, unless --yes)
  class pause|resume CLASS   hold every signed-in pupil's program, and let it
                             go on ("Pauze voor iedereen")
  pupil add CLASS NAME...    add pupils; prints NAME<TAB>CODE a line
  pupil move CLASS NAME NEWCLASS
                             move a pupil, with their sessions, to another class
  sessions CLASS             a line per session: id, pupil, start, length, lines
  journal SESSION            the stored journal, as weeg --replay reads it
  scores CLASS [--dat FILE]  the class's Zakreken list (and the file itself)
  import DIR... --class CLASS
                             .weeglog files from weeg --log-dir folders
  purge [--before YYYY-MM-DD] [--yes]
                             delete sessions begun before that day (default:
                             the last 1 August, when a school year ends, but
                             none added to in the last 300 days); asks first
                             on a terminal, else only with --yes
  backup FILE                a consistent copy of the SQLite store, also while
                             serving (PostgreSQL: pg_dump)
  restore FILE               bring such a copy back (with the server stopped):
                             checked first; the store it replaces is kept as
                             weegklas.db.voor-herstel-DATE
  assign CLASS --exercise N --times K | --exercise N --score S | --quiz N |
         --level L [--pupils A,B] --due YYYY-MM-DD [--from YYYY-MM-DD]
                             set an assignment (from today, for the whole
                             class unless --pupils names some)
  assignments CLASS          a line per pupil and assignment: name,
                             assignment, done, started, late
  routes                     the server's routes: method, path, who may ask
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
  [--oidc-pupil-id-claim CLAIM]; in the config file the same without "--"
  --help, --version          this help; the version
)";

// The command line taken apart. words holds the command, its subcommand and their operands in
// order; the keys of options and flags keep their leading "--".
struct Args {
  std::vector<std::string> words;
  std::map<std::string, std::string> options;
  std::set<std::string> flags;
  // Has two effects: ReadConfig then ignores the file's data and db, and ConfigFrom allows a new
  // store to be made.
  bool explicitData = false;  // --data or --db on the command line
  // ConfigFrom uses it to say where the choice of store came from.
  std::string configFile;     // the config file read, if any
};

// Options that need a value. A name missing here is refused as unknown, or, if it is in
// FlagOptions, leaves its value behind as a word.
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
                                            "--config",
                                            "--public-url",
                                            "--classes-to",
                                            "--time-zone",
                                            "--oidc-issuer",
                                            "--oidc-client-id",
                                            "--oidc-client-secret-file",
                                            "--oidc-scopes",
                                            "--oidc-role-claim",
                                            "--oidc-class-claim",
                                            "--oidc-name-claim",
                                            "--oidc-pupil-id-claim",
                                            "--exercise",
                                            "--times",
                                            "--score",
                                            "--quiz",
                                            "--level",
                                            "--pupils",
                                            "--due",
                                            "--from"};
const std::set<std::string> FlagOptions = {"--admin", "--help", "--version", "--yes", "--apply", "--confirm"};

// Tried when --config is not given; it may be absent, whereas a file named with --config must
// exist.
constexpr const char* DefaultConfig = "/etc/weegklas/weegklas.conf";
// What the config file may set: serve's options and where the store is.
const std::set<std::string> ConfigKeys = {"data",
                                          "db",
                                          "listen",
                                          "web",
                                          "tls-cert",
                                          "tls-key",
                                          "trusted-proxy",
                                          "threads",
                                          "public-url",
                                          "time-zone",
                                          "oidc-issuer",
                                          "oidc-client-id",
                                          "oidc-client-secret-file",
                                          "oidc-scopes",
                                          "oidc-role-claim",
                                          "oidc-class-claim",
                                          "oidc-name-claim",
                                          "oidc-pupil-id-claim"};

// Options and words may be mixed in any order. "serve --threads=8" and "serve --threads 8" both
// give words {serve} and options["--threads"] = "8". On false, error says why, and args may be
// partly filled.
bool ParseArgs(int argc, char** argv, Args* args, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    const size_t eq = a.find('=');
    // Only an argument that begins with "--" is split, so a class name with "=" in it stays whole.
    // The split is at the first "=", so a value, such as a database URL with parameters, may hold
    // more of them.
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
        // Steps over the value, so that the loop does not take it for a word. It is taken as it
        // stands, even if it begins with "--".
        value = argv[++i];
      }
      // Given twice, the last one counts.
      args->options[a] = value;
    } else if (FlagOptions.count(a)) {
      args->flags.insert(a);
    } else if (a.rfind("--", 0) == 0) {
      *error = "unknown option " + a;
      return false;
    } else {
      // Anything without the double dash lands here, a single-dash argument included.
      args->words.push_back(a);
    }
  }
  return true;
}

// The fallback is only for an option that was not given: one given with an empty value yields the
// empty string.
std::string Option(const Args& a, const std::string& name, const std::string& fallback = {}) {
  const auto it = a.options.find(name);
  return it == a.options.end() ? fallback : it->second;
}

// The school's provider from the flags; the secret only ever from a file.
oidc::Config SchoolConfig(const Args& a) {
  oidc::Config c;
  c.issuer = Option(a, "--oidc-issuer");
  // Without an issuer this sign-in is off, and the other settings are not looked at; a missing
  // secret file is then no error.
  if (c.issuer.empty()) return c;
  c.clientId = Option(a, "--oidc-client-id");
  const std::string secretFile = Option(a, "--oidc-client-secret-file");
  if (!secretFile.empty()) {
    std::ifstream in(secretFile, std::ios::binary);
    if (!in) throw Refusal(2, "cannot read " + secretFile);
    // Only the first line counts. Carriage returns and spaces at its end are cut off, as they
    // would otherwise become part of the secret.
    std::getline(in, c.clientSecret);
    while (!c.clientSecret.empty() && (c.clientSecret.back() == '\r' || c.clientSecret.back() == ' '))
      c.clientSecret.pop_back();
  }
  // The fallbacks are the values that oidc::Config starts with, so a setting not given keeps its
  // default.
  c.scopes = Option(a, "--oidc-scopes", c.scopes);
  c.roleClaim = Option(a, "--oidc-role-claim", c.roleClaim);
  c.classClaim = Option(a, "--oidc-class-claim", c.classClaim);
  c.nameClaim = Option(a, "--oidc-name-claim", c.nameClaim);
  c.pupilIdClaim = Option(a, "--oidc-pupil-id-claim", c.pupilIdClaim);
  try {
    // Checked here, while the options are read, so that a wrong setting ends the command with exit
    // code 2 before the server listens.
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
  // The plan is the difference between the files and what the store holds now. Up to here nothing
  // has been changed; only ApplyRoster below writes.
  const auto plan = roster::MakePlan(r, store.RosterHeld());
  const bool apply = a.flags.count("--apply") > 0, confirm = a.flags.count("--confirm") > 0;
  if (plan.changes.empty()) {
    std::cout << "Niets te veranderen.\n";
    return 0;
  }
  if (!apply) {
    // A dry run: each change on a line, with "(wacht)" where its class is one of those held back
    // for --confirm.
    for (const auto& c : plan.changes) std::cout << c.Describe() << (plan.Holds(c.classId) ? " (wacht)" : "") << "\n";
    std::cout << plan.changes.size() << " veranderingen; met --apply worden ze gemaakt.\n";
  } else {
    // The plan goes along with the confirm flag, so the store can leave out the held classes; it
    // answers with the lines to print.
    for (const auto& line : store.ApplyRoster(r, plan, confirm)) std::cout << line << "\n";
  }
  for (const auto& held : plan.heldClasses) {
    std::cout << "Let op: in klas " << held
              << " zou meer dan de helft van de leerlingen verhuizen of vertrekken; dat gebeurt pas met --apply "
                 "--confirm.\n";
  }
  return 0;
}

// The config file's settings become options, unless the command line gives
// them. Returns the file read, or empty when there is none.
std::string ReadConfig(Args* a) {
  // Tells a file the admin asked for from the default: the first must exist, the second is skipped
  // without a word when it is not there.
  const bool named = a->options.count("--config") > 0;
  std::string file = named ? a->options["--config"] : DefaultConfig;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (named) throw Refusal(2, "there is no config file " + file);
    return {};
  }
  boost::property_tree::ptree tree;
  try {
    // A file that is there but does not parse is refused, also when it is the default one.
    boost::property_tree::read_ini(file, tree);
  } catch (const boost::property_tree::ini_parser_error& e) {
    throw Refusal(2, e.what());
  }
  for (const auto& [key, value] : tree) {
    // A key with children is an ini [section], which is refused like an unknown key. So a misspelt
    // setting stops the program instead of being ignored.
    if (!value.empty() || !ConfigKeys.count(key))
      throw Refusal(2, file + ": " + key + " is not a setting (" + "data, db, listen, web, tls-cert, tls-key, " +
                           "trusted-proxy, threads, public-url, time-zone, oidc-*)");
    const std::string text = value.data();
    // A store named on the command line is the one, whole.
    if ((key == "data" || key == "db") && a->explicitData) continue;
    // try_emplace leaves an option that is already there, which is how the command line wins. An
    // empty setting counts as not set, so the built-in default still applies.
    if (!text.empty()) a->options.try_emplace("--" + key, text);
  }
  return file;
}

// Says which store to use and whether it may be made. It reads the options after ReadConfig, so
// values from the file and from the command line look the same here, except for explicitData.
StoreConfig ConfigFrom(const Args& a, const std::string& command) {
  StoreConfig c;
  c.dataDir = Option(a, "--data", "klasdata");
  c.dbUrl = Option(a, "--db");
  // Other commands must find a store. Otherwise a command run from the wrong folder would make a
  // new, empty klasdata and report no classes.
  c.create = command == "serve" || a.explicitData;
  // lookedIn is the explanation for a message that no store was found, such as the one restore
  // gives in Run.
  if (!a.configFile.empty())
    c.lookedIn = "as " + a.configFile + " says";
  else
    c.lookedIn = std::string("no --data or --db given, no ") + DefaultConfig;
  if (!c.dbUrl.empty() || !c.create) {
    std::error_code ec;
    c.dataDir = std::filesystem::absolute(c.dataDir, ec).string();
  }
  return c;
}

// Root runs the admin's commands as the store's owner (the service's
// user), so nothing in the store becomes root's.
void BecomeOwnerOf(const StoreConfig& c) {
  // Nothing to do for an ordinary user, or for PostgreSQL, where no local folder sets the owner.
  if (geteuid() != 0 || !c.dbUrl.empty()) return;
  struct stat st {};
  // A folder that does not exist has no owner to become, and one that is root's needs no change.
  if (stat(c.dataDir.c_str(), &st) != 0 || st.st_uid == 0) return;
  // The order matters: once setuid has given up root, the process may no longer change its groups.
  // The supplementary groups go first, so that none of root's remain.
  if (setgroups(0, nullptr) != 0 || setgid(st.st_gid) != 0 || setuid(st.st_uid) != 0)
    throw Refusal(1, "cannot become the owner of " + c.dataDir);
}

// Reads one line from standard input. On a terminal it asks first and hides the typing; from a
// pipe or a file it reads without a prompt.
std::string ReadPassword() {
  const bool tty = isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    // The prompt goes to standard error, so that redirected output holds only the command's
    // result.
    std::cerr << "Wachtwoord: " << std::flush;
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  // At the end of input the password is empty and is passed on as such. A carriage return left by
  // a Windows line end is cut off below.
  std::getline(std::cin, password);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    // The Enter that was typed is not shown while echo is off, so the line break is written here.
    std::cerr << "\n";
  }
  while (!password.empty() && (password.back() == '\r' || password.back() == '\n')) password.pop_back();
  return password;
}

// The command line's work in the access log: by whom on this machine.
Store::Actor CommandLine() {
  // getpwuid gives null for a user without an entry, as can happen in a container; the user's
  // number is logged then.
  const passwd* pw = getpwuid(getuid());
  return Store::Actor{0, std::string("opdrachtregel (") + (pw ? pw->pw_name : std::to_string(getuid())) + ")"};
}

// The address the browsers use, as the origin to check and the cards' links.
std::string PublicUrl(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty()) return url;
  const size_t scheme = url.find("://");
  const std::string kind = scheme == std::string::npos ? "" : url.substr(0, scheme);
  if ((kind != "http" && kind != "https") || url.find('/', scheme + 3) != std::string::npos || url.size() <= scheme + 3)
    throw Refusal(2, "--public-url takes http(s)://HOST[:PORT], without a path");
  return url;
}

// The Z says UTC, so these times do not follow --time-zone.
std::string IsoTime(int64_t ms) { return UtcText(ms, "%Y-%m-%dT%H:%M:%SZ"); }

// Looks up a class by its exact name for a command that cannot go on without it. The 404 becomes
// exit code 1 in Main, since only status 2 is passed through.
ClassInfo NeedClass(Store& store, const std::string& name) {
  const auto c = store.ClassByName(name);
  if (!c) throw Refusal(404, "there is no class " + name);
  return *c;
}

// Score names are stored as CP437 bytes. The cast keeps bytes from 128 up in the range 128 to 255
// where char is signed.
std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) out += Cp437GlyphUtf8(static_cast<uint8_t>(c));
  return out;
}

// "YYYY-MM-DD HH:MM:SS" as recorded (the machine's local time) to ms.
int64_t DateMs(const std::string& date, int64_t fallback) {
  std::tm tm{};
  // strptime returns where it stopped, so rest points at an offset if the date has one. Null means
  // that the text is no such date.
  const char* rest = strptime(date.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  if (!rest) return fallback;
  // A date line with its offset ("+0100") says the moment itself.
  std::tm zoned = tm;
  if (strptime(rest, " %z", &zoned)) {
    // timegm reads the clock time as if it were UTC, and the offset is then taken off: 10:00:00
    // +0100 gives 10:00 less 3,600 s, so 09:00 UTC.
    const std::time_t t = timegm(&tm) - zoned.tm_gmtoff;
    return t < 0 ? fallback : static_cast<int64_t>(t) * 1000;
  }
  // -1 lets mktime work out whether summer time applied on that day, in the zone that Main has
  // set.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // A negative result covers both mktime's -1 for failure and dates before 1970; either way the
  // fallback is used.
  return t < 0 ? fallback : static_cast<int64_t>(t) * 1000;
}

// Takes in journal files for pupils the class already has; it makes no pupils. One bad file or
// folder does not stop the others: each is reported on a line of its own and counted for the exit
// code.
int Import(Store& store, const Args& a) {
  const ClassInfo c = NeedClass(store, Option(a, "--class"));
  std::map<std::string, int64_t> pupils;
  // Read once, before the files, so that each journal's name is looked up here and not in the
  // store.
  for (const auto& p : store.Pupils(c.id)) pupils[p.name] = p.id;
  int added = 0, present = 0, problems = 0, clashes = 0, links = 0;
  std::map<std::string, int> unknown;
  // Starts at 1, as word 0 is the command itself.
  for (size_t w = 1; w < a.words.size(); ++w) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(a.words[w], ec)) {
      // A link in a pupil's folder could point at any file the admin may read.
      if (e.is_symlink()) {
        std::cout << "symlink\t" << e.path().string() << "\tskipped\n";
        ++links;
        continue;
      }
      // is_regular_file follows links, so the test for a link has to come before this one.
      if (e.is_regular_file() && e.path().extension() == ".weeglog") files.push_back(e.path());
    }
    if (ec) {
      std::cerr << "weegklas: " << a.words[w] << ": " << ec.message() << "\n";
      // A folder that cannot be read counts with the damaged files in the total, and the next
      // folder is still tried.
      ++problems;
      continue;
    }
    // A directory is listed in no fixed order; sorting makes the output and the order of import
    // repeatable.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      const std::string text = bytes.str();
      journal::Journal j;
      std::string why;
      // The parser's reason goes on the file's line, and the import moves on to the next file.
      if (!journal::ParseJournal(text, &j, &why)) {
        std::cout << "damaged\t" << file.string() << "\t" << why << "\n";
        ++problems;
        continue;
      }
      // The name inside the journal decides whose work it is, not the folder the file lies in. It
      // has to match the pupil's name exactly.
      const auto p = pupils.find(j.pupil);
      if (p == pupils.end()) {
        // Counted per name, so ten files of one missing pupil are one unknown name in the total,
        // though each file gets its own line.
        ++unknown[j.pupil];
        std::cout << "unknown\t" << (j.pupil.empty() ? "(no name)" : j.pupil) << "\t" << file.string() << "\n";
        continue;
      }
      // The id is made from the journal's bytes and not from its path, so moving or renaming a
      // file does not change it.
      const std::string id = "import-" + HashSecret(text).substr(0, 32);
      // A journal without a usable date is entered as started now.
      switch (store.Import(c.id, p->second, id, DateMs(j.date, NowMs()), SplitLines(text))) {
        case Store::Imported::Added:
          ++added;
          break;
        // Work that is already stored is no error, so the same folders can be imported again.
        case Store::Imported::Present:
          ++present;
          break;
        case Store::Imported::Clash:
          std::cout << "clash\t" << file.string() << "\t" << id << " holds other work; not imported\n";
          ++clashes;
          break;
      }
    }
  }
  std::cout << added << " added, " << present << " already there, " << unknown.size() << " unknown name"
            << (unknown.size() == 1 ? "" : "s") << ", " << problems << " damaged";
  if (clashes) std::cout << ", " << clashes << " clash" << (clashes == 1 ? "" : "es");
  if (links) std::cout << ", " << links << " symlink" << (links == 1 ? "" : "s") << " skipped";
  std::cout << "\n";
  // Unknown names, damaged files and clashes give exit code 1; files already present and skipped
  // links do not.
  return unknown.empty() && problems == 0 && clashes == 0 ? 0 : 1;
}

// The LL makes this 64 bits wide, and products with it too: 300 days is 25,920,000,000 ms, more
// than 32 bits can hold.
constexpr int64_t DayMs = 24LL * 3600 * 1000;
// Work a pupil added to this recently stays, whatever the date says.
constexpr int64_t KeepDays = 300;

// The daily purge, which a wrong clock must not turn into the loss of a
// year: a dead RTC battery, a restored VM or a bad NTP answer all jump ahead.
void AutomaticPurge(Store& store) {
  try {
    const int64_t now = NowMs();
    // Two limits work together: a session goes only if it began before the school year, and recent
    // work of a pupil added after keepSince stays.
    const int64_t before = SchoolYearStartMs(now), keepSince = now - KeepDays * DayMs;
    const int logins = store.ForgetUnusedLogins();
    if (logins > 0) std::cerr << "weegklas: signed out " << logins << " devices unused for 400 days" << std::endl;
    // With true as last argument Purge only counts. When there is nothing to delete, the clock
    // need not be judged and nothing is logged.
    if (store.Purge(before, keepSince, true) == 0) return;
    const int64_t newest = store.NewestLineMs();
    // New lines are the evidence for the clock. With the newest line from Friday 15:00, a purge on
    // Sunday is put off, as the clock is then over a day ahead; once pupils have worked again it
    // can go through.
    if (now > newest + DayMs) {
      std::cerr << "weegklas: no automatic purge: the clock (" << IsoTime(now)
                << ") is more than a day ahead of the newest line in the store (" << IsoTime(newest)
                << "); weegklas purge does it by hand" << std::endl;
      return;
    }
    const int n = store.Purge(before, keepSince);
    std::cerr << "weegklas: purged " << n << " sessions of an earlier school year" << std::endl;
  } catch (const std::exception& e) {
    // The error ends here as a line in the log, so a failed purge does not reach the server that
    // called it.
    std::cerr << "weegklas: purge failed: " << e.what() << std::endl;
  }
}

// On a terminal the answer typed; elsewhere only --yes agrees.
bool Confirmed(const Args& a, const std::string& question) {
  // Tested first, so that with --yes neither a terminal nor an answer is needed.
  if (a.flags.count("--yes")) return true;
  // Without a terminal the question would read whatever is piped in, so the command refuses
  // instead.
  if (!isatty(STDIN_FILENO)) throw Refusal(2, question + " Not on a terminal: add --yes to go ahead.");
  std::cerr << question << " Go ahead? (j/n) " << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  // Anything else, an empty line or the end of input included, means no.
  return answer == "yes" || answer == "ja" || answer == "j" || answer == "y";
}

// Finds the page's folder from where the program itself lies, so that serve works from any current
// folder.
std::string DefaultWebDir(const char* argv0) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The link names the running program however it was called; argv[0] serves only if the link
  // cannot be read. For /usr/bin/weegklas, here is /usr/bin and installed is /usr/share/weeg/web.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path here = ec ? fs::path(argv0).parent_path() : self.parent_path();
  // The installed page first, so that an installed server never takes a
  // stray web/ one or two folders above its bin/; then a build tree's.
  const fs::path installed = here.parent_path() / "share" / "weeg" / "web";
  for (const fs::path& candidate :
       {installed, here / "web", here.parent_path() / "web", here.parent_path().parent_path() / "web"}) {
    // A folder counts only if it holds index.html, so an empty web folder is passed over.
    if (fs::is_regular_file(candidate / "index.html", ec)) return candidate.string();
  }
  // With no page anywhere, the installed place is returned, and serve names it in its warning.
  return installed.string();
}

// Runs one command and returns the exit code; refusals leave by exception. The tests go from
// narrow to wide: "teacher password" has to come before plain "teacher", which treats whatever is
// left as "add".
int Run(const Args& a, const char* argv0) {
  const auto& w = a.words;
  const std::string command = w.empty() ? "" : w[0];
  // n counts the command itself: "teacher password NAME" needs 3. Calling it first is what makes
  // the later w[1], w[2] and so on valid.
  const auto want = [&](size_t n, const char* form) {
    if (w.size() < n) throw Refusal(2, std::string("usage: weegklas ") + form);
  };
  // Answered before the store is opened, so it works without one.
  if (command == "routes") {
    for (const std::string& line : App::RouteLines()) std::cout << line << "\n";
    return 0;
  }
  // Handled before the store is opened below, because restore puts another file in its place.
  if (command == "restore") {
    want(2, "restore FILE");
    StoreConfig config = ConfigFrom(a, command);
    // Over the store found, or a new one only where --data says.
    std::error_code ec;
    const auto target = std::filesystem::path(config.dataDir) / config.file;
    // Without --data or --db a missing store is refused, so that a copy is not restored into a
    // folder nobody chose.
    if (!config.create && config.dbUrl.empty() && !std::filesystem::exists(target, ec))
      throw Refusal(1, "there is no store in " + target.string() + " (" + config.lookedIn +
                           "); give --data DIR to restore into a new one");
    // Before Restore writes, so that the restored file belongs to the user the server runs as.
    BecomeOwnerOf(config);
    const std::string kept = Store::Restore(config, w[1]);
    std::cout << "restored " << w[1];
    // kept is empty when there was no store to set aside.
    if (!kept.empty()) std::cout << " (the store before it is kept as " << kept << ")";
    std::cout << "\n";
    return 0;
  }
  StoreConfig config = ConfigFrom(a, command);
  // serve stays the user it was started as; each other command that reaches this point switches
  // before it opens the store.
  if (command != "serve") BecomeOwnerOf(config);
  // Declared before the store, so it is destroyed after it: the lock is held until the store is
  // closed.
  std::unique_ptr<ServerLock> serving;
  if (command == "serve") serving = std::make_unique<ServerLock>(config);
  // A request waits for the database on its thread: one connection each,
  // for the network threads and the pools' (AppOptions).
  if (command == "serve") config.connections = std::max(1, std::atoi(Option(a, "--threads", "4").c_str())) + 4;
  Store store(config);
  if (command == "serve") {
    ServerOptions o;
    o.listen = Option(a, "--listen", o.listen);
    o.tlsCert = Option(a, "--tls-cert");
    o.tlsKey = Option(a, "--tls-key");
    // True when exactly one of the two is given; a certificate is no use without its key, nor a
    // key without its certificate.
    if (o.tlsCert.empty() != o.tlsKey.empty()) throw Refusal(2, "--tls-cert and --tls-key go together");
    o.trustedProxy = Option(a, "--trusted-proxy");
    // atoi gives 0 for text that is no number, and max makes that 1. The number of connections
    // above is worked out from the same option, so the two have to change together.
    o.threads = std::max(1, std::atoi(Option(a, "--threads", "4").c_str()));
    // Its defaults are 2 password threads and 2 work threads, the 4 added to the connections
    // above: 4 network threads make 8 connections. More pool threads here would need more
    // connections there.
    AppOptions ao;
    ao.webDir = Option(a, "--web", DefaultWebDir(argv0));
    ao.publicUrl = PublicUrl(Option(a, "--public-url"));
    // Only a warning: the server starts all the same.
    if (!std::filesystem::is_regular_file(std::filesystem::path(ao.webDir) / "index.html")) {
      std::cerr << "weegklas: no page in " << ao.webDir << " (make web builds it; or give --web DIR)\n";
    }
    ao.school = SchoolConfig(a);
    store.ListenAcrossProcesses();
    App app(store, ao);
    // The callbacks hold app and store by reference, so both must live until Serve returns. Its
    // result is the exit code.
    return Serve(
        o, [&app](const Request& r, const std::function<void(Reply)>& done) { app.Handle(r, done); },
        [&store] { AutomaticPurge(store); }, [&app] { app.Stop(); });
  }
  // Empty when there is no second word, so the comparisons below need no check of the length.
  const std::string sub = w.size() > 1 ? w[1] : "";
  if (command == "teacher" && sub == "password") {
    // Checked before the password is read, so a missing name is reported without asking for one.
    want(3, "teacher password NAME");
    store.SetPassword(CommandLine(), w[2], ReadPassword());
    std::cout << "new password for " << w[2] << "\n";
    return 0;
  }
  if (command == "teacher" && sub == "remove") {
    want(3, "teacher remove NAME [--classes-to TEACHER]");
    // Without --classes-to the store gets an empty name, and decides what that means for the
    // teacher's classes.
    store.RemoveAccount(CommandLine(), w[2], Option(a, "--classes-to"));
    std::cout << "removed " << w[2] << "\n";
    return 0;
  }
  // "admin add NAME" is taken too and does the same as "teacher add NAME --admin".
  if (command == "teacher" || command == "admin") {
    want(3, "teacher add NAME [--admin]");
    if (w[1] != "add") throw Refusal(2, "usage: weegklas teacher add|password|remove NAME");
    const bool admin = command == "admin" || a.flags.count("--admin");
    store.AddAccount(w[2], ReadPassword(), admin ? "admin" : "teacher");
    return 0;
  }
  if (command == "class" && sub == "rename") {
    want(4, "class rename CLASS NEW");
    store.RenameClass(CommandLine(), NeedClass(store, w[2]).id, w[3]);
    std::cout << "class " << w[2] << " is now " << w[3] << "\n";
    return 0;
  }
  if (command == "class" && sub == "remove") {
    want(3, "class remove CLASS [--yes]");
    const ClassInfo c = NeedClass(store, w[2]);
    // Fetched for the question, so the admin sees how much would go before answering.
    const auto size = store.SizeOf(c.id);
    // Unlike Confirmed, this also reads an answer from a pipe, so a script may send "j" instead of
    // giving --yes.
    if (!a.flags.count("--yes")) {
      std::cerr << "Remove class " << c.name << " with its " << size.pupils << " pupils and their " << size.sessions
                << " sessions, for good? (j/n) " << std::flush;
      std::string answer;
      std::getline(std::cin, answer);
      if (!isatty(STDIN_FILENO)) std::cerr << "\n";  // a terminal echoes the answer's line break
      if (answer != "j" && answer != "J" && answer != "ja" && answer != "y" && answer != "yes") {
        std::cerr << "nothing removed\n";
        // A refusal by the admin gives exit code 1, so a script can tell it from a removal.
        return 1;
      }
    }
    // The message uses the counts of the removal itself, as the class may have changed while the
    // question stood open.
    const auto removed = store.RemoveClass(CommandLine(), c.id);
    std::cout << "removed class " << c.name << " with " << removed.pupils << " pupils and " << removed.sessions
              << " sessions\n";
    return 0;
  }
  if (command == "class" && (sub == "pause" || sub == "resume")) {
    want(3, "class pause|resume CLASS");
    const ClassInfo c = NeedClass(store, w[2]);
    // One call for both commands: true holds the class, false lets it go on.
    store.SetPaused(c.id, sub == "pause");
    std::cout << "class " << c.name << (sub == "pause" ? " is paused" : " goes on") << "\n";
    return 0;
  }
  if (command == "class") {
    want(4, "class add TEACHER CLASS");
    if (w[1] != "add") throw Refusal(2, "usage: weegklas class add|rename|remove|pause|resume ...");
    store.AddClass(w[2], w[3]);
    return 0;
  }
  if (command == "pupil" && sub == "move") {
    want(5, "pupil move CLASS NAME NEWCLASS");
    const ClassInfo from = NeedClass(store, w[2]);
    const ClassInfo to = NeedClass(store, w[4]);
    // The pupil is looked for in the named class only, so someone of the same name in another
    // class is not moved by mistake.
    std::optional<PupilInfo> pupil;
    for (const auto& p : store.Pupils(from.id))
      if (p.name == w[3]) pupil = p;
    if (!pupil) throw Refusal(404, "there is no pupil " + w[3] + " in class " + from.name);
    store.MovePupil(CommandLine(), pupil->id, to.id);
    std::cout << w[3] << " is now in class " << to.name << "\n";
    return 0;
  }
  if (command == "pupil") {
    want(4, "pupil add CLASS NAME...");
    if (w[1] != "add") throw Refusal(2, "usage: weegklas pupil add|move ...");
    const ClassInfo c = NeedClass(store, w[2]);
    // Every word from the fourth on is a name, so a name with a space in it has to be quoted in
    // the shell.
    for (const auto& p : store.AddPupils(c.id, std::vector<std::string>(w.begin() + 3, w.end()))) {
      std::cout << p.name << "\t" << ShowCode(p.code) << "\n";
    }
    return 0;
  }
  if (command == "sessions") {
    want(2, "sessions CLASS");
    for (const auto& s : store.Sessions(NeedClass(store, w[1]).id)) {
      // Whole seconds, rounded down; the minutes do not turn into hours. 754,900 ms is 754 s, so
      // "12:34", and an hour and a half is "90:00".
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
    // Written as stored, without a line break added, so that the output can be saved and replayed.
    std::cout << *text;
    return 0;
  }
  if (command == "scores") {
    want(2, "scores CLASS [--dat FILE]");
    // The list as the bytes of the score file: decoded here for the listing, but written by --dat
    // as they are.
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
      // Writes are buffered, so a full disk may show only at the flush. A file that could not be
      // opened is caught here too, as the stream has then already failed.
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
    // The first column is the subject, which is what the place command takes.
    for (const auto& p : store.WaitingPupils())
      std::cout << p.subject << "\t" << p.name << "\t" << IsoTime(p.sinceMs) << "\n";
    return 0;
  }
  if (command == "place") {
    want(3, "place SUBJECT CLASS");
    // False means that no such pupil is waiting, for instance because they have already been
    // placed.
    if (!store.PlaceWaitingPupil(w[1], NeedClass(store, w[2]).id)) throw Refusal(404, "no pupil " + w[1] + " waits");
    return 0;
  }
  if (command == "import") {
    want(2, "import DIR... --class CLASS");
    // Tested here, so that a forgotten --class gives the usage and not a message about a class
    // without a name.
    if (Option(a, "--class").empty()) throw Refusal(2, "usage: weegklas import DIR... --class CLASS");
    return Import(store, a);
  }
  if (command == "purge") {
    const int64_t now = NowMs();
    // The same two limits as the daily purge, but without its test of the clock, since an admin is
    // asked before anything goes.
    int64_t before = SchoolYearStartMs(now), keepSince = now - KeepDays * DayMs;
    const std::string day = Option(a, "--before");
    if (!day.empty()) {
      std::tm tm{};
      const char* end = strptime(day.c_str(), "%Y-%m-%d", &tm);
      // end has to be at the end of the text: a day with anything after it is refused, not cut
      // short.
      if (!end || *end) throw Refusal(2, "--before takes YYYY-MM-DD");
      // Midnight UTC at the start of that day, the same zone in which the messages below show it.
      before = static_cast<int64_t>(timegm(&tm)) * 1000;
      // The largest value there is, so it lies after any work and the rule for recent work no
      // longer counts.
      keepSince = INT64_MAX;  // the day given is the admin's own choice
    }
    // Counts first, for the question. With nothing to delete none is asked, so an empty purge also
    // works without a terminal.
    const int n = store.Purge(before, keepSince, true);
    if (n > 0 && !Confirmed(a, std::to_string(n) + " sessions begun before " + IsoTime(before) + " will be deleted.")) {
      std::cout << "nothing deleted\n";
      return 1;
    }
    std::cout << store.Purge(before, keepSince) << " sessions deleted (begun before " << IsoTime(before) << ")\n";
    return 0;
  }
  if (command == "assign") {
    want(2, "assign CLASS ... --due YYYY-MM-DD");
    const ClassInfo c = NeedClass(store, w[1]);
    Assignment as;
    // Reads an option as a whole number from 0 to 1000. The empty text is tested apart, as strtol
    // would stop at its end and look successful; "3x" is refused because end then points at the x.
    const auto number = [&](const char* name) {
      const std::string v = Option(a, name);
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 0 || n > 1000) throw Refusal(2, std::string(name) + " takes a number");
      return static_cast<int>(n);
    };
    // count gives 0 or 1 for each, so the sum is the number of goals given, and exactly one is
    // allowed.
    const int goals = a.options.count("--times") + a.options.count("--score") + a.options.count("--quiz") +
                      a.options.count("--level");
    if (goals != 1) throw Refusal(2, "give one of --times, --score, --quiz, --level");
    if (a.options.count("--times") || a.options.count("--score")) {
      if (!a.options.count("--exercise")) throw Refusal(2, "--times and --score go with --exercise N");
      as.exercise = number("--exercise");
      as.kind = a.options.count("--times") ? "times" : "score";
      as.goal = number(as.kind == "times" ? "--times" : "--score");
    } else {
      // The one goal left is a quiz or a level; an --exercise given with it is not used.
      as.kind = a.options.count("--quiz") ? "quiz" : "level";
      as.goal = number(as.kind == "quiz" ? "--quiz" : "--level");
    }
    as.due = Option(a, "--due");
    if (as.due.empty()) throw Refusal(2, "--due YYYY-MM-DD is needed");
    // Today in the zone that Main has set, so around midnight the date is the school's and not
    // that of UTC.
    as.from = Option(a, "--from", LocalText(NowMs(), "%Y-%m-%d"));
    const std::string names = Option(a, "--pupils");
    // Without names as.pupils stays empty, which stands for the whole class.
    if (!names.empty()) {
      const auto pupils = store.Pupils(c.id);
      std::stringstream list(names);
      // Splits at the commas and trims nothing: in "A, B" the second name would begin with a space
      // and not be found.
      for (std::string name; std::getline(list, name, ',');) {
        const auto it = std::find_if(pupils.begin(), pupils.end(), [&](const PupilInfo& p) { return p.name == name; });
        // One unknown name refuses the whole assignment, as nothing has been stored yet.
        if (it == pupils.end()) throw Refusal(404, "there is no pupil " + name + " in class " + c.name);
        as.pupils.push_back(it->id);
      }
    }
    // Done when all the fields are filled in and before the store sees them; the dates have not
    // been looked at until here.
    CheckAssignment(as);
    store.AddAssignment(c.id, as);
    std::cout << "assigned " << AssignmentText(as) << " to " << (names.empty() ? "class " + c.name : names) << ", from "
              << as.from << " to " << as.due << "\n";
    return 0;
  }
  if (command == "assignments") {
    want(2, "assignments CLASS");
    const ClassInfo c = NeedClass(store, w[1]);
    const auto all = store.Assignments(c.id);
    // Leaves before the replays below, which are the costly part of this command.
    if (all.empty()) return 0;
    ReplayService replays;
    // Progress is worked out anew from the class's sessions, not read from the assignments.
    const auto report = replays.Class(store, c);
    const auto pupils = store.Pupils(c.id);
    const auto sessions = store.Sessions(c.id);
    // The day against which ProgressOf judges what is late, in local time like the assignment's
    // own dates.
    const std::string today = LocalText(NowMs(), "%Y-%m-%d");
    const auto yes = [](bool b) { return b ? "yes" : "no"; };
    for (const Assignment& as : all) {
      const std::string what = AssignmentText(as) + " by " + as.due;
      for (const AssignmentProgress& p : ProgressOf(*report, pupils, sessions, as, today)) {
        std::cout << p.pupil->name << "\t" << what << "\t" << yes(p.done) << "\t" << yes(p.started) << "\t"
                  << yes(p.late) << "\n";
      }
    }
    return 0;
  }
  if (command == "backup") {
    want(2, "backup FILE");
    store.Backup(w[1]);
    std::cout << "backup in " << w[1] << "\n";
    return 0;
  }
  // Reached by an unknown command and by none at all.
  std::cerr << Usage;
  return 2;
}

}  // namespace

// Prepares all that Run relies on, in a fixed order, and turns each kind of failure into a message
// and an exit code.
int Main(int argc, char** argv) {
  Args args;
  std::string error;
  if (!ParseArgs(argc, argv, &args, &error)) {
    std::cerr << "weegklas: " << error << "\n" << Usage;
    return 2;
  }
  // Help and version come before the config file is read, so they work even when that file is
  // wrong.
  if (args.flags.count("--help")) {
    std::cout << Usage;
    return 0;
  }
  if (args.flags.count("--version")) {
    std::cout << "weegklas " << WEEG_VERSION << "\n";
    return 0;
  }
  // Must come before ReadConfig, which puts the file's data and db under the same keys; afterwards
  // the two could not be told apart.
  if (args.options.count("--data") || args.options.count("--db")) args.explicitData = true;
  try {
    args.configFile = ReadConfig(&args);
  } catch (const Refusal& r) {
    std::cerr << "weegklas: " << r.what() << "\n";
    // Whatever is wrong with the config file counts as wrong usage, so the status is not looked at
    // here.
    return 2;
  }
  // Before any thread: every time a teacher reads is in this zone.
  if (const std::string zone = Option(args, "--time-zone"); !zone.empty()) {
    // The C library does not report an unknown zone but falls back to UTC, so a misspelt name has
    // to be caught here.
    if (!KnownTimeZone(zone)) {
      std::cerr << "weegklas: " << zone << " is no time zone this system knows (such as Europe/Amsterdam)\n";
      return 2;
    }
    // The environment is shared by the whole process, and changing it while other threads read it
    // is not allowed.
    setenv("TZ", zone.c_str(), 1);
  }
  // Called without --time-zone as well, so that the system's own zone is loaded before threads
  // start.
  tzset();
  // libsodium has to be initialised before it is used, so this comes before any command can touch
  // a password.
  if (!StartSecrets()) {
    std::cerr << "weegklas: libsodium cannot start\n";
    return 1;
  }
  try {
    return Run(args, argv[0]);
  } catch (const Refusal& r) {
    std::cerr << "weegklas: " << r.what() << "\n";
    // The other statuses are HTTP ones such as 404, which do not fit an exit code, so they all
    // become 1.
    return r.status == 2 ? 2 : 1;
  } catch (const DbError& e) {
    std::cerr << "weegklas: " << e.what() << "\n";
    // Exit code 3 sets a store that is too new for this program apart from other database errors,
    // so a script can tell them apart.
    return e.fault == DbFault::TooNew ? 3 : 1;
  } catch (const std::exception& e) {
    std::cerr << "weegklas: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace klas
