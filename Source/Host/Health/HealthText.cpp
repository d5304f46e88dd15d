/*
 * Turns one subject's health figures into text in four forms: space-separated key=value tokens,
 * JSON members appended to a line, a fixed-width table (header plus one row per subject), and
 * plain-language problem lines. The tokens and the table rows share FormatDeclaredRate, while
 * FormatMs is used only by the table. AppendHealthJson starts with a comma, so the caller must
 * already have opened an object and written at least one member.
 */
#include "Host/Health/HealthText.h"

#include "Host/Output/JsonLines.h"
#include "StandIn/TextConversion.h"

#include <fmt/format.h>

#include <cmath>

namespace
{
	// Microseconds are as fine as anyone reads an interval.
	void AppendMs(std::string& Out, const std::optional<double>& Ms)
	{
		// Rounds to three decimals of a millisecond: 20.00049 ms becomes 20000.49, rounds to
		// 20000, and is written as 20.0.
		if (Ms) { JsonLines::AppendDouble(Out, std::round(*Ms * 1000.0) / 1000.0); }
		else { Out += "null"; }
	}
}

std::string FormatDeclaredRate(const FHealthFigures& Figures)
{
	const std::optional<double> Declared = Figures.DeclaredRateValue();
	if (!Declared) { return "-"; }
	// Whole rates drop their decimals: 25/1 formats as "25.00" and prints as "25", while
	// 30000/1001 stays "29.97".
	return fmt::format("{:.2f}", *Declared).ends_with(".00") ? fmt::format("{:.0f}", *Declared) : fmt::format("{:.2f}", *Declared);
}

std::string FormatMs(const std::optional<double>& Ms)
{
	if (!Ms) { return "-"; }
	// Precision shrinks as the value grows so the table column stays narrow: 20 gives "20.00 ms",
	// 150.26 gives "150.3 ms", and 1234.4 gives "1234 ms".
	if (*Ms < 100.0) { return fmt::format("{:.2f} ms", *Ms); }
	return *Ms < 1000.0 ? fmt::format("{:.1f} ms", *Ms) : fmt::format("{:.0f} ms", *Ms);
}

std::string FormatHealthTokens(const FHealthFigures& F)
{
	// The names are the JSON members' (the last part of a nested one); a value carries its unit
	// where the name does not.
	const auto Ms = [](const std::optional<double>& Value) { return Value ? fmt::format("{:.2f}ms", *Value) : std::string("-"); };
	const FTimecodeCounts& T = F.TotalTimecode;
	return fmt::format("health=\"{}\" rate={} declared_rate={} advanced={} skipped={} missing_frames={} repeated={} backwards={} unusable={} p50={} "
					   "p99={} max={} jitter_ms={} bad_data={}",
		HealthWordText(F.Health), F.Rate ? fmt::format("{:.1f}/s", *F.Rate) : "-", FormatDeclaredRate(F), T.Advanced, T.Skipped, T.MissingFrames, T.Repeated,
		T.Backwards, T.Unusable, Ms(F.IntervalP50Ms), Ms(F.IntervalP99Ms), Ms(F.IntervalMaxMs), F.JitterMs ? fmt::format("{:.2f}", *F.JitterMs) : "-",
		F.TotalProblems.BadData);
}

void AppendHealthJson(std::string& Out, const FHealthFigures& F)
{
	Out += ",\"declared_rate\":";
	// The rate is written as numerator and denominator, not as their quotient, so 30000/1001
	// appears as [30000,1001].
	Out += F.DeclaredRate ? fmt::format("[{},{}]", (*F.DeclaredRate)[0], (*F.DeclaredRate)[1]) : "null";
	const FTimecodeCounts& T = F.TotalTimecode;
	Out += fmt::format(",\"timecode\":{{\"advanced\":{},\"skipped\":{},\"missing_frames\":{},\"repeated\":{},\"backwards\":{},\"unusable\":{}}}", T.Advanced,
		T.Skipped, T.MissingFrames, T.Repeated, T.Backwards, T.Unusable);
	Out += ",\"interval_ms\":{\"p50\":";
	AppendMs(Out, F.IntervalP50Ms);
	Out += ",\"p99\":";
	AppendMs(Out, F.IntervalP99Ms);
	Out += ",\"max\":";
	AppendMs(Out, F.IntervalMaxMs);
	Out += "},\"jitter_ms\":";
	AppendMs(Out, F.JitterMs);
	const FDataProblemCounts& P = F.TotalProblems;
	// The JSON key "wrong_member" carries the BadMember count.
	Out += fmt::format(",\"bad_data\":{},\"data_problems\":{{\"malformed_timecode\":{},\"wrong_member\":{},\"empty_name\":{}}},\"health\":", P.BadData,
		P.MalformedTimecode, P.BadMember, P.EmptyName);
	JsonLines::AppendString(Out, StandInText::FromUtf8(HealthWordText(F.Health)));
}

// Headed by the figures' own names, as in --stats and the JSON.
std::string HealthTableHeader()
{
	return fmt::format("  {:<28} {:<14} {:>8} {:>13} {:>9} {:>8} {:>14} {:>8} {:>9} {:>8} {:>10} {:>10} {:>10} {:>10} {:>8}", "subject", "health", "rate",
		"declared_rate", "advanced", "skipped", "missing_frames", "repeated", "backwards", "unusable", "p50", "p99", "max", "jitter_ms", "bad_data");
}

std::string HealthTableRow(const std::string& SafeName, const FHealthFigures& F)
{
	const FTimecodeCounts& T = F.TotalTimecode;
	// The word may hold a character wider in bytes than in columns; it is padded by hand.
	const std::string Word(HealthWordText(F.Health));
	// "rate≠declared" is 15 bytes in UTF-8 but only 13 columns, because "≠" takes three bytes. The
	// row subtracts those 2 extra bytes and pads the word with 1 space to fill the 14-column
	// health field.
	const std::size_t Columns = Word == HealthWordText(EHealthWord::RateOff) ? Word.size() - 2 : Word.size();
	return fmt::format("  {:<28} {}{} {:>8} {:>13} {:>9} {:>8} {:>14} {:>8} {:>9} {:>8} {:>10} {:>10} {:>10} {:>10} {:>8}", SafeName, Word,
		std::string(Columns < 14 ? 14 - Columns : 0, ' '), F.Rate ? fmt::format("{:.2f}", *F.Rate) : "-", FormatDeclaredRate(F), T.Advanced, T.Skipped,
		T.MissingFrames, T.Repeated, T.Backwards, T.Unusable, FormatMs(F.IntervalP50Ms), FormatMs(F.IntervalP99Ms), FormatMs(F.IntervalMaxMs),
		F.JitterMs ? fmt::format("{:.2f}", *F.JitterMs) : "-", F.TotalProblems.BadData);
}

std::vector<std::string> DescribeProblems(const FHealthFigures& F)
{
	std::vector<std::string> Lines;
	const FDataProblemCounts& P = F.TotalProblems;
	if (P.MalformedTimecode) { Lines.push_back(fmt::format("{} frames with a timecode that is not HH:MM:SS:FF", P.MalformedTimecode)); }
	if (P.BadMember) { Lines.push_back(fmt::format("{} frames with a value of the wrong kind, or a list too short", P.BadMember)); }
	if (P.EmptyName) { Lines.push_back(fmt::format("{} frames without a camera or controller name", P.EmptyName)); }
	// Unusable also counts frames with no timecode or no usable rate. It gets its own line only
	// when it exceeds the malformed count, which has a line of its own above. The line then
	// reports the whole total: 3 malformed out of 5 unusable prints 5.
	if (F.TotalTimecode.Unusable > P.MalformedTimecode)
	{
		Lines.push_back(fmt::format("{} frames without a usable timecode (unusable)", F.TotalTimecode.Unusable));
	}
	return Lines;
}
