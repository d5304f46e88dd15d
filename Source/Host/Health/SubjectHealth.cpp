#include "Host/Health/SubjectHealth.h"

#include <algorithm>
#include <cmath>

namespace
{
	constexpr int64_t NsPerSecond = 1'000'000'000;

	int64_t SecondOf(int64_t Ns) { return Ns >= 0 ? Ns / NsPerSecond : -((-Ns + NsPerSecond - 1) / NsPerSecond); }

	const double LogRatio = std::log(IntervalCode::BucketRatio);
	const uint16_t TopCode = static_cast<uint16_t>(1 + std::floor(std::log(IntervalCode::MaxIntervalNs / IntervalCode::MinIntervalNs) / LogRatio));

	// The nearest-rank percentile (Percent of 100) of Runs holding Total values: the smallest
	// value with at least ceil(Percent/100 x Total) values at or below it.
	template <typename TValue>
	TValue NearestRank(const std::vector<std::pair<TValue, uint64_t>>& Runs, uint64_t Total, uint64_t Percent)
	{
		const uint64_t Rank = std::max<uint64_t>(1, (Total * Percent + 99) / 100);
		uint64_t Seen = 0;
		for (const auto& [Value, Count] : Runs)
		{
			Seen += Count;
			if (Seen >= Rank) { return Value; }
		}
		return Runs.back().first;
	}
}

std::string_view HealthWordText(EHealthWord Word)
{
	switch (Word)
	{
	case EHealthWord::Late: return "late";
	case EHealthWord::Backwards: return "backwards";
	case EHealthWord::Skips: return "skips";
	case EHealthWord::Repeats: return "repeats";
	case EHealthWord::RateOff: return "rate≠declared";
	case EHealthWord::Jitter: return "jitter";
	case EHealthWord::NoRate: return "no rate";
	case EHealthWord::BadData: return "bad data";
	case EHealthWord::Ok: break;
	}
	return "ok";
}

uint16_t IntervalCode::Encode(int64_t IntervalNs)
{
	const double Ns = static_cast<double>(IntervalNs);
	if (!(Ns >= MinIntervalNs)) { return 0; }
	if (Ns >= MaxIntervalNs) { return TopCode; }
	const double Steps = std::floor(std::log(Ns / MinIntervalNs) / LogRatio);
	return static_cast<uint16_t>(std::min<double>(1.0 + Steps, TopCode));
}

double IntervalCode::Decode(uint16_t Code)
{
	if (Code == 0) { return 0.0; }
	if (Code >= TopCode) { return MaxIntervalNs; }
	// The geometric middle of [Min r^(c-1), Min r^c).
	return MinIntervalNs * std::exp((static_cast<double>(Code) - 0.5) * LogRatio);
}

uint16_t IntervalCode::Count() { return static_cast<uint16_t>(TopCode + 1); }

void FSubjectHealth::ExpireSlots(int64_t Second)
{
	// Expired slots hold the oldest codes of the ring, so dropping their count drops them.
	for (FSlot& Slot : Slots)
	{
		if (Slot.Second <= Second - WindowSeconds && Slot.RingEntries)
		{
			RingCount -= Slot.RingEntries;
			Slot.RingEntries = 0;
		}
	}
}

void FSubjectHealth::PushInterval(uint16_t Code, FSlot& Slot)
{
	if (RingCount == WindowIntervals)
	{
		// Full: the oldest code goes, from the oldest slot that still has one in the ring.
		FSlot* Oldest = nullptr;
		for (FSlot& Candidate : Slots)
		{
			if (Candidate.RingEntries && (!Oldest || Candidate.Second < Oldest->Second)) { Oldest = &Candidate; }
		}
		if (Oldest) { --Oldest->RingEntries; }
		--RingCount;
	}
	Ring[RingHead] = Code;
	if (++RingHead == WindowIntervals) { RingHead = 0; }
	++RingCount;
	++Slot.RingEntries;
}

void FSubjectHealth::AddFrame(const FHealthFrame& Frame)
{
	// Captures may step back in time. A little (packets from two interfaces interleaved): the frame
	// counts at the latest time seen, with no interval. More than a second (the capturing
	// machine's clock was set back): the intervals start afresh from the new time, since every
	// interval until the old time came round again would read as none.
	std::optional<int64_t> IntervalNs;
	if (bHaveArrival && LastArrivalNs - Frame.ArrivalNs > NsPerSecond)
	{
		RestartIntervals();
		LastArrivalNs = Frame.ArrivalNs;
	}
	else if (bHaveArrival) { IntervalNs = std::max<int64_t>(0, Frame.ArrivalNs - LastArrivalNs); }
	LastArrivalNs = bHaveArrival ? std::max(LastArrivalNs, Frame.ArrivalNs) : Frame.ArrivalNs;
	bHaveArrival = true;

	// The second and its slot change once a second: the divisions are done only then.
	if (LastArrivalNs < CurrentSecondStartNs || LastArrivalNs - CurrentSecondStartNs >= NsPerSecond || ExpiredUpTo == INT64_MIN)
	{
		const int64_t NewSecond = SecondOf(LastArrivalNs);
		CurrentSecondStartNs = NewSecond * NsPerSecond;
		CurrentSlot = static_cast<std::size_t>(((NewSecond % WindowSeconds) + WindowSeconds) % WindowSeconds);
		ExpireSlots(NewSecond);
		ExpiredUpTo = NewSecond;
	}
	const int64_t Second = ExpiredUpTo;
	FSlot& Slot = Slots[CurrentSlot];
	if (Slot.Second != Second)
	{
		Slot = FSlot{};
		Slot.Second = Second;
	}

	++Frames;
	++Slot.Frames;

	if (Frame.Problems & EHealthProblem::BadData)
	{
		++Problems.BadData;
		++Slot.BadData;
	}
	if (Frame.Problems & EHealthProblem::MalformedTimecode)
	{
		++Problems.MalformedTimecode;
		++Slot.MalformedTimecode;
	}
	if (Frame.Problems & EHealthProblem::BadMember)
	{
		++Problems.BadMember;
		++Slot.BadMember;
	}
	if (Frame.Problems & EHealthProblem::EmptyName)
	{
		++Problems.EmptyName;
		++Slot.EmptyName;
	}

	CountContinuity(Frame, Slot);

	if (IntervalNs)
	{
		++Intervals;
		IntervalSumNs += *IntervalNs;
		MaxIntervalNs = std::max(MaxIntervalNs, *IntervalNs);
		++Slot.Intervals;
		Slot.IntervalSumNs += *IntervalNs;
		Slot.MaxIntervalNs = std::max(Slot.MaxIntervalNs, *IntervalNs);
		uint16_t Code = LastCode;
		if (*IntervalNs < LastCodeLowNs || *IntervalNs >= LastCodeHighNs)
		{
			Code = IntervalCode::Encode(*IntervalNs);
			LastCode = Code;
			// The bucket's bounds, inside by a nanosecond so rounding never reuses a neighbour's code.
			if (Code > 0 && Code < IntervalCode::Count() - 1)
			{
				LastCodeLowNs = static_cast<int64_t>(std::ceil(IntervalCode::MinIntervalNs * std::exp((Code - 1) * LogRatio))) + 1;
				LastCodeHighNs = static_cast<int64_t>(std::floor(IntervalCode::MinIntervalNs * std::exp(Code * LogRatio))) - 1;
			}
			else { LastCodeLowNs = LastCodeHighNs = 0; }
		}
		PushInterval(Code, Slot);
		if (bWholeStream)
		{
			if (!Histogram) { Histogram = std::make_unique<uint32_t[]>(IntervalCode::Count()); }
			if (Histogram[Code] != UINT32_MAX) { ++Histogram[Code]; }
		}
	}
}

void FSubjectHealth::RestartIntervals()
{
	for (FSlot& Slot : Slots) { Slot = FSlot{}; }
	RingHead = RingCount = 0;
	ExpiredUpTo = INT64_MIN;
	Intervals = 0;
	IntervalSumNs = 0;
	MaxIntervalNs = -1;
	if (Histogram) { std::fill(Histogram.get(), Histogram.get() + IntervalCode::Count(), 0u); }
}

void FSubjectHealth::CountContinuity(const FHealthFrame& Frame, FSlot& Slot)
{
	const bool bRate = IsUsableFrameRate(Frame.RateNumerator, Frame.RateDenominator);
	const bool bTimecode = !(Frame.Problems & (EHealthProblem::MalformedTimecode | EHealthProblem::NoTimecode)) && Frame.bHasSceneTime;
	// A label that reads with SMPTE's counting stands even where the scene time's conversion
	// could not read it (a drop-frame label written with ';').
	if (!Frame.Label && !(bTimecode && bRate))
	{
		++Timecode.Unusable;
		++Slot.Unusable;
		if (!bRate && !(Frame.Problems & EHealthProblem::NoTimecode))
		{
			++Timecode.NoRate;
			++Slot.NoRate;
		}
		return;
	}
	const int64_t Count = Frame.Label ? Frame.Label->Index : Frame.FrameNumber;
	const int64_t DayFrames = Frame.Label ? Frame.Label->DayFrames : 0;
	const bool bSameCounting = LastRateNumerator == Frame.RateNumerator && LastRateDenominator == Frame.RateDenominator && LastDayFrames == DayFrames;
	if (bHaveSceneTime)
	{
		// Against the last usable frame, in this frame's rate when the rate changed.
		int64_t Previous = LastCount;
		if (!bSameCounting)
		{
			const double Seconds = static_cast<double>(LastCount) * LastRateDenominator / LastRateNumerator;
			Previous = std::llround(Seconds * Frame.RateNumerator / Frame.RateDenominator);
			GapLeft = 0;
		}
		const int64_t Delta = LabelStep(Previous, Count, DayFrames);
		if (Delta == 1)
		{
			++Timecode.Advanced;
			++Slot.Advanced;
		}
		else if (Delta > 1)
		{
			++Timecode.Skipped;
			++Slot.Skipped;
			Timecode.MissingFrames += static_cast<uint64_t>(Delta - 1);
			Slot.MissingFrames += static_cast<uint32_t>(std::min<int64_t>(Delta - 1, UINT32_MAX - Slot.MissingFrames));
			GapFrom = Previous;
			GapTo = Count;
			GapLeft = Delta - 1;
			GapSecond = Slot.Second;
		}
		else if (Delta == 0)
		{
			++Timecode.Repeated;
			++Slot.Repeated;
		}
		else
		{
			++Timecode.Backwards;
			++Slot.Backwards;
			// One of the frames the last skip passed over, come late: it was reordered, not lost.
			// It counts once, as the step back; the frame after it goes on from the furthest.
			// Only while nothing came past the gap's end since it opened: a swapped pair, not a
			// timecode that jumped back.
			if (GapLeft > 0 && LastCount == GapTo && LabelStep(GapFrom, Count, DayFrames) > 0 && LabelStep(Count, GapTo, DayFrames) > 0)
			{
				--GapLeft;
				--Timecode.MissingFrames;
				FSlot* Counted = nullptr;
				for (FSlot& Candidate : Slots)
				{
					if (Candidate.Second == GapSecond) { Counted = &Candidate; }
				}
				if (Counted && Counted->MissingFrames) { --Counted->MissingFrames; }
				if (GapLeft == 0)
				{
					--Timecode.Skipped;
					if (Counted && Counted->Skipped) { --Counted->Skipped; }
				}
				return;
			}
			GapLeft = 0;
		}
	}
	bHaveSceneTime = true;
	LastFrameNumber = Frame.FrameNumber;
	LastCount = Count;
	LastDayFrames = DayFrames;
	LastRateNumerator = Frame.RateNumerator;
	LastRateDenominator = Frame.RateDenominator;
}

std::optional<double> FSubjectHealth::DeclaredPeriodNs() const
{
	if (!bHaveSceneTime) { return std::nullopt; }
	return static_cast<double>(NsPerSecond) * LastRateDenominator / LastRateNumerator;
}

void FSubjectHealth::FillTotals(FHealthFigures& Out) const
{
	Out.TotalFrames = Frames;
	Out.TotalTimecode = Timecode;
	Out.TotalProblems = Problems;
	if (bHaveSceneTime) { Out.DeclaredRate = std::array<int32_t, 2>{LastRateNumerator, LastRateDenominator}; }
}

void FSubjectHealth::FillIntervals(FHealthFigures& Out, const std::vector<std::pair<uint16_t, uint32_t>>& Runs, std::optional<double> PeriodNs)
{
	uint64_t Total = 0;
	std::vector<std::pair<uint16_t, uint64_t>> Wide;
	Wide.reserve(Runs.size());
	for (const auto& [Code, Count] : Runs)
	{
		Total += Count;
		Wide.emplace_back(Code, Count);
	}
	if (Total == 0) { return; }
	Out.IntervalP50Ms = IntervalCode::Decode(NearestRank(Wide, Total, 50)) / 1e6;
	Out.IntervalP99Ms = IntervalCode::Decode(NearestRank(Wide, Total, 99)) / 1e6;
	// A bucket's value may lie a little above the longest interval in it; the longest is known
	// exactly, and a percentile above it reads as a fault.
	if (Out.IntervalMaxMs)
	{
		Out.IntervalP50Ms = std::min(*Out.IntervalP50Ms, *Out.IntervalMaxMs);
		Out.IntervalP99Ms = std::min(*Out.IntervalP99Ms, *Out.IntervalMaxMs);
	}
	if (!PeriodNs) { return; }
	std::vector<std::pair<double, uint64_t>> Deviations;
	Deviations.reserve(Wide.size());
	for (const auto& [Code, Count] : Wide) { Deviations.emplace_back(std::abs(IntervalCode::Decode(Code) - *PeriodNs), Count); }
	std::sort(Deviations.begin(), Deviations.end());
	Out.JitterMs = NearestRank(Deviations, Total, 99) / 1e6;
}

namespace
{
	// The word for figures already filled, worst first.
	EHealthWord Judge(const FHealthFigures& F, std::optional<double> PeriodNs)
	{
		if (F.SinceLastMs)
		{
			// Without a declared rate, the usual interval stands for the period, and failing that the time a subject counts as stale.
			const double PeriodMs = PeriodNs ? *PeriodNs / 1e6 : (F.IntervalP50Ms ? *F.IntervalP50Ms : 1000.0);
			if (*F.SinceLastMs > 3.0 * PeriodMs) { return EHealthWord::Late; }
		}
		if (F.Timecode.Backwards) { return EHealthWord::Backwards; }
		if (F.Timecode.Skipped) { return EHealthWord::Skips; }
		if (F.Timecode.Repeated) { return EHealthWord::Repeats; }
		if (const std::optional<double> Declared = F.DeclaredRateValue(); Declared && F.Rate && std::abs(*F.Rate - *Declared) > 0.02 * *Declared)
		{
			return EHealthWord::RateOff;
		}
		if (F.JitterMs && PeriodNs && *F.JitterMs > *PeriodNs / 1e6 / 4.0) { return EHealthWord::Jitter; }
		// Frames whose rate is unusable make no continuity claim; the word says why there is none.
		if (F.Timecode.NoRate) { return EHealthWord::NoRate; }
		if (F.Problems.BadData) { return EHealthWord::BadData; }
		return EHealthWord::Ok;
	}
}

FHealthFigures FSubjectHealth::Live(int64_t NowNs) const
{
	FHealthFigures Out;
	FillTotals(Out);
	const int64_t NowSecond = SecondOf(NowNs);
	uint64_t WindowIntervalCount = 0;
	int64_t WindowSumNs = 0;
	int64_t WindowMaxNs = -1;
	for (const FSlot& Slot : Slots)
	{
		if (Slot.Second <= NowSecond - WindowSeconds) { continue; }
		Out.Frames += Slot.Frames;
		Out.Timecode.Advanced += Slot.Advanced;
		Out.Timecode.Skipped += Slot.Skipped;
		Out.Timecode.MissingFrames += Slot.MissingFrames;
		Out.Timecode.Repeated += Slot.Repeated;
		Out.Timecode.Backwards += Slot.Backwards;
		Out.Timecode.Unusable += Slot.Unusable;
		Out.Timecode.NoRate += Slot.NoRate;
		Out.Problems.BadData += Slot.BadData;
		Out.Problems.MalformedTimecode += Slot.MalformedTimecode;
		Out.Problems.BadMember += Slot.BadMember;
		Out.Problems.EmptyName += Slot.EmptyName;
		WindowIntervalCount += Slot.Intervals;
		WindowSumNs += Slot.IntervalSumNs;
		WindowMaxNs = std::max(WindowMaxNs, Slot.MaxIntervalNs);
	}
	if (WindowIntervalCount && WindowSumNs > 0) { Out.Rate = static_cast<double>(WindowIntervalCount) * NsPerSecond / static_cast<double>(WindowSumNs); }
	if (WindowMaxNs >= 0) { Out.IntervalMaxMs = static_cast<double>(WindowMaxNs) / 1e6; }
	FillIntervals(Out, WindowIntervalCodes(NowNs), DeclaredPeriodNs());
	if (bHaveArrival) { Out.SinceLastMs = std::max<double>(0.0, static_cast<double>(NowNs - LastArrivalNs) / 1e6); }
	Out.Health = Judge(Out, DeclaredPeriodNs());
	return Out;
}

FHealthFigures FSubjectHealth::Whole() const
{
	FHealthFigures Out;
	FillTotals(Out);
	Out.Frames = Frames;
	Out.Timecode = Timecode;
	Out.Problems = Problems;
	// (frames - 1) / (last arrival - first arrival), which is what the intervals add up to.
	if (Intervals && IntervalSumNs > 0) { Out.Rate = static_cast<double>(Intervals) * NsPerSecond / static_cast<double>(IntervalSumNs); }
	if (MaxIntervalNs >= 0) { Out.IntervalMaxMs = static_cast<double>(MaxIntervalNs) / 1e6; }
	std::vector<std::pair<uint16_t, uint32_t>> Runs;
	if (Histogram)
	{
		for (uint16_t Code = 0; Code < IntervalCode::Count(); ++Code)
		{
			if (Histogram[Code]) { Runs.emplace_back(Code, Histogram[Code]); }
		}
	}
	FillIntervals(Out, Runs, DeclaredPeriodNs());
	Out.Health = Judge(Out, DeclaredPeriodNs());
	return Out;
}

std::vector<std::pair<uint16_t, uint32_t>> FSubjectHealth::WindowIntervalCodes(int64_t NowNs) const
{
	// The window's codes are the newest in the ring: as many as its live slots hold.
	const int64_t NowSecond = SecondOf(NowNs);
	std::size_t Live = 0;
	for (const FSlot& Slot : Slots)
	{
		if (Slot.Second > NowSecond - WindowSeconds) { Live += Slot.RingEntries; }
	}
	Live = std::min(Live, RingCount);
	std::vector<uint16_t> Codes;
	Codes.reserve(Live);
	for (std::size_t I = 0; I < Live; ++I) { Codes.push_back(Ring[(RingHead + WindowIntervals - 1 - I) % WindowIntervals]); }
	std::sort(Codes.begin(), Codes.end());
	std::vector<std::pair<uint16_t, uint32_t>> Runs;
	for (const uint16_t Code : Codes)
	{
		if (!Runs.empty() && Runs.back().first == Code) { ++Runs.back().second; }
		else { Runs.emplace_back(Code, 1); }
	}
	return Runs;
}

std::size_t FSubjectHealth::MemoryBytes() const { return sizeof(*this) + (Histogram ? sizeof(uint32_t) * IntervalCode::Count() : 0); }
