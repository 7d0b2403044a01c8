// The class server's pure parts: the line-wise journal check agrees with
// the whole-journal parser, saves merge into the class's list by the
// game's rule, names come out of pasted lists and CSVs, codes as typed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/score_entry.h"
#include "platform/host/journal/journal.h"
#include "server/store/class_scores.h"
#include "server/teacher/pupil_list.h"
#include "server/http/rate_limit.h"
#include "server/store/secrets.h"
#include "server/store/store.h"

namespace {

// Line by line, the check fails where the whole parse fails (and nowhere
// earlier), for good journals and for each kind of damage.
TEST(JournalLineCheck, RefusesTheLineTheWholeParseRefuses) {
  const std::string head = "weeg-journal 1 weeg\nstart 36000000\npupil A%20B\npupil-id x1\n";
  const std::vector<std::pair<std::string, int>> cases = {
      {head + "k 100 13\nk 5 0 72\nj 10 500\nf WEEGFILE.DAT\nr 0 0 4a*3,\nw 0\ne 900 0 x\n", 0},
      {head + "k 100 13\n# a comment\n\nk 5 13\n", 0},
      {"weeg-journal 2 weeg\n", 1},
      {"hello\n", 1},
      {"weeg-journal 1 weeg\nk 1 13\nstart 5\n", 2},
      {head + "k 1 256\n", 5},
      {head + "k 1 0\n", 5},
      {head + "k 1 13 10 12\n", 5},
      {head + "j 1 0\n", 5},
      {head + "r 0 2 00\n", 5},
      {head + "k 500 13\ne 100 0 x\n", 6},
      {head + "e 100 0 x\nk 1 13\n", 6},
      {head + "zz 1\n", 5},
      {head + "q 1\n", 5},
  };
  for (const auto& [text, badLine] : cases) {
    journal::Journal j;
    std::string whole;
    const bool parsed = journal::ParseJournal(text, &j, &whole);
    journal::LineState state;
    int failedAt = 0;
    size_t pos = 0;
    while (pos < text.size() && failedAt == 0) {
      const size_t end = text.find('\n', pos);
      std::string why;
      if (!journal::CheckLine(std::string_view(text).substr(pos, end - pos), &state, &why)) failedAt = state.line;
      pos = end + 1;
    }
    EXPECT_EQ(failedAt, badLine) << text;
    EXPECT_EQ(parsed, badLine == 0) << text << whole;
    if (badLine) EXPECT_EQ(whole.rfind("line " + std::to_string(badLine) + ":", 0), 0u) << whole;
  }
  journal::LineState state;
  std::string why;
  EXPECT_FALSE(journal::CheckLine("weeg-journal 1 weeg\nstart 1", &state, &why));
}

std::string Bytes(const ScoreList& list) {
  std::string out(ScoreFileBytes, '\0');
  EncodeScoreFile(list, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

ScoreList List(const std::string& bytes) {
  ScoreList list;
  EXPECT_TRUE(DecodeScoreFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), list));
  return list;
}

std::string Played(const std::string& base, uint16_t score, const char* name) {
  ScoreList list = List(base);
  const int place = PlaceScore(list, score, 2);
  if (place) SetScoreName(list[place - 1], name);
  return Bytes(list);
}

TEST(ClassScores, SavesFromOneReadBothPlaceTheirScoresByTheGamesRule) {
  const std::string base = klas::DefaultScoreBytes();
  std::string now;
  ASSERT_TRUE(klas::MergeScores(base, base, Played(base, 75, "Anouk"), &now));
  ASSERT_TRUE(klas::MergeScores(now, base, Played(base, 75, "Bram"), &now));  // equal: after the first
  ASSERT_TRUE(klas::MergeScores(now, base, Played(base, 5, "Nul"), &now));    // below the twelfth: not placed
  ASSERT_TRUE(klas::MergeScores(now, base, base, &now));                      // a game that made no list
  const ScoreList list = List(now);
  EXPECT_EQ(list[0].Score, 80);
  EXPECT_EQ(ScoreName(list[1]), "Anouk");
  EXPECT_EQ(ScoreName(list[2]), "Bram");
  EXPECT_EQ(list[2].Level, 2);
  EXPECT_EQ(list[3].Score, 70);
  EXPECT_EQ(ScoreName(list[11]), ScoreName(DefaultScoreList()[9]));
  EXPECT_FALSE(klas::MergeScores(now, "short", base, &now));
  EXPECT_FALSE(klas::MergeScores(now, base, std::string(100, 'x'), &now));
}

TEST(PupilList, NamesFromPastedLinesAndSchoolCsvs) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"Anouk V\r\n  Bram \n\nAnouk V\n", {"Anouk V", "Bram"}},
      {"\xEF\xBB\xBFRoepnaam;Tussenvoegsel;Achternaam;Groep\nFleur;van;Dijk;3B\nGijs;;Bakker;3B\n",
       {"Fleur van Dijk", "Gijs Bakker"}},
      {"Leerlingnummer,Voornaam,Achternaam\n123,\"Eva, Jr.\",\"de \"\"Vries\"\"\"\n", {"Eva, Jr. de \"Vries\""}},
      {"Naam\tKlas\nDaan Jansen\t2A\n", {"Daan Jansen"}},
      {"Jan;Klaasen\nPiet;Heyn\n", {"Jan Klaasen", "Piet Heyn"}},
      {"\n \n", {}},
  };
  for (const auto& [text, names] : cases) EXPECT_EQ(klas::PupilNames(text), names) << text;
}

TEST(LoginCodes, TypedAsOnTheCardOrCarelessly) {
  ASSERT_TRUE(klas::StartSecrets());
  const std::string code = klas::NewCode();
  ASSERT_EQ(code.size(), 10u);
  for (const char c : code) EXPECT_EQ(std::strchr("01OIl", c), nullptr);
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& typed :
       {klas::ShowCode(code), lower, " " + code.substr(0, 3) + " - " + code.substr(3) + "\t"}) {
    EXPECT_EQ(klas::NormalizeCode(typed), code) << typed;
  }
  for (const char* bad : {"", "ABCDE", "ABCDE-FGHJK-2", "ABCDE-FGHJ0", "ABCDE-FGHJ;"})
    EXPECT_EQ(klas::NormalizeCode(bad), "");
}

TEST(RateLimit, WaitsGrowAfterTheFreeTriesAndAreForgotten) {
  klas::RateLimiter limiter(3, std::chrono::seconds(60), std::chrono::seconds(3600));
  const auto t0 = klas::RateLimiter::Clock::now();
  std::vector<int64_t> waits;
  for (int i = 0; i < 10; ++i) {
    limiter.Failed("a", t0);
    waits.push_back(limiter.WaitSeconds("a", t0));
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{0, 0, 0, 1, 2, 4, 8, 16, 32, 60}));
  EXPECT_EQ(limiter.WaitSeconds("b", t0), 0);
  EXPECT_EQ(limiter.WaitSeconds("a", t0 + std::chrono::seconds(61)), 0);
  limiter.Failed("a", t0 + std::chrono::hours(2));
  EXPECT_EQ(limiter.WaitSeconds("a", t0 + std::chrono::hours(2)), 0);
}

TEST(Retention, TheSchoolYearBeginsOnTheFirstOfAugust) {
  const auto ms = [](int y, int m, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    return static_cast<int64_t>(timegm(&tm)) * 1000;
  };
  EXPECT_EQ(klas::SchoolYearStartMs(ms(2026, 12, 25)), ms(2026, 8, 1));
  EXPECT_EQ(klas::SchoolYearStartMs(ms(2027, 7, 31)), ms(2026, 8, 1));
  EXPECT_EQ(klas::SchoolYearStartMs(ms(2027, 8, 1)), ms(2027, 8, 1));
}

}  // namespace
