#include <cstring>

#include "server/cli.h"
#include "server/replay/learn_worker.h"
#include "shell/main_program.h"

int main(int argc, char** argv) {
  // The live view's replays run weegklas itself, one process a session.
  if (argc == 2 && std::strcmp(argv[1], "learn") == 0) return klas::LearnMain(WeegMain);
  return klas::Main(argc, argv);
}
