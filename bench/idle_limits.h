// What an outlet may cost while the program waits for a key and nothing on
// its screen moves: one set of limits for the terminal, the window, the
// sound device and the page (bench/web_measure.mjs reads the two numbers
// here). Every benchmark that measures idling ends with Judge's line.
#pragma once
#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace idle_limits {

constexpr long MaxWakeUps = 0;
constexpr double MaxCorePercent = 0.1;

// Nanoseconds on a CPU, summed over the process's threads.
inline int64_t CpuNs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  int64_t total = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    int64_t ns = 0;
    if (in >> ns) total += ns;
  }
  closedir(dir);
  return total;
}

// Times the process's threads were switched out, each wake-up one of them.
inline long Switches(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  long total = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  closedir(dir);
  return total;
}

// The verdict line; true when the figures are within the limits.
inline bool Judge(const char* what, long wakeUps, double corePercent) {
  const bool within = wakeUps <= MaxWakeUps && corePercent <= MaxCorePercent;
  std::printf("%s: %ld wake-ups, %.3f%% of a core: %s the idle limits (%ld wake-ups, %.1f%% of a core)\n", what,
              wakeUps, corePercent, within ? "within" : "NOT within", MaxWakeUps, MaxCorePercent);
  return within;
}

}  // namespace idle_limits
