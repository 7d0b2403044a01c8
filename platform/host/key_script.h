// Key scripts for the headless host: "12{Enter}{wait 500}{F1}".
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One key's bytes: one, or 0 and a scan code. Held in place, so that a
// script of millions of keys costs 16 bytes a key and no heap block each.
struct KeyBytes {
  uint8_t data[2] = {0, 0};
  uint8_t count = 0;

  size_t size() const { return count; }
  uint8_t operator[](size_t i) const { return data[i]; }
  friend bool operator==(const KeyBytes&, const KeyBytes&) = default;
};

struct ScriptKey {
  KeyBytes bytes;
  int64_t waitMs = 0;  // virtual time after the previous key was taken
};

struct KeyScript {
  std::vector<ScriptKey> keys;
  int64_t trailingWaitMs = 0;  // time that passes after the last key
};

// A script is at most 16 MB, and its waits, the trailing one included, add
// up to at most a day of virtual time: beyond that a replay would only burn
// memory or CPU time.
constexpr size_t MaxKeyScriptBytes = 16u << 20;
constexpr const char* KeyScriptLimitText = "16 MB";

// Parses a script; on a bad script returns nothing and says why in *error.
std::optional<KeyScript> ParseKeyScript(std::string_view text, std::string* error);

}  // namespace host
