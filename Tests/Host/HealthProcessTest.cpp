// Health figures through the built program: a capture whose timing and timecodes are built here
// decodes to exact figures, and the demonstration sender's timing faults show live.

#include "ByteArrays.h"
#include "ChildProcess.h"
#include "TemporaryDirectory.h"

#include "Host/Captures/CaptureFile.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <map>
#include <memory>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
	const std::string Host = VIRDA2_HOST_BINARY;

	class HealthProcess : public ::testing::Test
	{
	protected:
		FTemporaryDirectory Folder{"virda2-health"};
		const std::string& Directory = Folder.Get();
	};

	struct FTimedDatagram
	{
		double Ms; // after the capture's start
		std::string Payload;
	};

	void WriteCapture(const std::string& Path, std::vector<FTimedDatagram> Datagrams)
	{
		std::stable_sort(Datagrams.begin(), Datagrams.end(), [](const auto& A, const auto& B) { return A.Ms < B.Ms; });
		std::string Error;
		auto Writer = FCaptureWriter::Create(Path, Error);
		ASSERT_TRUE(Writer) << Error;
		const auto Start = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
		for (const FTimedDatagram& D : Datagrams)
		{
			FCapturedDatagram Datagram;
			Datagram.Time = Start + std::chrono::microseconds(std::llround(D.Ms * 1000.0));
			Datagram.Sender = FIPv4Endpoint(FIPv4Address(10, 1, 1, 5), 40000);
			Datagram.Destination = FIPv4Endpoint(FIPv4Address(236, 12, 12, 12), 60608);
			Datagram.Payload = ToByteArray(D.Payload);
			ASSERT_TRUE(Writer->Write(Datagram));
		}
	}

	// An encoder datagram at frame Number of minute 10:00 at Fps frames a second.
	std::string Encoder(const std::string& Camera, int Number, int Fps, const char* Rate, const char* Extra = "")
	{
		return fmt::format(R"({{"encoder_data":{{"cameraName":"{}","focalLengthMapped":35,"frameRate":{},"timecode":"10:00:{:02}:{:02}"{}}}}})", Camera, Rate,
			Number / Fps, Number % Fps, Extra);
	}

	bool IsStatsLine(const std::string& Line) { return Line.starts_with("{\"event\":\"stats\""); }

	std::size_t CountStatsLines(const std::string& Stderr) { return static_cast<std::size_t>(std::ranges::count_if(SplitLines(Stderr), IsStatsLine)); }

	// The subjects of the last stats line on stderr, by name.
	std::map<std::string, simdjson::dom::element> SubjectsOfLastStats(const std::string& Stderr, simdjson::dom::parser& Parser, std::string& Kept)
	{
		std::map<std::string, simdjson::dom::element> Subjects;
		for (const std::string& Line : SplitLines(Stderr))
		{
			if (IsStatsLine(Line)) { Kept = Line; }
		}
		if (Kept.empty()) { return Subjects; }
		simdjson::dom::element Root;
		if (Parser.parse(Kept).get(Root)) { return Subjects; }
		for (simdjson::dom::element Subject : Root["subjects"].get_array())
		{
			Subjects[std::string(Subject["subject"].get_string().value())] = Subject;
			EXPECT_EQ(Subject["subject"].get_string().value(), Subject["name"].get_string().value());
		}
		return Subjects;
	}
}

// 50 Hz with a skip of two frames, a repeat, a jump back of five and one late arrival; a 29.97
// camera arriving at 25; a camera whose datagrams carry a value of the wrong kind.
TEST_F(HealthProcess, DecodedCaptureGivesExactFigures)
{
	std::vector<FTimedDatagram> Datagrams;
	int Number = 100;
	for (int I = 0; I <= 50; ++I)
	{
		if (I == 10) { Number += 3; }
		else if (I == 20) {}
		else if (I == 30) { Number -= 5; }
		else if (I > 0) { ++Number; }
		Datagrams.push_back({20.0 * I + (I >= 40 ? 40.0 : 0.0), Encoder("Cam", Number, 50, "50")});
	}
	for (int I = 0; I < 26; ++I) { Datagrams.push_back({1.0 + 40.0 * I, Encoder("Ntsc", I, 30, "29.97")}); }
	for (int I = 0; I < 5; ++I) { Datagrams.push_back({2.0 + 20.0 * I, Encoder("Bad", I, 50, "50", I == 2 ? R"(,"irisMapped":"f/2.8")" : "")}); }
	const std::string Capture = Directory + "/built.pcap";
	WriteCapture(Capture, Datagrams);

	FChildProcess Decode(Host, {"decode", Capture, "--stats-json"});
	ASSERT_EQ(Decode.Wait(60s), 0) << Decode.GetStderr();
	simdjson::dom::parser Parser;
	std::string Line;
	auto Subjects = SubjectsOfLastStats(Decode.GetStderr(), Parser, Line);
	ASSERT_EQ(Subjects.size(), 3u) << Decode.GetStderr();

	simdjson::dom::element Cam = Subjects.at("Cam Encoders");
	EXPECT_EQ(Cam["frames"].get_uint64().value(), 51u);
	EXPECT_NEAR(Cam["rate"].get_double().value(), 50.0 / 1.04, 0.001) << Line; // (frames - 1) / (last - first arrival)
	EXPECT_EQ(simdjson::to_string(Cam["declared_rate"]), "[50,1]");
	EXPECT_EQ(simdjson::to_string(Cam["timecode"]), R"({"advanced":47,"skipped":1,"missing_frames":2,"repeated":1,"backwards":1,"unusable":0})");
	EXPECT_NEAR(Cam["interval_ms"]["p50"].get_double().value(), 20.0, 20.0 * 0.002);
	EXPECT_NEAR(Cam["interval_ms"]["p99"].get_double().value(), 60.0, 60.0 * 0.002); // the 50th of 50 intervals
	EXPECT_EQ(Cam["interval_ms"]["max"].get_double().value(), 60.0);
	EXPECT_NEAR(Cam["jitter_ms"].get_double().value(), 40.0, 60.0 * 0.002);
	EXPECT_EQ(Cam["bad_data"].get_uint64().value(), 0u);
	EXPECT_EQ(Cam["health"].get_string().value(), "backwards");

	simdjson::dom::element Ntsc = Subjects.at("Ntsc Encoders");
	EXPECT_NEAR(Ntsc["rate"].get_double().value(), 25.0, 1e-9);
	EXPECT_EQ(simdjson::to_string(Ntsc["declared_rate"]), "[30000,1001]");
	EXPECT_EQ(Ntsc["timecode"]["advanced"].get_uint64().value(), 25u);
	EXPECT_EQ(Ntsc["health"].get_string().value(), "rate≠declared");

	simdjson::dom::element Bad = Subjects.at("Bad Encoders");
	EXPECT_EQ(Bad["bad_data"].get_uint64().value(), 1u);
	EXPECT_EQ(Bad["data_problems"]["wrong_member"].get_uint64().value(), 1u);
	EXPECT_EQ(Bad["health"].get_string().value(), "bad data");

	// The summary names the same words; and a capture gives the same figures on every run.
	FChildProcess Summary(Host, {"decode", Capture});
	ASSERT_EQ(Summary.Wait(60s), 0) << Summary.GetStderr();
	const std::string Text = Summary.GetRestOfStdout();
	EXPECT_NE(Text.find("health, from the capture's time stamps"), std::string::npos) << Text;
	for (const auto& [Name, Word] : {std::pair{"Cam Encoders", "backwards"}, {"Ntsc Encoders", "rate≠declared"}, {"Bad Encoders", "bad data"}})
	{
		const std::string Row = fmt::format("  {:<28} {}", Name, Word);
		EXPECT_NE(Text.find(Row), std::string::npos) << Row << "\n" << Text;
	}
	FChildProcess Again(Host, {"decode", Capture, "--stats-json"});
	ASSERT_EQ(Again.Wait(60s), 0);
	std::string SecondLine;
	simdjson::dom::parser SecondParser;
	auto SecondSubjects = SubjectsOfLastStats(Again.GetStderr(), SecondParser, SecondLine);
	ASSERT_EQ(SecondSubjects.size(), Subjects.size());
	for (auto& [Name, Subject] : Subjects)
	{
		for (const char* Key : {"frames", "rate", "declared_rate", "timecode", "interval_ms", "jitter_ms", "bad_data", "health"})
		{
			EXPECT_EQ(simdjson::to_string(SecondSubjects.at(Name)[Key]), simdjson::to_string(Subject[Key])) << Name << " " << Key;
		}
	}
}

// The demonstration sender's timing faults, live on loopback, each as --stats-json shows it: a
// listener and a sender per fault, all at once.
TEST_F(HealthProcess, SendersTimingFaultsShowInStatsJson)
{
	struct FFault
	{
		const char* Camera;
		std::vector<std::string> Options;
	};
	const FFault Faults[] = {
		{"Faulty", {"--rate", "50", "--count", "200", "--drop-every", "10", "--repeat-every", "15", "--backwards-every", "40"}},
		{"Ntsc", {"--rate", "25", "--count", "100", "--declared-rate", "29.97"}},
		{"Shaky", {"--rate", "25", "--count", "100", "--jitter", "15"}},
		{"Bursty", {"--rate", "25", "--count", "100", "--burst", "2"}},
	};
	std::vector<std::unique_ptr<FChildProcess>> Listeners, Senders;
	for (const FFault& Fault : Faults)
	{
		const std::string Endpoint = "127.0.0.1:" + std::to_string(FindFreeUdpPort());
		Listeners.push_back(std::make_unique<FChildProcess>(Host, std::vector<std::string>{"listen", Endpoint, "--stats-json", "-q"}));
		ASSERT_TRUE(Listeners.back()->ReadLine(10s)) << Listeners.back()->GetStderr();
		std::vector<std::string> Arguments{"send", Endpoint, "--camera", Fault.Camera, "-q"};
		Arguments.insert(Arguments.end(), Fault.Options.begin(), Fault.Options.end());
		Senders.push_back(std::make_unique<FChildProcess>(Host, Arguments));
	}
	// The listeners' pipes are kept flowing all along: a full one would hold a listener's game
	// thread and its frames would stay undecoded.
	const auto KeepListenersReading = [&Listeners] {
		for (auto& Listener : Listeners) { Listener->KeepReading(5ms); }
	};
	const auto SendersDeadline = std::chrono::steady_clock::now() + 30s;
	while (!std::ranges::all_of(Senders, [](auto& Sender) { return Sender->HasEnded(); }) && std::chrono::steady_clock::now() < SendersDeadline)
	{
		KeepListenersReading();
	}
	for (auto& Sender : Senders) { EXPECT_EQ(Sender->Wait(1s), 0) << Sender->GetStderr(); }
	// Two more stats lines after the last frame: the second counts everything the first may have
	// caught still on its way.
	std::vector<std::size_t> StatsBefore;
	for (auto& Listener : Listeners) { StatsBefore.push_back(CountStatsLines(Listener->GetStderr())); }
	const auto StatsDeadline = std::chrono::steady_clock::now() + 10s;
	const auto EachPrintedTwoMore = [&] {
		for (std::size_t I = 0; I < Listeners.size(); ++I)
		{
			if (CountStatsLines(Listeners[I]->GetStderr()) < StatsBefore[I] + 2) { return false; }
		}
		return true;
	};
	while (!EachPrintedTwoMore() && std::chrono::steady_clock::now() < StatsDeadline) { KeepListenersReading(); }

	for (std::size_t I = 0; I < std::size(Faults); ++I)
	{
		const FFault& Fault = Faults[I];
		FChildProcess& Listener = *Listeners[I];
		Listener.Signal(SIGINT);
		EXPECT_EQ(Listener.Wait(10s), 0);
		const std::string Subject = std::string(Fault.Camera) + " Encoders";
		// The figures, not the health word: which word a once-a-second line catches depends on
		// how the machine schedules the listeners (the words' rules have exact tests of their own).
		simdjson::dom::parser Parser;
		std::string Last;
		const auto Subjects = SubjectsOfLastStats(Listener.GetStderr(), Parser, Last);
		ASSERT_TRUE(Subjects.contains(Subject)) << Listener.GetStderr();
		const simdjson::dom::element S = Subjects.at(Subject);
		const auto Count = [&S](const char* Key) { return S["timecode"][Key].get_uint64().value(); };
		if (std::string(Fault.Camera) == "Faulty")
		{
			EXPECT_EQ(S["frames"].get_uint64().value(), 180u) << Last; // every tenth of 200 left out
			EXPECT_GT(Count("skipped"), 0u) << Last;
			EXPECT_GE(Count("missing_frames"), Count("skipped")) << Last;
			EXPECT_GT(Count("repeated"), 0u) << Last;
			EXPECT_GT(Count("backwards"), 0u) << Last;
		}
		else
		{
			EXPECT_EQ(Count("skipped") + Count("repeated") + Count("backwards"), 0u) << Last;
			EXPECT_EQ(Count("advanced"), 99u) << Last;
		}
		if (std::string(Fault.Camera) == "Ntsc")
		{
			EXPECT_EQ(simdjson::to_string(S["declared_rate"]), "[30000,1001]") << Last;
			EXPECT_NEAR(S["rate"].get_double().value(), 25.0, 0.5) << Last;
		}
		if (std::string(Fault.Camera) == "Shaky") { EXPECT_GT(S["jitter_ms"].get_double().value(), 10.0) << Last; }
		if (std::string(Fault.Camera) == "Bursty")
		{
			// Two at once, then a pause of two periods (80 ms). 50 of the 99 intervals lie inside
			// a burst, so the median is the longest of those: well below the 40 ms period where a
			// steady sender's sits, with room for a loaded machine holding up one second send.
			EXPECT_LT(S["interval_ms"]["p50"].get_double().value(), 30.0) << Last;
			EXPECT_GT(S["interval_ms"]["max"].get_double().value(), 60.0) << Last;
		}
	}
}
