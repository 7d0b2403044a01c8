/*
 * Reads typed numbers key by key, echoing them in one or two places of an equation, and overlays
 * the theory help without losing the field. The public readers differ in the field kind, the
 * distance to the mirrored place and the length they hand to RunField, which keeps text, screen
 * and cursor in step after each key. RunField gets its keys from ReadFieldKey, which deals with F1
 * itself through ShowTheoryHelp. Console().EscPressed is the shared signal: it ends a field before
 * the result is stored, while the help clears it so that the field goes on.
 */
#include "exercises/entry.h"

#include "exercises/display.h"
#include "exercises/progress.h"
#include "console/toolkit.h"
#include "platform/learning_events.h"
#include "theory/theory.h"

namespace {

// Entry and Single echo at the cursor, SingleX with " x" behind the digits;
// BothSides and XTerm mirror on a right place.
enum class FieldKind { Entry, Single, SingleX, BothSides, XTerm };

// Used while the text is empty, so a minus can only come first; erasing back to nothing makes it
// possible again.
const KeySet FirstKeys = Keys({KeyF1}, "-0123456789");
const KeySet NextKeys = Keys({KeyBackspace, KeyEnter, KeyF1}, "0123456789");

// A key from the set; F1 shows the help (the cursor comes back with it) and
// reads again. Returns with EscPressed set on Esc. Offered are the keys that
// do something now: no Backspace or Enter in an empty field, no minus after
// a digit, no digit in a full field (it would only beep).
uint8_t ReadFieldKey(const KeySet& allowed, bool full = false) {
  const KeySet digits = Keys("0123456789");
  // shown is what is on offer, allowed what is accepted: a digit in a full field still comes back,
  // so that RunField can beep for it.
  const KeySet shown = (full ? allowed & ~digits : allowed) | Keys({KeyEsc});
  for (;;) {
    const uint8_t key = ReadAllowedKey(allowed, shown, KeyTyping::Number);
    if (Console().EscPressed) return key;
    if (key != KeyF1) return key;
    ShowTheoryHelp();
    ShowCursor();
  }
}

// Writes the text at (x, y) with something after it, leaving the cursor behind
// the whole.
void WriteAtWith(int x, int y, const std::string& text, std::string_view after) {
  MoveCursor(x, y);
  WriteText(text);
  WriteText(after);
}

// Builds the answer in a local text and hands it to out only after a valid Enter. count is the
// length of text, and mirrored characters stand at the same offset from both places: with x = 14
// and rightOffset = 20 the second one goes to columns 15 and 35.
void RunField(FieldKind kind, int rightOffset, int maxLen, std::string& out) {
  if (kind != FieldKind::Entry) {
    SetBackground(ColorBlue);
    SetTextColor(ColorYellow);
    if (Console().EscPressed) return;
  }
  ShowCursor();
  const int x = CursorColumn();
  const int y = CursorRow();
  if (kind == FieldKind::XTerm) {
    // This kind keeps the cursor on the right-hand place, unlike BothSides, which keeps it on the
    // left.
    WriteAt(x + 1, y, "x");
    MoveCursor(x + rightOffset, y);
  }
  std::string text;
  int count = 0;
  for (;;) {
    const uint8_t key = ReadFieldKey(text.empty() ? FirstKeys : NextKeys, count >= maxLen);
    if (Console().EscPressed) return;
    const bool editKey = key == KeyEnter || key == KeyBackspace;
    // Tested before the key is added, so with maxLen 3 the third character is silent and a fourth
    // beeps.
    if (kind != FieldKind::Entry && count == maxLen && !editKey && Console().SoundOn == 1) PlayTone(500, 20);
    if (!editKey && count < maxLen) {
      text += static_cast<char>(key);
      ++count;
      const std::string typed(1, static_cast<char>(key));
      switch (kind) {
        case FieldKind::Entry:
        case FieldKind::Single:
          WriteText(typed);
          break;
        case FieldKind::SingleX:
          WriteAtWith(x + count - 1, y, typed, " x");
          MoveCursor(x + count, y);
          break;
        case FieldKind::BothSides:
          WriteAt(x + count - 1, y, typed);
          WriteAt(x + rightOffset - 1 + count, y, typed);
          MoveCursor(x + count, y);
          break;
        case FieldKind::XTerm:
          WriteAtWith(x + count - 1, y, typed, "x");
          WriteAtWith(x + rightOffset - 1 + count, y, typed, " x");
          // Written a second time only to pull the cursor back in front of the " x". Typing -3
          // with x = 13 leaves -3x from column 13, -3 x from column 33 and the cursor at 35.
          WriteAt(x + rightOffset - 1 + count, y, typed);
          break;
      }
    }
    if (key == KeyBackspace && count != 0) {
      text.pop_back();
      --count;
      // The blanks must cover the longest text and whatever stands behind it: with maxLen 3 the x
      // kinds clear five cells, as for "-12 x", and with maxLen 2 four.
      const bool narrow = maxLen <= 2;
      switch (kind) {
        case FieldKind::Entry:
          if (narrow) WriteBlanks(x, y, 2);
          if (maxLen == 3) WriteBlanks(x, y, 4);
          WriteAt(x, y, text);
          break;
        case FieldKind::Single:
          WriteBlanks(x, y, narrow ? 2 : 4);
          WriteAt(x, y, text);
          break;
        case FieldKind::SingleX:
          WriteBlanks(x, y, narrow ? 4 : 5);
          WriteAtWith(x, y, text, " x");
          WriteAt(x, y, text);
          break;
        case FieldKind::BothSides:
          WriteBlanks(x, y, narrow ? 2 : 4);
          WriteBlanks(x + rightOffset, y, narrow ? 2 : 3);
          WriteAt(x, y, text);
          WriteAt(x + rightOffset, y, text);
          // Repeating the left place brings the cursor back there for the next digit.
          WriteAt(x, y, text);
          break;
        case FieldKind::XTerm:
          WriteBlanks(x, y, narrow ? 4 : 5);
          WriteBlanks(x + rightOffset, y, narrow ? 4 : 5);
          WriteAtWith(x, y, text, "x");
          WriteAtWith(x + rightOffset, y, text, " x");
          WriteAtWith(x, y, text, "x");
          WriteAt(x + rightOffset, y, text);
          break;
      }
    }
    // A lone minus is no number, so Enter on it is ignored and reading goes on.
    if (key == KeyEnter && count != 0 && text != "-") break;
  }
  out = text;
}

}  // namespace

void ReadNumberEntry(int maxLen, std::string& text) { RunField(FieldKind::Entry, 0, maxLen, text); }

void ReadNumberField(int maxLen, std::string& text) { RunField(FieldKind::Single, 0, maxLen, text); }

void ReadXCoefficientField(int maxLen, std::string& text) { RunField(FieldKind::SingleX, 0, maxLen, text); }

void ReadNumberBothSides(int maxLen, std::string& text) { RunField(FieldKind::BothSides, 20, maxLen, text); }

void ReadDivisorBothSides(int maxLen, std::string& text, int rightOffset) {
  RunField(FieldKind::BothSides, rightOffset, maxLen, text);
}

void ReadXTermBothSides(int maxLen, std::string& text) { RunField(FieldKind::XTerm, 20, maxLen, text); }

void ShowTheoryHelp() {
  const int column = CursorColumn();
  const int row = CursorRow();
  int active = 0;
  for (int exercise = 1; exercise <= ExerciseCount; ++exercise) {
    if (ExerciseRun().ExerciseActive[exercise]) active = exercise;
  }
  // A step found after reading the theory was not found unaided.
  TellLearning({.kind = LearningEventKind::TheoryHelpShown, .exercise = active});
  // Has to come before the help pages, which draw over the screen.
  CaptureScreenChars();
  ShowTheoryHelpPages(ExerciseRun().ExerciseActive[4] ? 9 : 3);
  if (active != 0) {
    OpenWindow(1, 1, ScreenColumns, ScreenRows, ColorBlack, ColorBlack);
    const ScreenArea& status = active == 4 ? WideStatusBoxArea : StatusBoxArea;
    for (const ScreenArea& area : {TitleBoxArea, WorkWindow, FeedbackPanel, status}) {
      OpenWindow(area.x1, area.y1, area.x2, area.y2, ColorYellow, ColorBlue);
    }
    RestoreScreenChars(1, 1, ScreenColumns, ScreenRows);
    SelectWorkWindow(ColorLightBlue);
    DrawProgressBar(5, 16, ExerciseRun().Progress[active].Cells);
    SetBackground(ColorBlue);
    SetTextColor(ColorYellow);
    // The saved position is relative to the work window, so it fits only while that window is
    // still selected.
    MoveCursor(column, row);
  }
  // Otherwise an Esc pressed in the help would also end the field that opened it.
  Console().EscPressed = 0;
}
