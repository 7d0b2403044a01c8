// Main-menu choice 1 driven through the whole program: the instructions
// menu, the two pages on how the program works and the information page.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"

namespace instructions_test {
namespace {

constexpr uint8_t BlackOnCyan = 0x30;
constexpr uint8_t BlueOnCyan = 0x31;
constexpr uint8_t GreyOnCyan = 0x38;

// Pages lie in the window (3, 2)-(75, 24): window positions to the screen.
int Col(int column) { return column + 2; }
int Row(int row) { return row + 1; }

}  // namespace

TEST(InstructionsMenu, ChoiceOneShowsTheMenu) {
  const HeadlessRun run = RunWeeg(ToMenu(false) + "1");
  EXPECT_EQ(run.status, 75);
  // Window (15, 6)-(65, 18), relative rows 3, 6, 8 and 10.
  EXPECT_EQ(run.Text(16, 8, 14), "        Kies: ");
  EXPECT_EQ(run.Text(16, 11, 32), "        1   =  Werking programma");
  EXPECT_EQ(run.Text(16, 13, 25), "        2   =  Informatie");
  EXPECT_EQ(run.Text(16, 15, 43), "      [Esc] =  Terugkeer naar het hoofdmenu");
  EXPECT_EQ(run.Attr(24, 11), 0x1E);
  EXPECT_EQ(run.Char(15, 6), 201);
  EXPECT_EQ(run.Char(65, 18), 188);
  EXPECT_FALSE(run.cursor.visible);
}

TEST(InstructionsPages, WorkingsPageOne) {
  const HeadlessRun run = RunWeeg(ToMenu(false) + "11");
  EXPECT_EQ(run.Text(3, 25, 68), "   [Esc] terug  [Page Down] volgende pagina  [Page Up] vorige pagina");
  EXPECT_EQ(run.Attr(10, 25), 0x1E);
  EXPECT_EQ(run.Char(3, 2), 201);
  EXPECT_EQ(run.Char(75, 24), 188);
  EXPECT_EQ(run.Text(Col(65), Row(2), 5), "blz.1");
  EXPECT_EQ(run.Attr(Col(65), Row(2)), GreyOnCyan);
  EXPECT_EQ(run.Text(Col(8), Row(3), 19), "  WERKING PROGRAMMA");
  EXPECT_EQ(run.Attr(Col(10), Row(3)), BlueOnCyan);
  EXPECT_EQ(run.Text(Col(8), Row(4), 25), "════════════════════════ ");
  EXPECT_EQ(run.Text(Col(8), Row(12), 21), "Menukeus 3 = Oefenen ");
  EXPECT_EQ(run.Attr(Col(8), Row(12)), BlueOnCyan);
  EXPECT_EQ(run.Text(Col(8), Row(21), 16), "wordt veranderd.");
  EXPECT_EQ(run.Attr(Col(8), Row(21)), BlackOnCyan);
}

TEST(InstructionsPages, WorkingsPageTwo) {
  const HeadlessRun run = RunWeeg(ToMenu(false) + "11{PgDn}");
  EXPECT_EQ(run.Text(Col(65), Row(2), 6), "blz.2 ");
  EXPECT_EQ(run.Text(Col(8), Row(5), 28), "Menukeus 4 = Zakreken spelen");
  EXPECT_EQ(run.Attr(Col(8), Row(13)), BlueOnCyan);
  EXPECT_EQ(run.Text(Col(8), Row(17), 55), "keren naar het hoofdmenu door één of meerdere keren  op");
  EXPECT_EQ(run.Char(Col(38), Row(17)), 130);  // é
  EXPECT_EQ(run.Text(Col(8), Row(20), 37), "             ---- laatste pagina ----");
  EXPECT_EQ(run.Attr(Col(21), Row(20)), GreyOnCyan);
  EXPECT_FALSE(run.Shows("WERKING PROGRAMMA")) << "the page was cleared first";
}

TEST(InstructionsPages, InformationPage) {
  const HeadlessRun run = RunWeeg(ToMenu(false) + "12");
  EXPECT_EQ(run.Text(3, 25, 21), "         [Esc] terug ");
  EXPECT_EQ(run.Text(Col(65), Row(2), 5), "blz.1");
  EXPECT_TRUE(run.Shows("Gebruiksvoorwaarden"));
  EXPECT_TRUE(run.Shows("ontwikkelaars"));
  EXPECT_FALSE(run.Shows("[Page Down]"));
}

struct KeyCase {
  std::string keys;  // after choice 1 on the main menu
  std::string shown;
  int beeps;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.keys; }

class InstructionsKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(InstructionsKeys, PageKeys) {
  const KeyCase& c = GetParam();
  const HeadlessRun run = RunWeeg(ToMenu(true) + "1" + c.keys);
  EXPECT_EQ(run.status, 75);
  EXPECT_TRUE(run.Shows(c.shown)) << c.keys;
  int beeps = 0;
  for (const int hz : run.Frequencies()) beeps += hz == 500;
  EXPECT_EQ(beeps, c.beeps) << c.keys;
}

INSTANTIATE_TEST_SUITE_P(Table, InstructionsKeys,
                         testing::Values(
                             // Page 1 goes forward only, page 2 back only.
                             KeyCase{"1{Up}{PgUp}", "blz.1", 2}, KeyCase{"1{PgDn}{Down}{PgDn}", "blz.2 ", 2},
                             KeyCase{"1{Down}{Up}", "blz.1", 0}, KeyCase{"1{PgDn}{PgUp}", "WERKING PROGRAMMA", 0},
                             // The capital letters act as the keys whose scan codes they share.
                             KeyCase{"1Q", "blz.2 ", 0}, KeyCase{"1PH", "WERKING PROGRAMMA", 0},
                             // Other keys beep and leave the page as it is.
                             KeyCase{"1x{Enter}{Left}", "WERKING PROGRAMMA", 3},
                             // The information page: PgDn draws it again, PgUp beeps.
                             KeyCase{"2{PgDn}{Down}", "Gebruiksvoorwaarden", 0},
                             KeyCase{"2{PgUp}{Up}", "Gebruiksvoorwaarden", 2},
                             // Esc on a page goes back to the instructions menu, which allows only 1, 2 and Esc.
                             KeyCase{"1{PgDn}{Esc}", "Werking programma", 0}, KeyCase{"2{Esc}3", "Informatie", 1},
                             KeyCase{"2{Esc}1{PgDn}", "blz.2 ", 0}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

TEST(InstructionsMenu, EscReturnsToTheMainMenu) {
  const HeadlessRun run = RunWeeg(ToMenu(false) + "11{PgDn}{Esc}{Esc}");
  EXPECT_TRUE(run.Shows("BalansWegersOefenprogramma"));
  const HeadlessRun ended = RunWeeg(ToMenu(false) + "12{Esc}{Esc}9");
  EXPECT_EQ(ended.status, 0);
}

}  // namespace instructions_test
