/*
 * Hands the score-list reset program to the same kind of front end, so only the entry function and
 * the texts are particular to it.
 */
#include "platform/host/front/front.h"
#include "report/report.h"
#include "reset/reset_program.h"

int main(int argc, char** argv) {
  // The example key is n, so a run that follows it keeps the scores; a J there would reset them.
  return host::HostMain(
      argc, argv,
      {
          .name = "weegcln",
          .summary = "WEEGCLN: reset the Zakreken score list WEEGFILE.DAT (in this folder,\n"
                     "or the one --data-dir or $WEEG_DATA_DIR names).",
          .program = WeegClnMain,
          .keys = "Keys: J resets the score list to its twelve default entries; N or Esc leaves\n"
                  "it as it is. A headless run resets it just the same when its keys say J.",
          .exampleKeys = "n",
          .exampleSays = "Answers N to the question: the score list is left as it is (exit status 0).",
          .report = report::RunReport,
      });
}
