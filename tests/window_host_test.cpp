// The window host's pure parts: SDL keys to key bytes, where the picture
// goes in the window, and the clock that stands still while minimised.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/window/window_keys.h"
#include "platform/host/window/window_layout.h"

namespace {

struct KeyCase {
  SDL_Keycode key;
  uint16_t mod;
  std::vector<uint8_t> bytes;
};

TEST(WindowKeys, KeysThatTypeNoTextGiveTheTerminalsBytes) {
  const KeyCase cases[] = {
      {SDLK_F1, KMOD_NONE, {0, 59}},
      {SDLK_F2, KMOD_NONE, {0, 60}},
      {SDLK_F10, KMOD_NONE, {0, 68}},
      {SDLK_UP, KMOD_NONE, {0, 72}},
      {SDLK_DOWN, KMOD_NONE, {0, 80}},
      {SDLK_LEFT, KMOD_NONE, {0, 75}},
      {SDLK_RIGHT, KMOD_NONE, {0, 77}},
      {SDLK_HOME, KMOD_NONE, {0, 71}},
      {SDLK_END, KMOD_NONE, {0, 79}},
      {SDLK_PAGEUP, KMOD_NONE, {0, 73}},
      {SDLK_PAGEDOWN, KMOD_NONE, {0, 81}},
      {SDLK_INSERT, KMOD_NONE, {0, 82}},
      {SDLK_DELETE, KMOD_NONE, {0, 83}},
      {SDLK_RETURN, KMOD_NONE, {13}},
      {SDLK_KP_ENTER, KMOD_NUM, {13}},
      {SDLK_ESCAPE, KMOD_NONE, {27}},
      {SDLK_TAB, KMOD_NONE, {9}},
      {SDLK_BACKSPACE, KMOD_NONE, {8}},
      // the keypad without Num Lock is the navigation keys on it
      {SDLK_KP_8, KMOD_NONE, {0, 72}},
      {SDLK_KP_3, KMOD_NONE, {0, 81}},
      {SDLK_KP_PERIOD, KMOD_NONE, {0, 83}},
      // with Num Lock its digits come as text
      {SDLK_KP_8, KMOD_NUM, {}},
      {SDLK_KP_PERIOD, KMOD_NUM, {}},
      // letters and digits come as text; Ctrl makes control codes
      {SDLK_a, KMOD_NONE, {}},
      {SDLK_1, KMOD_SHIFT, {}},
      {SDLK_c, KMOD_LCTRL, {3}},
      {SDLK_z, KMOD_RCTRL, {26}},
      {SDLK_2, KMOD_LCTRL, {0, 3}},
      // AltGr reported as Ctrl+Alt types text, not a control code
      {SDLK_q, KMOD_LCTRL | KMOD_RALT, {}},
      // keys the BIOS's plain read never gave
      {SDLK_F12, KMOD_NONE, {}},
      {SDLK_LSHIFT, KMOD_NONE, {}},
      {SDLK_PRINTSCREEN, KMOD_NONE, {}},
  };
  for (const KeyCase& c : cases) {
    const host::KeyBytes k = host::MapSdlKey(c.key, c.mod);
    EXPECT_EQ(std::vector<uint8_t>(k.begin(), k.end()), c.bytes) << "key " << c.key << " mod " << c.mod;
  }
}

TEST(WindowKeys, TextBecomesCodePage437AndDropsWhatItLacks) {
  const struct {
    const char* utf8;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a", {'a'}},        {"=", {'='}},  {"é", {0x82}},  // a dead key's result
      {"ë", {0x89}},       {"½", {0xAB}},                 // AltGr on some layouts
      {"€", {}},                                          // not in code page 437
      {"x€-", {'x', '-'}},                                // one event, several characters
      {"\t", {}},                                         // keys come as key events, never as text
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    host::MapSdlText(c.utf8, out);
    EXPECT_EQ(out, c.bytes) << c.utf8;
  }
}

TEST(WindowKeys, AltEnterAndF11SwitchFullScreen) {
  EXPECT_TRUE(host::IsFullScreenToggle(SDLK_F11, KMOD_NONE));
  EXPECT_TRUE(host::IsFullScreenToggle(SDLK_RETURN, KMOD_LALT));
  EXPECT_TRUE(host::IsFullScreenToggle(SDLK_KP_ENTER, KMOD_RALT | KMOD_NUM));
  EXPECT_FALSE(host::IsFullScreenToggle(SDLK_RETURN, KMOD_NONE));
  EXPECT_FALSE(host::IsFullScreenToggle(SDLK_RETURN, KMOD_LCTRL | KMOD_LALT));
  EXPECT_FALSE(host::IsFullScreenToggle(SDLK_F10, KMOD_LALT));
}

TEST(WindowLayout, WholeScaleWhereLittleIsLostElseTheLargestThatFitsCentredInBlack) {
  using host::WindowLook;
  const struct {
    int width, height;
    WindowLook look;
    host::ImagePlacement want;  // scale (0: smooth), x, y, width, height
  } cases[] = {
      {1440, 800, WindowLook::Vga, {2, 0, 0, 1440, 800}},
      {1500, 850, WindowLook::Vga, {2, 30, 25, 1440, 800}},  // 2x is 96% of what fits: kept
      {2160, 1200, WindowLook::Vga, {3, 0, 0, 2160, 1200}},
      {720, 400, WindowLook::Vga, {1, 0, 0, 720, 400}},
      {1366, 768, WindowLook::Vga, {0, 0, 4, 1366, 759}},     // a Chromebook: 1x would leave half unused
      {1920, 1080, WindowLook::Vga, {0, 0, 6, 1920, 1067}},   // full HD: 2x would be 75% of it
      {1439, 1000, WindowLook::Vga, {0, 0, 100, 1439, 799}},  // one pixel short of 2x
      {600, 300, WindowLook::Vga, {1, 0, 0, 720, 400}},       // smaller than the picture: cut, not shrunk
      {1440, 1080, WindowLook::FourThree, {0, 0, 0, 1440, 1080}},
      {1366, 768, WindowLook::FourThree, {0, 171, 0, 1024, 768}},
      {720, 400, WindowLook::FourThree, {1, 0, 0, 720, 400}},  // too small for the look
  };
  for (const auto& c : cases) {
    const host::ImagePlacement p = host::PlaceImage(c.width, c.height, c.look);
    const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_EQ(p.scale, c.want.scale) << where;
    EXPECT_EQ(p.x, c.want.x) << where;
    EXPECT_EQ(p.y, c.want.y) << where;
    EXPECT_EQ(p.width, c.want.width) << where;
    EXPECT_EQ(p.height, c.want.height) << where;
  }
  EXPECT_EQ(host::OpeningScale(3840, 2100), 2);
  EXPECT_EQ(host::OpeningScale(1440, 800), 2);
  EXPECT_EQ(host::OpeningScale(1366, 740), 1);
  EXPECT_EQ(host::OpeningScale(640, 480), 1);
  EXPECT_EQ(host::OpeningSize(1920, 1050, WindowLook::Vga).width, 1440);
  EXPECT_EQ(host::OpeningSize(1920, 1050, WindowLook::FourThree).height, 540);
  EXPECT_EQ(host::OpeningSize(2560, 1400, WindowLook::FourThree).height, 1080);
}

TEST(WindowLayout, SmoothScaleBlendsNoMoreThanOnePixelAtEachEdge) {
  // 2 source pixels on 3: the middle one is half of each.
  const std::vector<host::AxisTap> three = host::AxisTaps(2, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].from, 0);
  EXPECT_EQ(three[0].weight, 256);
  EXPECT_EQ(three[1].from, 0);
  EXPECT_EQ(three[1].weight, 128);
  EXPECT_EQ(three[2].from, 1);
  EXPECT_EQ(three[2].weight, 256);
  // The Chromebook's 720 on 1366: every source pixel shows, in order, whole
  // or shared with one neighbour, and each takes its share of the width.
  const std::vector<host::AxisTap> taps = host::AxisTaps(720, 1366);
  std::vector<int> share(720, 0);
  int last = 0;
  for (const host::AxisTap& t : taps) {
    ASSERT_GE(t.from, last);
    ASSERT_LE(t.from, last + 1);
    last = t.from;
    share[static_cast<size_t>(t.from)] += t.weight;
    if (t.weight < 256) share[static_cast<size_t>(t.from) + 1] += 256 - t.weight;
  }
  EXPECT_EQ(last, 719);
  for (int s : share) EXPECT_NEAR(s, 256.0 * 1366 / 720, 2);
}

TEST(WindowClock, StandsStillWhilePausedAndGoesOnFromThere) {
  host::PausableClock clock(1000);
  EXPECT_EQ(clock.Now(1500), 500);
  clock.Pause(2000);
  clock.Pause(2500);  // a second minimise event changes nothing
  EXPECT_TRUE(clock.Paused());
  EXPECT_EQ(clock.Now(9000), 1000);
  clock.Resume(9000);
  clock.Resume(9500);  // nor a second restore
  EXPECT_EQ(clock.Now(9000), 1000);
  EXPECT_EQ(clock.Now(9250), 1250);
  // a deadline in program time lies as much later in steady time
  EXPECT_EQ(clock.SteadyAt(1250), 9250);
  clock.Pause(10000);
  clock.Resume(10100);
  EXPECT_EQ(clock.Now(10200), 2100);
}

}  // namespace
