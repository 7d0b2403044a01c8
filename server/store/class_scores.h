// The class's Zakreken list: a save from a page is the entries its game
// added (the list it wrote less the list it read, as a multiset), each
// placed in the class's current list by the game's own rule.
#pragma once
#include <string>

namespace klas {

// The default list's file bytes (also for a class with none yet).
std::string DefaultScoreBytes();
// current, base, list: WEEGFILE.DAT images (3120 bytes, or more); false
// when base or list is not one. *merged gets the new image.
bool MergeScores(const std::string& current, const std::string& base, const std::string& list, std::string* merged);

}  // namespace klas
