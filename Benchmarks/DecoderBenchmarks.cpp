// Per-datagram cost of the decoder on the game thread, against the bare JSON parse of the
// same bytes. The figure that matters is the ratio full decode / raw parse, printed at the end.

#include "Decoding/DatagramDecoder.h"
#include "Decoding/LensRecord.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "SampleDatagrams.h"

#include "StandIn/HostLiveLinkClient.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace
{
	const std::vector<uint8>& AllSections()
	{
		static const std::vector<uint8> Bytes = LoadSampleDatagram("all_sections.json");
		return Bytes;
	}
	const std::vector<uint8>& EncoderOnly()
	{
		static const std::vector<uint8> Bytes = LoadSampleDatagram("encoder_only.json");
		return Bytes;
	}
	const std::vector<uint8>& LensRecordDatagram()
	{
		static const std::vector<uint8> Bytes = LoadSampleDatagram("lens_record.txt");
		return Bytes;
	}

	// A ring of all-sections datagrams that differ in their camera names, readings and
	// timecodes, read in turn, so no iteration finds the last one's text or numbers in a cache.
	// The raw parse and the full decode read the same ring. Same-length edits keep every datagram
	// the sample's size, and each stays what a sender writes: member names as they are, digits of
	// readings turned, timecodes other valid timecodes (minutes and seconds below 60, frames
	// below the rate), the frame rate the stage's, camera letters A to Z.
	const std::vector<std::vector<uint8>>& AllSectionsRing()
	{
		static const std::vector<std::vector<uint8>> Ring = [] {
			const std::string Base(AllSections().begin(), AllSections().end());
			const auto IsTimecode = [](std::string_view Value) { return Value.size() == 11 && Value[2] == ':' && Value[5] == ':' && Value[8] == ':'; };
			std::vector<std::vector<uint8>> Out;
			for (int I = 0; I < 256; ++I)
			{
				std::string Text = Base;
				int Digit = 0;
				int Timecodes = 0;
				std::string_view LastKey;
				for (std::size_t At = 0; At < Text.size(); ++At)
				{
					if (Text[At] == '"')
					{
						const std::size_t Close = Text.find('"', At + 1);
						const std::size_t Next = Text.find_first_not_of(" \t\r\n", Close + 1);
						const std::string_view Value(Text.data() + At + 1, Close - At - 1);
						if (Next != std::string::npos && Text[Next] == ':') { LastKey = std::string_view(Base.data() + At + 1, Close - At - 1); }
						else if (IsTimecode(Value))
						{
							const int Section = Timecodes++;
							char Valid[12];
							std::snprintf(
								Valid, sizeof(Valid), "10:%02d:%02d:%02d", (I + 7 * Section) % 60, (13 * I + Section) % 60, (7 * I + 3 * Section) % 25);
							Text.replace(At + 1, 11, Valid);
						}
						else if (Value.starts_with("Cam") && Value.size() > 3) { Text[At + 4] = static_cast<char>('A' + I % 26); }
						else
						{
							for (std::size_t K = At + 1; K < Close; ++K)
							{
								if (Text[K] >= '1' && Text[K] <= '8') { Text[K] = static_cast<char>('1' + (Text[K] - '1' + I + Digit++) % 8); }
							}
						}
						At = Close;
						continue;
					}
					char& C = Text[At];
					if (LastKey != "frameRate" && C >= '1' && C <= '8') { C = static_cast<char>('1' + (C - '1' + I + Digit++) % 8); }
				}
				Out.emplace_back(Text.begin(), Text.end());
			}
			return Out;
		}();
		return Ring;
	}

	void CountBytes(benchmark::State& State, std::size_t Size)
	{
		State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Size));
		State.SetItemsProcessed(State.iterations());
	}

	// The intake pass: widen to 16-bit text and look for the lens marker.
	void BM_Intake_AllSections(benchmark::State& State)
	{
		const std::vector<uint8>& Bytes = AllSections();
		for (auto _ : State)
		{
			bool bLens = false;
			FString Text = WidenDatagram(ByteView(Bytes), &bLens);
			benchmark::DoNotOptimize(Text);
			benchmark::DoNotOptimize(bLens);
		}
		CountBytes(State, Bytes.size());
	}

	// simdjson's DOM parse of the ring's bytes, nothing else: the yardstick.
	void BM_RawParse_AllSections(benchmark::State& State)
	{
		std::vector<simdjson::padded_string> Padded;
		for (const std::vector<uint8>& Bytes : AllSectionsRing()) { Padded.emplace_back(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()); }
		simdjson::dom::parser Parser;
		std::size_t Next = 0;
		for (auto _ : State)
		{
			simdjson::dom::element Root;
			const auto Error = Parser.parse(Padded[Next]).get(Root);
			Next = (Next + 1) % Padded.size();
			benchmark::DoNotOptimize(Error);
			benchmark::DoNotOptimize(Root);
		}
		CountBytes(State, AllSections().size());
	}

	// The engine's reader alone on the ring: widening, transcoding to UTF-8, the parse and the
	// root check.
	void BM_JsonReader_AllSections(benchmark::State& State)
	{
		const std::vector<std::vector<uint8>>& Ring = AllSectionsRing();
		std::size_t Next = 0;
		for (auto _ : State)
		{
			TSharedPtr<FJsonObject> Root;
			const bool bOk = FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(WidenDatagram(ByteView(Ring[Next]))), Root);
			Next = (Next + 1) % Ring.size();
			benchmark::DoNotOptimize(bOk);
			benchmark::DoNotOptimize(Root);
		}
		CountBytes(State, AllSections().size());
	}

	// A decoder in steady state: static data already published, frames into a real client.
	class FSteadyDecoder
	{
	public:
		explicit FSteadyDecoder(const std::vector<uint8>& InBytes, EDatagramOutcome Expected, benchmark::State& State) : Bytes(InBytes)
		{
			if (Decode() != Expected) { State.SkipWithError("sample datagram did not decode as expected"); }
			if (Client.GetSubjects().empty()) { State.SkipWithError("sample datagram published nothing"); }
		}
		EDatagramOutcome Decode() { return DecodeDatagram(ByteView(Bytes), Context); }

		FHostLiveLinkClient Client;
		TSet<FName> PublishedSubjects;
		FSubjectNameCache SubjectNames;
		FDecodeContext Context{Client, FGuid::NewGuid(), nullptr, PublishedSubjects, &SubjectNames};
		const std::vector<uint8>& Bytes;
	};

	void RunSteadyDecode(benchmark::State& State, const std::vector<uint8>& Bytes, EDatagramOutcome Expected)
	{
		FSteadyDecoder Decoder(Bytes, Expected, State);
		for (auto _ : State) { benchmark::DoNotOptimize(Decoder.Decode()); }
		CountBytes(State, Bytes.size());
	}

	// The decoder in steady state over the ring: every camera of the ring already published.
	void RunSteadyDecodeRing(benchmark::State& State)
	{
		const std::vector<std::vector<uint8>>& Ring = AllSectionsRing();
		FHostLiveLinkClient Client;
		TSet<FName> PublishedSubjects;
		FSubjectNameCache SubjectNames;
		FDecodeContext Context{Client, FGuid::NewGuid(), nullptr, PublishedSubjects, &SubjectNames};
		for (const std::vector<uint8>& Bytes : Ring)
		{
			if (DecodeDatagram(ByteView(Bytes), Context) != EDatagramOutcome::Json) { State.SkipWithError("ring datagram did not decode as JSON"); }
		}
		std::size_t Next = 0;
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(DecodeDatagram(ByteView(Ring[Next]), Context));
			Next = (Next + 1) % Ring.size();
		}
		CountBytes(State, AllSections().size());
	}

	void BM_Decode_EncoderOnly(benchmark::State& State) { RunSteadyDecode(State, EncoderOnly(), EDatagramOutcome::Json); }
	void BM_Decode_AllSections(benchmark::State& State) { RunSteadyDecodeRing(State); }
	void BM_Decode_LensRecord(benchmark::State& State) { RunSteadyDecode(State, LensRecordDatagram(), EDatagramOutcome::LensRecord); }

	// The decoder's own share: the same decode into a client that drops every push at once
	// (the frames are still made and destroyed, but nothing is stored or looked up).
	class FDiscardingClient : public ILiveLinkClient
	{
	public:
		void PushSubjectStaticData_AnyThread(const FLiveLinkSubjectKey&, TSubclassOf<ULiveLinkRole>, FLiveLinkStaticDataStruct&&) override {}
		void PushSubjectFrameData_AnyThread(const FLiveLinkSubjectKey&, FLiveLinkFrameDataStruct&& FrameData) override
		{
			FLiveLinkFrameDataStruct Dropped(std::move(FrameData));
		}
		void RemoveSubject_AnyThread(const FLiveLinkSubjectKey&) override {}
	};

	void BM_DecodeOnly_AllSections(benchmark::State& State)
	{
		FDiscardingClient Client;
		TSet<FName> PublishedSubjects;
		FSubjectNameCache SubjectNames;
		FDecodeContext Context{Client, FGuid::NewGuid(), nullptr, PublishedSubjects, &SubjectNames};
		const std::vector<std::vector<uint8>>& Ring = AllSectionsRing();
		std::size_t Next = 0;
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(DecodeDatagram(ByteView(Ring[Next]), Context));
			Next = (Next + 1) % Ring.size();
		}
		CountBytes(State, AllSections().size());
	}

	// The lens record's split and number reading on their own.
	void BM_ParseLensRecord(benchmark::State& State)
	{
		const FString Text = WidenDatagram(ByteView(LensRecordDatagram()));
		for (auto _ : State)
		{
			auto Record = ParseLensRecord(Text);
			benchmark::DoNotOptimize(Record);
		}
		CountBytes(State, LensRecordDatagram().size());
	}

	// Keeps each benchmark's real time per iteration (the median when repeated) for the ratios.
	class FRatioReporter : public benchmark::ConsoleReporter
	{
	public:
		void ReportRuns(const std::vector<Run>& Runs) override
		{
			for (const Run& R : Runs)
			{
				if (R.error_occurred) { continue; }
				const std::string Name = R.run_name.function_name;
				const double Nanoseconds = R.GetAdjustedRealTime() * ToNanoseconds(R.time_unit);
				if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "median") { Medians[Name] = Nanoseconds; }
				else if (R.run_type == Run::RT_Iteration && !Medians.count(Name)) { Singles[Name] = Nanoseconds; }
			}
			ConsoleReporter::ReportRuns(Runs);
		}

		double Get(const std::string& Name) const
		{
			if (auto It = Medians.find(Name); It != Medians.end()) { return It->second; }
			if (auto It = Singles.find(Name); It != Singles.end()) { return It->second; }
			return 0.0;
		}

	private:
		static double ToNanoseconds(benchmark::TimeUnit Unit)
		{
			switch (Unit)
			{
			case benchmark::kSecond: return 1e9;
			case benchmark::kMillisecond: return 1e6;
			case benchmark::kMicrosecond: return 1e3;
			default: return 1.0;
			}
		}
		std::map<std::string, double> Medians;
		std::map<std::string, double> Singles;
	};
}

BENCHMARK(BM_Intake_AllSections);
BENCHMARK(BM_RawParse_AllSections);
BENCHMARK(BM_JsonReader_AllSections);
BENCHMARK(BM_Decode_EncoderOnly);
BENCHMARK(BM_Decode_AllSections);
BENCHMARK(BM_DecodeOnly_AllSections);
BENCHMARK(BM_Decode_LensRecord);
BENCHMARK(BM_ParseLensRecord);

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv)) { return 1; }
	FRatioReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	benchmark::Shutdown();

	const double Raw = Reporter.Get("BM_RawParse_AllSections");
	const double Intake = Reporter.Get("BM_Intake_AllSections");
	const double Full = Reporter.Get("BM_Decode_AllSections");
	std::printf("\nall-sections datagram (%zu bytes), real time per datagram:\n", AllSections().size());
	std::printf("  raw simdjson parse   %8.1f ns\n", Raw);
	std::printf("  intake pass          %8.1f ns  (intake / raw parse = %.2f, goal <= 1)\n", Intake, Raw > 0 ? Intake / Raw : 0.0);
	std::printf("  full decode          %8.1f ns  (full decode / raw parse = %.2f, goal <= 2)\n", Full, Raw > 0 ? Full / Raw : 0.0);
	return 0;
}
