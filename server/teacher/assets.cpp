// The teacher's pages' style sheets and scripts, and the privacy page's
// text: files in web/leraar/ (the make web build copies them beside the
// page), read when asked so that a new build is served at once.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/http/page.h"
#include "server/http/reply.h"
#include "server/teacher/teacher.h"

namespace klas::teacher {
namespace {

std::optional<std::string> TeacherFile(const Call& call, const std::string& name) {
  std::ifstream in(std::filesystem::path(call.app.webDir) / "leraar" / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

Reply Asset(Call& call) {
  const std::string& name = call.Param("file");
  // Plain names of style sheets and scripts only.
  bool ok = name.ends_with(".css") || name.ends_with(".js");
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') ok = false;
  }
  if (!ok || name.starts_with(".")) return Error(http::status::not_found, "Dit bestand is er niet.");
  const auto bytes = TeacherFile(call, name);
  if (!bytes) return Error(http::status::not_found, "Dit bestand ontbreekt (make web maakt het).");
  Reply r = Body(http::status::ok, ContentType(name).c_str(), *bytes);
  // Always asked again (an unchanged file costs a 304 at most), so a new
  // build is never mixed with an old page.
  r.res.set(http::field::cache_control, "no-cache");
  return r;
}

Reply PrivacyPage(Call& call) {
  const std::optional<Who> who = call.who && call.who->role != "pupil" ? call.who : std::nullopt;
  const auto text = TeacherFile(call, "privacy.html");
  if (!text) return Error(http::status::not_found, "Dit bestand ontbreekt (make web maakt het).");
  return Html(http::status::ok, PageHtml("Privacy", *text, who, who ? who->csrf : ""));
}

}  // namespace klas::teacher
