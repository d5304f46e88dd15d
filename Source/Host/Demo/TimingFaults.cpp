#include "Host/Demo/TimingFaults.h"

#include "Host/Output/Timecode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace
{
	bool Every(uint32 N, uint64 Round) { return N > 0 && (Round + 1) % N == 0; }
}

FTimedRound FTimingPlan::Next()
{
	FTimedRound Out;
	const uint64 R = Round++;
	// Bursts keep the average rate: a group's rounds are all due when its first one would be.
	const uint64 Slot = Faults.Burst > 1 ? R / Faults.Burst * Faults.Burst : R;
	Out.DueSeconds = static_cast<double>(Slot) / Rate;
	if (Faults.JitterMs > 0.0)
	{
		// A fixed sequence (xorshift), so a run can be repeated; uniform in [-1, 1).
		Noise ^= Noise << 13;
		Noise ^= Noise >> 7;
		Noise ^= Noise << 17;
		const double Unit = static_cast<double>(Noise >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
		Out.DueSeconds = std::max(0.0, Out.DueSeconds + Unit * Faults.JitterMs / 1000.0);
	}
	if (R == 0) { Timecode = 0; }
	else if (Every(Faults.RepeatEvery, R)) {}
	else if (Every(Faults.BackwardsEvery, R)) { Timecode -= 5; }
	else { ++Timecode; }
	Out.TimecodeFrame = Timecode;
	Out.bSend = !Every(Faults.DropEvery, R);
	return Out;
}

double DeclaredDemoRate(const FTimingFaults& Faults, double SendingRate) { return Faults.DeclaredRate.value_or(std::max(1.0, SendingRate)); }

std::string DemoTimecodeText(int64 FrameCount, double DeclaredRate)
{
	// Non-drop labels at every rate, counting every frame (what a 23.976 camera writes, and a
	// 29.97 one set to non-drop), as the transform section's "dropFrame": false says.
	const int64 Nominal = std::max<int64>(1, static_cast<int64>(std::ceil(DeclaredRate)));
	return FormatTimecodeFrames(std::max<int64>(0, FrameCount), static_cast<int32>(Nominal));
}

std::string DemoRateText(double DeclaredRate) { return fmt::format("{:g}", DeclaredRate); }

std::string DescribeTimingFaults(const FTimingFaults& Faults, double SendingRate)
{
	std::string Out;
	const auto Add = [&Out](const std::string& Part) { Out += (Out.empty() ? "" : ", ") + Part; };
	if (Faults.JitterMs > 0.0) { Add(fmt::format("jitter up to {:g} ms", Faults.JitterMs)); }
	if (Faults.Burst > 1) { Add(fmt::format("bursts of {}", Faults.Burst)); }
	if (Faults.DropEvery) { Add(fmt::format("every {}th round dropped", Faults.DropEvery)); }
	if (Faults.RepeatEvery) { Add(fmt::format("every {}th timecode repeated", Faults.RepeatEvery)); }
	if (Faults.BackwardsEvery) { Add(fmt::format("every {}th timecode 5 frames back", Faults.BackwardsEvery)); }
	if (Faults.DeclaredRate && *Faults.DeclaredRate != SendingRate) { Add(fmt::format("timecodes declaring {:g} frames a second", *Faults.DeclaredRate)); }
	return Out;
}
