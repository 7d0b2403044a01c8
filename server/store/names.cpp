/*
 * Compares pupils' names in two ways with ICU: a loose collator gives the key under which two
 * spellings count as one name, and a stricter one gives the order of lists. TidyName removes
 * differences in blanks first, and NameKey builds on it. NameClashes groups new names by key,
 * holds them against those in the class and words the result for the teacher.
 */
#include "server/store/names.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace klas {
namespace {

// Built once and then only read: ICU's const collator calls are thread-safe.
std::unique_ptr<icu::Collator> MakeCollator(icu::Collator::ECollationStrength strength) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("nl"), status));
  if (U_FAILURE(status) || !c) throw std::runtime_error("ICU has no collation for Dutch");
  c->setStrength(strength);
  // Digits compare as numbers in both collators, so for matching too "Leerling 02" and "Leerling
  // 2" are one name.
  c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  return c;
}

// Made at the first call; the language lets one thread build a local static while others wait for
// it.
const icu::Collator& Sorting() {
  static const auto c = MakeCollator(icu::Collator::TERTIARY);
  return *c;
}

// Primary strength: letters only, neither case nor accents.
const icu::Collator& Matching() {
  static const auto c = MakeCollator(icu::Collator::PRIMARY);
  return *c;
}

icu::UnicodeString Unicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Tests ASCII blanks alone. Bytes of a longer UTF-8 character are 0x80 or higher and do not match,
// so no character is split.
bool Blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string Quoted(const std::string& name) { return "\xE2\x80\x9C" + name + "\xE2\x80\x9D"; }

}  // namespace

// A blank is only remembered, and written once a further letter follows: " Anouk \t B " becomes
// "Anouk B". Leading blanks set no gap because out is still empty, and trailing ones are not
// followed by anything.
std::string TidyName(std::string_view name) {
  // A no-break space (from a word processor) is a blank too.
  std::string text(name);
  for (size_t at; (at = text.find("\xC2\xA0")) != std::string::npos;) text.replace(at, 2, " ");
  std::string out;
  bool gap = false;
  for (const char c : text) {
    if (Blank(static_cast<unsigned char>(c))) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

// The first call measures the sort key, the second fills it. The measured size includes a closing
// zero byte, which is taken off. The result is bytes for comparing, not text to show.
std::string NameKey(std::string_view name) {
  const icu::UnicodeString text = Unicode(TidyName(name));
  const int32_t size = Matching().getSortKey(text, nullptr, 0);
  std::string key(static_cast<size_t>(size), '\0');
  Matching().getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), size);
  if (!key.empty() && key.back() == '\0') key.pop_back();
  return key;
}

// Names that sort as equal are put in byte order, so two different strings have a fixed order and
// a sort gives the same list each time.
bool NameBefore(std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = Sorting().compare(Unicode(a), Unicode(b), status);
  if (r != UCOL_EQUAL) return r == UCOL_LESS;
  return a < b;
}

// Both lists are reduced to NameKey. With "Anouk" in the class, adding "anouk" reports that it
// resembles “Anouk”; adding "Anouk" itself says that it is there already. Two new names with one
// key and none in the class are reported as the same name twice.
std::vector<std::string> NameClashes(const std::vector<std::string>& existing, const std::vector<std::string>& added) {
  std::map<std::string, std::string> inClass;
  for (const std::string& n : existing) inClass.emplace(NameKey(n), n);
  std::map<std::string, std::vector<std::string>> listed;
  // The map sorts by key bytes; this keeps the order in which the teacher typed the names.
  std::vector<std::string> order;
  for (const std::string& n : added) {
    const std::string key = NameKey(n);
    auto& same = listed[key];
    if (same.empty()) order.push_back(key);
    same.push_back(n);
  }
  std::vector<std::string> clashes;
  for (const std::string& key : order) {
    const auto& same = listed[key];
    const auto there = inClass.find(key);
    std::string line;
    for (size_t i = 0; i < same.size(); ++i)
      line += (i == 0 ? "" : i + 1 == same.size() ? " en " : ", ") + Quoted(same[i]);
    if (there != inClass.end()) {
      if (same.size() == 1 && same[0] == there->second)
        clashes.push_back(line + " is al in de klas");
      else
        clashes.push_back(line + (same.size() == 1 ? " lijkt op " : " lijken op ") + Quoted(there->second) +
                          ", die al in de klas is");
    } else if (same.size() > 1) {
      clashes.push_back(line + (same.size() == 2 ? ": twee keer" : ": " + std::to_string(same.size()) + " keer") +
                        " dezelfde naam in de lijst");
    }
  }
  return clashes;
}

}  // namespace klas
