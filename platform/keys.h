// The PC keyboard's numbers as the machine's key queue holds them: an
// extended key arrives as 0 and its scan code, a few keys as one control
// byte. Every host, the key-script reader and the drawing kit take them from
// here, and the page's script gets them from these lines when it is built
// (web/CMakeLists.txt reads "Scan<Name> = <n>," and "Byte<Name> = <n>,").
#pragma once
#include <cstdint>

enum ScanCode : uint8_t {
  ScanCtrlAt = 3,  // Ctrl-@
  ScanF1 = 59,
  ScanF2 = 60,
  ScanF3 = 61,
  ScanF4 = 62,
  ScanF5 = 63,
  ScanF6 = 64,
  ScanF7 = 65,
  ScanF8 = 66,
  ScanF9 = 67,
  ScanF10 = 68,
  ScanHome = 71,
  ScanUp = 72,
  ScanPgUp = 73,
  ScanLeft = 75,
  ScanRight = 77,
  ScanEnd = 79,
  ScanDown = 80,
  ScanPgDn = 81,
  ScanIns = 82,
  ScanDel = 83,
};

enum KeyByte : uint8_t {
  ByteBackspace = 8,
  ByteTab = 9,
  ByteEnter = 13,
  ByteEsc = 27,
};
