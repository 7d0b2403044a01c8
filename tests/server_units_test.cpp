// The class server's pure parts: the line-wise journal check agrees with
// the whole-journal parser, saves merge into the class's list by the
// game's rule, names come out of pasted lists and CSVs, codes as typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <cstring>
#include <string>
#include <vector>

#include "game/score_entry.h"
#include "platform/host/journal/journal.h"
#include "server/store/class_scores.h"
#include "server/teacher/pupil_list.h"
#include "server/http/rate_limit.h"
#include "server/http/work_pool.h"
#include "server/store/db.h"
#include "server/store/secrets.h"
#include "server/store/store.h"
#include "server/store/names.h"

namespace {

// Line by line, the check fails where the whole parse fails (and nowhere
// earlier), for good journals and for each kind of damage.
TEST(JournalLineCheck, RefusesTheLineTheWholeParseRefuses) {
  // The head is four lines long, so in the cases below 5 is the first line after it and 6 the
  // second.
  const std::string head = "weeg-journal 1 weeg\nstart 36000000\npupil A%20B\npupil-id x1\n";
  // The number is the 1-based line that must be refused, and 0 means a good journal. Some lines
  // are bad only because of what came before: "e 100" after "k 500" goes back in time, and a "k"
  // may not follow the "e" line.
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
      // Every case ends in a line feed, so find always hits. Without one, npos + 1 would wrap pos
      // to 0 and start the text again.
      const size_t end = text.find('\n', pos);
      std::string why;
      // The line goes in without its line feed. The refused line is itself counted, so state.line
      // is its number.
      if (!journal::CheckLine(std::string_view(text).substr(pos, end - pos), &state, &why)) failedAt = state.line;
      pos = end + 1;
    }
    EXPECT_EQ(failedAt, badLine) << text;
    EXPECT_EQ(parsed, badLine == 0) << text << whole;
    if (badLine) EXPECT_EQ(whole.rfind("line " + std::to_string(badLine) + ":", 0), 0u) << whole;
  }
  // One call takes one line: text with a line feed inside is refused, even though it starts with a
  // good header.
  journal::LineState state;
  std::string why;
  EXPECT_FALSE(journal::CheckLine("weeg-journal 1 weeg\nstart 1", &state, &why));
}

// The list as file bytes in a string, the form MergeScores works on. The string gets its full size
// first, because EncodeScoreFile writes through a bare pointer.
std::string Bytes(const ScoreList& list) {
  std::string out(ScoreFileBytes, '\0');
  EncodeScoreFile(list, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

// The reverse of Bytes. Refused bytes fail the test, but the caller still gets a list and goes on.
ScoreList List(const std::string& bytes) {
  ScoreList list;
  EXPECT_TRUE(DecodeScoreFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), list));
  return list;
}

// What a game saves that read base and then scored at level 2. PlaceScore gives a place from 1, or
// 0 when the score makes no list; no name is set then.
std::string Played(const std::string& base, uint16_t score, const char* name) {
  ScoreList list = List(base);
  const int place = PlaceScore(list, score, 2);
  if (place) SetScoreName(list[place - 1], name);
  return Bytes(list);
}

TEST(ClassScores, SavesFromOneReadBothPlaceTheirScoresByTheGamesRule) {
  const std::string base = klas::DefaultScoreBytes();
  std::string now;
  // The arguments are the list as it is now, the list the game read, the list it saves, and the
  // result. The calls below pass now as both first input and result.
  ASSERT_TRUE(klas::MergeScores(base, base, Played(base, 75, "Anouk"), &now));
  // This game read the list before Anouk was in it, so its own save has Bram second. The merge
  // must place the score anew, which makes him third.
  ASSERT_TRUE(klas::MergeScores(now, base, Played(base, 75, "Bram"), &now));  // equal: after the first
  ASSERT_TRUE(klas::MergeScores(now, base, Played(base, 5, "Nul"), &now));    // below the twelfth: not placed
  ASSERT_TRUE(klas::MergeScores(now, base, base, &now));                      // a game that made no list
  const ScoreList list = List(now);
  EXPECT_EQ(list[0].Score, 80);
  EXPECT_EQ(ScoreName(list[1]), "Anouk");
  EXPECT_EQ(ScoreName(list[2]), "Bram");
  EXPECT_EQ(list[2].Level, 2);
  EXPECT_EQ(list[3].Score, 70);
  // Two scores went in above it, so the tenth default entry is now twelfth and the last two
  // defaults fell out.
  EXPECT_EQ(ScoreName(list[11]), ScoreName(DefaultScoreList()[9]));
  // Bytes that are no score file are refused, whether they are the list read or the list saved.
  EXPECT_FALSE(klas::MergeScores(now, "short", base, &now));
  EXPECT_FALSE(klas::MergeScores(now, base, std::string(100, 'x'), &now));
}

TEST(PupilList, NamesFromPastedLinesAndSchoolCsvs) {
  // A header row picks the name columns and drops the others, such as the class or the pupil
  // number. Without one, as with Jan and Klaasen, the columns are joined in order. An empty middle
  // column leaves no double blank, and a comma inside quotes does not split.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      // A name twice stays twice, for the teacher to tell apart; blanks inside made one.
      {"Anouk V\r\n  Bram \n\nAnouk  V\n", {"Anouk V", "Bram", "Anouk V"}},
      {"\xEF\xBB\xBFRoepnaam;Tussenvoegsel;Achternaam;Groep\nFleur;van;Dijk;3B\nGijs;;Bakker;3B\n",
       {"Fleur van Dijk", "Gijs Bakker"}},
      {"Leerlingnummer,Voornaam,Achternaam\n123,\"Eva, Jr.\",\"de \"\"Vries\"\"\"\n", {"Eva, Jr. de \"Vries\""}},
      {"Naam\tKlas\nDaan Jansen\t2A\n", {"Daan Jansen"}},
      {"Jan;Klaasen\nPiet;Heyn\n", {"Jan Klaasen", "Piet Heyn"}},
      {"\n \n", {}},
  };
  for (const auto& [text, names] : cases) EXPECT_EQ(klas::PupilNames(text), names) << text;
}

TEST(PupilNames, OneNameWhateverItsCaseAccentsOrBlanks) {
  // The bytes C2 A0 are a no-break space, which must count as a blank just like the space after
  // the first name.
  for (const char* same : {"Anouk ", "anouk", "ANOUK", "Anoúk",
                           // One name: split where the escape must end.
                           "\xC2\xA0"  // NOLINT(bugprone-suspicious-missing-comma)
                           "Anouk",
                           "An\xC3\xB3uk"}) {
    EXPECT_EQ(klas::NameKey(same), klas::NameKey("Anouk")) << same;
  }
  for (const char* other : {"Anouk V", "Anouka", "Anouk2"})
    EXPECT_NE(klas::NameKey(other), klas::NameKey("Anouk")) << other;
  // Tidying trims the ends and makes each run of blanks or tabs one space, but keeps capitals,
  // unlike the key.
  EXPECT_EQ(klas::TidyName("  Eva \t de   Vries \r"), "Eva de Vries");

  // Every clash told, none merged: twice in the list, and like one already there.
  const auto clashes =
      klas::NameClashes({"Anouk", "Bram"}, {"Anouk", "anouk", "Daan", "daan", "Evá", "Eva", "bram", "Fleur"});
  // There is one message per clashing name, in the order of the new list, with the spellings as
  // typed. Fleur clashes with nobody and is not mentioned.
  const std::vector<std::string> told = {
      "\u201CAnouk\u201D en \u201Canouk\u201D lijken op \u201CAnouk\u201D, die al in de klas is",
      "\u201CDaan\u201D en \u201Cdaan\u201D: twee keer dezelfde naam in de lijst",
      "\u201CEv\u00E1\u201D en \u201CEva\u201D: twee keer dezelfde naam in de lijst",
      "\u201Cbram\u201D lijkt op \u201CBram\u201D, die al in de klas is"};
  EXPECT_EQ(clashes, told);
  // The very same spelling gets its own wording, "is al in de klas" instead of "lijkt op".
  EXPECT_EQ(klas::NameClashes({"Anouk"}, {"Anouk"}), std::vector<std::string>{"\u201CAnouk\u201D is al in de klas"});
  EXPECT_TRUE(klas::NameClashes({"Anouk"}, {"Anouk V", "Bram"}).empty());
}

TEST(PupilNames, DutchOrder) {
  std::vector<std::string> names = {"Zoë", "Öykü", "Émile", "anna", "Bram", "Leerling 10", "Leerling 2", "Eva"};
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return klas::NameBefore(a, b); });
  // Plain byte order would put anna after Zoë, the accented capitals last and Leerling 10 before
  // Leerling 2. Here case and accents do not move a name, and numbers sort by value.
  EXPECT_EQ(names,
            (std::vector<std::string>{"anna", "Bram", "Émile", "Eva", "Leerling 2", "Leerling 10", "Öykü", "Zoë"}));
}

TEST(LoginCodes, TypedAsOnTheCardOrCarelessly) {
  ASSERT_TRUE(klas::StartSecrets());
  const std::string code = klas::NewCode();
  ASSERT_EQ(code.size(), 10u);
  // These characters are easily mistaken for each other on paper. strchr also finds the closing
  // zero, so a zero byte in the code would fail too.
  for (const char c : code) EXPECT_EQ(std::strchr("01OIl", c), nullptr);
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& typed :
       {klas::ShowCode(code), lower, " " + code.substr(0, 3) + " - " + code.substr(3) + "\t"}) {
    EXPECT_EQ(klas::NormalizeCode(typed), code) << typed;
  }
  // In turn: nothing typed, too short, eleven characters, a 0 that no code has, and a sign that is
  // neither letter nor separator.
  for (const char* bad : {"", "ABCDE", "ABCDE-FGHJK-2", "ABCDE-FGHJ0", "ABCDE-FGHJ;"})
    EXPECT_EQ(klas::NormalizeCode(bad), "");
}

TEST(RateLimit, WaitsGrowAfterTheFreeTriesAndAreForgotten) {
  // Three free failures, waits of at most 60 seconds, and failures forgotten after an hour.
  klas::RateLimiter limiter(3, std::chrono::seconds(60), std::chrono::seconds(3600));
  const auto t0 = klas::RateLimiter::Clock::now();
  std::vector<int64_t> waits;
  for (int i = 0; i < 10; ++i) {
    limiter.Failed("a", t0);
    waits.push_back(limiter.WaitSeconds("a", t0));
  }
  // The fourth failure waits 1 second and each next one twice as long. The tenth would be 64
  // seconds, but the maximum makes it 60.
  EXPECT_EQ(waits, (std::vector<int64_t>{0, 0, 0, 1, 2, 4, 8, 16, 32, 60}));
  EXPECT_EQ(limiter.WaitSeconds("b", t0), 0);
  EXPECT_EQ(limiter.WaitSeconds("a", t0 + std::chrono::seconds(61)), 0);
  // Two hours is past the hour of memory, so this counts as a first, free failure. If remembered,
  // it would be the eleventh and wait.
  limiter.Failed("a", t0 + std::chrono::hours(2));
  EXPECT_EQ(limiter.WaitSeconds("a", t0 + std::chrono::hours(2)), 0);
}

// Others' failures never refuse a right code or password; wrong guesses
// are held, not locked out, and only a few at a time per address.
TEST(RateLimit, SignInCountsPerAddressAndAccountAndHoldsWrongGuesses) {
  using std::chrono::milliseconds, std::chrono::seconds;
  // Every call gets its time from the test, so seconds pass here without sleeping.
  const auto t0 = klas::SignInLimits::Clock::now();
  klas::SignInLimits limits;
  std::vector<int64_t> held;
  for (int i = 0; i < 24; ++i) {
    // Each try asks first and then reports its outcome with the ticket it got. WrongCode returns
    // how long the answer must be held back.
    const auto t = limits.BeforeCode("school", t0);
    EXPECT_EQ(t.wait, 0) << i;
    held.push_back(limits.WrongCode("school", "CODE" + std::to_string(i), t, t0).count());
  }
  // Twenty different wrong codes are free. The 21st to 24th are held 1, 2, 4 and 8 seconds.
  EXPECT_EQ(std::vector<int64_t>(held.begin() + 19, held.end()), (std::vector<int64_t>{0, 1000, 2000, 4000, 8000}));
  EXPECT_GT(limits.BeforeCode("school", t0).wait, 0) << "four wrong answers held: no fifth check";
  EXPECT_EQ(limits.BeforeCode("elsewhere", t0).wait, 0);
  // The longest hold ends at 8 seconds, so at 9 all four are over.
  const auto right = limits.BeforeCode("school", t0 + seconds(9));
  EXPECT_EQ(right.wait, 0) << "the held answers went: a right code is checked";
  limits.RightCode("school", right);
  klas::SignInLimits::CodeTry none;
  EXPECT_EQ(limits.WrongCode("school", "CODE3", none, t0 + seconds(9)), seconds(0))
      << "a code typed wrong again counts once";
  // The 25th different wrong code doubles 8 seconds to 16. Had the repeated CODE3 counted, this
  // would be 32.
  EXPECT_EQ(limits.WrongCode("school", "NEW", none, t0 + seconds(9)), seconds(16));
  // Three checks get in and the next does not, so one of the four places was already in use.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limits.BeforeCode("school", t0 + seconds(9)).wait, 0) << "places taken";
  EXPECT_GT(limits.BeforeCode("school", t0 + seconds(9)).wait, 0);

  EXPECT_EQ(limits.BeforePassword("school", "juf", t0), 0) << "wrong codes do not stop a teacher";
  for (int i = 0; i < 6; ++i) limits.WrongPassword("outside", "juf", t0);
  EXPECT_GT(limits.BeforePassword("outside", "juf", t0), 0);
  EXPECT_EQ(limits.BeforePassword("home", "juf", t0), 0) << "an outsider's guesses do not lock juf out";
  // Thirty addresses with one failure each load the account, not the address "home", which may
  // still try.
  for (int i = 0; i < 30; ++i) limits.WrongPassword("10.0.0." + std::to_string(i), "juf", t0);
  EXPECT_EQ(limits.BeforePassword("home", "juf", t0), 0);
  EXPECT_GT(limits.WrongPassword("home", "juf", t0), milliseconds(0)) << "a much-tried account's wrong answers wait";

  // Fresh limits, so the tries above do not use up the shared rate. Each of the hundred tries has
  // its own address, which leaves only that rate to stop them.
  klas::SignInLimits rate;
  int checked = 0;
  for (int i = 0; i < 100; ++i) checked += rate.BeforePassword("a" + std::to_string(i), "x", t0) == 0;
  EXPECT_EQ(checked, 20) << "all password checks share one rate";
  // The shared rate fills up again with time: a tenth of a second later there is room for another
  // check.
  EXPECT_EQ(rate.BeforePassword("b", "x", t0 + milliseconds(100)), 0);
}

// Slow work waits in a bounded queue: past it a job is turned away at once
// (and so is any job once the pool has stopped).
TEST(WorkPool, TurnsAwayPastItsQueue) {
  klas::WorkPool pool(1, 2);
  std::promise<void> release, started;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<int> ran = 0;
  std::promise<void> all;
  const auto count = [&] {
    // Only the third job to finish sees 3, so the promise is set once; setting it again would
    // throw.
    if (++ran == 3) all.set_value();
  };
  // An ASSERT, because without this job the wait for started below would never end.
  ASSERT_TRUE(pool.Post([&] {
    started.set_value();
    go.wait();
    count();
  }));
  // Until the thread has taken the first job, that job may still fill a queue place, and the
  // second of the next two posts could be refused.
  started.get_future().wait();  // the one thread is busy
  EXPECT_TRUE(pool.Post(count));
  EXPECT_TRUE(pool.Post(count));
  EXPECT_FALSE(pool.Post(count)) << "a third waiting job";
  release.set_value();
  // All three jobs are done before Stop, so the count does not depend on what Stop does with
  // waiting jobs.
  all.get_future().wait();
  pool.Stop();
  EXPECT_FALSE(pool.Post(count));
  EXPECT_EQ(ran, 3);
}

// A write transaction takes SQLite's write lock when it begins, so two of
// them never both read and then fail to write (a deferred BEGIN would let
// the second in, and one of them would lose its work at COMMIT).
TEST(SqliteStore, AWriteTransactionHoldsTheWriteLockFromItsBegin) {
  // The process id keeps test runs side by side out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("weegklas-begin-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    const std::string file = (dir / "begin.db").string();
    auto first = klas::OpenSqlite(file), second = klas::OpenSqlite(file);
    // With no busy timeout SQLite reports the lock at once. Waiting would be useless, as this same
    // thread holds it through first.
    second->Script("PRAGMA busy_timeout = 0");
    first->Begin();
    try {
      second->Begin();
      ADD_FAILURE() << "a second writer began beside the first";
    } catch (const klas::DbError& e) {
      EXPECT_EQ(e.fault, klas::DbFault::Unavailable);
    }
    first->Commit();
    // The commit freed the lock, and the refused Begin left the second connection usable.
    second->Begin();
    second->Commit();
  }
  std::filesystem::remove_all(dir);
}

TEST(Retention, TheSchoolYearBeginsOnTheFirstOfAugust) {
  // Midnight UTC of a date in milliseconds; tm counts years from 1900 and months from 0.
  const auto ms = [](int y, int m, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    return static_cast<int64_t>(timegm(&tm)) * 1000;
  };
  EXPECT_EQ(klas::SchoolYearStartMs(ms(2026, 12, 25)), ms(2026, 8, 1));
  // The last day before the change still belongs to the year begun the August before; the first of
  // August itself opens the new one.
  EXPECT_EQ(klas::SchoolYearStartMs(ms(2027, 7, 31)), ms(2026, 8, 1));
  EXPECT_EQ(klas::SchoolYearStartMs(ms(2027, 8, 1)), ms(2027, 8, 1));
}

}  // namespace
