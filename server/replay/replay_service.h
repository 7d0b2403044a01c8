// Every replay the server needs, made once per stored length: a session's
// journal replayed with the program itself, kept under its id with the line
// count it was made from (a longer journal is replayed again, so what is
// shown never disagrees with what is stored). From a session's replay come
// the class's overview, a wrong step's picture and the moments of the wrong
// steps for "Volgende fout". Replays run on a pool of a thread per core,
// each a run of the program of its own: a class being built makes another
// class's warm overview wait for nothing.
#pragma once
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "report/report.h"
#include "report/skills.h"
#include "report/thread_pool.h"
#include "server/store/store.h"

namespace klas {

// One class's sessions, pupils and mistakes at one moment; pupils and
// mistakes point into sessions.
struct ClassReport {
  std::vector<report::Session> sessions;
  std::vector<report::Pupil> pupils;
  std::vector<report::ClassMistake> mistakes;
  std::vector<std::string> sessionIds;  // beside sessions
  std::vector<int> sessionLines;
  // Beside pupils: worked out from the replays with the skill model of
  // skillModel, never stored.
  std::vector<report::PupilMastery> mastery;
  int skillModel = 0;
  const report::Pupil* PupilById(const std::string& publicId) const;
  const report::PupilMastery* MasteryById(const std::string& publicId) const;
  // The index of a session, or -1.
  int SessionIndex(const std::string& id) const;
};

class ReplayService {
 public:
  explicit ReplayService(unsigned threads = 0);  // 0: one per core

  std::shared_ptr<const ClassReport> Class(Store& store, const ClassInfo& c);
  // One session as stored now (its steps hold the wrong steps' moments).
  std::shared_ptr<const report::Session> Session(Store& store, const ClassInfo& c, const SessionInfo& info);
  // A wrong step's screen as PNG: its session replayed again with screens
  // kept (pictures are made only for the examples a teacher opens).
  std::string Picture(Store& store, const ClassInfo& c, const std::string& sessionId, size_t step);

 private:
  using Made = std::shared_future<std::shared_ptr<const report::Session>>;
  struct Replayed {
    int lines = -1;
    int64_t classId = 0;
    Made session;
  };
  // The replay of info as stored, started on the pool unless it is cached.
  Made Replay(Store& store, const ClassInfo& c, const SessionInfo& info);

  report::ThreadPool pool_;
  std::mutex mutex_;  // the maps only: never held while a replay runs
  std::map<std::string, Replayed> sessions_;
  struct Built {
    std::vector<std::pair<std::string, int>> key;
    int skillModel = 0;
    std::shared_ptr<const ClassReport> report;
  };
  std::map<int64_t, Built> classes_;
  std::map<std::pair<std::string, int>, std::map<size_t, std::string>> pictures_;  // by session and lines
};

}  // namespace klas
