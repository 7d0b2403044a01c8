#include "server/replay/live_hub.h"

#include <boost/json.hpp>
#include <cstdio>
#include <iostream>

#include "shell/main_program.h"

namespace klas {
namespace json = boost::json;

namespace {

// A session quiet this long is no longer followed when a teacher opens the
// class; its tile shows what it was.
constexpr int64_t RecentMs = 30 * 60 * 1000;
// A class nobody watches keeps its replays this long (a reload, a new tab).
constexpr int64_t GraceMs = 60 * 1000;
// A page's stream that ended comes back within this when only the network
// blinked (its retry is 2 s): only then is the pupil gone.
constexpr int64_t PageBackMs = 5 * 1000;
// A page without a stream of its own (another server process holds it) is
// taken for gone after this without a line, outside the game.
constexpr int64_t QuietGoneMs = 2 * 60 * 1000;

template <class T>
void Prune(std::vector<T>& list) {
  std::erase_if(list, [](const T& s) {
    if constexpr (std::is_same_v<T, std::weak_ptr<Sink>>)
      return s.expired();
    else
      return s.sink.expired();
  });
}

std::string Event(const char* name, const std::string& data) {
  return std::string("event: ") + name + "\ndata: " + data + "\n\n";
}

}  // namespace

struct LiveHub::Follow {
  struct Looker {
    std::weak_ptr<Sink> sink;
    int next = 1;  // the first line it has not had
  };
  std::string sessionId, pupil;
  int64_t classId = 0;
  int fed = 0;  // lines handed to the replay (and read from the store)
  // The program replaying the session, in this process, on a thread of its
  // own where it waits for lines; it is given only the new ones.
  std::thread replay;
  std::mutex linesMutex;
  std::condition_variable linesCame;
  std::string pending;              // lines the replay has not taken yet
  bool closed = false;              // no more lines for it
  report::LiveTile tile, building;  // tile: as of the last line the replay used
  report::LiveSkills seed;          // the skills before this session
  int64_t caughtAtMs = 0;           // the session's virtual time then
  int caughtLines = 0;              // and how many lines it had used
  int64_t lastLineMs = 0;           // when the last line came (real time)
  bool started = false, ended = false;
  std::vector<Looker> lookers;
};

struct LiveHub::Class {
  std::vector<std::weak_ptr<Sink>> sinks;
  std::vector<std::pair<std::string, std::string>> pupils;  // public id, name
  std::map<std::string, std::string> latest;                // pupil: the session shown
  std::map<std::string, std::string> sent;                  // pupil: the tile last sent
  int64_t unwatchedSinceMs = 0;
};

LiveHub::LiveHub(Store& store) : store_(store) {
  store_.OnNews([this](const LineNews& n) { News(n); });
  thread_ = std::thread([this] { Run(); });
}

LiveHub::~LiveHub() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  for (auto& [id, f] : follows_) Stop(*f);
}

void LiveHub::News(const LineNews& n) {
  {
    std::lock_guard lock(mutex_);
    news_.push_back(n);
  }
  wake_.notify_all();
}

std::string LiveHub::TileJson(const std::string& pupilPublicId, const std::string& name, const std::string& session,
                              const report::LiveTile& tile, int64_t quietMs, bool live, int64_t goneSinceMs) {
  if (goneSinceMs > 0) live = false;
  json::object o;
  o["pupil"] = pupilPublicId;
  o["name"] = name;
  o["session"] = session;
  o["live"] = live;
  o["doing"] = live              ? tile.DoingText()
               : goneSinceMs > 0 ? "weg sinds " + LocalText(goneSinceMs, "%H:%M")
                                 : std::string("niet bezig");
  o["bar"] = tile.bar;
  o["cells"] = tile.cells;
  o["barOf"] = tile.BarCells();
  o["score"] = tile.score;
  o["verdict"] = tile.VerdictText();
  o["right"] = tile.judged && tile.lastRight;
  o["wrong"] = tile.judged && !tile.lastRight;
  const bool help = live && report::NeedsHelp(tile, quietMs);
  o["help"] = help;
  o["why"] = !help                                              ? ""
             : tile.wrongInARow >= report::HelpAfterWrongInARow ? std::to_string(tile.wrongInARow) + " fouten op rij"
                                                                : "2 minuten geen toets";
  // The rule that goes by mastery, for the teacher who chooses it.
  const bool bySkill = live && report::NeedsHelpBySkill(tile);
  o["helpSkill"] = bySkill;
  o["whySkill"] = bySkill ? std::string(report::Skills[tile.skills.lastLow].dutch) + " blijft nog niet" : "";
  o["weakest"] = live ? report::WeakestSkillText(tile) : std::string();
  o["taskMs"] = tile.OnTaskMs(tile.lastEventMs);
  o["ticking"] = live && tile.taskSinceMs >= 0;
  // "wie wacht het langst", by the teacher's choice of since when
  o["quietMs"] = live ? quietMs : 0;
  o["helpMs"] = help ? report::HelpSinceMs(tile, quietMs) : -1;
  o["recoveredMs"] = live ? report::RecoveredSinceMs(tile, quietMs) : -1;
  return json::serialize(o);
}

std::string LiveHub::WithLines(std::string tile, int lines) {
  tile.insert(tile.size() - 1, ",\"lines\":" + std::to_string(lines));
  return tile;
}

std::string LiveHub::TileOf(const Follow& f, int64_t nowMs) {
  std::string name;
  const auto c = classes_.find(f.classId);
  if (c != classes_.end()) {
    for (const auto& [id, n] : c->second->pupils) {
      if (id == f.pupil) name = n;
    }
  }
  report::LiveTile tile = f.tile;
  tile.lastEventMs = f.caughtAtMs;
  return WithLines(
      TileJson(f.pupil, name, f.sessionId, tile, nowMs - f.lastLineMs, !f.ended, f.ended ? 0 : GoneSinceMs(f, nowMs)),
      f.caughtLines);
}

// The pupil's page is gone when its stream ended and did not come back (and
// no line came since), or, with no stream seen here, after two quiet
// minutes outside the game (where the page writes a line every second).
int64_t LiveHub::GoneSinceMs(const Follow& f, int64_t nowMs) const {
  const auto sinks = watchedSinks_.find(f.pupil);
  if (sinks != watchedSinks_.end()) {
    for (const auto& w : sinks->second) {
      if (!w.expired()) return 0;
    }
  }
  const auto gone = pageGoneMs_.find(f.pupil);
  if (gone != pageGoneMs_.end()) {
    if (nowMs - gone->second < PageBackMs || f.lastLineMs > gone->second + PageBackMs) return 0;
    return gone->second;
  }
  if (f.tile.doing == report::LiveTile::Doing::Game || nowMs - f.lastLineMs < QuietGoneMs) return 0;
  return f.lastLineMs;
}

void LiveHub::SendTiles(int64_t classId, bool all, const std::shared_ptr<Sink>& only) {
  const auto it = classes_.find(classId);
  if (it == classes_.end()) return;
  Class& c = *it->second;
  const int64_t now = NowMs();
  for (const auto& [pupil, name] : c.pupils) {
    std::string tile;
    const auto s = c.latest.find(pupil);
    const auto f = s == c.latest.end() ? follows_.end() : follows_.find(s->second);
    if (f != follows_.end() && f->second->started) {
      tile = TileOf(*f->second, now);
    } else {
      tile = TileJson(pupil, name, "", report::LiveTile{}, 0, false);
    }
    if (only) {
      only->Send(Event("tile", tile));
      continue;
    }
    if (!all && c.sent[pupil] == tile) continue;
    c.sent[pupil] = tile;
    for (const auto& w : c.sinks) {
      if (auto sink = w.lock()) sink->Send(Event("tile", tile));
    }
  }
}

void LiveHub::WatchClass(const ClassInfo& c, const std::shared_ptr<Sink>& sink) {
  std::vector<std::pair<std::string, std::string>> pupils;
  for (const PupilInfo& p : store_.Pupils(c.id)) pupils.emplace_back(p.publicId, p.name);
  const auto sessions = store_.Sessions(c.id);
  std::lock_guard lock(mutex_);
  auto& entry = classes_[c.id];
  if (!entry) entry = std::make_unique<Class>();
  entry->pupils = std::move(pupils);
  entry->sinks.push_back(sink);
  // The recent sessions are followed from their first line; the newest of
  // each pupil is its tile.
  const int64_t now = NowMs();
  std::map<std::string, const SessionInfo*> newest;
  for (const SessionInfo& s : sessions) {
    const SessionInfo*& n = newest[s.pupilPublicId];
    if (now - s.updatedMs < RecentMs && (n == nullptr || s.updatedMs > n->updatedMs)) n = &s;
  }
  for (const auto& [pupil, s] : newest) {
    if (s == nullptr) continue;
    const auto shown = entry->latest.find(pupil);
    if (shown != entry->latest.end() && follows_.count(shown->second)) continue;
    entry->latest[pupil] = s->id;
    auto& f = follows_[s->id];
    if (!f) {
      f = std::make_unique<Follow>();
      f->sessionId = s->id;
      f->pupil = pupil;
      f->classId = c.id;
      f->lastLineMs = s->updatedMs;  // quiet since then, not since the teacher came
    }
    news_.push_back(LineNews{c.id, c.publicId, s->id, pupil, 0});  // 0: no new line, only follow it
  }
  sink->Send("retry: 2000\n\n");
  SendTiles(c.id, true, sink);
  wake_.notify_all();
}

void LiveHub::WatchSession(const ClassInfo& c, const std::string& sessionId, const std::string& pupilPublicId,
                           const std::shared_ptr<Sink>& sink) {
  sink->Send("retry: 2000\n\n");
  {
    std::lock_guard lock(mutex_);
    auto& f = follows_[sessionId];
    if (!f) {
      f = std::make_unique<Follow>();
      f->sessionId = sessionId;
      f->pupil = pupilPublicId;
      f->classId = c.id;
      f->lastLineMs = NowMs();
    }
    // Every line from the first, by the hub's thread, which reads the
    // journal after this: no line that comes meanwhile is missed.
    f->lookers.push_back({sink, 1});
    news_.push_back(LineNews{c.id, c.publicId, sessionId, pupilPublicId, 0});
    SendWatched(pupilPublicId);
  }
  wake_.notify_all();
}

void LiveHub::WatchWatched(const std::string& pupilPublicId, const std::shared_ptr<Sink>& sink) {
  std::lock_guard lock(mutex_);
  watchedSinks_[pupilPublicId].push_back(sink);
  pageGoneMs_.erase(pupilPublicId);
  sink->Send("retry: 2000\n\n");
  SendWatched(pupilPublicId);
}

void LiveHub::SendWatched(const std::string& pupil) {
  bool watched = false;
  for (auto& [id, f] : follows_) {
    if (f->pupil != pupil) continue;
    for (const auto& l : f->lookers) watched = watched || !l.sink.expired();
  }
  auto it = watchedSinks_.find(pupil);
  if (it == watchedSinks_.end()) return;
  Prune(it->second);
  for (const auto& w : it->second) {
    if (auto sink = w.lock()) sink->Send(Event("watched", watched ? "{\"watched\":true}" : "{\"watched\":false}"));
  }
}

void LiveHub::Start(Follow& f) {
  f.started = true;
  f.replay = std::thread([this, p = &f] { Replay(p); });
}

void LiveHub::Stop(Follow& f) {
  {
    std::lock_guard lock(f.linesMutex);
    f.closed = true;
  }
  f.linesCame.notify_all();
  if (f.replay.joinable()) f.replay.join();
}

void LiveHub::Replay(Follow* f) {
  // The skills go on from the pupil's earlier sessions (replayed, or from
  // the dashboard's cache), worked out here and not on the hub's thread.
  std::optional<report::PupilMastery> before;
  if (history_) before = history_(f->classId, f->pupil, f->sessionId);
  const report::LiveSkills seed = before ? report::LiveSkills(*before) : report::LiveSkills();
  {
    std::lock_guard lock(mutex_);
    f->seed = seed;
    f->building.skills = seed;
  }
  report::LiveCallbacks callbacks;
  callbacks.nextLines = [f](std::string* lines) {
    std::unique_lock lock(f->linesMutex);
    f->linesCame.wait(lock, [&] { return f->closed || !f->pending.empty(); });
    if (f->pending.empty()) return false;
    *lines = std::move(f->pending);
    f->pending.clear();
    return true;
  };
  callbacks.event = [this, f](const report::LiveEvent& e) {
    std::lock_guard lock(mutex_);
    f->building.Apply(e);
  };
  callbacks.caughtUp = [this, f](int lines, int64_t atMs) {
    std::lock_guard lock(mutex_);
    f->tile = f->building;
    f->caughtAtMs = atMs;
    f->caughtLines = lines;
    SendTiles(f->classId, false);
  };
  callbacks.restarted = [this, f] {
    std::lock_guard lock(mutex_);
    f->building = {};
    f->building.skills = f->seed;
  };
  std::string error;
  report::FollowLive(WeegMain, callbacks, &error);
  std::lock_guard lock(mutex_);
  f->tile = f->building;
  f->ended = true;
  SendTiles(f->classId, false);
}

void LiveHub::Feed(Follow& f) {
  // Only what came since the replay was last given lines; a teacher who
  // starts looking along has the lines before once.
  int firstWanted = f.fed + 1;
  {
    std::lock_guard lock(mutex_);
    for (const auto& looker : f.lookers) {
      if (!looker.sink.expired()) firstWanted = std::min(firstWanted, looker.next);
    }
  }
  const std::vector<std::string> lines = SplitLines(store_.JournalFrom(f.sessionId, firstWanted));
  const int total = firstWanted - 1 + static_cast<int>(lines.size());
  if (f.started && total > f.fed) {
    std::string batch;
    for (size_t i = static_cast<size_t>(f.fed + 1 - firstWanted); i < lines.size(); ++i) batch += lines[i] + "\n";
    {
      std::lock_guard lock(f.linesMutex);
      f.pending += batch;
    }
    f.linesCame.notify_all();
    f.fed = total;
  }
  std::lock_guard lock(mutex_);
  for (auto& looker : f.lookers) {
    auto sink = looker.sink.lock();
    if (!sink || looker.next > total || looker.next < firstWanted) continue;
    json::array array;
    for (size_t i = static_cast<size_t>(looker.next - firstWanted); i < lines.size(); ++i) array.emplace_back(lines[i]);
    sink->Send(Event("lines", json::serialize(json::object{{"first", looker.next}, {"lines", array}})));
    looker.next = total + 1;
  }
}

void LiveHub::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_ || !news_.empty(); });
    if (stopping_) break;
    const std::deque<LineNews> batch = std::move(news_);
    news_.clear();
    const int64_t now = NowMs();
    std::vector<Follow*> feed;
    for (const LineNews& n : batch) {
      const auto c = classes_.find(n.classId);
      const bool watched = c != classes_.end() && !c->second->sinks.empty();
      auto existing = follows_.find(n.sessionId);
      if (!watched && existing == follows_.end()) continue;
      auto& f = follows_[n.sessionId];
      if (!f) {
        f = std::make_unique<Follow>();
        f->sessionId = n.sessionId;
        f->pupil = n.pupilPublicId;
        f->classId = n.classId;
      }
      if (n.lines > 0) f->lastLineMs = now;  // 0: a teacher came to look, no line
      if (watched) c->second->latest[n.pupilPublicId] = n.sessionId;
      if (std::find(feed.begin(), feed.end(), f.get()) == feed.end()) feed.push_back(f.get());
    }
    // Replays start, and lines are written to them, outside the lock: a
    // replay's own answers take it.
    std::vector<std::pair<Follow*, bool>> work;
    for (Follow* f : feed) {
      const auto c = classes_.find(f->classId);
      const bool tiles = c != classes_.end() && !c->second->sinks.empty();
      const auto shown = tiles ? c->second->latest.find(f->pupil) : std::map<std::string, std::string>::iterator{};
      const bool newest = tiles && (shown == c->second->latest.end() || shown->second == f->sessionId);
      work.emplace_back(f, newest && !f->started && !f->ended);
    }
    lock.unlock();
    for (auto [f, start] : work) {
      if (start) Start(*f);
      Feed(*f);
    }
    lock.lock();
    // The clock: quiet pupils, streams gone, replays nobody needs.
    std::vector<std::unique_ptr<Follow>> done;
    for (auto& [id, c] : classes_) {
      Prune(c->sinks);
      if (!c->sinks.empty()) {
        c->unwatchedSinceMs = 0;
        SendTiles(id, false);
      } else if (c->unwatchedSinceMs == 0) {
        c->unwatchedSinceMs = now;
      }
    }
    for (auto it = follows_.begin(); it != follows_.end();) {
      Follow& f = *it->second;
      const size_t lookers = f.lookers.size();
      Prune(f.lookers);
      if (f.lookers.size() != lookers) SendWatched(f.pupil);
      const auto c = classes_.find(f.classId);
      // One replay a pupil for the tiles: the newest session's.
      const auto shown =
          c == classes_.end() ? std::map<std::string, std::string>::const_iterator{} : c->second->latest.find(f.pupil);
      const bool newest = c == classes_.end() || shown == c->second->latest.end() || shown->second == f.sessionId;
      const bool needed =
          !f.lookers.empty() || (c != classes_.end() && newest &&
                                 (c->second->unwatchedSinceMs == 0 || now - c->second->unwatchedSinceMs < GraceMs));
      if (!needed) {
        done.push_back(std::move(it->second));
        it = follows_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [pupil, sinks] : watchedSinks_) {
      Prune(sinks);
      if (sinks.empty()) pageGoneMs_.emplace(pupil, now);
    }
    std::erase_if(watchedSinks_, [](const auto& p) { return p.second.empty(); });
    // Who left long ago is no news.
    std::erase_if(pageGoneMs_, [&](const auto& p) { return now - p.second > 24 * 3600 * 1000; });
    lock.unlock();
    for (auto& f : done) Stop(*f);
    done.clear();
    lock.lock();
  }
}

ClassLines::ClassLines(Store& store) {
  store.OnNews([this](const LineNews& n) {
    std::vector<std::shared_ptr<Sink>> sinks;
    {
      std::lock_guard lock(mutex_);
      auto it = sinks_.find(n.classId);
      if (it == sinks_.end()) return;
      auto& list = it->second;
      for (auto s = list.begin(); s != list.end();) {
        if (auto sink = s->lock()) {
          sinks.push_back(sink);
          ++s;
        } else {
          s = list.erase(s);
        }
      }
    }
    const std::string event = "event: line\ndata: " +
                              boost::json::serialize(boost::json::object{
                                  {"session", n.sessionId}, {"pupil", n.pupilPublicId}, {"lines", n.lines}}) +
                              "\n\n";
    for (auto& s : sinks) s->Send(event);
  });
}

void ClassLines::Watch(int64_t classId, const std::shared_ptr<Sink>& sink) {
  std::lock_guard lock(mutex_);
  sinks_[classId].push_back(sink);
}

}  // namespace klas
