/*
 * Turns stored journals into replayed sessions and class reports, and reuses both while the
 * store's line counts stay the same. Class reads the session list, answers from classes_ if
 * nothing changed, and otherwise has Replay start the missing sessions on the pool before it waits
 * for any. The three maps share mutex_, which is free during each wait on the pool. Picture
 * replays its session separately, because the sessions kept in sessions_ are made without screens.
 */
#include "server/replay/replay_service.h"

#include "shell/main_program.h"

namespace klas {
namespace {

// A session's journal as stored, replayed (or a note of why it cannot be).
std::shared_ptr<const report::Session> ReplayStored(Store& store, const std::string& className, const SessionInfo& info,
                                                    bool pictures) {
  // The names are filled in before the journal is read, so a session that gets only a note still
  // shows whose it is.
  report::Session session;
  session.name = info.id;
  session.pupil = info.pupil;
  session.pupilId = info.pupilPublicId;
  session.className = className;
  const auto text = store.Journal(info.id);
  if (!text) {
    session.note = "het journaal is er niet meer";
    return std::make_shared<const report::Session>(std::move(session));
  }
  journal::Journal parsed;
  std::string error;
  if (!journal::ParseJournal(*text, &parsed, &error)) {
    session.note = "het journaal is beschadigd: " + error;
    return std::make_shared<const report::Session>(std::move(session));
  }
  return std::make_shared<const report::Session>(
      report::ReplayJournal(WeegMain, parsed, {info.id, info.pupil, info.pupilPublicId, className}, pictures));
}

}  // namespace

const report::Pupil* ClassReport::PupilById(const std::string& publicId) const {
  for (const report::Pupil& p : pupils) {
    if (p.id == publicId) return &p;
  }
  return nullptr;
}

const report::PupilMastery* ClassReport::MasteryById(const std::string& publicId) const {
  // mastery[i] belongs to pupils[i]; the second bound guards the index when mastery is the shorter
  // of the two.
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

ReplayService::ReplayService(unsigned threads) : pool_(threads) {}

ReplayService::Made ReplayService::Replay(Store& store, const ClassInfo& c, const SessionInfo& info) {
  std::lock_guard lock(mutex_);
  Replayed& r = sessions_[info.id];
  r.classId = c.id;
  // A new entry starts at -1 lines with no valid future. With 40 lines kept and 40 stored the
  // future is shared; with 43 stored a new replay takes its place, and holders of the old future
  // still get their result.
  if (r.lines != info.lines || !r.session.valid()) {
    r.lines = info.lines;
    // The job copies name and info because it can run after this call returns; store is a
    // reference and must outlive the job.
    r.session = pool_.Submit([&store, name = c.name, info] { return ReplayStored(store, name, info, false); });
  }
  return r.session;
}

std::shared_ptr<const report::Session> ReplayService::Session(Store& store, const ClassInfo& c,
                                                              const SessionInfo& info) {
  return Replay(store, c, info).get();
}

std::shared_ptr<const ClassReport> ReplayService::Class(Store& store, const ClassInfo& c) {
  const std::vector<SessionInfo> infos = store.Sessions(c.id);
  std::vector<std::pair<std::string, int>> key;
  key.reserve(infos.size());
  for (const SessionInfo& s : infos) key.emplace_back(s.id, s.lines);
  {
    std::lock_guard lock(mutex_);
    const Built& built = classes_[c.id];
    if (built.report && built.key == key && built.skillModel == report::SkillModelVersion) return built.report;
  }
  // Every session that needs it replays on the pool, side by side.
  std::vector<Made> made;
  made.reserve(infos.size());
  for (const SessionInfo& info : infos) made.push_back(Replay(store, c, info));
  auto report = std::make_shared<ClassReport>();
  report->sessions.reserve(infos.size());
  for (size_t i = 0; i < infos.size(); ++i) {
    report->sessions.push_back(*made[i].get());
    report->sessionIds.push_back(infos[i].id);
    report->sessionLines.push_back(infos[i].lines);
  }
  // Only now, with sessions complete: pupils and mistakes point into that vector, and a later
  // push_back could move its elements.
  report->pupils = report::GroupPupils(report->sessions);
  report->mistakes = report::ClassMistakes(report->pupils);
  report->mastery.reserve(report->pupils.size());
  for (const report::Pupil& p : report->pupils) report->mastery.push_back(report::MasteryOf(p));
  report->skillModel = report::SkillModelVersion;
  std::lock_guard lock(mutex_);
  // Sessions no longer stored (purged, a pupil deleted) leave the cache.
  std::map<std::string, bool> present;
  for (const auto& k : key) present[k.first] = true;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // Only this class's entries may go: present holds the ids of this class alone, so another
    // class's sessions would look gone.
    const bool ours = it->second.classId == c.id;
    it = ours && !present.count(it->first) ? sessions_.erase(it) : std::next(it);
  }
  Built& built = classes_[c.id];
  built.key = std::move(key);
  built.skillModel = report::SkillModelVersion;
  built.report = report;
  return report;
}

std::string ReplayService::Picture(Store& store, const ClassInfo& c, const std::string& sessionId, size_t step) {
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
  // Capturing by reference holds here because get waits within this call. A step out of range or
  // answered right gives an empty string, which is kept like a picture.
  std::string png = pool_
                        .Submit([&] {
                          const auto session = ReplayStored(store, c.name, *info, true);
                          if (step >= session->steps.size() || session->steps[step].right) return std::string();
                          return report::PictureOf(session->steps[step]);
                        })
                        .get();
  std::lock_guard lock(mutex_);
  if (pictures_.size() > 256) pictures_.clear();  // examples a teacher opened; a bound, not a store
  pictures_[at][step] = png;
  return png;
}

}  // namespace klas
