// A fresh temporary directory as the current directory for each test that
// touches WEEGFILE.DAT, and small file helpers.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/score_entry.h"

// The helpers resolve names against the current directory, which the whole process shares, so
// these tests cannot overlap in threads of one process.
class ScoreDirTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("WEEG_DATA_DIR");  // the built programs started here use this folder
    old_ = std::filesystem::current_path();
    // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer, and dir_ can
    // be set only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "weeg-score-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a failed SetUp, which is why old_ is saved there before
    // anything can fail.
    std::filesystem::current_path(old_);
    std::error_code ignored;
    // Restores rights a test may have taken away, since remove_all has to list and unlink the
    // contents.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

  // A file that cannot be opened gives an empty vector, just like an empty file; Exists tells them
  // apart.
  static std::vector<uint8_t> Bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<uint8_t> Encoded(const ScoreList& list) {
    std::vector<uint8_t> bytes(ScoreFileBytes);
    EncodeScoreFile(list, bytes.data());
    return bytes;
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }
  // Files in the directory, sorted.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path old_, dir_;
};
