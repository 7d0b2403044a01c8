// Pupils' names from what a teacher pastes: a name a line, or a CSV from
// the school's administration (with a header naming its columns). Names
// come tidied (see TidyName), in order, a name twice kept twice.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace klas {

std::vector<std::string> PupilNames(std::string_view text);

}  // namespace klas
