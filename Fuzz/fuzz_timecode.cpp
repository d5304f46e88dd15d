// The timecode conversion. Input: four bytes of frame rate (a little-endian 32-bit float),
// then the timecode text, one character per byte as it arrives in a datagram.

#include "FuzzSupport.h"

#include "Decoding/KestoUtilities.h"
#include "StandIn/TextConversion.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
	int WarningLines = 0;

	std::vector<std::u16string_view> Parts(std::u16string_view Text)
	{
		std::vector<std::u16string_view> Out;
		std::size_t Start = 0;
		for (std::size_t I = 0; I <= Text.size(); ++I)
		{
			if (I == Text.size() || Text[I] == u':')
			{
				if (I > Start) { Out.push_back(Text.substr(Start, I - Start)); }
				Start = I + 1;
			}
		}
		return Out;
	}

	// 0 to 99999 written as bare digits, or -1.
	int64 SmallNumber(std::u16string_view Part)
	{
		if (Part.empty() || Part.size() > 5) { return -1; }
		int64 Value = 0;
		for (char16_t C : Part)
		{
			if (C < u'0' || C > u'9') { return -1; }
			Value = Value * 10 + (C - u'0');
		}
		return Value;
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SilenceLogOutput();
	FLogging::AddSink([](const FLogLine& Line) {
		if (Line.Category == "LogTemp" && Line.Verbosity == ELogVerbosity::Warning) { ++WarningLines; }
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
	if (Size < sizeof(float)) { return 0; }
	float Rate = 0.0f;
	std::memcpy(&Rate, Data, sizeof(Rate));
	std::u16string Text;
	for (std::size_t I = sizeof(float); I < Size; ++I) { Text.push_back(Data[I]); }

	WarningLines = 0;
	const FQualifiedFrameTime Time = KestoUtilities::timeFromTimecodeString(StandInText::FromUtf16(Text), Rate);
	const auto Split = Parts(Text);

	FUZZ_CHECK(Time.Time.GetSubFrame() == 0.0f);
	FUZZ_CHECK(WarningLines == (Split.size() == 4 ? 0 : 3));

	// The JSON path's conversion, which also says whether the text was well formed: same time,
	// same warnings.
	const int WarningsBefore = WarningLines;
	bool bWellFormed = false;
	const FQualifiedFrameTime FromJsonPath = TimeFromTimecode(StandInText::FromUtf16(Text), Rate, &bWellFormed);
	FUZZ_CHECK(FromJsonPath.Time == Time.Time && FromJsonPath.Rate == Time.Rate);
	FUZZ_CHECK(bWellFormed == (Split.size() == 4));
	FUZZ_CHECK(WarningLines - WarningsBefore == WarningsBefore);
	const bool bWholeRate = std::isfinite(Rate) && std::fmod(Rate, 1.0f) == 0.0f;
	if (bWholeRate)
	{
		FUZZ_CHECK(Time.Rate.Denominator == 1);
		if (Rate > 0.0f && Rate < 1.0e6f) { FUZZ_CHECK(Time.Rate.Numerator == static_cast<int32>(Rate)); }
	}
	else { FUZZ_CHECK(Time.Rate.Denominator == 1001); }
	if (Split.size() != 4 || Time.Rate.Numerator <= 0) { FUZZ_CHECK(Time.Time.FrameNumber.Value == 0); }

	// Plain small parts at a whole rate: carrying keeps the total, so the frame number is the
	// plain sum of hours, minutes, seconds and frames in frames.
	if (bWholeRate && Rate >= 1.0f && Rate <= 1000.0f && Split.size() == 4)
	{
		const int64 H = SmallNumber(Split[0]), M = SmallNumber(Split[1]), S = SmallNumber(Split[2]), F = SmallNumber(Split[3]);
		if (H >= 0 && M >= 0 && S >= 0 && F >= 0)
		{
			const int64 N = static_cast<int64>(Rate);
			const int64 Total = ((H * 60 + M) * 60 + S) * N + F;
			if (Total <= std::numeric_limits<int32>::max()) { FUZZ_CHECK(Time.Time.FrameNumber.Value == Total); }
		}
	}
	return 0;
}
