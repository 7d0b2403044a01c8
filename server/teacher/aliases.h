// Projectie: a stable alias per pupil (a colour and an animal), shown in
// place of the name on a screen the class sees.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "server/store/store.h"

namespace klas::teacher {

// By pupil public id; the same pupil keeps the same alias while the class
// is the same, and no two pupils of the class share one.
std::map<std::string, std::string> Aliases(const std::vector<PupilInfo>& pupils);

}  // namespace klas::teacher
