// One key as the machine's keyboard queue takes it: a byte, or 0 and a PC
// scan code. Held in place, so that a script of millions of keys costs no
// heap block a key.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

struct KeyBytes {
  uint8_t data[2] = {0, 0};
  uint8_t count = 0;  // 0: the key is dropped

  static constexpr KeyBytes One(uint8_t byte) { return KeyBytes{{byte, 0}, 1}; }
  static constexpr KeyBytes Extended(uint8_t scan) { return KeyBytes{{0, scan}, 2}; }

  size_t size() const { return count; }
  uint8_t operator[](size_t i) const { return data[i]; }
  const uint8_t* begin() const { return data; }
  const uint8_t* end() const { return data + count; }
  friend bool operator==(const KeyBytes&, const KeyBytes&) = default;
};

}  // namespace host
