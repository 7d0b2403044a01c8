/*
 * Runs the theory menu in a loop that starts the pages or the quiz and ends at Esc. The Esc that
 * closes the pages stays in their own key variable, so it leads back to the menu. The quiz counts
 * straight into the run's theory state, which the menu reads at its next drawing.
 */
#include "console/toolkit.h"
#include "theory/theory.h"

void ShowTheoryMenu(char& choice) {
  DrawBackdrop();
  OpenFramedWindow(15, 5, 65, 18, 14, 1);
  WriteAt(2, 3, "        Kies: ");
  WriteAt(2, 6, "        1   =  Theorie bestuderen");
  // A perfect last quiz greys its entry; it can still be chosen.
  SetTextColor(Theory().TheoryQuizScore == 9 ? 7 : 14);
  WriteAt(2, 8, "        2   =  Theorie oefenen");
  SetTextColor(14);
  WriteAt(2, 10, "      [Esc] =  Terugkeer naar het hoofdmenu");
  HideCursor();
  choice = static_cast<char>(ReadAllowedKey(Keys({KeyEsc}, "123"), Keys({KeyEsc}, "12")));
}

void BrowseTheory() {
  OpenWindow(1, 1, ScreenColumns, ScreenRows, 14, 1);
  WriteAt(3, 25, "   [Esc] terug   [Page Down] volgende pagina   [Page Up] vorige pagina");
  int page = 1;
  OpenWindow(4, 1, 76, 24, 0, 3);
  char key = 0;
  do {
    ShowTheoryPage(key, page);
    // The page's allowed keys keep this within 1 and TheoryPageCount.
    page = TurnTheoryPage(key, page);
  } while (key != KeyEsc);
}

void RunTheoryMenu() {
  char choice = 0;
  do {
    ShowTheoryMenu(choice);
    if (choice == '1') BrowseTheory();
    if (choice == '2') RunTheoryQuiz(Theory().TheoryQuizScore);
  } while (choice != KeyEsc);
}
