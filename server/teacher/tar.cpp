/*
 * Builds the archive in memory, each file as a 512-byte header, its bytes and zero padding; Finish
 * appends the two closing zero blocks.
 */
#include "server/teacher/tar.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace klas {

void Tar::Add(const std::string& name, const std::string& bytes) {
  char h[512] = {};
  std::snprintf(h, 100, "%s", name.substr(0, 99).c_str());
  std::snprintf(h + 100, 8, "%07o", 0644);
  std::snprintf(h + 108, 8, "%07o", 0);
  std::snprintf(h + 116, 8, "%07o", 0);
  std::snprintf(h + 124, 12, "%011lo", static_cast<unsigned long>(bytes.size()));
  std::snprintf(h + 136, 12, "%011lo", static_cast<unsigned long>(std::time(nullptr)));
  h[156] = '0';
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  // The checksum counts its own field as eight spaces, so this comes before the sum.
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (const unsigned char c : h) sum += c;
  std::snprintf(h + 148, 8, "%06o", sum);
  out_.append(h, sizeof h);
  out_ += bytes;
  // Pads to whole blocks: 700 bytes get 324 zeros, 512 get none.
  out_.append((512 - bytes.size() % 512) % 512, '\0');
}

std::string Tar::Finish() {
  out_.append(1024, '\0');
  return out_;
}

}  // namespace klas
