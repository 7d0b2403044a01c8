// The teacher's report: each journal replayed headless, its learning events
// gathered, and written as a Dutch text summary, CSV and HTML.
#pragma once
#include <string>
#include <vector>

#include "platform/host/options.h"

namespace journal {

// Journals named, and every *.weeglog in folders named; returns the exit
// status (1 when a journal could not be reported, the others still are).
int RunReport(const host::ProgramInfo& info, const std::vector<std::string>& paths, const std::string& csvPath,
              const std::string& htmlPath);

}  // namespace journal
