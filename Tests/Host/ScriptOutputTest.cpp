// What scripts read: JSON lines with times they can use, read back by jq, statistics as JSON,
// and a quiet stderr when asked for one.

#include "ChildProcess.h"
#include "ByteArrays.h"

#include "Host/Captures/CaptureFile.h"
#include "Host/Commands/Commands.h"
#include "Host/Demo/DemoDatagrams.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
	const std::string Host = VIRDA2_HOST_BINARY;

	bool HaveJq()
	{
		int Status = 0;
		RunShell("command -v jq >/dev/null", Status);
		return Status == 0;
	}

	std::string TempPath(const std::string& Name) { return "/tmp/virda2-script-" + std::to_string(getpid()) + "-" + Name; }

	// Runs a jq filter over the lines (slurped into one array); true when it yields true.
	bool JqHolds(const std::vector<std::string>& Lines, const std::string& Filter, std::string& Output)
	{
		const std::string Path = TempPath("lines.jsonl");
		{
			std::ofstream File(Path);
			for (const std::string& Line : Lines) { File << Line << '\n'; }
		}
		int Status = 0;
		Output = RunShell("jq -e -s '" + Filter + "' '" + Path + "' 2>&1", Status);
		std::remove(Path.c_str());
		return Status == 0;
	}

	// HH:MM:SS:FF of the scene time for whole rates, written in jq.
	const std::string TimecodeOfSceneTime =
		R"jq(def two: tostring | if length < 2 then "0" + . else . end;
		   def tc: .Rate as [$n, $d] | (($n / $d) | ceil) as $fps | (.Frame / $fps | floor) as $s
		     | "\(($s / 3600 | floor) % 24 | two):\(($s / 60 | floor) % 60 | two):\($s % 60 | two):\(.Frame % $fps | two)";)jq";

	std::vector<std::string> FrameLinesOf(const std::vector<std::string>& Lines)
	{
		std::vector<std::string> Out;
		for (const std::string& Line : Lines)
		{
			if (Line.starts_with("{\"event\":\"frame\"")) { Out.push_back(Line); }
		}
		return Out;
	}
}

TEST(ScriptOutput, ListenFramesCarryArrivalTimecodeWorldTimeAndNames)
{
	if (!HaveJq()) { GTEST_SKIP() << "jq is not installed"; }
	const int Port = FindFreeUdpPort();
	FChildProcess Listen(Host, {"listen", "127.0.0.1:" + std::to_string(Port), "--jsonl", "--names"});
	ASSERT_TRUE(Listen.ReadLine(10s)) << Listen.GetStderr();
	FChildProcess Send(Host, {"send", "127.0.0.1:" + std::to_string(Port), "--count", "6", "--rate", "20"});
	ASSERT_EQ(Send.Wait(20s), 0) << Send.GetStderr();
	// Six rounds of two datagrams: a lens frame, then encoders, lens, transform, data, controller.
	std::vector<std::string> Lines;
	while (FrameLinesOf(Lines).size() < 36)
	{
		const auto Line = Listen.ReadLine(10s);
		if (!Line) { break; }
		Lines.push_back(*Line);
	}
	Listen.Signal(SIGTERM);
	EXPECT_EQ(Listen.Wait(10s), 0);
	const std::vector<std::string> Frames = FrameLinesOf(Lines);
	ASSERT_EQ(Frames.size(), 36u) << Listen.GetStderr();

	std::string Output;
	// Arrival: wall-clock text, never going back, later at the end than at the start (the rounds
	// are 50 ms apart), and close to now.
	EXPECT_TRUE(JqHolds(Frames,
		R"jq([.[].arrival] | (. == sort) and (.[0] < .[-1]) and all(test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}Z$"))
		   and ((.[-1] | sub("\\.[0-9]+Z$"; "Z") | fromdateiso8601) - now | fabs < 60))jq",
		Output))
		<< Output;
	// World time: the monotonic platform clock, never 0, growing with the datagrams.
	EXPECT_TRUE(JqHolds(Frames, R"jq([.[].data.WorldTime] | all(. > 0) and (. == sort) and (.[-1] - .[0] > 0.1))jq", Output)) << Output;
	// The timecode text is the scene time's.
	EXPECT_TRUE(
		JqHolds(Frames, TimecodeOfSceneTime + R"jq( all(.[]; .timecode == (.data.SceneTime | tc)) and (map(.timecode) | unique | length > 1))jq", Output))
		<< Output;
	// Names beside values, one per value, for every subject that has values.
	EXPECT_TRUE(JqHolds(Frames,
		R"jq(all(.[]; (.data.PropertyNames | length) == (.data.PropertyValues | length))
		   and (map(select(.subject == "DemoCam Controller"))[0].data.PropertyNames | index("touchpadX") != null))jq",
		Output))
		<< Output;
}

TEST(ScriptOutput, DecodeRunsTheClockFromTheCaptureTimes)
{
	if (!HaveJq()) { GTEST_SKIP() << "jq is not installed"; }
	const std::string Capture = TempPath("times.pcap");
	{
		std::string Error;
		auto Writer = FCaptureWriter::Create(Capture, Error);
		ASSERT_TRUE(Writer) << Error;
		// 2023-11-14T22:13:20.250000Z, then 40 ms apart.
		auto Time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'250));
		for (int Round = 0; Round < 3; ++Round)
		{
			FDemoFrame Frame;
			Frame.Seconds = Round * 0.04;
			Frame.Timecode = "10:00:00:0" + std::to_string(Round);
			const std::string Payload = MakeDemoJsonDatagram("Cam", Frame);
			ASSERT_TRUE(Writer->Write(
				{Time, FIPv4Endpoint(FIPv4Address(10, 1, 1, 5), 40000), FIPv4Endpoint(FIPv4Address(236, 12, 12, 12), 60608), ToByteArray(Payload)}));
			Time += 40ms;
		}
	}
	FChildProcess Decode(Host, {"decode", Capture, "--jsonl"});
	ASSERT_EQ(Decode.Wait(30s), 0) << Decode.GetStderr();
	std::remove(Capture.c_str());
	const std::vector<std::string> Frames = FrameLinesOf(SplitLines(Decode.GetRestOfStdout()));
	ASSERT_EQ(Frames.size(), 15u);

	std::string Output;
	EXPECT_TRUE(JqHolds(Frames, R"jq(.[0].arrival == "2023-11-14T22:13:20.250000Z" and .[-1].arrival == "2023-11-14T22:13:20.330000Z")jq", Output)) << Output;
	// World time is the capture's time stamp in seconds, the same for every frame of a datagram.
	EXPECT_TRUE(JqHolds(Frames, R"jq((map(.data.WorldTime) | unique) as $w | ($w | length) == 3
		   and ([$w, [1700000000.25, 1700000000.29, 1700000000.33]] | transpose | all(.[0] - .[1] | fabs < 1e-6)))jq",
		Output))
		<< Output;
	EXPECT_TRUE(JqHolds(Frames, R"jq(map(.timecode) | unique == ["10:00:00:00", "10:00:00:01", "10:00:00:02"])jq", Output)) << Output;
}

TEST(ScriptOutput, StatsJsonOncePerSecondAndQuietMeansSilent)
{
	if (!HaveJq()) { GTEST_SKIP() << "jq is not installed"; }
	const int Port = FindFreeUdpPort();
	// Faults include bad timecodes, which the module warns about in its log.
	FChildProcess Loud(Host, {"listen", "127.0.0.1:" + std::to_string(Port), "--jsonl"});
	const int QuietPort = FindFreeUdpPort();
	// The stage-network options say what they set, except when told to be quiet.
	FChildProcess Quiet(Host, {"listen", "127.0.0.1:" + std::to_string(QuietPort), "--stats-json", "-q", "--allow-sender", "127.0.0.1", "--interface", "lo"});
	const int LevelPort = FindFreeUdpPort();
	FChildProcess ErrorsOnly(Host, {"listen", "127.0.0.1:" + std::to_string(LevelPort), "--log-level", "error"});
	FChildProcess Off(
		Host, {"listen", "127.0.0.1:" + std::to_string(FindFreeUdpPort()), "--log-level", "off", "--allow-sender", "127.0.0.1", "--interface", "lo"});
	for (FChildProcess* Process : {&Loud, &Quiet, &ErrorsOnly, &Off}) { ASSERT_TRUE(Process->ReadLine(10s)) << Process->GetStderr(); }
	for (const int To : {Port, QuietPort, LevelPort})
	{
		FChildProcess Send(Host, {"send", "127.0.0.1:" + std::to_string(To), "--count", "40", "--rate", "100", "--faults", "0.5", "-q"});
		ASSERT_EQ(Send.Wait(20s), 0);
		EXPECT_EQ(Send.GetStderr(), "");
	}
	// Until the quiet one's latest statistics show every datagram and every subject stale, and the
	// loud one has logged its warnings; a loaded machine may take longer than a quiet one.
	const auto Settled = [&] {
		const std::vector<std::string> Lines = SplitLines(Quiet.GetStderr());
		return Lines.size() >= 2 && Lines.back().find(R"("received":80)") != std::string::npos && Lines.back().find(R"("stale":false)") == std::string::npos
			&& Loud.GetStderr().find("LogTemp: Warning: ") != std::string::npos;
	};
	const auto Deadline = std::chrono::steady_clock::now() + 60s;
	while (!Settled() && std::chrono::steady_clock::now() < Deadline)
	{
		for (FChildProcess* Process : {&Loud, &Quiet, &ErrorsOnly, &Off}) { Process->KeepReading(25ms); }
	}
	for (FChildProcess* Process : {&Loud, &Quiet, &ErrorsOnly, &Off})
	{
		Process->Signal(SIGINT);
		EXPECT_EQ(Process->Wait(10s), 0);
	}
	EXPECT_NE(Loud.GetStderr().find("LogTemp: Warning: "), std::string::npos) << Loud.GetStderr();
	// The module's timecode lines name no source or subject; the host's next line does.
	const std::vector<std::string> LoudLines = SplitLines(Loud.GetStderr());
	const auto Got = std::find_if(LoudLines.begin(), LoudLines.end(), [](const std::string& Line) { return Line.starts_with("LogTemp: Warning: KESTO|Got "); });
	ASSERT_NE(Got, LoudLines.end()) << Loud.GetStderr();
	ASSERT_NE(Got + 1, LoudLines.end()) << Loud.GetStderr();
	EXPECT_TRUE(Got[1].starts_with("LogHost: Warning: a timecode that is not HH:MM:SS:FF: source 127.0.0.1:" + std::to_string(Port) + ", subject \""))
		<< Got[1];
	EXPECT_EQ(ErrorsOnly.GetStderr(), "");
	EXPECT_EQ(Off.GetStderr(), "");

	// With -q the only lines on stderr are the statistics objects.
	const std::vector<std::string> Stats = SplitLines(Quiet.GetStderr());
	ASSERT_GE(Stats.size(), 2u) << Quiet.GetStderr();
	std::string Output;
	EXPECT_TRUE(JqHolds(Stats,
		R"jq(all(.[]; .event == "stats" and (.time | type) == "string" and .source.connection == "127.0.0.1:)jq" + std::to_string(QuietPort) +
			R"jq(" and (.subjects | length) <= 8 and (.more_subjects | type) == "number")
		   and (.[-1] | .source.received == 80 and .source.dropped > 0 and .source.dropped == .source.not_json + .source.short_lens + .source.overflow + .source.before_client
		        and (.subjects | length) >= 5 and all(.subjects[]; .stale)))jq",
		Output))
		<< Output << "\n"
		<< Quiet.GetStderr();
}

TEST(ScriptOutput, LogLevelNamesAndNumbers)
{
	const struct
	{
		const char* Text;
		std::optional<int> Level;
	} Cases[] = {
		{"off", 0},
		{"error", 2},
		{"Warning", 3},
		{"DISPLAY", 4},
		{"log", 5},
		{"VeryVerbose", 7},
		{"all", 7},
		{"0", 0},
		{"7", 7},
		{"8", std::nullopt},
		{"-1", std::nullopt},
		{"", std::nullopt},
		{"warn", std::nullopt},
		{"33", std::nullopt},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(ParseLogLevel(Case.Text), Case.Level) << Case.Text; }

	// A level the program does not know ends it at once, with one line and status 2.
	FChildProcess Listen(Host, {"listen", "127.0.0.1:1", "--log-level", "loud"});
	EXPECT_EQ(Listen.Wait(10s), 2);
	EXPECT_NE(Listen.GetStderr().find("--log-level wants off, fatal, error"), std::string::npos) << Listen.GetStderr();
	FChildProcess Both(Host, {"send", "127.0.0.1:1", "-q", "-v"});
	EXPECT_NE(Both.Wait(10s), 0);
}
