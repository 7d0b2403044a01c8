/*
 * Takes a sign-in from the authorization URL to an identity, and throws through Refuse when an
 * answer on the way does not hold up. AuthorizationUrl sends out the state, the nonce and a hash
 * of the verifier; Finish needs the same Pending again to exchange the code and compare the nonce.
 * The token passes VerifyIdToken before IdentityOf reads its claims. Client caches discovery and
 * keys under one mutex, and KeysFor relies on Discover having run first.
 */
#include "server/oidc/oidc.h"

#include <cjose/cjose.h>
#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <boost/json.hpp>
#include <boost/url.hpp>
#include <stdexcept>

namespace klas::oidc {
namespace json = boost::json;
namespace urls = boost::urls;

namespace {

// 1,048,576 bytes for a whole body; an answer of exactly this size still passes.
constexpr size_t MaxAnswerBytes = 1 << 20;
// Counted by KeysFor over the last minute, failed fetches included.
constexpr int MaxKeyFetchesPerMinute = 5;

[[noreturn]] void Refuse(const std::string& why) { throw std::runtime_error(why); }

std::string Base64Url(const unsigned char* data, size_t size) {
  // sodium's length counts the closing NUL, so the text is made one too long and then cut there:
  // 32 bytes take 44 places and leave 43 characters.
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  return out;
}

// The size is in random bytes, not characters: 24 bytes come out as 32 characters.
std::string RandomText(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  return Base64Url(raw.data(), raw.size());
}

bool LoopbackHost(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// https, or http to this machine only (a provider in a test, or beside the server).
void CheckUrl(const std::string& url, const char* what) {
  const auto u = urls::parse_uri(url);
  if (!u) Refuse(std::string(what) + " is no URL: " + url);
  const std::string scheme(u->scheme());
  const std::string host(u->host());
  if (scheme == "https") return;
  if (scheme == "http" && LoopbackHost(host)) return;
  Refuse(std::string(what) + " must use https: " + url);
}

// A missing value and one that is no string both come out empty, so callers that need a claim test
// for the empty string.
std::string Text(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

// Makes a single string and a list look alike: "a" and ["a"] both give one entry. Entries that are
// no string are skipped, and a null pointer gives an empty list.
std::vector<std::string> Strings(const json::value* v) {
  std::vector<std::string> out;
  if (!v) return out;
  if (v->is_string()) out.emplace_back(v->as_string());
  if (v->is_array())
    for (const auto& e : v->as_array())
      if (e.is_string()) out.emplace_back(e.as_string());
  return out;
}

json::object ParseObject(const std::string& text, const char* what) {
  boost::system::error_code ec;
  auto v = json::parse(text, ec);
  // A bare array or number is valid JSON too, so the kind is tested besides the error code.
  if (ec || !v.is_object()) Refuse(std::string(what) + " is no JSON object");
  return std::move(v.as_object());
}

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The algorithms an ID token may come with, and the key type each needs: never
// "none", never a shared secret (HS*), so a public key can never sign.
std::optional<cjose_jwk_kty_t> KeyTypeFor(const std::string& alg) {
  static const std::map<std::string, cjose_jwk_kty_t> allowed = {
      {"RS256", CJOSE_JWK_KTY_RSA}, {"RS384", CJOSE_JWK_KTY_RSA}, {"RS512", CJOSE_JWK_KTY_RSA},
      {"PS256", CJOSE_JWK_KTY_RSA}, {"PS384", CJOSE_JWK_KTY_RSA}, {"PS512", CJOSE_JWK_KTY_RSA},
      {"ES256", CJOSE_JWK_KTY_EC},  {"ES384", CJOSE_JWK_KTY_EC},  {"ES512", CJOSE_JWK_KTY_EC}};
  const auto it = allowed.find(alg);
  // A token without an alg ends here as well, since Header gives an empty string for it.
  if (it == allowed.end()) return std::nullopt;
  return it->second;
}

// Owns the cjose handle; a copy would release it twice, so copying is off. A successful import
// only means that the text could be read: the signature is still unchecked.
struct Jws {
  cjose_jws_t* jws = nullptr;
  explicit Jws(const std::string& compact) {
    cjose_err err{};
    // Three parts, no more: a JWE or a JSON serialisation is not an ID token here.
    if (std::count(compact.begin(), compact.end(), '.') != 2) Refuse("the ID token is no compact JWS");
    jws = cjose_jws_import(compact.data(), compact.size(), &err);
    if (!jws) Refuse(std::string("the ID token is no JWS: ") + (err.message ? err.message : "?"));
  }
  ~Jws() { cjose_jws_release(jws); }
  Jws(const Jws&) = delete;
  Jws& operator=(const Jws&) = delete;
  // Reads the protected header, the part the signature covers. An absent name gives an empty
  // string.
  std::string Header(const char* name) const {
    cjose_err err{};
    const char* v = cjose_header_get(cjose_jws_get_protected(jws), name, &err);
    return v ? v : "";
  }
};

// libcurl's answer collector, bounded.
size_t Collect(char* data, size_t size, size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  const size_t n = size * count;
  // With 1,048,000 bytes held, a chunk of 1,000 would make 1,049,000, over the limit: none of it
  // is kept, and Run then refuses the whole answer.
  if (body->size() + n > MaxAnswerBytes) return 0;  // aborts the transfer
  body->append(data, n);
  return n;
}

// Each request gets a handle of its own, so no credentials or cookies carry over from one to the
// next.
class Curl final : public Http {
 public:
  HttpAnswer Get(const std::string& url) override { return Run(url, nullptr, {}, {}); }
  HttpAnswer PostForm(const std::string& url, const std::string& form, const std::string& user,
                      const std::string& password) override {
    return Run(url, &form, user, password);
  }

 private:
  // A null form sends a GET, any other a POST with basic authentication. An HTTP error status does
  // not throw here: it comes back in the answer for the caller to test.
  static HttpAnswer Run(const std::string& url, const std::string* form, const std::string& user,
                        const std::string& password) {
    CheckUrl(url, "the provider's address");
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) Refuse("libcurl did not start");
    HttpAnswer answer;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
    // A redirect would lead to an address CheckUrl has not seen. Left off, a 302 comes back as the
    // status, and the callers refuse what is not 200.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Without this libcurl may use signals for its timeouts, which do not go together with
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "weegklas");
    // libcurl keeps only the pointer to this list, so it has to live until the transfer is done.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(curl_slist_append(nullptr, "Accept: application/json"),
                                                               curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (form) {
      // This option also turns the request into a POST. The text is not copied, so form must
      // outlive the transfer.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, form->c_str());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(form->size()));
      curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
      curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
      curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) Refuse(std::string("the provider did not answer: ") + curl_easy_strerror(rc));
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
  }
};

// Works byte by byte: a space (0x20) becomes %20, never '+', and a UTF-8 letter of two bytes
// becomes two escapes. The bytes are unsigned so that the shift gives an index from 0 to 15.
std::string EncodeComponent(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

}  // namespace

void CheckConfig(const Config& config) {
  // No issuer means this way of signing in is off, and the other fields then do not matter.
  if (!config.Enabled()) return;
  CheckUrl(config.issuer, "the issuer");
  if (config.clientId.empty()) Refuse("sign-in through the school needs a client id (--oidc-client-id)");
  if (config.clientSecret.empty())
    Refuse("sign-in through the school needs the client secret's file (--oidc-client-secret-file)");
  // Without this scope a provider need not send an ID token, and Finish cannot do without one.
  if (config.scopes.find("openid") == std::string::npos) Refuse("the scopes must hold openid");
}

std::unique_ptr<Http> CurlHttp() {
  // The static runs libcurl's global start once, even when threads arrive together. A failure is
  // kept as well, so later calls refuse too.
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!started) Refuse("libcurl did not start");
  return std::make_unique<Curl>();
}

// In the order state, nonce, verifier. The verifier's 48 bytes become 64 characters, within the 43
// to 128 that PKCE allows.
Pending NewPending() { return {RandomText(24), RandomText(24), RandomText(48)}; }

std::string Challenge(const std::string& verifier) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  // Hashes the verifier's text, not the random bytes behind it, because that text is what the
  // provider receives and hashes later.
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  return Base64Url(hash, sizeof hash);
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  // The pairs (a, "1 2") and (b, "") give "a=1%202&b=": an empty value keeps its name and "=".
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += EncodeComponent(k) + "=" + EncodeComponent(v);
  }
  return out;
}

// --- Keys.

struct KeySet::Keys {
  // The map owns these handles and Find only lends them, so a pointer from Find lasts until the
  // next Load or until the set goes.
  std::map<std::string, cjose_jwk_t*> byKid;
  ~Keys() {
    for (auto& [kid, jwk] : byKid) cjose_jwk_release(jwk);
  }
};

KeySet::KeySet() : keys_(std::make_unique<Keys>()) {}
// Defined here and not in the header, because unique_ptr needs the full Keys type to destroy it.
KeySet::~KeySet() = default;
KeySet::KeySet(KeySet&&) noexcept = default;
KeySet& KeySet::operator=(KeySet&&) noexcept = default;

void KeySet::Load(const std::string& jwksJson) {
  const auto doc = ParseObject(jwksJson, "the provider's keys");
  const auto* list = doc.if_contains("keys");
  if (!list || !list->is_array()) Refuse("the provider's keys hold no \"keys\" list");
  // Filled aside and put in place at the end, so a document that is refused leaves the current
  // keys as they were.
  auto fresh = std::make_unique<Keys>();
  for (const auto& k : list->as_array()) {
    // An entry that cannot be used is skipped, so one odd key does not shut out the others.
    if (!k.is_object()) continue;
    const auto& o = k.as_object();
    const std::string use = Text(o, "use");
    // "use" is optional: a key without it counts as a signing key, while "enc" drops out.
    if (!use.empty() && use != "sig") continue;
    const std::string kty = Text(o, "kty");
    if (kty != "RSA" && kty != "EC") continue;  // public keys only: never a shared secret
    if (o.contains("d")) continue;              // a private key published by mistake is not trusted
    const std::string text = json::serialize(o);
    cjose_err err{};
    cjose_jwk_t* jwk = cjose_jwk_import(text.data(), text.size(), &err);
    if (!jwk) continue;
    const std::string kid = Text(o, "kid");
    auto [it, added] = fresh->byKid.emplace(kid, jwk);
    // The first key with a given kid stays; a later one never entered the map and would leak if
    // not released here. Keys without a kid share the empty name, so only the first of them is
    // kept.
    if (!added) cjose_jwk_release(jwk);
  }
  keys_ = std::move(fresh);
}

const void* KeySet::Find(const std::string& kid) const {
  // Without a kid there is an answer only when there is no choice: one key gives that key, none or
  // two give nullptr.
  if (kid.empty()) return keys_->byKid.size() == 1 ? keys_->byKid.begin()->second : nullptr;
  const auto it = keys_->byKid.find(kid);
  return it == keys_->byKid.end() ? nullptr : it->second;
}

size_t KeySet::Size() const { return keys_->byKid.size(); }

// --- Tokens.

std::string TokenKid(const std::string& compact) { return Jws(compact).Header("kid"); }

// Works from the outside in: algorithm, key, signature, and only then the claims, since the
// payload counts for nothing until the signature holds. Before that, alg and kid only select from
// the allowed list and the published keys.
std::string VerifyIdToken(const std::string& compact, const KeySet& keys, const Expect& expect) {
  Jws jws(compact);
  const std::string alg = jws.Header("alg");
  const auto kty = KeyTypeFor(alg);
  if (!kty) Refuse("the ID token's algorithm \"" + alg + "\" is not allowed");
  const auto* jwk = static_cast<const cjose_jwk_t*>(keys.Find(jws.Header("kid")));
  if (!jwk) Refuse("the ID token names a key the provider does not publish");
  cjose_err err{};
  // An RS256 token whose kid names an EC key stops here, before cjose is asked to verify with it.
  if (cjose_jwk_get_kty(jwk, &err) != *kty) Refuse("the ID token's algorithm does not fit its key");
  if (!cjose_jws_verify(jws.jws, jwk, &err)) Refuse("the ID token's signature is wrong");
  uint8_t* plain = nullptr;
  size_t plainSize = 0;
  if (!cjose_jws_get_plaintext(jws.jws, &plain, &plainSize, &err)) Refuse("the ID token has no payload");
  std::string payload(reinterpret_cast<const char*>(plain), plainSize);
  const auto claims = ParseObject(payload, "the ID token's payload");

  // Compared as plain text, so a trailing slash on one side only is a mismatch.
  if (Text(claims, "iss") != expect.issuer) Refuse("the ID token comes from another issuer");
  const auto audiences = Strings(claims.if_contains("aud"));
  if (!Contains(audiences, expect.clientId)) Refuse("the ID token is meant for another client");
  // One audience needs no azp. For client "a", the list ["a","b"] with azp "b" is refused although
  // "a" is in it.
  if (audiences.size() > 1 && Text(claims, "azp") != expect.clientId) Refuse("the ID token's azp is another client");
  const auto* exp = claims.if_contains("exp");
  if (!exp || !exp->is_number()) Refuse("the ID token has no expiry");
  // With exp 1000 and a leeway of 60, the token still passes at 1060 and is refused at 1061.
  if (exp->to_number<double>() + static_cast<double>(expect.leewaySeconds) < static_cast<double>(expect.nowSeconds))
    Refuse("the ID token has expired");
  // A token without iat passes. At 1000 with a leeway of 60, an iat of 1060 passes and 1061 does
  // not.
  if (const auto* iat = claims.if_contains("iat");
      iat && iat->is_number() &&
      iat->to_number<double>() > static_cast<double>(expect.nowSeconds + expect.leewaySeconds))
    Refuse("the ID token was issued in the future");
  const std::string nonce = Text(claims, "nonce");
  // sodium_memcmp takes one length for both sides, so the sizes must agree first. An empty
  // expected nonce is refused outright, or a token without a nonce would match it.
  if (expect.nonce.empty() || nonce.size() != expect.nonce.size() ||
      sodium_memcmp(nonce.data(), expect.nonce.data(), nonce.size()) != 0)
    Refuse("the ID token's nonce is not this sign-in's");
  if (Text(claims, "sub").empty()) Refuse("the ID token names no subject");
  return payload;
}

// Checks no signature or expiry itself, so the payload has to come from VerifyIdToken.
Identity IdentityOf(const std::string& payloadJson, const Config& config) {
  const auto claims = ParseObject(payloadJson, "the ID token's payload");
  Identity id;
  id.subject = config.pupilIdClaim.empty() ? std::string() : Text(claims, config.pupilIdClaim.c_str());
  // sub stands in both when no other claim is configured and when the token lacks the configured
  // one.
  if (id.subject.empty()) id.subject = Text(claims, "sub");
  id.displayName = Text(claims, config.nameClaim.c_str());
  if (id.displayName.empty()) {
    const std::string given = Text(claims, "given_name"), family = Text(claims, "family_name");
    // With one of the two names, just that one is used, without a stray space; with neither, the
    // display name stays empty.
    id.displayName = given.empty() ? family : family.empty() ? given : given + " " + family;
  }
  id.roles = Strings(claims.if_contains(config.roleClaim));
  id.classes = Strings(claims.if_contains(config.classClaim));
  // Only the token's role is put in lower case, so "Docent" matches a configured "docent", and
  // configured roles must be in lower case. Both flags can end up set.
  for (const auto& r : id.roles) {
    std::string lower = r;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (Contains(config.teacherRoles, lower)) id.teacher = true;
    if (Contains(config.pupilRoles, lower)) id.pupil = true;
  }
  return id;
}

// --- The provider.

Client::Client(Config config, std::unique_ptr<Http> http) : config_(std::move(config)), http_(std::move(http)) {}

// Holds the mutex during the request, so threads arriving together share one successful fetch.
// Only a document that passed every check is cached; after a failure the next call asks again.
Discovery Client::Discover() {
  std::lock_guard lock(mutex_);
  if (discovery_) return *discovery_;
  // Only the request address loses its trailing slashes, to avoid a double one. The comparison
  // below uses the issuer as configured.
  std::string base = config_.issuer;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const auto answer = http_->Get(base + "/.well-known/openid-configuration");
  if (answer.status != 200) Refuse("the provider's discovery answered " + std::to_string(answer.status));
  const auto doc = ParseObject(answer.body, "the provider's discovery");
  Discovery d{Text(doc, "issuer"), Text(doc, "authorization_endpoint"), Text(doc, "token_endpoint"),
              Text(doc, "jwks_uri"), Text(doc, "end_session_endpoint")};
  if (d.issuer != config_.issuer) Refuse("the provider calls itself " + d.issuer + ", not " + config_.issuer);
  if (d.authorizationEndpoint.empty() || d.tokenEndpoint.empty() || d.jwksUri.empty())
    Refuse("the provider's discovery lacks an endpoint");
  // Run checks the addresses it fetches itself, but the authorization and logout endpoints are for
  // the browser, so this is where they are checked.
  CheckUrl(d.authorizationEndpoint, "the authorization endpoint");
  CheckUrl(d.tokenEndpoint, "the token endpoint");
  CheckUrl(d.jwksUri, "the keys' address");
  if (!d.endSessionEndpoint.empty()) CheckUrl(d.endSessionEndpoint, "the logout endpoint");
  const auto methods = Strings(doc.if_contains("code_challenge_methods_supported"));
  // A provider that lists no methods is let through; only a list without S256 is refused.
  if (!methods.empty() && !Contains(methods, "S256")) Refuse("the provider offers no PKCE with S256");
  discovery_ = d;
  return d;
}

std::string Client::AuthorizationUrl(const Pending& pending, const std::string& redirectUri) {
  const auto d = Discover();
  // An endpoint may already carry a query: after "?p=1" the fields go on with '&'.
  const char sep = d.authorizationEndpoint.find('?') == std::string::npos ? '?' : '&';
  return d.authorizationEndpoint + sep +
         FormEncode({{"response_type", "code"},
                     {"client_id", config_.clientId},
                     {"redirect_uri", redirectUri},
                     {"scope", config_.scopes},
                     {"state", pending.state},
                     {"nonce", pending.nonce},
                     {"code_challenge", Challenge(pending.verifier)},
                     {"code_challenge_method", "S256"}});
}

const KeySet& Client::KeysFor(const std::string& kid) {
  // Called with mutex_ held. A kid not seen yet fetches the keys again: the
  // provider rotated. Bounded, so forged kids cannot make us hammer it.
  auto& fetches = keyFetches_;
  const auto now = std::chrono::steady_clock::now();
  if (keys_.Size() == 0 || !keys_.Find(kid)) {
    // Times older than a minute drop out. With five left, no request is made and the keys return
    // as they are, so VerifyIdToken refuses a kid that is still unknown.
    std::erase_if(fetches, [&](auto t) { return now - t > std::chrono::minutes(1); });
    if (static_cast<int>(fetches.size()) < MaxKeyFetchesPerMinute) {
      // Noted before the request, so a fetch that fails uses up one of the five too.
      fetches.push_back(now);
      // discovery_ is filled by now: Finish calls Discover first, and nothing empties it again.
      const auto answer = http_->Get(discovery_->jwksUri);
      if (answer.status != 200) Refuse("the provider's keys answered " + std::to_string(answer.status));
      keys_.Load(answer.body);
    }
  }
  return keys_;
}

Identity Client::Finish(const std::string& code, const Pending& pending, const std::string& redirectUri) {
  const auto d = Discover();
  if (code.empty()) Refuse("the provider sent no code");
  // redirectUri must be the one given to AuthorizationUrl. The verifier itself leaves the server
  // for the first time here, for the provider to hold against the challenge.
  const auto answer = http_->PostForm(d.tokenEndpoint,
                                      FormEncode({{"grant_type", "authorization_code"},
                                                  {"code", code},
                                                  {"redirect_uri", redirectUri},
                                                  {"code_verifier", pending.verifier}}),
                                      config_.clientId, config_.clientSecret);
  if (answer.status != 200) Refuse("the token endpoint answered " + std::to_string(answer.status));
  const auto doc = ParseObject(answer.body, "the token endpoint's answer");
  const std::string idToken = Text(doc, "id_token");
  if (idToken.empty()) Refuse("the token endpoint sent no ID token");
  // Not verified yet, so it only picks a key. A made-up kid leads at most to a fetch, which
  // KeysFor bounds.
  const std::string kid = TokenKid(idToken);
  std::string payload;
  {
    // Held until the token is verified, because keys refers to keys_, which a Load from another
    // thread would replace. Discover locks the same mutex, which cannot be taken twice, so it must
    // be called before this block.
    std::lock_guard lock(mutex_);
    const auto& keys = KeysFor(kid);
    const Expect expect{
        config_.issuer, config_.clientId, pending.nonce,
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()};
    payload = VerifyIdToken(idToken, keys, expect);
  }
  auto id = IdentityOf(payload, config_);
  if (id.subject.empty()) Refuse("the ID token names no subject");
  return id;
}

// An unreachable provider and one without a logout endpoint both give an empty string, so signing
// out does not fail on discovery.
std::string Client::LogoutUrl(const std::string& afterUrl) {
  Discovery d;
  try {
    d = Discover();
  } catch (const std::exception&) {
    return {};
  }
  if (d.endSessionEndpoint.empty()) return {};
  const char sep = d.endSessionEndpoint.find('?') == std::string::npos ? '?' : '&';
  return d.endSessionEndpoint + sep +
         FormEncode({{"client_id", config_.clientId}, {"post_logout_redirect_uri", afterUrl}});
}

}  // namespace klas::oidc
