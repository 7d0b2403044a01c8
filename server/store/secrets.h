// Codes, tokens and passwords, all from libsodium.
#pragma once
#include <string>
#include <string_view>

namespace klas {

// Fails when libsodium cannot start (no randomness).
bool StartSecrets();

// A pupil's login code: ten characters of an alphabet of 32 that leaves out
// 0, O, 1, l and I (50 bits), shown as XXXXX-XXXXX.
std::string NewCode();
// The code as typed: case, blanks and dashes ignored; empty when it cannot
// be a code.
std::string NormalizeCode(std::string_view typed);
std::string ShowCode(std::string_view normalized);

// A random token for cookies, CSRF and opaque ids (base64url).
std::string NewToken(size_t bytes = 32);
// What is stored of a code or token: its BLAKE2b hash, hex.
std::string HashSecret(std::string_view secret);
// Constant-time comparison.
bool SameSecret(std::string_view a, std::string_view b);

// Argon2id (interactive limits); empty when out of memory.
std::string HashPassword(std::string_view password);
bool CheckPassword(std::string_view stored, std::string_view password);

}  // namespace klas
