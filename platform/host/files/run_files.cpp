/*
 * Writes what a finished run leaves behind, and holds the whole-file read and write helpers.
 * WriteRunFiles takes the screen, tones, WAV and PNG in that order, skips those with an empty path
 * and stops at the first failure, so files written before it stay on disk.
 */
#include "platform/host/files/run_files.h"

#include <fstream>
#include <sstream>

#include "platform/host/audio/speaker_render.h"
#include "platform/host/audio/square_wave.h"
#include "platform/host/message_text.h"
#include "platform/host/pixels/png_file.h"
#include "platform/host/pixels/vga_renderer.h"

namespace host {

bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  // An empty file is a success with empty text: inserting nothing marks only buffer as failed, and
  // the result is judged by in.
  return !in.bad();
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The flush pushes out buffered bytes before the state is read, so a full disk, or an open that
  // failed earlier, shows up as false.
  return static_cast<bool>(out.flush());
}

int WriteRunFiles(const char* programName, const RunFilePaths& paths, const uint8_t* video, const CursorState& cursor,
                  const std::vector<ToneEvent>& tones, int64_t endMs) {
  const auto cannotWrite = [&](const std::string& path) {
    Complain(programName, "cannot write '" + path + "'");
    return 1;
  };
  if (!paths.screenPath.empty() && !WriteWholeFile(paths.screenPath, ScreenDump(video, cursor))) {
    return cannotWrite(paths.screenPath);
  }
  if (!paths.tonesPath.empty() && !WriteWholeFile(paths.tonesPath, ToneLog(tones))) {
    return cannotWrite(paths.tonesPath);
  }
  if (!paths.wavPath.empty()) {
    // The speaker's part of the tone log; the console bell is not the speaker.
    std::vector<SpeakerChange> changes;
    for (const ToneEvent& t : tones) {
      if (t.frequencyHz >= 0) changes.push_back(SpeakerChange{t.ms, t.frequencyHz});
    }
    if (!WriteSpeakerWav(paths.wavPath, changes, endMs, SpeakerSampleRateHz)) return cannotWrite(paths.wavPath);
  }
  if (!paths.pngPath.empty()) {
    // The screen as a VGA shows it in one blink phase.
    VgaRenderer renderer;
    // Both blink flags get the same value, so blinking text and the cursor are shown or hidden
    // together.
    renderer.Render(video, cursor, BlinkPhase{paths.pngPhaseOn, paths.pngPhaseOn});
    if (!WritePng(paths.pngPath, renderer.Pixels(), PixelWidth, PixelHeight)) return cannotWrite(paths.pngPath);
  }
  return 0;
}

}  // namespace host
