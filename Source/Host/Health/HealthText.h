#pragma once
// The health figures of a subject as people and scripts read them: tokens for `--stats`, members
// for `--stats-json`, rows for a decoded capture's summary and lines for the health screen.

#include "Host/Health/SubjectHealth.h"

#include <string>
#include <vector>

// "25", "29.97", "-" without a declared rate.
std::string FormatDeclaredRate(const FHealthFigures& Figures);
// "20.00 ms" (two decimals below 100 ms, one below 1000, none beyond), or "-".
std::string FormatMs(const std::optional<double>& Ms);

// health="ok" rate=25.0/s declared_rate=25 advanced=.. skipped=.. missing_frames=.. repeated=..
// backwards=.. unusable=.. p50=..ms p99=..ms max=..ms jitter_ms=.. bad_data=..: counts since the
// source started.
std::string FormatHealthTokens(const FHealthFigures& Figures);

// ,"declared_rate":[N,D],"timecode":{...},"interval_ms":{"p50":..,"p99":..,"max":..},"jitter_ms":..,
// "bad_data":N,"data_problems":{...},"health":"ok": counts since the source started; null where a
// figure is unknown.
void AppendHealthJson(std::string& Out, const FHealthFigures& Figures);

// The summary table of a decoded capture: its header, then one row per subject.
std::string HealthTableHeader();
std::string HealthTableRow(const std::string& SafeName, const FHealthFigures& Figures);

// What is wrong, in a stage engineer's words, one line each; empty when nothing is.
std::vector<std::string> DescribeProblems(const FHealthFigures& Figures);
