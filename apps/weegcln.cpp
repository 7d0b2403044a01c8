#include "platform/host/front.h"
#include "reset/reset_program.h"

int main(int argc, char** argv) {
  return host::HostMain(argc, argv,
                        {"weegcln", "WEEGCLN: reset the Zakreken score list WEEGFILE.DAT.", WeegClnMain});
}
