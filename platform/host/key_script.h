// Key scripts for the headless host: "12{Enter}{wait 500}{F1}".
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ScriptKey {
  std::vector<uint8_t> bytes;  // one byte, or 0 and a scan code
  int64_t waitMs = 0;          // virtual time after the previous key was taken
};

struct KeyScript {
  std::vector<ScriptKey> keys;
  int64_t trailingWaitMs = 0;  // time that passes after the last key
};

// Parses a script; on a bad script returns nothing and says why in *error.
std::optional<KeyScript> ParseKeyScript(std::string_view text, std::string* error);

}  // namespace host
