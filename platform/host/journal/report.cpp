/*
 * Does no work: the one function ignores its arguments and returns 0.
 */
#include "platform/host/journal/report.h"

namespace journal {

int RunReport(const host::ProgramInfo&, const std::vector<std::string>&, const std::string&, const std::string&) {
  return 0;
}

}  // namespace journal
