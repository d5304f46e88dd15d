#pragma once
// `listen --stats-json`: the figures of `--stats` as one JSON object a second, for scripts.
// Bounded like the text line: the source's totals, the busiest subjects, and how many more.

#include "Host/Statistics.h"

#include <chrono>
#include <string>
#include <vector>

inline constexpr std::size_t StatsBusiestSubjects = 8;

// The Count busiest subjects (highest rate, then most frames; first seen first on a tie).
std::vector<FSubjectStatistics> BusiestSubjects(std::vector<FSubjectStatistics> Subjects, std::size_t Count);

// {"event":"stats","time":"...Z","source":{...},"subjects":[...],"more_subjects":N}
std::string FormatStatsJson(const FSourceStatistics& Source, const std::vector<FSubjectStatistics>& Subjects, std::chrono::system_clock::time_point Now);
