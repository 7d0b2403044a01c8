// weeg --report: journal files and folders in, the report on stdout and
// into the files asked for.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/host/message_text.h"
#include "platform/host/files/run_files.h"
#include "report/thread_pool.h"
#include "report/report.h"
#include "report/skills.h"

namespace report {
namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Files named, and the journals in folders named (sorted; *inFolder tells
// which came from a folder).
std::vector<std::string> JournalPaths(const std::vector<std::string>& paths, std::vector<std::string>* problems,
                                      std::vector<bool>* inFolder) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      problems->push_back(path + ": not found");
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      files.push_back(path);
      inFolder->push_back(false);
      continue;
    }
    std::vector<std::string> inside;
    if (DIR* dir = opendir(path.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".weeglog") == 0) {
          inside.push_back(path + (path.back() == '/' ? "" : "/") + name);
        }
      }
      closedir(dir);
    }
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
    inFolder->resize(files.size(), true);
  }
  return files;
}

// False with *error when the journal cannot be reported; *foreign when it
// is a journal of another program (weegcln's, in a shared log folder).
bool ReadJournal(const char* programName, const std::string& path, journal::Journal* journal, std::string* error,
                 bool* foreign) {
  std::string text;
  if (!journal::ReadJournalFile(path, &text, error)) {
    *error = "cannot be read: " + *error;
    return false;
  }
  if (!journal::ParseJournal(text, journal, error)) return false;
  if (journal->program != programName) {
    *error = "line 1: a journal of " + journal->program + ", not of " + programName;
    *foreign = true;
    return false;
  }
  return true;
}

}  // namespace

int RunReport(const char* programName, int (*program)(), const std::vector<std::string>& paths,
              const Outputs& outputs) {
  int status = 0;
  std::vector<std::string> problems;
  std::vector<bool> inFolder;
  const std::vector<std::string> files = JournalPaths(paths, &problems, &inFolder);
  for (const std::string& p : problems) {
    host::Complain(programName, p);
    status = 1;
  }
  const bool pictures = !outputs.htmlPath.empty();
  // The sessions replay side by side, one per core; the report keeps the
  // files' order.
  ThreadPool pool;
  std::vector<std::shared_future<Session>> replays;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    journal::Journal journal;
    std::string error;
    bool foreign = false;
    if (!ReadJournal(programName, file, &journal, &error, &foreign)) {
      // A log folder holds weegcln's sessions too: they are no pupil's work.
      if (foreign && inFolder[i]) continue;
      host::Complain(programName, file + ": " + error);
      status = 1;
      continue;
    }
    replays.push_back(pool.Submit(
        [program, journal = std::move(journal), name = journal::SafeText(BaseName(file)), pictures]() -> Session {
          return ReplayJournal(program, journal, {name, {}, {}, {}}, pictures);
        }));
  }
  std::vector<Session> sessions;
  sessions.reserve(replays.size());
  for (auto& replay : replays) sessions.push_back(replay.get());
  if (pictures) MakePictures(sessions);
  const std::vector<Pupil> pupils = GroupPupils(sessions);
  const std::vector<ClassMistake> mistakes = ClassMistakes(pupils);

  std::string text;
  if (outputs.skills || outputs.fitSkills) {
    SkillParams params = DefaultSkillParams;
    if (outputs.fitSkills) {
      std::vector<std::vector<Observation>> observations;
      for (const Pupil& p : pupils) observations.push_back(Observations(p.sessions));
      params = FitSkills(observations, DefaultSkillParams);
      text += TextFit(pupils, params);
    }
    if (outputs.skills) {
      if (!text.empty()) text += '\n';  // appended: GCC 12 misreads "" + a temporary as an overlap (-Wrestrict)
      text += TextSkills(pupils, params);
    }
  } else {
    for (const Session& s : sessions) {
      if (!text.empty()) text += '\n';  // appended: GCC 12 misreads "" + a temporary as an overlap (-Wrestrict)
      text += TextSummary(s);
    }
    if (sessions.size() > 1) {
      const std::string progress = TextProgress(pupils);
      if (!progress.empty()) text += "\n" + progress;
    }
    if (pupils.size() > 1) {
      const std::string common = TextClassMistakes(mistakes);
      if (!common.empty()) text += "\n" + common;
    }
  }
  // Names and paths come from outside: shown on a terminal, line by line,
  // with their control bytes escaped.
  std::string shown;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    shown += host::EscapeForMessage(std::string_view(text).substr(start, end - start)) + "\n";
    start = end + 1;
  }
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fflush(stdout);

  const auto write = [&](const std::string& path, const std::string& bytes) {
    if (!host::WriteWholeFile(path, bytes)) {
      host::Complain(programName, "cannot write '" + path + "'");
      status = 1;
    }
  };
  // Each file is made only when it is asked for.
  if (!outputs.csvPath.empty()) write(outputs.csvPath, Csv(StepsTable(sessions, pupils)));
  if (!outputs.htmlPath.empty()) write(outputs.htmlPath, HtmlPage(sessions, pupils, mistakes));
  if (!outputs.xlsxPath.empty()) {
    // Made in a temporary file and written like the others, so a folder
    // that is not there gets the same one line.
    std::string error;
    const std::string book = XlsxBytes(AllTables(sessions, pupils, mistakes), &error);
    if (book.empty()) {
      host::Complain(programName, "cannot make '" + outputs.xlsxPath + "': " + error);
      status = 1;
    } else {
      write(outputs.xlsxPath, book);
    }
  }
  return status;
}

int RunReport(const host::ProgramInfo& info, const host::Options& o) {
  return RunReport(info.name, info.program, o.reportPaths, {o.csvPath, o.htmlPath, o.xlsxPath, o.skills, o.fitSkills});
}

}  // namespace report
