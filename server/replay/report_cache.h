// The dashboard's report of a class: every stored journal replayed with the
// program itself, once per length. A session's replay is kept under its id
// with the line count it was made from, so a longer journal is replayed
// again and what is shown never disagrees with what is stored.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "report/report.h"
#include "report/skills.h"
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

class ReportCache {
 public:
  std::shared_ptr<const ClassReport> Class(Store& store, const ClassInfo& c);
  // A wrong step's screen as PNG: its session replayed again with screens
  // kept (pictures are made only for the examples a teacher opens).
  std::string Picture(Store& store, const ClassInfo& c, const std::string& sessionId, size_t step);

 private:
  struct Replayed {
    int lines = 0;
    int64_t classId = 0;
    std::shared_ptr<const report::Session> session;
  };
  std::shared_ptr<const report::Session> Replay(Store& store, const ClassInfo& c, const SessionInfo& info,
                                                bool pictures, int* lines);

  std::mutex mutex_;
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
