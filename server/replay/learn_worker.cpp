/*
 * Replays a session's journal in a child process and brings its learning events back as lines of
 * JSON. LearnMain is the child's side: it hands batches from standard input to FollowLive and
 * prints what the callbacks report. ReplayWhole is the parent's side: it starts the child with
 * StartLearner, writes the journal, and reads events until the output closes. The "k" field tells
 * the kinds of line apart. LiveEventJson and ParseLiveEvent must keep the same field names, or a
 * value silently reads back as zero or empty.
 */
#include "server/replay/learn_worker.h"

#include <boost/json.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace klas {
namespace json = boost::json;

std::string LiveEventJson(const report::LiveEvent& e) {
  json::object o;
  o["k"] = "event";
  // The kind travels as its enum number and the mistake as its word, so renumbering the kinds
  // changes what the lines mean.
  o["kind"] = static_cast<int>(e.kind);
  o["at"] = e.atMs;
  o["exercise"] = e.exercise;
  o["equation"] = e.equation;
  o["step"] = e.step;
  o["attempt"] = e.attempt;
  o["typed"] = e.typed;
  o["right"] = e.right;
  o["mistake"] = WordsOf(e.mistake).word;
  o["bar"] = e.bar;
  o["score"] = e.score;
  o["value"] = e.value;
  o["text"] = e.text;
  return json::serialize(o);
}

// Fails only on text that is no JSON object or on a kind out of range, and then leaves *e
// untouched. A field that is absent or of another type becomes 0, empty or false. The caller
// checks "k".
bool ParseLiveEvent(const std::string& line, report::LiveEvent* e) {
  boost::system::error_code ec;
  const json::value v = json::parse(line, ec);
  if (ec || !v.is_object()) return false;
  const json::object& o = v.as_object();
  const auto number = [&](const char* name) -> int64_t {
    const json::value* f = o.if_contains(name);
    return f != nullptr && f->is_int64() ? f->as_int64() : 0;
  };
  const auto text = [&](const char* name) -> std::string {
    const json::value* f = o.if_contains(name);
    return f != nullptr && f->is_string() ? std::string(f->as_string()) : std::string();
  };
  const int64_t kind = number("kind");
  // Checked before the cast; a kind numbered above EquationEnded is refused until this bound moves
  // along.
  if (kind < 0 || kind > static_cast<int>(LearningEventKind::EquationEnded)) return false;
  e->kind = static_cast<LearningEventKind>(kind);
  e->atMs = number("at");
  e->exercise = static_cast<int>(number("exercise"));
  e->equation = static_cast<int>(number("equation"));
  e->step = static_cast<int>(number("step"));
  e->attempt = static_cast<int>(number("attempt"));
  e->typed = text("typed");
  const json::value* right = o.if_contains("right");
  e->right = right != nullptr && right->is_bool() && right->as_bool();
  e->mistake = MistakeKind::None;
  const std::string word = text("mistake");
  // An unknown word leaves the mistake at None.
  for (const MistakeWords& m : Mistakes) {
    if (!word.empty() && m.word == word) e->mistake = m.kind;
  }
  e->bar = static_cast<int>(number("bar"));
  e->score = static_cast<int>(number("score"));
  e->value = static_cast<int>(number("value"));
  e->text = text("text");
  return true;
}

int LearnMain(int (*program)()) {
  std::ios::sync_with_stdio(false);
  report::LiveCallbacks callbacks;
  callbacks.nextLines = [](std::string* lines) {
    lines->clear();
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) return true;  // a batch's end: its lines belong together
      *lines += line;
      *lines += '\n';
    }
    // At the end of input, lines without a closing empty line still form a last batch; the next
    // call then finds nothing and ends the replay. ReplayWhole relies on this, as it adds no empty
    // line itself.
    return !lines->empty();
  };
  // Flushed per event, since output to a pipe would otherwise wait in the buffer while the reader
  // waits for it.
  callbacks.event = [](const report::LiveEvent& e) { std::cout << LiveEventJson(e) << '\n' << std::flush; };
  callbacks.caughtUp = [](int lines, int64_t atMs) {
    std::cout << "{\"k\":\"caught\",\"lines\":" << lines << ",\"at\":" << atMs << "}\n" << std::flush;
  };
  callbacks.restarted = [] { std::cout << "{\"k\":\"restart\"}\n" << std::flush; };
  std::string error;
  const int status = report::FollowLive(program, callbacks, &error);
  if (status != 0) std::cerr << "weegklas learn: " << error << "\n";
  // Written whatever the status, so a reader can tell a finished run from a process that died
  // midway.
  std::cout << "{\"k\":\"end\"}\n" << std::flush;
  return status;
}

}  // namespace klas

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace klas {

const std::string& ThisProgram() {
  static const std::string self = [] {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
  }();
  return self;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // A pipe may take only part of the text, so the next write goes on from what was taken.
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// On success the caller owns both descriptors and must wait for the pid; on failure both pipes are
// closed again.
int StartLearner(const std::string& program, pid_t* pid, int* toLearner, int* fromLearner) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of other child processes; a stray copy of the writing end
  // would keep the learner from seeing the end of its input. The dup2 copies at 0 and 1 do not
  // carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char arg0[] = "weegklas", arg1[] = "learn";
  char* argv[] = {arg0, arg1, nullptr};
  const int failed = posix_spawn(pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // The parent must drop its copy of the child's writing end, or its own reading would never come
  // to an end.
  close(out[1]);
  if (failed != 0) {
    close(in[1]);
    close(out[0]);
    return failed;
  }
  *toLearner = in[1];
  *fromLearner = out[0];
  return 0;
}

bool ReplayWhole(const std::string& program, const std::string& journal, std::vector<report::LiveEvent>* events) {
  pid_t pid = -1;
  int to = -1, fromFd = -1;
  if (StartLearner(program, &pid, &to, &fromFd) != 0) return false;
  // Written on a thread of its own: a long journal fills the pipe while the
  // replay's events fill the other.
  std::thread writer([fd = to, &journal] {
    WriteAll(fd, journal);
    // Closing tells the learner that no more lines come; without it both sides would wait for each
    // other.
    close(fd);
  });
  std::FILE* from = fdopen(fromFd, "r");
  char* buffer = nullptr;
  size_t size = 0;
  bool ended = false;
  events->clear();
  while (from != nullptr && getline(&buffer, &size, from) > 0) {
    const std::string line(buffer);
    report::LiveEvent e;
    // The replay begins again from the first line, so the events so far would otherwise be in the
    // list twice. Quotes inside JSON strings are escaped, so typed text cannot pass for one of
    // these marks.
    if (line.find("\"k\":\"restart\"") != std::string::npos) events->clear();
    if (line.find("\"k\":\"end\"") != std::string::npos) ended = true;
    if (line.find("\"k\":\"event\"") != std::string::npos && ParseLiveEvent(line, &e)) events->push_back(e);
  }
  free(buffer);
  if (from != nullptr) std::fclose(from);
  // The writer uses the caller's journal by reference, so it must finish before this returns.
  writer.join();
  int status = 0;
  // Reaps the child so it does not stay behind as a zombie. The "end" line decides the result;
  // when it did not come, events may still hold part of the session.
  waitpid(pid, &status, 0);
  return ended;
}

}  // namespace klas
