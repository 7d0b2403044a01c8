// weeg --window and weegcln --window on a virtual X server: keys typed
// with xdotool, the window read back and compared with the renderer's
// picture of the same screen, and the ways out (the program's own exit, the
// window closed) with their exit status. Skipped where Xvfb, xdotool or
// ImageMagick's import is not installed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/pixels/png_file.h"
#include "platform/host/pixels/vga_renderer.h"
#include "platform/host/window/window_host.h"
#include "platform/machine.h"
#include "tests/harness.h"
#include "tests/shell_command.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define WEEG_LEAK_CHECK_OFF __lsan::ScopedDisabler noLeakCheck
#else
#define WEEG_LEAK_CHECK_OFF
#endif

namespace {

namespace fs = std::filesystem;

// The waits below are for states (a window there, a picture shown, an
// exit); their limit only stops a test whose window never comes. A server,
// a window and a sanitized program on a machine whose every core is busy
// may take many seconds, so it is generous.
constexpr int WindowLimitMs = 60000;
const std::string WindowLimitS = std::to_string(WindowLimitMs / 1000);

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

bool Installed(const char* program) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    if (access((std::string(dir) + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs a shell command; its exit status and output.
int Shell(const std::string& command, std::string* out = nullptr) {
  const shell_command::Command run = shell_command::Shell(command);
  if (out != nullptr) *out = run.out;
  return run.status;
}

// A child process with extra environment variables, in a directory.
struct Child {
  pid_t pid = -1;
  int status = -1;

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
             const std::string& stderrPath) {
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      if (chdir(dir.c_str()) != 0) _exit(126);
      std::FILE* in = std::freopen("/dev/null", "r", stdin);
      std::FILE* err = std::freopen(stderrPath.c_str(), "w", stderr);
      if (in == nullptr || err == nullptr) _exit(126);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    return true;
  }
  // Whether it has ended (its status taken).
  bool Ended() {
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) pid = -1;
    return pid <= 0;
  }
  // Waits at most ms for the exit; false (and the child killed) if it did not come.
  bool WaitExit(int ms) {
    const int64_t end = NowMs() + ms;
    while (NowMs() < end) {
      const pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        pid = -1;
        return true;
      }
      poll(nullptr, 0, 10);
    }
    Kill();
    return false;
  }
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
  }
  ~Child() { Kill(); }
};

using shell_command::Slurp;

class WindowXvfb : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!Installed(tool))
        GTEST_SKIP() << tool << " is not installed: the window test needs Xvfb, xdotool and ImageMagick";
    }
    std::string pattern = (fs::temp_directory_path() / "weeg-window-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    StartServer();
  }

  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // Xvfb picks a free display number itself and tells it through a pipe.
  void StartServer() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
      (void)quiet;
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    while (poll(&p, 1, WindowLimitMs) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
  }

  std::vector<std::string> Env() const {
    // The X and desktop-bus libraries SDL loads keep some memory to the end
    // (and are unloaded before a sanitized build's leak check, so that no
    // suppression can name them): no leak check in the window's process.
    return {"DISPLAY=" + display_, "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
            "ASAN_OPTIONS=detect_leaks=0"};
  }

  std::string X(const std::string& command, std::string* out = nullptr) const {
    std::string text;
    const int status = Shell("DISPLAY=" + display_ + " " + command, &text);
    if (out != nullptr) *out = text;
    return status == 0 ? text : std::string();
  }

  // The window's id once it is there.
  std::string FindWindow(const std::string& title) const {
    std::string id = X("timeout " + WindowLimitS + " xdotool search --sync --name '^" + title + "$'");
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    if (id.find('\n') != std::string::npos) id.erase(id.find('\n'));
    return id;
  }

  // The window's content as RGBA pixels.
  bool ReadWindow(const std::string& id, std::vector<uint8_t>* rgba, int* width, int* height) const {
    const std::string path = dir_ + "/window.png";
    fs::remove(path);
    X("timeout " + WindowLimitS + " import -window " + id + " png:" + path);  // import waits for a window that has gone
    return host::DecodePng(Slurp(path), rgba, width, height);
  }

  std::string dir_;
  std::string display_;
  pid_t server_ = -1;
};

uint32_t Rgb(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

// Pixels of the cells on a blue background (the menu's box and its bar;
// the starry sky around them is random) that differ from the renderer's
// picture scaled by 2.
int MenuMismatches(const std::vector<uint8_t>& window, int width, const HeadlessRun& menu) {
  host::VgaRenderer renderer;
  renderer.Render(menu.video, menu.cursor, host::BlinkPhase{});
  const uint8_t* want = renderer.Pixels();
  int wrong = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (((menu.Attr(column, row) >> 4) & 7) != 1) continue;
      for (int y = (row - 1) * 16; y < row * 16; ++y) {
        for (int x = (column - 1) * 9; x < column * 9; ++x) {
          const uint32_t expected = Rgb(want + (static_cast<size_t>(y) * host::PixelWidth + x) * 4);
          for (int d = 0; d < 2; ++d) {
            const size_t at = (static_cast<size_t>(2 * y + d) * width + 2 * x + d) * 4;
            if (Rgb(&window[at]) != expected) ++wrong;
          }
        }
      }
    }
  }
  return wrong;
}

TEST_F(WindowXvfb, MainMenuIsTheRenderersPictureAtTwiceItsSizeAndNineEnds) {
  Child weeg;
  const std::string errors = dir_ + "/stderr.txt";
  ASSERT_TRUE(weeg.Start({WEEG_BINARY, "--window"}, Env(), dir_, errors));
  const std::string id = FindWindow("WEEG");
  ASSERT_FALSE(id.empty()) << Slurp(errors);
  X("xdotool key --window " + id + " Return Return");

  const HeadlessRun menu = RunWeeg(ToMenu(false));
  ASSERT_TRUE(menu.Shows("Kies een mogelijkheid."));
  std::vector<uint8_t> window;
  int width = 0, height = 0, wrong = -1;
  // The menu comes once the intro has run: look until it is there.
  for (const int64_t end = NowMs() + WindowLimitMs; NowMs() < end;) {
    if (ReadWindow(id, &window, &width, &height) && width == 2 * host::PixelWidth && height == 2 * host::PixelHeight) {
      wrong = MenuMismatches(window, width, menu);
      if (wrong == 0) break;
    }
    poll(nullptr, 0, 50);
  }
  EXPECT_EQ(width, 1440);
  EXPECT_EQ(height, 800);
  EXPECT_EQ(wrong, 0) << "pixels of the menu's box unlike the renderer's";

  X("xdotool key --window " + id + " 9");
  ASSERT_TRUE(weeg.WaitExit(WindowLimitMs)) << "weeg did not end on 9";
  ASSERT_TRUE(WIFEXITED(weeg.status));
  EXPECT_EQ(WEXITSTATUS(weeg.status), 0);
  EXPECT_EQ(Slurp(errors), "");
}

// The share of the window's pixels in one colour.
double Share(const std::vector<uint8_t>& window, uint32_t rgb) {
  size_t n = 0;
  for (size_t at = 0; at + 4 <= window.size(); at += 4) n += Rgb(&window[at]) == rgb;
  return window.empty() ? 0 : static_cast<double>(n) * 4 / static_cast<double>(window.size());
}

// A Chromebook's screen, 1366 x 768, in the 4:3 look: the picture as high as
// the window, 1024 wide, centred in black, scaled smoothly (so colours
// between the VGA's sixteen show at the cells' edges).
TEST_F(WindowXvfb, FourThreeLookFillsAChromebooksHeightSmoothly) {
  Child weeg;
  const std::string errors = dir_ + "/stderr.txt";
  ASSERT_TRUE(weeg.Start({WEEG_BINARY, "--window", "--aspect", "4:3"}, Env(), dir_, errors));
  const std::string id = FindWindow("WEEG");
  ASSERT_FALSE(id.empty()) << Slurp(errors);
  X("xdotool windowmove " + id + " 0 0 windowsize " + id + " 1366 768");
  std::vector<uint8_t> window;
  int width = 0, height = 0;
  const auto at = [&](int x, int y) { return Rgb(&window[(static_cast<size_t>(y) * width + x) * 4]); };
  const auto await = [&](auto seen) {
    for (const int64_t end = NowMs() + 8000; NowMs() < end; poll(nullptr, 0, 50)) {
      if (ReadWindow(id, &window, &width, &height) && width == 1366 && height == 768 && seen()) return true;
    }
    return false;
  };
  // The intro's blue, 4:3 in black.
  ASSERT_TRUE(await([&] { return at(100, 384) == 0 && at(683, 384) == 0x0000AA; }))
      << "no intro in the 4:3 placement: " << width << "x" << height << " " << Slurp(errors);
  X("xdotool key --window " + id + " Return Return");
  // The menu: its box's blue (a blank cell, 20, 7), the sky around.
  const int boxX = 171 + (19 * 9 + 4) * 1024 / 720, boxY = (6 * 16 + 8) * 768 / 400;
  ASSERT_TRUE(await([&] { return at(boxX, boxY) == 0x0000AA && Share(window, 0x0000AA) < 0.6; }))
      << "no menu in the 4:3 placement " << Slurp(errors);
  for (const int y : {0, 384, 767}) {
    EXPECT_EQ(at(100, y), 0u) << "black left of the picture";
    EXPECT_EQ(at(1266, y), 0u) << "black right of the picture";
  }
  const std::vector<uint32_t> vga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                     0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  int between = 0;
  // The row through the menu's title: yellow letters on blue.
  const int titleY = (6 * 16 + 8) * 768 / 400 + 1 * 768 / 25 * 2;
  for (int x = 171; x < 1195; ++x) between += std::find(vga.begin(), vga.end(), at(x, titleY)) == vga.end();
  EXPECT_GT(between, 0) << "no smoothed edges in a row of the menu";
  X("xdotool key --window " + id + " 9");
  ASSERT_TRUE(weeg.WaitExit(5000)) << "weeg did not end on 9";
  EXPECT_EQ(WEXITSTATUS(weeg.status), 0);
}

// With sound on the speaker is opened at the first tone and closed at the
// end, with SDL's audio thread still running: the end must be as clean as
// without sound. The dummy driver picks a buffer size of its own, which is
// where closing once tripped over a corrupted heap.
TEST_F(WindowXvfb, GameTitleWithSoundOnThenNineEndsCleanly) {
  Child weeg;
  const std::string errors = dir_ + "/stderr.txt";
  ASSERT_TRUE(weeg.Start({WEEG_BINARY, "--window"}, Env(), dir_, errors));
  const std::string id = FindWindow("WEEG");
  ASSERT_FALSE(id.empty()) << Slurp(errors);
  std::vector<uint8_t> window;
  int width = 0, height = 0;
  // Looks until the window shows what seen() recognises; false at once
  // when weeg has ended.
  const auto await = [&](auto seen) {
    for (const int64_t end = NowMs() + WindowLimitMs; NowMs() < end && !weeg.Ended(); poll(nullptr, 0, 50)) {
      if (ReadWindow(id, &window, &width, &height) && seen()) return true;
    }
    return false;
  };
  const HeadlessRun menu = RunWeeg(ToMenu(true));
  ASSERT_TRUE(menu.Shows("Kies een mogelijkheid."));
  const auto atMenu = [&] { return width == 2 * host::PixelWidth && MenuMismatches(window, width, menu) == 0; };
  X("xdotool key --window " + id + " Return j");
  ASSERT_TRUE(await(atMenu)) << "no menu: " << Slurp(errors);
  X("xdotool key --window " + id + " 4");
  ASSERT_TRUE(await([&] { return Share(window, 0x5555FF) > 0.02; })) << "no splash of the game: " << Slurp(errors);
  // The title screen's brick wall, its letters sounding as they come.
  X("xdotool key --window " + id + " Return");
  ASSERT_TRUE(await([&] { return Share(window, 0xAA0000) > 0.3; })) << "no title screen: " << Slurp(errors);
  // X, typed while the title's letters still come, waits its turn and
  // leaves the game once they are all there.
  X("xdotool key --window " + id + " x");
  ASSERT_TRUE(await(atMenu)) << "x did not leave the game: " << Slurp(errors);
  X("xdotool key --window " + id + " 9");
  ASSERT_TRUE(weeg.Ended() || weeg.WaitExit(WindowLimitMs)) << "weeg did not end on 9";
  ASSERT_TRUE(WIFEXITED(weeg.status)) << "signal " << WTERMSIG(weeg.status) << ": " << Slurp(errors);
  EXPECT_EQ(WEXITSTATUS(weeg.status), 0);
  EXPECT_EQ(Slurp(errors), "");
}

TEST_F(WindowXvfb, WeegclnStartedFromADesktopClosedAtItsQuestionLeavesTheListAlone) {
  // No terminal but a display: the window, without asking. SIGTERM keeps
  // its meaning (the shell sees 128 + 15), as in the terminal.
  const std::string list(3000, 'x');
  std::ofstream(dir_ + "/WEEGFILE.DAT", std::ios::binary) << list;
  Child weegcln;
  const std::string errors = dir_ + "/stderr.txt";
  ASSERT_TRUE(weegcln.Start({WEEGCLN_BINARY}, Env(), dir_, errors));
  const std::string id = FindWindow("WEEGCLN");
  ASSERT_FALSE(id.empty()) << Slurp(errors);
  std::vector<uint8_t> window;
  int width = 0, height = 0;
  ASSERT_TRUE(ReadWindow(id, &window, &width, &height));
  kill(weegcln.pid, SIGTERM);
  ASSERT_TRUE(weegcln.WaitExit(WindowLimitMs)) << "weegcln did not end when closed";
  ASSERT_TRUE(WIFSIGNALED(weegcln.status));
  EXPECT_EQ(WTERMSIG(weegcln.status), SIGTERM);
  EXPECT_EQ(Slurp(dir_ + "/WEEGFILE.DAT"), list);
  EXPECT_EQ(Slurp(errors), "");
}

// Closed from outside, the window ends the program as its close button
// does (status 0, nothing said), not through Xlib's handlers (status 1 and
// an "X Error" on stderr): destroyed by another client, or the X server
// killed, while the screen waits for a key and while it is minimised.
TEST_F(WindowXvfb, AWindowClosedFromOutsideEndsAsItsCloseButtonDoes) {
  struct Case {
    const char* name;
    bool minimised;
    bool killServer;
  } const cases[] = {
      {"xdotool windowclose", false, false},
      {"X server killed", false, true},
      {"X server killed while minimised", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (server_ <= 0) StartServer();
    Child weeg;
    const std::string errors = dir_ + "/stderr.txt";
    ASSERT_TRUE(weeg.Start({WEEG_BINARY, "--window"}, Env(), dir_, errors));
    const std::string id = FindWindow("WEEG");
    ASSERT_FALSE(id.empty()) << Slurp(errors);
    std::vector<uint8_t> window;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadWindow(id, &window, &width, &height));  // drawn: the program waits for a key
    if (c.minimised) X("xdotool windowunmap --sync " + id);
    if (c.killServer) {
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
      server_ = 0;
    } else {
      X("xdotool windowclose " + id);
    }
    ASSERT_TRUE(weeg.WaitExit(5000)) << "weeg did not end: " << Slurp(errors);
    ASSERT_TRUE(WIFEXITED(weeg.status)) << "signal " << WTERMSIG(weeg.status);
    EXPECT_EQ(WEXITSTATUS(weeg.status), 0);
    EXPECT_EQ(Slurp(errors), "");
  }
}

// A program that polls the clock and the keyboard, as the game's fall
// does, for a second of its own time: how long that took on the steady
// clock, and the largest step its clock made between two passes.
int64_t PollWallMs = 0, PollLargestStepMs = 0;
int PollTheClock() {
  const auto programMs = [] {
    const TimeOfDay t = GetTimeOfDay();
    return (((t.hour * 60LL + t.minute) * 60 + t.second) * 100 + t.hundredth) * 10;
  };
  PutScreenChar(1, 1, 'x');
  const int64_t start = programMs(), wall0 = NowMs();
  PollLargestStepMs = 0;
  for (int64_t last = start, now = start; now - start < 1000; last = now) {
    if (KeyPressed()) ReadKey();
    IdleWait();
    now = programMs();
    PollLargestStepMs = std::max(PollLargestStepMs, now - last);
  }
  PollWallMs = NowMs() - wall0;
  return 0;
}

TEST_F(WindowXvfb, MinimisedTheProgramWaitsAndItsClockStandsStill) {
  // The game punishes a pass that came over 100 ms late (a machine held
  // up); a window minimised (unmapped here) for 1.5 s must hold the program
  // with its clock, not let the clock jump. The bounds leave room for a
  // busy test machine.
  const std::string frames = dir_ + "/frames.log";
  setenv("DISPLAY", display_.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("WEEG_WINDOW_FRAME_LOG", frames.c_str(), 1);
  std::string trouble;
  std::thread pupil([&] {
    const std::string id = FindWindow("WEEGTEST");
    if (id.empty()) return void(trouble = "no window");
    for (const int64_t end = NowMs() + WindowLimitMs; Slurp(frames).find("present") == std::string::npos;
         poll(nullptr, 0, 2)) {
      if (NowMs() > end) return void(trouble = "nothing shown");
    }
    X("xdotool windowunmap " + id);
    poll(nullptr, 0, 1500);
    X("xdotool windowmap " + id);
  });
  int status = -1;
  {
    WEEG_LEAK_CHECK_OFF;  // what the X libraries keep
    status = host::RunInWindow({"weegtest", "", PollTheClock});
  }
  pupil.join();
  unsetenv("WEEG_WINDOW_FRAME_LOG");
  ASSERT_EQ(trouble, "");
  EXPECT_EQ(status, 0);
  EXPECT_GE(PollWallMs, 2200) << "the program went on while minimised";
  EXPECT_LT(PollLargestStepMs, 700) << "the clock jumped over the time minimised";
  if (HasFailure()) std::printf("the window's log:\n%s", Slurp(frames).c_str());
}

TEST(WindowChoice, NoTerminalAndNoDisplayIsOneLineAndStatusOne) {
  const std::string bare = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 ";
  const struct {
    std::string options;
    std::string says;
  } cases[] = {
      {"", "no terminal and no display"},
      {"--window", "cannot open a window"},
      {"--terminal", "needs a terminal"},
  };
  for (const auto& c : cases) {
    std::string out;
    const int status = Shell(bare + WEEG_BINARY + " " + c.options + " </dev/null", &out);
    EXPECT_EQ(status, 1) << c.options << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.options << ": " << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << c.options << ": more than one line: " << out;
  }
}

// Nothing forced: SDL would fall back to its offscreen driver, and a window
// nobody can see would wait for keys that never come.
TEST(WindowChoice, NoDisplayIsNoWindowWhateverDriverSdlFallsBackTo) {
  const std::string runtime = testing::TempDir();  // no Wayland socket there
  std::string out;
  const int status = Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR=" + runtime +
                               " timeout 20 " + WEEG_BINARY + " --window </dev/null",
                           &out);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("cannot open a window"), std::string::npos) << out;
}

TEST(WindowChoice, OptionsThatDoNotGoTogether) {
  for (const std::string options : {"--window --terminal", "--terminal --window", "--headless --window"}) {
    std::string out;
    EXPECT_EQ(Shell(std::string(WEEG_BINARY) + " " + options + " </dev/null", &out), 2) << options << ": " << out;
  }
}

}  // namespace
