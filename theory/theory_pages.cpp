// The nine theory pages, shown by the theory menu and by the exercises' F1 help.
#include <array>
#include <span>

#include "console/placed_text.h"
#include "console/toolkit.h"
#include "theory/theory.h"

namespace {

// Unscoped on purpose of use: the names convert by themselves to the plain colour numbers that
// PlacedLine and SetTextColor take.
enum LineColor : uint8_t { Black = 0, Blue = 1, DarkGrey = 8 };

// Lines in drawing order; a later line may rewrite words of an earlier one
// in another colour.
constexpr PlacedLine Page1[] = {
    {6, 2, Blue, "   THEORIE      "},
    {6, 3, Blue, "═════════════"},
    {6, 5, Blue, "Wat is een eerstegraadsvergelijking?"},
    {6, 7, Black, "Een bewering zoals 2x = 4 heet een vergelijking."},
    {6, 9, Black, "Je vergelijkt hier het linkerlid 2x met het rechterlid 4."},
    {29, 9, Blue, "linkerlid"},
    {50, 9, Blue, "rechterlid"},
    {6, 11, Black, "x is hier de onbekende variabele."},
    {6, 13, Black, "Als je x=2 invult, dan klopt de vergelijking;  dit noemen"},
    {6, 14, Black, "we daarom de oplossing van de vergelijking."},
    {19, 14, Blue, "oplossing"},
    {6, 16, Black, "Een eerstegraadsvergelijking is een  vergelijking  waarin"},
    {6, 17, Black, "geen x² in voorkomt. "},
    {6, 19, Black, "(Correcter is eigenlijk:  een eerstegraadsvergelijking is"},
    {6, 20, Black, "een vergelijking waarin de hoogste macht van de onbekende"},
    {6, 21, Black, "variabele(n) één is.) "},
};

// The dot in the sums is a multiplication sign: 3.4 = 12 is 3 times 4, and 3.3-2 = 7 is 9 minus 2.
// Lines that start at column 4 open with two blanks, so their text still lines up with column 6.
constexpr PlacedLine Page2[] = {
    {6, 4, Blue, "Voorbeelden "},
    {4, 8, Black, "  3x² + 2x = 5  is geen eerstegraadsvergelijking, want er"},
    {4, 9, Black, "  komt een x² in voor."},
    {4, 12, Black, "  3x = 12  heeft als oplossing x=4 , want 3.4 = 12"},
    {4, 15, Black, "  3x - 2 = 7  heeft als oplossing x=3 , want 3.3-2 = 7"},
    {4, 18, Black, "  x + 2 = 6 - x  heeft als oplossing x=2 , want 2+2 = 6-2"},
};

// Pages 4 to 7 each work out one of these four rules, in this order and under the same number, so
// a change in the numbering has to be carried through to their headings.
constexpr PlacedLine Page3[] = {
    {6, 4, Blue, "Hoe los je een vergelijking op?             "},
    {6, 6, Black, "Om er achter te komen welke  oplossing  een  vergelijking"},
    {6, 7, Black, "heeft, moet je de vergelijking makkelijker maken."},
    {6, 9, Black, "Hiervoor zijn de volgende regels:"},
    {6, 11, Black, "Bij het oplossen van een vergelijking mag je"},
    {6, 13, Blue, "1) beide leden door hetzelfde getal delen"},
    {6, 15, Blue, "2) beide leden met hetzelfde getal vermenigvuldigen"},
    {6, 17, Blue, "3) bij beide leden hetzelfde getal optellen"},
    {6, 19, Blue, "4) van beide leden hetzelfde getal aftrekken"},
    {6, 21, Black, "Opmerking:  je mag niet door nul delen of met nul"},
    {6, 22, Black, "vermenigvuldigen.  "},
};

// The fractions are built from three rows, 11 to 13, that start at the same column and are lined
// up by their leading blanks, so these rows must shift together. Dividing 2x = 4 by 2 on both
// sides gives x = 2.
constexpr PlacedLine Page4[] = {
    {6, 4, Blue, "Voorbeeld regel 1           "},
    {6, 6, Black, "Gegeven de vergelijking   2x   =   4"},
    {6, 8, Black, "We maken de vergelijking makkelijker door beide leden  te"},
    {6, 9, Black, "delen door hetzelfde getal 2 :"},
    {6, 11, Black, "                          2x       4"},
    {6, 12, Black, "                         ────  =  ───"},
    {6, 13, Black, "                           2       2"},
    {6, 15, Black, "We verkrijgen dan de gelijkwaardige vergelijking"},
    {6, 17, Black, "                           x   =    2"},
    {6, 19, Black, "Dit is de oplossing, want  2.2 = 4"},
};

// Multiplying both sides of ¼x = 2 by 4 gives x = 8, and the last line puts 8 back in: a quarter
// of 8 is 2.
constexpr PlacedLine Page5[] = {
    {6, 4, Blue, "Voorbeeld regel 2           "},
    {6, 6, Black, "Gegeven de vergelijking   ¼x   =   2"},
    {6, 8, Black, "We maken de vergelijking makkelijker door beide leden  te"},
    {6, 9, Black, "vermenigvuldigen met 4 :"},
    {6, 12, Black, "                         4.¼x  =   4.2"},
    {6, 15, Black, "We verkrijgen dan de gelijkwaardige vergelijking"},
    {6, 17, Black, "                           x   =   8 "},
    {6, 19, Black, "Dit is de oplossing, want  ¼.8 =  2 "},
};

// Adding 3 to both sides of x - 3 = 1 leaves x = 4, which fits, as 4 - 3 = 1.
constexpr PlacedLine Page6[] = {
    {6, 4, Blue, "Voorbeeld regel 3           "},
    {6, 6, Black, "Gegeven de vergelijking      x - 3  =  1"},
    {6, 8, Black, "We vereenvoudigen de vergelijking door bij beide leden 3"},
    {6, 9, Black, "op te tellen :"},
    {6, 12, Black, "                         x - 3 + 3  =  1 + 3"},
    {6, 15, Black, "We verkrijgen dan de gelijkwaardige vergelijking"},
    {6, 17, Black, "                                x   =   4"},
    {6, 19, Black, "Dit is de oplossing."},
};

// The mirror of the page before: taking 2 from both sides of x + 2 = 4 leaves x = 2.
constexpr PlacedLine Page7[] = {
    {6, 4, Blue, "Voorbeeld regel 4"},
    {6, 6, Black, "Gegeven de vergelijking      x + 2  =  4"},
    {6, 8, Black, "We maken de vergelijking makkelijker door bij beide"},
    {6, 9, Black, "leden 2 af te trekken:"},
    {6, 12, Black, "                         x + 2 - 2  =  4 - 2"},
    {6, 15, Black, "We verkrijgen dan de gelijkwaardige vergelijking"},
    {6, 17, Black, "                                x   =   2"},
    {6, 19, Black, "Dit is de oplossing."},
};

// Combines rules 3, 4 and 1 in one example. The note at the right of a row tells which step led to
// that row. The answer holds: with x = -9 both 8x - 5 and 11x + 22 come to -77.
constexpr PlacedLine Page8[] = {
    {6, 5, Black, "Een handige aanpak bij het oplossen van een vergelijking"},
    {6, 6, Black, "is:"},
    {6, 8, Blue, "Zorg ervoor dat in het linkerlid alleen de term met x"},
    {6, 9, Blue, "komt en in het rechterlid alleen een getal."},
    {6, 11, Black, "Voorbeeld "},
    {6, 14, Black, "  8x - 5 =  11x + 22 "},
    {6, 16, Black, "     8x  =  11x + 27   tel bij beide leden 5 op"},
    {6, 18, Black, "    -3x  =  27         trek van beide leden 11x af"},
    {6, 20, Black, "      x  =  -9         deel beide leden door -3"},
};

// Presents moving a term across as a short form of rule 4: taking 2 from both sides makes the +2
// vanish on the left and return as -2 on the right. The closing "laatste pagina" line is part of
// this page's text, so it must move if another page follows.
constexpr PlacedLine Page9[] = {
    {6, 5, Black, "Hieronder zie je dat de vergelijking vereenvoudigd  wordt"},
    {6, 6, Black, "door bij beide leden 2 af te trekken:"},
    {6, 8, Black, "                   2x + 2 = 0"},
    {6, 10, Black, "                      2x  = -2"},
    {6, 12, Black, "Hierbij is de +2  uit het linkerlid verdwenen en  als  -2"},
    {6, 13, Black, "in het rechterlid gekomen."},
    {6, 15, Black, "Dit is een gemakkelijke regel die je kunt gebruiken:"},
    {6, 17, Blue, "Bij het oplossen van een vergelijking mag je termen  naar"},
    {6, 18, Blue, "het andere lid overbrengen, maar dan moet je daarbij  het"},
    {6, 19, Blue, "teken van die termen veranderen."},
    {8, 22, DarkGrey, "                ---- laatste pagina ----"},
};

// Slot 0 is empty so that the page number is the index. Spans let pages of different lengths share
// one table without copying their lines. Raising TheoryPageCount without adding a page here still
// compiles, but leaves an empty span at the end.
constexpr std::array<std::span<const PlacedLine>, TheoryPageCount + 1> Pages = {
    std::span<const PlacedLine>{}, Page1, Page2, Page3, Page4, Page5, Page6, Page7, Page8, Page9,
};

// Indexed like Pages, with an unused slot 0. It has to grow along with TheoryPageCount too,
// because a missing entry would become a null pointer.
constexpr const char* PageNumbers[TheoryPageCount + 1] = {
    "", "blz.1", "blz.2", "blz.3", "blz.4", "blz.5", "blz.6", "blz.7", "blz.8", "blz.9",
};

// The first page goes forward only, the last back only.
KeySet PageKeys(int page) {
  // Page 1 gets Esc, Down and Page Down; page 5 gets all five keys; page 9 gets Esc, Up and Page
  // Up. This is what keeps the paging in range, as TurnTheoryPage has no limits of its own.
  KeySet keys = Keys({KeyEsc});
  if (page > 1) keys |= Keys({KeyUp, KeyPgUp});
  if (page < TheoryPageCount) keys |= Keys({KeyDown, KeyPgDn});
  return keys;
}

}  // namespace

// With a page outside 1 to 9 it returns before drawing or reading, and key keeps its old value. A
// loop that waits for Esc must therefore pass a valid page, or it would go round without stopping
// for a key.
void ShowTheoryPage(char& key, int page) {
  if (page < 1 || page > TheoryPageCount) return;
  ClearWindow();
  // The same corners as the window the caller has to open, so the two change together.
  DrawDoubleFrame(4, 1, 76, 24);
  SetTextColor(DarkGrey);
  WriteAt(65, 2, PageNumbers[page]);
  DrawPlacedLines(Pages[page]);
  SetTextColor(Black);
  HideCursor();
  key = static_cast<char>(ReadAllowedKey(PageKeys(page)));
}

// Does not check the ends: Down on page 9 would give 10. It relies on the key having come from
// ShowTheoryPage for that same page, which does not accept such a key.
int TurnTheoryPage(char key, int page) {
  // A plain char may be signed, so the cast turns the key back into the byte value that the key
  // codes are compared with.
  switch (static_cast<uint8_t>(key)) {
    case KeyDown:
    case KeyPgDn:
      return page + 1;
    case KeyUp:
    case KeyPgUp:
      return page - 1;
    default:
      // Esc ends up here and leaves the page as it is.
      return page;
  }
}
