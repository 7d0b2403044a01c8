/*
 * Builds a class's report from its stored journals on the calling thread and keeps the sessions,
 * the reports and the pictures in three maps under one mutex. Class replays just the sessions
 * whose line count changed, then groups them into pupils, mistakes and mastery. It holds the mutex
 * throughout, so a second caller waits and then finds the finished report. Picture takes the lock
 * only to look up and to store, and replays in between.
 */
#include "server/replay/report_cache.h"

#include "shell/main_program.h"

namespace klas {

const report::Pupil* ClassReport::PupilById(const std::string& publicId) const {
  for (const report::Pupil& p : pupils) {
    if (p.id == publicId) return &p;
  }
  return nullptr;
}

const report::PupilMastery* ClassReport::MasteryById(const std::string& publicId) const {
  for (size_t i = 0; i < pupils.size() && i < mastery.size(); ++i) {
    if (pupils[i].id == publicId) return &mastery[i];
  }
  return nullptr;
}

int ClassReport::SessionIndex(const std::string& id) const {
  for (size_t i = 0; i < sessionIds.size(); ++i) {
    if (sessionIds[i] == id) return static_cast<int>(i);
  }
  return -1;
}

std::shared_ptr<const report::Session> ReportCache::Replay(Store& store, const ClassInfo& c, const SessionInfo& info,
                                                           bool pictures, int* lines) {
  report::Session session;
  session.name = info.id;
  session.pupil = info.pupil;
  session.pupilId = info.pupilPublicId;
  session.className = c.name;
  *lines = 0;
  const auto text = store.Journal(info.id);
  if (!text) {
    session.note = "het journaal is er niet meer";
    return std::make_shared<const report::Session>(std::move(session));
  }
  // Counted from the text that is replayed, not taken from info: if the journal grew from 40 to 42
  // lines after the list was read, the entry is kept as 42.
  for (const char ch : *text) *lines += ch == '\n';
  journal::Journal parsed;
  std::string error;
  if (!journal::ParseJournal(*text, &parsed, &error)) {
    session.note = "het journaal is beschadigd: " + error;
    return std::make_shared<const report::Session>(std::move(session));
  }
  return std::make_shared<const report::Session>(
      report::ReplayJournal(WeegMain, parsed, {info.id, info.pupil, info.pupilPublicId, c.name}, pictures));
}

std::shared_ptr<const ClassReport> ReportCache::Class(Store& store, const ClassInfo& c) {
  const std::vector<SessionInfo> infos = store.Sessions(c.id);
  std::vector<std::pair<std::string, int>> key;
  key.reserve(infos.size());
  for (const SessionInfo& s : infos) key.emplace_back(s.id, s.lines);
  std::lock_guard lock(mutex_);
  // built is filled only at the end, so an exception during a replay leaves the earlier report and
  // its key as they were.
  Built& built = classes_[c.id];
  if (built.report && built.key == key && built.skillModel == report::SkillModelVersion) return built.report;

  auto made = std::make_shared<ClassReport>();
  made->sessions.reserve(infos.size());
  for (const SessionInfo& info : infos) {
    Replayed& r = sessions_[info.id];
    if (!r.session || r.lines != info.lines) r.session = Replay(store, c, info, false, &r.lines);
    r.classId = c.id;
    made->sessions.push_back(*r.session);
    made->sessionIds.push_back(info.id);
    made->sessionLines.push_back(r.lines);
  }
  // The pupils point into made->sessions, so that vector must not grow any more from here.
  made->pupils = report::GroupPupils(made->sessions);
  made->mistakes = report::ClassMistakes(made->pupils);
  made->mastery.reserve(made->pupils.size());
  for (const report::Pupil& p : made->pupils) made->mastery.push_back(report::MasteryOf(p));
  made->skillModel = report::SkillModelVersion;
  // Sessions no longer stored (purged, a pupil deleted) leave the cache.
  std::map<std::string, bool> present;
  for (const auto& k : key) present[k.first] = true;
  // Each session of this class has an entry by now, so a map no larger than present has nothing to
  // drop and the walk is skipped.
  if (sessions_.size() > present.size()) {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      const bool ours = it->second.classId == c.id;
      it = ours && !present.count(it->first) ? sessions_.erase(it) : std::next(it);
    }
  }
  built.key = std::move(key);
  built.skillModel = report::SkillModelVersion;
  built.report = made;
  return made;
}

std::string ReportCache::Picture(Store& store, const ClassInfo& c, const std::string& sessionId, size_t step) {
  std::optional<SessionInfo> info;
  for (const SessionInfo& s : store.Sessions(c.id)) {
    if (s.id == sessionId) info = s;
  }
  if (!info) return {};
  const std::pair<std::string, int> at{info->id, info->lines};
  {
    std::lock_guard lock(mutex_);
    const auto found = pictures_.find(at);
    if (found != pictures_.end() && found->second.count(step)) return found->second.at(step);
  }
  int lines = 0;
  const auto session = Replay(store, c, *info, true, &lines);
  std::string png;
  // An index past the end and a step answered right both leave png empty. That is stored too, so a
  // second request is answered without a replay.
  if (step < session->steps.size() && !session->steps[step].right) png = report::PictureOf(session->steps[step]);
  std::lock_guard lock(mutex_);
  if (pictures_.size() > 256) pictures_.clear();  // examples a teacher opened; a bound, not a store
  pictures_[at][step] = png;
  return png;
}

}  // namespace klas
