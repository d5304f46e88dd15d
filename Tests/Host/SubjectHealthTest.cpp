// The health figures of one subject on streams whose timing and timecodes are built here, so
// every figure has an exact expected value (interval figures to the 0.2% the codes keep).

#include "Host/Health/SubjectHealth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
	constexpr int64_t Ms = 1'000'000;

	// Frames at the given arrival times (ms) and frame numbers, at one rate; -1 as a frame number
	// is a malformed timecode.
	struct FBuiltStream
	{
		int32_t Numerator = 50;
		int32_t Denominator = 1;
		FSubjectHealth Health{true};

		void Add(double ArrivalMs, int32_t FrameNumber, uint8_t Problems = EHealthProblem::None)
		{
			FHealthFrame Frame;
			Frame.ArrivalNs = std::llround(ArrivalMs * Ms);
			Frame.bHasSceneTime = true;
			Frame.FrameNumber = FrameNumber < 0 ? 0 : FrameNumber;
			Frame.RateNumerator = Numerator;
			Frame.RateDenominator = Denominator;
			Frame.Problems = static_cast<uint8_t>(Problems | (FrameNumber < 0 ? EHealthProblem::MalformedTimecode : 0));
			Health.AddFrame(Frame);
		}
	};

	void ExpectWithin02Percent(const std::optional<double>& Actual, double Expected)
	{
		ASSERT_TRUE(Actual.has_value());
		EXPECT_NEAR(*Actual, Expected, Expected * 0.002) << "expected " << Expected;
	}
}

// 50 Hz with two skips, a repeat, a jump back and a malformed timecode between: each frame is
// compared with the last usable one, and the categories add up to the usable frames less one.
TEST(SubjectHealth, CountsTimecodeContinuityAt50Hz)
{
	FBuiltStream S;
	const int32_t Numbers[] = {100, 101, 102, 105, 105, 106, -1, 107, 103, 104, 110};
	for (std::size_t I = 0; I < std::size(Numbers); ++I) { S.Add(20.0 * static_cast<double>(I), Numbers[I]); }

	const FHealthFigures F = S.Health.Whole();
	EXPECT_EQ(F.Frames, 11u);
	EXPECT_EQ(F.Timecode.Advanced, 5u); // 101, 102, 106, 107 (after the malformed one), 104
	EXPECT_EQ(F.Timecode.Skipped, 2u);  // 105 and 110
	EXPECT_EQ(F.Timecode.MissingFrames, 2u + 5u);
	EXPECT_EQ(F.Timecode.Repeated, 1u);
	EXPECT_EQ(F.Timecode.Backwards, 1u);
	EXPECT_EQ(F.Timecode.Unusable, 1u);
	EXPECT_EQ(F.Problems.BadData, 1u);
	EXPECT_EQ(F.Problems.MalformedTimecode, 1u);
	ASSERT_TRUE(F.Rate.has_value());
	EXPECT_DOUBLE_EQ(*F.Rate, 50.0); // (11 - 1) / 200 ms
	ASSERT_TRUE(F.DeclaredRate.has_value());
	EXPECT_EQ((*F.DeclaredRate)[0], 50);
	EXPECT_EQ((*F.DeclaredRate)[1], 1);
	ExpectWithin02Percent(F.IntervalP50Ms, 20.0);
	EXPECT_DOUBLE_EQ(*F.IntervalMaxMs, 20.0);
	EXPECT_LE(*F.JitterMs, 20.0 * 0.002); // even arrivals: nothing but the code's own width
	EXPECT_EQ(F.Health, EHealthWord::Backwards);
	EXPECT_EQ(HealthWordText(F.Health), "backwards");
}

// Nearest rank, not interpolation: of 1..10 ms the median is 5 and the 99th percentile 10.
TEST(SubjectHealth, IntervalPercentilesAreNearestRank)
{
	FBuiltStream S;
	const double Intervals[] = {7, 3, 10, 1, 5, 9, 2, 8, 4, 6};
	double At = 0.0;
	S.Add(At, 0);
	for (std::size_t I = 0; I < std::size(Intervals); ++I)
	{
		At += Intervals[I];
		S.Add(At, static_cast<int32_t>(I + 1));
	}
	for (const FHealthFigures& F : {S.Health.Whole(), S.Health.Live(std::llround(At * Ms))})
	{
		ExpectWithin02Percent(F.IntervalP50Ms, 5.0);
		ExpectWithin02Percent(F.IntervalP99Ms, 10.0);
		EXPECT_DOUBLE_EQ(*F.IntervalMaxMs, 10.0); // kept exactly
		// |interval - 20 ms| at 50 Hz: 10..19 ms, the 99th percentile 19.
		ExpectWithin02Percent(F.JitterMs, 19.0);
	}
}

// A bucket's value can lie above the intervals in it; the longest interval is known exactly, so
// no percentile may pass it, live or over a whole capture.
TEST(SubjectHealth, PercentilesNeverExceedTheLongestInterval)
{
	int AboveInBucket = 0;
	for (const double IntervalMs : {45.68, 40.0, 33.3667, 16.6833, 10.001, 1.2345})
	{
		SCOPED_TRACE(IntervalMs);
		const int64_t IntervalNs = std::llround(IntervalMs * Ms);
		AboveInBucket += IntervalCode::Decode(IntervalCode::Encode(IntervalNs)) > static_cast<double>(IntervalNs);
		FBuiltStream S;
		for (int I = 0; I < 20; ++I) { S.Add(IntervalMs * I, I); }
		for (const FHealthFigures& F : {S.Health.Whole(), S.Health.Live(std::llround(IntervalMs * 19 * Ms))})
		{
			ASSERT_TRUE(F.IntervalMaxMs && F.IntervalP50Ms && F.IntervalP99Ms);
			EXPECT_LE(*F.IntervalP50Ms, *F.IntervalMaxMs);
			EXPECT_LE(*F.IntervalP99Ms, *F.IntervalMaxMs);
			ExpectWithin02Percent(F.IntervalP99Ms, static_cast<double>(IntervalNs) / 1e6);
		}
	}
	// The cases include intervals whose bucket reads high, the ones that could pass the maximum.
	EXPECT_GT(AboveInBucket, 0);
}

// A declared 29.97 (30000/1001) against frames every 40 ms: a measured 25, more than 2% off.
TEST(SubjectHealth, MeasuredRateAgainstDeclared)
{
	FBuiltStream S;
	S.Numerator = 30000;
	S.Denominator = 1001;
	for (int32_t I = 0; I < 26; ++I) { S.Add(40.0 * I, 1000 + I); }
	const FHealthFigures F = S.Health.Whole();
	EXPECT_DOUBLE_EQ(*F.Rate, 25.0);
	EXPECT_NEAR(*F.DeclaredRateValue(), 29.97, 0.001);
	EXPECT_EQ(F.Timecode.Advanced, 25u);
	// |40 - 33.367| = 6.63 ms is within a quarter period (8.34 ms): the rate is the finding. The
	// interval's code is within 0.2% of 40 ms, and so is the deviation.
	ASSERT_TRUE(F.JitterMs.has_value());
	EXPECT_NEAR(*F.JitterMs, 40.0 - 1001.0 / 30.0, 40.0 * 0.002);
	EXPECT_EQ(F.Health, EHealthWord::RateOff);
	EXPECT_EQ(HealthWordText(F.Health), "rate≠declared");
}

// Live, each word in turn, worst first, from what happened in the last 10 seconds.
TEST(SubjectHealth, LiveWordsCoverTheLastTenSeconds)
{
	struct FCase
	{
		const char* What;
		std::vector<double> Intervals; // ms, frame numbers advancing by one unless told below
		int SkipAt = -1;               // that frame jumps 3 ahead
		uint8_t ProblemsAt5 = 0;
		double NowAfterLastMs = 0.0;
		EHealthWord Expected;
	};
	const std::vector<double> Even(100, 20.0);
	std::vector<double> Uneven;
	for (int I = 0; I < 100; ++I) { Uneven.push_back(I % 2 ? 8.0 : 32.0); }
	const FCase Cases[] = {
		{"even", Even, -1, 0, 0.0, EHealthWord::Ok},
		{"silent for over three periods", Even, -1, 0, 61.0, EHealthWord::Late},
		{"just under three periods", Even, -1, 0, 59.0, EHealthWord::Ok},
		{"a skip", Even, 50, 0, 0.0, EHealthWord::Skips},
		{"uneven arrivals, 12 ms off a 20 ms period", Uneven, -1, 0, 0.0, EHealthWord::Jitter},
		{"a wrong member", Even, -1, EHealthProblem::BadMember, 0.0, EHealthWord::BadData},
		{"a malformed timecode", Even, -1, EHealthProblem::MalformedTimecode, 0.0, EHealthWord::BadData},
		{"no timecode is not bad data", Even, -1, EHealthProblem::NoTimecode, 0.0, EHealthWord::Ok},
		{"a skip 11 s ago has left the window", Even, 50, 0, 11'000.0, EHealthWord::Late},
	};
	for (const FCase& Case : Cases)
	{
		FSubjectHealth Health;
		double At = 1000.0;
		int32_t Number = 0;
		for (std::size_t I = 0; I < Case.Intervals.size(); ++I)
		{
			At += Case.Intervals[I];
			const uint8_t Problems = I == 5 ? Case.ProblemsAt5 : uint8_t(0);
			// A frame without a usable time stands for no frame number: the next one advances from the last usable.
			if (!(Problems & (EHealthProblem::NoTimecode | EHealthProblem::MalformedTimecode))) { Number += static_cast<int>(I) == Case.SkipAt ? 3 : 1; }
			FHealthFrame Frame{std::llround(At * Ms), true, Number, 50, 1, Problems, {}};
			Health.AddFrame(Frame);
		}
		const FHealthFigures F = Health.Live(std::llround((At + Case.NowAfterLastMs) * Ms));
		EXPECT_EQ(HealthWordText(F.Health), HealthWordText(Case.Expected)) << Case.What;
		if (Case.NowAfterLastMs > 10'000.0)
		{
			EXPECT_EQ(F.Frames, 0u) << Case.What;
			EXPECT_EQ(F.Timecode.Skipped, 0u) << Case.What;
			EXPECT_EQ(F.TotalTimecode.Skipped, 1u) << Case.What;
			EXPECT_FALSE(F.Rate.has_value()) << Case.What;
		}
	}
}

// The window is measured over the last 10 s only: a stream at 25 Hz, then at 50 Hz for 12 s,
// reads 50 Hz; and at 1000 Hz for 20 s the tracker holds no more than after its first frame.
TEST(SubjectHealth, WindowAndMemoryStayBounded)
{
	FSubjectHealth Live;
	double At = 0.0;
	int32_t Number = 0;
	const auto Add = [&](FSubjectHealth& Health, double Interval) {
		At += Interval;
		Health.AddFrame(FHealthFrame{std::llround(At * Ms), true, ++Number, 50, 1, 0, {}});
	};
	for (int I = 0; I < 250; ++I) { Add(Live, 40.0); }
	for (int I = 0; I < 600; ++I) { Add(Live, 20.0); }
	FHealthFigures F = Live.Live(std::llround(At * Ms));
	EXPECT_DOUBLE_EQ(*F.Rate, 50.0);
	ExpectWithin02Percent(F.IntervalP99Ms, 20.0);
	EXPECT_EQ(F.Health, EHealthWord::Ok);
	EXPECT_EQ(F.TotalFrames, 850u);

	FSubjectHealth Fast;
	Add(Fast, 1.0);
	const std::size_t AfterOne = Fast.MemoryBytes();
	for (int I = 0; I < 20'000; ++I) { Add(Fast, I % 1000 == 0 ? 3.0 : 1.0); }
	EXPECT_EQ(Fast.MemoryBytes(), AfterOne);
	F = Fast.Live(std::llround(At * Ms));
	// The ring keeps the newest intervals once 10 s hold more than it can: its percentiles come from them.
	ExpectWithin02Percent(F.IntervalP50Ms, 1.0);
	ExpectWithin02Percent(F.IntervalP99Ms, 1.0);
	EXPECT_DOUBLE_EQ(*F.IntervalMaxMs, 3.0);
	std::size_t InWindow = 0;
	for (const auto& [Code, Count] : Fast.WindowIntervalCodes(std::llround(At * Ms))) { InWindow += Count; }
	EXPECT_EQ(InWindow, FSubjectHealth::WindowIntervals);
}

// Every code's value lies within 0.2% of every interval it stands for, over the whole range.
TEST(SubjectHealth, IntervalCodesKeepTwoPerMille)
{
	for (double Ns = IntervalCode::MinIntervalNs; Ns < IntervalCode::MaxIntervalNs; Ns *= 1.00137)
	{
		const double Decoded = IntervalCode::Decode(IntervalCode::Encode(static_cast<int64_t>(Ns)));
		ASSERT_NEAR(Decoded / static_cast<double>(static_cast<int64_t>(Ns)), 1.0, 0.002) << Ns;
	}
	EXPECT_EQ(IntervalCode::Decode(IntervalCode::Encode(0)), 0.0);
	EXPECT_EQ(IntervalCode::Decode(IntervalCode::Encode(INT64_MAX)), IntervalCode::MaxIntervalNs);
}
