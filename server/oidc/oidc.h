// Sign-in through the school's OpenID Provider: the authorization code flow
// with PKCE, state and nonce. Keys and tokens are cjose's, HTTPS is libcurl's;
// this file only decides what to ask and what to believe.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace klas::oidc {

struct Config {
  std::string issuer;  // exactly as the provider's discovery names itself
  std::string clientId;
  std::string clientSecret;  // read from a file, never a flag
  std::string scopes = "openid profile";
  std::string roleClaim = "roles";  // a string or a list of strings
  std::string classClaim = "klas";  // the class's name, a string or a list
  std::string nameClaim = "name";
  std::string pupilIdClaim;  // the sector's pseudonym; empty: `sub`
  std::vector<std::string> teacherRoles = {"teacher", "docent", "leraar"};
  std::vector<std::string> pupilRoles = {"student", "leerling", "pupil"};
  bool Enabled() const { return !issuer.empty(); }
};

// Throws std::runtime_error with a message for the admin when the
// configuration cannot work (no https, no client, ...).
void CheckConfig(const Config& config);

// What the provider publishes.
struct Discovery {
  std::string issuer, authorizationEndpoint, tokenEndpoint, jwksUri, endSessionEndpoint;
};

// The outside world: an HTTP GET or a form POST, answering status and body.
struct HttpAnswer {
  long status = 0;
  std::string body;
};
struct Http {
  virtual ~Http() = default;
  virtual HttpAnswer Get(const std::string& url) = 0;
  virtual HttpAnswer PostForm(const std::string& url, const std::string& form, const std::string& user,
                              const std::string& password) = 0;
};
// libcurl, https only (http only to a loopback address), bounded in time and size.
std::unique_ptr<Http> CurlHttp();

// What a pending sign-in keeps until the provider sends the browser back.
struct Pending {
  std::string state, nonce, verifier;
};
Pending NewPending();
// The PKCE challenge of a verifier (S256).
std::string Challenge(const std::string& verifier);
// application/x-www-form-urlencoded, for the authorization URL and the token request.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);

// The verified claims weegklas uses; nothing else of the token is kept.
struct Identity {
  std::string subject;  // the pupil-id or the teacher's link
  std::string displayName;
  std::vector<std::string> roles, classes;
  bool teacher = false, pupil = false;
};

// A set of public keys by kid, as a JWKS publishes them.
class KeySet {
 public:
  KeySet();
  ~KeySet();
  KeySet(KeySet&&) noexcept;
  KeySet& operator=(KeySet&&) noexcept;
  // Replaces every key; throws on a document that is no JWKS.
  void Load(const std::string& jwksJson);
  // The key for kid (empty kid: the only key, if there is one); nullptr: none.
  const void* Find(const std::string& kid) const;
  size_t Size() const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
};

struct Expect {
  std::string issuer, clientId, nonce;
  int64_t nowSeconds = 0;
  int64_t leewaySeconds = 60;
};

// kid of a compact JWS's protected header (empty when absent); throws when it is no JWS.
std::string TokenKid(const std::string& compact);
// Checks an ID token's signature (asymmetric algorithms only, the key's type
// matching), iss, aud (and azp), exp, iat and nonce, and gives its payload as
// JSON text. Throws std::runtime_error saying why it refused; the reason is
// for the log, never for the page.
std::string VerifyIdToken(const std::string& compact, const KeySet& keys, const Expect& expect);
Identity IdentityOf(const std::string& payloadJson, const Config& config);

// One provider: discovery and keys fetched once and again when a token names
// a key not seen yet (the provider rotated), at most once a minute.
class Client {
 public:
  Client(Config config, std::unique_ptr<Http> http);
  const Config& config() const { return config_; }
  // Throws when the provider cannot be reached or answers nonsense.
  Discovery Discover();
  // Where to send the browser; redirectUri is weegklas's callback.
  std::string AuthorizationUrl(const Pending& pending, const std::string& redirectUri);
  // The code exchanged and the ID token verified; throws why not.
  Identity Finish(const std::string& code, const Pending& pending, const std::string& redirectUri);
  // RP-initiated logout, when the provider offers it; empty otherwise.
  std::string LogoutUrl(const std::string& afterUrl);

 private:
  const KeySet& KeysFor(const std::string& kid);

  Config config_;
  std::unique_ptr<Http> http_;
  std::mutex mutex_;
  std::optional<Discovery> discovery_;
  KeySet keys_;
  std::vector<std::chrono::steady_clock::time_point> keyFetches_;
};

}  // namespace klas::oidc
