// The code page table, key scripts and the headless command line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/cp437.h"
#include "platform/host/headless.h"
#include "platform/host/key_script.h"
#include "platform/host/message_text.h"
#include "tests/score_test_dir.h"
#include "tests/shell_command.h"

// All 256 codes must give different code points and each must lead back to its own code, so no
// character is lost in either direction.
TEST(Cp437, TableIsABijectionWithKnownRows) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(cp).second) << code;
    EXPECT_EQ(UnicodeToCp437(cp), code) << code;
  }
  EXPECT_EQ(Cp437ToUnicode(0xB3), U'│');
  EXPECT_EQ(Cp437ToUnicode(0xC9), U'╔');
  EXPECT_EQ(Cp437ToUnicode(0x01), U'☺');
  EXPECT_EQ(Cp437ToUnicode(0xDB), U'█');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'⌂');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
  // Code 0 is drawn as a blank, although its entry in the table has to differ from that of the
  // space.
  EXPECT_EQ(Cp437GlyphUtf8(0), " ");
  EXPECT_EQ(Utf8ToCp437("één x² ¼½"), "\x82\x82n x\xFD \xAC\xAB");
  // A character the code page lacks becomes a question mark.
  EXPECT_EQ(Utf8ToCp437("€"), "?");
}

namespace {

// Copies a key's bytes into a vector, which can be compared with a list and printed when a check
// fails.
std::vector<uint8_t> Bytes(const host::KeyBytes& key) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < key.size(); ++i) out.push_back(key[i]);
  return out;
}

}  // namespace

// A wait belongs to the key after it; one with no key behind it becomes the trailing wait. Doubled
// braces stand for a single one, so {{x}} is three keys. Names may be in lower case, and the line
// break is no key, which makes eight keys in all.
TEST(KeyScript, NamesWaitsAndBraces) {
  std::string error;
  const auto script = host::ParseKeyScript("a{Enter}{wait 250}{F1}{{x}}\n{wait 40}é{down}{wait 7}", &error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->keys.size(), 8u);
  // Keys without a character give two bytes, a 0 and then the scan code: 59 for F1, 80 for the
  // down arrow. The é is one key, its code page byte 0x82.
  const std::vector<std::vector<uint8_t>> bytes = {{'a'}, {13}, {0, 59}, {'{'}, {'x'}, {'}'}, {0x82}, {0, 80}};
  for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(Bytes(script->keys[i].bytes), bytes[i]) << i;
  EXPECT_EQ(script->keys[2].waitMs, 250);
  EXPECT_EQ(script->keys[6].waitMs, 40);
  EXPECT_EQ(script->trailingWaitMs, 7);
  // A keys file's line breaks count nowhere, not even inside a name.
  const auto wrapped = host::ParseKeyScript("x{En\r\nter}{wait 2\n5}\n", &error);
  ASSERT_TRUE(wrapped) << error;
  ASSERT_EQ(wrapped->keys.size(), 2u);
  EXPECT_EQ(Bytes(wrapped->keys[1].bytes), std::vector<uint8_t>{13});
  // With the line break dropped, the 2 and the 5 join to 25.
  EXPECT_EQ(wrapped->trailingWaitMs, 25);
  // 86400000 ms is a full day, the longest wait allowed; one more is among the refused scripts
  // below.
  const auto day = host::ParseKeyScript("{wait 86400000}", &error);
  ASSERT_TRUE(day) << error;
  EXPECT_EQ(day->trailingWaitMs, 86400000);
  // The last two numbers are the largest 64-bit value and one that does not fit at all. Both must
  // be refused without overflowing on the way.
  for (const char* bad : {"{Enterr}", "{wait x}", "{wait -5}", "{Enter", "}", "€", "{wait 86400001}",
                          "{wait 9223372036854775807}", "{wait 99999999999999999999}"}) {
    EXPECT_FALSE(host::ParseKeyScript(bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

// The result is in milliseconds since midnight: 9:05 is 9 * 3600 + 5 * 60 = 32700 s. Seconds and
// hundredths may be left out, and a single digit after the point means tenths, so .5 is 500 ms.
// Three digits, signs, blanks and anything left over are refused.
TEST(HeadlessClock, StartTimes) {
  struct Case {
    const char* text;
    int64_t ms;  // -1: refused
  };
  const Case cases[] = {
      {"00:00:00.00", 0},
      {"23:59:59.99", 86399990},
      {"9:05", 32700000},
      {"12:00:00.5", 43200500},
      {"12:00:07", 43207000},
      {"24:00:00", -1},
      {"12:60", -1},
      {"12:00:60", -1},
      {"12:00:00.999", -1},
      {"12", -1},
      {"12:", -1},
      {"12:00x", -1},
      {"12:00.50", -1},
      {"-1:00", -1},
      {"+12:00", -1},
      {" 12:00", -1},
      {"12:00:00.", -1},
      {"123:00", -1},
  };
  for (const Case& c : cases) {
    // -7 is no time the parser could give, so a success that writes nothing is caught.
    int64_t ms = -7;
    const bool ok = host::ParseClock(c.text, &ms);
    EXPECT_EQ(ok, c.ms >= 0) << c.text;
    if (ok) {
      EXPECT_EQ(ms, c.ms) << c.text;
    }
  }
}

namespace {

using shell_command::Command;
using shell_command::Shell;
using shell_command::Slurp;

}  // namespace

// Runs the built program through the shell and reads its two output files. The screen file holds
// 25 lines of glyphs, an empty line, 25 lines of attributes and a cursor line; the two loops below
// rely on that order.
TEST(HeadlessCommandLine, ScreenAndTonesFilesAndStatus) {
  const std::string dir = testing::TempDir();
  const std::string screen = dir + "/weeg-screen.txt";
  const std::string tones = dir + "/weeg-tones.txt";
  const Command run = Shell(std::string(WEEG_BINARY) + " --headless --keys '{Enter}j{Esc}x' --clock 09:30:00.00" +
                            " --screen " + screen + " --tones " + tones);
  // 75 is the status of a run whose key script ended before the program did.
  EXPECT_EQ(run.status, 75);
  EXPECT_NE(run.out.find("key script ran out"), std::string::npos) << run.out;

  std::istringstream lines(Slurp(screen));
  std::string line;
  int glyphRows = 0;
  while (std::getline(lines, line) && !line.empty()) {
    ++glyphRows;
    size_t pos = 0, glyphs = 0;
    while (pos < line.size()) {
      // Moves pos past one whole UTF-8 character, so that glyphs are counted and not bytes.
      NextUtf8(line, pos);
      ++glyphs;
    }
    EXPECT_EQ(glyphs, 80u);
  }
  EXPECT_EQ(glyphRows, 25);
  int attrRows = 0;
  while (std::getline(lines, line) && line.rfind("cursor", 0) != 0) {
    ++attrRows;
    // 80 cells with two hex digits each.
    EXPECT_EQ(line.size(), 160u);
    EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  }
  EXPECT_EQ(attrRows, 25);
  // The loop stops with the cursor line still in line; had the file ended without one, this check
  // would fail.
  EXPECT_EQ(line.rfind("cursor ", 0), 0u);
  EXPECT_NE(line.find(" hidden"), std::string::npos);
  // Esc clicks at 600 Hz for 10 ms, then x beeps at 500 Hz for 20 ms.
  std::istringstream toneLines(Slurp(tones));
  std::vector<std::pair<long, int>> events;
  long ms = 0;
  int hz = 0;
  while (toneLines >> ms >> hz) events.emplace_back(ms, hz);
  // Two tones, each with a start and a stop. Reading ends at the first line that does not begin
  // with two numbers.
  ASSERT_EQ(events.size(), 4u) << Slurp(tones);
  EXPECT_EQ(events[0].second, 600);
  EXPECT_EQ(events[1].first - events[0].first, 10);
  EXPECT_EQ(events[2].second, 500);
  EXPECT_EQ(events[3].first - events[2].first, 20);

  // 0 means the program came to its own end, 2 that the command line was refused.
  EXPECT_EQ(Shell(std::string(WEEG_BINARY) + " --headless --keys '{Enter}{Enter}9'").status, 0);
  EXPECT_EQ(Shell(std::string(WEEG_BINARY) + " --headless --keys '{Bogus}'").status, 2);
  EXPECT_EQ(Shell(std::string(WEEG_BINARY) + " --headless --clock 25:00").status, 2);
  EXPECT_EQ(Shell(std::string(WEEG_BINARY) + " --frobnicate").status, 2);
  const Command help = Shell(std::string(WEEG_BINARY) + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  EXPECT_EQ(Shell(std::string(WEEG_BINARY) + " --version").out.rfind("weeg ", 0), 0u);
}

TEST(HeadlessCommandLine, AScriptRunningOutNamesTheProgramItRan) {
  // x is no answer to the question, so weegcln waits on and leaves the list alone.
  // Recorded too: the journal's own headless run.
  const std::string journal = testing::TempDir() + "/weegcln-ran-out.weeglog";
  for (const std::string& more : {std::string(), " --record " + journal}) {
    const Command run = Shell(std::string(WEEGCLN_BINARY) + " --headless --keys x" + more);
    EXPECT_EQ(run.status, 75) << more;
    // Found at position 0: the message has to begin with the program's name.
    EXPECT_EQ(run.out.rfind("weegcln: the key script ran out", 0), 0u) << more << run.out;
  }
}

TEST(HeadlessCommandLine, TrailingWaitAndBellInToneLog) {
  const std::string tones = testing::TempDir() + "/weeg-bell.txt";
  // Esc on the welcome screen rings the console bell; the run then waits 300 ms more.
  const Command run = Shell(std::string(WEEG_BINARY) + " --headless --keys '{Enter}{Esc}{wait 300}' --tones " + tones);
  EXPECT_EQ(run.status, 75);
  const std::string log = Slurp(tones);
  // A bell has no frequency, so the log holds the word instead of a number.
  EXPECT_NE(log.find(" bell"), std::string::npos) << log;
  EXPECT_NE(run.out.find("ran out"), std::string::npos);
}

// 43200000 ms is half a day, so two such waits just reach the limit on their sum. The size limit
// counts bytes, including line breaks that give no key.
TEST(KeyScript, SizeAndTotalWaitLimits) {
  std::string error;
  struct Case {
    std::string script;
    bool accepted;
  };
  const Case cases[] = {
      {"{wait 43200000}a{wait 43200000}", true},   // a day in all
      {"{wait 43200000}a{wait 43200001}", false},  // a millisecond more
      {"a{wait 86400000}{wait 1}", false},         // the trailing wait counts too
      {std::string(host::MaxKeyScriptBytes, '\n'), true},
      {std::string(host::MaxKeyScriptBytes + 1, '\n'), false},
  };
  for (const Case& c : cases) {
    // The script is cut to 40 characters for the failure message, since the longest ones run to 16
    // MB.
    EXPECT_EQ(host::ParseKeyScript(c.script, &error).has_value(), c.accepted) << c.script.substr(0, 40);
  }
  std::string days;
  // Each wait is within the limit for a single one; only the sum of twenty goes over it.
  for (int i = 0; i < 20; ++i) days += "{wait 86400000}";
  EXPECT_FALSE(host::ParseKeyScript(days, &error));
  EXPECT_NE(error.find("more than a day"), std::string::npos) << error;
}

// Control bytes turn into visible escapes while valid UTF-8 text stays as it is. The bytes listed
// as not UTF-8 are an overlong form, a surrogate and a character cut short. The literals before
// 31m are split because the hex escape would otherwise swallow the digits, and the nul case gives
// its length because a plain C string would end at the nul.
TEST(MessageText, ControlBytesAreEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, één €", "plain text, één €"},
      {"\x1b]52;c;aGk=\x07", "\\e]52;c;aGk=\\a"},
      {"\x1b[2J\r\n\t\b", "\\e[2J\\r\\n\\t\\b"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"\x9b"
       "31m",
       "\\x9b31m"},  // a lone C1 byte (CSI on 8-bit terminals)
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},                                                            // the same control as UTF-8
      {"\xc2\xa0", "\xc2\xa0"},                                                     // no-break space is text
      {"\xc0\xaf \xed\xa0\x80 \xe2\x82", "\\xc0\\xaf \\xed\\xa0\\x80 \\xe2\\x82"},  // not UTF-8
      {"a\\e", "a\\\\e"},  // a typed backslash cannot pass for an escape
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(host::EscapeForMessage(text), shown) << shown;
}

namespace {

// These messages are ASCII: any other byte but a line break could steer
// the terminal they are shown on.
bool HasControlBytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto byte = static_cast<uint8_t>(ch);
    return byte != '\n' && (byte < 0x20 || byte >= 0x7F);
  });
}

}  // namespace

// The arguments hold real control bytes, and the message must show them as escapes. Key names are
// put in lower case before they are shown, which is why aGk= comes back as agk=.
TEST(HeadlessCommandLine, EchoedTextCannotSteerTheTerminal) {
  const std::string weeg = WEEG_BINARY;
  struct Case {
    std::string arguments;  // for sh, in $'...' quotes
    std::string shown;      // what the message shows of them
  };
  const Case cases[] = {
      {"--headless --keys $'{\\e]52;c;aGk=\\a}'", "{\\e]52;c;agk=\\a}"},
      {"$'--x\\e[2J\\x9b'", "'--x\\e[2J\\x9b'"},
      {"--headless --keys-file $'no\\e]0;title\\a'", "'no\\e]0;title\\a'"},
      {"--headless --keys $'\\a'", "'\\a'"},
  };
  for (const Case& c : cases) {
    // bash is called by name because a plain sh need not know $'...'. Within the outer double
    // quotes these stay as typed, so the inner bash makes the bytes.
    const Command run = Shell("bash -c \"" + weeg + " " + c.arguments + "\"");
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_FALSE(HasControlBytes(run.out)) << run.out;
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
  }
}

namespace {

class HeadlessLimits : public ScoreDirTest {};

}  // namespace

TEST_F(HeadlessLimits, HugeOrEndlessKeyFilesAndLongWaitsAreRefused) {
  const std::string weeg = WEEG_BINARY;
  Put("exact.txt", std::vector<uint8_t>(host::MaxKeyScriptBytes, '\n'));
  Put("over.txt", std::vector<uint8_t>(host::MaxKeyScriptBytes + 1, '\n'));
  std::string days;
  for (int i = 0; i < 20; ++i) days += "{wait 86400000}";
  struct Case {
    std::string arguments;
    int status;
    std::string says;
  };
  // exact.txt is at the limit and holds only line breaks, so it is accepted and runs out at once.
  // /dev/zero never ends, so the reader has to stop by the bytes it has read and cannot go by a
  // file size.
  const Case cases[] = {
      {"--keys-file exact.txt", 75, "ran out"},  // no keys at all, but not too many bytes
      {"--keys-file over.txt", 2, "'over.txt' is larger than 16 MB"},
      {"--keys-file /dev/zero", 2, "'/dev/zero' is larger than 16 MB"},
      {"--keys-file .", 2, "'.' is a folder"},
      {"--keys-file missing.txt", 2, "cannot read key file 'missing.txt'"},
      {"--keys '" + days + "'", 2, "waits add up to more than a day"},
  };
  for (const Case& c : cases) {
    const Command run = Shell(weeg + " --headless " + c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    // One line break in all: the refusal is a single line, with no usage text after it.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  }
}

namespace {

class HelpExamples : public ScoreDirTest {};

// The example line of a program's --help, run with the program's own path.
std::string ExampleCommand(const std::string& help, const std::string& binary, const std::string& name) {
  // The help text must keep this layout: the heading, then the command on the next line after two
  // spaces.
  const std::string head = "Example:\n  " + name + " ";
  const size_t at = help.find(head);
  // Without an example the result is empty, which the caller's ASSERT reports along with the help
  // text.
  if (at == std::string::npos) return "";
  const size_t from = at + head.size();
  // Takes the rest of that line and puts the binary's path in place of the bare name, so the
  // example runs the program under test.
  return binary + " " + help.substr(from, help.find('\n', from) - from);
}

}  // namespace

TEST_F(HelpExamples, EachRunsHeadlessToItsEndAndLeavesTheScoreListAlone) {
  std::vector<uint8_t> list(ScoreFileBytes);
  // Bytes that vary, 0, 7, 14 and on past 255 back to 3, so that a list rewritten or emptied by an
  // example would differ.
  for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<uint8_t>(i * 7);
  Put("WEEGFILE.DAT", list);
  const std::pair<std::string, std::string> programs[] = {{WEEG_BINARY, "weeg"}, {WEEGCLN_BINARY, "weegcln"}};
  std::string helps[2];
  for (int i = 0; i < 2; ++i) {
    const auto& [binary, name] = programs[i];
    const Command help = Shell(binary + " --help");
    EXPECT_EQ(help.status, 0);
    helps[i] = help.out;
    const std::string example = ExampleCommand(help.out, binary, name);
    ASSERT_FALSE(example.empty()) << help.out;
    const Command run = Shell(example);
    EXPECT_EQ(run.status, 0) << example << "\n" << run.out;
    // Compared after each example, since either program could write the list.
    EXPECT_EQ(Bytes("WEEGFILE.DAT"), list) << example;
    EXPECT_EQ(Shell(binary + " --version").out, name + " 1.01\n");
  }
  // Each program tells of its own keys; weegcln's help has none of weeg's.
  EXPECT_NE(helps[0].find("F1 (or ;)"), std::string::npos);
  // The same text must be in one help and absent from the other, so a help shared by both programs
  // would fail here.
  EXPECT_EQ(helps[1].find("F1 (or ;)"), std::string::npos);
  EXPECT_EQ(helps[1].find("{Enter}{Enter}9"), std::string::npos);
  EXPECT_NE(helps[1].find("N or Esc"), std::string::npos);
}

TEST_F(HeadlessLimits, AWritePastTheFileSizeLimitIsAnErrorNotADeath) {
  // Killed by SIGXFSZ the reset would end with 153 and leave its temporary file.
  const Command run = Shell("ulimit -f 1; " + std::string(WEEGCLN_BINARY) + " --headless --keys 'j{wait 3000}x'");
  // The shell reports a death by signal as 128 plus its number, and SIGXFSZ is 25, hence the 153
  // above. A status of 101 shows that the program lived on to report the failed write.
  EXPECT_EQ(run.status, 101) << run.out;
  EXPECT_NE(run.out.find("101"), std::string::npos) << run.out;
  // No name may be left in the folder, neither a half-written list nor the temporary file.
  EXPECT_EQ(Names(), std::vector<std::string>{}) << run.out;
}
