#pragma once
// `listen --stats-json`: the figures of `--stats` as one JSON object a second, for scripts.
// Bounded like the text line: the source's totals, the busiest subjects, and how many more.

#include "Host/Output/Statistics.h"

#include <chrono>
#include <string>
#include <vector>

// {"event":"stats","time":"...Z","source":{...},"subjects":[...],"more_subjects":N}
std::string FormatStatsJson(const FSourceStatistics& Source, const std::vector<FSubjectStatistics>& Subjects, std::chrono::system_clock::time_point Now);
