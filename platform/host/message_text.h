// Text from outside (options, file names, environment values) made safe to
// echo in a message on a terminal.
#pragma once
#include <string>
#include <string_view>

namespace host {

// Control bytes (C0, DEL, and the C1 range, which 8-bit terminals obey as
// well), and bytes that are not UTF-8 come out as escapes (\e, \a, \x9b, ...),
// so a message cannot move the cursor, set a title or write to a clipboard.
// A backslash is doubled, so what is shown reads back unambiguously.
std::string EscapeForMessage(std::string_view text);

// "program: text" on stderr, the text escaped as above.
void Complain(std::string_view programName, std::string_view text);

}  // namespace host
