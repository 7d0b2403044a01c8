// The theory quiz driven on its own on the headless host, as the theory
// menu calls it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "console/toolkit.h"
#include "tests/harness.h"
#include "theory/theory.h"

namespace quiz_test {
namespace {

// Answers that are all right, question by question.
const std::string RightAnswers = "211211112";

// The quiz's text window starts at (4, 3): window positions to the screen.
int Col(int column) { return column + 3; }
int Row(int row) { return row + 2; }

constexpr uint8_t BlackOnCyan = 0x30;
constexpr uint8_t BlueOnCyan = 0x31;
constexpr uint8_t RedOnCyan = 0x34;

int QuizWithSound() {
  Console().SoundOn = 1;
  Console().DelayFactor = 0;
  Theory().TheoryQuizScore = 7;  // a left-over score from an earlier quiz
  RunTheoryQuiz(Theory().TheoryQuizScore);
  return 0;
}

int QuizSilent() {
  Console().SoundOn = 0;
  Console().DelayFactor = 0;
  RunTheoryQuiz(Theory().TheoryQuizScore);
  return 0;
}

// The quiz, then the key read of the theory menu that called it.
int QuizThenMenuRead() {
  QuizWithSound();
  ReadAllowedKey(Keys({KeyEsc}, "123"));
  return 0;
}

// Keys that answer the questions with the given digits, each followed by Enter.
std::string Answer(const std::string& digits) {
  std::string keys;
  for (const char d : digits) keys += std::string(1, d) + "{Enter}";
  return keys;
}

// Answers right where the mask has 'r', wrong where it has 'w'.
std::string AnswerMask(const std::string& mask) {
  std::string digits;
  for (size_t i = 0; i < mask.size(); ++i) {
    const char right = RightAnswers[i];
    digits += mask[i] == 'r' ? right : (right == '1' ? '2' : '1');
  }
  return Answer(digits);
}

bool ShowsAt(const HeadlessRun& run, int column, int row, const std::string& text) {
  return run.Text(Col(column), Row(row), static_cast<int>(Utf8ToCp437(text).size())) == text;
}

std::vector<int> Tail(const std::vector<int>& v, size_t n) {
  return v.size() <= n ? v : std::vector<int>(v.end() - static_cast<long>(n), v.end());
}

}  // namespace

TEST(QuizQuestions, FrameScoreAndFirstQuestion) {
  const HeadlessRun run = RunProgram(QuizWithSound, "");
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.Text(4, 24, 48), "        [Esc] terug       [Enter] volgende vraag");
  EXPECT_EQ(run.Attr(4, 24), 0x1E);
  EXPECT_EQ(run.Char(3, 2), 201);
  EXPECT_EQ(run.Char(75, 23), 188);
  EXPECT_EQ(run.Attr(75, 23), BlackOnCyan);
  EXPECT_TRUE(ShowsAt(run, 8, 3, "Welke vergelijking is een eerstegraadsvergelijking?"));
  EXPECT_EQ(run.Char(Col(15), Row(7)), 253);  // x²
  EXPECT_TRUE(ShowsAt(run, 8, 12, "Kies een antwoord. "));
  EXPECT_TRUE(ShowsAt(run, 55, 17, "SCORE"));
  EXPECT_TRUE(ShowsAt(run, 47, 18, "  Goed "));
  EXPECT_TRUE(ShowsAt(run, 47, 19, "  Fout "));
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(run.Char(Col(54 + i), Row(18)), 177);
    EXPECT_EQ(run.Attr(Col(54 + i), Row(19)), BlackOnCyan);
  }
  EXPECT_EQ(Theory().TheoryQuizScore, 0) << "a quiz starts from 0";
  EXPECT_FALSE(run.cursor.visible);
}

TEST(QuizQuestions, ScoreBlockShowsCountsBeforeTheAnswer) {
  // Two right and one wrong, then the fourth question answered wrong: the
  // bars still show 2 and 1 until the next question's screen.
  const HeadlessRun run = RunProgram(QuizSilent, AnswerMask("rwr") + "1");
  EXPECT_TRUE(ShowsAt(run, 8, 13, "Antwoord 1 is fout!   "));
  EXPECT_EQ(run.Attr(Col(8), Row(13)), RedOnCyan);
  const int right[9] = {219, 219, 177, 177, 177, 177, 177, 177, 177};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(run.Char(Col(54 + i), Row(18)), right[i]) << i;
  EXPECT_EQ(run.Attr(Col(55), Row(18)), BlueOnCyan);
  EXPECT_EQ(run.Attr(Col(56), Row(18)), BlackOnCyan);
  EXPECT_EQ(run.Char(Col(54), Row(19)), 219);
  EXPECT_EQ(run.Attr(Col(54), Row(19)), RedOnCyan);
  EXPECT_EQ(run.Char(Col(55), Row(19)), 177);
  EXPECT_EQ(Theory().TheoryQuizScore, 2);
}

struct VerdictCase {
  std::string before;  // answers to the earlier questions
  char answer;
  int verdictRow;
  std::string verdict;
  uint8_t attr;
  int lineRow;  // one explanation line, or the row that must be blank after the verdict
  std::string line;
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.before << c.answer; }

class QuizVerdicts : public testing::TestWithParam<VerdictCase> {};

TEST_P(QuizVerdicts, VerdictAndExplanationAtTheirRows) {
  const VerdictCase& c = GetParam();
  const HeadlessRun run = RunProgram(QuizSilent, Answer(c.before) + std::string(1, c.answer));
  EXPECT_EQ(run.status, 75);
  EXPECT_TRUE(ShowsAt(run, 8, c.verdictRow, c.verdict)) << run.Row(Row(c.verdictRow));
  EXPECT_EQ(run.Attr(Col(8), Row(c.verdictRow)), c.attr);
  EXPECT_TRUE(ShowsAt(run, 8, c.lineRow, c.line)) << run.Row(Row(c.lineRow));
  if (c.line[0] != ' ') {
    EXPECT_EQ(run.Attr(Col(8), Row(c.lineRow)), c.attr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuizVerdicts,
    testing::Values(
        // 1 wrong: its own explanation, down to row 17.
        VerdictCase{"", '1', 12, "Antwoord 1 is fout!", RedOnCyan, 17, "Het goede antwoord is antwoord 2 ."},
        // 2 right: the verdict overwrites the prompt on the same row.
        VerdictCase{"2", '1', 12, "Antwoord 1 is goed!   ", BlueOnCyan, 14,
                    "2 hier invult, dan klopt de vergelijking."},
        // 4 right: verdict on the prompt's row 13.
        VerdictCase{"211", '2', 13, "Antwoord 2 is goed!   ", BlueOnCyan, 17, "            5x  = 15"},
        // 6 right: verdict on 12, the explanation overwrites the prompt on 13.
        VerdictCase{"21121", '1', 12, "Antwoord 1 is goed!", BlueOnCyan, 13, "We hebben beide leden door 2 gedeeld:"},
        VerdictCase{"21121", '2', 12, "Antwoord 2 is fout!   ", RedOnCyan, 16, "             ────  = ──── "},
        // 7 wrong: the half as one character.
        VerdictCase{"211211", '2', 13, "Antwoord 2 is fout!   ", RedOnCyan, 16, "            2.½x   =   2.2"},
        // 8 right: no explanation, the prompt gone.
        VerdictCase{"2112111", '1', 13, "Antwoord 1 is goed!               ", BlueOnCyan, 14,
                    "                                  "},
        // 9 wrong: the rule overwrites the prompt on 13.
        VerdictCase{"21121111", '1', 12, "Antwoord 1 is fout!", RedOnCyan, 13,
                    "Bij het oplossen van een vergelijking mag je termen naar"}),
    [](const testing::TestParamInfo<VerdictCase>& info) {
      return "Question" + std::to_string(info.param.before.size() + 1) + "Answer" + info.param.answer;
    });

TEST(QuizQuestions, OtherKeysBeepAndEnterGoesOn) {
  // '3' and Enter on a question and '1' after the answer are not allowed.
  const HeadlessRun run = RunProgram(QuizWithSound, "3{Enter}2x1{Enter}");
  EXPECT_TRUE(ShowsAt(run, 8, 3, "x = 2 is een oplossing van"));
  EXPECT_EQ(run.Frequencies(), (std::vector<int>{500, 500, 500, 600, 500, 500}));
  EXPECT_EQ(Theory().TheoryQuizScore, 1);
}

TEST(QuizQuestions, AnswerTones) {
  // Right: 500 Hz then 600 Hz, 100 ms each; wrong: 250 Hz for 400 ms. The
  // waits run without sound too.
  const HeadlessRun loud = RunProgram(QuizWithSound, "2{Enter}2");
  ASSERT_EQ(loud.tones.size(), 6u);
  const int64_t t0 = loud.tones[0].ms;
  const std::vector<std::pair<int64_t, int>> expected = {{0, 500}, {100, 0}, {100, 600}, {200, 0}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(loud.tones[i].ms - t0, expected[i].first) << i;
    EXPECT_EQ(loud.tones[i].frequencyHz, expected[i].second) << i;
  }
  EXPECT_EQ(loud.tones[4].frequencyHz, 250);
  EXPECT_EQ(loud.tones[5].frequencyHz, 0);
  EXPECT_EQ(loud.tones[5].ms - loud.tones[4].ms, 400);

  const HeadlessRun silent = RunProgram(QuizSilent, "2{Enter}2");
  EXPECT_TRUE(silent.tones.empty());
  EXPECT_EQ(silent.endMs, loud.endMs);
}

struct EscCase {
  std::string keys;
  int score;
};

void PrintTo(const EscCase& c, std::ostream* os) { *os << c.keys; }

class QuizEsc : public testing::TestWithParam<EscCase> {};

TEST_P(QuizEsc, LeavesAtOnceKeepingTheScore) {
  const HeadlessRun run = RunProgram(QuizWithSound, GetParam().keys);
  EXPECT_EQ(run.status, 0) << "the quiz returned";
  EXPECT_EQ(Theory().TheoryQuizScore, GetParam().score);
  EXPECT_FALSE(run.Shows("Druk op een toets"));
  EXPECT_FALSE(run.Shows("vragen goed beantwoord"));
}

INSTANTIATE_TEST_SUITE_P(Table, QuizEsc,
                         testing::Values(
                             // Esc after the fifth answer: right, wrong, right, right, wrong.
                             EscCase{AnswerMask("rwrr") + "2{Esc}", 3},
                             // Esc on the sixth question, before answering it.
                             EscCase{AnswerMask("rrrrr") + "{Esc}", 5}, EscCase{"{Esc}", 0}),
                         [](const testing::TestParamInfo<EscCase>& info) {
                           return "Score" + std::to_string(info.param.score);
                         });

TEST(QuizFinal, NineRightRisingScaleThenBlinkingUntilAKey) {
  // Captures the screen row of "ALLES GOED!!! " at every change.
  struct Frame {
    int64_t ms;
    bool shown;
  };
  class WatchingHost : public host::HeadlessHost {
   public:
    using HeadlessHost::HeadlessHost;
    std::vector<Frame> frames;
    void Present(const uint8_t* video, const host::CursorState& cursor) override {
      HeadlessHost::Present(video, cursor);
      const bool shown = video[((Row(6) - 1) * 80 + Col(8) - 1) * 2] == 'A';
      if (frames.empty() || frames.back().shown != shown) frames.push_back({NowMs(), shown});
    }
  };
  auto script = host::ParseKeyScript(Answer(RightAnswers) + "{wait 4000}x", nullptr);
  WatchingHost h(std::move(*script), 12LL * 3600 * 1000);
  EXPECT_EQ(RunMachine(h, QuizWithSound), 0);
  EXPECT_EQ(Theory().TheoryQuizScore, 9);

  std::vector<int> scale;
  for (const auto& t : h.Tones()) {
    if (t.frequencyHz > 0) scale.push_back(t.frequencyHz);
  }
  EXPECT_EQ(Tail(scale, 9), (std::vector<int>{300, 400, 500, 600, 700, 800, 900, 1000, 1100}));

  // Blinks on (about 400 ms) and off (about 200 ms) until the key arrives,
  // ending with the words off.
  int onCount = 0;
  for (size_t i = 1; i + 1 < h.frames.size(); ++i) {
    const int64_t lasted = h.frames[i + 1].ms - h.frames[i].ms;
    if (h.frames[i].shown) {
      ++onCount;
      EXPECT_NEAR(lasted, 400, 30);
    } else {
      EXPECT_NEAR(lasted, 200, 30);
    }
  }
  EXPECT_GE(onCount, 4);
  EXPECT_FALSE(h.frames.back().shown);
}

TEST(QuizFinal, NineRightScreen) {
  // With the keys used up the screen is caught between two blinks.
  const HeadlessRun run = RunProgram(QuizSilent, Answer(RightAnswers));
  EXPECT_EQ(run.Text(4, 24, 46), "                  Druk op een toets           ");
  EXPECT_TRUE(ShowsAt(run, 8, 9, "Je hebt alle vragen goed beantwoord."));
  EXPECT_EQ(run.Attr(Col(8), Row(9)), BlueOnCyan);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(run.Char(Col(54 + i), Row(18)), 219);
    EXPECT_EQ(run.Attr(Col(54 + i), Row(18)), BlueOnCyan);
  }
  EXPECT_EQ(run.Char(Col(54), Row(19)), 177);
}

struct GradeCase {
  std::string mask;
  std::string line;
  uint8_t attr;
  std::vector<int> lastTones;
};

void PrintTo(const GradeCase& c, std::ostream* os) { *os << c.mask; }

class QuizGrades : public testing::TestWithParam<GradeCase> {};

TEST_P(QuizGrades, LineAndTones) {
  const GradeCase& c = GetParam();
  const HeadlessRun run = RunProgram(QuizWithSound, AnswerMask(c.mask));
  EXPECT_EQ(run.status, 75);
  EXPECT_TRUE(ShowsAt(run, 8, 5, c.line)) << run.Row(Row(5));
  EXPECT_EQ(run.Attr(Col(8), Row(5)), c.attr);
  EXPECT_EQ(Tail(run.Frequencies(), c.lastTones.size() + 1).front(), c.mask.back() == 'r' ? 600 : 250);
  EXPECT_EQ(Tail(run.Frequencies(), c.lastTones.size()), c.lastTones);
  EXPECT_EQ(run.Char(Col(54), Row(18)), c.mask.find('r') == std::string::npos ? 177 : 219);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuizGrades,
    testing::Values(GradeCase{"rrrrrrrrw", "Je hebt 8 vragen goed beantwoord.", BlueOnCyan, {800}},
                    GradeCase{"wrrrwrrwr", "Je hebt 6 vragen goed beantwoord.", BlueOnCyan, {800}},
                    GradeCase{"wrwrrwrrw", "Je hebt 5 vragen goed beantwoord.", RedOnCyan, {250, 250}},
                    GradeCase{"wwwwwwwwr", "Je hebt 1 vraag goed beantwoord.     ", RedOnCyan, {250, 250}},
                    GradeCase{"wwwwwwwww", "Je hebt 0 vragen goed beantwoord.", RedOnCyan, {250, 250}}),
    [](const testing::TestParamInfo<GradeCase>& info) {
      return "Right" + std::to_string(std::count(info.param.mask.begin(), info.param.mask.end(), 'r'));
    });

TEST(QuizFinal, LowGradeTonesAndTheirPauses) {
  const HeadlessRun run = RunProgram(QuizWithSound, AnswerMask("wwwwwwwww"));
  ASSERT_GE(run.tones.size(), 4u);
  const auto* t = &run.tones[run.tones.size() - 4];
  EXPECT_EQ(t[0].frequencyHz, 250);
  EXPECT_EQ(t[1].ms - t[0].ms, 600);
  EXPECT_EQ(t[2].ms - t[1].ms, 300);
  EXPECT_EQ(t[3].ms - t[2].ms, 600);
  EXPECT_EQ(run.endMs - t[3].ms, 300) << "silence after the second tone";
}

TEST(QuizFinal, ArrowKeyLeavesItsScanCodeForTheCaller) {
  const HeadlessRun run = RunProgram(QuizThenMenuRead, AnswerMask("rrrrrrrrw") + "{Up}");
  EXPECT_EQ(run.status, 75) << "the scan code was not allowed by the caller";
  EXPECT_EQ(Tail(run.Frequencies(), 2), (std::vector<int>{800, 500}));
  // The final screen's window is cleared on the way out.
  EXPECT_FALSE(run.Shows("vragen goed beantwoord"));
  EXPECT_EQ(run.Char(Col(54), Row(18)), ' ');
}

}  // namespace quiz_test
