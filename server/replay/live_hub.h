// The class live: a tile per pupil, kept from the learning events of each
// live session, which the program replays in this process (a run of its
// own) as the lines come in, given only the new ones; pushed to the teachers' event streams on every change. It
// also hands a session's lines to a teacher who looks along (meekijken) and
// tells the pupil's page that a teacher looks. News of lines comes from the
// store (and, with PostgreSQL, from the other processes through it).
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "report/live.h"
#include "server/http/http_server.h"
#include "server/store/store.h"

namespace klas {

// "3 fouten op rij of 2 minuten geen toets", as the class has set it.
std::string HelpRuleText(const report::HelpRule& rule);

class LiveHub {
 public:
  explicit LiveHub(Store& store);
  ~LiveHub();
  LiveHub(const LiveHub&) = delete;
  LiveHub& operator=(const LiveHub&) = delete;

  // The class's tiles, all at once, then each change, for as long as the
  // stream is open.
  void WatchClass(const ClassInfo& c, const std::shared_ptr<Sink>& sink);
  // One session's journal (the lines so far, then each batch as it comes),
  // for a teacher who looks along with the pupil.
  void WatchSession(const ClassInfo& c, const std::string& sessionId, const std::string& pupilPublicId,
                    const std::shared_ptr<Sink>& sink);
  // The pupil's page: told whether a teacher looks along now.
  void WatchWatched(const std::string& pupilPublicId, const std::shared_ptr<Sink>& sink);

  // The pupil's mastery before a session (class id, pupil, session), from
  // which its tile's skills go on; without it they start from the priors.
  using History = std::function<std::optional<report::PupilMastery>(int64_t, const std::string&, const std::string&)>;
  void SetHistory(History history) { history_ = std::move(history); }
  // A tile as the stream sends it (JSON), for tests of its words.
  // goneSinceMs: the pupil's page went away then (0: it is there).
  static std::string TileJson(const std::string& pupilPublicId, const std::string& name, const std::string& session,
                              const report::LiveTile& tile, int64_t quietMs, bool live, int64_t goneSinceMs = 0,
                              const report::HelpRule& rule = {});

 private:
  struct Follow;
  struct Class;
  void News(const LineNews& n);
  void Run();  // the hub's thread: news, feeding the replays, the clock
  void Feed(Follow& f);
  void Start(Follow& f);
  void Stop(Follow& f);
  void Replay(Follow* f);  // the replay's thread
  void SendTiles(int64_t classId, bool all, const std::shared_ptr<Sink>& only = nullptr);
  void SendWatched(const std::string& pupilPublicId);
  std::string TileOf(const Follow& f, int64_t nowMs);
  int64_t GoneSinceMs(const Follow& f, int64_t nowMs) const;
  static std::string WithLines(std::string tile, int lines);  // how far the replay is

  Store& store_;
  History history_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<LineNews> news_;
  std::map<std::string, std::unique_ptr<Follow>> follows_;  // by session
  std::map<int64_t, std::unique_ptr<Class>> classes_;
  std::map<std::string, std::vector<std::weak_ptr<Sink>>> watchedSinks_;  // by pupil
  std::map<std::string, int64_t> pageGoneMs_;                             // by pupil: when the page's last stream ended
  std::thread thread_;
};

// Each new batch of a class's journal lines, told to the dashboard's
// streams of that class as "event: line".
class ClassLines {
 public:
  explicit ClassLines(Store& store);
  void Watch(int64_t classId, const std::shared_ptr<Sink>& sink);

 private:
  std::mutex mutex_;
  std::map<int64_t, std::vector<std::weak_ptr<Sink>>> sinks_;
};

}  // namespace klas
