// WEEGCLN: after a J, rewrites the Zakreken score list with its twelve
// default entries and lists them. Its tones always sound.
#include "reset/reset_program.h"

#include <string>

#include "console/toolkit.h"
#include "game/score_entry.h"
#include "platform/machine.h"
#include "platform/record_file.h"

namespace {

// Short pauses by the millisecond delay, longer ones by the clock (an hour
// change lets the minutes run on past 59); a clock set back ends it at once.
void Pause(int ms) {
  if (ms < 75) {
    Delay(ms);
    return;
  }
  const TimeOfDay start = GetTimeOfDay();
  const auto stamp = [&start](const TimeOfDay& t) {
    const long minute = t.hour != start.hour ? t.minute + 60 : t.minute;
    return (minute * 60 + t.second) * 100 + t.hundredth;
  };
  for (;;) {
    const long elapsed = stamp(GetTimeOfDay()) - stamp(start);
    if (elapsed < 0 || 10 * elapsed >= ms - 24) return;
    IdleWait();
  }
}

void ClearToGrey() { OpenWindow(1, 1, ScreenColumns, ScreenRows, 7, 0); }

// J goes on, N or Esc stops; every other key beeps.
bool Confirmed() {
  OfferKeys(Keys({KeyEsc}, "JN"));
  for (;;) {
    const uint8_t key = ReadKey();
    if (key == 27 || key == 'n' || key == 'N') return false;
    if (key == 'j' || key == 'J') return true;
    Sound(600);
    Delay(16);
    NoSound();
  }
}

void ListEntries(const ScoreList& list) {
  OpenWindow(12, 3, 67, 22, 12, 0);
  for (int i = 1; i <= ScoreEntryCount; ++i) {
    const ScoreEntry& entry = list[i - 1];
    WriteAt(5, i + 2, "        " + std::to_string(i) + " : ");
    WriteGlyphs(ScoreName(entry));  // stored bytes as glyphs, never as controls
    WriteText("   " + std::to_string(entry.Score));
    Sound(60 * i + 100);
    Pause(76);
  }
  NoSound();
}

// The lock could not be had (a game saving all the while, or no lock
// possible here): the list is left as it is, and the status says so.
int NotReset(int error) {
  OpenWindow(12, 3, 67, 20, 12, 0);
  WriteAt(5, 4, "         Program WEEGCLN.EXE");
  WriteAt(5, 8,
          error == LockBusy ? "De scorelijst is bezet: een spel bewaart er net in."
                            : "De scorelijst kan hier niet op slot.");
  WriteAt(5, 9, "De lijst is niet schoongemaakt: probeer het later.");
  WriteAt(5, 12, "Druk op een toets");
  ReadKey();
  ClearToGrey();
  return error;
}

}  // namespace

int ResetScoreList() {
  OpenWindow(1, 1, ScreenColumns, ScreenRows, 7, 0);
  OpenWindow(6, 2, 74, 23, 7, 4);
  OpenWindow(12, 3, 67, 20, 12, 0);
  WriteAt(5, 4, "         Program WEEGCLN.EXE");
  WriteAt(5, 8, "  Scorelijst van Zakreken schoonmaken? (J/N)");
  if (!Confirmed()) {
    ClearToGrey();
    return 0;
  }
  // Under the score list's lock, so that a game saving meanwhile cannot
  // put back the list this replaces.
  ScoreList list;
  int writeError = FileOk;
  const ScoreFileResult read = ResetScoreFile(list, &writeError);
  if (writeError == LockBusy || writeError == LockUnusable) return NotReset(writeError);
  if (writeError != FileOk) RunTimeError(writeError, read.fileName + " kan niet worden geschreven");
  if (read.status != ScoreFileStatus::Read) {
    const int number = read.status == ScoreFileStatus::Failed    ? read.errorNumber
                       : read.status == ScoreFileStatus::Missing ? int{FileNotFound}
                                                                 : int{DiskReadError};
    RunTimeError(number, read.fileName + " kan niet worden gelezen");
  }
  ListEntries(list);
  WriteAt(5, 16, "Het bestand  WEEGFILE.DAT  met de scorelijst  van ");
  WriteAt(5, 17, "Zakreken is nu schoongemaakt. ");
  WriteAt(5, 19, "Druk op een toets");
  OfferKeys(Keys({KeyEnter}));
  ReadKey();
  ClearToGrey();
  return 0;
}

int WeegClnMain() { return ResetScoreList(); }
