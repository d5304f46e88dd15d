#include "Decoding/KestoUtilities.h"

#include "Logging/LogMacros.h"
#include "StandIn/TextConversion.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
	struct FTimecodeCase
	{
		const char* Timecode;
		float Rate;
		int32 Frame;
		int32 Numerator;
		int32 Denominator;
		int MalformedParts; // -1: well formed, no warnings
	};

	class TimecodeConversion : public ::testing::TestWithParam<FTimecodeCase>
	{};

	std::vector<std::string> CaptureWarnings(const FString& Timecode, float Rate, FQualifiedFrameTime& Out)
	{
		std::vector<std::string> Lines;
		const int Sink = FLogging::AddSink([&Lines](const FLogLine& Line) {
			Lines.push_back(Line.Category + "|" + ELogVerbosity::ToString(Line.Verbosity) + "|" + StandInText::ToUtf8(Line.Message));
		});
		Out = KestoUtilities::timeFromTimecodeString(Timecode, Rate);
		FLogging::RemoveSink(Sink);
		return Lines;
	}
}

TEST_P(TimecodeConversion, GivesFrameRateAndWarnings)
{
	const FTimecodeCase& Case = GetParam();
	FQualifiedFrameTime Time;
	const std::vector<std::string> Lines = CaptureWarnings(FString(Case.Timecode), Case.Rate, Time);
	EXPECT_EQ(Time.Time.FrameNumber.Value, Case.Frame);
	EXPECT_EQ(Time.Time.GetSubFrame(), 0.0f);
	EXPECT_EQ(Time.Rate, FFrameRate(Case.Numerator, Case.Denominator));
	if (Case.MalformedParts < 0) { EXPECT_TRUE(Lines.empty()); }
	else
	{
		const std::vector<std::string> Expected = {
			std::string("LogTemp|Warning|TC Packet ") + Case.Timecode + " \n",
			"LogTemp|Warning|KESTO|Timecode Malformed",
			"LogTemp|Warning|KESTO|Got " + std::to_string(Case.MalformedParts),
		};
		EXPECT_EQ(Lines, Expected);
	}
}

INSTANTIATE_TEST_SUITE_P(Examples, TimecodeConversion,
	::testing::Values(FTimecodeCase{"01:02:03:04", 25.0f, 93079, 25, 1, -1}, FTimecodeCase{"10:00:00:00", 25.0f, 900000, 25, 1, -1},
		FTimecodeCase{"00:00:59:30", 30.0f, 1800, 30, 1, -1},        // frames carry into seconds, seconds into minutes
		FTimecodeCase{"00:01:00:02", 29.97f, 1800, 30000, 1001, -1}, // drop-frame
		FTimecodeCase{"00:10:00:00", 29.97f, 17982, 30000, 1001, -1}, FTimecodeCase{"01:00:00:00", 29.97f, 107892, 30000, 1001, -1},
		FTimecodeCase{"00:01:00:00", 23.976f, 1438, 24000, 1001, -1},
		FTimecodeCase{"00:01:00:00", 59.94f, 3596, 60000, 1001, -1},                                                      // four frames a minute above 30
		FTimecodeCase{"00:00:00:00", 25.5f, 0, 26000, 1001, -1}, FTimecodeCase{"10::00:00:00", 25.0f, 900000, 25, 1, -1}, // the empty part is dropped
		FTimecodeCase{" +1:x:-1:4", 25.0f, 89979, 25, 1, -1}, // _wtoi reading: blanks, signs, no digits
		FTimecodeCase{"00:00:10;05", 25.0f, 0, 25, 1, 3}, FTimecodeCase{"", 25.0f, 0, 25, 1, 0}, FTimecodeCase{"1:2:3:4:5", 25.0f, 0, 25, 1, 5},
		FTimecodeCase{"00:00:10;05", 29.97f, 0, 30000, 1001, 3}, // malformed turns drop-frame off, rate stays
		FTimecodeCase{"01:00:00:00", 0.0f, 0, 0, 1, -1}, FTimecodeCase{"01:00:00:00", -25.0f, 0, -25, 1, -1}));

// Sender-controlled numbers must never make the arithmetic undefined: values beyond 32 bits are
// clamped when read, and the frame count wraps as 32-bit machine arithmetic does.
TEST(TimecodeHostileInput, ExtremeValuesAreDefined)
{
	// At one frame a second the carries rebuild the frames part exactly, so it shows how it was read.
	const std::pair<const char*, int32> FramesParts[] = {{"99999999999999999999", std::numeric_limits<int32>::max()},
		{"-99999999999999999999", std::numeric_limits<int32>::min()}, {"  \t-12abc", -12}, {"abc", 0}};
	for (const auto& [Part, Expected] : FramesParts)
	{
		EXPECT_EQ(KestoUtilities::timeFromTimecodeString(FString("0:0:0:") + FString(Part), 1.0f).Time.FrameNumber.Value, Expected) << Part;
	}

	const float Rates[] = {25.0f, 29.97f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 2147483647.0f};
	for (const float Rate : Rates)
	{
		const FQualifiedFrameTime Time = KestoUtilities::timeFromTimecodeString(FString("2147483647:2147483647:-2147483648:2147483647"), Rate);
		EXPECT_EQ(Time.Time.GetSubFrame(), 0.0f);
		EXPECT_GE(Time.Rate.Denominator, 1);
	}
	// Not-a-number and infinite rates count as no frames at all.
	EXPECT_EQ(KestoUtilities::timeFromTimecodeString(FString("01:00:00:00"), std::numeric_limits<float>::quiet_NaN()).Time.FrameNumber.Value, 0);
	EXPECT_EQ(KestoUtilities::timeFromTimecodeString(FString("01:00:00:00"), std::numeric_limits<float>::infinity()).Time.FrameNumber.Value, 0);
}
