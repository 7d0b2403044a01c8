/*
 * Turns the text of a key script into a list of key bytes, each with the virtual time to wait
 * before it. One pass moves pos through newlines, doubled braces, braced names and plain
 * characters. Waits produce no key: they gather in pendingWait until the next key takes them, and
 * what is left at the end becomes the trailing wait. The first error ends the parse, so a caller
 * gets a whole script or none.
 */
#include "platform/host/key_script.h"

#include <array>
#include <cctype>
#include <charconv>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/host/host.h"

namespace host {
namespace {

constexpr int64_t MaxWaitMs = MsPerDay;

struct NamedKey {
  std::string_view name;
  bool extended;
  uint8_t code;
};

// Names are in lower case because the script's names are lowered before an exact comparison.
constexpr std::array<NamedKey, 16> NamedKeys = {{
    {"enter", false, ByteEnter},
    {"esc", false, ByteEsc},
    {"tab", false, ByteTab},
    {"backspace", false, ByteBackspace},
    {"f1", true, ScanF1},
    {"f2", true, ScanF2},
    {"up", true, ScanUp},
    {"down", true, ScanDown},
    {"left", true, ScanLeft},
    {"right", true, ScanRight},
    {"home", true, ScanHome},
    {"end", true, ScanEnd},
    {"pgup", true, ScanPgUp},
    {"pgdn", true, ScanPgDn},
    {"ins", true, ScanIns},
    {"del", true, ScanDel},
}};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<KeyScript> ParseKeyScript(std::string_view text, std::string* error) {
  KeyScript script;
  // Checked before the reserve below, which sets aside a ScriptKey for each byte of text: 16 MB at
  // 16 bytes a key is 256 MB.
  if (text.size() > MaxKeyScriptBytes) {
    if (error != nullptr) *error = std::string("the script is larger than ") + KeyScriptLimitText;
    return std::nullopt;
  }
  int64_t pendingWait = 0;
  int64_t totalWaitMs = 0;
  size_t pos = 0;
  const auto fail = [&](const std::string& why) -> std::optional<KeyScript> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  // No key takes less than a byte of text: one allocation for the lot.
  script.keys.reserve(text.size());
  // {wait 200}{wait 300}{F1} gives F1 a wait of 500, and the reset leaves the key after it with 0.
  const auto add = [&](KeyBytes bytes) {
    script.keys.push_back(ScriptKey{bytes, pendingWait});
    pendingWait = 0;
  };
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\n' || c == '\r') {
      ++pos;
      continue;
    }
    // Has to come before the name branch, which would take the second brace as part of a name.
    if (c == '{' && pos + 1 < text.size() && text[pos + 1] == '{') {
      add({{'{'}, 1});
      pos += 2;
      continue;
    }
    if (c == '}' && pos + 1 < text.size() && text[pos + 1] == '}') {
      add({{'}'}, 1});
      pos += 2;
      continue;
    }
    if (c == '}') return fail("lone '}' at offset " + std::to_string(pos) + " (write }} for a brace)");
    if (c == '{') {
      const size_t close = text.find('}', pos);
      if (close == std::string_view::npos) return fail("unclosed '{' at offset " + std::to_string(pos));
      // A keys file may break a line inside a name; newlines count nowhere.
      std::string name;
      for (const char n : Lower(text.substr(pos + 1, close - pos - 1))) {
        if (n != '\n' && n != '\r') name += n;
      }
      pos = close + 1;
      if (name.rfind("wait ", 0) == 0) {
        int64_t ms = 0;
        const char* first = name.data() + 5;
        const char* last = name.data() + name.size();
        // from_chars skips no spaces and takes no plus sign, so {wait +5} is refused, as is {wait
        // } with no digits.
        const auto [end, ec] = std::from_chars(first, last, ms);
        // More than a day says nothing new (the clock comes round again) and
        // keeps the sums of virtual time far from overflowing.
        if (ec != std::errc() || end != last || ms < 0 || ms > MaxWaitMs) {
          return fail("bad wait: {" + name + "} (0 to " + std::to_string(MaxWaitMs) + " ms)");
        }
        // Kept apart from pendingWait, which each key resets, so that the limit covers the whole
        // script.
        totalWaitMs += ms;
        if (totalWaitMs > MaxWaitMs) {
          return fail("the waits add up to more than a day (" + std::to_string(MaxWaitMs) + " ms)");
        }
        pendingWait += ms;
        continue;
      }
      bool found = false;
      for (const NamedKey& key : NamedKeys) {
        if (key.name == name) {
          add(key.extended ? KeyBytes::Extended(key.code) : KeyBytes::One(key.code));
          found = true;
          break;
        }
      }
      if (!found) return fail("unknown key name: {" + name + "}");
      continue;
    }
    const char32_t cp = NextUtf8(text, pos);
    // Control characters stop here: a raw tab is an error and has to be written {tab}.
    const int code = cp < 0x20 ? -1 : UnicodeToCp437(cp);
    if (code < 0) {
      std::string glyph;
      AppendUtf8(glyph, cp);
      return fail("no key types '" + glyph + "'");
    }
    add({{static_cast<uint8_t>(code), 0}, 1});
  }
  script.trailingWaitMs = pendingWait;
  return script;
}

}  // namespace host
