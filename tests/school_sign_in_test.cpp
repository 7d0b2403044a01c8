// Signing in through the school: which ID tokens are believed, keys that
// rotate, and a OneRoster set imported, changed and imported again.
#include <cjose/cjose.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>

#include "server/oidc/oidc.h"
#include "server/oidc/roster.h"
#include "server/store/store.h"

namespace {
namespace json = boost::json;
namespace oidc = klas::oidc;
namespace fs = std::filesystem;

constexpr const char* Issuer = "https://login.school.example";
constexpr const char* ClientId = "weegklas";
constexpr int64_t Now = 1'800'000'000;

struct Key {
  cjose_jwk_t* jwk;
  std::string kid;
  explicit Key(std::string id) : kid(std::move(id)) {
    static const uint8_t e[] = {1, 0, 1};
    cjose_err err{};
    jwk = cjose_jwk_create_RSA_random(2048, e, sizeof e, &err);
    cjose_jwk_set_kid(jwk, kid.data(), kid.size(), &err);
  }
  ~Key() { cjose_jwk_release(jwk); }
  std::string PublicJson() const {
    cjose_err err{};
    char* text = cjose_jwk_to_json(jwk, false, &err);
    std::string out(text);
    free(text);
    return out;
  }
};

std::string Jwks(std::initializer_list<const Key*> keys) {
  json::array list;
  for (const Key* k : keys) list.push_back(json::parse(k->PublicJson()));
  return json::serialize(json::object{{"keys", list}});
}

json::object Claims() {
  return {{"iss", Issuer},    {"aud", ClientId}, {"sub", "leerling-7f3a"}, {"nonce", "n-123"},
          {"exp", Now + 300}, {"iat", Now},      {"name", "Ann de Vries"}, {"roles", json::array{"student"}},
          {"klas", "2A"}};
}

std::string Sign(const Key& key, const json::object& claims, const char* alg = "RS256", const std::string& kid = "") {
  cjose_err err{};
  cjose_header_t* header = cjose_header_new(&err);
  cjose_header_set(header, CJOSE_HDR_ALG, alg, &err);
  const std::string k = kid.empty() ? key.kid : kid;
  cjose_header_set(header, CJOSE_HDR_KID, k.c_str(), &err);
  const std::string payload = json::serialize(claims);
  cjose_jws_t* jws =
      cjose_jws_sign(key.jwk, header, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), &err);
  const char* compact = nullptr;
  cjose_jws_export(jws, &compact, &err);
  std::string out = compact;
  cjose_jws_release(jws);
  cjose_header_release(header);
  return out;
}

std::string B64(const std::string& s) {
  std::string out(sodium_base64_ENCODED_LEN(s.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  return out;
}

// An HS256 token keyed with bytes anyone has: the provider's public key.
std::string SignedWithPublicKey(const Key& key, const json::object& claims) {
  const std::string secret = key.PublicJson();
  cjose_err err{};
  cjose_jwk_t* oct = cjose_jwk_create_oct_spec(reinterpret_cast<const uint8_t*>(secret.data()), secret.size(), &err);
  Key shell("k1");
  std::swap(shell.jwk, oct);
  std::string out = Sign(shell, claims, "HS256", key.kid);
  std::swap(shell.jwk, oct);
  cjose_jwk_release(oct);
  return out;
}

oidc::Expect Expected() { return {Issuer, ClientId, "n-123", Now, 60}; }

TEST(SchoolSignIn, OnlyATokenOfThisProviderThisClientAndThisSignInIsBelieved) {
  const Key key("k1"), other("k1");
  oidc::KeySet keys;
  keys.Load(Jwks({&key}));
  auto with = [](const char* field, json::value v) {
    auto c = Claims();
    c[field] = std::move(v);
    return c;
  };
  auto without = [](const char* field) {
    auto c = Claims();
    c.erase(field);
    return c;
  };
  const struct {
    const char* what;
    std::string token;
    bool believed;
  } cases[] = {
      {"right", Sign(key, Claims()), true},
      {"for two clients, azp ours",
       Sign(key,
            [] {
              auto c = Claims();
              c["aud"] = json::array{ClientId, "other"};
              c["azp"] = ClientId;
              return c;
            }()),
       true},
      {"another audience", Sign(key, with("aud", "another-app")), false},
      {"two audiences, no azp", Sign(key, with("aud", json::array{ClientId, "other"})), false},
      {"another issuer", Sign(key, with("iss", "https://evil.example")), false},
      {"expired", Sign(key, with("exp", Now - 61)), false},
      {"no expiry", Sign(key, without("exp")), false},
      {"issued in the future", Sign(key, with("iat", Now + 3600)), false},
      {"another sign-in's nonce", Sign(key, with("nonce", "n-999")), false},
      {"no nonce", Sign(key, without("nonce")), false},
      {"no subject", Sign(key, without("sub")), false},
      {"signed by another key with the same kid", Sign(other, Claims()), false},
      {"a key the provider does not publish", Sign(key, Claims(), "RS256", "k9"), false},
      {"alg none", B64(R"({"alg":"none","kid":"k1"})") + "." + B64(json::serialize(Claims())) + ".", false},
      {"HS256 keyed with the public key", SignedWithPublicKey(key, Claims()), false},
      {"not a JWS", "abc.def", false},
  };
  for (const auto& c : cases) {
    bool believed = true;
    try {
      oidc::VerifyIdToken(c.token, keys, Expected());
    } catch (const std::runtime_error&) {
      believed = false;
    }
    EXPECT_EQ(believed, c.believed) << c.what;
  }
}

TEST(SchoolSignIn, ClaimsGiveThePseudonymTheNameTheRoleAndTheClass) {
  oidc::Config config;
  config.pupilIdClaim = "pseudonym";
  auto claims = Claims();
  claims["pseudonym"] = "ps-42";
  const auto id = oidc::IdentityOf(json::serialize(claims), config);
  EXPECT_EQ(id.subject, "ps-42");
  EXPECT_EQ(id.displayName, "Ann de Vries");
  EXPECT_TRUE(id.pupil);
  EXPECT_FALSE(id.teacher);
  EXPECT_EQ(id.classes, std::vector<std::string>{"2A"});
  config.pupilIdClaim.clear();
  EXPECT_EQ(oidc::IdentityOf(json::serialize(claims), config).subject, "leerling-7f3a");
}

TEST(SchoolSignIn, PkceChallengeIsTheS256OfTheVerifier) {
  // base64url(SHA-256), no padding; the value from Python's hashlib.
  EXPECT_EQ(oidc::Challenge("dBjftJeZ4CVP-mJ0kq6WH1WnJ0Yub3uDOQBdNsLgNAo"),
            "4W-S7_DXmZBfN49rpnKTQRuyfMkh5elQPCV3jotgE3o");
}

// A provider as far as the client sees it: discovery, keys, token endpoint.
struct FakeProvider : oidc::Http {
  std::string jwks, idToken;
  int keyFetches = 0;
  oidc::HttpAnswer Get(const std::string& url) override {
    if (url.ends_with("/.well-known/openid-configuration")) {
      return {200, json::serialize(json::object{{"issuer", Issuer},
                                                {"authorization_endpoint", std::string(Issuer) + "/auth"},
                                                {"token_endpoint", std::string(Issuer) + "/token"},
                                                {"jwks_uri", std::string(Issuer) + "/jwks"}})};
    }
    if (url.ends_with("/jwks")) {
      ++keyFetches;
      return {200, jwks};
    }
    return {404, ""};
  }
  oidc::HttpAnswer PostForm(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return {200, json::serialize(json::object{{"id_token", idToken}})};
  }
};

TEST(SchoolSignIn, ARotatedKeyIsFetchedAndTheOldOneRefusedAfterwards) {
  const Key before("2026"), after("2027");
  auto fake = std::make_unique<FakeProvider>();
  FakeProvider& provider = *fake;
  oidc::Config config;
  config.issuer = Issuer;
  config.clientId = ClientId;
  config.clientSecret = "s";
  oidc::Client client(config, std::move(fake));
  const oidc::Pending pending{"st", "n-123", "verifier"};
  auto claims = Claims();
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  claims["exp"] = now + 300;
  claims["iat"] = now;

  provider.jwks = Jwks({&before});
  provider.idToken = Sign(before, claims);
  EXPECT_EQ(client.Finish("code", pending, "https://klas/terug").subject, "leerling-7f3a");

  provider.jwks = Jwks({&after});
  provider.idToken = Sign(after, claims);
  EXPECT_EQ(client.Finish("code", pending, "https://klas/terug").subject, "leerling-7f3a");
  EXPECT_EQ(provider.keyFetches, 2);

  provider.idToken = Sign(before, claims);
  EXPECT_THROW(client.Finish("code", pending, "https://klas/terug"), std::runtime_error);
}

// --- The roster.

struct RosterDir {
  fs::path dir = fs::temp_directory_path() / ("weeg-roster-" + std::to_string(getpid()));
  RosterDir() { fs::create_directories(dir); }
  ~RosterDir() { fs::remove_all(dir); }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
  void Files(const std::string& enrollments) const {
    Write("orgs.csv",
          "sourcedId,status,dateLastModified,name,type,identifier,parentSourcedId\nS1,,,Het College,school,,\n");
    Write("classes.csv",
          "sourcedId,status,dateLastModified,title,grades,courseSourcedId,classCode,classType,location,"
          "schoolSourcedId,termSourcedIds,subjects,subjectCodes,periods\n"
          "C1,,,2A,,,,scheduled,,S1,,,,\nC2,,,2B,,,,scheduled,,S1,,,,\n");
    Write("users.csv",
          "sourcedId,status,dateLastModified,enabledUser,username,userIds,givenName,familyName,middleName,"
          "identifier,email,sms,phone,agentSourcedIds,grades,password\n"
          "T1,,,true,jansen,,Piet,Jansen,,,,,,,,\n"
          "U1,,,true,ann,,Ann,Vries,,,,,,,,\nU2,,,true,bram,,Bram,Smit,,,,,,,,\n"
          "U3,,,true,cas,,Cas,Bos,,,,,,,,\nU4,,,true,dewi,,\"Dewi, jr\",Kok,,,,,,,,\n");
    Write("enrollments.csv",
          "sourcedId,status,dateLastModified,classSourcedId,schoolSourcedId,userSourcedId,role,primary,beginDate,"
          "endDate\n" +
              enrollments);
  }
};

std::vector<std::string> Kinds(const klas::roster::Plan& plan) {
  std::vector<std::string> out;
  for (const auto& c : plan.changes) out.push_back(c.Describe());
  return out;
}

TEST(Roster, ImportedChangedAndImportedAgainWithBigMovesHeld) {
  ASSERT_GE(sodium_init(), 0);
  RosterDir files;
  files.Files(
      "E1,,,C1,S1,T1,teacher,,,\nE2,,,C1,S1,U1,student,,,\nE3,,,C1,S1,U2,student,,,\nE4,,,C1,S1,U3,student,,,\n"
      "E5,,,C2,S1,T1,teacher,,,\nE6,,,C2,S1,U4,student,,,\n");
  klas::StoreConfig config;
  config.dataDir = (files.dir / "store").string();
  klas::Store store(config);

  auto roster = klas::roster::Read(files.dir.string());
  auto plan = klas::roster::MakePlan(roster, store.RosterHeld());
  EXPECT_EQ(Kinds(plan), (std::vector<std::string>{
                             "nieuwe klas 2A", "leraar Piet Jansen bij klas 2A", "nieuwe leerling Ann Vries in klas 2A",
                             "nieuwe leerling Bram Smit in klas 2A", "nieuwe leerling Cas Bos in klas 2A",
                             "nieuwe klas 2B", "nieuwe leerling Dewi, jr Kok in klas 2B"}));
  store.ApplyRoster(roster, plan, false);
  const auto a = store.ClassByName("2A");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->teacher, "Piet Jansen");
  EXPECT_EQ(store.Pupils(a->id).size(), 3u);

  // The same files again change nothing.
  EXPECT_EQ(Kinds(klas::roster::MakePlan(klas::roster::Read(files.dir.string()), store.RosterHeld())),
            std::vector<std::string>{});

  // One pupil moves: done at once. Then two of the three remaining... held.
  files.Files(
      "E1,,,C1,S1,T1,teacher,,,\nE2,,,C1,S1,U1,student,,,\nE3,,,C1,S1,U2,student,,,\nE4,,,C2,S1,U3,student,,,\n"
      "E5,,,C2,S1,T1,teacher,,,\nE6,,,C2,S1,U4,student,,,\n");
  roster = klas::roster::Read(files.dir.string());
  plan = klas::roster::MakePlan(roster, store.RosterHeld());
  EXPECT_TRUE(plan.heldClasses.empty());
  store.ApplyRoster(roster, plan, false);
  EXPECT_EQ(store.Pupils(a->id).size(), 2u);

  files.Files(
      "E1,,,C1,S1,T1,teacher,,,\nE5,,,C2,S1,T1,teacher,,,\nE6,,,C2,S1,U4,student,,,\n"
      "E7,,,C2,S1,U1,student,,,\nE8,,,C2,S1,U2,student,,,\n");
  roster = klas::roster::Read(files.dir.string());
  plan = klas::roster::MakePlan(roster, store.RosterHeld());
  EXPECT_EQ(plan.heldClasses, std::vector<std::string>{"C1"});
  store.ApplyRoster(roster, plan, false);
  EXPECT_EQ(store.Pupils(a->id).size(), 2u) << "held until confirmed";
  store.ApplyRoster(roster, plan, true);
  EXPECT_EQ(store.Pupils(a->id).size(), 0u);
  EXPECT_EQ(store.Pupils(store.ClassByName("2B")->id).size(), 4u);
}

TEST(Roster, ABrokenFileIsNamed) {
  RosterDir files;
  files.Files("E1,,,C1,S1,T1,teacher\n");
  try {
    klas::roster::Read(files.dir.string());
    FAIL() << "read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("enrollments.csv: line 2"), std::string::npos) << e.what();
  }
}

}  // namespace
