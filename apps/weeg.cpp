/*
 * Starts the learning program through the shared host front end, handing it the entry function,
 * the report function and the usage texts, and returns its result as the exit status.
 */
#include "platform/host/front/front.h"
#include "report/report.h"
#include "shell/main_program.h"

int main(int argc, char** argv) {
  // The named fields must stay in the order their struct declares them, or C++ rejects the
  // initializer.
  return host::HostMain(
      argc, argv,
      {
          .name = "weeg",
          .summary = "WEEG: learn to solve equations in x, with the game Zakreken.",
          .program = WeegMain,
          .keys = "Keys: digits, letters, Enter, Esc (back), Backspace, the arrow keys, Page Up/Down;\n"
                  "F1 (or ;) help in an exercise and info in the game, F2 (or <) sound on/off\n"
                  "in the game.",
          .exampleKeys = "{Enter}{Enter}9",
          .exampleSays = "Enter ends the intro, Enter on the welcome screen chooses no sound, and 9\n"
                         "on the main menu ends the program (exit status 0).",
          .report = report::RunReport,
      });
}
