// The high-score table shown at the end of every Zakreken game.
#pragma once
#include <string>

// Reads a player's name (code page 437 characters) at the cursor; starts as
// "Jan Klaasen", at most 16 characters.
void ReadPlayerName(std::string& name);
