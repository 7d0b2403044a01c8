// The high-score table shown at the end of every Zakreken game.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// What the score list says of a file it cannot use (the page says the same
// of a list a teacher loads): the headline, the reason, the consequence.
inline constexpr std::string_view ScoreListUnreadable = "De scorelijst kan niet worden gelezen.";
inline constexpr std::string_view ScoreListUnsaved = "De scorelijst kan niet worden bewaard.";
inline constexpr std::string_view ScoreListLeftAlone = "Het bestand is niet veranderd.";
inline constexpr std::string_view ScoreListScoreLeftOut = "De score van dit spel is niet in de lijst opgenomen.";
// "het bestand is te kort (<size> van de 3120 bytes)."
std::string ScoreFileTooShortReason(size_t sizeBytes);

// Reads a player's name (code page 437 characters) at the cursor; starts as
// "Jan Klaasen", at most 16 characters.
void ReadPlayerName(std::string& name);
