// Assignments and how far each pupil is with one, from the class's replayed
// journals (ReplayService): work done offline counts once its lines arrive.
#pragma once
#include <string>
#include <vector>

#include "server/replay/replay_service.h"
#include "server/store/store.h"

namespace klas {

// Checks what a teacher or a script set (kind, goal, dates); throws a
// Refusal (400) with the reason.
void CheckAssignment(const Assignment& a);

// "oefening 2, 3 keer", "theorietoets, 8 goed", "Zakreken tot niveau 4".
std::string AssignmentText(const Assignment& a);
// "vrijdag 15 januari" (the year too when it is not this one).
std::string DayText(const std::string& ymd, const std::string& today);

struct AssignmentProgress {
  const PupilInfo* pupil = nullptr;
  int reached = 0;  // series done, or the best score, right answers, level
  bool started = false, done = false, late = false;
};
// "1 van 3 gedaan", "beste score 12 van 15".
std::string ProgressText(const Assignment& a, const AssignmentProgress& p);
// "klaar", "te laat", "bezig", "niet begonnen".
std::string StateText(const AssignmentProgress& p);

// For each pupil the assignment is for, in pupils' order. today: YYYY-MM-DD.
std::vector<AssignmentProgress> ProgressOf(const ClassReport& report, const std::vector<PupilInfo>& pupils,
                                           const std::vector<SessionInfo>& sessions, const Assignment& a,
                                           const std::string& today);

// The export's sheet "Opdrachten": a row per pupil and assignment.
report::Table AssignmentsTable(const ClassReport& report, const std::vector<PupilInfo>& pupils,
                               const std::vector<SessionInfo>& sessions, const std::vector<Assignment>& all,
                               const std::string& today);

}  // namespace klas
