#include "platform/host/terminal/key_decoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/host/utf8.h"

namespace host {
namespace {

constexpr char Esc = 0x1B;
// Stands for a byte that is no character; code page 437 has no glyph for
// it, so it becomes the key nobody allows.
constexpr char32_t Undecodable = 0xFFFD;

iconv_t Closed() { return reinterpret_cast<iconv_t>(-1); }

}  // namespace

// Compares without case, hyphens and underscores, so "utf-8" and "UTF_8" both reduce to "UTF8".
bool IsUtf8Charset(const std::string& charset) {
  std::string plain;
  for (const char c : charset) {
    if (c != '-' && c != '_') plain += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return plain == "UTF8";
}

std::string TerminalCharset(bool localeSet, const char* codeset, const char* localeName) {
  if (localeSet && codeset != nullptr && *codeset != '\0') return codeset;
  // "xx_YY.CHARSET@modifier": only a plain name goes to iconv.
  const char* dot = localeName == nullptr ? nullptr : std::strchr(localeName, '.');
  if (dot != nullptr) {
    std::string name;
    for (const char* p = dot + 1; *p != '\0' && *p != '@'; ++p) {
      const char c = *p;
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == ':';
      if (!plain || name.size() >= 32) return "ANSI_X3.4-1968";
      name += c;
    }
    if (IsUtf8Charset(name)) return "UTF-8";
    const iconv_t probe = name.empty() ? Closed() : iconv_open("UTF-32LE", name.c_str());
    if (probe != Closed()) {
      iconv_close(probe);
      return name;
    }
  }
  return "ANSI_X3.4-1968";
}

KeyDecoder::KeyDecoder(std::vector<KeySequence> sequences, const std::string& charset)
    : sequences_(std::move(sequences)), utf8_(IsUtf8Charset(charset)) {
  if (utf8_) return;
  // UTF-32LE fixes the byte order, so no byte order mark takes up the room for the one character.
  const iconv_t cd = iconv_open("UTF-32LE", charset.c_str());
  if (cd != Closed()) converter_ = cd;
}

KeyDecoder::~KeyDecoder() {
  if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
}

void KeyDecoder::Feed(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out) {
  pending_.append(reinterpret_cast<const char*>(bytes), count);
  Decode(false, out);
}

void KeyDecoder::Flush(std::vector<uint8_t>& out) {
  // Decode must go first: it hands a held Esc to the filter, whose Flush then delivers it as a key
  // press.
  Decode(true, out);
  filter_.Flush(out);
}

void KeyDecoder::Reset() {
  pending_.clear();
  // Flushing into a scratch vector returns the filter to its plain state without delivering a held
  // Esc.
  std::vector<uint8_t> dropped;
  filter_.Flush(dropped);
}

KeyDecoder::Step KeyDecoder::Decode(bool final, std::vector<uint8_t>& out) {
  size_t at = 0;
  const auto done = [&](Step step) {
    pending_.erase(0, at);
    return step;
  };
  while (at < pending_.size()) {
    const std::string_view rest = std::string_view(pending_).substr(at);
    if (rest[0] == Esc) {
      // The longest known sequence that starts here; wait while a longer
      // one may still be on its way.
      const KeySequence* best = nullptr;
      bool longer = false;
      for (const KeySequence& s : sequences_) {
        if (s.bytes.size() <= rest.size()) {
          if (rest.compare(0, s.bytes.size(), s.bytes) == 0 &&
              (best == nullptr || s.bytes.size() > best->bytes.size())) {
            best = &s;
          }
        } else if (std::string_view(s.bytes).compare(0, rest.size(), rest) == 0) {
          longer = true;
        }
      }
      if (longer && !final) return done(Step::Wait);
      if (best != nullptr) {
        filter_.Feed(true, best->keyCode, out);
        at += best->bytes.size();
        continue;
      }
      // No key of ours: the filter drops the sequence it starts, if any.
      filter_.Feed(false, 27, out);
      ++at;
      continue;
    }
    char32_t codePoint = 0;
    int length = DecodeCharacter(rest, codePoint);
    if (length == 0) {
      if (!final) return done(Step::Wait);
      length = -static_cast<int>(rest.size());  // cut off: all of it one key
    }
    if (length < 0) {  // one key for the bytes that begin no character
      codePoint = Undecodable;
      length = -length;
    }
    filter_.Feed(false, static_cast<int>(codePoint), out);
    at += static_cast<size_t>(length);
  }
  return done(Step::Done);
}

int KeyDecoder::DecodeCharacter(std::string_view text, char32_t& codePoint) const {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  if (utf8_) return DecodeUtf8(text, codePoint);
  if (converter_ == nullptr) {  // no converter: ASCII
    if (p[0] >= 0x80) return -1;
    codePoint = p[0];
    return 1;
  }
  const iconv_t cd = static_cast<iconv_t>(converter_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // One character at most: room for one UTF-32 unit, input of up to 8 bytes.
  char* in = const_cast<char*>(text.data());
  size_t inLeft = n < 8 ? n : 8;
  uint8_t unit[4] = {};
  char* outPtr = reinterpret_cast<char*>(unit);
  size_t outLeft = sizeof unit;
  const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  const int error = result == static_cast<size_t>(-1) ? errno : 0;
  const int used = static_cast<int>(in - text.data());
  if (outLeft == 0) {
    codePoint = unit[0] | (unit[1] << 8) | (unit[2] << 16) | (static_cast<char32_t>(unit[3]) << 24);
    return used > 0 ? used : 1;
  }
  if (error == EINVAL && n < 8) return 0;
  return -1;
}

}  // namespace host
