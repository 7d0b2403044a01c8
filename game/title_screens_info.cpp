// The two information pages of Zakreken.
#include <array>
#include <string_view>

#include "game/game.h"
#include "game/game_state.h"
#include "game/title_screens.h"
#include "console/placed_text.h"
#include "console/toolkit.h"

namespace {

// Page 1, in white at column 4.
constexpr std::array<PlacedLine, 16> InfoPage1 = {{
    {4, 2, "ZAKREKEN is een leuk en uitdagend spel waarin je zo snel als mogelijk"},
    {4, 3, "vergelijkingen moet oplossen."},
    {4, 5, "De op te lossen vergelijking staat onder in een grote rechthoek.  Van "},
    {4, 6, "boven naar beneden vallen er beurtelings getallen en 'x-en'.  Tijdens"},
    {4, 7, "de val kun je de grootte en het teken hiervan veranderen en  je  kunt "},
    {4, 8, "ze naar links, naar rechts en snel naar beneden laten  bewegen."},
    {4, 10, "Met deze vallende componenten maak  je  een  nieuwe en gelijkwaardige"},
    {4, 11, "vergelijking en uiteindelijk zelfs de oplossing. "},
    {4, 13, "Voor elke vergelijking die je oplost krijg je 5 punten. Na het oplos-"},
    {4, 14, "sen van 3 vergelijkingen ga je naar een hoger niveau. Afhankelijk van"},
    {4, 15, "het niveau, het aantal fouten en de snelheid waarmee je gespeeld hebt "},
    {4, 16, "krijg je dan bovendien een aantal extra punten. Hoe sneller je speelt"},
    {4, 17, "en hoe hoger het niveau, hoe meer punten je haalt!"},
    {4, 19, "De vergelijkingen worden moeilijker naarmate je  meer  niveau's  hebt "},
    {4, 20, "doorlopen.                                                            "},
    {4, 21, "                                               "},
}};

// Page 2: the key names (written again in light cyan) and what they do.
struct KeyLine {
  // Counts from the page window, which opens at screen row 3, so 6 is screen row 8.
  int row;
  std::string_view key;  // the arrows are code page 437 arrows
  std::string_view text;
};

// Key and text are padded to fit together: each key plus the blanks before its equals sign makes
// 11 characters, as in 5 + 6 for an arrow and 9 + 2 for Page Down. Changing one part means
// changing the other.
constexpr std::array<KeyLine, 6> InfoPage2 = {{
    {6, "    ←", "      =  naar links "},
    {8, "    →", "      =  naar rechts"},
    {10, "    ↑", "      =  groter maken"},
    {12, "    ↓", "      =  kleiner maken"},
    {14, "   End", "     =  snel naar beneden  (ook mogelijk: W; Home en Spatie)"},
    {16, "Page Down", "  =  teken veranderen   (ook mogelijk: Tab; +; - en Page Up)"},
}};

constexpr std::string_view InfoTitle = "                        ZAKREKEN   Info";

// Sets the full-screen window first, because DrawInfoPage leaves a smaller one in which row 1
// would be screen row 3. That full window stays current afterwards.
void WriteInfoTitle(int color) {
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetBackground(0);
  SetTextColor(color);
  WriteAt(1, 1, InfoTitle);
}

void DrawInfoFrame() {
  OpenWindow(1, 1, ScreenColumns, ScreenRows, 11, 0);
  WriteAt(1, 1, InfoTitle);
  SetTextColor(12);
  // Filling all 80 columns of row 24 is possible because a row remains below it; the key line on
  // row 25 stops short of column 80, so it cannot scroll the screen.
  for (const int row : {2, 24}) {
    MoveCursor(1, row);
    for (int i = 0; i < ScreenColumns; ++i) WriteCode(196);
  }
  WriteAt(1, 25, "    [Esc] terug     [Page Down] volgende pagina      [Page Up] vorige pagina");
}

void DrawInfoPage(int page) {
  // Covers rows 3 to 23, so the title, both rules and the key line stay in place when the page
  // changes.
  OpenWindow(4, 3, 80, 23, 15, 0);
  if (page == 1) {
    SetTextColor(12);
    WriteAt(65, 2, "blz.1");
    SetTextColor(15);
    DrawPlacedLines(InfoPage1);
    return;
  }
  WriteAt(4, 3, "De vallende componenten kun je besturen met de volgende toetsen:");
  for (const KeyLine& line : InfoPage2) {
    WriteAt(3, line.row, line.key);
    // Goes on where the key name ended, so the keys are written in white here and recoloured
    // afterwards in a second pass.
    WriteText(line.text);
  }
  SetTextColor(11);
  for (const KeyLine& line : InfoPage2) WriteAt(3, line.row, line.key);
}

// Blinks the title until a key is waiting, then reads keys that way until
// one of the page's own keys comes.
uint8_t ReadPageKey(const KeySet& allowed) {
  OfferKeys(allowed);
  for (;;) {
    do {
      WriteInfoTitle(11);
      HideCursor();
      WaitOrKey(76);
      WriteInfoTitle(3);
      WaitOrKey(76);
    } while (!KeyPressed());
    const uint8_t key = ReadKey();  // an extended key's scan code comes on the next turn
    // A key outside the set is dropped and the blinking resumes.
    if (allowed.test(key)) return key;
  }
}

}  // namespace

void ShowGameInfo() {
  DrawInfoFrame();
  // Each page accepts just the keys that lead to the other page, besides Esc. This is what keeps
  // the page number at 1 or 2, as nothing else checks it.
  const KeySet page1Keys = Keys({KeyEsc, KeyDown, KeyPgDn});
  const KeySet page2Keys = Keys({KeyEsc, KeyUp, KeyPgUp});
  int page = 1;
  for (;;) {
    DrawInfoPage(page);
    const uint8_t key = ReadPageKey(page == 1 ? page1Keys : page2Keys);
    if (key == KeyEsc) return;
    // From page 1, KeyPgDn gives 2; from page 2, KeyPgUp gives 1.
    page = key == KeyDown || key == KeyPgDn ? page + 1 : page - 1;
  }
}
