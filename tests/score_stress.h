// Games saving side by side: rounds of headless weeg processes that each end
// a game with 5 points and their own name, all into one score-list folder.
// Shared by the test and the benchmark.
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "game/score_entry.h"

extern char** environ;

namespace score_stress {

// At 12:00 level 1 poses -8 + 4x = -7 + 3x; these keys build x = 1 (5 points),
// end the game with Esc, type the name and leave through the menu.
inline std::string GameKeys(const std::string& name) {
  std::string keys = "{Enter}{Enter}4{Enter}{Enter}1{Enter}{wait 100}{Down}";
  for (int i = 0; i < 2; ++i) keys += "{wait 300}{Down}";
  keys += "{wait 1000}{Left}{wait 300}{End}{wait 3000}{Tab}{wait 200}{Down}";
  for (int i = 0; i < 5; ++i) keys += "{wait 300}{Down}";
  keys += "{wait 1000}{Right}{wait 300}{End}{wait 5000}{Esc}";
  return keys + "{wait 8000}" + name + "{Enter}{wait 3000}x9";
}

constexpr uint16_t GameScore = 5;

// Twelve entries of 0 points, which every game beats.
inline std::vector<uint8_t> EmptyList() {
  ScoreList list = DefaultScoreList();
  for (ScoreEntry& entry : list) {
    entry.Score = 0;
    SetScoreName(entry, "leeg");
  }
  std::vector<uint8_t> bytes(ScoreFileBytes);
  EncodeScoreFile(list, bytes.data());
  return bytes;
}

inline bool PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts a program with its arguments (stdout and stderr kept); 0 on failure.
inline pid_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

// Exit status, or -1 when it did not exit normally.
inline int Finish(pid_t pid) {
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Round {
  int failedRuns = 0;   // games that did not end with status 0
  int savedScores = 0;  // of the games' names, how many the list holds
};

// One round: a fresh list of 0 points in dir, then the games all at once,
// each saving under "R<round>G<game>".
inline Round PlayRound(const std::string& weeg, const std::string& dir, int round, int games) {
  Round result;
  PutFile(dir + "/WEEGFILE.DAT", EmptyList());
  std::vector<pid_t> pids;
  std::set<std::string> names;
  for (int game = 1; game <= games; ++game) {
    const std::string name = "R" + std::to_string(round) + "G" + std::to_string(game);
    names.insert(name);
    pids.push_back(Start({weeg, "--headless", "--data-dir", dir, "--keys", GameKeys(name)}));
  }
  for (const pid_t pid : pids) result.failedRuns += pid == 0 || Finish(pid) != 0;
  const std::vector<uint8_t> bytes = FileBytes(dir + "/WEEGFILE.DAT");
  ScoreList list;
  if (!DecodeScoreFile(bytes.data(), bytes.size(), list)) return result;
  for (const ScoreEntry& entry : list) {
    if (entry.Score == GameScore && names.erase(std::string(ScoreName(entry))) == 1) ++result.savedScores;
  }
  return result;
}

}  // namespace score_stress
