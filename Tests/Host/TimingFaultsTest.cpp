// The demonstration sender's timing faults, round by round, and the timecode labels it writes.

#include "Host/Demo/TimingFaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(TimingFaults, EachFaultShapesTheRounds)
{
	struct FCase
	{
		const char* What;
		FTimingFaults Faults;
		double Rate;
		std::vector<double> Due;      // seconds, rounds 0..
		std::vector<int64> Timecodes; // frames after the first
		std::vector<bool> Sent;
	};
	const auto Faults = [](auto&& Set) {
		FTimingFaults F;
		Set(F);
		return F;
	};
	const FCase Cases[] = {
		{"none", {}, 50.0, {0.0, 0.02, 0.04, 0.06}, {0, 1, 2, 3}, {true, true, true, true}},
		{"every third dropped: its timecode passes unseen", Faults([](FTimingFaults& F) { F.DropEvery = 3; }), 50.0, {0.0, 0.02, 0.04, 0.06, 0.08, 0.1},
			{0, 1, 2, 3, 4, 5}, {true, true, false, true, true, false}},
		{"every third repeated", Faults([](FTimingFaults& F) { F.RepeatEvery = 3; }), 50.0, {0.0, 0.02, 0.04, 0.06, 0.08, 0.1}, {0, 1, 1, 2, 3, 3},
			{true, true, true, true, true, true}},
		{"every fourth five back, counting on from there", Faults([](FTimingFaults& F) { F.BackwardsEvery = 4; }), 25.0, {0.0, 0.04, 0.08, 0.12, 0.16},
			{0, 1, 2, -3, -2}, {true, true, true, true, true}},
		{"bursts of three keep the average rate", Faults([](FTimingFaults& F) { F.Burst = 3; }), 10.0, {0.0, 0.0, 0.0, 0.3, 0.3, 0.3, 0.6},
			{0, 1, 2, 3, 4, 5, 6}, {true, true, true, true, true, true, true}},
	};
	for (const FCase& Case : Cases)
	{
		FTimingPlan Plan(Case.Faults, Case.Rate);
		for (std::size_t Round = 0; Round < Case.Due.size(); ++Round)
		{
			const FTimedRound R = Plan.Next();
			EXPECT_NEAR(R.DueSeconds, Case.Due[Round], 1e-12) << Case.What << " round " << Round;
			EXPECT_EQ(R.TimecodeFrame, Case.Timecodes[Round]) << Case.What << " round " << Round;
			EXPECT_EQ(R.bSend, Case.Sent[Round]) << Case.What << " round " << Round;
		}
	}
}

TEST(TimingFaults, JitterMovesRoundsWithinItsBound)
{
	FTimingFaults Faults;
	Faults.JitterMs = 5.0;
	FTimingPlan Plan(Faults, 25.0);
	double Largest = 0.0;
	for (int Round = 0; Round < 1000; ++Round)
	{
		const FTimedRound R = Plan.Next();
		const double Off = R.DueSeconds - Round / 25.0;
		if (Round > 0) { EXPECT_LE(std::abs(Off), 0.005) << Round; }
		Largest = std::max(Largest, std::abs(Off));
		EXPECT_EQ(R.TimecodeFrame, Round);
	}
	EXPECT_GT(Largest, 0.004); // the bound is reached, not just respected
}

// Non-drop labels at every rate, as the demo sender says in its "dropFrame": false.
TEST(TimingFaults, TimecodeLabelsAreNonDropAtEveryRate)
{
	EXPECT_EQ(DemoTimecodeText(25, 25.0), "00:00:01:00");
	EXPECT_EQ(DemoTimecodeText(1799, 29.97), "00:00:59:29");
	EXPECT_EQ(DemoTimecodeText(1800, 29.97), "00:01:00:00"); // non-drop: every label counts
	EXPECT_EQ(DemoTimecodeText(1440, 23.976), "00:01:00:00");
	EXPECT_EQ(DemoTimecodeText(3600, 59.94), "00:01:00:00");
	EXPECT_EQ(DemoRateText(29.97), "29.97");
	EXPECT_EQ(DemoRateText(25.0), "25");
	FTimingFaults Declared;
	EXPECT_EQ(DeclaredDemoRate(Declared, 50.0), 50.0);
	EXPECT_EQ(DeclaredDemoRate(Declared, 0.5), 1.0);
	Declared.DeclaredRate = 29.97;
	EXPECT_EQ(DeclaredDemoRate(Declared, 25.0), 29.97);
}
