// Small formatting helpers the report's outputs share.
#pragma once
#include <cstdint>
#include <string>

#include "report/report.h"

namespace report {

std::string Clock(int64_t timeOfDayMs);  // "HH:MM:SS"
std::string Duration(int64_t ms);        // "3 min 20 s"
std::string GameLine(const Game& game);
std::string PupilName(const Session& session);
// "2026-12-23 12:00:04": the day of the date line, the time of the journal's clock.
std::string Started(const Session& session);
// "1 van 3 goed (niet afgemaakt)", "7 van 9 goed"
std::string QuizScore(int right, int answered);
// A progress row's score: "10 van 30", "10 van 30, niet afgemaakt (2 van 5)", or the quiz's.
std::string RowScore(const ProgressRow& row);

}  // namespace report
