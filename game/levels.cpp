// How hard a game is and how it pays: the level choice with the game's own
// key read and number entry, the fall delays and the end-of-level bonus.
#include <algorithm>
#include <string>

#include "game/game_state.h"

namespace {

// Indexed by level minus one. FallDelayForLevel clamps the level to these twenty entries, so a
// change in length has to be matched there.
constexpr int16_t FallDelayMs[] = {1000, 800, 600, 550, 500, 450, 400, 390, 370, 360,
                                   320,  300, 260, 220, 180, 140, 120, 110, 110, 108};

struct BonusBand {
  int16_t fromLevel;
  int16_t bonus;
};
constexpr BonusBand LevelBonusTable[] = {
    {1, 1},   {3, 2},   {5, 3},   {7, 4},   {9, 5},    {10, 6},   {11, 8},   {12, 12},  {13, 20},  {14, 30},  {15, 40},
    {16, 50}, {17, 60}, {18, 70}, {19, 80}, {20, 100}, {30, 150}, {35, 175}, {40, 200}, {45, 250}, {50, 300},
};

const KeySet Digits = Keys("0123456789");

void FullScreen(int textColor) {
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetTextColor(textColor);
  SetBackground(0);
}

void ShowNogZero(int zeroColor) {
  SetTextColor(2);
  WriteAt(38, 1, "Nog: ");
  SetTextColor(zeroColor);
  WriteNumber(0);
  HideCursor();
}

// Whole seconds since the level started, the day's turn allowed for.
long PlayingSeconds(const TimeOfDay& start, const TimeOfDay& end) {
  const int endHour = end.hour < start.hour ? end.hour + 24 : end.hour;
  const long t = (endHour - start.hour) * 3600L + (end.minute - start.minute) * 60L + (end.second - start.second);
  return std::min(t, 7000L);
}

// A higher bonus counts in shorter steps, which limits the wait: 39 points take 39 * 44 = 1716 ms
// and 300 points take 600 ms, apart from the two short tones LevelBonus adds per point.
int CountUpStepMs(int bonus) {
  if (bonus < 40) return 44;
  if (bonus <= 100) return 11;
  if (bonus <= 150) return 4;
  return 2;
}

}  // namespace

// The toolkit's filtered read, with its Esc flag turned into the game's.
// Offered are the keys this read takes (Esc too, which leaves), not every
// key of its field: a touch keyboard shows no key that does nothing.
uint8_t ReadAllowedGameKey(const KeySet& allowed, KeyTyping typing) {
  return ReadAllowedGameKey(allowed, allowed, typing);
}

uint8_t ReadAllowedGameKey(const KeySet& allowed, const KeySet& shown, KeyTyping typing) {
  const uint8_t escPressed = Console().EscPressed;
  const uint8_t key = ReadAllowedKey(allowed, shown | Keys({KeyEsc}), typing);
  Zakreken().GameEscape = Console().EscPressed;
  Console().EscPressed = escPressed;
  return key;
}

void ReadGameNumber(int maxLength, int16_t& value) {
  if (Zakreken().GameEscape) return;
  ShowCursor();
  const int column = CursorColumn();
  const int row = CursorRow();
  std::string text;
  uint8_t key = ReadAllowedGameKey(Digits, KeyTyping::Number);
  if (Zakreken().GameEscape) return;
  text += static_cast<char>(key);
  WriteCode(key);
  for (;;) {
    const KeySet allowed = text.empty() ? Digits : Digits | Keys({KeyBackspace, KeyEnter});
    // A full field takes a digit and ignores it.
    const bool full = static_cast<int>(text.size()) >= maxLength;
    key = ReadAllowedGameKey(allowed, full ? allowed & ~Digits : allowed, KeyTyping::Number);
    if (Zakreken().GameEscape) return;
    if (key == KeyEnter) break;  // only allowed with a digit typed
    if (key == KeyBackspace) {
      text.pop_back();
      MoveCursor(column, row);
      WriteText(maxLength == 2 ? "  " : "    ");
      MoveCursor(column, row);
      WriteText(text);
    } else if (static_cast<int>(text.size()) < maxLength) {
      text += static_cast<char>(key);
      WriteCode(key);
    }
  }
  value = static_cast<int16_t>(std::stoi(text));
}

void ChooseLevel(int16_t& level) {
  OpenWindow(1, 1, ScreenColumns, ScreenRows, 3, 0);
  DrawSingleFrame(17, 10, 62, 14);
  SetTextColor(11);
  WriteAt(19, 12, "Kies het niveau (1-15): ");
  SetTextColor(10);
  WriteAt(19, 7, "     ");
  WriteCode(175);
  WriteText(" ZAKREKEN ");
  WriteCode(174);
  WriteAt(19, 17, "Besturing:       ");
  SetTextColor(2);
  struct ArrowLine {
    uint8_t arrow;
    const char* text;
  };
  static constexpr ArrowLine Arrows[] = {{27, "      =  naar links "},
                                         {26, "      =  naar rechts"},
                                         {24, "      =  groter maken"},
                                         {25, "      =  kleiner maken"}};
  for (int i = 0; i < 4; ++i) {
    WriteAt(30, 17 + i, "    ");
    WriteCode(Arrows[i].arrow);
    WriteText(Arrows[i].text);
  }
  WriteAt(30, 21, "   End     =  snel naar beneden");
  WriteAt(30, 22, "Page Down  =  teken veranderen");
  WriteAt(20, 24, "Let op! Je kan een term maar één keer groter");
  WriteAt(20, 25, "of kleiner maken, en in maximaal 10 stappen!");
  SetTextColor(15);
  do {
    WriteAt(44, 12, "      ");
    MoveCursor(44, 12);
    ReadGameNumber(2, level);
  } while (!Zakreken().GameEscape && (level < 1 || level > 15));
}

void FallDelayForLevel(int16_t level, int16_t& fallDelay) {
  // Levels outside the table take its nearest end: level 0 reads index 0 (1000 ms), level 25 reads
  // index 19 (108 ms).
  const int i = std::clamp<int>(level, 1, 20) - 1;
  fallDelay = FallDelayMs[i];
}

int LevelBonusPoints(int16_t level) {
  int bonus = LevelBonusTable[0].bonus;
  // The loop runs on after a match, so the highest band reached wins: level 33 matches 20 and then
  // 30, but not 35, and gets 150.
  for (const BonusBand& band : LevelBonusTable) {
    if (level >= band.fromLevel) bonus = band.bonus;
  }
  return bonus;
}

// Full for a level played in at most 31 s, falling to nothing at 120 s.
int SpeedAdjustedBonus(int bonus, long seconds) {
  if (seconds > 120) return 0;
  if (seconds < 32) return bonus;
  // For a bonus of 100, 75 s takes off 100 * 45 / 90 = 50 and leaves 50; 32 s takes off 2, and 120
  // s takes off the whole bonus.
  return bonus - static_cast<int>(RoundHalfAway(bonus * (seconds - 30) / 90.0));
}

void WriteBonusText(int bonus) {
  MoveCursor(33, 5);
  if (bonus != 0) {
    SetTextColor(10);
    WriteNumber(bonus);
    SetTextColor(2);
    WriteText(bonus == 1 ? " punt bonus " : " punten bonus ");
  }
  WriteText(std::string(18, ' '));
}

void LevelBonus(const Board& board, int16_t level, int16_t& score) {
  NoSound();
  FullScreen(2);
  ShowNogZero(10 + 128);
  const long seconds = PlayingSeconds(Zakreken().LevelStartTime, GetTimeOfDay());
  SetTextColor(14);
  WriteAt(3, 1, "Score: ");
  SetTextColor(15);
  WriteNumber(score);
  HideCursor();

  // Row bonus: a point for every row without red; the field fills up.
  int rows = 0;
  for (int r = 1; r <= BoardRows; ++r) {
    bool red = false;
    for (int c = 1; c <= BoardColumns; ++c) red = red || board[c][r].kind == CellKind::RedCell;
    rows += !red;
  }
  if (rows > 1) {
    for (int j = 1; j <= 2 * rows - 1; ++j) {
      FullScreen(9);
      MoveCursor(20, j + 3);
      for (int i = 0; i < 45; ++i) WriteCode(219);
      if (j == 19) {
        SetTextColor(1);
        DrawFrameEdge(23);
      }
      GameTone(40 * j + 150, 40);
      WriteScoreAt(static_cast<int16_t>(score + (j + 1) / 2), 15);
    }
    score = static_cast<int16_t>(score + rows);
    NoSound();
    CalibratedDelay(500);
  }

  FullScreen(2);
  ShowNogZero(10);
  // The frame closes from the top.
  for (int r = 1; r <= 19; ++r) {
    SetTextColor(1);
    WriteAt(16, r + 2, std::string(53, ' '));
    DrawFrameEdge(r + 3);
    GameTone(1050 - 22 * r, 40);
  }
  NoSound();

  const int bonus = SpeedAdjustedBonus(LevelBonusPoints(level), seconds);
  WriteBonusText(bonus);
  HideCursor();
  const int stepMs = CountUpStepMs(bonus);
  for (int j = 1; j <= bonus; ++j) {
    WriteScoreAt(static_cast<int16_t>(score + j), 15);
    GameTone(505, stepMs);
    GameToneRaw(520, 3);
    GameTone(505, 4);
  }
  NoSound();
  score = static_cast<int16_t>(score + bonus);

  FullScreen(11 + 128);
  WriteAt(33, 8, "Niveau " + std::to_string(level + 1) + " bereikt!");
  HideCursor();
  CalibratedDelay(2500);
  // The frame opens again from the bottom.
  for (int r = 22; r >= 4; --r) {
    SetTextColor(1);
    DrawFrameEdge(r - 1);
    DrawFrameSide(r);
    GameTone(1066 - 22 * r, 40);
  }
  NoSound();
  CalibratedDelay(500);
}
