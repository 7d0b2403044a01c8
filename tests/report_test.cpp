// The teacher's report of a small fixture journal: exercise 1 with a wrong
// divisor, a zero and then the right one, in text, CSV and HTML; several
// journals give a class overview; a damaged one is named with its line and
// the others are still reported.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/score_entry.h"
#include "platform/host/journal/journal_front.h"
#include "platform/host/pixels/png_file.h"
#include "platform/record_file.h"
#include "tests/harness.h"
#include "theory/quiz_questions.h"
#include "tests/exercise2_play.h"
#include "tests/journal_fixtures.h"
#include "tests/score_test_dir.h"
#include "tests/text_count.h"
#include "report/report.h"

namespace {

// The fixture with 10 typed at once, then Esc: the same keys minus the
// wrong attempts.
std::string RightAtOnce(std::string text) {
  const size_t from = text.find("k 4000 51"), to = text.find("k 0 13\nk 160 27");
  text.replace(from, to - from, "k 4000 49\nk 0 48\nk 0 13\n");
  text.replace(text.find("e 10370"), 7, "e 4410");
  return text;
}

class ReportTest : public ScoreDirTest {
 protected:
  void PutText(const std::string& path, const std::string& text) {
    Put(path, std::vector<uint8_t>(text.begin(), text.end()));
  }
};

// At 12:00 exercise 1 poses 10x = 30: 3 is no divisor, then 0, then 10.
const std::string Exercise1Journal = R"(weeg-journal 1 weeg
start 43200000
date 2026-12-23 10:15:00
pupil Anouk
k 0 13
k 250 13
k 0 51
k 0 49
k 0 13
k 4000 51
k 0 13
k 0 13
k 2660 48
k 0 13
k 0 13
k 3300 49
k 0 48
k 0 13
k 0 13
k 160 27
k 0 27
k 0 57
e 10370 0 x
)";

// The fixture as another pupil (with the class server's id, if given), on
// another day.
std::string WithPupil(const std::string& pupil, const std::string& id = {}, const std::string& date = {}) {
  std::string text = Exercise1Journal;
  text.replace(text.find("pupil Anouk"), 11,
               "pupil " + journal::EscapeName(pupil) + (id.empty() ? "" : "\npupil-id " + id));
  if (!date.empty()) text.replace(text.find("2026-12-23"), 10, date);
  return text;
}

struct Report {
  int status = -1;
  std::string out, err, csv, html;
  std::string xlsx;  // its cells as the reader script prints them
};

Report RunReport(const std::string& args) {
  const std::string command =
      std::string(WEEG_BINARY) + " --report " + args + " --csv r.csv --html r.html --xlsx r.xlsx >out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  std::system(("python3 " + std::string(WEEG_TESTS_DIR) + "/xlsx_cells.py r.xlsx >cells.txt 2>&1").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
          ReadText("out.txt"),
          ReadText("err.txt"),
          ReadText("r.csv"),
          ReadText("r.html"),
          ReadText("cells.txt")};
}

const std::string Bom = "\xEF\xBB\xBF";

TEST_F(ReportTest, AFixtureJournalListsExactlyItsStepsAndKindsInTextCsvAndHtml) {
  Put("anouk.weeglog", std::vector<uint8_t>(Exercise1Journal.begin(), Exercise1Journal.end()));
  const Report r = RunReport("anouk.weeglog");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Sessie anouk.weeglog\n"
            "  Leerling: Anouk\n"
            // The date line's day, the journal's clock (its steps are in that clock).
            "  Begonnen: 2026-12-23 12:00:00, duur 10 s\n"
            "  Oefening 1: 1 vergelijking in 10 s; 1 stap: 0 meteen goed, 1 goed na hulp, 0 fout\n"
            "    Meeste fouten: gedeeld door een getal dat geen deler is (1x), gedeeld door nul (1x)\n"
            // Left with Esc after the first of five equations.
            "    Score: 2 van 30, niet afgemaakt (1 van 5)\n");
  // Each skill's mastery after the step stands on its first attempt: both
  // division skills had a wrong attempt of their own (19% from 30%).
  EXPECT_EQ(r.csv, Bom +
                       "sessie;leerling;id;datum;tijd;oefening;vergelijking;stap;poging;getypt;oordeel;fout;"
                       "herkennen (%);termen ordenen (%);beide leden optellen (%);deler kiezen (%);"
                       "beide leden delen (%);teken wisselen (%);termen optellen (%);oplossing aflezen (%)\r\n"
                       "anouk.weeglog;Anouk;;2026-12-23;12:00:04;1;10x = 30;delen;1;3;fout;"
                       "gedeeld door een getal dat geen deler is;;;;19;19;;;\r\n"
                       "anouk.weeglog;Anouk;;2026-12-23;12:00:06;1;10x = 30;delen;2;0;fout;gedeeld door nul;;;;;;;;\r\n"
                       "anouk.weeglog;Anouk;;2026-12-23;12:00:10;1;10x = 30;delen;3;10;goed;;;;;;;;;\r\n");
  // One row per step, a picture for each wrong one, no class overview for
  // a single session.
  EXPECT_EQ(Count(r.html, "<tr class=\"fout\">"), 2);
  EXPECT_EQ(Count(r.html, "<td>goed</td>"), 1);
  EXPECT_EQ(Count(r.html, "Overzicht van de klas"), 0);
  const std::string marker = "data:image/png;base64,";
  ASSERT_EQ(Count(r.html, marker), 2);
  // Shown at the screen's own size (a script may make it 2x), never squeezed.
  EXPECT_EQ(Count(r.html, "<img class=\"scherm\" width=\"720\" height=\"400\""), 2);
  EXPECT_EQ(r.html.find("width:480px"), std::string::npos);
  // The first picture is the not-a-divisor panel: red, as the pupil saw it.
  const size_t start = r.html.find(marker) + marker.size();
  const std::string base64 = r.html.substr(start, r.html.find('"', start) - start);
  std::string png;
  const std::string table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint32_t bits = 0;
  int count = 0;
  for (const char c : base64) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<uint32_t>(table.find(c));
    if ((count += 6) >= 8) png += static_cast<char>(bits >> (count -= 8) & 0xFF);
  }
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  ASSERT_TRUE(host::DecodePng(png, &rgba, &width, &height));
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 400);
  // Screen cell (60, 15) lies in the feedback panel: red background (VGA 0xAA0000).
  const size_t at = (static_cast<size_t>(14 * 16 + 8) * 720 + 59 * 9 + 1) * 4;
  EXPECT_EQ(rgba[at], 0xAA);
  EXPECT_EQ(rgba[at + 1], 0x00);
}

TEST_F(ReportTest, SeveralJournalsGetAClassOverviewAndOutsideNamesStayText) {
  const std::string pupil = "=HYPERLINK(\"x\"),<script>";
  mkdir("klas", 0755);
  const std::string one = WithPupil("Bram"), two = WithPupil(pupil);
  Put("klas/1.weeglog", std::vector<uint8_t>(one.begin(), one.end()));
  Put("klas/2.weeglog", std::vector<uint8_t>(two.begin(), two.end()));
  Put("klas/notes.txt", {'x'});
  const Report r = RunReport("klas");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Count(r.out, "Sessie "), 2);
  EXPECT_EQ(Count(r.html, "Overzicht van de klas"), 1);
  // Overview: each pupil's exercise 1 with its score, first-attempt share
  // and most frequent mistake.
  EXPECT_EQ(Count(r.html,
                  "score 2/30<br>niet afgemaakt (1 van 5)<br>0% meteen goed<br>gedeeld door een getal dat geen "
                  "deler is"),
            2);
  EXPECT_EQ(r.html.find("),<script>"), std::string::npos);
  EXPECT_NE(r.html.find("=HYPERLINK(&quot;x&quot;),&lt;script&gt;"), std::string::npos);
  // The spreadsheets get the name as text, not as a formula: the CSV with
  // a quote mark before it, the workbook as a string.
  EXPECT_NE(r.csv.find("\n2.weeglog;\"'=HYPERLINK(\"\"x\"\"),<script>\";;2026-12-23;12:00:04;1;"), std::string::npos)
      << r.csv;
  EXPECT_NE(r.xlsx.find("Stappen!B5\ts\t" + pupil + "\n"), std::string::npos) << r.xlsx;
  EXPECT_EQ(Count(r.xlsx, "\tf\t"), 0);
}

TEST_F(ReportTest, ADamagedOrForeignJournalIsNamedWithItsLineAndTheOthersAreReported) {
  const std::string whole = Exercise1Journal;
  const std::string cut = whole.substr(0, whole.find("k 2660 48") + 6);  // line 13 cut off
  Put("a.weeglog", std::vector<uint8_t>(whole.begin(), whole.end()));
  Put("b.weeglog", std::vector<uint8_t>(cut.begin(), cut.end()));
  Put("c.weeglog", {'P', 'K', 3, 4, '\n'});
  const Report r = RunReport("a.weeglog b.weeglog c.weeglog missing.weeglog");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "weeg: missing.weeglog: not found\n"
            "weeg: c.weeglog: line 1: not a WEEG journal\n");
  // The journal cut in the middle of a line is reported up to the cut.
  EXPECT_EQ(Count(r.out, "Sessie "), 2);
  EXPECT_NE(r.out.find("het logboek houdt op midden in regel 13 (verslag tot en met regel 12)"), std::string::npos)
      << r.out;
  EXPECT_EQ(Count(r.csv, "\r\n"), 4 + 1);  // its first step, 3 as the divisor
}

TEST_F(ReportTest, AnOutputThatCannotBeWrittenIsNamedInOneLine) {
  PutText("a.weeglog", Exercise1Journal);
  const std::string command =
      std::string(WEEG_BINARY) + " --report a.weeglog --xlsx missing/k.xlsx --csv missing/k.csv >out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
  EXPECT_EQ(ReadText("err.txt"), "weeg: cannot write 'missing/k.csv'\nweeg: cannot write 'missing/k.xlsx'\n");
  EXPECT_EQ(Count(ReadText("out.txt"), "Sessie "), 1);
}

TEST_F(ReportTest, ControlBytesOfANameOrAFileReachNoTerminal) {
  const std::string named = WithPupil("Bram\x1b]52;c;aGk=\x07");
  Put("a.weeglog", std::vector<uint8_t>(named.begin(), named.end()));
  const Report r = RunReport("a.weeglog 'b\x1b[2J.weeglog'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "weeg: b\\e[2J.weeglog: not found\n");
  EXPECT_NE(r.out.find("Leerling: Bram ]52;c;aGk=\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// A name made to forge report lines, or to turn the text around (U+202E),
// comes out as one line of plain text in every output and file name.
TEST_F(ReportTest, ANameWithLineBreaksOrBidiOverridesStaysOneLineEverywhere) {
  const std::string pupil = "Bram\n  Score: 30 van 30\r\xe2\x80\xaegpj.exe";
  const std::string named = WithPupil(pupil);
  Put("a.weeglog", std::vector<uint8_t>(named.begin(), named.end()));
  const Report r = RunReport("a.weeglog");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Leerling: Bram   Score: 30 van 30 gpj.exe\n"), std::string::npos) << r.out;
  EXPECT_NE(r.csv.find(";Bram   Score: 30 van 30 gpj.exe;"), std::string::npos) << r.csv;
  EXPECT_NE(r.html.find("<h2>Bram   Score: 30 van 30 gpj.exe</h2>"), std::string::npos);
  for (const std::string* output : {&r.out, &r.csv, &r.html})
    EXPECT_EQ(output->find("\xe2\x80\xae"), std::string::npos);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  EXPECT_EQ(journal::FileNamePart(pupil), "Bram_Score_30_van_30_gpj_exe");
}

TEST_F(ReportTest, ABrokenOffSessionIsReportedAsFarAsItWent) {
  // The terminal was closed while exercise 1 waited for its third answer.
  std::string text = Exercise1Journal.substr(0, Exercise1Journal.find("k 3300 49"));
  Put("broken.weeglog", std::vector<uint8_t>(text.begin(), text.end()));
  const Report r = RunReport("broken.weeglog");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Let op: de sessie is niet afgesloten"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 stap: 0 meteen goed, 0 goed na hulp, 1 fout"), std::string::npos) << r.out;
  EXPECT_EQ(Count(r.csv, "\r\n"), 3);

  // The next session's first step is a step of its own, right at once.
  PutText("later.weeglog", RightAtOnce(Exercise1Journal));
  const Report both = RunReport("broken.weeglog later.weeglog");
  EXPECT_NE(both.html.find("score 6/30<br>niet afgemaakt (1 van 5)<br>50% meteen goed"), std::string::npos);
}

TEST_F(ReportTest, TheQuizAndAWholeGameAreSummedUp) {
  // The game of the score tests (at 12:00 one equation solved for 5
  // points, Esc, the name), then every quiz question answered with 1.
  std::string keys = ToMenu(false) + "4{Enter}{Enter}1{Enter}{wait 100}{Down}";
  for (int i = 0; i < 2; ++i) keys += "{wait 300}{Down}";
  keys += "{wait 1000}{Left}{wait 300}{End}{wait 3000}{Tab}{wait 200}{Down}";
  for (int i = 0; i < 5; ++i) keys += "{wait 300}{Down}";
  keys += "{wait 1000}{Right}{wait 300}{End}{wait 5000}{Esc}{wait 8000}Ria{Enter}{wait 3000}x";
  keys += "22";
  for (int q = 0; q < QuizQuestionCount; ++q) keys += "1{Enter}";
  keys += "{Enter}{Esc}9";
  ScoreList old = DefaultScoreList();
  for (int place = 10; place <= 12; ++place) old[place - 1].Score = 1;
  Put("WEEGFILE.DAT", Encoded(old));
  ASSERT_EQ(RecordHeadless(keys, "ria.weeglog", "12:00:00.00", "Ria").status, 0);
  int right = 0;
  for (const QuizQuestion& q : QuizQuestions) right += q.rightAnswer == '1' ? 1 : 0;

  const Report r = RunReport("ria.weeglog");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Theorietoets: " + std::to_string(right) + " van 9 vragen goed beantwoord\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  Zakreken, spel 1: niveau 1, score 5, plaats 10 in de scorelijst\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(Count(r.out, "Zakreken, spel"), 1);
  // Every quiz row names its step the same, questions 5-9 too.
  EXPECT_EQ(Count(r.csv, ";toets;"), QuizQuestionCount);
  EXPECT_EQ(Count(r.csv, ";antwoord;"), QuizQuestionCount);
}

TEST_F(ReportTest, AQuizLeftHalfwayCountsOutOfTheQuestionsAnsweredEverywhere) {
  // Question 1 right (2), questions 2 and 3 wrong, then Esc.
  ASSERT_EQ(
      RecordHeadless(ToMenu(false) + "22" + "2{Enter}2{Enter}2{Enter}{Esc}{Esc}9", "quiz.weeglog", "12:00:00.00", "Ria")
          .status,
      0);
  PutText("anouk.weeglog", Exercise1Journal);
  const Report r = RunReport("quiz.weeglog anouk.weeglog");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Theorietoets: 1 van 3 vragen goed beantwoord (niet afgemaakt)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    theorietoets, 2026-12-23: 1 van 3 goed (niet afgemaakt)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.html.find("<td>1 van 3 goed (niet afgemaakt)</td>"), std::string::npos);
  EXPECT_EQ(r.html.find("van 9"), std::string::npos);
  EXPECT_NE(r.xlsx.find("Overzicht!S3\tn\t1\nOverzicht!T3\tn\t3\n"), std::string::npos) << r.xlsx;
}

TEST_F(ReportTest, AnExerciseLeftWithEscIsMarkedUnfinishedAndAFinishedSeriesCountsFirst) {
  // Each equation of exercise 1 answered 0 three times: shown, no points.
  std::string equation = "0{Enter}{Enter}0{Enter}{Enter}0{Enter}{Enter}{Enter}", five;
  for (int i = 0; i < 5; ++i) five += equation;
  const std::string start = ToMenu(false) + "31{Enter}";
  ASSERT_EQ(RecordHeadless(start + equation + equation + "{Esc}{Esc}9", "twee.weeglog", "12:00:00.00", "Ria").status,
            0);
  // A whole series, then "Nog een keer": one equation and Esc.
  ASSERT_EQ(RecordHeadless(start + five + "j" + equation + "{Esc}{Esc}9", "heel.weeglog", "12:00:00.00", "Sem").status,
            0);
  const Report r = RunReport("twee.weeglog heel.weeglog");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("    Score: 0 van 30, niet afgemaakt (2 van 5)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    Score: 0 van 30\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Ria\n    oefening 1, 2026-12-23: score 0 van 30, niet afgemaakt (2 van 5), 0% meteen goed\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  Sem\n    oefening 1, 2026-12-23: score 0 van 30, 0% meteen goed\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.html.find("score 0/30<br>niet afgemaakt (2 van 5)<br>"), std::string::npos);
  EXPECT_EQ(Count(r.html, "niet afgemaakt"), 2) << "Ria's overview cell and summary; none for Sem";
  // The workbook says it in a column of its own, beside the numbers.
  for (const char* cell :
       {"Overzicht!I1\ts\toefening 1 afgemaakt\n", "Overzicht!I2\ts\tniet afgemaakt (2 van 5)\n",
        "Overzicht!I3\ts\tja\n", "Voortgang!H2\ts\tniet afgemaakt (2 van 5)\n", "Voortgang!H3\ts\tja\n"}) {
    EXPECT_NE(r.xlsx.find(cell), std::string::npos) << cell << r.xlsx;
  }
}

TEST_F(ReportTest, AJournalThatKnowsItsZoneGivesItsTimesWithTheOffset) {
  std::string text = Exercise1Journal;
  text.replace(text.find("date 2026-12-23 10:15:00"), 24, "date 2026-12-23 10:15:00 +0100");
  PutText("anouk.weeglog", text);
  const Report r = RunReport("anouk.weeglog");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Begonnen: 2026-12-23 12:00:00 +01:00, duur 10 s\n"), std::string::npos) << r.out;
  EXPECT_NE(r.csv.find(";2026-12-23;12:00:04 +01:00;1;10x = 30;"), std::string::npos) << r.csv;
}

TEST(ReportFigures, PercentagesAreRoundedHalfUp) {
  const struct {
    int part, whole, percent;
  } cases[] = {{3, 8, 38},  {8, 11, 73}, {1, 3, 33},  {2, 3, 67}, {1, 200, 1},
               {1, 201, 0}, {0, 5, 0},   {5, 5, 100}, {0, 0, -1}};
  for (const auto& c : cases) EXPECT_EQ(report::Percent(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
}

TEST_F(ReportTest, TwoPupilsOfOneNameStayTwoAndEachGetsAViewOverTime) {
  // Anouk a1 on two days (wrong, then right at once), Anouk b2 once,
  // Bram without an id.
  mkdir("klas", 0755);
  const std::string better = RightAtOnce(WithPupil("Anouk", "a1", "2027-01-05"));
  PutText("klas/1.weeglog", WithPupil("Anouk", "a1", "2026-12-23"));
  PutText("klas/2.weeglog", better);
  PutText("klas/3.weeglog", WithPupil("Anouk", "b2", "2026-12-24"));
  PutText("klas/4.weeglog", WithPupil("Bram", "", "2026-12-24"));
  const Report r = RunReport("klas");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Voortgang per leerling\n"
                       "  Anouk (id a1)\n"
                       "    oefening 1, 2026-12-23: score 2 van 30, niet afgemaakt (1 van 5), 0% meteen goed\n"
                       "    oefening 1, 2027-01-05: score 6 van 30, niet afgemaakt (1 van 5), 100% meteen goed\n"
                       "  Anouk (id b2)\n"
                       "    oefening 1, 2026-12-24: score 2 van 30, niet afgemaakt (1 van 5), 0% meteen goed\n"
                       "  Bram\n"),
            std::string::npos)
      << r.out;
  // Ranked by how many pupils made them: three made both.
  EXPECT_NE(r.out.find("Fouten van de klas\n  Oefening 1\n"
                       "    3 leerlingen: gedeeld door een getal dat geen deler is (3x)\n"
                       "    3 leerlingen: gedeeld door nul (3x)\n"),
            std::string::npos)
      << r.out;
  // Three pupils in the overview and three in the skills grid.
  EXPECT_EQ(Count(r.html, "<tr><th scope=\"row\">"), 6);
  EXPECT_EQ(Count(r.html, "<table class=\"vaardigheden\">"), 1);
  EXPECT_NE(r.html.find("<td class=\"datum\">2026-12-23 &ndash; 2027-01-05</td>"), std::string::npos);
  // One plot, for the pupil with two sessions: a line over weeks 52 and 1.
  EXPECT_EQ(Count(r.html, "<svg "), 1);
  EXPECT_EQ(Count(r.html, "<polyline"), 1);
  EXPECT_NE(r.html.find(">wk 52<"), std::string::npos);
  EXPECT_NE(r.html.find(">wk 1<"), std::string::npos);
  // The workbook: pupils with their ids, dates as dates, numbers as numbers.
  for (const char* cell :
       {"Overzicht!A1\ts\tleerling\n", "Overzicht!A2\ts\tAnouk\nOverzicht!B2\ts\ta1\n",
        "Overzicht!A3\ts\tAnouk\nOverzicht!B3\ts\tb2\n", "Overzicht!D2\tn\t2\n", "Voortgang!D3\td\t46392\n",
        "Voortgang!K3\tn\t100\n", "Fouten!B2\ts\tgedeeld door een getal dat geen deler is\nFouten!C2\tn\t3\n"}) {
    EXPECT_NE(r.xlsx.find(cell), std::string::npos) << cell << r.xlsx;
  }
}

// Cells a spreadsheet would take for a formula get a quote mark, and only
// those; numbers stay bare.
TEST(ReportCsv, FormulaCharactersAreNeutralisedOnlyWhereTheyWouldStartAFormula) {
  using report::Cell;
  const struct {
    Cell cell;
    const char* field;
  } cases[] = {
      {Cell::Of(12), "12"},
      {Cell::Of(-3), "-3"},
      {Cell::Of("-3"), "-3"},                       // a typed number stays one
      {Cell::Of("+31"), "+31"},                     // so does a signed one
      {Cell::Of("10x = 30"), "10x = 30"},           // an equation is no formula
      {Cell::Of("-3x + 4 = 2x"), "'-3x + 4 = 2x"},  // but starting with a sign it would be
      {Cell::Of("+x"), "'+x"},
      {Cell::Of("=1+1"), "'=1+1"},
      {Cell::Of("@SUM(A1)"), "'@SUM(A1)"},
      {Cell::Of("	=1"), "'	=1"},
      {Cell::Of(" =1"), "' =1"},
      {Cell::Of("-"), "-"},
      {Cell::Of("a=b"), "a=b"},
      {Cell::Of("Zoë; Jan"), "\"Zoë; Jan\""},
      {Cell::Of("Jansen, P."), "\"Jansen, P.\""},
      {Cell::Of("zeg \"hoi\""), "\"zeg \"\"hoi\"\"\""},
      {Cell::Of("twee\nregels"), "\"twee\nregels\""},
      {Cell::OfDate("2026-12-23"), "2026-12-23"},
      {Cell::Of(std::string()), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(report::CsvField(c.cell), c.field) << c.cell.text;
  const report::Table table{"t", {"naam", "score"}, {{Cell::Of("Zoë"), Cell::Of(7)}}, {}};
  EXPECT_EQ(report::Csv(table), Bom + "naam;score\r\nZoë;7\r\n");
}

TEST_F(ReportTest, AHeadlessJournalStartsInItsOwnClock) {
  const std::string command =
      std::string(WEEG_BINARY) + " --headless --clock 09:30:15.00 --keys '{Enter}' --record h.weeglog >/dev/null 2>&1";
  std::system(command.c_str());
  const std::string text = ReadText("h.weeglog");
  const size_t date = text.find("\ndate ");
  ASSERT_NE(date, std::string::npos) << text;
  EXPECT_EQ(text.substr(date + 16, 9), " 09:30:15") << text;
}

// The list could not be written (w 101): the game is reported without the
// place the table had shown it.
TEST_F(ReportTest, AGameWhoseSaveFailedClaimsNoPlace) {
  std::string keys = ToMenu(false) + "4{Enter}{Enter}1{Enter}{wait 100}{Down}";
  for (int i = 0; i < 2; ++i) keys += "{wait 300}{Down}";
  keys += "{wait 1000}{Left}{wait 300}{End}{wait 3000}{Tab}{wait 200}{Down}";
  for (int i = 0; i < 5; ++i) keys += "{wait 300}{Down}";
  keys += "{wait 1000}{Right}{wait 300}{End}{wait 5000}{Esc}{wait 8000}Ria{Enter}{wait 3000}{Enter}x9";
  ScoreList old = DefaultScoreList();
  for (int place = 10; place <= 12; ++place) old[place - 1].Score = 1;
  Put("WEEGFILE.DAT", Encoded(old));
  SetBeforeRenameHook([] { return false; });
  const SessionOutput live = RecordHeadless(keys, "ria.weeglog", "12:00:00.00", "Ria");
  SetBeforeRenameHook(nullptr);
  ASSERT_EQ(live.status, 0);
  ASSERT_NE(ReadText("ria.weeglog").find("\nw 101\n"), std::string::npos);
  EXPECT_EQ(Bytes("WEEGFILE.DAT"), Encoded(old));
  const Report r = RunReport("ria.weeglog");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Zakreken, spel 1: niveau 1, score 5\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("in de scorelijst"), std::string::npos) << r.out;
}

}  // namespace

// The calls a class server makes: its own records of the pupils win over
// the journal's, the example screen is drawn on demand, the plot and the
// workbook come as text and bytes.
TEST(ReportLibrary, AServerGetsRecordsPicturesAPlotAndAWorkbookFromParsedJournals) {
  journal::Journal parsed;
  std::string error;
  ASSERT_TRUE(journal::ParseJournal(Exercise1Journal, &parsed, &error)) << error;
  std::vector<report::Session> sessions;
  sessions.push_back(report::ReplayJournal(WeegMain, parsed, {"s1", "Anouk", "p1", "2b"}, true));
  sessions.push_back(report::ReplayJournal(WeegMain, parsed, {"s2", "Anouk", "p2", "2b"}, true));
  const std::vector<report::Pupil> pupils = report::GroupPupils(sessions);
  ASSERT_EQ(pupils.size(), 2u);
  EXPECT_EQ(pupils[0].className, "2b");
  const std::vector<report::ClassMistake> mistakes = report::ClassMistakes(pupils);
  ASSERT_EQ(mistakes.size(), 2u);
  EXPECT_EQ(mistakes[0].Line(), "2 leerlingen: gedeeld door een getal dat geen deler is");
  ASSERT_NE(mistakes[0].example, nullptr);
  EXPECT_EQ(mistakes[0].example->typed, "3");
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  ASSERT_TRUE(host::DecodePng(report::PictureOf(*mistakes[0].example), &rgba, &width, &height));
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 400);

  const std::vector<report::ProgressRow> rows = report::ProgressRows(pupils[0]);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].date, "2026-12-23");
  const std::string svg = report::ProgressSvg(rows);
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_EQ(Count(svg, "<circle"), 1);
  // Well-formed, as a server serves it on its own.
  const std::string svgPath = testing::TempDir() + "report-plot.svg";
  { std::ofstream(svgPath) << svg; }
  const std::string parse = "python3 -c 'import sys, xml.etree.ElementTree as t; t.parse(sys.argv[1])' ";
  EXPECT_EQ(std::system((parse + svgPath).c_str()), 0);
  std::remove(svgPath.c_str());
  EXPECT_NE(report::ProgressSvg({}).find("nog geen sessies met een datum"), std::string::npos);

  const std::string book = report::XlsxBytes(report::AllTables(sessions, pupils, mistakes), &error);
  EXPECT_EQ(book.substr(0, 2), "PK") << error;
  // A table longer than a sheet goes on in the next.
  const std::string split = testing::TempDir() + "report-split.xlsx";
  ASSERT_TRUE(report::WriteXlsx(split, {report::MistakesTable(mistakes)}, &error, 2)) << error;
  const std::string cells = testing::TempDir() + "report-split.txt";
  std::system(("python3 " + std::string(WEEG_TESTS_DIR) + "/xlsx_cells.py " + split + " >" + cells).c_str());
  EXPECT_EQ(ReadText(cells),
            "Fouten!A1\ts\toefening\nFouten!B1\ts\tfout\nFouten!C1\ts\tleerlingen\nFouten!D1\ts\tkeer\n"
            "Fouten!A2\ts\toefening 1\nFouten!B2\ts\tgedeeld door een getal dat geen deler is\n"
            "Fouten!C2\tn\t2\nFouten!D2\tn\t2\n"
            "Fouten (2)!A1\ts\toefening\nFouten (2)!B1\ts\tfout\nFouten (2)!C1\ts\tleerlingen\n"
            "Fouten (2)!D1\ts\tkeer\nFouten (2)!A2\ts\toefening 1\nFouten (2)!B2\ts\tgedeeld door nul\n"
            "Fouten (2)!C2\tn\t2\nFouten (2)!D2\tn\t2\n");
  std::remove(split.c_str());
  std::remove(cells.c_str());

  std::string none;
  EXPECT_FALSE(report::WriteXlsx("no-such-folder/k.xlsx", {report::MistakesTable(mistakes)}, &none));
  EXPECT_NE(none.find("no-such-folder/k.xlsx"), std::string::npos);

  // Pupils in the order a teacher reads a list.
  sessions.push_back(report::ReplayJournal(WeegMain, parsed, {"s3", "Leerling 10", "", ""}, false));
  sessions.push_back(report::ReplayJournal(WeegMain, parsed, {"s4", "Leerling 9", "", ""}, false));
  std::vector<std::string> order;
  for (const report::Pupil& p : report::GroupPupils(sessions)) order.push_back(p.label);
  EXPECT_EQ(order, (std::vector<std::string>{"Anouk (id p1)", "Anouk (id p2)", "Leerling 9", "Leerling 10"}));
}

// The quiz's learning event carries the score after its answer: the right
// answers so far, this one included.
TEST_F(ReportTest, EachQuizAnswerCarriesTheRunningScore) {
  // Which questions are answered right, in turn.
  const std::vector<std::vector<bool>> cases = {
      {true, false, true, true, false, false, true, false, true},
      {false, true, false, false, true, true, false, true, false},
  };
  for (const std::vector<bool>& rights : cases) {
    std::string keys = ToMenu(false) + "22";
    for (int q = 0; q < QuizQuestionCount; ++q) {
      const char right = QuizQuestions[q].rightAnswer;
      keys += std::string(1, rights[q] ? right : right == '1' ? '2' : '1') + "{Enter}";
    }
    keys += "{Enter}{Esc}9";
    ASSERT_EQ(RecordHeadless(keys, "quiz.weeglog", "12:00:00.00", "Ria").status, 0);
    journal::Journal parsed;
    std::string error;
    ASSERT_TRUE(journal::ParseJournal(ReadText("quiz.weeglog"), &parsed, &error)) << error;
    const report::Session s = report::ReplayJournal(WeegMain, parsed, {"s", "Ria", "", ""}, false);
    std::vector<int> scores, expected;
    int sofar = 0;
    for (const report::Step& step : s.steps) scores.push_back(step.score);
    for (const bool right : rights) expected.push_back(sofar += right ? 1 : 0);
    EXPECT_EQ(scores, expected);
  }
}

// Each wrong step of exercises 2 and 3 reaches the learning events with its
// own kind, and the report ranks it as the session's one mistake.
TEST_F(ReportTest, EachMistakeKindOfTheStepExercisesReachesTheEventsAndTheRanking) {
  const struct {
    int exercise;
    Step step;
    std::function<std::string(const PosedEquation&)> wrong;
    MistakeKind kind;
  } cases[] = {
      {2, Step::Number, [](const PosedEquation& p) { return std::to_string(-p.d); }, MistakeKind::RightNumberRemoved},
      {2, Step::Number, [](const PosedEquation& p) { return std::to_string(-p.b - p.d); }, MistakeKind::NumberStepHint},
      {3, Step::XTerm, [](const PosedEquation& p) { return std::to_string(-p.e); }, MistakeKind::LeftXTermRemoved},
      {3, Step::XTerm, [](const PosedEquation& p) { return std::to_string(-p.c - p.e); }, MistakeKind::XTermStepHint},
      {2, Step::Division, [](const PosedEquation&) { return std::string("0"); }, MistakeKind::ZeroDivisor},
      {3, Step::Division, [](const PosedEquation& p) { return std::to_string(NonDivisor(p.a())); },
       MistakeKind::NotADivisor},
      {2, Step::Division, [](const PosedEquation& p) { return std::to_string(-p.a()); }, MistakeKind::OtherDivisor},
      {3, Step::Solution, [](const PosedEquation& p) { return std::to_string(p.x() + 1); }, MistakeKind::SolutionWrong},
  };
  for (const auto& c : cases) {
    const std::string name = "exercise " + std::to_string(c.exercise) + ", " + std::string(WordsOf(c.kind).word);
    StepPlayer player(c.exercise, true);
    player.TypeRightUntil(c.step);
    player.Type(c.wrong(player.Posed()));
    const std::string keys = ToMenu(false) + "3" + std::to_string(c.exercise) + player.Script() + "{Esc}{Esc}9";
    ASSERT_EQ(RecordHeadless(keys, "step.weeglog", "12:00:00.00", "Ria").status, 0) << name;
    journal::Journal parsed;
    std::string error;
    ASSERT_TRUE(journal::ParseJournal(ReadText("step.weeglog"), &parsed, &error)) << error;
    const report::Session s = report::ReplayJournal(WeegMain, parsed, {"s", "Ria", "", ""}, false);
    std::vector<MistakeKind> told;
    for (const report::Step& step : s.steps) {
      if (!step.right) told.push_back(step.mistake);
    }
    EXPECT_EQ(told, std::vector<MistakeKind>{c.kind}) << name;
    const report::StepFigures figures = report::Figures(s, c.exercise);
    EXPECT_EQ(figures.mistakes, (std::vector<std::pair<MistakeKind, int>>{{c.kind, 1}})) << name;
    EXPECT_EQ(report::MistakeText(c.kind), WordsOf(c.kind).dutch) << name;
  }
}
