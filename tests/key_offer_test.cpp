// The keys each wait offers a host that shows keys to touch: a walk through
// every kind of screen, each key taken being one its screen offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/host/key_script.h"
#include "platform/machine.h"
#include "shell/main_program.h"
#include "tests/score_test_dir.h"

namespace {

// The headless host, noting what the program offered when it took each key.
class OfferWatchingHost : public host::HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;

  void OfferKeys(const std::bitset<256>& codes, KeyTyping typing) override {
    offers.push_back(codes);
    if (offered_ && codes == codes_ && typing == typing_) ++repeats;
    codes_ = codes;
    typing_ = typing;
    offered_ = true;
  }

  uint8_t ReadKeyByte() override {
    const uint8_t byte = HeadlessHost::ReadKeyByte();
    if (secondByte_) {  // an extended key: its scan code is the code offered
      secondByte_ = false;
      Check(byte);
    } else if (byte == 0) {
      secondByte_ = true;
    } else {
      Check(byte);
    }
    return byte;
  }

  std::vector<std::bitset<256>> offers;  // every offer, in order
  std::vector<std::bitset<256>> atKey;   // the offer in force at each key taken
  std::vector<std::string> strays;       // keys taken that their screen did not offer
  std::vector<KeyTyping> typings;        // what was typed at each key taken
  int repeats = 0;                       // offers passed on that changed nothing

 private:
  void Check(uint8_t code) {
    typings.push_back(typing_);
    atKey.push_back(codes_);
    const bool letter = std::isalpha(code) != 0;
    const bool offered = offered_ && (codes_.test(code) ||
                                      (letter && (codes_.test(std::toupper(code)) || codes_.test(std::tolower(code)))));
    if (offered) return;
    std::string screen;
    for (int i = 0; i < 4000; i += 2)
      screen += static_cast<char>(VideoMemory()[i] >= 32 && VideoMemory()[i] < 127 ? VideoMemory()[i] : ' ');
    strays.push_back("key " + std::to_string(code) + " at " + std::to_string(NowMs()) +
                     " ms on a screen reading: " + screen.substr(0, 800));
  }

  std::bitset<256> codes_;
  KeyTyping typing_ = KeyTyping::Choice;
  bool offered_ = false;
  bool secondByte_ = false;
};

using KeyOffers = ScoreDirTest;

TEST_F(KeyOffers, EveryKeyOfAWalkThroughEveryScreenWasOfferedByItsScreen) {
  std::string keys = "{Enter}{Enter}";
  keys += "11{PgDn}{PgUp}{Esc}2{Esc}{Esc}";  // instructions, their two pages, the information
  keys += "21";                              // theory: nine pages there and back
  for (int i = 0; i < 8; ++i) keys += "{PgDn}";
  keys += "{Up}{Esc}2";
  for (int i = 0; i < 9; ++i) keys += "2{Enter}";  // the quiz, its end
  keys += "{Enter}{Esc}";
  keys += "31{Enter}12{Backspace}{Esc}";  // exercise 1's field, then each exercise's first wait
  keys += "2{Enter}{Esc}3{Enter}{Esc}4{Enter}{Esc}5{Enter}{Esc}";
  // Zakreken: splash, title, info there and back, level 1, a fall steered,
  // Esc, the list, out with X.
  keys += "4{wait 500}{Enter}{wait 4000}{F1}{wait 500}{PgDn}{wait 500}{Up}{wait 500}{Esc}{wait 500}{Enter}";
  keys += "1{Enter}{wait 1000}{Left}{wait 300}{Up}{wait 300}{PgDn}{wait 300}{End}{wait 2000}{Esc}{wait 20000}";
  keys += "{Enter}{wait 4000}x9";
  std::string error;
  auto script = host::ParseKeyScript(keys, &error);
  ASSERT_TRUE(script) << error;
  OfferWatchingHost h(std::move(*script), 12LL * 3600 * 1000);
  EXPECT_EQ(RunMachine(h, WeegMain), 0);
  EXPECT_EQ(h.KeysLeft(), 0u);
  for (const std::string& stray : h.strays) ADD_FAILURE() << stray;
  EXPECT_EQ(h.repeats, 0) << "offers passed on though nothing changed";
  // The number fields offered a number pad.
  int numbers = 0;
  for (const KeyTyping t : h.typings) numbers += t == KeyTyping::Number;
  EXPECT_GE(numbers, 4);  // exercise 1's three keys and the game's level
}

TEST_F(KeyOffers, TheScoreListsNameIsOfferedAsAName) {
  // A list whose last place a score of 0 takes: every entry 0 but the first.
  std::vector<uint8_t> list(ScoreFileBytes, 0);
  for (size_t i = 0; i < 12; ++i) list[i * 260 + 2] = 1, list[i * 260 + 3] = 'A';
  list[0] = 50;
  Put("WEEGFILE.DAT", list);
  std::string error;
  // Level 1's first equation solved once (5 points) from 12:00, as the page's
  // game test plays it, the sign turned with the key the fall offers.
  std::string keys = "{Enter}{Enter}4{Enter}{Enter}1{Enter}{wait 100}{Down}{wait 300}{Down}{wait 300}{Down}";
  keys += "{wait 1000}{Left}{wait 300}{End}{wait 3000}{PgDn}{wait 200}{Down}";
  for (int i = 0; i < 5; ++i) keys += "{wait 300}{Down}";
  keys += "{wait 1000}{Right}{wait 300}{End}{wait 5000}{Esc}{wait 8000}Ria{Enter}{wait 3000}x9";
  auto script = host::ParseKeyScript(keys, &error);
  ASSERT_TRUE(script) << error;
  OfferWatchingHost h(std::move(*script), 12LL * 3600 * 1000);
  EXPECT_EQ(RunMachine(h, WeegMain), 0);
  for (const std::string& stray : h.strays) ADD_FAILURE() << stray;
  int names = 0;
  for (const KeyTyping t : h.typings) names += t == KeyTyping::Name;
  EXPECT_EQ(names, 4);  // R, i, a and Enter
  // The name's first key: a character, not a blank, Backspace or Enter.
  const size_t first =
      static_cast<size_t>(std::find(h.typings.begin(), h.typings.end(), KeyTyping::Name) - h.typings.begin());
  ASSERT_LT(first, h.atKey.size());
  for (const unsigned code : {32u, 8u, 13u})
    EXPECT_FALSE(h.atKey[first].test(code)) << code;  // blank, Backspace, Enter
  EXPECT_TRUE(h.atKey[first].test('R'));
  EXPECT_TRUE(h.atKey[first + 1].test(' '));
  EXPECT_EQ(Bytes("WEEGFILE.DAT")[260 + 3], 'R');  // second place, behind the 50
}

// Each read offers what it takes, not every key of its field: a touch key
// that only rings the bell, or does nothing, is not shown.
TEST_F(KeyOffers, EachReadOffersWhatItTakesNotItsFieldsWholeSet) {
  const auto offered = [](const std::bitset<256>& codes, std::string_view keys) {
    std::string out;
    for (const char c : keys) out += codes.test(static_cast<uint8_t>(c)) ? c : '.';
    return out;
  };
  const std::string keys = "\b\r\x1b -";  // Backspace, Enter, Esc, space, minus
  // The welcome screen, then exercise 1's field: empty, after a digit, full
  // (three digits), after Backspace.
  {
    auto script = host::ParseKeyScript("{Enter}{Enter}31{Enter}123{Backspace}", nullptr);
    ASSERT_TRUE(script);
    OfferWatchingHost h(std::move(*script), 12LL * 3600 * 1000);
    RunMachine(h, WeegMain);
    ASSERT_GE(h.atKey.size(), 9u);
    EXPECT_EQ(offered(h.atKey[1], keys + "jJ"), ".\r...jJ") << "the welcome screen: no Esc";
    EXPECT_EQ(offered(h.atKey[5], keys + "5"), "..\x1b.-5") << "an empty field: no Backspace, no Enter";
    EXPECT_EQ(offered(h.atKey[6], keys + "5"), "\b\r\x1b..5") << "after a digit: no minus";
    EXPECT_EQ(offered(h.atKey[8], keys + "5"), "\b\r\x1b...") << "a full field: no digit";
    EXPECT_EQ(offered(h.offers.back(), keys + "5"), "\b\r\x1b..5") << "after Backspace, digits again";
  }
  // Zakreken's level question: a digit first, then Backspace and Enter too.
  {
    auto script = host::ParseKeyScript("{Enter}{Enter}4{Enter}{Enter}", nullptr);
    ASSERT_TRUE(script);
    OfferWatchingHost h(std::move(*script), 12LL * 3600 * 1000);
    RunMachine(h, WeegMain);
    EXPECT_EQ(offered(h.offers.back(), keys + "1"), "..\x1b..1") << "the level, before a digit";
  }
}

}  // namespace
