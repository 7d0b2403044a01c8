/*
 * Moves a virtual clock forward instead of sleeping: key reads, delays and idle calls add to
 * nowMs_. Scripted keys come due relative to lastTakenMs_, the moment the last key byte was taken,
 * so a slow program pushes later keys back. Once the keys and the trailing wait are used up,
 * asking for a key throws ProgramExit. The free functions turn a clock text into milliseconds, and
 * the screen and tones into text.
 */
#include "platform/host/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/cp437.h"

namespace host {

HeadlessHost::HeadlessHost(KeyScript script, int64_t startTimeOfDayMs, std::string programName)
    : script_(std::move(script)), programName_(std::move(programName)), startTimeOfDayMs_(startTimeOfDayMs) {}

void HeadlessHost::Present(const uint8_t* video, const CursorState& cursor) {
  cursor_ = cursor;
  // Presents come before every wait, so the last one at or before the moment
  // is what the screen showed then.
  if (snapshotAfterMs_ >= 0 && nextKey_ >= script_.keys.size() && nowMs_ <= lastTakenMs_ + snapshotAfterMs_) {
    // Later presents inside the window overwrite this copy, so the last one wins. Nothing is kept
    // while script keys remain.
    std::memcpy(snapshot_, video, sizeof snapshot_);
    snapshotCursor_ = cursor;
    hasSnapshot_ = true;
  }
}

size_t HeadlessHost::KeysLeft() const { return script_.keys.size() - nextKey_; }

// Needs nextKey_ to be in range, so callers check for the script's end first. A key taken at 500
// ms followed by a wait of 200 gives 700.
int64_t HeadlessHost::NextArrivalMs() const {
  if (nextByte_ > 0) return lastTakenMs_;  // rest of an extended key
  return lastTakenMs_ + script_.keys[nextKey_].waitMs;
}

void HeadlessHost::ScriptRanOut() {
  throw ProgramExit{75, programName_ + ": the key script ran out at " + std::to_string(nowMs_) +
                            " ms while the program waited for a key"};
}

// Jumps the clock to the key's arrival, or leaves it alone if the key is already due. Hands out
// one byte a call.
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
  // The key counts as taken only after its last byte, so KeysLeft still includes a half-read
  // extended key.
  if (++nextByte_ >= key.bytes.size()) {
    nextByte_ = 0;
    ++nextKey_;
  }
  return byte;
}

// Not a pure query: once the trailing wait has passed it throws, which ends a program that polls
// forever.
bool HeadlessHost::KeyWaiting() {
  if (nextKey_ >= script_.keys.size()) {
    if (nowMs_ < lastTakenMs_ + script_.trailingWaitMs) return false;
    ScriptRanOut();
  }
  return NextArrivalMs() <= nowMs_;
}

void HeadlessHost::Idle() { ++nowMs_; }

// Straight to the first moment a poll could see something new: the clock's
// next reading, the next key's arrival or the script's end.
void HeadlessHost::IdleUntil(int64_t untilMs) {
  int64_t toMs = untilMs;
  const int64_t nextMs = nextKey_ < script_.keys.size() ? NextArrivalMs() : lastTakenMs_ + script_.trailingWaitMs;
  // A key that is already due must not hold the clock back. At 100 ms with untilMs 150, a key due
  // at 120 stops at 120, one due at 90 is ignored.
  if (nextMs > nowMs_) toMs = std::min(toMs, nextMs);
  // At least one millisecond passes, even if untilMs is already behind, so a polling loop cannot
  // stand still.
  nowMs_ = std::max(nowMs_ + 1, toMs);
}

void HeadlessHost::Speaker(int frequencyHz) { tones_.push_back(ToneEvent{nowMs_, frequencyHz}); }

void HeadlessHost::Bell() { tones_.push_back(ToneEvent{nowMs_, -1}); }

// Leaves *ms untouched on failure. "8:05" gives 29100000.
bool ParseClock(const std::string& text, int64_t* ms) {
  // Digits only, one or two a field, nothing after; signs, blanks and
  // trailing text are refused rather than half read.
  int fields[3] = {0, 0, 0};
  int hundredths = 0;
  size_t pos = 0;
  const auto digits = [&](int* value, int* count) {
    *value = 0;
    *count = 0;
    // A third digit stays unread and fails a later check, so "123:00" is refused.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && *count < 2) {
      *value = *value * 10 + (text[pos++] - '0');
      ++*count;
    }
    return *count > 0;
  };
  int count = 0, parsed = 0;
  while (parsed < 3) {
    if (!digits(&fields[parsed], &count)) return false;
    ++parsed;
    if (pos == text.size() || text[pos] != ':' || parsed == 3) break;
    ++pos;
  }
  if (parsed < 2) return false;
  if (parsed == 3 && pos < text.size() && text[pos] == '.') {
    ++pos;
    if (!digits(&hundredths, &count)) return false;
    if (count == 1) hundredths *= 10;  // a decimal fraction: .4 is 40 hundredths
  }
  if (pos != text.size()) return false;
  const int h = fields[0], m = fields[1], s = fields[2];
  if (h > 23 || m > 59 || s > 59) return false;
  *ms = ((h * 60LL + m) * 60 + s) * 1000 + hundredths * 10;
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
      // High four bits first: 0x1F is written as 1F.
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
    out += ' ';
    out += t.frequencyHz < 0 ? std::string("bell") : std::to_string(t.frequencyHz);
    out += '\n';
  }
  return out;
}

}  // namespace host
