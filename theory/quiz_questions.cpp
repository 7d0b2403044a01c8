/*
 * Supplies the fixed texts and answers that RunTheoryQuiz walks through in array order. For each
 * question it writes the lines, compares the typed '1' or '2' with rightAnswer, and then writes
 * the matching verdict and explanation over the same screen without clearing it. The row numbers
 * therefore have to fit together: a verdict or explanation replaces the prompt only where it lands
 * on the prompt's row. Explanations that suit both outcomes are defined once and copied into both
 * verdicts.
 */
#include "theory/quiz_questions.h"

namespace {

// Lines that several verdicts share.
constexpr std::array<QuizLine, 5> Question3Lines = {{
    {13, "Het is een oplossing van 2x + 1 = x + 4, want invullen"},
    {14, "geeft 2.3 + 1 = 3 + 4 = 7 (de vergelijking klopt dan)."},
}};
// The explanation names no answer number, which is what lets the right and the wrong verdict share
// it. Adding 3 to both sides turns 5x - 3 = 12 into 5x = 15.
constexpr std::array<QuizLine, 5> Question4Lines = {{
    {14, "We hebben bij beide leden 3 opgeteld:"},
    {16, "     5x - 3 + 3 = 12 + 3"},
    {17, "            5x  = 15"},
}};
// The mirror case of question 4, with the same two options but the other one right: taking 2 from
// both sides turns 2x + 2 = 4 into 2x = 2.
constexpr std::array<QuizLine, 5> Question5Lines = {{
    {14, "We hebben van beide leden 2 afgetrokken:"},
    {16, "       2x + 2 - 2 = 4 - 2 "},
    {17, "           2x = 2"},
}};
// Starts on row 13 because this question's verdict is on row 12; the first line thereby overwrites
// the prompt on row 13. All five slots are in use. Rows 18 and 19 also carry the score from column
// 47 on, so text there must stay short: the line on row 19 runs from column 8 to 31.
constexpr std::array<QuizLine, 5> Question6Lines = {{
    {13, "We hebben beide leden door 2 gedeeld:"},
    {15, "              2x      2  "},
    {16, "             ────  = ──── "},
    {17, "               2      2   "},
    {19, "               x   =  1 "},
}};
// The dot is a multiplication sign, not a decimal point: 2.2 means 2 times 2, which gives x = 4.
constexpr std::array<QuizLine, 5> Question7Lines = {{
    {14, "We hebben beide leden met 2 vermenigvuldigd:"},
    {16, "            2.½x   =   2.2"},
    {18, "               x   =    4"},
}};
// As in question 6, the verdict is on row 12 and the first line here covers the prompt on row 13.
// Moving -2 across turns 2x - 2 = x into 2x = x + 2, which is option 2.
constexpr std::array<QuizLine, 5> Question9Lines = {{
    {13, "Bij het oplossen van een vergelijking mag je termen naar"},
    {14, "het andere lid overbrengen, maar dan moet je daarbij het "},
    {15, "teken van die termen veranderen. Hier moet -2 daarom  "},
    {16, "worden veranderd in + 2."},
}};

}  // namespace

// The header's extern declaration gives this const array external linkage, so the include above is
// required. The verdict texts spell out the answer number themselves: swapping two options means
// changing rightAnswer and both verdicts together. An array with fewer entries than
// QuizQuestionCount would still compile, with blank questions at the end whose rightAnswer of zero
// matches neither key. Question 8 fills all seven line slots, and its right verdict has an empty
// explanation, so only the verdict itself is written.
const std::array<QuizQuestion, QuizQuestionCount> QuizQuestions = {{
    {{{
         {3, "Welke vergelijking is een eerstegraadsvergelijking?"},
         {7, "1:    x² + 2x + 1 = 0"},
         {9, "2:    2x + 2 = 0 "},
         {12, "Kies een antwoord. "},
     }},
     '2',
     12,
     {"Antwoord 2 is goed!",
      {{
          {14, "2x + 2 = 0   is een eerstegraadsvergelijking;"},
          {15, "het bevat geen term met x² ."},
      }}},
     {"Antwoord 1 is fout!",
      {{
          {14, "x² + 2x + 1 = 0   is geen eerstegraadsvergelijking,"},
          {15, "want het bevat een term met x² ."},
          {17, "Het goede antwoord is antwoord 2 ."},
      }}}},
    {{{
         {3, "x = 2 is een oplossing van"},
         {7, "1:  2x = 4 "},
         {9, "2:  x - 2 = 2 "},
         {12, "Kies een antwoord. "},
     }},
     '1',
     12,
     {"Antwoord 1 is goed!   ",
      {{
          {13, "Het is een oplossing van 2x = 4, want als je"},
          {14, "2 hier invult, dan klopt de vergelijking."},
      }}},
     {"Antwoord 2 is fout!   ",
      {{
          {13, "Het is een oplossing van  2x = 4, want 2.2 = 4"},
      }}}},
    {{{
         {3, "x = 3 is een oplossing van"},
         {7, "1:  2x + 1 = x + 4 "},
         {9, "2:  x + 2 =  3x + 4 "},
         {12, "Kies een antwoord. "},
     }},
     '1',
     12,
     {"Antwoord 1 is goed!   ", Question3Lines},
     {"Antwoord 2 is fout!   ", Question3Lines}},
    {{{
         {3, "We maken een vergelijking makkelijker:  5x - 3 = 12"},
         {4, "                                           5x  = 15"},
         {6, "Hier hebben we"},
         {8, "1: bij beide leden hetzelfde getal afgetrokken"},
         {10, "2: bij beide leden hetzelfde getal opgeteld"},
         {13, "Kies een antwoord. "},
     }},
     '2',
     13,
     {"Antwoord 2 is goed!   ", Question4Lines},
     {"Antwoord 1 is fout!   ", Question4Lines}},
    {{{
         {3, "We vereenvoudigen een vergelijking:     2x + 2 = 4"},
         {4, "                                           2x  = 2"},
         {6, "Hier hebben we"},
         {8, "1: bij beide leden hetzelfde getal afgetrokken"},
         {10, "2: bij beide leden hetzelfde getal opgeteld"},
         {13, "Kies een antwoord. "},
     }},
     '1',
     13,
     {"Antwoord 1 is goed!   ", Question5Lines},
     {"Antwoord 2 is fout!   ", Question5Lines}},
    {{{
         {3, "We vereenvoudigen een vergelijking:    2x  = 2 "},
         {4, "                                        x  = 1 "},
         {6, "Hier hebben we"},
         {8, "1: beide leden door hetzelfde gehele getal gedeeld"},
         {10, "2: beide leden met hetzelfde gehele getal vermenigvuldigd"},
         {13, "Kies een antwoord. "},
     }},
     '1',
     12,
     {"Antwoord 1 is goed!", Question6Lines},
     {"Antwoord 2 is fout!   ", Question6Lines}},
    {{{
         {3, "We vereenvoudigen een vergelijking:    ½x  = 2 "},
         {4, "                                        x  = 4 "},
         {6, "Hier hebben we"},
         {8, "1: beide leden met hetzelfde gehele getal vermenigvuldigd"},
         {10, "2: beide leden door hetzelfde gehele getal gedeeld"},
         {13, "Kies een antwoord. "},
     }},
     '1',
     13,
     {"Antwoord 1 is goed!", Question7Lines},
     {"Antwoord 2 is fout!   ", Question7Lines}},
    {{{
         {3, "Een handige aanpak bij het oplossen van een vergelijking"},
         {4, "is"},
         {6, "1: zorg ervoor dat in het linkerlid alleen een term met x "},
         {7, "   komt en in het rechterlid alleen een getal"},
         {9, "2: zorg ervoor dat in het linkerlid alleen een getal  "},
         {10, "   komt en in het rechterlid alleen een term met x"},
         {13, "Kies een antwoord. "},
     }},
     '1',
     13,
     {"Antwoord 1 is goed!               ", {}},
     {"Antwoord 2 is fout!  ",
      {{
          {14, "Het goede antwoord is antwoord 1 ."},
      }}}},
    {{{
         {3, "We vereenvoudigen de vergelijking  2x - 2 = x         "},
         {5, "Welke vergelijking is gelijkwaardig?"},
         {7, "1:   2x = x - 2 "},
         {9, "2:   2x = x + 2 "},
         {13, "Kies een antwoord."},
     }},
     '2',
     12,
     {"Antwoord 2 is goed!                                         ", Question9Lines},
     {"Antwoord 1 is fout!", Question9Lines}},
}};
