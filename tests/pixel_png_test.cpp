// PNG pictures: encoding through libpng, and the headless --png screenshot.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/palette.h"
#include "platform/host/pixels/png_file.h"
#include "platform/host/pixels/vga_renderer.h"
#include "tests/harness.h"
#include "tests/shell_command.h"

namespace {

using shell_command::Command;
using shell_command::Shell;
using shell_command::Slurp;

// A screenshot held as four bytes per pixel, row after row without padding. ReadPicture fills it,
// and At and CellColours only read it. Neither checks its coordinates against the size, so a wrong
// size has to be caught before cells are looked up.
struct Picture {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  // Coordinates are pixels counted from 0. Alpha is dropped and the rest packed as 0xRRGGBB, so
  // the result compares directly with a host::VgaRgb entry.
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  // The colours of one text cell's 9x16 pixels, and how many of each.
  std::vector<std::pair<uint32_t, int>> CellColours(int column, int row) const {
    // Column and row count from 1, so cell (2, 7) starts at pixel (9, 96). Colours are kept in the
    // order they are first met, and their counts add up to 144.
    std::vector<std::pair<uint32_t, int>> colours;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x) {
        const uint32_t c = At((column - 1) * 9 + x, (row - 1) * 16 + y);
        bool found = false;
        for (auto& [colour, count] : colours) {
          // The comma expression raises the count and then yields true. The loop has to bind by
          // reference, or the raised count would be lost with the copy.
          if (colour == c) found = (++count, true);
        }
        if (!found) colours.push_back({c, 1});
      }
    }
    return colours;
  }
};

Picture ReadPicture(const std::string& path) {
  Picture picture;
  // A fatal assertion cannot be used in a function that returns a value, so a failed decode is
  // recorded here and the caller still gets a picture.
  EXPECT_TRUE(host::DecodePng(Slurp(path), &picture.rgba, &picture.width, &picture.height)) << path;
  return picture;
}

std::string TempPath(const std::string& name) { return testing::TempDir() + "/weeg-" + name; }

TEST(PixelPng, EncodesAndDecodesBackExactly) {
  // Few colours (stored with a colour map), more than 256 (RGB), and
  // translucent pixels (RGBA).
  struct Case {
    int colours;
    uint8_t alpha;
  };
  for (const Case c : {Case{5, 255}, Case{300, 255}, Case{300, 128}}) {
    std::vector<uint8_t> rgba;
    // The 300 pixels match the 300 colours, so each pixel then has its own. Red wraps at 256, but
    // green tells them apart: pixel 0 is (0, 255, 0) and pixel 256 is (0, 127, 0).
    for (int i = 0; i < 20 * 15; ++i) {
      const int k = i % c.colours;
      rgba.insert(rgba.end(),
                  {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k / 2), static_cast<uint8_t>(k * 7), c.alpha});
    }
    const std::string png = host::EncodePng(rgba.data(), 20, 15);
    // The first byte of a PNG signature is not a letter, so the name starts at index 1.
    ASSERT_EQ(png.substr(1, 3), "PNG");
    // No room kept for the largest picture it could have been.
    EXPECT_LT(png.capacity(), png.size() + 64);
    std::vector<uint8_t> back;
    int width = 0, height = 0;
    ASSERT_TRUE(host::DecodePng(png, &back, &width, &height));
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 15);
    EXPECT_EQ(back, rgba) << c.colours << " colours, alpha " << int{c.alpha};
  }
  std::vector<uint8_t> back;
  int width = 0, height = 0;
  // Bad input shows in the return value: false for bytes that are no PNG, an empty string for null
  // pixels or a zero width, and false for a directory that does not exist.
  EXPECT_FALSE(host::DecodePng("not a picture", &back, &width, &height));
  EXPECT_TRUE(host::EncodePng(nullptr, 7, 3).empty());
  const uint8_t pixel[4] = {1, 2, 3, 255};
  EXPECT_TRUE(host::EncodePng(pixel, 0, 1).empty());
  EXPECT_FALSE(host::WritePng(TempPath("no-such-dir/x.png"), pixel, 1, 1));
}

TEST(PixelPng, HeadlessMainMenuShowsTheTitleYellowOnBlue) {
  const std::string path = TempPath("menu.png");
  // A picture left by an earlier run would otherwise be read as this run's result if the program
  // wrote none.
  std::remove(path.c_str());
  const Command run = Shell(std::string(WEEG_BINARY) + " --headless --keys '" + ToMenu(false) + "' --png " + path);
  EXPECT_EQ(run.status, 75) << run.out;
  const Picture menu = ReadPicture(path);
  // 80 columns of 9 pixels and 25 rows of 16. These are fatal because the cell lookups below index
  // the pixels by this width.
  ASSERT_EQ(menu.width, 720);
  ASSERT_EQ(menu.height, 400);

  // The same run in-process tells where the title stands.
  const HeadlessRun cells = RunWeeg(ToMenu(false));
  const std::string title = "BalansWegersOefenprogramma";
  int column = 0;  // the title's first column, less one
  while (column < 80 && cells.Text(column + 1, 7, static_cast<int>(title.size())) != title) ++column;
  // 80 means that no column matched, and the loop below would then read cells past the right edge.
  ASSERT_LT(column, 80);
  const uint32_t yellow = host::VgaRgb[14], blue = host::VgaRgb[1];
  for (size_t i = 0; i < title.size(); ++i) {
    const auto colours = menu.CellColours(column + static_cast<int>(i) + 1, 7);
    // Two colours are right for each letter because the title has no space; a blank cell would
    // show its background alone.
    ASSERT_EQ(colours.size(), 2u) << "title letter " << i;
    for (const auto& [colour, count] : colours) {
      EXPECT_TRUE(colour == yellow || colour == blue) << std::hex << colour << " in letter " << i;
      EXPECT_GT(count, 0);
    }
  }
}

TEST(PixelPng, PhaseOffHidesTheCursor) {
  // Exercise 1 waits with the cursor in its answer field.
  const std::string keys = ToMenu(false) + "31{Enter}";
  const HeadlessRun cells = RunWeeg(keys);
  ASSERT_TRUE(cells.cursor.visible);
  const int column = cells.cursor.column, row = cells.cursor.row;
  const uint32_t foreground = host::VgaRgb[cells.Attr(column, row) & 0x0F];
  // Only three bits choose the background, since bit 7 is the blink bit: attribute 0x9E gives
  // foreground 14 and background 1.
  const uint32_t background = host::VgaRgb[(cells.Attr(column, row) >> 4) & 0x07];

  // Takes the screenshot in the given phase and returns, for each of the cell's 16 lines, how many
  // of its 9 pixels have the foreground colour. An empty phase leaves the option out, which tests
  // the default.
  const auto cursorPixels = [&](const std::string& phase) {
    const std::string path = TempPath("cursor-" + phase + ".png");
    const Command run = Shell(std::string(WEEG_BINARY) + " --headless --keys '" + keys + "' --png " + path +
                              (phase.empty() ? "" : " --png-phase " + phase));
    EXPECT_EQ(run.status, 75) << run.out;
    const Picture picture = ReadPicture(path);
    std::vector<int> lit(16, 0);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x) lit[y] += picture.At((column - 1) * 9 + x, (row - 1) * 16 + y) == foreground;
    }
    return lit;
  };
  // The machine's start-up shape 6/7 shows on lines 13 and 14 of the cell,
  // as a VGA emulates it; the off phase leaves the glyph alone.
  ASSERT_EQ(cells.cursor.startLine, 6);
  ASSERT_EQ(cells.cursor.endLine, 7);
  const std::vector<int> off = cursorPixels("off");
  for (const std::string& phase : {std::string(), std::string("on")}) {
    const std::vector<int> on = cursorPixels(phase);
    for (int y = 0; y < 16; ++y) {
      EXPECT_EQ(on[y], y == 13 || y == 14 ? 9 : off[y]) << "line " << y << " in phase '" << phase << "'";
    }
  }
  // With equal colours each line would count 9 in either phase, and the comparison above would
  // prove nothing.
  EXPECT_NE(foreground, background);
}

TEST(PixelPng, CommandLineErrors) {
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  // Wrong arguments end with status 2, while a picture that cannot be written ends with 1.
  const Case cases[] = {
      {"--headless --keys 9 --png " + TempPath("no-such-dir/menu.png"), 1, "cannot write"},
      {"--headless --png", 2, "--png needs FILE"},
      {"--headless --png-phase blink --png x.png", 2, "--png-phase needs on or off"},
      {"--png x.png", 2, "--png go with --headless"},
  };
  for (const Case& c : cases) {
    // With input from /dev/null, a run that gets past its arguments cannot sit waiting for typed
    // keys.
    const Command run = Shell(std::string(WEEG_BINARY) + " " + c.args + " </dev/null");
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
  }
}

}  // namespace
