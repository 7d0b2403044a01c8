// Pupils' names as a teacher reads them: one name whatever its case, accents
// or blanks, and lists in Dutch order (ICU's collation for "nl").
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace klas {

// Trimmed, every run of blanks inside made one space.
std::string TidyName(std::string_view name);
// Equal for two names a reader would take for one ("Anouk", "anouk ", "Anoúk").
std::string NameKey(std::string_view name);
// Dutch order: É beside E, case after letters, "Leerling 2" before "Leerling 10".
bool NameBefore(std::string_view a, std::string_view b);

// Every clash among names to be added and those already there, as the
// teacher is told it; empty when all are told apart.
std::vector<std::string> NameClashes(const std::vector<std::string>& existing, const std::vector<std::string>& added);

}  // namespace klas
