// The teacher's side: signing in, the classes and pupils, the class live,
// looking along, sessions watched again, the views over time, the exports;
// and the admin's pages. Each handler gets its class, pupil or session
// found and checked by the route table.
#pragma once
#include "server/http/call.h"

namespace klas::teacher {

// Signing in and out, the home page (the form, or the classes), the admin's.
Reply SignInApi(Call& call);   // POST /api/teacher/login {name, password}
Reply SignInForm(Call& call);  // POST /leraar/aanmelden
Reply SignOut(Call& call);
Reply Home(Call& call);
Reply AddTeacher(Call& call);
Reply AccessLogPage(Call& call);
Reply PrivacyPage(Call& call);
Reply Asset(Call& call);  // the pages' style sheets and scripts

// The admin's accounts and classes (admin_pages.cpp); each change is in
// the access log.
Reply AdminHome(Call& call, const std::string& notice, bool alert);
Reply AccountPage(Call& call);  // ?naam=
Reply SetPassword(Call& call);
Reply RemoveTeacher(Call& call);
Reply AdminClassPage(Call& call);
Reply RenameClass(Call& call);
Reply RemoveClass(Call& call);
Reply MovePupil(Call& call);

// The dashboard's data (dashboard.cpp).
Reply ClassesApi(Call& call);
Reply ClassApi(Call& call);
Reply ClassLive(Call& call);       // the tiles' event stream
Reply SessionJournal(Call& call);  // the journal's text
Reply SessionLive(Call& call);     // a session's lines as they come
Reply SessionReplay(Call& call);   // the lines and the wrong steps' moments
Reply LivePage(Call& call);
Reply SetPause(Call& call);    // "Pauze voor iedereen" and its end
Reply WatchPage(Call& call);   // meekijken
Reply ReplayPage(Call& call);  // a session watched again

// A class and its pupils (pages.cpp).
Reply AddClass(Call& call);
Reply ClassPage(Call& call);
Reply ScoreFile(Call& call);
Reply ResetScoresPage(Call& call);
Reply ResetScores(Call& call);
Reply SetAnonymous(Call& call);
Reply SetHelpRule(Call& call);  // the class's "heeft hulp nodig" rule
Reply AddPupils(Call& call);
Reply RenewCards(Call& call);
Reply PupilPage(Call& call);
Reply JournalFile(Call& call);
Reply PupilExport(Call& call);
Reply RenewCode(Call& call);
Reply DeletePupil(Call& call);

// The class's assignments (assignments_page.cpp).
Reply AssignmentsPage(Call& call);
Reply AddAssignment(Call& call);
Reply RemoveAssignment(Call& call);  // {assignment}

// The views over time and the exports (progress_pages.cpp).
Reply Overview(Call& call);
Reply Mistakes(Call& call);
Reply ExampleScreen(Call& call);
Reply ExportXlsx(Call& call);
Reply ExportCsv(Call& call);
Reply PupilProgress(Call& call);
Reply PupilPrint(Call& call);

}  // namespace klas::teacher
