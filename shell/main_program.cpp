/*
 * Drives a whole run: WeegMain resets the shared state, plays the intro, lets the welcome screen
 * settle the sound, then loops over the main menu until 9 is chosen. Each screen selects its own
 * window and draws in it, and a chosen part returns here before the menu is drawn afresh.
 * Console() holds the sound and Esc flags that the screens share; Shell() holds the joke counter
 * that decides whether k still works.
 */
#include "shell/main_program.h"

#include <array>

#include "platform/run.h"

#include "game/game.h"
#include "shell/exercise_menu.h"
#include "console/placed_text.h"
#include "console/toolkit.h"
#include "theory/theory.h"

namespace {

// The menus' part of a run.
struct ShellState {
  // Starts at 1 and goes up with each joke screen: 1 gives the full show, 2 the warning, and from
  // 3 on the main menu no longer accepts k.
  int JokeCount = 1;
};
ShellState& Shell() { return CurrentRun().Get<ShellState>(); }

// The title banner in block letters; only blanks and the codes 219, 220
// and 223, which the intro's twinkle looks for.
constexpr std::array<std::string_view, 4> BannerTop = {
    "█▀▀▄ ▄▀▀▄ █    ▄▀▀▄ █▄ █ ▄▀▀▀",
    "█▀▀▄ █  █ █    █  █ █▀▄█ ▀▄▄ ",
    "█  █ █▀▀█ █    █▀▀█ █ ▀█    █",
    "▀▀▀  ▀  ▀ ▀▀▀▀ ▀  ▀ ▀  ▀ ▀▀▀ ",
};
constexpr std::array<std::string_view, 4> BannerBottom = {
    "█   █ █▀▀▀ ▄▀▀▀ █▀▀▀ █▀▀▄ ▄▀▀▀",
    "█ ▄ █ █▄▄  █ ▄▄ █▄▄  █▄▄▀ ▀▄▄ ",
    "█▀ ▀█ █    █  █ █    █ ▀▄    █",
    "▀   ▀ ▀▀▀▀  ▀▀  ▀▀▀▀ ▀  ▀ ▀▀▀ ",
};

constexpr std::array<std::string_view, 9> JokeMessages = {
    "Just kidding",   "   grapje  ",          "  grapke",         "  a little joke", "  are you bored?",
    "  una broma   ", "  beetje melig niet?", "  flauw niet?   ", "  just joking  ",
};

bool IsBannerBlock(uint16_t code) { return code == 219 || code == 220 || code == 223; }

// One colouring pass of the intro; with animate, waits after each rewritten
// block and stops as soon as a key is waiting. Returns whether it stopped.
bool TwinklePass(bool animate) {
  for (int column = 1; column <= ScreenColumns; ++column) {
    for (int row = 1; row <= ScreenRows; ++row) {
      int color = 7;
      // About one block in five gets a random colour, the rest light grey; 1 is the window's
      // background and would hide the block, so it becomes yellow.
      if (Random(5) == 2) color = Random(16);
      if (color == 1) color = 14;
      if (IsBannerBlock(Console().ScreenCopy[column][row])) {
        MoveCursor(column, row);
        SetTextColor(color);
        WriteCode(static_cast<uint8_t>(Console().ScreenCopy[column][row]));
        SetTextColor(7);
        MoveCursor(70, 20);
        HideCursor();
        if (animate) Delay(60);
      }
      // Tested for blank cells too, so a key ends the pass quickly; the key stays unread for
      // RunIntro's ReadAllowedKey.
      if (animate && KeyPressed()) return true;
    }
  }
  return false;
}

void ClearToBlack() {
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetBackground(0);
  ClearWindow();
}

constexpr PlacedLine WelcomeText[] = {
    {11, 5, "Welkom in dit programma!"},
    {11, 7, "Je kunt hiermee op een leuke manier"},
    {11, 8, "leren hoe je vergelijkingen oplost."},
    {11, 10, "Als je het geluid wilt inschakelen, "},
    {11, 11, "druk dan op  J .  "},
    {11, 13, "Anders druk op  [Enter] ."},
};

constexpr PlacedLine MainMenuText[] = {
    {16, 5, "BalansWegersOefenprogramma"},
    {16, 8, "1 =  Instructies"},
    {16, 9, "2 =  Theorie"},
    {16, 10, "3 =  Oefenen"},
    {16, 11, "4 =  Zakreken Spelen "},
    {16, 12, "9 =  Einde programma"},
    {16, 15, "Kies een mogelijkheid."},
};

}  // namespace

void RunIntro() {
  Console().SoundOn = 1;
  OpenWindow(1, 1, ScreenColumns, ScreenRows, 14, 1);
  WriteCreditLine();
  WriteAt(24, 23, "druk op [Enter]");
  SetTextColor(7);
  WriteAt(20, 3, "2x - 3 = x + 2 - 4x");
  for (int i = 0; i < 4; ++i) WriteAt(15, 6 + i, BannerTop[i]);
  // Each row starts one column further right, 8 to 11, which makes the lower word slant.
  for (int i = 0; i < 4; ++i) WriteAt(8 + i, 12 + i, BannerBottom[i]);
  WriteAt(61, 8, "3x = 12");
  WriteAt(53, 21, "-5 - 7x = -2x + 1");
  // Taken after the last text and before the first pass, since TwinklePass finds the banner by
  // reading this copy.
  CaptureScreenChars();
  OfferKeys(Keys({KeyEnter}));
  TwinklePass(false);
  while (!TwinklePass(true)) {
  }
  ReadAllowedKey(Keys({KeyEnter}));
}

void ShowWelcome(uint8_t& soundOn) {
  // WeegMain passes Console().SoundOn itself, so sound is on while this screen waits, and Enter
  // then switches it off.
  soundOn = 1;
  DrawBackdrop();
  OpenFramedWindow(12, 3, 70, 21, 14, 1);
  DrawPlacedLines(WelcomeText);
  HideCursor();
  uint8_t key = 0;
  do {
    // Esc only rings the bell here: not a key to offer.
    key = ReadAllowedKey(Keys({KeyEnter}, "Jj"), Keys({KeyEnter}, "Jj"));
    if (Console().EscPressed == 1) WriteCode(7);
  } while (key != KeyEnter && key != 'J' && key != 'j');
  soundOn = (key == 'J' || key == 'j') ? 1 : 0;
}

void ShowMainMenu(char& choice) {
  DrawBackdrop();  // the menu's backdrop is the same starry sky
  OpenFramedWindow(12, 3, 68, 20, 14, 1);
  DrawPlacedLines(MainMenuText);
  OpenFramedWindow(15, 23, 65, 25, 14, 1);
  WriteAt(12, 2, "vrij te gebruiken op school en thuis");
  HideCursor();
  // k is accepted but not among the offered keys, and only while JokeCount is at most 2.
  const KeySet allowed = Shell().JokeCount <= 2 ? Keys({KeyEsc}, "12349k") : Keys({KeyEsc}, "12349");
  uint8_t key = 0;
  do {
    key = ReadAllowedKey(allowed, Keys("12349"));
    // Esc is let through only to sound a tone; the loop then waits on, as 9 is the way out.
    if (key == KeyEsc && Console().SoundOn == 1) PlayTone(600, 10);
  } while (key == KeyEsc);
  choice = static_cast<char>(key);
}

void ShowJokeScreen() {
  if (Shell().JokeCount == 1) {
    SetWindow(1, 1, ScreenColumns, ScreenRows);
    SetBackground(0);
    SetTextColor(14 + 128);
    ClearWindow();
    const int s = Random(100);
    // 101 steps of 8 ms, about 0.8 s, with a rising tone: s = 40 runs from 280 to 480 Hz.
    for (int i = s; i <= s + 100; ++i) {
      if (Console().SoundOn == 1) Sound(2 * i + 200);
      Delay(8);
      MoveToRandomCell();
      WriteCode(1);
      MoveToRandomCell();
      WriteCode(2);
    }
    NoSound();
    for (int i = 0; i < 4; ++i) {
      // Each window lies one cell further in, from 26,7-64,18 to 29,10-61,15, so the message
      // window at 30,11 fits inside the last.
      SetWindow(26 + i, 7 + i, 64 - i, 18 - i);
      SetBackground(Random(6));
      ClearWindow();
    }
    OpenWindow(30, 11, 60, 14, 15, 1);
    WriteAt(5, 2, JokeMessages[Random(9)]);
    HideCursor();
    Delay(1200);
    ++Shell().JokeCount;
  } else {
    SetWindow(16, 11, 66, 16);
    SetBackground(0);
    ClearWindow();
    OpenFramedWindow(15, 10, 65, 15, 0, 4);
    if (Random(2) + 1 == 1) {
      WriteAt(3, 3, "Denk er om, niet te vaak op deze toets drukken!");
    } else {
      WriteAt(4, 3, "Pas op, niet te vaak doen!!");
    }
    HideCursor();
    ++Shell().JokeCount;
    Delay(1400);
  }
}

int WeegMain() {
  SaveCursorShape();
  DrawBackdrop();
  SetTextColor(9);
  WriteAt(24, 14, "Please wait a moment...");
  CalibrateDelay(Console().DelayFactor);
  Console().EscPressed = 0;
  for (int exercise = 1; exercise <= ExerciseCount; ++exercise) {
    for (int cell = 1; cell <= BarCells; ++cell) ExerciseRun().Progress[exercise].Cells[cell] = 2;
    ExerciseRun().Progress[exercise].Score = 0;
    ExerciseRun().ExerciseActive[exercise] = 0;
  }
  // Only a starting value: RunIntro switches the sound on and ShowWelcome stores the choice.
  Console().SoundOn = 0;
  Theory().TheoryQuizScore = 0;
  Randomize();
  Shell().JokeCount = 1;
  RunIntro();
  ShowWelcome(Console().SoundOn);
  char choice = 0;
  do {
    // An Esc that ended a chosen part must not still be set when the menu comes back.
    Console().EscPressed = 0;
    ClearToBlack();
    ShowMainMenu(choice);
    switch (choice) {
      case '1':
        ShowInstructions();
        break;
      case '2':
        RunTheoryMenu();
        break;
      case '3':
        RunExerciseMenu();
        break;
      case '4':
        RunGameMenu();
        break;
      case 'k':
        ShowJokeScreen();
        break;
      default:
        break;
    }
  } while (choice != '9');
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetTextColor(7);
  SetBackground(0);
  ClearWindow();
  return 0;
}
