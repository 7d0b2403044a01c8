// The code page 437 glyph table made from GNU Unifont at build time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/pixels/vga_renderer.h"
#include "tests/shell_command.h"

namespace {

using host::Cp437Glyphs;

// A .hex font, or a gzip'd one (unpacked by gzip, as the build does).
std::map<char32_t, std::string> ReadHexFont(const std::string& path) {
  std::map<char32_t, std::string> font;
  const bool gzipped = path.size() > 3 && path.substr(path.size() - 3) == ".gz";
  std::istringstream in(gzipped ? shell_command::Shell("gzip -dc '" + path + "'").out : shell_command::Slurp(path));
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    font[static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] = line.substr(colon + 1);
  }
  return font;
}

TEST(PixelGlyphs, KnownShapes) {
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(Cp437Glyphs[0xDB][y], 0xFF) << "full block, row " << y;
    EXPECT_EQ(Cp437Glyphs[0x20][y], 0) << "space";
    EXPECT_EQ(Cp437Glyphs[0x00][y], 0) << "code 0 is blank, not Unifont's box";
    EXPECT_EQ(Cp437Glyphs[0xFF][y], 0) << "no-break space";
    EXPECT_EQ(Cp437Glyphs[0xDC][y], y >= 8 ? 0xFF : 0) << "lower half block";
  }
  // The horizontal line: one full row, nothing else.
  int fullRows = 0, otherInk = 0;
  for (int y = 0; y < 16; ++y) {
    if (Cp437Glyphs[0xC4][y] == 0xFF)
      ++fullRows;
    else if (Cp437Glyphs[0xC4][y] != 0)
      ++otherInk;
  }
  EXPECT_EQ(fullRows, 1);
  EXPECT_EQ(otherInk, 0);
  // Every other code draws something (the table is not shifted or empty).
  for (int code = 1; code < 255; ++code) {
    if (code == 0x20) continue;
    int ink = 0;
    for (int y = 0; y < 16; ++y) ink |= Cp437Glyphs[code][y];
    EXPECT_NE(ink, 0) << "code " << code;
  }
}

// Each byte's glyph is the font's glyph of that byte's code point, the one
// the terminal shows, so the window and the terminal draw the same letters.
TEST(PixelGlyphs, EveryGlyphIsTheFontsGlyphOfItsCodePoint) {
  const std::string path = WEEG_UNIFONT_HEX;
  const auto font = ReadHexFont(path);
  ASSERT_FALSE(font.empty()) << path;
  for (int code = 1; code < 255; ++code) {
    if (code == 0x20) continue;
    const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(code));
    const auto it = font.find(cp);
    ASSERT_NE(it, font.end()) << code;
    ASSERT_EQ(it->second.size(), 32u) << "code " << code << " is 16 wide in this font";
    for (int y = 0; y < 16; ++y) {
      ASSERT_EQ(Cp437Glyphs[code][y], std::stoul(it->second.substr(2 * y, 2), nullptr, 16))
          << "code " << code << " row " << y;
    }
  }
}

// Where the font is installed gzip'd, the check above reads it so too.
TEST(PixelGlyphs, AGzippedFontReadsAsThePlainOne) {
  const std::string hex = testing::TempDir() + "/weeg-font-gzipped.hex";
  std::ofstream(hex) << "0041:0000000018242442427E424242420000\n00E9:000018100000003C42427E4040423C00\n";
  ASSERT_EQ(std::system(("gzip -kf '" + hex + "'").c_str()), 0);
  const auto plain = ReadHexFont(hex);
  EXPECT_EQ(plain.size(), 2u);
  EXPECT_EQ(ReadHexFont(hex + ".gz"), plain);
}

// The generator run on a small font: 16-wide glyphs become 8 wide, a
// missing glyph stops the build.
class GlyphGenerator : public testing::Test {
 protected:
  // Named after the test: ctest runs the tests side by side.
  std::string name_ = testing::UnitTest::GetInstance()->current_test_info()->name();
  std::string hex_ = testing::TempDir() + "/weeg-font-" + name_ + ".hex";
  std::string out_ = testing::TempDir() + "/weeg-glyphs-" + name_ + ".cpp";

  // Runs the generator; the rows of its 256 glyphs, empty when it failed.
  std::vector<std::vector<unsigned>> Generate(const std::map<char32_t, std::string>& font) {
    {
      std::ofstream hex(hex_);
      for (const auto& [cp, bits] : font) {
        char key[16];
        std::snprintf(key, sizeof key, "%04X:", static_cast<unsigned>(cp));
        hex << key << bits << "\n";
      }
    }
    std::remove(out_.c_str());
    const std::string command = std::string("'") + WEEG_CMAKE_COMMAND + "' -DUNIFONT_HEX='" + hex_ +
                                "' -DCP437_TABLE='" + WEEG_CP437_TABLE + "' -DOUTPUT='" + out_ + "' -P '" +
                                WEEG_GLYPHS_SCRIPT + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::vector<std::vector<unsigned>> glyphs;
    std::ifstream in(out_);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("    {", 0) != 0) continue;
      std::istringstream row(line.substr(5));
      std::vector<unsigned> rows;
      std::string value;
      while (rows.size() < 16 && std::getline(row, value, ',')) rows.push_back(std::stoul(value, nullptr, 16));
      glyphs.push_back(rows);
    }
    return glyphs;
  }

  // A font with a narrow glyph for every code point: row y is y.
  static std::map<char32_t, std::string> PlainFont() {
    std::map<char32_t, std::string> font;
    for (int code = 0; code < 256; ++code) {
      std::string bits;
      for (int y = 0; y < 16; ++y) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02X", y);
        bits += byte;
      }
      font[Cp437ToUnicode(static_cast<uint8_t>(code))] = bits;
    }
    return font;
  }
};

TEST_F(GlyphGenerator, WideGlyphsNarrowedAndBlanksForced) {
  auto font = PlainFont();
  // Byte 1: ink 6 columns wide (columns 5..10) comes out centred, 1..6.
  std::string narrowInk(64, '0');
  narrowInk.replace(0, 4, "07E0");  // columns 5..10
  narrowInk.replace(4, 4, "0420");  // columns 5 and 10
  font[Cp437ToUnicode(1)] = narrowInk;
  // Byte 2: ink across 16 columns: pairs of columns merged.
  std::string wideInk(64, '0');
  wideInk.replace(0, 4, "FFFF");
  wideInk.replace(4, 4, "8001");
  wideInk.replace(8, 4, "3000");   // columns 2, 3: one pixel, column 1
  wideInk.replace(12, 4, "0100");  // column 7 alone: column 3
  font[Cp437ToUnicode(2)] = wideInk;
  const auto glyphs = Generate(font);
  ASSERT_EQ(glyphs.size(), 256u);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(glyphs[0][y], 0u) << "code 0";
    EXPECT_EQ(glyphs[32][y], 0u) << "space";
    EXPECT_EQ(glyphs[255][y], 0u) << "no-break space";
    EXPECT_EQ(glyphs['A'][y], static_cast<unsigned>(y)) << "narrow glyphs as they are";
  }
  EXPECT_EQ(glyphs[1][0], 0x7Eu);
  EXPECT_EQ(glyphs[1][1], 0x42u);
  EXPECT_EQ(glyphs[1][2], 0u);
  EXPECT_EQ(glyphs[2][0], 0xFFu);
  EXPECT_EQ(glyphs[2][1], 0x81u);
  EXPECT_EQ(glyphs[2][2], 0x40u);
  EXPECT_EQ(glyphs[2][3], 0x10u);
}

TEST_F(GlyphGenerator, MissingGlyphFailsTheBuild) {
  auto font = PlainFont();
  font.erase(Cp437ToUnicode(0xC4));
  EXPECT_TRUE(Generate(font).empty());
}

}  // namespace
