#include "platform/host/headless.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/cp437.h"

namespace host {

HeadlessHost::HeadlessHost(KeyScript script, int64_t startTimeOfDayMs)
    : script_(std::move(script)), startTimeOfDayMs_(startTimeOfDayMs) {}

void HeadlessHost::Present(const uint8_t* video, const CursorState& cursor) {
  cursor_ = cursor;
  // Presents come before every wait, so the last one at or before the moment
  // is what the screen showed then.
  if (snapshotAfterMs_ >= 0 && nextKey_ >= script_.keys.size() &&
      nowMs_ <= lastTakenMs_ + snapshotAfterMs_) {
    std::memcpy(snapshot_, video, sizeof snapshot_);
    snapshotCursor_ = cursor;
    hasSnapshot_ = true;
  }
}

size_t HeadlessHost::KeysLeft() const { return script_.keys.size() - nextKey_; }

int64_t HeadlessHost::NextArrivalMs() const {
  if (nextByte_ > 0) return lastTakenMs_;  // rest of an extended key
  return lastTakenMs_ + script_.keys[nextKey_].waitMs;
}

void HeadlessHost::ScriptRanOut() {
  throw ProgramExit{75, "weeg: the key script ran out at " + std::to_string(nowMs_) +
                            " ms while the program waited for a key"};
}

uint8_t HeadlessHost::ReadKeyByte() {
  if (nextKey_ >= script_.keys.size()) {
    const int64_t endMs = lastTakenMs_ + script_.trailingWaitMs;
    if (nowMs_ < endMs) nowMs_ = endMs;
    ScriptRanOut();
  }
  const int64_t arrival = NextArrivalMs();
  if (nowMs_ < arrival) nowMs_ = arrival;
  const ScriptKey& key = script_.keys[nextKey_];
  const uint8_t byte = key.bytes[nextByte_];
  lastTakenMs_ = nowMs_;
  if (++nextByte_ >= key.bytes.size()) {
    nextByte_ = 0;
    ++nextKey_;
  }
  return byte;
}

bool HeadlessHost::KeyWaiting() {
  if (nextKey_ >= script_.keys.size()) {
    if (nowMs_ < lastTakenMs_ + script_.trailingWaitMs) return false;
    ScriptRanOut();
  }
  return NextArrivalMs() <= nowMs_;
}

void HeadlessHost::Idle() { ++nowMs_; }

void HeadlessHost::Speaker(int frequencyHz) { tones_.push_back(ToneEvent{nowMs_, frequencyHz}); }

void HeadlessHost::Bell() { tones_.push_back(ToneEvent{nowMs_, -1}); }

bool ParseClock(const std::string& text, int64_t* ms) {
  int h = 0, m = 0, s = 0, c = 0;
  char tail = 0;
  const int n = std::sscanf(text.c_str(), "%d:%d:%d.%d%c", &h, &m, &s, &c, &tail);
  if (n < 2 || n > 4 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || c < 0 || c > 99) {
    return false;
  }
  *ms = ((h * 60LL + m) * 60 + s) * 1000 + c * 10;
  return true;
}

std::string ScreenDump(const uint8_t* video, const CursorState& cursor) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) out += Cp437GlyphUtf8(video[(row * 80 + col) * 2]);
    out += '\n';
  }
  out += '\n';
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const uint8_t attr = video[(row * 80 + col) * 2 + 1];
      out += Hex[attr >> 4];
      out += Hex[attr & 15];
    }
    out += '\n';
  }
  out += "cursor " + std::to_string(cursor.column) + " " + std::to_string(cursor.row) +
         (cursor.visible ? " visible\n" : " hidden\n");
  return out;
}

std::string ToneLog(const std::vector<ToneEvent>& tones) {
  std::string out;
  for (const ToneEvent& t : tones) {
    out += std::to_string(t.ms);
    out += t.frequencyHz < 0 ? std::string(" bell") : " " + std::to_string(t.frequencyHz);
    out += '\n';
  }
  return out;
}

}  // namespace host
