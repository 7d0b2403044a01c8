// The learning events of one live session, made by a process of their own
// (`weegklas learn`, started by the live view): the program keeps its state
// in globals, so one process replays one session. It reads the session's
// journal on standard input, in batches that each end with an empty line,
// and writes a JSON object a line on standard output: each learning event
// as it is judged, "caught" when it has used every line so far, "restart"
// when it had to start again from the first line.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "report/live.h"

namespace klas {

int LearnMain(int (*program)());

// One output line, and back.
std::string LiveEventJson(const report::LiveEvent& e);
bool ParseLiveEvent(const std::string& line, report::LiveEvent* e);

}  // namespace klas

namespace klas {

// The path of this program (weegklas), which runs the replays; read once,
// empty when it cannot be read.
const std::string& ThisProgram();

// All of text to fd, through interruptions; false when the other end is gone.
bool WriteAll(int fd, const std::string& text);

// A `weegklas learn` process (program: the path of weegklas), its standard
// input and output on pipes: 0 when it runs, -1 when there were no pipes,
// else posix_spawn's error.
int StartLearner(const std::string& program, pid_t* pid, int* toLearner, int* fromLearner);

// A past session replayed whole by a `weegklas learn` process (program: the
// path of weegklas): its events, in order; false when it could not run.
bool ReplayWhole(const std::string& program, const std::string& journal, std::vector<report::LiveEvent>* events);

}  // namespace klas
