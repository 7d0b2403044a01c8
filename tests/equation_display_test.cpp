/*
 * Checks what the drawing routines and feedback sounds put out, by running short scenes headlessly
 * and comparing the screen or the tones with literal expectations. The run that a scene returns is
 * read with WorkText and WorkAttr in work-window positions, or with Text, Char and Attr in screen
 * positions. An attribute holds background and text colour in one byte: 0x1E is yellow on blue,
 * 0x1C light red on blue.
 */
#include <gtest/gtest.h>

#include <vector>

#include "exercises/display.h"
#include "console/toolkit.h"
#include "tests/equation_scene.h"

namespace {

// Stands for an unused outer slot; the kind Empty marks it, and the 100 must not show up in the
// drawn row.
const Term None{100, Empty};

}  // namespace

TEST(EquationDisplay, EquationTermsStandAtTheirColumns) {
  const struct {
    const char* name;
    Equation e;
    const char* row;  // work-window columns 1..30
  } cases[] = {
      {"3x + 4 = 2x + 9", MakeEquation({3, XTerm}, {4, Number}, {2, XTerm}, {9, Number}),
       "║      3x +  4   =    2x +  9 "},
      {"lone left term, -x", MakeEquation(None, {5, XTerm}, {-1, XTerm}, {12, Number}),
       "║           5x   =  -  x + 12 "},
      {"negative lone term, x alone", MakeEquation(None, {-7, Number}, {1, XTerm}, None),
       "║         -  7   =     x      "},
      {"two-digit terms", MakeEquation({10, XTerm}, {-15, Number}, {-10, Number}, {-1, XTerm}),
       "║     10x - 15   =  - 10 -  x "},
  };
  // Terms keep their place by the last character: 4 and 15 both end in column 14, and the x of 3x
  // and 10x stands in column 9.
  for (const auto& c : cases) {
    const HeadlessRun run = RunScene([&] {
      OpenWorkWindow();
      DrawEquation(ColorYellow, 4, c.e);
    });
    EXPECT_EQ(WorkText(run, 1, 4, 30), c.row) << c.name;
    EXPECT_EQ(WorkAttr(run, 8, 4), 0x1E) << c.name;
  }
}

TEST(EquationDisplay, EquationInLightRedAndNothingWhileEscPressed) {
  const Equation e = MakeEquation({3, XTerm}, {4, Number}, {2, XTerm}, {9, Number});
  HeadlessRun run = RunScene([&] {
    OpenWorkWindow();
    DrawEquation(ColorLightRed, 8, e);
  });
  // Columns 8 and 29 hold the first and last characters of the equation, 3 and 9.
  EXPECT_EQ(WorkAttr(run, 8, 8), 0x1C);
  EXPECT_EQ(WorkAttr(run, 29, 8), 0x1C);
  // Parked: whole screen selected, a black block at (1, 1).
  EXPECT_EQ(run.Char(1, 1), 219);
  EXPECT_EQ(run.Attr(1, 1), 0x00);

  run = RunScene([&] {
    OpenWorkWindow();
    Console().EscPressed = 1;
    DrawEquation(ColorYellow, 8, e);
  });
  EXPECT_EQ(WorkText(run, 2, 8, 36), std::string(36, ' '));
  EXPECT_NE(run.Char(1, 1), 219);
}

TEST(EquationDisplay, SlotVariantsLeavePlacesTwentyColumnsApart) {
  HeadlessRun run = RunScene([] {
    OpenWorkWindow();
    DrawEquationWithNumberSlot(6, MakeEquation({3, XTerm}, {4, Number}, {2, XTerm}, {9, Number}));
  });
  // The question marks stand in columns 14 and 34 here, and in 13 and 33 for the x-term below, the
  // places where the entry fields echo.
  EXPECT_EQ(WorkText(run, 1, 6, 36), "║  3x +  4 + ?   =    2x +  9  + ?  ");

  run = RunScene([] {
    OpenWorkWindow();
    DrawEquationWithXTermSlot(8, MakeEquation({0, Empty}, {3, XTerm}, {2, XTerm}, {5, Number}));
  });
  // Numbers stand one column further left than in the plain drawing.
  EXPECT_EQ(WorkText(run, 1, 8, 36), "║      3x + ?    =    2x + 5  + ?x  ");
}

TEST(EquationDisplay, ReducedEquationShowsCoefficientsOfOneAsXAndMinusX) {
  const struct {
    int a, x;
    const char* text;  // work-window columns 11..24
  } cases[] = {
      {1, 5, "   x   =    5 "},   {-1, 5, "  -x   =   -5 "}, {6, -2, "  6x   =   -12"},
      {-10, 3, "-10x   =   -30"}, {3, 4, "  3x   =   12 "},
  };
  for (const auto& c : cases) {
    const HeadlessRun run = RunScene([&] {
      OpenWorkWindow();
      // The second number is the solution, so the right side shows the product: 6 and -2 give 6x =
      // -12.
      DrawReducedEquation(17, 5, static_cast<int16_t>(c.a), static_cast<int16_t>(c.x));
    });
    EXPECT_EQ(WorkText(run, 11, 5, 14), c.text) << c.a << "x = " << c.a * c.x;
    EXPECT_EQ(WorkAttr(run, 14, 5), 0x1E);
  }
}

TEST(EquationDisplay, DivisionPromptAndAnswerPlaceTheDivisorUnderBothBars) {
  HeadlessRun run = RunScene([] {
    OpenWorkWindow();
    // Row 11 is the row of the bars, with the numerators 6x and 6 * 2 = 12 above and the places
    // for the divisor below.
    DrawDivisionPrompt(17, 11, 6, 2);
  });
  EXPECT_EQ(WorkText(run, 11, 10, 14), "  6x       12 ");
  EXPECT_EQ(WorkText(run, 11, 11, 14), " ───   =  ─── ");
  EXPECT_EQ(WorkText(run, 11, 12, 14), "  ?        ?  ");

  run = RunScene([] { DrawDivisionAnswer(17, 11, 6, 2); });
  EXPECT_EQ(WorkText(run, 11, 12, 14), "  6        6  ");
  EXPECT_EQ(WorkAttr(run, 13, 12), 0x1C);
  EXPECT_EQ(WorkAttr(run, 13, 10), 0x1E);

  run = RunScene([] { DrawDivisionAnswer(17, 11, -6, 2); });
  EXPECT_EQ(WorkText(run, 11, 10, 14), " -6x      -12 ");
  EXPECT_EQ(WorkText(run, 11, 12, 14), " -6       -6  ");
  // With -6 the minus sign takes column 12, so this shows that the sign is red too.
  EXPECT_EQ(WorkAttr(run, 12, 12), 0x1C);
}

TEST(EquationDisplay, StatusAndTitleBoxes) {
  const HeadlessRun run = RunScene([] {
    DrawBackdrop();
    ShowTitleBox("   Oefening 1   ");
    ShowStatusMessage(" Tik een getal in en druk op [Enter]  (F1=theorie)");
  });
  EXPECT_EQ(run.Text(30, 1, 21), "╔═══════════════════╗");
  EXPECT_EQ(run.Text(31, 2, 16), "   Oefening 1   ");
  EXPECT_EQ(run.Attr(31, 2), 0x1E);
  EXPECT_EQ(run.Text(14, 23, 1), "╔");
  EXPECT_EQ(run.Text(67, 25, 1), "╝");
  EXPECT_EQ(run.Text(16, 24, 50), " Tik een getal in en druk op [Enter]  (F1=theorie)");
  // The title box blacked out the backdrop.
  for (int column = 2; column <= 80; ++column) ASSERT_EQ(run.Char(column, 12), ' ');
}

TEST(EquationDisplay, ClearWorkRowsBlanksInsideTheFrame) {
  const HeadlessRun run = RunScene([] {
    OpenWorkWindow();
    DrawEquation(ColorYellow, 3, MakeEquation({3, XTerm}, {4, Number}, {2, XTerm}, {9, Number}));
    DrawEquation(ColorYellow, 4, MakeEquation({3, XTerm}, {4, Number}, {2, XTerm}, {9, Number}));
    ClearWorkRows(4, 4);
    ClearWorkRows(5, 4);
  });
  // Columns 1 and 38 are the frame, which the clearing must leave standing; the check on row 3
  // shows that the row above is kept too.
  EXPECT_EQ(WorkText(run, 1, 4, 38), "║" + std::string(36, ' ') + "║");
  EXPECT_EQ(WorkText(run, 8, 3, 2), "3x");
}

TEST(EquationDisplay, FeedbackSoundsSequencesAndSilentWaits) {
  const struct {
    void (*play)();
    std::vector<int> hz;
  } cases[] = {
      {PlayGoodSound, {200, 260, 320, 380, 440, 500, 560, 620, 680, 740, 800}},
      {PlayWrongSound, {700, 640, 580, 520, 460, 400, 340, 280, 220, 160, 100}},
      {PlayHintSound, {480, 460, 440, 420, 400, 380, 360, 340, 320, 300}},
      {PlayZeroDivisionSound, {900, 740, 680, 620, 560, 500, 440, 380, 320, 260, 200}},
  };
  for (const auto& c : cases) {
    const HeadlessRun loud = RunScene([&] {
      Console().SoundOn = 1;
      c.play();
    });
    const HeadlessRun quiet = RunScene([&] { c.play(); });
    // Frequencies() leaves out the closing 0 that switches the sound off, so that one is checked
    // in tones below.
    EXPECT_EQ(loud.Frequencies(), c.hz);
    ASSERT_FALSE(loud.tones.empty());
    EXPECT_EQ(loud.tones.back().frequencyHz, 0);
    EXPECT_TRUE(quiet.Frequencies().empty());
    // Silent play must take as long as audible play, so that the sound setting doesn't change the
    // pace.
    EXPECT_EQ(quiet.endMs, loud.endMs);
    EXPECT_GE(quiet.endMs, 100);
  }
}
