#include "platform/host/front.h"
#include "shell/main_program.h"

int main(int argc, char** argv) {
  return host::HostMain(argc, argv,
                        {"weeg", "WEEG: learn to solve equations in x, with the game Zakreken.", WeegMain});
}
