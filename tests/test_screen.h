// Video memory for the hosts' tests: blanks in one attribute, cells put by
// 1-based column and row; and a cursor that shows nowhere.
#pragma once
#include <cstdint>

#include "platform/host/host.h"

namespace test_screen {

struct TestScreen {
  uint8_t video[4000];
  explicit TestScreen(uint8_t attr = 0x07) {
    for (int i = 0; i < 4000; i += 2) {
      video[i] = ' ';
      video[i + 1] = attr;
    }
  }
  void Put(int column, int row, uint8_t code, uint8_t attr) {
    video[((row - 1) * 80 + column - 1) * 2] = code;
    video[((row - 1) * 80 + column - 1) * 2 + 1] = attr;
  }
};

inline host::CursorState Hidden() {
  host::CursorState c;
  c.visible = false;
  return c;
}

}  // namespace test_screen
