/*
 * Gives each pupil in a list a colour-and-animal alias, keyed by public id: a hash of that id
 * picks one of 120 pairs, and a pair already taken passes the pupil on to the next free one.
 */
#include "server/teacher/aliases.h"

#include <algorithm>
#include <set>

namespace klas::teacher {
namespace {

constexpr const char* Colours[] = {"Rode",   "Blauwe", "Groene", "Gele", "Paarse",
                                   "Oranje", "Zwarte", "Witte",  "Roze", "Bruine"};
constexpr const char* Animals[] = {"vos",   "uil",    "beer", "das",     "egel",   "haas",
                                   "otter", "kikker", "mees", "zeehond", "tijger", "walvis"};
constexpr size_t ColourCount = sizeof Colours / sizeof Colours[0];
constexpr size_t AnimalCount = sizeof Animals / sizeof Animals[0];

uint32_t Hash(const std::string& text) {
  uint32_t h = 2166136261u;  // FNV-1a: the same on every run and machine
  for (const unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

std::map<std::string, std::string> Aliases(const std::vector<PupilInfo>& pupils) {
  std::vector<const PupilInfo*> byId;
  for (const PupilInfo& p : pupils) byId.push_back(&p);
  // The oldest pupil first: a newcomer never takes an alias already shown.
  std::sort(byId.begin(), byId.end(), [](const PupilInfo* a, const PupilInfo* b) { return a->id < b->id; });
  const size_t all = ColourCount * AnimalCount;
  std::set<size_t> taken;
  std::map<std::string, std::string> out;
  for (const PupilInfo* p : byId) {
    size_t at = Hash(p->publicId) % all;
    // Counts the slots tried, wrapping from 119 to 0. At 120 all are taken and n is the first slot
    // again, so the id is added to tell the aliases apart.
    size_t round = 0;
    while (taken.count(at % all) && round < all) ++at, ++round;
    const size_t n = at % all;
    // Each n below 120 has its own pair: 37 gives colour 7 and animal 3, "Witte das".
    std::string alias = std::string(Colours[n % ColourCount]) + " " + Animals[(n / ColourCount) % AnimalCount];
    if (round == all) alias += " " + std::to_string(p->id);  // a class larger than the list
    taken.insert(n);
    out[p->publicId] = alias;
  }
  return out;
}

}  // namespace klas::teacher
