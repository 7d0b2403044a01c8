// The class live: a tile per pupil, kept from the learning events of each
// live session, which a process of its own replays (weegklas learn) as the
// lines come in; pushed to the teachers' event streams on every change. It
// also hands a session's lines to a teacher who looks along (meekijken) and
// tells the pupil's page that a teacher looks. News of lines comes from the
// store (and, with PostgreSQL, from the other processes through it).
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "report/live.h"
#include "server/http/http_server.h"
#include "server/store/store.h"

namespace klas {

class LiveHub {
 public:
  explicit LiveHub(Store& store);
  ~LiveHub();
  LiveHub(const LiveHub&) = delete;
  LiveHub& operator=(const LiveHub&) = delete;

  // The class's tiles, all at once, then each change, for as long as the
  // stream is open.
  void WatchClass(const ClassInfo& c, std::shared_ptr<Sink> sink);
  // One session's journal (the lines so far, then each batch as it comes),
  // for a teacher who looks along with the pupil.
  void WatchSession(const ClassInfo& c, const std::string& sessionId, const std::string& pupilPublicId,
                    std::shared_ptr<Sink> sink);
  // The pupil's page: told whether a teacher looks along now.
  void WatchWatched(const std::string& pupilPublicId, std::shared_ptr<Sink> sink);

  // A tile as the stream sends it (JSON), for tests of its words.
  static std::string TileJson(const std::string& pupilPublicId, const std::string& name, const std::string& session,
                              const report::LiveTile& tile, int64_t quietMs, bool live);

 private:
  struct Follow;
  struct Class;
  void News(const LineNews& n);
  void Run();  // the hub's thread: news, feeding the replays, the clock
  void Feed(Follow& f);
  void Start(Follow& f);
  void Stop(Follow& f);
  void Read(Follow* f);  // a replay's events, on a thread of its own
  void SendTiles(int64_t classId, bool all, const std::shared_ptr<Sink>& only = nullptr);
  void SendWatched(const std::string& pupilPublicId);
  std::string TileOf(const Follow& f, int64_t nowMs);
  static std::string WithLines(std::string tile, int lines);  // how far the replay is

  Store& store_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<LineNews> news_;
  std::map<std::string, std::unique_ptr<Follow>> follows_;  // by session
  std::map<int64_t, std::unique_ptr<Class>> classes_;
  std::map<std::string, std::vector<std::weak_ptr<Sink>>> watchedSinks_;  // by pupil
  std::thread thread_;
};

}  // namespace klas
