// Typed answers of the exercises and the F1 theory help.
//
// Every field reads an optional "-" and digits, at most maxLen characters
// (the exercises pass 3), and ends only on Enter with a well-formed number,
// so NumberOfText always gets one. The caller puts the cursor on the left
// place first. F1 (or ";") opens ShowTheoryHelp and the field goes on; Esc
// returns at once with EscPressed set and text unchanged, so callers test
// EscPressed first. A digit beyond maxLen beeps (500 Hz, 20 ms, with
// SoundOn), except in ReadNumberEntry, which drops it silently.
#pragma once
#include <string>

// One field at the cursor (exercise 3's value of x).
void ReadNumberEntry(int maxLen, std::string& text);
// Exercise 4's fields, one place at the cursor, in yellow on blue: a number,
// and an x-coefficient shown as "<text> x" with the cursor on the blank.
void ReadNumberField(int maxLen, std::string& text);
void ReadXCoefficientField(int maxLen, std::string& text);
// The number to add to both sides: echoed at the cursor and 20 columns to the
// right (the "+ ?" places of DrawEquationWithNumberSlot).
void ReadNumberBothSides(int maxLen, std::string& text);
// The divisor: echoed at the cursor and rightOffset columns to the right (9
// for DrawDivisionPrompt; exercise 1's narrower layout passes 8).
void ReadDivisorBothSides(int maxLen, std::string& text, int rightOffset = 9);
// The x-coefficient to add to both sides: echoed as "<text>x" at the cursor
// and "<text> x" 20 columns to the right (DrawEquationWithXTermSlot).
void ReadXTermBothSides(int maxLen, std::string& text);

// The theory pages over an exercise screen, from page 3 (exercises 1-3) or 9
// (exercise 4); then, when an exercise is active, its screen is put back from
// ScreenCopy in yellow on blue with the bar recoloured from its Cells, and
// the cursor goes back to where it was (work-window relative). Clears
// EscPressed. Leaves the cursor hidden: fields show it again themselves.
void ShowTheoryHelp();
