#include "Host/Output/Timecode.h"

#include <cmath>

#include <fmt/format.h>

std::string FormatTimecodeFrames(int64 Frames, int32 FramesPerSecond)
{
	if (FramesPerSecond <= 0) { return "--:--:--:--"; }
	const bool bNegative = Frames < 0;
	const int64 Magnitude = bNegative ? -Frames : Frames;
	const int64 FF = Magnitude % FramesPerSecond;
	const int64 TotalSeconds = Magnitude / FramesPerSecond;
	return fmt::format("{}{:02}:{:02}:{:02}:{:02}", bNegative ? "-" : "", (TotalSeconds / 3600) % 24, (TotalSeconds / 60) % 60, TotalSeconds % 60, FF);
}

std::string FormatTimecode(const FQualifiedFrameTime& Time)
{
	const FFrameRate& Rate = Time.Rate;
	if (Rate.Numerator <= 0 || Rate.Denominator <= 0) { return "--:--:--:--"; }
	const int32 N = static_cast<int32>(std::ceil(static_cast<double>(Rate.Numerator) / Rate.Denominator));
	const int64 Frame = Time.Time.FrameNumber.Value;
	if (Rate.Denominator != 1001 || Frame < 0) { return FormatTimecodeFrames(Frame, N); }
	// Drop-frame: D frame numbers are skipped at the start of every minute but each tenth.
	const int64 D = N <= 30 ? 2 : 4;
	const int64 PerMinute = int64(N) * 60 - D;
	const int64 PerTenMinutes = int64(N) * 600 - D * 9;
	const int64 Tens = Frame / PerTenMinutes;
	const int64 Rest = Frame % PerTenMinutes;
	int64 Labelled = Frame + D * 9 * Tens;
	if (Rest > D) { Labelled += D * ((Rest - D) / PerMinute); }
	std::string Text = FormatTimecodeFrames(Labelled, N);
	Text[8] = ';';
	return Text;
}
