// The screens behind main-menu choice 1; ShowInstructions is in theory/theory.h.
#pragma once

void ShowInstructionsMenu(char& choice);
void BrowseWorkings();
void ShowWorkingsPage(int page, char& key);  // page 1 or 2
void BrowseInformation();
void ShowInformationPage(int page, char& key);  // only page 1 exists
