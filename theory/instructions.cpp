// Main-menu choice 1: the instructions menu, the two pages on how the
// program works, and the information page.
#include "theory/instructions.h"

#include <array>
#include <string_view>

#include "console/placed_text.h"
#include "console/toolkit.h"
#include "theory/theory.h"

namespace {

// One screen of text together with the keys that may end it. The array has a fixed size of 24, so
// a shorter page leaves its last slots empty, and ShowPage hands the whole array to
// DrawPlacedLines, empty slots included.
struct InstructionPage {
  std::string_view number;           // "blz.1", written at (65, 2)
  std::array<PlacedLine, 24> lines;  // at column 8
  // Holds the paging limits: a page at either end of a series leaves out the keys that would step
  // past it, since the browsing loops add and subtract without a check of their own.
  KeySet keys;
};

const std::string_view DoubleRule24 = "════════════════════════";
const std::string_view DoubleRule12 = "════════════";

// Page 1 sits at index 0, so ShowWorkingsPage subtracts one. The key sets depend on the position:
// the first page has no back keys and the last no forward keys. A page added at the end needs the
// forward keys on blz.2 as well, and the "laatste pagina" line moved.
const std::array<InstructionPage, 2> WorkingsPages = {{
    {"blz.1",
     {{
         {8, 3, ColorBlue, "  WERKING PROGRAMMA"},
         {8, 4, ColorBlue, DoubleRule24},
         {8, 6, ColorBlack, "In dit programma leer  je  spelenderwijs  eerstegraads-"},
         {8, 7, ColorBlack, "vergelijkingen oplossen.  Je kunt kiezen uit:"},
         {8, 9, ColorBlue, "Menukeus 2 = Theorie"},
         {8, 10, ColorBlack, "Hier kun je de theorie bestuderen en oefenen."},
         {8, 12, ColorBlue, "Menukeus 3 = Oefenen "},
         {8, 13, ColorBlack, "Je kunt 4 oefeningen doen.  In oefening 1 leer je  een-"},
         {8, 14, ColorBlack, "voudige vergelijkingen oplossen;  in oefening  2  en  3"},
         {8, 15, ColorBlack, "zijn de vergelijkingen wat moeilijker. In oefening 1, 2 "},
         {8, 16, ColorBlack, "en 3 vind je de oplossing door de  leden  van  de  ver-"},
         {8, 17, ColorBlack, "gelijking te delen door een getal, of er termen bij  op "},
         {8, 18, ColorBlack, "te tellen of van af te  trekken. In oefening 4 maak  je "},
         {8, 19, ColorBlack, "daarnaast ook nog gebruik van de regel dat je een  term   "},
         {8, 20, ColorBlack, "naar een ander lid mag overbrengen, als het teken ervan  "},
         {8, 21, ColorBlack, "wordt veranderd."},
     }},
     Keys({KeyEsc, KeyDown, KeyPgDn})},
    {"blz.2 ",
     {{
         {8, 5, ColorBlue, "Menukeus 4 = Zakreken spelen"},
         {8, 6, ColorBlack, "Hier speel je het wiskunde-spel Zakreken. Je moet hier-"},
         {8, 7, ColorBlack, "in zo snel als mogelijk vergelijkingen proberen  op  te"},
         {8, 8, ColorBlack, "lossen.  Hoe sneller je speelt en hoe minder fouten  je "},
         {8, 9, ColorBlack, "maakt,  hoe hogere score  je  haalt.  Heb je  een  hoge "},
         {8, 10, ColorBlack, "eindscore behaald,  dan kun je je  naam  zetten  in  de "},
         {8, 11, ColorBlack, "lijst van beste spelers."},
         {8, 13, ColorBlue, "Menukeus 9 = Einde programma"},
         {8, 15, ColorBlack, "Opmerking:"},
         {8, 16, ColorBlack, "Je kunt tijdens het programma altijd stoppen en  terug-"},
         {8, 17, ColorBlack, "keren naar het hoofdmenu door één of meerdere keren  op"},
         {8, 18, ColorBlack, "[Esc] te drukken. "},
         {8, 20, ColorDarkGrey, "             ---- laatste pagina ----"},
     }},
     Keys({KeyEsc, KeyUp, KeyPgUp})},
}};

// Terms of use, contact, rights holder and where to read more; only what
// is true of this program, so no invented addresses.
const InstructionPage InformationPage = {
    "blz.1",
    {{
        {8, 3, ColorBlue, "  INFORMATIE"},
        {8, 4, ColorBlue, DoubleRule12},
        {8, 6, ColorBlue, "WEEG  -  oefenen met vergelijkingen in x"},
        {8, 8, ColorBlue, "Gebruiksvoorwaarden"},
        {8, 9, ColorBlack, "Dit programma is vrij te gebruiken op school en thuis."},
        {8, 10, ColorBlack, "Het wordt gegeven zoals het is, zonder enige garantie."},
        {8, 12, ColorBlue, "Rechthebbende"},
        {8, 13, ColorBlack, "De rechten op dit programma liggen bij de ontwikkelaars"},
        {8, 14, ColorBlack, "van WEEG."},
        {8, 16, ColorBlue, "Contact en internet"},
        {8, 17, ColorBlack, "Voor contact en een webadres: zie de documentatie bij"},
        {8, 18, ColorBlack, "dit programma."},
    }},
    Keys({KeyEsc, KeyDown, KeyPgDn}),
};

// Draws one page in the current window and waits there until one of the page's own keys comes in,
// which it passes back through key. OpenPageScreen must have run first, because the colours and
// the window come from there.
void ShowPage(const InstructionPage& page, char& key) {
  ClearWindow();
  // The frame has the same corners as the page window in OpenPageScreen, so the two must change
  // together.
  DrawDoubleFrame(3, 2, 75, 24);
  SetTextColor(ColorDarkGrey);
  WriteAt(65, 2, page.number);
  DrawPlacedLines(page.lines);
  SetTextColor(ColorBlack);
  HideCursor();
  key = static_cast<char>(ReadAllowedKey(page.keys));
}

// The blue screen with its key line and the cyan page window.
void OpenPageScreen(std::string_view keyLine) {
  // The order matters: the key line is written while the full screen is the window, and the page
  // window opened after it stays current for ShowPage. Row 25 lies below that window, which ends
  // at row 24, so clearing a page leaves the key line standing.
  OpenWindow(1, 1, ScreenColumns, ScreenRows, ColorYellow, ColorBlue);
  WriteAt(3, 25, keyLine);
  OpenWindow(3, 2, 75, 24, ColorBlack, ColorCyan);
}

// Page keys arrive as their scan codes, the letters 'Q', 'P', 'I' and 'H'.
bool IsForward(char key) { return key == KeyPgDn || key == KeyDown; }
// Shares no key with IsForward, so one key press moves the page by at most one step.
bool IsBack(char key) { return key == KeyPgUp || key == KeyUp; }

}  // namespace

// Counts pages from 1. A number out of range draws nothing, reads no key and leaves the caller's
// key as it was, so a loop that waits for Esc must keep the page within 1 and 2.
void ShowWorkingsPage(int page, char& key) {
  if (page < 1 || page > static_cast<int>(WorkingsPages.size())) return;
  ShowPage(WorkingsPages[page - 1], key);
}

// Follows the same rule as ShowWorkingsPage: with a page other than 1 it returns at once and key
// keeps its old value.
void ShowInformationPage(int page, char& key) {
  if (page != 1) return;
  ShowPage(InformationPage, key);
}

void BrowseWorkings() {
  OpenPageScreen("   [Esc] terug  [Page Down] volgende pagina  [Page Up] vorige pagina");
  int page = 1;
  char key = 0;
  do {
    ShowWorkingsPage(page, key);
    // Page Down on page 1 gives 2, and page 2 accepts just Esc, Up and Page Up, so the number
    // stays within 1 and 2.
    if (IsForward(key)) ++page;
    if (IsBack(key)) --page;
  } while (key != KeyEsc);
}

void BrowseInformation() {
  OpenPageScreen("         [Esc] terug ");
  int page = 1;
  char key = 0;
  do {
    ShowInformationPage(page, key);
    // The page accepts Down and Page Down although there is no second one; holding the number at 1
    // makes these keys simply draw the same page again.
    if (IsForward(key) || IsBack(key)) page = 1;
  } while (key != KeyEsc);
}

// Draws the whole menu anew on each call, because the pages have covered it in the meantime, and
// then waits for 1, 2 or Esc.
void ShowInstructionsMenu(char& choice) {
  DrawBackdrop();
  OpenFramedWindow(15, 6, 65, 18, ColorYellow, ColorBlue);
  WriteAt(2, 3, "        Kies: ");
  WriteAt(2, 6, "        1   =  Werking programma");
  WriteAt(2, 8, "        2   =  Informatie");
  WriteAt(2, 10, "      [Esc] =  Terugkeer naar het hoofdmenu");
  HideCursor();
  choice = static_cast<char>(ReadAllowedKey(Keys({KeyEsc}, "12")));
}

// The Esc that closes a page stays in the browsing function's own key variable, so it leads back
// to this menu; a second Esc, read into choice, leaves for the main menu.
void ShowInstructions() {
  char choice = 0;
  do {
    ShowInstructionsMenu(choice);
    if (choice == '1') BrowseWorkings();
    if (choice == '2') BrowseInformation();
  } while (choice != KeyEsc);
}
