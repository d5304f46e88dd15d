#include "Host/Health/TimecodeLabel.h"

namespace
{
	// Faster than this is no camera's rate: the counts would only overflow.
	constexpr int64_t MaxFramesPerSecond = 1000;

	// A run of two or more digits; advances At past it.
	std::optional<int64_t> ReadNumber(std::u16string_view Text, std::size_t& At)
	{
		const std::size_t Start = At;
		int64_t Value = 0;
		while (At < Text.size() && Text[At] >= u'0' && Text[At] <= u'9' && At - Start < 6)
		{
			Value = Value * 10 + (Text[At] - u'0');
			++At;
		}
		if (At - Start < 2 || (At < Text.size() && Text[At] >= u'0' && Text[At] <= u'9')) { return std::nullopt; }
		return Value;
	}
}

bool IsUsableFrameRate(int32_t RateNumerator, int32_t RateDenominator)
{
	return RateNumerator > 0 && RateDenominator > 0 && static_cast<int64_t>(RateNumerator) <= MaxFramesPerSecond * RateDenominator;
}

std::optional<FLabelCount> CountTimecodeLabel(std::u16string_view Text, int32_t RateNumerator, int32_t RateDenominator, bool bSenderSaysDropFrame)
{
	if (!IsUsableFrameRate(RateNumerator, RateDenominator)) { return std::nullopt; }
	// The nominal rate: 24 for 23.976, 30 for 29.97.
	const int64_t N = (static_cast<int64_t>(RateNumerator) + RateDenominator - 1) / RateDenominator;
	int64_t Parts[4] = {};
	bool bSemicolon = false;
	std::size_t At = 0;
	for (int Part = 0; Part < 4; ++Part)
	{
		if (Part > 0)
		{
			if (At >= Text.size() || (Text[At] != u':' && Text[At] != u';')) { return std::nullopt; }
			// Drop-frame labels are written with ';' before the frames (some write it throughout).
			if (Text[At] == u';') { bSemicolon = true; }
			++At;
		}
		const std::optional<int64_t> Value = ReadNumber(Text, At);
		if (!Value) { return std::nullopt; }
		Parts[Part] = *Value;
	}
	if (At != Text.size()) { return std::nullopt; }
	const int64_t Hours = Parts[0], Minutes = Parts[1], Seconds = Parts[2], Frames = Parts[3];
	if (Hours >= 24 || Minutes >= 60 || Seconds >= 60 || Frames >= N) { return std::nullopt; }

	const bool bDropRate = RateDenominator == 1001 && (RateNumerator == 30000 || RateNumerator == 60000);
	const bool bDropFrame = bDropRate && (bSemicolon || bSenderSaysDropFrame);
	FLabelCount Out;
	Out.Index = ((Hours * 60 + Minutes) * 60 + Seconds) * N + Frames;
	Out.DayFrames = 24 * 3600 * N;
	if (bDropFrame)
	{
		// The first D labels of every minute but each tenth do not exist; a label that names one
		// is not a drop-frame label at all.
		const int64_t D = N == 30 ? 2 : 4;
		const int64_t TotalMinutes = Hours * 60 + Minutes;
		if (Seconds == 0 && Frames < D && Minutes % 10 != 0) { return std::nullopt; }
		Out.Index -= D * (TotalMinutes - TotalMinutes / 10);
		Out.DayFrames -= D * (24 * 60 - 24 * 6);
	}
	return Out;
}

int64_t LabelStep(int64_t From, int64_t To, int64_t DayFrames)
{
	int64_t Step = To - From;
	if (DayFrames <= 0) { return Step; }
	Step %= DayFrames;
	if (Step > DayFrames / 2) { Step -= DayFrames; }
	else if (Step <= -DayFrames / 2) { Step += DayFrames; }
	return Step;
}
