// Simulated pupils with known skills who type into the real program, headless:
// they read the screen and the keys it offers, decide each answer from what
// they truly know (with slips and guesses), and their sessions are recorded
// as journals, exactly as a real pupil's. Shared by tests/sim_pupils_test.cpp
// and bench/mastery_bench.cpp.
#pragma once
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/headless.h"
#include "platform/host/journal/journal.h"
#include "platform/host/journal/recording_host.h"
#include "platform/learning_events.h"
#include "platform/machine.h"
#include "report/skills.h"
#include "shell/main_program.h"
#include "theory/quiz_questions.h"

namespace sim {

using report::Skill;
using report::SkillCount;

// What a pupil truly knows, and how that changes.
struct Truth {
  std::array<bool, SkillCount> known{};
  std::array<double, SkillCount> learn{};    // chance to learn at each opportunity
  std::array<int, SkillCount> learnAfter{};  // >0: learnt for sure after this many opportunities
  std::array<int, SkillCount> seen{};
  double slip = 0.05, guess = 0.1;
  bool guesser = false;  // types anything at all
  bool neverLearns[SkillCount] = {};
};

class Pupil {
 public:
  Pupil(Truth truth, uint32_t seed) : truth_(truth), random_(seed) {}
  const Truth& truth() const { return truth_; }

  // Whether the answer to a step of these skills is right; the skills are
  // practised by it (and may be learnt).
  bool Answers(report::SkillSet skills, Skill* gap) {
    // The gap shown: one of the skills not known, at random.
    std::vector<Skill> gaps;
    for (size_t i = 0; i < SkillCount; ++i) {
      if (report::Has(skills, static_cast<Skill>(i)) && !truth_.known[i]) gaps.push_back(static_cast<Skill>(i));
    }
    const bool knowsAll = gaps.empty();
    *gap = knowsAll ? Skill::Recognise : gaps[static_cast<size_t>(Between(0, static_cast<int>(gaps.size()) - 1))];
    bool right = truth_.guesser ? Chance(0.25) : knowsAll ? !Chance(truth_.slip) : Chance(truth_.guess);
    if (!right && knowsAll) {
      // A slip: blame one of the step's skills.
      for (size_t i = 0; i < SkillCount; ++i) {
        if (report::Has(skills, static_cast<Skill>(i))) *gap = static_cast<Skill>(i);
      }
    }
    for (size_t i = 0; i < SkillCount; ++i) {
      if (!report::Has(skills, static_cast<Skill>(i))) continue;
      ++truth_.seen[i];
      if (truth_.known[i] || truth_.neverLearns[i]) continue;
      if (truth_.learnAfter[i] > 0 ? truth_.seen[i] >= truth_.learnAfter[i] : Chance(truth_.learn[i]))
        truth_.known[i] = true;
    }
    return right;
  }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  bool Guesser() const { return truth_.guesser; }

 private:
  Truth truth_;
  std::mt19937 random_;
};

// The host the pupil types into: virtual time as the headless host keeps
// it, and each key decided when the program asks for one. The keys, with
// their waits, form a script that the headless host replays to the same run.
class SimHost : public host::Host {
 public:
  SimHost(Pupil& pupil, int64_t startMs, std::vector<int> plan)
      : pupil_(pupil), startMs_(startMs), plan_(std::move(plan)) {}

  void Present(const uint8_t* video, const host::CursorState&) override { std::copy(video, video + 4000, video_); }
  uint8_t ReadKeyByte() override {
    if (next_ >= script_.keys.size()) Decide();
    const int64_t arrival = Arrival();
    if (now_ < arrival) now_ = arrival;
    const uint8_t byte = script_.keys[next_].bytes[byte_];
    last_ = now_;
    if (++byte_ >= script_.keys[next_].bytes.size()) {
      byte_ = 0;
      ++next_;
    }
    return byte;
  }
  bool KeyWaiting() override {
    // A screen that polls for the keys it offered (the intro) gets one too.
    if (next_ >= script_.keys.size() && fresh_) Decide();
    if (next_ >= script_.keys.size()) {
      notBefore_ = std::max(notBefore_, now_ + 1);
      return false;
    }
    return Arrival() <= now_;
  }
  int64_t ElapsedMs() override { return now_; }
  int64_t StartTimeOfDayMs() override { return startMs_; }
  void DelayMs(int ms) override { now_ += ms; }
  void Idle() override { ++now_; }
  void IdleUntil(int64_t untilMs) override {
    int64_t to = untilMs;
    if (next_ < script_.keys.size()) {
      if (Arrival() > now_) to = std::min(to, Arrival());
    } else {
      notBefore_ = std::max(notBefore_, untilMs);
    }
    now_ = std::max(now_ + 1, to);
  }
  void Speaker(int) override {}
  void Bell() override {}
  void OfferKeys(const std::bitset<256>& codes, KeyTyping typing) override {
    offered_ = codes;
    number_ = typing == KeyTyping::Number;
    fresh_ = true;
  }

  void Heard(const LearningEvent& e) {
    switch (e.kind) {
      case LearningEventKind::ExerciseStarted:
        exercise_ = e.exercise;
        typedStep_ = 0;
        break;
      case LearningEventKind::ExerciseEnded:
        exercise_ = 0;
        break;
      case LearningEventKind::EquationStarted:
        equation_ = std::string(e.text);
        decided_ = false;
        wrongChoices_ = 0;
        typedStep_ = e.exercise == 4 ? 0 : 1;
        break;
      case LearningEventKind::StepJudged:
        if (e.exercise == 4 && e.step == MoveStepNumber && (e.right || e.mistake == MistakeKind::TooManyWrongMoves))
          typedStep_ = NumberSumStepNumber;
        else if ((e.exercise == 4 ? e.step >= NumberSumStepNumber : e.exercise != 1) && (e.right || e.attempt >= 3))
          typedStep_ = e.step + 1;
        if (e.exercise != 4 || e.step != MoveStepNumber) decided_ = false;
        break;
      case LearningEventKind::QuizAnswered:
        if (e.step >= QuizQuestionCount) inQuiz_ = false;
        break;
      default:
        break;
    }
  }
  const host::KeyScript& Script() const { return script_; }
  int64_t NowMs() const { return now_; }

 private:
  int64_t Arrival() const { return byte_ > 0 ? last_ : last_ + script_.keys[next_].waitMs; }
  void Key(host::KeyBytes bytes, int thinkMs) {
    // A poll that found no key promised the program none before notBefore_.
    const int64_t wait = std::max<int64_t>(thinkMs, notBefore_ - last_);
    script_.keys.push_back({bytes, wait});
  }
  void Char(char c, int thinkMs = 250) { Key(host::KeyBytes::One(static_cast<uint8_t>(c)), thinkMs); }
  void Scan(uint8_t scan, int thinkMs = 250) { Key(host::KeyBytes::Extended(scan), thinkMs); }
  void Type(int number, int thinkMs) {
    const std::string text = std::to_string(number);
    for (size_t i = 0; i < text.size(); ++i) Char(text[i], i == 0 ? thinkMs : 200);
    Char('\r', 300);
  }
  bool Offered(int code) const { return offered_.test(static_cast<size_t>(code)); }
  std::string Screen(int column, int row, int length) const {
    std::string s;
    for (int c = column; c < column + length; ++c) s += static_cast<char>(video_[((row - 1) * 80 + c - 1) * 2]);
    return s;
  }
  uint8_t Attr(int column, int row) const { return video_[((row - 1) * 80 + column - 1) * 2 + 1]; }

  // Exercise 4's line: five six-column cells on row 9 from column 6.
  struct Cell {
    enum { Number, XTerm, Equals } kind = Number;
    int value = 0;
    int background = 1;
  };
  std::array<Cell, 6> Line() const {
    std::array<Cell, 6> line{};
    for (int p = 1; p <= 5; ++p) {
      std::string text;
      for (const char c : Screen(6 * p, 9, 6)) {
        if (c != ' ') text += c;
      }
      Cell& cell = line[p];
      for (int c = 6 * p; c < 6 * p + 6; ++c) {
        if (((Attr(c, 9) >> 4) & 7) != 1) cell.background = (Attr(c, 9) >> 4) & 7;
      }
      if (text == "=") {
        cell.kind = Cell::Equals;
      } else if (!text.empty() && text.back() == 'x') {
        cell.kind = Cell::XTerm;
        text.pop_back();
        cell.value = text.empty() || text == "+" ? 1 : text == "-" ? -1 : std::atoi(text.c_str());
      } else {
        cell.value = std::atoi(text.c_str());
      }
    }
    return line;
  }
  int EqualsAt(const std::array<Cell, 6>& line) const {
    for (int p = 1; p <= 5; ++p) {
      if (line[p].kind == Cell::Equals) return p;
    }
    return 3;
  }
  // A term on the side it should leave.
  static bool Misplaced(const Cell& c, int p, int equals) {
    return (c.kind == Cell::Number && p < equals) || (c.kind == Cell::XTerm && p > equals);
  }

  void Decide() {
    ++decisions_;
    fresh_ = false;
    const bool digits = Offered('0');
    // Lost: out the way every screen allows, and at last the end.
    if (decisions_ > 6000) throw host::ProgramExit{76, "the simulated pupil is lost"};
    if (decisions_ > 4000) return Char(Offered('9') ? '9' : 27);
    if (Offered('n') && Offered('j')) return Char(pupil_.Chance(0.2) ? 'j' : 'n', 1500);
    const bool quizNext = planned_ < plan_.size() && plan_[planned_] == 0;
    if (inQuiz_ && Offered('1') && Offered('2') && !Offered('3')) return QuizAnswer();
    if (exercise_ == 0 && !digits && Offered('5')) {
      if (planned_ < plan_.size() && !quizNext) return Char(static_cast<char>('0' + plan_[planned_++]), 1200);
      return Char(27, 800);  // back to the main menu (5 is the bars' overview)
    }
    if (exercise_ == 0 && !digits && Offered('9')) {
      return Char(planned_ >= plan_.size() ? '9' : quizNext ? '2' : '3', 1000);
    }
    if (exercise_ == 0 && !digits && Offered('1') && Offered('2') && !Offered('3')) {
      // The theory menu: its quiz, or back.
      if (!quizNext) return Char(27, 800);
      ++planned_;
      inQuiz_ = true;
      quizAnswered_ = 0;
      return Char('2', 1000);
    }
    if (Offered(81) && Offered('+')) return SignDialogue();
    if (!digits && Offered('\r') && (Offered(75) || Offered(77))) return Rearrange();
    // A number field: an empty one offers no Enter yet.
    if (digits && (Offered('\r') || number_)) return Answer();
    if (Offered('\r')) return Char('\r', 900);
    for (int c = 0; c < 256; ++c) {
      if (Offered(c)) return Char(static_cast<char>(c), 500);
    }
    Char('\r', 500);
  }

  void SignDialogue() {
    if (flipped_) {
      flipped_ = false;
      return Char('\r', 400);
    }
    Skill gap;
    if (pupil_.Answers(report::Bit(Skill::SignChange), &gap)) {
      flipped_ = true;
      return Scan(81, 1200);
    }
    Char('\r', 1500);
  }

  void Rearrange() {
    const auto line = Line();
    const int equals = EqualsAt(line);
    int selected = 0;
    for (int p = 1; p <= 5; ++p) {
      if (line[p].background == 7 || line[p].background == 3) selected = p;
    }
    const bool moving = Screen(13, 24, 9).find("Verplaats") != std::string::npos ||
                        Screen(11, 24, 20).find("Verplaats") != std::string::npos;
    if (selected == 0) return Char('\r', 600);
    if (moving) {
      // Toward the equals sign until across it, then put down.
      if (!Misplaced(line[selected], selected, equals) && line[selected].kind != Cell::Equals) return Char('\r', 500);
      return Scan(selected < equals ? 77 : 75, 350);
    }
    if (!decided_) {
      // The choice: a term that must cross, or (with a gap) one that stays.
      Skill gap;
      const bool right = wrongChoices_ >= 2 || pupil_.Answers(report::Bit(Skill::SortTerms), &gap);
      target_ = 0;
      for (int p = 1; p <= 5 && target_ == 0; ++p) {
        if (right ? Misplaced(line[p], p, equals) : (!Misplaced(line[p], p, equals) && line[p].kind != Cell::Equals))
          target_ = p;
      }
      if (target_ == 0) target_ = selected;
      if (!right) ++wrongChoices_;
      decided_ = true;
    }
    if (selected == target_) {
      decided_ = false;
      return Char('\r', 900);
    }
    Scan(selected < target_ ? 77 : 75, 300);
  }

  void QuizAnswer() {
    const QuizQuestion& q = QuizQuestions[static_cast<size_t>(std::min(quizAnswered_++, QuizQuestionCount - 1))];
    Skill gap;
    const bool right = pupil_.Answers(report::Bit(Skill::Recognise), &gap);
    Char(right ? q.rightAnswer : q.rightAnswer == '1' ? '2' : '1', pupil_.Between(3000, 8000));
  }

  // Exercises 2 and 3: "ax + b = cx + d" with its terms in any order.
  struct Sides {
    int leftX = 0, leftNumber = 0, rightX = 0, rightNumber = 0;
  };
  Sides Parse() const {
    Sides s;
    std::string text;
    for (const char c : equation_) {
      if (c != ' ') text += c;
    }
    const size_t equals = text.find('=');
    for (int side = 0; side < 2 && equals != std::string::npos; ++side) {
      const std::string half = side == 0 ? text.substr(0, equals) : text.substr(equals + 1);
      for (size_t i = 0; i < half.size();) {
        size_t j = i + 1;
        while (j < half.size() && half[j] != '+' && half[j] != '-') ++j;
        std::string term = half.substr(i, j - i);
        const bool x = !term.empty() && term.back() == 'x';
        if (x) term.pop_back();
        const int value = term.empty() || term == "+" ? 1 : term == "-" ? -1 : std::atoi(term.c_str());
        (x ? (side == 0 ? s.leftX : s.rightX) : (side == 0 ? s.leftNumber : s.rightNumber)) += value;
        i = j;
      }
    }
    return s;
  }

  // A number field: the step the events say comes next.
  void Answer() {
    int right = 0;
    report::SkillSet skills = 0;
    if (exercise_ == 1) {
      right = std::atoi(equation_.c_str());
      if (equation_.rfind('x', 0) == 0) right = 1;
      if (equation_.rfind("-x", 0) == 0) right = -1;
      skills = report::StepSkills(1, 1);
    } else if (exercise_ == 4) {
      const auto line = Line();
      const int numbers = line[4].value + line[5].value, xs = line[1].value + line[2].value;
      const int step = typedStep_ == 0 ? NumberSumStepNumber : typedStep_;
      right = step == NumberSumStepNumber ? numbers : step == XTermSumStepNumber ? xs : xs ? numbers / xs : 0;
      skills = report::StepSkills(4, step);
    } else {
      const Sides e = Parse();
      const int step = std::clamp(typedStep_, 1, 4), a = e.leftX - e.rightX;
      right = step == NumberStepNumber     ? -e.leftNumber
              : step == XTermStepNumber    ? -e.rightX
              : step == DivisionStepNumber ? a
                                           : (a != 0 ? (e.rightNumber - e.leftNumber) / a : 0);
      skills = report::StepSkills(exercise_, step);
      Skill gap;
      if (pupil_.Answers(skills, &gap)) return Type(right, pupil_.Between(2000, 6000));
      int wrong = right + 1;
      if (step == NumberStepNumber) wrong = gap == Skill::SortTerms ? -e.rightNumber : e.leftNumber;
      if (step == XTermStepNumber) wrong = gap == Skill::SortTerms ? -e.leftX : e.rightX;
      if (step == DivisionStepNumber) wrong = gap == Skill::DivideBothSides ? 0 : (a < 0 ? -1 : 1) * (std::abs(a) + 1);
      if (pupil_.Guesser()) wrong = pupil_.Between(-12, 12);
      if (wrong == right) wrong = right + 1;
      return Type(wrong, pupil_.Between(3000, 9000));
    }
    Skill gap;
    if (pupil_.Answers(skills, &gap)) return Type(right, pupil_.Between(2000, 6000));
    int wrong = right + (pupil_.Chance(0.5) ? 1 : -1) * pupil_.Between(1, 3);
    if (pupil_.Guesser()) wrong = pupil_.Between(-12, 12);
    if (exercise_ == 1) {
      // The mistake that shows the gap: a zero, or a number that divides nothing.
      wrong = gap == Skill::DivideBothSides ? 0 : (right < 0 ? -1 : 1) * (pupil_.Chance(0.5) ? 1 : std::abs(right) + 1);
      if (wrong == right) wrong = right + 1;
      if (pupil_.Guesser()) wrong = pupil_.Between(0, 12);
    }
    if (wrong == right) wrong = right + 1;
    Type(wrong, pupil_.Between(3000, 9000));
  }

  Pupil& pupil_;
  int64_t startMs_;
  std::vector<int> plan_;
  size_t planned_ = 0;
  host::KeyScript script_;
  size_t next_ = 0, byte_ = 0;
  int64_t now_ = 0, last_ = 0, notBefore_ = 0;
  uint8_t video_[4000] = {};
  std::bitset<256> offered_;
  bool number_ = false;  // the offer is a number field's
  int exercise_ = 0, typedStep_ = 0;
  std::string equation_;
  bool decided_ = false, flipped_ = false, fresh_ = false, inQuiz_ = false;
  int quizAnswered_ = 0;
  int target_ = 0, wrongChoices_ = 0;
  int decisions_ = 0;
};

inline void HearSim(const LearningEvent& e, void* host) { static_cast<SimHost*>(host)->Heard(e); }

// One session of the pupil: the exercises of plan in turn (each once, or
// again when the pupil says J), recorded as a journal's text.
inline std::string Session(Pupil& pupil, const std::string& name, const std::string& date, int64_t clockMs,
                           std::vector<int> plan) {
  // The pupil at the keys, deciding.
  host::KeyScript keys;
  {
    SimHost sim(pupil, clockMs, std::move(plan));
    SetLearningListener(HearSim, &sim);
    RunMachine(sim, WeegMain);
    SetLearningListener(nullptr, nullptr);
    keys = sim.Script();
  }
  // The same keys recorded as a real session.
  std::string text;
  journal::Writer writer;
  writer.Open([&text](std::string_view line) { text.append(line).append("\n"); });
  {
    const host::KeyScript copy = keys;
    host::HeadlessHost inner(std::move(keys), clockMs);
    journal::RecordingHost recorder(inner, writer, "weeg", date + " 10:00:00", name, {}, &copy);
    recorder.Finish(RunMachine(recorder, WeegMain));
  }
  writer.Close();
  return text;
}

}  // namespace sim
