/*
 * Decides from the options whether a run is recorded, replayed or reported on, and carries that
 * out. Wanted completes the options and belongs before Run, which takes them as const, rejects
 * contradictory ones and passes the rest to Record, Replay or the program's own report function.
 * Record and Replay each put a host of their own between the program and the real or headless one,
 * and RunMachine drives the program against it. On a screen this happens inside a callback, so
 * whatever is needed afterwards is copied out before that host is destroyed.
 */
#include "platform/host/journal/journal_front.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host/headless.h"
#include "platform/host/journal/recording_host.h"
#include "platform/host/journal/replay_host.h"
#include "platform/host/message_text.h"
#include "platform/host/files/run_files.h"
#include "platform/host/utf8.h"
#include "platform/machine.h"

namespace journal {
namespace {

// Counts bytes, not characters: FileNamePart stops before a character that would pass it, so a
// UTF-8 sequence is not split.
constexpr size_t MaxPupilBytes = 40;

// Both texts are made from one reading of the clock, so a journal's date line and its file name
// agree.
struct LocalStamp {
  std::string date;  // "2026-12-23 15:30:12"
  std::string file;  // "2026-12-23-153012"
};

// Now, or for a headless run today at its --clock time: its steps are in
// that clock, so its start must be too.
LocalStamp Now(const host::Options& o) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  if (o.headless) {
    // Wraps at midnight and drops the milliseconds: a clock of 43200000 ms gives 43200 s, which is
    // 12:00:00 on today's date.
    const int64_t s = o.clockMs / 1000 % (24 * 3600);
    local.tm_hour = static_cast<int>(s / 3600);
    local.tm_min = static_cast<int>(s / 60 % 60);
    local.tm_sec = static_cast<int>(s % 60);
  }
  char date[32], file[32];
  // With its offset, so a report can say in which zone its times are.
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %z", &local);
  std::strftime(file, sizeof file, "%Y-%m-%d-%H%M%S", &local);
  return {date, file};
}

// A result of zero or less ends the loop as invalid, which also keeps i from standing still. Empty
// text counts as valid.
bool ValidUtf8(const std::string& s) {
  char32_t c = 0;
  for (size_t i = 0; i < s.size();) {
    const int n = host::DecodeUtf8(std::string_view(s).substr(i), c);
    if (n <= 0) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

// Opens the journal: the named file, or a new one in the log folder.
bool OpenJournal(const host::Options& o, const LocalStamp& stamp, Writer* writer) {
  // A file named by the user may exist already; only names made up in the log folder are opened
  // exclusively.
  if (!o.record.empty()) return writer->Open(o.record, false);
  // A folder made here holds pupils' sessions: for its owner only.
  struct stat st {};
  // The result of mkdir is not looked at, because a folder that could not be made shows up as a
  // failed Open below. A folder that exists keeps its mode, and missing parents are not created.
  if (stat(o.logDir.c_str(), &st) != 0) mkdir(o.logDir.c_str(), 0700);
  const std::string base = LogFileName(o.logDir, stamp.file, o.pupil);
  const std::string_view extension = ".weeglog";
  const std::string stem = base.substr(0, base.size() - extension.size());
  // The first try has no number and later ones run from -2 to -99, placed before the extension, so
  // sessions of one pupil starting in the same second get separate files.
  for (int n = 1; n < 100; ++n) {
    // Appended piece by piece: "-" + to_string(n) inserts at the front of a
    // temporary, where GCC 12 sees an overlap that is not there (-Wrestrict).
    std::string path = stem;
    if (n > 1) {
      path += '-';
      path += std::to_string(n);
    }
    path += extension;
    if (writer->Open(path, true)) return true;
    // Relies on errno as the failed Open left it. Only a name already taken is worth another
    // number; other errors end the search.
    if (errno != EEXIST) return false;
  }
  return false;
}

void WarnAboutJournal(const host::ProgramInfo& info, const Writer& writer, bool opened) {
  if (!opened) {
    host::Complain(info.name, "the session was not recorded: cannot create '" + writer.Path() + "': " + writer.Error());
  } else if (writer.Failed()) {
    host::Complain(info.name, "the journal '" + writer.Path() + "' is incomplete: " + writer.Error());
  }
}

int Record(const host::ProgramInfo& info, const host::Options& o, const ScreenRunner& onScreen, std::string* usage) {
  const LocalStamp stamp = Now(o);
  Writer writer;
  const bool opened = OpenJournal(o, stamp, &writer);
  // A journal asked for by name ends the run here, before the program starts, while a log folder's
  // failure falls through.
  if (!opened && !o.record.empty()) {
    host::Complain(info.name, "cannot create the journal '" + o.record + "': " + writer.Error());
    return 1;
  }
  // An unwritable log folder must not keep a pupil from working: the
  // session runs unrecorded and says so at the end.
  Writer unused;
  // The recorder needs some Writer in either case. The one that failed is kept apart, since its
  // path and error are read for the warning at the end.
  Writer& out = opened ? writer : unused;
  int status = 0;
  if (o.headless) {
    std::string error;
    auto script = host::ParseKeyScript(o.keys, &error);
    if (!script) {
      *usage = "bad key script: " + error;
      return 2;
    }
    // Copied before the next line moves the script into the headless host. The recorder keeps a
    // pointer to this copy to work out when each key arrived, so it must outlive the recorder.
    const host::KeyScript keys = *script;
    host::HeadlessHost inner(std::move(*script), o.clockMs, info.name);
    RecordingHost recorder(inner, out, info.name, stamp.date, o.pupil, {}, &keys);
    std::string message;
    status = RunMachine(recorder, info.program, &message);
    // The end line must go out after the program has stopped, as it holds the status, and before
    // the writer is closed.
    recorder.Finish(status);
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    writer.Close();
    WarnAboutJournal(info, writer, opened);
    const int written =
        host::WriteRunFiles(info.name, o, recorder.Video(), recorder.Cursor(), recorder.Tones(), recorder.NowMs());
    return written != 0 ? written : status;
  }
  // These outlive the callback, whose recorder is gone by the time the run files are written.
  std::vector<uint8_t> video;
  host::CursorState cursor;
  std::vector<host::ToneEvent> tones;
  int64_t endMs = 0;
  status = onScreen([&](host::Host& real, std::string* message) {
    RecordingHost recorder(real, out, info.name, stamp.date, o.pupil);
    const int result = RunMachine(recorder, info.program, message);
    recorder.Finish(result);
    video.assign(recorder.Video(), recorder.Video() + VideoBytes);
    cursor = recorder.Cursor();
    tones = recorder.Tones();
    endMs = recorder.NowMs();
    return result;
  });
  writer.Close();
  WarnAboutJournal(info, writer, opened);
  // Still empty when the runner came back without the callback reaching its copies; there is then
  // no screen to write.
  if (!video.empty()) {
    const int written = host::WriteRunFiles(info.name, o, video.data(), cursor, tones, endMs);
    if (written != 0) return written;
  }
  return status;
}

// A journal that cannot be read, parsed or matched to this program gives 1. One that is cut off or
// has a late line is still replayed up to that point, with a complaint first.
int Replay(const host::ProgramInfo& info, const host::Options& o, const ScreenRunner& onScreen) {
  std::string text, error;
  Journal journal;
  if (!ReadJournalFile(o.replay, &text, &error)) {
    host::Complain(info.name, "cannot read the journal '" + o.replay + "': " + error);
    return 1;
  }
  if (!ParseJournal(text, &journal, &error)) {
    host::Complain(info.name, o.replay + ": " + error);
    return 1;
  }
  if (journal.program != info.name) {
    host::Complain(info.name, o.replay + ": line 1: a journal of " + journal.program + ", not of " + info.name);
    return 1;
  }
  if (journal.cutAtLine > 0) {
    host::Complain(info.name, o.replay + ": line " + std::to_string(journal.cutAtLine) +
                                  ": the line is cut off; replayed up to the line before");
  }
  if (journal.lateAtLine > 0) {
    host::Complain(info.name, o.replay + ": line " + std::to_string(journal.lateAtLine) + ": the line " + LateLineText +
                                  "; replayed up to the line before");
  }
  const auto warnMismatch = [&](const ReplayHost& replay) {
    if (!replay.Mismatch().empty()) {
      host::Complain(info.name, o.replay + ": the replay left the journal: " + replay.Mismatch());
    }
  };
  if (o.headless) {
    ReplayHost replay(journal);
    std::string message;
    const int status = RunMachine(replay, info.program, &message);
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    warnMismatch(replay);
    const int written =
        host::WriteRunFiles(info.name, o, replay.Video(), replay.Cursor(), replay.Tones(), replay.NowMs());
    return written != 0 ? written : status;
  }
  // Carried out of the callback as text, because the replay host ends with it, and reported once
  // the screen runner has returned.
  std::string mismatch;
  const int status = onScreen([&](host::Host& real, std::string* message) {
    ReplayHost replay(journal, &real);
    const int result = RunMachine(replay, info.program, message);
    mismatch = replay.Mismatch();
    return result;
  });
  if (!mismatch.empty()) {
    host::Complain(info.name, o.replay + ": the replay left the journal: " + mismatch);
  }
  return status;
}

}  // namespace

// Changes the options as well as judging them. A folder given as an option wins over the
// environment, and an empty variable counts as unset.
bool Wanted(const host::ProgramInfo& /*info*/, host::Options& o) {
  // The folder from the environment is for pupils' sessions, not for tests
  // or the teacher's own replays and reports.
  const bool report = !o.reportPaths.empty();
  if (o.logDir.empty() && !o.headless && o.replay.empty() && !report) {
    if (const char* dir = std::getenv("WEEG_LOG_DIR"); dir != nullptr && *dir != '\0') o.logDir = dir;
  }
  // A name goes everywhere a report shows it, and into a file name.
  o.pupil = SafeText(o.pupil);
  // Also true for options that mean nothing alone, such as a pupil without a journal, so that Run
  // gets to answer them with a usage error.
  return o.Recording() || !o.replay.empty() || report || !o.pupil.empty() || !o.csvPath.empty() ||
         !o.htmlPath.empty() || !o.xlsxPath.empty() || o.skills || o.fitSkills;
}

int Run(const host::ProgramInfo& info, const host::Options& o, const ScreenRunner& onScreen, std::string* usage) {
  const bool report = !o.reportPaths.empty();
  // Replay together with a log folder counts 2 and is refused. A folder from the environment
  // cannot cause this, as Wanted leaves it out for replays and reports.
  const int asked = (report ? 1 : 0) + (!o.replay.empty() ? 1 : 0) + (o.Recording() ? 1 : 0);
  if (asked > 1) {
    *usage = "--record/--log-dir, --replay and --report go one at a time";
    return 2;
  }
  if ((!o.csvPath.empty() || !o.htmlPath.empty() || !o.xlsxPath.empty() || o.skills || o.fitSkills) && !report) {
    *usage = "--csv, --html, --xlsx, --skills and --fit-skills go with --report";
    return 2;
  }
  // A folder that Wanted took from the environment satisfies this too.
  if (!o.pupil.empty() && o.record.empty() && o.logDir.empty()) {
    *usage = "--pupil goes with --record or --log-dir";
    return 2;
  }
  if (!o.record.empty() && !o.logDir.empty()) {
    *usage = "--record and --log-dir go one at a time";
    return 2;
  }
  if (report) {
    if (o.headless || o.keysGiven || !o.screenPath.empty() || !o.tonesPath.empty() || !o.wavPath.empty() ||
        !o.pngPath.empty()) {
      *usage = "--report takes only --csv, --html and --xlsx";
      return 2;
    }
    if (info.report == nullptr) {
      *usage = std::string(info.name) + " makes no report";
      return 2;
    }
    return info.report(info, o);
  }
  if (!o.replay.empty()) {
    if (o.keysGiven) {
      *usage = "a replay takes its keys from the journal, not from --keys";
      return 2;
    }
    return Replay(info, o, onScreen);
  }
  // Recording is what remains once Wanted has said yes and the checks above have passed.
  return Record(info, o, onScreen, usage);
}

std::string FileNamePart(const std::string& name) {
  const std::string pupil = SafeText(name);
  const bool utf8 = ValidUtf8(pupil);
  std::string out;
  for (size_t i = 0; i < pupil.size();) {
    const auto c = static_cast<unsigned char>(pupil[i]);
    size_t n = 1;
    if (c >= 0x80 && utf8) {
      // The lead byte tells the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 14, so 3. This
      // holds only because the whole text was checked as UTF-8.
      n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    }
    const bool replaced = pupil.compare(i, 3, "\xEF\xBF\xBD") == 0;  // what was not UTF-8
    const bool keep = (c >= 0x80 && utf8 && !replaced) || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                      (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    // With 39 bytes collected, a two-byte letter would make 41, so the name ends there.
    if (out.size() + (keep ? n : 1) > MaxPupilBytes) break;
    if (keep) {
      // A run of unwanted characters leaves a single '_': "Jan. de V" becomes "Jan_de_V".
      out.append(pupil, i, n);
    } else if (out.empty() || out.back() != '_') {
      out += '_';
    }
    i += n;
  }
  while (!out.empty() && (out.back() == '_' || out.back() == '-')) out.pop_back();
  while (!out.empty() && (out.front() == '_' || out.front() == '-')) out.erase(0, 1);
  // May be empty, for instance for a name of punctuation only; LogFileName then leaves out the
  // dash as well.
  return out;
}

// "logs" with the pupil "Anouk V" gives "logs/2026-12-23-153012-Anouk_V.weeglog"; an empty folder
// gives a relative name. OpenJournal cuts the extension off by its length, so the two must change
// together.
std::string LogFileName(const std::string& dir, const std::string& stamp, const std::string& pupil) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += stamp;
  const std::string part = FileNamePart(pupil);
  if (!part.empty()) path += "-" + part;
  return path + ".weeglog";
}

}  // namespace journal
