/*
 * Feeds scripted keys to the answer fields and checks the text they return, its echo on both sides
 * of the equation, the beeps and the way the help restores the screen. RunField covers a bare
 * field; TypeWithHelp first builds a full exercise screen. A scene leaves its outcome in Typed and
 * EscAfter, which the tests read after the run. A script that runs out while a field is open ends
 * the run with status 75, and the screen then shows the field in mid-entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "exercises/display.h"
#include "exercises/entry.h"
#include "shell/exercise_menu.h"
#include "console/toolkit.h"
#include "tests/equation_scene.h"

namespace {

// Kept outside the scenes so the tests can read it after RunScene returns; "(none)" left in it
// means no text was accepted.
std::string Typed;
uint8_t EscAfter;

enum class Field { Number, Divisor, Divisor8, XTerm, Entry };

// Opens the field at (column, 6) of the work window and keeps its result.
HeadlessRun RunField(Field field, int column, const std::string& keys, bool sound = true) {
  Typed = "(none)";
  return RunScene(
      [=] {
        Console().SoundOn = sound ? 1 : 0;
        OpenWorkWindow();
        MoveCursor(column, 6);
        switch (field) {
          case Field::Number:
            ReadNumberBothSides(3, Typed);
            break;
          case Field::Divisor:
            ReadDivisorBothSides(3, Typed);
            break;
          case Field::Divisor8:
            ReadDivisorBothSides(3, Typed, 8);
            break;
          case Field::XTerm:
            ReadXTermBothSides(3, Typed);
            break;
          case Field::Entry:
            ReadNumberEntry(3, Typed);
            break;
        }
        EscAfter = Console().EscPressed;
      },
      keys);
}

}  // namespace

// The right echo stands 20 columns from the left one for terms, 9 for the divisor, or 8 when the
// call asks for it; the plain entry echoes on the left only.
TEST(EquationEntry, FieldsEchoOnBothPlaces) {
  const struct {
    Field field;
    int column;
    const char* keys;
    const char* text;
    int rightColumn;
    const char* left;
    const char* right;
  } cases[] = {
      {Field::Number, 14, "-12{Enter}", "-12", 34, "-12", "-12"},
      {Field::Divisor, 13, "12{Backspace}3{Enter}", "13", 22, "13 ", "13 "},
      {Field::Divisor8, 13, "06{Enter}", "06", 21, "06", "06"},
      {Field::XTerm, 13, "-2{Enter}", "-2", 33, "-2x", "-2 x"},
      {Field::XTerm, 13, "-2{Backspace}{Backspace}5{Enter}", "5", 33, "5x ", "5 x "},
      {Field::Entry, 14, "7{Enter}", "7", 34, "7", " "},
  };
  for (const auto& c : cases) {
    const HeadlessRun run = RunField(c.field, c.column, c.keys);
    EXPECT_EQ(Typed, c.text) << c.keys;
    EXPECT_EQ(WorkText(run, c.column, 6, std::string(c.left).size()), c.left) << c.keys;
    EXPECT_EQ(WorkText(run, c.rightColumn, 6, std::string(c.right).size()), c.right) << c.keys;
    EXPECT_EQ(WorkAttr(run, c.column, 6), 0x1E) << c.keys;
    EXPECT_EQ(run.ToneStarts(500), 0) << c.keys;
  }
}

// The limit of 3 counts the minus: of -1234 the 3 and the 4 are refused, which gives two beeps,
// while 1234 fits up to 123.
TEST(EquationEntry, DigitBeyondMaxLenBeepsAndIsDropped) {
  HeadlessRun run = RunField(Field::Number, 14, "-1234{Enter}");
  EXPECT_EQ(Typed, "-12");
  EXPECT_EQ(WorkText(run, 14, 6, 4), "-12 ");
  EXPECT_EQ(WorkText(run, 34, 6, 4), "-12 ");
  EXPECT_EQ(run.ToneStarts(500), 2);
  // Without sound the beep is silent; the plain entry never beeps.
  run = RunField(Field::Number, 14, "1234{Enter}", false);
  EXPECT_EQ(Typed, "123");
  EXPECT_TRUE(run.Frequencies().empty());
  run = RunField(Field::Entry, 14, "1234{Enter}");
  EXPECT_EQ(Typed, "123");
  EXPECT_EQ(run.ToneStarts(500), 0);
}

TEST(EquationEntry, LoneMinusAndEmptyTextCannotBeEntered) {
  // "-", Backspace, "-" again, Enter refused without a beep, then a digit.
  HeadlessRun run = RunField(Field::Number, 14, "-{Backspace}-{Enter}5{Enter}");
  EXPECT_EQ(Typed, "-5");
  EXPECT_EQ(run.ToneStarts(500), 0);
  // Enter and Backspace on an empty text are refused with the key beep.
  run = RunField(Field::Number, 14, "{Enter}{Backspace}4{Enter}");
  EXPECT_EQ(Typed, "4");
  EXPECT_EQ(run.ToneStarts(500), 2);
  // The script ends inside the field: still open on "-".
  run = RunField(Field::Number, 14, "-{Enter}");
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(Typed, "(none)");
}

TEST(EquationEntry, BackspaceBlanksBothPlacesAndRewrites) {
  const HeadlessRun run = RunField(Field::Number, 14, "-12{Backspace}");
  EXPECT_EQ(WorkText(run, 14, 6, 4), "-1  ");
  EXPECT_EQ(WorkText(run, 34, 6, 3), "-1 ");
  // The cursor waits behind the rewritten text on the left place.
  EXPECT_EQ(run.cursor.column, WorkWindow.x1 + 16 - 1);
  EXPECT_EQ(run.cursor.row, WorkWindow.y1 + 6 - 1);
}

TEST(EquationEntry, EscLeavesTheTextUnchanged) {
  HeadlessRun run = RunField(Field::Divisor, 13, "12{Esc}");
  // The 12 already echoed is dropped: Esc hands no text over.
  EXPECT_EQ(Typed, "(none)");
  EXPECT_EQ(EscAfter, 1);
  // A field opened while EscPressed is set returns at once.
  run = RunScene(
      [] {
        Typed = "(none)";
        Console().EscPressed = 1;
        ReadNumberBothSides(3, Typed);
        EscAfter = Console().EscPressed;
      },
      "5{Enter}");
  EXPECT_EQ(Typed, "(none)");
  EXPECT_EQ(EscAfter, 1);
}

namespace {

// An exercise screen as exercise 1 leaves it at its divisor field: coloured
// texts, a bar of 6 right, 2 wrong and 22 open cells, the field on (13, 9).
void ExerciseScreen(int exercise) {
  ExerciseRun().ExerciseActive[exercise] = 1;
  ExerciseProgress& p = ExerciseRun().Progress[exercise];
  // 9 stands for a right answer, 4 for a wrong one and 0 for an open cell; the help must bring all
  // three back.
  for (int cell = 1; cell <= BarCells; ++cell) p.Cells[cell] = cell <= 6 ? 9 : cell <= 8 ? 4 : 0;
  ShowTitleBox("   Oefening 1   ");
  OpenWorkWindow();
  SelectWorkWindow(ColorLightBlue);
  DrawProgressBar(5, 16, p.Cells);
  Equation e{};
  e.slot[4] = {3, XTerm};
  e.slot[5] = {12, Number};
  DrawEquation(ColorLightRed, 3, e);
  OpenFeedbackPanel(ColorLightRed, ColorRed);
  WriteAt(5, 5, "Probeer het nog een keer.");
  ShowStatusMessage(" Tik een getal in en druk op [Enter]  (F1=theorie)");
  SelectWorkWindow();
  MoveCursor(13, 9);
}

void TypeWithHelp(int exercise) {
  ExerciseScreen(exercise);
  ReadDivisorBothSides(3, Typed, 8);
  EscAfter = Console().EscPressed;
}

}  // namespace

TEST(EquationEntry, HelpPutsTheExerciseScreenBackAndTypingGoesOn) {
  Typed = "(none)";
  // Both runs stop inside the field, one after typing 1, the other after 1, a visit to the help
  // and 2, so the screens may differ in the second digit alone.
  const HeadlessRun before = RunScene([] { TypeWithHelp(1); }, "1");
  const HeadlessRun after = RunScene([] { TypeWithHelp(1); }, "1{F1}{Esc}2");
  ASSERT_EQ(after.status, 75);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The screen positions of work-window columns 14 and 22 on row 9, the left and right place
      // of that digit.
      if (row == 13 && (column == 16 || column == 24)) continue;  // the second digit
      ASSERT_EQ(after.Char(column, row), before.Char(column, row)) << column << "," << row;
    }
  }
  EXPECT_EQ(WorkText(after, 13, 9, 2), "12");
  EXPECT_EQ(WorkText(after, 21, 9, 2), "12");
  // Texts come back yellow on blue inside the four areas, black elsewhere.
  EXPECT_EQ(WorkAttr(after, 13, 3), 0x1E);
  EXPECT_EQ(after.Attr(47, 10), 0x1E);
  EXPECT_EQ(after.Attr(31, 2), 0x1E);
  EXPECT_EQ(after.Attr(16, 24), 0x1E);
  EXPECT_EQ(after.Attr(12, 24), 0x00);
  EXPECT_EQ(after.Attr(42, 10), 0x00);
  // The bar alone keeps its colours.
  EXPECT_EQ(WorkAttr(after, 5, 16), 0x19);
  EXPECT_EQ(WorkAttr(after, 11, 16), 0x14);
  EXPECT_EQ(WorkAttr(after, 13, 16), 0x19);
  EXPECT_EQ(WorkText(after, 13, 16, 1), "▒");
  EXPECT_EQ(after.cursor.column, WorkWindow.x1 + 15 - 1);
  EXPECT_TRUE(after.cursor.visible);
}

TEST(EquationEntry, HelpClearsEscAndRepaintsTheWideStatusBoxForExercise4) {
  Typed = "(none)";
  HeadlessRun run = RunScene([] { TypeWithHelp(4); }, "{F1}{Esc}3{Enter}");
  // The 3 arrives although Esc closed the help: that Esc must not count as leaving the field, so
  // EscAfter is 0.
  EXPECT_EQ(Typed, "3");
  EXPECT_EQ(EscAfter, 0);
  EXPECT_EQ(run.Attr(12, 24), 0x1E);
  EXPECT_EQ(run.Attr(69, 24), 0x1E);
  // ";" opens the help as F1 does.
  run = RunScene([] { TypeWithHelp(1); }, ";{Esc}-4{Enter}");
  EXPECT_EQ(Typed, "-4");
  EXPECT_EQ(run.ToneStarts(500), 0);
}

TEST(EquationEntry, HelpOpensOnPage3OrOnPage9ForExercise4) {
  // The scripts here have no Esc, so each run ends with the help still open and its page on the
  // screen.
  HeadlessRun run = RunScene([] { TypeWithHelp(1); }, "{F1}");
  EXPECT_TRUE(run.Shows("blz.3"));
  EXPECT_EQ(run.Text(3, 25, 17), "   [Esc] terug   ");
  // Down turns a page as PgDn does: 3, 4, 5, then back to 4.
  run = RunScene([] { TypeWithHelp(1); }, "{F1}{PgDn}{Down}{PgUp}");
  EXPECT_TRUE(run.Shows("blz.4"));
  run = RunScene([] { TypeWithHelp(4); }, "{F1}");
  EXPECT_TRUE(run.Shows("blz.9"));
}
