/*
 * Drives the theory menu and its pages with scripted keys on the headless host, then checks the
 * text, colours and tones each run leaves behind. RunWeeg types its way in from start-up, while
 * RunProgram calls one function directly when a test needs a chosen quiz score or page number.
 * Such a function takes no arguments, so its input and what it saw pass through file-level
 * variables, set before the run. A status of 75 means the keys ran out while the program still
 * waited for one, and 0 that the function returned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/toolkit.h"
#include "tests/harness.h"
#include "theory/theory.h"

namespace {

// The high four bits are the background, the low four the text colour, so color must stay within 0
// to 15. OnCyan(8) is 0x38 and OnBlue(14) is 0x1E.
constexpr uint8_t OnCyan(int color) { return static_cast<uint8_t>(0x30 | color); }
constexpr uint8_t OnBlue(int color) { return static_cast<uint8_t>(0x10 | color); }

// The theory pages lie in the window (4, 1)-(76, 24); a page's position
// (x, y) is the screen's (x + 3, y).
std::string PageText(const HeadlessRun& run, int x, int y, int length) { return run.Text(x + 3, y, length); }
uint8_t PageAttr(const HeadlessRun& run, int x, int y) { return run.Attr(x + 3, y); }

// An n of 0 gives an empty string, which ToPage(1) needs: page 1 is up without a single PgDn.
std::string Repeat(const std::string& key, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += key;
  return out;
}

// Keys from start-up (sound on) to page n of the theory.
std::string ToPage(int n) { return ToMenu(true) + "21" + Repeat("{PgDn}", n - 1); }

// Each comparison adds 1 or 0. The tests pass 500, the pitch of the beep for a wrong key.
int Count(const std::vector<int>& frequencies, int hz) {
  int n = 0;
  for (const int f : frequencies) n += f == hz;
  return n;
}

// Keeps its value from test to test, so each test sets it before it runs the menu.
int16_t QuizScoreFixture = 0;

// Puts the score in place before the menu draws, since the colour of the quiz entry depends on it.
// The 0 comes back only once the menu has been left.
int TheoryMenuWithQuizScore() {
  Theory().TheoryQuizScore = QuizScoreFixture;
  RunTheoryMenu();
  return 0;
}

}  // namespace

TEST(TheoryPagesMenu, EntriesAndGreyQuizEntry) {
  // 8 is the score just below the one that greys the entry: only 9 gives colour 7 instead of 14.
  for (const int16_t score : {0, 8, 9}) {
    QuizScoreFixture = score;
    const HeadlessRun run = RunProgram(TheoryMenuWithQuizScore, "");
    ASSERT_EQ(run.status, 75);
    // Window (15, 5)-(65, 18).
    EXPECT_EQ(run.Text(15, 5, 1), "╔");
    EXPECT_EQ(run.Text(65, 18, 1), "╝");
    EXPECT_EQ(run.Text(16, 7, 14), "        Kies: ");
    EXPECT_EQ(run.Text(16, 10, 33), "        1   =  Theorie bestuderen");
    EXPECT_EQ(run.Text(16, 12, 30), "        2   =  Theorie oefenen");
    EXPECT_EQ(run.Text(16, 14, 43), "      [Esc] =  Terugkeer naar het hoofdmenu");
    // The digits stand at column 24: the text starts at 16 with eight blanks. On row 14 the same
    // column falls within [Esc].
    EXPECT_EQ(run.Attr(24, 10), OnBlue(14));
    EXPECT_EQ(run.Attr(24, 12), OnBlue(score == 9 ? 7 : 14)) << score;
    EXPECT_EQ(run.Attr(24, 14), OnBlue(14));
  }
}

TEST(TheoryPagesMenu, KeysAndWaysBack) {
  // '3' only redraws, other keys beep, Esc leaves.
  QuizScoreFixture = 0;
  EXPECT_EQ(RunProgram(TheoryMenuWithQuizScore, "3{Esc}").status, 0);
  // The first 2 opens the theory menu, where x beeps and 3 does not, so exactly one tone of 500 Hz
  // is expected.
  HeadlessRun run = RunWeeg(ToMenu(true) + "2x3");
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(Count(run.Frequencies(), 500), 1);
  EXPECT_TRUE(run.Shows("Theorie bestuderen"));
  // Esc while browsing returns to the theory menu; Esc there to the main menu.
  run = RunWeeg(ToPage(5) + "{Esc}");
  EXPECT_TRUE(run.Shows("Theorie bestuderen"));
  run = RunWeeg(ToPage(5) + "{Esc}{Esc}");
  EXPECT_TRUE(run.Shows("Kies een mogelijkheid."));
}

TEST(TheoryPagesMenu, GreyQuizEntryStillStartsTheQuiz) {
  QuizScoreFixture = 9;
  // Grey is a colour only: key 2 must work as it does for a lower score.
  const HeadlessRun run = RunProgram(TheoryMenuWithQuizScore, "2");
  EXPECT_EQ(run.status, 75);
  EXPECT_TRUE(run.Shows("Welke vergelijking is een eerstegraadsvergelijking?"));
  EXPECT_EQ(Theory().TheoryQuizScore, 0) << "the new quiz starts from 0";
}

TEST(TheoryPagesBrowse, EveryPageWithItsNumberAndLines) {
  struct Case {
    int page;
    int x, y;
    std::string text;
    int color;
  };
  // One line of each page, and the marked ones in their colour.
  const Case cases[] = {
      {1, 6, 2, "   THEORIE      ", 1},
      {1, 6, 3, "═════════════", 1},
      {1, 6, 9, "Je vergelijkt hier het ", 0},
      {1, 29, 9, "linkerlid", 1},
      {1, 38, 9, " 2x met het ", 0},
      {1, 50, 9, "rechterlid", 1},
      {1, 19, 14, "oplossing", 1},
      {1, 6, 17, "geen x² in voorkomt. ", 0},
      {1, 6, 21, "variabele(n) één is.) ", 0},
      {2, 6, 4, "Voorbeelden ", 1},
      {2, 4, 18, "  x + 2 = 6 - x  heeft als oplossing x=2 , want 2+2 = 6-2", 0},
      {3, 6, 4, "Hoe los je een vergelijking op?             ", 1},
      {3, 6, 19, "4) van beide leden hetzelfde getal aftrekken", 1},
      {3, 6, 22, "vermenigvuldigen.  ", 0},
      {4, 6, 12, "                         ────  =  ───", 0},
      {5, 6, 19, "Dit is de oplossing, want  ¼.8 =  2 ", 0},
      {6, 6, 12, "                         x - 3 + 3  =  1 + 3", 0},
      {7, 6, 4, "Voorbeeld regel 4", 1},
      {7, 6, 9, "leden 2 af te trekken:", 0},
      {8, 6, 9, "komt en in het rechterlid alleen een getal.", 1},
      {8, 6, 20, "      x  =  -9         deel beide leden door -3", 0},
      {9, 6, 19, "teken van die termen veranderen.", 1},
      {9, 8, 22, "                ---- laatste pagina ----", 8},
  };
  // Each page is run once and its final screen kept, so the cases below can look up page n at
  // index n - 1.
  std::vector<HeadlessRun> runs;
  for (int page = 1; page <= 9; ++page) runs.push_back(RunWeeg(ToPage(page)));
  for (int page = 1; page <= 9; ++page) {
    const HeadlessRun& run = runs[page - 1];
    ASSERT_EQ(run.status, 75);
    EXPECT_EQ(PageText(run, 65, 2, 5), "blz." + std::to_string(page));
    EXPECT_EQ(PageAttr(run, 65, 2), OnCyan(8));
    EXPECT_EQ(run.Text(4, 1, 1), "╔");
    EXPECT_EQ(run.Text(76, 24, 1), "╝");
    // The key line lies under the window, on row 25, so it is read by screen columns without the
    // shift of PageText. Column 10 is the closing bracket of [Esc].
    EXPECT_EQ(run.Text(3, 25, 70), "   [Esc] terug   [Page Down] volgende pagina   [Page Up] vorige pagina");
    EXPECT_EQ(run.Attr(10, 25), OnBlue(14));
    EXPECT_FALSE(run.cursor.visible);
  }
  for (const Case& c : cases) {
    const HeadlessRun& run = runs[c.page - 1];
    // size() counts bytes while PageText counts cells. "geen x² in voorkomt. " is 21 cells but 22
    // bytes, so one cell too many is read, and substr cuts the result back to the 22 bytes to
    // compare.
    EXPECT_EQ(PageText(run, c.x, c.y, static_cast<int>(c.text.size())).substr(0, c.text.size()), c.text)
        << "page " << c.page;
    // Only the first cell's colour is checked, so a line of several colours needs a case for each
    // part, as row 9 of page 1 has at x 6, 29, 38 and 50.
    EXPECT_EQ(PageAttr(run, c.x, c.y), OnCyan(c.color)) << "page " << c.page << " " << c.text;
  }
  // The letters outside ASCII are their code page 437 codes.
  EXPECT_EQ(runs[0].Char(3 + 12, 17), 253);  // x²
  // Char takes screen columns, so the 3 is added by hand: x 20 is the second é on the line that
  // starts at x 6.
  EXPECT_EQ(runs[0].Char(3 + 20, 21), 130);  // één
  EXPECT_EQ(runs[4].Char(3 + 32, 6), 172);   // ¼x
  EXPECT_EQ(runs[3].Char(3 + 31, 12), 196);  // fraction bar
  // A page is cleared before the next is drawn: page 2 keeps nothing of page 1.
  EXPECT_FALSE(runs[1].Shows("THEORIE"));
}

TEST(TheoryPagesBrowse, EachPageAllowsItsKeys) {
  // Keys that beep on a page leave it where it is.
  struct Case {
    int page;
    std::string keys;
    int beeps;
    int endPage;
  };
  // A special key counts as the capital letter with its scan code: Up is H, PgUp I, Down P and
  // PgDn Q. So "{PgDn}P" goes from page 5 to 7, and H beeps on page 1 just as Up does.
  const Case cases[] = {
      {1, "{Up}{PgUp}", 2, 1},
      {1, "{Down}", 0, 2},
      {1, "Q", 0, 2},  // the capital letter goes forward like
                       // PgDn
      {1, "xH{Enter}", 3, 1},
      {5, "{Up}", 0, 4},
      {5, "I", 0, 4},
      {5, "{PgDn}P", 0, 7},
      {5, "{Left}{Right}a", 3, 5},
      {9, "{Down}{PgDn}Q", 3, 9},
      {9, "{PgUp}", 0, 8},
  };
  for (const Case& c : cases) {
    // The same way in without the extra keys gives the tones to subtract, so only beeps caused by
    // c.keys are counted.
    const HeadlessRun before = RunWeeg(ToPage(c.page));
    const HeadlessRun run = RunWeeg(ToPage(c.page) + c.keys);
    ASSERT_EQ(run.status, 75);
    EXPECT_EQ(Count(run.Frequencies(), 500) - Count(before.Frequencies(), 500), c.beeps)
        << "page " << c.page << " keys " << c.keys;
    EXPECT_EQ(PageText(run, 65, 2, 5), "blz." + std::to_string(c.endPage)) << "page " << c.page << " keys " << c.keys;
  }
}

namespace {

char KeyAfterOutOfRange = 0;

// Tries 0 and 10, the numbers just outside the nine pages. The key is set to 'x' first so that the
// test can tell whether either call changed it.
int ShowOutOfRangePages() {
  OpenWindow(4, 1, 76, 24, 0, 3);
  KeyAfterOutOfRange = 'x';
  ShowTheoryPage(KeyAfterOutOfRange, 0);
  ShowTheoryPage(KeyAfterOutOfRange, 10);
  return 0;
}

}  // namespace

TEST(TheoryPagesBrowse, PageOutsideTheNineReadsNothing) {
  const HeadlessRun run = RunProgram(ShowOutOfRangePages, "");
  EXPECT_EQ(run.status, 0);  // no key was waited for
  EXPECT_EQ(KeyAfterOutOfRange, 'x');
  EXPECT_EQ(run.Char(4, 1), ' ');  // no frame drawn
}
