// The pupil's side: signing in with a code, the journal's lines coming in,
// the class's Zakreken list, being told that a teacher looks along; and
// the page's own files.
#pragma once
#include "server/http/call.h"

namespace klas::pupil {

Reply Me(Call& call);
Reply Login(Call& call);            // POST /api/login {code}
Reply LoginLink(Call& call);        // /k/{code}: the card's QR code
Reply LoginLinkButton(Call& call);  // its page's "Aanmelden als ..." button
Reply Logout(Call& call);
Reply SchoolStart(Call& call);   // GET /aanmelden/school: on to the school's provider
Reply SchoolFinish(Call& call);  // GET /aanmelden/school/terug: and back
Reply Journal(Call& call);
Reply JournalLost(Call& call);  // lines the server lost that the page cannot send again
Reply Scores(Call& call);
Reply SaveScores(Call& call);
Reply Assignments(Call& call);  // the pupil's open assignments, as the page shows them
Reply Paused(Call& call);       // whether the teacher paused the class
Reply Watched(Call& call);      // the event stream: whether a teacher looks along
Reply PageFile(Call& call);     // the page's files (the make web build)

}  // namespace klas::pupil
