// The splash screen and the title screen of Zakreken.
#include "game/title_screens.h"

#include <array>
#include <string_view>

#include "game/game.h"
#include "game/game_state.h"
#include "platform/cp437.h"
#include "console/toolkit.h"

namespace {

// UTF-8 text: a block takes three bytes but one screen cell, so a line's size() is not its width.
constexpr std::array<std::string_view, 7> SplashTop = {
    "▄▄▄▄▄▄▄▄▄▄     ▄▄▄▄     ▄▄     ▄▄▄", "█▀▀▀▀▀▀██▀   ▄██▀▀██▄   ██   ▄██▀", "     ▄██▀   ██▀    ▀██  ██ ▄██▀",
    "   ▄██▀     ██▄▄▄▄▄▄██  █████",      " ▄██▀       ██▀▀▀▀▀▀██  ██ ▀██▄",   "██▄▄▄▄▄▄▄█  ██      ██  ██   ▀██▄",
    "▀▀▀▀▀▀▀▀▀▀  ▀▀      ▀▀  ▀▀     ▀▀▀",
};
constexpr std::array<std::string_view, 7> SplashBottom = {
    "▄▄▄▄▄▄▄▄      ▄▄▄▄▄▄▄▄▄▄    ▄▄     ▄▄▄    ▄▄▄▄▄▄▄▄▄▄    ▄▄▄     ▄▄",
    "██▀▀▀▀▀██▄    ██▀▀▀▀▀▀▀▀    ██   ▄██▀     ██▀▀▀▀▀▀▀▀    ███▄    ██",
    "██     ▄██    ██            ██ ▄██▀       ██            ██▀██▄  ██",
    "██▄▄▄▄██▀     ███████       █████         ███████       ██  ▀██▄██",
    "██▀▀██▄       ██            ██ ▀██▄       ██            ██    ▀███",
    "██   ▀██▄     ██▄▄▄▄▄▄▄▄    ██   ▀██▄     ██▄▄▄▄▄▄▄▄    ██      ██",
    "▀▀     ▀▀▀    ▀▀▀▀▀▀▀▀▀▀    ▀▀     ▀▀▀    ▀▀▀▀▀▀▀▀▀▀    ▀▀      ▀▀",
};
// The art fills rows 3 to 9 and 13 to 19, inside the rows 2 to 21 that ShowSplash scans. Moving
// the top word also moves the block at column 17, row 4, which ShowSplash uses as its probe.
constexpr int SplashTopColumn = 17, SplashTopRow = 3;
constexpr int SplashBottomColumn = 10, SplashBottomRow = 13;

constexpr std::array<std::string_view, 5> TitleLetters = {
    "███████   ▄███▄   ██  ▄█▀  ██████▄  ███████  ██  ▄█▀  ███████  ██▄  ██",
    "    ▄█▀  ██   ██  ██▄█▀    ██   ██  ██       ██▄█▀    ██       ███▄ ██",
    "  ▄█▀    ███████  ███      ██████▀  █████    ███      █████    ██▀█▄██",
    "▄█▀      ██   ██  ██▀█▄    ██ ▀█▄   ██       ██▀█▄    ██       ██ ▀███",
    "███████  ██   ██  ██  ▀█▄  ██   ██  ███████  ██  ▀█▄  ███████  ██  ▀██",
};
// Starting at row 3 puts the middle line of the letters on row 5, the row that sounds in
// ShowTitleScreen.
constexpr int TitleColumn = 7, TitleRow = 3;

// The splash letters' colour by screen row: a vertical gradient.
constexpr std::array<int, ScreenRows + 1> SplashRowColor = {0, 4, 4, 1,  9, 3, 11, 3, 9, 1, 4, 4, 4,
                                                            1, 9, 3, 11, 3, 9, 1,  4, 4, 4, 4, 4, 4};

constexpr std::string_view TitleCreditLine = "  Zakreken  -  WEEG-spel  ";
constexpr std::string_view TitleBarText = "  vrij te gebruiken op school";

// The block letters of the title's frame: a picture of the game inside.
constexpr std::array<std::string_view, 8> TitleFrame = {
    "    ▄▄▄▄▄▄▄▄▄▄▄▄    ", "    █          █    ", "    █          █    ", "    █          █    ",
    "    █          █    ", "    █          █    ", "    █          █    ", "    ▀▀▀▀▀▀▀▀▀▀▀▀    ",
};

void FullScreen(int textColor, int background) { OpenWindow(1, 1, ScreenColumns, ScreenRows, textColor, background); }

// Leaves the tone sounding on return, so successive calls join without a gap; the caller ends the
// run with NoSound.
void ToneFor(int frequencyHz, int ms) {
  Tone(frequencyHz);
  CalibratedDelay(ms);
}

// Writes the blanks too, so it overwrites whatever stands between the letters; DrawArtBlocks is
// the one that spares it.
void WriteArt(std::span<const std::string_view> lines, int column, int row) {
  for (size_t i = 0; i < lines.size(); ++i) WriteAt(column, row + static_cast<int>(i), lines[i]);
}

// The splash pattern: row 1 blank and 218, even rows 218 and 217, odd rows
// 217 and 218, row 25 as the odd rows less its last two cells.
void DrawSplashPattern() {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const bool odd = column % 2 == 1;
      uint8_t code = 0;
      if (row == 1) {
        code = odd ? ' ' : 218;
      } else if (row % 2 == 0) {
        code = odd ? 218 : 217;
      } else {
        code = odd ? 217 : 218;
      }
      if (row == ScreenRows && column > ScreenColumns - 2) code = ' ';
      PaintCell(column, row, code, TextAttr());
    }
  }
}

// The pattern's corners pass this test and the letters' blocks do not, so a sweep runs behind the
// letters without recolouring them.
bool IsSparkleChar(uint16_t code) { return code == 179 || code == 196 || code == 217 || code == 218; }

void SparkleCell(int column, int row, uint8_t attr) {
  // Column 0 is the cell left of column 1, wrapped round to 80. In step 1 of a sweep, row 1 has p
  // = 1, and this turns column 80 back to red after the previous sweep left it light red.
  if (column == 0) column = ScreenColumns;
  if (IsSparkleChar(Console().ScreenCopy[column][row])) {
    PaintCell(column, row, static_cast<uint8_t>(Console().ScreenCopy[column][row]), attr);
  }
}

// Two light-red diagonals, 40 columns apart, sweep once across the pattern.
void SparkleSweep() {
  constexpr uint8_t Red = 0x04, LightRed = 0x0C;
  // Forty steps are enough: the two diagonals together pass all 80 columns of each row.
  for (int i = 1; i <= 40; ++i) {
    CalibratedDelay(10);
    for (int j = 1; j <= ScreenRows; ++j) {
      const int p = i + j - 1;
      // The second diagonal wraps at the right edge: p = 40 gives q = 80, p = 41 gives q = 1.
      const int q = p + 40 > ScreenColumns ? p + 40 - ScreenColumns : p + 40;
      SparkleCell(p - 1, j, Red);
      SparkleCell(q - 1, j, Red);
      SparkleCell(p, j, LightRed);
      SparkleCell(q, j, LightRed);
    }
  }
}

// Expects the menu window to be set, as column 22 of row 6 is just past "Geluid:". Both words have
// three letters, so one fully covers the other.
void WriteSoundState() {
  SetTextColor(15);
  WriteAt(22, 6, Console().SoundOn == 1 ? "Aan" : "Uit");
}

void DrawTitleMenu() {
  // The credit line already stands on row 2 of this same area, so the entries start lower, at row
  // 5.
  SetWindow(39, 12, 69, 21);
  SetBackground(0);
  const auto entry = [](int row, std::string_view key, std::string_view text) {
    SetTextColor(11);
    WriteAt(1, row, key);
    SetTextColor(3);
    WriteText(text);
  };
  entry(5, "      F1", "  -  Info");
  entry(6, "      F2", "  -  Geluid:");
  WriteSoundState();
  entry(7, "      X", "   -  Einde ");
  SetTextColor(4);
  WriteAt(1, 9, "            v1.01  ");
}

void DrawTitlePicture() {
  SetTextColor(12);
  WriteAt(1, 2, "      ZAKREKEN ");
  SetTextColor(4);
  // The frame's lines span the full 20 columns, blanks included, so it must be drawn before the
  // signs inside it.
  WriteArt(TitleFrame, 1, 3);
  WriteAt(1, 11, "   Enter - Spelen  ");
  SetTextColor(8);
  WriteAt(8, 5, " ·");
  SetTextColor(7);
  WriteAt(8, 6, " ·");
  SetTextColor(3);
  WriteAt(8, 7, " x ");
  WriteAt(8, 9, "2x-3=1");
}

// The reveal tone of a title letter cell on the middle row.
int TitleRevealHz(int column) {
  // The three slopes meet at their ends: column 40 gives 480 Hz and 41 gives 484, column 60 gives
  // 560 and 61 gives 568.
  if (column <= 40) return 200 + 7 * column;
  if (column <= 60) return 480 + 4 * (column - 40);
  return 560 + 8 * (column - 60);
}

void SwitchSound() {
  SetWindow(39, 12, 69, 21);
  SetBackground(0);
  if (Console().SoundOn == 1) {
    // Changed before WriteSoundState, which reads it to choose the word.
    Console().SoundOn = 0;
    WriteSoundState();
  } else {
    Console().SoundOn = 1;
    WriteSoundState();
    Tone(600);
    Delay(3);
    Tone(900);
    Delay(3);
    NoSound();
  }
  // Back to the picture's window: the loop in ShowTitleScreen blinks "Enter" at window position 4,
  // 11.
  SetWindow(12, 11, 31, 22);
}

}  // namespace

void PaintCell(int column, int row, uint8_t code, uint8_t attr) {
  PutScreenChar(column, row, code);
  PutScreenAttr(column, row, attr);
}

// The code page 437 codes of █, ▄ and ▀, the only shapes the letters are built from.
bool IsBlockChar(uint16_t code) { return code == 219 || code == 220 || code == 223; }

// Draws from the strings instead of the screen copy, in the current text colour and relative to
// the current window.
void DrawArtBlocks(std::span<const std::string_view> lines, int column, int row) {
  for (size_t i = 0; i < lines.size(); ++i) {
    // After conversion one byte is one cell, so c serves directly as the column offset.
    const std::string codes = Utf8ToCp437(lines[i]);
    for (size_t c = 0; c < codes.size(); ++c) {
      // Skipping blanks keeps the pattern visible around and inside the letters.
      if (codes[c] == ' ') continue;
      MoveCursor(column + static_cast<int>(c), row + static_cast<int>(i));
      WriteCode(static_cast<uint8_t>(codes[c]));
    }
  }
}

void DrawBrickPattern() {
  FullScreen(0, 4);
  for (int row = 1; row <= ScreenRows; ++row) {
    // The last row stops one short: its 80th character would scroll.
    const int length = row == ScreenRows ? ScreenColumns - 1 : ScreenColumns;
    MoveCursor(1, row);
    for (int column = 1; column <= length; ++column) {
      const bool oddRowStart = row % 2 == 1;
      uint8_t code = 196;
      if (column % 2 == 0 && column < ScreenColumns) {
        // Joints alternate every second column and swap from row to row. Row 1 has 193 (┴) at
        // column 2 and 194 (┬) at column 4; row 2 has them the other way round, so the ┬ at column
        // 4 meets the ┴ below it and closes a brick.
        const bool first = (column / 2) % 2 == 1;
        code = first == oddRowStart ? 193 : 194;
      }
      WriteCode(code);
    }
  }
}

void ShowSplash(uint8_t& noScreenReadback) {
  FullScreen(0, 0);
  WriteArt(SplashTop, SplashTopColumn, SplashTopRow);
  WriteArt(SplashBottom, SplashBottomColumn, SplashBottomRow);
  CaptureScreenChars();
  // The second line of SplashTop starts with █ at this cell. If the copy does not show it, the
  // screen cannot be read back and the letters must be drawn directly.
  noScreenReadback = Console().ScreenCopy[17][4] != 219 ? 1 : 0;

  FullScreen(4, 0);
  // Covers the letters on screen; the copy captured above still holds them for the loop below.
  DrawSplashPattern();
  for (int column = 1; column <= ScreenColumns; ++column) {
    for (int row = 2; row <= 21; ++row) {
      if (!IsBlockChar(Console().ScreenCopy[column][row])) continue;
      PaintCell(column, row, static_cast<uint8_t>(Console().ScreenCopy[column][row]),
                static_cast<uint8_t>(SplashRowColor[row]));
    }
  }
  SetTextColor(3);
  WriteAt(26, 25, "Enter = Verder ");
  SetTextColor(11);
  WriteAt(26, 25, "Enter");
  HideCursor();
  // Taken again because the sweep needs the pattern, not the bare letters. It follows the key
  // hint, so those cells are not taken for sparkle either.
  CaptureScreenChars();

  if (noScreenReadback == 1) {
    SetTextColor(15);
    DrawArtBlocks(SplashTop, SplashTopColumn, SplashTopRow);
    DrawArtBlocks(SplashBottom, SplashBottomColumn, SplashBottomRow);
    HideCursor();
  } else {
    OfferKeys(Keys({KeyEnter}));
    // Keys are looked at only between sweeps, so a sweep under way is finished first.
    do {
      SparkleSweep();
    } while (!KeyPressed());
  }
  // More keys go on than the hint admits: Esc, the space and codes 48 to 125, which include digits
  // and letters, while only Enter is offered.
  KeySet allowed = Keys({KeyEnter, KeyEsc, ' '});
  for (int code = 48; code <= 125; ++code) allowed.set(code);
  ReadAllowedKey(allowed, Keys({KeyEnter}));
}

void WriteTitleCreditLine() { WriteAt(4, 2, TitleCreditLine); }

// Sets key only on leaving, to Enter, F1, 'X' or 'x' as typed; the caller must accept both cases
// of the letter.
void ShowTitleScreen(uint8_t& key) {
  FullScreen(0, 0);
  WriteArt(TitleLetters, TitleColumn, TitleRow);
  CaptureScreenChars();

  DrawBrickPattern();
  SetTextColor(15);
  // Column by column, so the letters appear from left to right with the tone rising along.
  for (int column = 1; column <= ScreenColumns; ++column) {
    for (int row = 1; row <= ScreenRows; ++row) {
      // Without read-back the copy holds no letters: nothing shows, nothing sounds.
      if (Zakreken().NoScreenReadback == 1 || !IsBlockChar(Console().ScreenCopy[column][row])) continue;
      PaintCell(column, row, static_cast<uint8_t>(Console().ScreenCopy[column][row]), TextAttr());
      if (row == 5) ToneFor(TitleRevealHz(column), 20);
    }
  }
  // No silence here: the last letter's tone runs on into the credit bar's.
  if (Zakreken().NoScreenReadback == 1) DrawArtBlocks(TitleLetters, TitleColumn, TitleRow);

  OpenWindow(39, 12, 69, 13, 12, 0);
  WriteTitleCreditLine();
  // The bar slides from row 15 to row 21: each pass reopens the row it stood on in black and draws
  // it one row lower. The last one is removed after the loop.
  for (int i = 1; i <= 7; ++i) {
    ToneFor(15 * i + 93, 14);
    OpenWindow(39, i + 13, 69, i + 13, 15, 0);
    OpenWindow(39, i + 14, 69, i + 14, 15, 1);
    WriteAt(1, 1, TitleBarText);
    HideCursor();
    ToneFor(15 * i + 100, 14);
  }
  NoSound();
  OpenWindow(39, 21, 69, 21, 15, 0);
  DrawTitleMenu();

  for (int i = 11; i <= 21; ++i) {
    // Makes the pitch climb with the bar: i = 11 gives d = 13, so 68 and 73 Hz; i = 21 gives d =
    // 143, so 198 and 203 Hz.
    const int d = 13 * i - 130;
    ToneFor(d + 55, 10);
    OpenWindow(12, i, 31, i, 15, 0);
    OpenWindow(12, i + 1, 31, i + 1, 15, 1);
    WriteText("      ZAKREKEN");
    HideCursor();
    ToneFor(d + 60, 10);
  }
  NoSound();
  OpenWindow(12, 11, 31, 22, 15, 0);
  DrawTitlePicture();

  OfferKeys(Keys({KeyEnter, KeyF1, KeyF2}, "X"));
  for (;;) {
    // The key test follows both halves of the blink, so "Enter" is left in its bright colour
    // whenever a key is taken.
    do {
      SetTextColor(4);
      WriteAt(4, 11, "Enter");
      HideCursor();
      WaitOrKey(76);
      SetTextColor(12);
      WriteAt(4, 11, "Enter");
      WaitOrKey(76);
    } while (!KeyPressed());
    const uint8_t pressed = ReadKey();  // an extended key's scan code comes on the next turn
    // F2 is dealt with here and the blinking resumes; unlisted keys are dropped the same way.
    if (pressed == KeyF2) {
      SwitchSound();
    } else if (pressed == KeyEnter || pressed == KeyF1 || pressed == 'X' || pressed == 'x') {
      key = pressed;
      return;
    }
  }
}
