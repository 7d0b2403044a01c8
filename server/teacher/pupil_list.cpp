/*
 * Turns text that a teacher pastes or takes from a spreadsheet into a list of pupils' names. The
 * text is cut into lines, and the first line decides the separator and whether there is a header.
 * Without a separator a line is one name; otherwise the columns are joined, in the order first
 * name, middle, last name if a header names them. Each name passes through TidyName, and those
 * left empty are dropped.
 */
#include "server/teacher/pupil_list.h"

#include "server/store/names.h"

#include <algorithm>
#include <cctype>

namespace klas {
namespace {

// Also removes the carriage return that Windows line ends leave behind.
std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// One CSV record's fields: quotes around a field, "" inside it.
std::vector<std::string> Split(std::string_view line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes, "" stands for one quote, so the second is skipped. It must be tested before
      // the closing quote.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      fields.push_back(Trim(field));
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(Trim(field));
  return fields;
}

}  // namespace

std::vector<std::string> PupilNames(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    if (!line.empty()) lines.push_back(line);
    pos = end + 1;
  }
  if (lines.empty()) return {};
  // A BOM from a spreadsheet.
  if (lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0] = lines[0].substr(3);
  char separator = 0;
  // The order decides if a line holds several: "Vries, de;Anna" is split at the semicolon.
  for (const char s : {';', '\t', ','}) {
    if (lines[0].find(s) != std::string::npos) {
      separator = s;
      break;
    }
  }
  std::vector<std::string> names;
  // A name twice stays twice: the teacher is asked to tell them apart.
  const auto add = [&](const std::string& name) {
    std::string tidy = TidyName(name);
    if (!tidy.empty()) names.push_back(std::move(tidy));
  };
  if (separator == 0) {
    for (const auto& l : lines) add(l);
    return names;
  }
  // Which columns make the name: a header says, else all of them.
  const auto header = Split(lines[0], separator);
  // -1 means the column is absent.
  int first = -1, middle = -1, last = -1, full = -1;
  for (size_t i = 0; i < header.size(); ++i) {
    const std::string h = Lower(header[i]);
    if (h == "roepnaam" || h == "voornaam" || h == "voornamen") {
      // With both roepnaam and voornamen, the leftmost column counts.
      if (first < 0) first = static_cast<int>(i);
    } else if (h == "tussenvoegsel" || h == "tussenvoegsels" || h == "voorvoegsel")
      middle = static_cast<int>(i);
    else if (h == "achternaam")
      last = static_cast<int>(i);
    else if (h == "naam" || h == "leerling" || h == "volledige naam")
      full = static_cast<int>(i);
  }
  // A tussenvoegsel column alone isn't taken as a header.
  const bool hasHeader = first >= 0 || last >= 0 || full >= 0;
  for (size_t r = hasHeader ? 1 : 0; r < lines.size(); ++r) {
    const auto f = Split(lines[r], separator);
    // A row shorter than the header gives empty text for the columns it lacks.
    const auto at = [&](int i) { return i >= 0 && static_cast<size_t>(i) < f.size() ? f[static_cast<size_t>(i)] : ""; };
    std::string name;
    if (!hasHeader) {
      for (const auto& part : f) name += (name.empty() || part.empty() ? "" : " ") + part;
    } else if (full >= 0 && first < 0 && last < 0) {
      name = at(full);
    } else {
      // With achternaam;roepnaam;tussenvoegsel, "Vries;Anna;de" becomes "Anna de Vries".
      for (const std::string& part : {at(first), at(middle), at(last)}) {
        if (!part.empty()) name += (name.empty() ? "" : " ") + part;
      }
    }
    add(name);
  }
  return names;
}

}  // namespace klas
