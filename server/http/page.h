// The frame of every HTML page the server makes: its head, the teacher's
// menu, the title; and what the pages' builders share.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/store/store.h"

namespace klas {

// A page of the site around body; who (not a pupil) gets the teacher's menu.
std::string PageHtml(const std::string& title, const std::string& body, const std::optional<Who>& who,
                     const std::string& csrf = {});
std::string HtmlEscape(std::string_view text);
// The page, moving on to url at once. Not a redirect: a navigation that
// starts here sends the SameSite=Strict cookie, and form-action 'self'
// stops a form's redirect to another site.
std::string MovingOn(std::string page, const std::string& url);
// The CSRF token as a form's hidden field.
std::string Hidden(const std::string& csrf);
// A moment as "YYYY-MM-DD HH:MM", in the server's time zone.
std::string LocalMinute(int64_t ms);
// The same, and a dash for a time never set.
std::string Date(int64_t ms);
// In an export, with its offset: "2027-01-04 16:57:03+01:00" (a dash when never set).
std::string ExportTime(int64_t ms);

}  // namespace klas
