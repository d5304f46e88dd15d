// Continuity read from the labels as a stage engineer reads them: SMPTE's counting (drop-frame
// only at 29.97 and 59.94, and only where the label or the sender says so), a wrap at midnight
// going forward, reordered frames counted once, unusable rates named, and a capture clock that
// steps back starting the intervals afresh. Frames go through the health monitor as a source
// reports them.

#include "Host/Health/HealthMonitor.h"
#include "StandIn/TextConversion.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
	struct FLabelled
	{
		std::string Timecode;
		uint8 SenderDropFrame = 0; // as FFrameLabel: 0 nothing, 1 false, 2 true
	};

	// Each label as one frame 40 ms after the last, at Rate (numerator/denominator), judged over
	// the whole stream as a capture is.
	FHealthFigures Judge(const std::vector<FLabelled>& Labels, int32 Numerator, int32 Denominator, double StepBackAtSeconds = 0.0)
	{
		FHealthMonitor Monitor;
		Monitor.SetCaptureTimes(true);
		const FGuid Source = FGuid::NewGuid();
		const FName Subject(TEXT("Cam Encoders"));
		auto Arrival = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
		for (std::size_t I = 0; I < Labels.size(); ++I)
		{
			const FString Text = StandInText::FromUtf8(Labels[I].Timecode);
			FFrameReport Report;
			Report.Subject = Subject;
			Report.Arrival = Arrival;
			// The scene time's frame number is of no account where the label reads.
			Report.SceneTime = FQualifiedFrameTime(FFrameTime(0), FFrameRate(Numerator, Denominator));
			Report.Label = FFrameLabel{FStringView(Text), Labels[I].SenderDropFrame};
			Monitor.OnFrame(Source, Report);
			Arrival += std::chrono::milliseconds(40);
			if (StepBackAtSeconds > 0.0 && I + 1 == Labels.size() / 2) { Arrival -= std::chrono::seconds(3600); }
		}
		return *Monitor.Figures(FLiveLinkSubjectKey(Source, Subject), std::chrono::steady_clock::now());
	}

	std::vector<FLabelled> Plain(std::initializer_list<const char*> Texts, uint8 SenderDropFrame = 0)
	{
		std::vector<FLabelled> Out;
		for (const char* Text : Texts) { Out.push_back({Text, SenderDropFrame}); }
		return Out;
	}
}

TEST(TimecodeContinuity, LabelsStepAsSmpteCountsThem)
{
	struct FCase
	{
		const char* What;
		std::vector<FLabelled> Labels;
		int32 Numerator, Denominator;
		uint64 Advanced, Skipped, MissingFrames, Backwards;
	};
	const FCase Cases[] = {
		{"midnight wrap at 25", Plain({"23:59:59:23", "23:59:59:24", "00:00:00:00", "00:00:00:01"}), 25, 1, 3, 0, 0, 0},
		{"a step back over midnight", Plain({"00:00:00:01", "00:00:00:00", "23:59:59:24"}), 25, 1, 0, 0, 0, 2},
		{"23.976, non-drop labels over a minute", Plain({"10:00:59:22", "10:00:59:23", "10:01:00:00", "10:01:00:01"}, 1), 24000, 1001, 3, 0, 0, 0},
		{"23.976 has no drop-frame, whatever the sender says", Plain({"10:00:59:23", "10:01:00:00"}, 2), 24000, 1001, 1, 0, 0, 0},
		{"23.976, a ';' label does not make it drop-frame", Plain({"10:00:59;23", "10:01:00;02"}), 24000, 1001, 0, 1, 2, 0},
		{"29.97, non-drop labels over a minute", Plain({"10:00:59:28", "10:00:59:29", "10:01:00:00"}, 1), 30000, 1001, 2, 0, 0, 0},
		{"29.97, drop-frame labels with ';'", Plain({"10:00:59;29", "10:01:00;02", "10:01:00;03"}), 30000, 1001, 2, 0, 0, 0},
		{"29.97, drop-frame said by the sender", Plain({"10:00:59:29", "10:01:00:02"}, 2), 30000, 1001, 1, 0, 0, 0},
		{"29.97 drop-frame keeps every tenth minute's first labels", Plain({"10:09:59;29", "10:10:00;00", "10:10:00;01"}), 30000, 1001, 2, 0, 0, 0},
		{"29.97 drop-frame, a real skip", Plain({"10:00:59;29", "10:01:00;04"}), 30000, 1001, 0, 1, 2, 0},
		{"59.94 drop-frame drops four", Plain({"10:00:59;59", "10:01:00;04"}), 60000, 1001, 1, 0, 0, 0},
		{"29.97 without a word from label or sender is non-drop", Plain({"10:00:59:29", "10:01:00:02"}), 30000, 1001, 0, 1, 2, 0},
	};
	for (const FCase& Case : Cases)
	{
		const FHealthFigures F = Judge(Case.Labels, Case.Numerator, Case.Denominator);
		EXPECT_EQ(F.Timecode.Advanced, Case.Advanced) << Case.What;
		EXPECT_EQ(F.Timecode.Skipped, Case.Skipped) << Case.What;
		EXPECT_EQ(F.Timecode.MissingFrames, Case.MissingFrames) << Case.What;
		EXPECT_EQ(F.Timecode.Backwards, Case.Backwards) << Case.What;
		EXPECT_EQ(F.Timecode.Unusable, 0u) << Case.What;
	}
}

// A long clean run at 23.976 with non-drop labels and at 29.97 with drop-frame ones reads "ok".
TEST(TimecodeContinuity, CleanFractionalStreamsReadOkOverManyMinutes)
{
	for (const bool bDrop : {false, true})
	{
		std::vector<FLabelled> Labels;
		const int64_t N = bDrop ? 30 : 24;
		for (int64_t Count = 0; Labels.size() < 30'000; ++Count)
		{
			const int64_t Frame = Count % N, Second = Count / N % 60, Minute = Count / N / 60 % 60;
			if (bDrop && Second == 0 && Frame < 2 && Minute % 10 != 0) { continue; }
			Labels.push_back({fmt::format("10:{:02}:{:02}{}{:02}", Minute, Second, bDrop ? ';' : ':', Frame), uint8(bDrop ? 2 : 1)});
		}
		const FHealthFigures F = Judge(Labels, bDrop ? 30000 : 24000, 1001);
		EXPECT_EQ(F.Timecode.Advanced, Labels.size() - 1) << bDrop;
		EXPECT_EQ(F.Timecode.Backwards + F.Timecode.Skipped + F.Timecode.Repeated, 0u) << bDrop;
	}
}

// Rates no frame can be counted at: every frame is unusable and the word says why; with a frame
// in ten missing, no continuity is claimed either way.
TEST(TimecodeContinuity, UnusableRatesAreNamedNotOk)
{
	const std::pair<int32, int32> Rates[] = {{0, 1}, {-25, 1}, {0, 1001}, {2147483647, 1001}, {2147483647, 1}};
	for (const auto& [Numerator, Denominator] : Rates)
	{
		std::vector<FLabelled> Labels;
		for (int I = 0; I < 100; ++I)
		{
			if (I % 10 == 5) { continue; }
			Labels.push_back({fmt::format("10:00:{:02}:{:02}", I / 25, I % 25)});
		}
		const FHealthFigures F = Judge(Labels, Numerator, Denominator);
		EXPECT_EQ(F.Health, EHealthWord::NoRate) << Numerator << "/" << Denominator;
		EXPECT_EQ(HealthWordText(F.Health), "no rate");
		EXPECT_EQ(F.Timecode.Unusable, Labels.size());
		EXPECT_EQ(F.Timecode.NoRate, Labels.size());
		EXPECT_EQ(F.Timecode.Advanced + F.Timecode.Skipped + F.Timecode.Backwards, 0u);
		EXPECT_FALSE(F.DeclaredRate.has_value());
	}
}

// Ten swapped pairs, ten duplicates and ten frames really lost: ten lost, each swap once backwards.
TEST(TimecodeContinuity, ReorderedFramesAreCountedOnce)
{
	std::vector<int> Numbers;
	for (int Block = 0; Block < 10; ++Block)
	{
		const int Base = Block * 20;
		for (int I = 0; I < 20; ++I)
		{
			if (I == 5) { continue; }                      // lost
			if (I == 10) { Numbers.push_back(Base + 11); } // 11 before 10
			else if (I == 11) { Numbers.push_back(Base + 10); }
			else { Numbers.push_back(Base + I); }
			if (I == 15) { Numbers.push_back(Base + I); } // a duplicate
		}
	}
	std::vector<FLabelled> Labels;
	for (const int Number : Numbers) { Labels.push_back({fmt::format("10:{:02}:{:02}:{:02}", Number / 25 / 60, Number / 25 % 60, Number % 25)}); }
	const FHealthFigures F = Judge(Labels, 25, 1);
	EXPECT_EQ(F.Timecode.MissingFrames, 10u);
	EXPECT_EQ(F.Timecode.Skipped, 10u);
	EXPECT_EQ(F.Timecode.Backwards, 10u);
	EXPECT_EQ(F.Timecode.Repeated, 10u);
}

// A capture whose clock was set back an hour halfway: the intervals start afresh instead of
// reading as none for the rest of the capture.
TEST(TimecodeContinuity, ACaptureClockSteppingBackRestartsTheIntervals)
{
	std::vector<FLabelled> Labels;
	for (int I = 0; I < 500; ++I) { Labels.push_back({fmt::format("10:00:{:02}:{:02}", I / 25, I % 25)}); }
	const FHealthFigures F = Judge(Labels, 25, 1, 1.0);
	ASSERT_TRUE(F.Rate && F.IntervalP50Ms);
	EXPECT_NEAR(*F.Rate, 25.0, 0.01);
	EXPECT_NEAR(*F.IntervalP50Ms, 40.0, 40.0 * 0.002);
	EXPECT_EQ(F.Timecode.Advanced, 499u) << "the labels' continuity is not the clock's";
	EXPECT_EQ(F.Health, EHealthWord::Ok);
}
