// The files a headless run (or a replay, or a recorded live session) leaves:
// the screen dump, the tone log, the WAV and the PNG, written the same way
// whichever way the run was made.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/host/options.h"

namespace host {

// Writes each file asked for; on the first that cannot be written, says so
// on stderr (the path escaped) and returns 1, else 0.
int WriteRunFiles(const char* programName, const RunFilePaths& paths, const uint8_t* video, const CursorState& cursor,
                  const std::vector<ToneEvent>& tones, int64_t endMs);

bool ReadWholeFile(const std::string& path, std::string* text);
bool WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace host
