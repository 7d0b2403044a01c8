/*
 * Pages through the theory from a given page until Esc, setting up its own windows; an
 * out-of-range first page returns at once, without waiting for a key.
 */
#include "console/toolkit.h"
#include "theory/theory.h"

void ShowTheoryHelpPages(int firstPage) {
  OpenWindow(1, 1, ScreenColumns, ScreenRows, ColorYellow, ColorBlue);
  WriteAt(3, 25, "   [Esc] terug   [Page Down] volgende pagina   [Page Up] vorige pagina");
  OpenWindow(4, 1, 76, 24, ColorBlack, ColorCyan);
  int page = firstPage;
  for (;;) {
    char key = KeyEsc;  // a page that reads nothing ends the help
    ShowTheoryPage(key, page);
    if (static_cast<uint8_t>(key) == KeyEsc) break;
    page = TurnTheoryPage(key, page);
  }
}
