/*
 * Builds the pages' HTML by joining strings. PageHtml wraps a body in the shared head and header,
 * with a menu for signed-in users who aren't pupils. Titles, names, tokens and URLs are escaped
 * here, but body goes in as it stands, so whoever builds it must escape its values first. MovingOn
 * works afterwards, on a finished page.
 */
#include "server/http/page.h"

#include "report/report.h"

namespace klas {

std::string Hidden(const std::string& csrf) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + HtmlEscape(csrf) + "\">";
}

std::string HtmlEscape(std::string_view text) { return report::HtmlEscape(text, true); }

std::string LocalMinute(int64_t ms) { return LocalText(ms, "%Y-%m-%d %H:%M"); }

std::string Date(int64_t ms) { return ms == 0 ? "-" : LocalMinute(ms); }

std::string ExportTime(int64_t ms) { return ms == 0 ? "-" : LocalText(ms, "%Y-%m-%d %H:%M:%S%z"); }

std::string PageHtml(const std::string& title, const std::string& body, const std::optional<Who>& who,
                     const std::string& csrf) {
  std::string nav;
  // Only this menu uses csrf, in the sign-out form, so a page for a pupil or for nobody can leave
  // it out.
  if (who && who->role != "pupil") {
    nav = "<nav aria-label=\"Hoofdmenu\"><a href=\"/leraar/\">Mijn klassen</a>";
    if (who->role == "admin") nav += " <a href=\"/leraar/beheer/toegang\">Toegangslog</a>";
    nav +=
        " <a href=\"/privacy\">Privacy</a>"
        "<form method=\"post\" action=\"/leraar/afmelden\" class=\"inline\">" +
        Hidden(csrf) + "<button type=\"submit\">Afmelden (" + HtmlEscape(who->name) + ")</button></form></nav>";
  }
  return "<!DOCTYPE html>\n<html lang=\"nl\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         HtmlEscape(title) +
         " - weegklas</title><link rel=\"stylesheet\" href=\"/leraar/leraar.css\">"
         "<script src=\"/leraar/leraar.js\" defer></script></head><body>"
         "<a class=\"skip\" href=\"#inhoud\">Naar de inhoud</a><header><p class=\"brand\">WEEG in de klas</p>" +
         nav + "</header><main id=\"inhoud\"><h1>" + HtmlEscape(title) + "</h1>" + body + "</main></body></html>\n";
}

std::string MovingOn(std::string page, const std::string& url) {
  // Escaped because url sits inside a quoted attribute.
  const std::string meta = "<meta http-equiv=\"refresh\" content=\"0; url=" + HtmlEscape(url) + "\">";
  // The first </head> is the real one, since PageHtml escapes the title before it. A page without
  // one comes back unchanged.
  if (const auto head = page.find("</head>"); head != std::string::npos) page.insert(head, meta);
  return page;
}

}  // namespace klas
