// What the host's health tracking adds to each datagram: the all-sections datagram (five frames)
// decoded in steady state without anyone told of its frames, and with every frame handed to the
// health trackers as the host does. The figure that matters, printed at the end, is the share
// the tracking adds to the decode; it must stay under 5%.

#include "Decoding/DatagramDecoder.h"
#include "Host/Health/HealthMonitor.h"
#include "SampleDatagrams.h"

#include "StandIn/HostLiveLinkClient.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

namespace
{
	const std::vector<uint8>& AllSections()
	{
		static const std::vector<uint8> Bytes = LoadSampleDatagram("all_sections.json");
		return Bytes;
	}

	// The source's frame reports, through an observer as the host sets one, into the trackers.
	class FHealthSink final : public IDecodedFrameSink
	{
	public:
		FHealthSink() : Observer([this](const FFrameReport& Report) { Monitor.OnFrame(Source, Report); }) {}
		void OnFrameDecoded(const FName& Subject, const FQualifiedFrameTime& SceneTime, uint8 Problems, const FFrameLabel& Label) override
		{
			Observer(FFrameReport{Subject, {}, Arrival, SceneTime, Problems, Label});
		}

		FHealthMonitor Monitor;
		FGuid Source = FGuid::NewGuid();
		std::chrono::steady_clock::time_point Arrival;
		std::function<void(const FFrameReport&)> Observer;
	};

	void RunDecode(benchmark::State& State, FHealthSink* Sink)
	{
		FHostLiveLinkClient Client;
		TSet<FName> PublishedSubjects;
		FSubjectNameCache SubjectNames;
		FDecodeContext Context{Client, FGuid::NewGuid(), nullptr, PublishedSubjects, &SubjectNames, nullptr, Sink};
		if (DecodeDatagram(ByteView(AllSections()), Context) != EDatagramOutcome::Json) { State.SkipWithError("sample datagram did not decode as JSON"); }
		for (auto _ : State)
		{
			// A datagram every 20 ms, so the trackers see a stream, not one instant.
			if (Sink) { Sink->Arrival += std::chrono::milliseconds(20); }
			benchmark::DoNotOptimize(DecodeDatagram(ByteView(AllSections()), Context));
		}
		State.SetItemsProcessed(State.iterations());
	}

	void BM_Decode_AllSections_Untracked(benchmark::State& State) { RunDecode(State, nullptr); }
	void BM_Decode_AllSections_Tracked(benchmark::State& State)
	{
		FHealthSink Sink;
		RunDecode(State, &Sink);
	}

	// The tracking alone: five frames a datagram into the trackers.
	void BM_TrackFiveFrames(benchmark::State& State)
	{
		FHealthMonitor Monitor;
		const FGuid Source = FGuid::NewGuid();
		const FName Names[] = {
			FName(TEXT("Cam Encoders")), FName(TEXT("Cam Lens")), FName(TEXT("Cam Transform")), FName(TEXT("Cam Data")), FName(TEXT("C Controller"))};
		std::chrono::steady_clock::time_point Arrival;
		int32 Frame = 0;
		for (auto _ : State)
		{
			Arrival += std::chrono::milliseconds(20);
			++Frame;
			for (const FName& Name : Names)
			{
				Monitor.OnFrame(Source, FFrameReport{Name, {}, Arrival, FQualifiedFrameTime(FFrameTime(Frame), FFrameRate(50, 1)), 0, {}});
			}
		}
		State.SetItemsProcessed(State.iterations());
	}

	class FShareReporter : public benchmark::ConsoleReporter
	{
	public:
		void ReportRuns(const std::vector<Run>& Runs) override
		{
			for (const Run& R : Runs)
			{
				if (R.error_occurred) { continue; }
				// The median when repeated, else the one run.
				if (R.run_type == Run::RT_Aggregate && R.aggregate_name != "median") { continue; }
				// CPU time: on a shared machine the wall clock also counts the time others ran.
				Times[R.run_name.function_name] = R.GetAdjustedCPUTime();
			}
			ConsoleReporter::ReportRuns(Runs);
		}
		std::map<std::string, double> Times;
	};
}

BENCHMARK(BM_Decode_AllSections_Untracked);
BENCHMARK(BM_Decode_AllSections_Tracked);
BENCHMARK(BM_TrackFiveFrames);

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	FShareReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	const double Untracked = Reporter.Times["BM_Decode_AllSections_Untracked"];
	const double Tracked = Reporter.Times["BM_Decode_AllSections_Tracked"];
	const double Alone = Reporter.Times["BM_TrackFiveFrames"];
	if (Untracked > 0.0 && Tracked > 0.0 && Alone > 0.0)
	{
		std::printf("health tracking per all-sections datagram (CPU time): %.1f%% of its decode measured alone, %.1f%% as tracked minus untracked "
					"(goal: under 5%%)\n",
			100.0 * Alone / Untracked, 100.0 * (Tracked - Untracked) / Untracked);
	}
	benchmark::Shutdown();
	return 0;
}
