/*
 * Makes and checks the secrets of sign-in with libsodium. Codes and tokens are random and long
 * enough to be stored as a plain hash that can be looked up, while passwords go through the slow,
 * salted Argon2id. StartSecrets has to succeed before the rest is used. A typed code goes through
 * NormalizeCode before it is hashed, as NewCode's form is what was hashed.
 */
#include "server/store/secrets.h"

#include <sodium.h>

namespace klas {
namespace {
constexpr std::string_view CodeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";  // 32
constexpr size_t CodeLength = 10;
}  // namespace

// libsodium returns 1 when it was started already, so calling this again is fine.
bool StartSecrets() { return sodium_init() >= 0; }

std::string NewCode() {
  std::string code;
  for (size_t i = 0; i < CodeLength; ++i) code += CodeAlphabet[randombytes_uniform(CodeAlphabet.size())];
  return code;
}

// "abcde fgh-jk" becomes "ABCDEFGHJK". A character outside the alphabet, or a length other than
// ten, gives an empty string.
std::string NormalizeCode(std::string_view typed) {
  std::string code;
  for (char c : typed) {
    if (c == ' ' || c == '-' || c == '\t') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (CodeAlphabet.find(c) == std::string_view::npos) return {};
    code += c;
    if (code.size() > CodeLength) return {};
  }
  return code.size() == CodeLength ? code : std::string();
}

std::string ShowCode(std::string_view code) {
  if (code.size() != CodeLength) return std::string(code);
  return std::string(code.substr(0, 5)) + "-" + std::string(code.substr(5));
}

// The length macro counts a closing zero, which is cut off at the end: 32 bytes need 44 places and
// give 43 characters.
std::string NewToken(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  return out;
}

// No salt or key, so the same secret gives the same 64 characters and a row can be found by them.
std::string HashSecret(std::string_view secret) {
  unsigned char hash[32];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nullptr,
                     0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

bool SameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The text holds the salt and the cost settings too, so two hashes of one password differ and have
// to be compared through CheckPassword.
std::string HashPassword(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return {};
  }
  return out;
}

bool CheckPassword(std::string_view stored, std::string_view password) {
  // Copied because libsodium wants a zero-terminated string, which a view does not promise.
  const std::string s(stored);
  return crypto_pwhash_str_verify(s.c_str(), password.data(), password.size()) == 0;
}

}  // namespace klas
