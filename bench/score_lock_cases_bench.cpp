// The score list's lock when someone meddles with it, in a shared sticky
// folder: rounds of games saving side by side with the lock file's name
// taken by a link or a folder, or the lock held by an outsider all along.
// Per case: scores kept, scores told lost (the program's message, which a
// journal notes as "l N"), scores lost without a word, and the longest run
// of one game (which holds the lock's wait). "stopped" is a program
// stopped (SIGSTOP) while it holds the lock, as in the middle of its save.
//   score_lock_cases_bench [ROUNDS [GAMES [CASE...]]]
//   (default 30 rounds of 10 games; plain link folder held; also stopped)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/record_file.h"
#include "tests/score_stress.h"

namespace {

struct Tally {
  int kept = 0, told = 0, silent = 0, failedRuns = 0;
  double longestS = 0;
};

// The program to try: WEEG from the environment (an older build, for a
// before-and-after), else this build's.
std::string Binary() {
  const char* other = std::getenv("WEEG");
  return other != nullptr && *other != 0 ? other : WEEG_BINARY;
}

bool Contains(const std::string& path, const std::string& text) {
  const std::vector<uint8_t> bytes = score_stress::FileBytes(path);
  return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
}

void PlayRound(const std::string& dir, int round, int games, Tally& tally) {
  score_stress::PutFile(dir + "/WEEGFILE.DAT", score_stress::EmptyList());
  struct Game {
    std::string name, journal;
    pid_t pid;
    std::chrono::steady_clock::time_point start;
  };
  std::vector<Game> running;
  for (int game = 1; game <= games; ++game) {
    Game g;
    g.name = "R" + std::to_string(round) + "G" + std::to_string(game);
    g.journal = dir + "/../" + g.name + ".weeglog";
    // Esc answers the message when there is one, and is only a beep on the
    // title screen when there is none.
    std::string keys = score_stress::GameKeys(g.name);
    keys.insert(keys.size() - 2, "{Esc}");
    g.start = std::chrono::steady_clock::now();
    g.pid = score_stress::Start({Binary(), "--headless", "--data-dir", dir, "--record", g.journal, "--keys", keys});
    running.push_back(g);
  }
  std::set<std::string> inList;
  std::vector<double> seconds;
  for (Game& g : running) {
    if (g.pid == 0 || score_stress::Finish(g.pid) != 0) ++tally.failedRuns;
    tally.longestS =
        std::max(tally.longestS, std::chrono::duration<double>(std::chrono::steady_clock::now() - g.start).count());
  }
  const std::vector<uint8_t> bytes = score_stress::FileBytes(dir + "/WEEGFILE.DAT");
  ScoreList list;
  if (DecodeScoreFile(bytes.data(), bytes.size(), list)) {
    for (const ScoreEntry& entry : list) inList.insert(std::string(ScoreName(entry)));
  }
  for (const Game& g : running) {
    if (inList.count(g.name) != 0) {
      ++tally.kept;
    } else if (Contains(g.journal, "\nl ") || Contains(g.journal, "\nw 1")) {
      ++tally.told;
    } else {
      ++tally.silent;
    }
    unlink(g.journal.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  const int games = argc > 2 ? std::atoi(argv[2]) : 10;
  std::vector<std::string> cases;
  for (int i = 3; i < argc; ++i) cases.push_back(argv[i]);
  if (cases.empty()) cases = {"plain", "link", "folder", "held"};
  if (rounds < 1 || games < 1 || games > ScoreEntryCount) {
    std::fprintf(stderr, "usage: %s [ROUNDS [GAMES (1-12) [plain|link|folder|held|stopped...]]]\n", argv[0]);
    return 2;
  }
  std::string base = (std::filesystem::temp_directory_path() / "weeg-lock-cases-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const char* wait = std::getenv("WEEG_LOCK_WAIT_MS");
  std::printf("lock wait bound: %s ms\n", wait != nullptr ? wait : "10000");
  bool sound = true;
  for (const std::string& c : cases) {
    const std::string dir = base + "/" + c;
    mkdir(dir.c_str(), 01777);
    chmod(dir.c_str(), 01777);
    const std::string lock = dir + "/.WEEGFILE.DAT.lock";
    int holder = -1;
    pid_t stopped = 0;
    if (c == "link") {
      symlink("/nonexistent/elsewhere", lock.c_str());
    } else if (c == "folder") {
      mkdir(lock.c_str(), 0755);
    } else if (c == "held") {
      holder = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (holder < 0 || flock(holder, LOCK_EX) != 0) {
        std::perror("holding the lock");
        return 1;
      }
    } else if (c == "stopped") {
      stopped = fork();
      if (stopped == 0) {
        SetDataDirectory(dir, nullptr);
        const RecordFileLock lock(ScoreFileName);
        raise(SIGSTOP);
        _exit(lock.Held() ? 0 : 1);
      }
      int status = 0;
      if (stopped < 0 || waitpid(stopped, &status, WUNTRACED) != stopped || !WIFSTOPPED(status)) {
        std::perror("stopping a holder");
        return 1;
      }
    } else if (c != "plain") {
      std::fprintf(stderr, "unknown case '%s'\n", c.c_str());
      return 2;
    }
    Tally tally;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 1; round <= rounds; ++round) PlayRound(dir, round, games, tally);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (holder >= 0) close(holder);
    if (stopped > 0) {
      kill(stopped, SIGKILL);
      waitpid(stopped, nullptr, 0);
    }
    const int total = rounds * games;
    std::printf(
        "%-6s %d x %d games: %d kept, %d lost with the program's message, %d lost without a word, "
        "%d runs failed; longest game %.2f s; %.1f s in all\n",
        c.c_str(), rounds, games, tally.kept, tally.told, tally.silent, tally.failedRuns, tally.longestS, s);
    if (tally.silent != 0 || tally.failedRuns != 0) sound = false;
  }
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return sound ? 0 : 1;
}
