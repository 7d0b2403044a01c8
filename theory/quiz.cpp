// The theory quiz: nine two-choice questions, a running score in two bars,
// and a graded final screen.
#include "theory/quiz.h"

#include "platform/learning_events.h"

#include "console/toolkit.h"
#include "theory/quiz_questions.h"
#include "theory/theory.h"

namespace {

// One cell for each question, so it has to keep step with QuizQuestionCount: right and wrong
// answers together come to at most nine.
constexpr int BarCellsMax = 9;

// A tone that sounds only with sound on; the wait and the stop happen anyway.
void SoundFor(int frequencyHz, int ms) {
  Tone(frequencyHz);
  Delay(ms);
  NoSound();
}

// Takes any array of lines, because a question has seven slots and a verdict five, which makes
// them different types. Slots with row 0 are skipped.
void WriteLines(const auto& lines) {
  for (const QuizLine& line : lines) {
    if (line.row != 0) WriteAt(QuizTextColumn, line.row, line.text);
  }
}

// Writes over the start of a row that already holds the empty cells; a count of 0 leaves that row
// untouched. The colour stays set afterwards.
void WriteBar(int row, int count, int color) {
  MoveCursor(54, row);
  SetTextColor(color);
  for (int i = 0; i < count; ++i) WriteCode(219);
}

void WriteResultLine(int color, int right) {
  SetTextColor(color);
  MoveCursor(8, 5);
  WriteText("Je hebt ");
  WriteNumber(right);
  WriteText(" vragen goed beantwoord.");
}

// DrawQuizScore has just drawn the full bar, so the row is first put back to empty cells and then
// filled again one cell at a time.
void ShowAllRight() {
  MoveCursor(54, 18);
  SetTextColor(ColorBlack);
  for (int i = 0; i < BarCellsMax; ++i) WriteCode(177);
  MoveCursor(54, 18);
  for (int i = 1; i <= BarCellsMax; ++i) {
    SetTextColor(ColorBlue);
    WriteCode(219);
    // Climbs with each cell, from 300 Hz at the first to 1100 Hz at the ninth.
    Tone(100 * i + 200);
    CalibratedDelay(110);
    NoSound();
  }
  SetTextColor(ColorBlue);
  WriteAt(8, 9, "Je hebt alle vragen goed beantwoord.");
  // The words blink; a key is noticed only at the end of a blink.
  OfferKeys(Keys({KeyEnter}));
  do {
    SetTextColor(ColorBlue);
    WriteAt(8, 6, "ALLES GOED!!! ");
    HideCursor();
    CalibratedDelay(400);
    // Blanks as wide as the words wipe them for the dark part of the blink.
    WriteAt(8, 6, "              ");
    CalibratedDelay(200);
  } while (!KeyPressed());
}

// The blue screen with its bottom line, the framed cyan page, and the text
// window inside it.
void OpenQuizScreen(std::string_view bottomLine) {
  // Row 24 lies below the frame, which ends at row 23, so the bottom line survives the clearing
  // between questions.
  OpenWindow(1, 1, ScreenColumns, ScreenRows, ColorYellow, ColorBlue);
  WriteAt(4, 24, bottomLine);
  OpenFramedWindow(3, 2, 75, 23, ColorBlack, ColorCyan);
  // The smaller window lets ClearWindow wipe the text without touching the frame.
  SetWindow(4, 3, 71, 21);
}

// Grades by QuizRight: nine gets the blinking praise, six to eight a blue line with one tone, and
// five or fewer a red line with two low tones.
void ShowFinalScreen() {
  OpenQuizScreen("                  Druk op een toets           ");
  ClearWindow();
  DrawQuizScore();
  if (Theory().QuizRight == 9) {
    ShowAllRight();
  } else if (Theory().QuizRight >= 6) {
    WriteResultLine(ColorBlue, Theory().QuizRight);
    SetTextColor(ColorBlack);
    HideCursor();
    SoundFor(800, 400);
  } else {
    WriteResultLine(ColorRed, Theory().QuizRight);
    // Overwrites the plural sentence just written. The singular is one letter shorter, and the
    // trailing blanks cover what would stick out.
    if (Theory().QuizRight == 1) WriteAt(8, 5, "Je hebt 1 vraag goed beantwoord.     ");
    SetTextColor(ColorBlack);
    HideCursor();
    for (int i = 0; i < 2; ++i) {
      SoundFor(250, 600);
      Delay(300);
    }
  }
  HideCursor();
  // One raw byte: an extended key leaves its scan code for the caller.
  OfferKeys(Keys({KeyEnter}));
  ReadKey();
  ClearWindow();
}

}  // namespace

void DrawQuizFrame() { OpenQuizScreen("        [Esc] terug       [Enter] volgende vraag"); }

// Draws both rows from scratch, empty cells first and the counts over them: with 4 right and 2
// wrong, the top row shows 4 blue and 5 empty cells, the lower one 2 red and 7 empty.
void DrawQuizScore() {
  SetTextColor(ColorBlack);
  WriteAt(55, 17, "SCORE");
  WriteAt(47, 18, "  Goed ");
  WriteAt(47, 19, "  Fout ");
  SetBackground(ColorCyan);
  for (const int row : {18, 19}) {
    MoveCursor(54, row);
    for (int i = 0; i < BarCellsMax; ++i) WriteCode(177);
  }
  WriteBar(18, Theory().QuizRight, ColorBlue);
  WriteBar(19, Theory().QuizWrong, ColorRed);
  SetTextColor(ColorBlack);
}

// Raises the caller's score through the pointer that RunTheoryQuiz has set. QuizRight, which feeds
// the bars, is raised separately by the caller.
void QuizRightAnswer() {
  ++*Theory().QuizScore;
  HideCursor();
  SoundFor(500, 100);
  SoundFor(600, 100);
}

void QuizWrongAnswer() {
  HideCursor();
  SoundFor(250, 400);
}

void RunTheoryQuiz(int16_t& quizScore) {
  Theory().QuizScore = &quizScore;
  // Reset at the start, so leaving with Esc keeps just the right answers so far and replaces an
  // earlier perfect score.
  quizScore = 0;
  DrawQuizFrame();
  Theory().QuizRight = 0;
  Theory().QuizWrong = 0;
  bool first = true;
  for (const QuizQuestion& question : QuizQuestions) {
    if (!first) ClearWindow();
    first = false;
    DrawQuizScore();
    SetTextColor(ColorBlack);
    WriteLines(question.lines);
    HideCursor();
    const uint8_t answer = ReadAllowedKey(Keys("12"));
    // Esc is not among the allowed keys, so leaving is seen by this flag. It is tested before the
    // judging, and the open question then counts neither as right nor as wrong.
    if (Console().EscPressed == 1) return;
    const bool right = answer == static_cast<uint8_t>(question.rightAnswer);
    const QuizVerdict& verdict = right ? question.right : question.wrong;
    SetTextColor(right ? ColorBlue : ColorRed);
    WriteAt(QuizTextColumn, question.verdictRow, verdict.verdict);
    WriteLines(verdict.lines);
    SetTextColor(ColorBlack);
    // Sent before the counts go up, hence the additions: after one right and one wrong answer, a
    // right third answer reports step 3 and score 2.
    TellLearning({.kind = LearningEventKind::QuizAnswered,
                  .step = Theory().QuizRight + Theory().QuizWrong + 1,
                  .typed = answer == '1' ? "1" : "2",
                  .right = right,
                  .score = Theory().QuizRight + (right ? 1 : 0)});
    if (right) {
      ++Theory().QuizRight;
      QuizRightAnswer();
    } else {
      ++Theory().QuizWrong;
      QuizWrongAnswer();
    }
    ReadAllowedKey(Keys({KeyEnter}));
    // Here the answer has already been counted; Esc only skips the remaining questions and the
    // final screen.
    if (Console().EscPressed == 1) return;
  }
  ShowFinalScreen();
}
