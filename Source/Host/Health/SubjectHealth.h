#pragma once
// Is one subject's tracking healthy? Its frames' arrival times, timecodes and data problems,
// counted since the source started and over the last 10 seconds, in a fixed amount of memory:
// per-second slots for the counts, and the arrival intervals as log-bucketed codes (0.2% wide
// at most) in a ring of fixed size for the window, plus one histogram of the same codes for the
// whole stream when a capture is read.

#include "Host/Health/TimecodeLabel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// What the decoder found wrong with a frame's section, as the host counts it. Any may combine.
namespace EHealthProblem
{
	enum : uint8_t
	{
		None = 0,
		MalformedTimecode = 1 << 0, // a timecode that does not read as hours, minutes, seconds, frames
		BadMember = 1 << 1,         // a member that does not convert to its type, or an array too short
		EmptyName = 1 << 2,         // the camera or controller name is empty or missing
		NoTimecode = 1 << 3,        // no timecode at all: not bad data, but the frame has no usable time
	};
	inline constexpr uint8_t BadData = MalformedTimecode | BadMember | EmptyName;
}

// Worst first; the live view and the figures name them by HealthWordText.
enum class EHealthWord : uint8_t
{
	Late,
	Backwards,
	Skips,
	Repeats,
	RateOff,
	Jitter,
	NoRate,
	BadData,
	Ok,
};

// "late", "backwards", "skips", "repeats", "rate≠declared", "jitter", "no rate", "bad data", "ok".
std::string_view HealthWordText(EHealthWord Word);

// One frame of the subject, as the source pushed it.
struct FHealthFrame
{
	int64_t ArrivalNs = 0; // when the receiver thread read its datagram (any fixed epoch)
	bool bHasSceneTime = false;
	int32_t FrameNumber = 0; // the scene time, when bHasSceneTime
	int32_t RateNumerator = 0;
	int32_t RateDenominator = 1;
	uint8_t Problems = EHealthProblem::None;
	// The timecode label read with SMPTE's counting, when it reads so: continuity is judged by it
	// rather than by the scene time's frame number.
	std::optional<FLabelCount> Label;
};

struct FTimecodeCounts
{
	uint64_t Advanced = 0;      // exactly one frame after the last usable one
	uint64_t Skipped = 0;       // more than one frame after it
	uint64_t MissingFrames = 0; // frames the skips passed over
	uint64_t Repeated = 0;      // the same frame again
	uint64_t Backwards = 0;     // an earlier frame
	uint64_t Unusable = 0;      // no usable timecode (malformed, none, or no usable rate)
	uint64_t NoRate = 0;        // of those, a timecode but no usable frame rate
};

struct FDataProblemCounts
{
	uint64_t BadData = 0; // frames with at least one of the problems below
	uint64_t MalformedTimecode = 0;
	uint64_t BadMember = 0;
	uint64_t EmptyName = 0;
};

// The figures of one subject over one span: the last 10 seconds live, or the whole stream.
struct FHealthFigures
{
	uint64_t Frames = 0;                                // in the span
	uint64_t TotalFrames = 0;                           // since the source started
	std::optional<double> Rate;                         // measured, frames a second: intervals / their sum
	std::optional<std::array<int32_t, 2>> DeclaredRate; // the latest usable scene time's rate
	FTimecodeCounts Timecode;                           // in the span
	FTimecodeCounts TotalTimecode;                      // since the source started
	FDataProblemCounts Problems;                        // in the span
	FDataProblemCounts TotalProblems;                   // since the source started
	// Arrival intervals in the span, in milliseconds; empty without two frames.
	std::optional<double> IntervalP50Ms;
	std::optional<double> IntervalP99Ms;
	std::optional<double> IntervalMaxMs;
	// The 99th percentile of |interval - declared period|; empty without a declared rate.
	std::optional<double> JitterMs;
	std::optional<double> SinceLastMs; // live only: how long since the last frame
	EHealthWord Health = EHealthWord::Ok;

	std::optional<double> DeclaredRateValue() const
	{
		if (!DeclaredRate) { return std::nullopt; }
		return static_cast<double>((*DeclaredRate)[0]) / static_cast<double>((*DeclaredRate)[1]);
	}
};

// The arrival-interval code: 0 below MinIntervalNs, then one code per factor of BucketRatio, the
// last holding everything from MaxIntervalNs up. A code's value is the geometric middle of its
// bucket, within 0.2% of every interval in it.
namespace IntervalCode
{
	inline constexpr double MinIntervalNs = 1'000.0;           // 1 µs
	inline constexpr double MaxIntervalNs = 1'000'000'000'000; // 1000 s
	inline constexpr double BucketRatio = 1.0039;
	uint16_t Encode(int64_t IntervalNs);
	double Decode(uint16_t Code); // nanoseconds
	uint16_t Count();             // codes there are
}

class FSubjectHealth
{
public:
	static constexpr int WindowSeconds = 10;
	// Intervals the window holds at most: all of 10 seconds up to 256 frames a second; beyond
	// that, the newest this many.
	static constexpr std::size_t WindowIntervals = 2560;

	// bWholeStream: keep a histogram of every interval as well, so a capture's figures cover it all.
	explicit FSubjectHealth(bool bInWholeStream = false) : bWholeStream(bInWholeStream) {}

	void AddFrame(const FHealthFrame& Frame);

	// Over the last 10 seconds before NowNs (same epoch as the arrivals), with "late" judged at
	// NowNs.
	FHealthFigures Live(int64_t NowNs) const;
	// Over everything added: a capture's figures.
	FHealthFigures Whole() const;

	// The window's intervals by code, ascending (code, count): for drawing a histogram.
	std::vector<std::pair<uint16_t, uint32_t>> WindowIntervalCodes(int64_t NowNs) const;

	// Bytes this tracker holds, its histogram included when it has one.
	std::size_t MemoryBytes() const;

private:
	struct FSlot
	{
		int64_t Second = INT64_MIN;
		uint32_t Frames = 0;
		uint32_t Advanced = 0, Skipped = 0, Repeated = 0, Backwards = 0, Unusable = 0, NoRate = 0;
		uint32_t MissingFrames = 0;
		uint32_t BadData = 0, MalformedTimecode = 0, BadMember = 0, EmptyName = 0;
		uint32_t Intervals = 0;   // counted in the rate
		uint32_t RingEntries = 0; // of those, still in the ring
		int64_t IntervalSumNs = 0;
		int64_t MaxIntervalNs = -1;
	};

	void ExpireSlots(int64_t Second);
	// The arrival clock stepped back (a capture's clock was set back): the intervals start afresh.
	void RestartIntervals();
	void CountContinuity(const FHealthFrame& Frame, FSlot& Slot);
	void PushInterval(uint16_t Code, FSlot& Slot);
	// Fills the figures that hold whatever the span.
	void FillTotals(FHealthFigures& Out) const;
	// Percentiles and jitter of sorted (code, count) runs.
	static void FillIntervals(FHealthFigures& Out, const std::vector<std::pair<uint16_t, uint32_t>>& Runs, std::optional<double> DeclaredPeriodNs);
	std::optional<double> DeclaredPeriodNs() const;

	bool bWholeStream = false;
	std::array<FSlot, WindowSeconds> Slots{};
	std::array<uint16_t, WindowIntervals> Ring{};
	std::size_t RingHead = 0;  // where the next code goes
	std::size_t RingCount = 0; // codes held, the newest before RingHead

	// Whole stream.
	uint64_t Frames = 0;
	FTimecodeCounts Timecode;
	FDataProblemCounts Problems;
	uint64_t Intervals = 0;
	int64_t IntervalSumNs = 0;
	int64_t MaxIntervalNs = -1;
	std::unique_ptr<uint32_t[]> Histogram; // whole stream only, by code; made with the first interval

	bool bHaveArrival = false;
	int64_t LastArrivalNs = 0;       // the latest seen: captures may step back in time
	int64_t ExpiredUpTo = INT64_MIN; // the second the slots were last expired for: the current one
	int64_t CurrentSecondStartNs = 0;
	std::size_t CurrentSlot = 0;
	// The last interval's bucket: a steady stream's next interval nearly always falls in it again,
	// which spares the logarithm (the tracking must cost a few percent of a decode at most).
	uint16_t LastCode = 0;
	int64_t LastCodeLowNs = 0;
	int64_t LastCodeHighNs = 0;
	bool bHaveSceneTime = false;
	int32_t LastFrameNumber = 0;
	// Continuity in the counting of the last usable frame: its label's index (or its scene
	// frame number), the frames of a day there (0: no wrap), and the furthest frame reached.
	int64_t LastCount = 0;
	int64_t LastDayFrames = 0;
	// The last gap a skip left (the frames between From and To, Left of them still missing) and
	// the second it was counted in: a late frame that fills it was reordered, not lost.
	int64_t GapFrom = 0, GapTo = 0, GapLeft = 0, GapSecond = INT64_MIN;
	int32_t LastRateNumerator = 0;
	int32_t LastRateDenominator = 1;
};
