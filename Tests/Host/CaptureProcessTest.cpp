// Captures end to end through the built program: record what a source receives, decode captures
// (our own and those other tools write), replay them, and the statistics that show a stream's
// health, including under the demonstration sender's faults.

#include "CaptureFixtures.h"
#include "ByteArrays.h"
#include "ChildProcess.h"
#include "TemporaryDirectory.h"
#include "SampleDatagrams.h"

#include "Host/Captures/CaptureFile.h"
#include "Host/Demo/DemoDatagrams.h"
#include "Host/Demo/FaultDatagrams.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <span>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <atomic>
#include <algorithm>

using namespace std::chrono_literals;
using namespace CaptureFixtures;
using namespace SampleDatagrams;

namespace
{
	const std::string Host = VIRDA2_HOST_BINARY;

	class CaptureProcess : public ::testing::Test
	{
	protected:
		FTemporaryDirectory Folder{"virda2-captures"};
		const std::string& Directory = Folder.Get();
		std::string PathFor(const std::string& Name) const { return Folder.PathFor(Name); }
	};

	// Pumps the child's pipes until its stderr holds Text.
	bool WaitForStderr(FChildProcess& Process, const std::string& Text, std::chrono::milliseconds Timeout = 10s)
	{
		const auto Deadline = std::chrono::steady_clock::now() + Timeout;
		while (Process.GetStderr().find(Text) == std::string::npos)
		{
			if (std::chrono::steady_clock::now() >= Deadline) { return false; }
			Process.ReadLine(50ms);
		}
		return true;
	}

	// Whole packets in a capture another process may still be writing.
	std::size_t CountPackets(const std::string& Path)
	{
		std::string Error;
		auto Reader = FCaptureReader::Open(Path, Error);
		if (!Reader) { return 0; }
		std::size_t Count = 0;
		while (Reader->Next()) { ++Count; }
		return Count;
	}

	struct FRun
	{
		int Status = -1000;
		std::vector<std::string> Stdout;
		std::vector<std::string> Stderr;
	};

	FRun RunHost(const std::vector<std::string>& Arguments)
	{
		FChildProcess Process(Host, Arguments);
		FRun Out;
		Out.Status = Process.Wait(60s).value_or(-1000);
		Out.Stdout = SplitLines(Process.GetRestOfStdout());
		Out.Stderr = SplitLines(Process.GetStderr());
		return Out;
	}

	// The lines without their arrival and world times, which differ between two runs.
	std::vector<std::string> WithoutClocks(std::vector<std::string> Lines)
	{
		const std::regex Clocks(R"(,"arrival":"[^"]*"|,"WorldTime":[^,}]*)");
		for (std::string& Line : Lines) { Line = std::regex_replace(Line, Clocks, ""); }
		return Lines;
	}

	std::string Bytes(std::span<const uint8> Data) { return std::string(Data.begin(), Data.end()); }

	// What a signal left of a capture. On a loaded machine the signal can come before the program
	// got as far as its file: no file, or one created but still empty, is a run that never
	// started. Any other file must read whole: a header cut short or a cut last packet is the
	// fault the signal handling exists to prevent.
	struct FCaptureAfterSignal
	{
		enum class EKind
		{
			NotStarted,
			Whole,
			Cut
		};
		EKind Kind = EKind::NotStarted;
		std::size_t Packets = 0;
		std::string Why;
	};

	FCaptureAfterSignal CheckCaptureAfterSignal(const std::string& Path)
	{
		using EKind = FCaptureAfterSignal::EKind;
		std::error_code Failure;
		const bool bExists = std::filesystem::exists(Path, Failure);
		if (!bExists || std::filesystem::file_size(Path, Failure) == 0) { return {EKind::NotStarted, 0, Failure ? Failure.message() : ""}; }
		std::string Error;
		auto Reader = FCaptureReader::Open(Path, Error);
		if (!Reader) { return {EKind::Cut, 0, "unreadable: " + Error}; }
		std::size_t Packets = 0;
		while (Reader->Next()) { ++Packets; }
		if (!Reader->GetError().empty()) { return {EKind::Cut, Packets, Reader->GetError()}; }
		if (const auto Tail = Reader->GetCutTailBytes()) { return {EKind::Cut, Packets, fmt::format("{} bytes of a cut packet after {}", *Tail, Packets)}; }
		return {EKind::Whole, Packets, ""};
	}

	void WriteCapture(const std::string& Path, const std::vector<std::string>& Payloads, std::chrono::microseconds Spacing = 10ms, uint16 Port = 60608)
	{
		std::string Error;
		auto Writer = FCaptureWriter::Create(Path, Error);
		ASSERT_TRUE(Writer) << Error;
		auto Time = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
		for (const std::string& Payload : Payloads)
		{
			FCapturedDatagram Datagram;
			Datagram.Time = Time;
			Datagram.Sender = FIPv4Endpoint(FIPv4Address(10, 1, 1, 5), 40000);
			Datagram.Destination = FIPv4Endpoint(FIPv4Address(236, 12, 12, 12), Port);
			Datagram.Payload = ToByteArray(Payload);
			ASSERT_TRUE(Writer->Write(Datagram));
			Time += Spacing;
		}
	}

	std::string EncoderDatagram(const std::string& Camera)
	{
		return R"({"encoder_data":{"cameraName":")" + Camera + R"(","focalLengthMapped":35,"frameRate":25,"timecode":"10:00:00:00"}})";
	}

	// "key=value" figures of a stats block made one line, before its first subject.
	std::map<std::string, long> StatsFigures(const std::string& Line)
	{
		std::map<std::string, long> Figures;
		static const std::regex Pair(R"(\b([a-z_]+)=(\d+)\b)");
		const std::string Head = Line.substr(0, Line.find(" \""));
		for (auto It = std::sregex_iterator(Head.begin(), Head.end(), Pair); It != std::sregex_iterator(); ++It) { Figures[(*It)[1]] = std::stol((*It)[2]); }
		return Figures;
	}
}

TEST_F(CaptureProcess, RecordedStreamDecodesToTheLinesListenPrinted)
{
	// Both formats, moving demonstration values, every fault kind, a Latin-1 name, a marker
	// byte inside JSON, an empty datagram and one near the largest IPv4 payload.
	std::vector<std::string> Datagrams = {LensRecord(), AllSections};
	for (int Round = 0; Round < 3; ++Round)
	{
		FDemoFrame Frame;
		Frame.Seconds = Round * 0.4;
		Frame.Timecode = "10:00:0" + std::to_string(Round) + ":12";
		Datagrams.push_back(MakeDemoLensRecord("Stage \xC3\xA9", Frame));
		Datagrams.push_back(MakeDemoJsonDatagram("Stage \xC3\xA9", Frame));
		for (int Kind = 0; Kind < static_cast<int>(EDemoFault::Count); ++Kind)
		{
			Datagrams.push_back(MakeFaultDatagram(static_cast<EDemoFault>(Kind), "Stage", Frame));
		}
	}
	Datagrams.push_back(EncoderDatagram("Caf\xE9"));
	Datagrams.push_back(R"({"encoder_data":{"cameraName":"Marker )"
						"\xF3"
						R"(","focalLengthMapped":35}})");
	Datagrams.push_back("");
	Datagrams.push_back(EncoderDatagram("Big") + std::string(60000, ' '));

	const int ListenPort = FindFreeUdpPort();
	FChildProcess Listen(Host, {"listen", "127.0.0.1:" + std::to_string(ListenPort), "--jsonl"});
	ASSERT_TRUE(Listen.ReadLine(10s)) << Listen.GetStderr();
	const int RecordPort = FindFreeUdpPort();
	const std::string Capture = PathFor("stream.pcap");
	FChildProcess Record(Host, {"record", Capture, "127.0.0.1:" + std::to_string(RecordPort)});
	ASSERT_TRUE(WaitForStderr(Record, "recording")) << Record.GetStderr();

	std::size_t NonEmpty = 0;
	for (const std::string& Datagram : Datagrams)
	{
		ASSERT_TRUE(SendDatagramToLoopback(ListenPort, Datagram));
		ASSERT_TRUE(SendDatagramToLoopback(RecordPort, Datagram));
		NonEmpty += !Datagram.empty();
	}
	// The capture is flushed every second; once all have reached it, stop.
	const auto Deadline = std::chrono::steady_clock::now() + 15s;
	while (CountPackets(Capture) < NonEmpty && std::chrono::steady_clock::now() < Deadline) { std::this_thread::sleep_for(100ms); }
	Record.Signal(SIGINT);
	ASSERT_EQ(Record.Wait(15s), 0) << Record.GetStderr();
	EXPECT_NE(Record.GetStderr().find("LogHost: Display: recorded " + std::to_string(NonEmpty) + " datagrams from 127.0.0.1:" + std::to_string(RecordPort)),
		std::string::npos)
		<< Record.GetStderr();

	// An independent reader sees every datagram, in order, each in a 20-byte IPv4 and an 8-byte
	// UDP header, and the ports it was sent to.
	int Status = 0;
	RunShell("command -v tshark >/dev/null", Status);
	if (Status == 0)
	{
		const std::string Fields = RunShell("tshark -r '" + Capture + "' -T fields -E separator=, -e frame.len -e udp.dstport -e ip.dst 2>/dev/null", Status);
		ASSERT_EQ(Status, 0);
		std::vector<std::string> Expected;
		for (const std::string& Datagram : Datagrams)
		{
			if (!Datagram.empty()) { Expected.push_back(std::to_string(Datagram.size() + 28) + "," + std::to_string(RecordPort) + ",127.0.0.1"); }
		}
		EXPECT_EQ(SplitLines(Fields), Expected);
	}
	else { EXPECT_EQ(CountPackets(Capture), NonEmpty) << "tshark is not installed; read back with libpcap only"; }

	const FRun Decoded = RunHost({"decode", Capture, "--jsonl"});
	ASSERT_EQ(Decoded.Status, 0);
	ASSERT_FALSE(Decoded.Stdout.empty());

	std::vector<std::string> Live;
	for (std::size_t I = 0; I < Decoded.Stdout.size(); ++I)
	{
		const auto Line = Listen.ReadLine(10s);
		if (!Line) { break; }
		Live.push_back(*Line);
	}
	Listen.Signal(SIGTERM);
	EXPECT_EQ(Listen.Wait(10s), 0);
	EXPECT_EQ(Listen.GetRestOfStdout(), "") << "listen printed more than decode";
	// World time and arrival are the clocks of two different runs; everything else is the same.
	EXPECT_EQ(WithoutClocks(Live), WithoutClocks(Decoded.Stdout));
	// The stream reached every subject kind, the faults' nameless ones too.
	std::string All;
	for (const std::string& Line : Decoded.Stdout) { All += Line + "\n"; }
	for (const char* Subject :
		{"\"Lens A\"", "\"A Encoders\"", "\"Pad Controller\"", "\"Stage \xC3\x83\xC2\xA9 Transform\"", "\"Caf\xC3\xA9 Encoders\"", "\"Big Encoders\""})
	{
		EXPECT_NE(All.find("\"subject\":" + std::string(Subject)), std::string::npos) << Subject;
	}
}

TEST_F(CaptureProcess, CapturesFromOtherToolsDecodeWithTheirOddPacketsCounted)
{
	const std::vector<std::vector<uint8>> Frames = {
		EthernetFrame(LensRecord(), 60608), EthernetFrame("not for us", 5353), EthernetFrame(LensRecord(), 60608, 6), // TCP
		EthernetFrame(LensRecord(), 60608, 17, 0x2000),                                                               // the first of several fragments
		EthernetFrame(AllSections, 60608, 17, 0, true),                                                               // in a VLAN
		{0x08, 0x06, 1, 2},                                                                                           // not even an Ethernet header
	};
	const std::string Pcap = PathFor("stage.pcap");
	const std::string Pcapng = PathFor("stage.pcapng");
	WriteWithLibpcap(Pcap, DLT_EN10MB, Frames);
	WritePcapng(Pcapng, Frames);

	const FRun FromPcap = RunHost({"decode", Pcap, "--port", "60608", "--jsonl"});
	ASSERT_EQ(FromPcap.Status, 0);
	std::vector<std::string> Events;
	for (const std::string& Line : FromPcap.Stdout)
	{
		const auto Subject = Line.find("\"subject\":");
		Events.push_back(Line.substr(0, Line.find(',')) + " " + Line.substr(Subject, Line.find(',', Subject) - Subject));
	}
	const std::vector<std::string> Expected = {
		R"({"event":"static" "subject":"Lens A")",
		R"({"event":"frame" "subject":"Lens A")",
		R"({"event":"static" "subject":"A Encoders")",
		R"({"event":"frame" "subject":"A Encoders")",
		R"({"event":"static" "subject":"A Lens")",
		R"({"event":"frame" "subject":"A Lens")",
		R"({"event":"static" "subject":"A Transform")",
		R"({"event":"static" "subject":"A Data")",
		R"({"event":"frame" "subject":"A Transform")",
		R"({"event":"frame" "subject":"A Data")",
		R"({"event":"static" "subject":"Pad Controller")",
		R"({"event":"frame" "subject":"Pad Controller")",
	};
	EXPECT_EQ(Events, Expected);
	EXPECT_NE(FromPcap.Stderr.back().find("skipped packets: 4 (not IPv4 1, not UDP 1, IPv4 fragments 1, truncated 0, other port 1, empty payloads 0)"),
		std::string::npos)
		<< FromPcap.Stderr.back();

	const FRun FromPcapng = RunHost({"decode", Pcapng, "--port", "60608", "--jsonl"});
	EXPECT_EQ(FromPcapng.Status, 0);
	EXPECT_EQ(WithoutClocks(FromPcapng.Stdout), WithoutClocks(FromPcap.Stdout));
	// Each capture's own time stamps: one a second from second 100, and 5 s on in 40 ms steps.
	ASSERT_GE(FromPcap.Stdout.size(), 2u);
	EXPECT_NE(FromPcap.Stdout[1].find("\"arrival\":\"1970-01-01T00:01:40.000000Z\""), std::string::npos) << FromPcap.Stdout[1];
	EXPECT_NE(FromPcap.Stdout[1].find("\"WorldTime\":100,"), std::string::npos) << FromPcap.Stdout[1];
	ASSERT_GE(FromPcapng.Stdout.size(), 2u);
	EXPECT_NE(FromPcapng.Stdout[1].find("\"arrival\":\"1970-01-01T00:00:05.000000Z\""), std::string::npos) << FromPcapng.Stdout[1];
	EXPECT_NE(FromPcapng.Stdout[1].find("\"WorldTime\":5,"), std::string::npos) << FromPcapng.Stdout[1];

	// Without a port every UDP payload is decoded; the summary names the outcome of each.
	const FRun Summary = RunHost({"decode", Pcap, "--sensor-size", "36,24"});
	ASSERT_EQ(Summary.Status, 0);
	ASSERT_GE(Summary.Stdout.size(), 4u);
	EXPECT_EQ(Summary.Stdout[0], Pcap + ": 6 packets read, 3 UDP datagrams decoded in capture order");
	EXPECT_EQ(Summary.Stdout[1], "datagrams: 1 JSON, 1 lens records; dropped: not JSON 1, short lens record 0");
	EXPECT_EQ(Summary.Stdout[2], "skipped packets: 3 (not IPv4 1, not UDP 1, IPv4 fragments 1, truncated 0, other port 0, empty payloads 0)");
	EXPECT_EQ(Summary.Stdout[3], "subjects: 6");
	std::string Table;
	for (std::size_t I = 4; I < Summary.Stdout.size(); ++I) { Table += Summary.Stdout[I] + "\n"; }
	EXPECT_NE(
		Table.find("  Lens A                       Lens              1  10:00:00:00  FL 35.00 mm  f/2.80  Focus 250.0 cm  entrance_pupil=1"), std::string::npos)
		<< Table;
	// A pose in centimetres and degrees, the quaternion left to the inspector.
	EXPECT_TRUE(
		std::regex_search(Table, std::regex(R"(  A Transform .* T \(-?[0-9.]+, -?[0-9.]+, -?[0-9.]+\) cm  YPR \(-?[0-9.]+, -?[0-9.]+, -?[0-9.]+\) deg\n)")))
		<< Table;
	EXPECT_NE(Table.find("  Pad Controller               Basic             1  10:00:00:02  button1=0  button2=1"), std::string::npos) << Table;

	// The sensor option reaches the lens subject as it does with listen.
	const FRun Sensor = RunHost({"decode", Pcap, "--port", "60608", "--jsonl", "--sensor-size", "36,24"});
	ASSERT_FALSE(Sensor.Stdout.empty());
	EXPECT_NE(Sensor.Stdout[0].find("\"FilmBackWidth\":36,\"FilmBackHeight\":24"), std::string::npos) << Sensor.Stdout[0];
}

TEST_F(CaptureProcess, MalformedCapturesGiveOneLineOrAreCounted)
{
	const std::string Good = PathFor("good.pcap");
	WriteWithLibpcap(Good, DLT_EN10MB, {EthernetFrame(LensRecord(), 60608), EthernetFrame(std::string(3000, 'x'), 60608)});
	// Cut inside the last packet's data, and inside its record header.
	const std::size_t FirstEnds = 24 + 16 + EthernetFrame(LensRecord(), 60608).size();
	const std::string Cut = PathFor("cut.pcap");
	std::filesystem::copy_file(Good, Cut);
	std::filesystem::resize_file(Cut, std::filesystem::file_size(Good) - 1000);
	const std::string CutHeader = PathFor("cut-header.pcap");
	std::filesystem::copy_file(Good, CutHeader);
	std::filesystem::resize_file(CutHeader, FirstEnds + 5);
	const std::string Garbled = PathFor("garbled.pcap");
	std::filesystem::copy_file(Good, Garbled);
	{
		// A record header claiming a packet longer than any snapshot: damaged, not cut.
		std::fstream Stream(Garbled, std::ios::binary | std::ios::in | std::ios::out);
		Stream.seekp(static_cast<std::streamoff>(FirstEnds + 8));
		Stream.write("\xFF\xFF\xFF\x7F", 4);
	}
	const std::string Magic = PathFor("magic.pcap");
	std::ofstream(Magic, std::ios::binary) << "GIF89a, not a capture at all";
	const std::string Empty = PathFor("empty.pcap");
	std::ofstream(Empty, std::ios::binary).flush();
	const std::string HeaderOnly = PathFor("header.pcap");
	WriteWithLibpcap(HeaderOnly, DLT_EN10MB, {});
	const std::string Missing = PathFor("missing.pcap");
	// The largest IPv4 payload, a lens record of one huge field and an empty payload.
	const std::string Largest = PathFor("largest.pcap");
	WriteCapture(Largest, {std::string(65507, '\xF3'), std::string(65507, '{'), ""});

	struct FCase
	{
		std::string Path;
		int Status;
		std::string Message; // the last stderr line, or a part of the summary
	};
	const std::vector<FCase> Cases = {
		{Missing, 1, "virda2-livelink decode: cannot read " + Missing + ": No such file or directory"},
		{Magic, 1, "virda2-livelink decode: cannot read " + Magic + ": unknown file format"},
		{Empty, 1, "virda2-livelink decode: cannot read " + Empty + ":"},
		{Garbled, 1, "virda2-livelink decode: " + Garbled + " is damaged or cut off after 1 packets:"},
		{Cut, 0, fmt::format("cut short: 1 (the file ends {} bytes into its last packet, which was not decoded)", std::filesystem::file_size(Cut) - FirstEnds)},
		{CutHeader, 0, "cut short: 1 (the file ends 5 bytes into its last packet, which was not decoded)"},
		{HeaderOnly, 0, HeaderOnly + ": 0 packets read, 0 UDP datagrams decoded in capture order"},
		{Largest, 0, "datagrams: 0 JSON, 0 lens records; dropped: not JSON 1, short lens record 1"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Path);
		const FRun Result = RunHost({"decode", Case.Path});
		EXPECT_EQ(Result.Status, Case.Status);
		if (Case.Status == 0)
		{
			std::string All;
			for (const std::string& Line : Result.Stdout) { All += Line + "\n"; }
			EXPECT_NE(All.find(Case.Message), std::string::npos) << All;
			continue;
		}
		ASSERT_FALSE(Result.Stderr.empty());
		EXPECT_EQ(Result.Stderr.back().rfind(Case.Message, 0), 0u) << Result.Stderr.back();
		// One line of its own; whatever came before it is the program's log.
		for (std::size_t I = 0; I + 1 < Result.Stderr.size(); ++I) { EXPECT_NE(Result.Stderr[I].find(": Warning: "), std::string::npos) << Result.Stderr[I]; }
	}
	// What a cut-off capture held before the cut is still decoded, and the cut is its own count,
	// not a packet truncated by the snapshot length.
	const FRun CutSummary = RunHost({"decode", Cut});
	ASSERT_GE(CutSummary.Stdout.size(), 4u);
	EXPECT_EQ(CutSummary.Stdout[0], Cut + ": 1 packets read, 1 UDP datagrams decoded in capture order");
	EXPECT_NE(CutSummary.Stdout[2].find("truncated 0,"), std::string::npos) << CutSummary.Stdout[2];
	EXPECT_EQ(CutSummary.Stdout[3].rfind("cut short: 1 ", 0), 0u) << CutSummary.Stdout[3];
	const FRun CutLines = RunHost({"decode", Cut, "--jsonl"});
	EXPECT_EQ(CutLines.Status, 0);
	EXPECT_EQ(CutLines.Stdout.size(), 2u);
	ASSERT_FALSE(CutLines.Stderr.empty());
	EXPECT_NE(CutLines.Stderr.back().find("cut short: 1 "), std::string::npos) << CutLines.Stderr.back();
	// An empty payload is counted, not decoded.
	const FRun LargestSummary = RunHost({"decode", Largest});
	ASSERT_GE(LargestSummary.Stdout.size(), 3u);
	EXPECT_EQ(LargestSummary.Stdout[0], Largest + ": 3 packets read, 2 UDP datagrams decoded in capture order");
	EXPECT_NE(LargestSummary.Stdout[2].find("empty payloads 1"), std::string::npos) << LargestSummary.Stdout[2];
}

TEST_F(CaptureProcess, EachFaultKindEndsAsTheStatisticsCountIt)
{
	FDemoFrame Frame;
	Frame.Timecode = "10:00:00:00";
	std::vector<std::string> Faults;
	for (int Kind = 0; Kind < static_cast<int>(EDemoFault::Count); ++Kind) { Faults.push_back(MakeFaultDatagram(static_cast<EDemoFault>(Kind), "Cam", Frame)); }
	// Broken JSON and a top-level array are not JSON objects; the short record is short; wrong
	// member types and bad timecodes are still decoded, with defaults and warnings.
	// A timecode that is not a text reads as an empty one, which is malformed too.
	struct FCase
	{
		EDemoFault Kind;
		std::string Outcome;
		bool bTimecodeWarning;
	};
	const std::vector<FCase> Cases = {
		{EDemoFault::BrokenJson, "datagrams: 0 JSON, 0 lens records; dropped: not JSON 1, short lens record 0", false},
		{EDemoFault::ShortLensRecord, "datagrams: 0 JSON, 0 lens records; dropped: not JSON 0, short lens record 1", false},
		{EDemoFault::WrongMemberTypes, "datagrams: 1 JSON, 0 lens records; dropped: not JSON 0, short lens record 0", true},
		{EDemoFault::BadTimecodeJson, "datagrams: 1 JSON, 0 lens records; dropped: not JSON 0, short lens record 0", true},
		{EDemoFault::BadTimecodeLens, "datagrams: 0 JSON, 1 lens records; dropped: not JSON 0, short lens record 0", true},
		{EDemoFault::NotAnObject, "datagrams: 0 JSON, 0 lens records; dropped: not JSON 1, short lens record 0", false},
	};
	ASSERT_EQ(Cases.size(), static_cast<std::size_t>(EDemoFault::Count));
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(DemoFaultName(Case.Kind));
		const std::string Path = PathFor("fault.pcap");
		WriteCapture(Path, {Faults[static_cast<std::size_t>(Case.Kind)]});
		const FRun Result = RunHost({"decode", Path});
		EXPECT_EQ(Result.Status, 0);
		ASSERT_GE(Result.Stdout.size(), 2u);
		EXPECT_EQ(Result.Stdout[1], Case.Outcome);
		std::string Stderr;
		for (const std::string& Line : Result.Stderr) { Stderr += Line + "\n"; }
		EXPECT_EQ(Stderr.find("KESTO|Timecode Malformed") != std::string::npos, Case.bTimecodeWarning) << Stderr;
	}
}

TEST_F(CaptureProcess, ListenStatsLineEverySecondWithTheFaultsCounted)
{
	const int Port = FindFreeUdpPort();
	const std::string Endpoint = "127.0.0.1:" + std::to_string(Port);
	FChildProcess Listen(Host, {"listen", Endpoint, "--stats"});
	ASSERT_TRUE(Listen.ReadLine(10s)) << Listen.GetStderr();
	FChildProcess Send(Host, {"send", Endpoint, "--count", "10", "--rate", "100", "--faults", "0.5"});
	ASSERT_EQ(Send.Wait(20s), 0) << Send.GetStderr();
	EXPECT_NE(Send.GetStderr().find("sent 20 datagrams to " + Endpoint + " (10 of them malformed)"), std::string::npos) << Send.GetStderr();

	// Wait for a line that has seen all 20.
	std::string Last;
	const auto Deadline = std::chrono::steady_clock::now() + 15s;
	while (std::chrono::steady_clock::now() < Deadline)
	{
		Listen.ReadLine(100ms);
		const auto Lines = SplitLines(JoinStatsLines(Listen.GetStderr()));
		for (auto It = Lines.rbegin(); It != Lines.rend(); ++It)
		{
			if (It->starts_with("stats "))
			{
				Last = *It;
				break;
			}
		}
		if (StatsFigures(Last)["received"] == 20) { break; }
	}
	Listen.Signal(SIGINT);
	EXPECT_EQ(Listen.Wait(10s), 0);
	ASSERT_FALSE(Last.empty()) << Listen.GetStderr();
	const auto Figures = StatsFigures(Last);
	EXPECT_EQ(Figures.at("received"), 20) << Last;
	EXPECT_GT(Figures.at("not_json"), 0) << Last;
	EXPECT_GT(Figures.at("short_lens"), 0) << Last;
	EXPECT_EQ(
		Figures.at("json") + Figures.at("lens") + Figures.at("not_json") + Figures.at("short_lens") + Figures.at("overflow") + Figures.at("before_client"), 20)
		<< Last;
	EXPECT_TRUE(std::regex_search(Last, std::regex(R"( last=\d+\.\d\ds sender=127\.0\.0\.1:\d+ subjects=8 ")"))) << Last;
	EXPECT_TRUE(std::regex_search(Last, std::regex(R"( "DemoCam" frames=\d+ last=\d+\.\d\ds health="[^"]+" rate=\d+\.\d/s declared_rate=)"))) << Last;
	EXPECT_NE(Last.find("\"DemoCam Encoders\" frames="), std::string::npos) << Last;

	// The figures, not the frames: stdout holds only the first line.
	EXPECT_EQ(Listen.GetLines().size(), 1u);
	EXPECT_EQ(Listen.GetRestOfStdout(), "");
	// Everything else on stderr is the log; the figures' lines fit an 80-column terminal.
	for (const std::string& Line : SplitLines(Listen.GetStderr()))
	{
		if (Line.starts_with("stats ") || Line.starts_with("  "))
		{
			EXPECT_LE(std::count_if(Line.begin(), Line.end(), [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }), 80) << Line;
			continue;
		}
		if (!Line.empty()) { EXPECT_NE(Line.find(": Warning: "), std::string::npos) << Line; }
	}
}

TEST_F(CaptureProcess, ReplayDeliversInOrderAndLoopsUntilStopped)
{
	std::vector<std::string> Payloads;
	for (int I = 0; I < 10; ++I) { Payloads.push_back(EncoderDatagram("R" + std::to_string(I))); }
	const std::string Capture = PathFor("replay.pcap");
	WriteCapture(Capture, Payloads);
	const int Port = FindFreeUdpPort();
	const std::string Endpoint = "127.0.0.1:" + std::to_string(Port);

	{
		FChildProcess Listen(Host, {"listen", Endpoint, "--jsonl"});
		ASSERT_TRUE(Listen.ReadLine(10s));
		const FRun Replay = RunHost({"replay", Capture, Endpoint, "--speed", "1000"});
		ASSERT_EQ(Replay.Status, 0);
		EXPECT_EQ(Replay.Stderr.back(), "LogHost: Display: replayed 10 datagrams to " + Endpoint + " (1 whole pass)");
		std::vector<std::string> Subjects;
		for (int I = 0; I < 20; ++I)
		{
			const auto Line = Listen.ReadLine(10s);
			if (!Line) { break; }
			if (Line->starts_with(R"({"event":"frame")")) { Subjects.push_back(Line->substr(27, Line->find(',', 27) - 27)); }
		}
		const std::vector<std::string> Expected = {R"("R0 Encoders")", R"("R1 Encoders")", R"("R2 Encoders")", R"("R3 Encoders")", R"("R4 Encoders")",
			R"("R5 Encoders")", R"("R6 Encoders")", R"("R7 Encoders")", R"("R8 Encoders")", R"("R9 Encoders")"};
		EXPECT_EQ(Subjects, Expected);
		Listen.Signal(SIGTERM);
		EXPECT_EQ(Listen.Wait(10s), 0);
	}

	// --loop starts again at the end until a signal; then it ends with status 0.
	const std::string Three = PathFor("three.pcap");
	WriteCapture(Three, {EncoderDatagram("L0"), EncoderDatagram("L1"), EncoderDatagram("L2")});
	FChildProcess Listen(Host, {"listen", Endpoint, "--jsonl"});
	ASSERT_TRUE(Listen.ReadLine(10s));
	FChildProcess Replay(Host, {"replay", Three, Endpoint, "--speed", "100", "--loop"});
	std::vector<std::string> Frames;
	while (Frames.size() < 9)
	{
		const auto Line = Listen.ReadLine(10s);
		if (!Line) { break; }
		if (Line->starts_with(R"({"event":"frame")")) { Frames.push_back(Line->substr(28, 2)); }
	}
	Replay.Signal(SIGTERM);
	EXPECT_EQ(Replay.Wait(10s), 0);
	EXPECT_NE(Replay.GetStderr().find("LogHost: Display: replayed "), std::string::npos) << Replay.GetStderr();
	EXPECT_EQ(Frames, (std::vector<std::string>{"L0", "L1", "L2", "L0", "L1", "L2", "L0", "L1", "L2"}));
	Listen.Signal(SIGTERM);
	EXPECT_EQ(Listen.Wait(10s), 0);

	// A capture without datagrams ends a loop at once instead of spinning.
	const std::string Nothing = PathFor("nothing.pcap");
	WriteCapture(Nothing, {});
	const FRun Empty = RunHost({"replay", Nothing, Endpoint, "--loop"});
	EXPECT_EQ(Empty.Status, 1);
	ASSERT_FALSE(Empty.Stderr.empty());
	EXPECT_EQ(Empty.Stderr.back(), "virda2-livelink replay: " + Nothing + " holds no UDP datagrams");

	for (const std::string Speed : {"0", "-1", "inf", "nan"})
	{
		const FRun Bad = RunHost({"replay", Capture, Endpoint, "--speed", Speed});
		EXPECT_EQ(Bad.Status, 2) << Speed;
	}
}

TEST_F(CaptureProcess, ReplayKeepsTheCapturesSpacingScaledBySpeed)
{
	// Two datagrams a second apart at four times the speed arrive about a quarter second apart:
	// never closer than that, and well short of the whole second.
	const std::string Capture = PathFor("spaced.pcap");
	WriteCapture(Capture, {EncoderDatagram("S0"), EncoderDatagram("S1")}, 1s);
	const int Port = FindFreeUdpPort();
	const std::string Recorded = PathFor("spaced-recorded.pcap");
	FChildProcess Record(Host, {"record", Recorded, "127.0.0.1:" + std::to_string(Port)});
	ASSERT_TRUE(WaitForStderr(Record, "recording"));
	const FRun Replay = RunHost({"replay", Capture, "127.0.0.1:" + std::to_string(Port), "--speed", "4"});
	ASSERT_EQ(Replay.Status, 0);
	Record.Signal(SIGTERM);
	ASSERT_EQ(Record.Wait(10s), 0);
	std::string Error;
	auto Reader = FCaptureReader::Open(Recorded, Error);
	ASSERT_TRUE(Reader) << Error;
	const auto First = Reader->Next();
	const auto Second = Reader->Next();
	ASSERT_TRUE(First && Second);
	EXPECT_EQ(Bytes(First->Payload), EncoderDatagram("S0"));
	const double Gap = std::chrono::duration<double>(Second->Time - First->Time).count();
	EXPECT_GE(Gap, 0.24);
	EXPECT_LT(Gap, 0.9);
}

// The rule the timeout test below judges by: it must pass a run the signal ended before the
// capture began and fail every capture that was cut.
TEST_F(CaptureProcess, TheStartedRuleTellsASignalBeforeStartFromACutCapture)
{
	using EKind = FCaptureAfterSignal::EKind;
	const std::string Whole = PathFor("whole.pcap");
	WriteCapture(Whole, {EncoderDatagram("A"), EncoderDatagram("B")});
	const std::string HeaderOnly = PathFor("header-only.pcap");
	WriteCapture(HeaderOnly, {});
	std::ifstream In(Whole, std::ios::binary);
	const std::string Full(std::istreambuf_iterator<char>(In), {});
	ASSERT_GT(Full.size(), 24u + 2 * 16u);
	const auto Write = [this](const std::string& Name, const std::string& Content) {
		std::ofstream(PathFor(Name), std::ios::binary) << Content;
		return PathFor(Name);
	};
	const struct
	{
		std::string Path;
		EKind Kind;
		std::size_t Packets;
	} Cases[] = {
		{PathFor("never-made.pcap"), EKind::NotStarted, 0},
		{Write("empty.pcap", ""), EKind::NotStarted, 0},
		{HeaderOnly, EKind::Whole, 0},
		{Whole, EKind::Whole, 2},
		{Write("half-header.pcap", Full.substr(0, 12)), EKind::Cut, 0},
		{Write("cut-record-header.pcap", Full.substr(0, 24 + 8)), EKind::Cut, 0},
		{Write("cut-payload.pcap", Full.substr(0, Full.size() - 5)), EKind::Cut, 1},
	};
	for (const auto& Case : Cases)
	{
		const FCaptureAfterSignal Seen = CheckCaptureAfterSignal(Case.Path);
		EXPECT_EQ(Seen.Kind, Case.Kind) << Case.Path << ": " << Seen.Why;
		EXPECT_EQ(Seen.Packets, Case.Packets) << Case.Path;
	}
}

// Two datagrams of one time stamp have no spacing of their own: looped, a pass goes once a second,
// not as fast as the socket takes them.
TEST_F(CaptureProcess, ReplayLoopOfACaptureWithoutSpacingIsNoFlood)
{
	const std::string Capture = PathFor("same-time.pcap");
	WriteCapture(Capture, {EncoderDatagram("T0"), EncoderDatagram("T1")}, 0s);
	const int Port = FindFreeUdpPort();
	const std::string Recorded = PathFor("same-time-recorded.pcap");
	FChildProcess Record(Host, {"record", Recorded, "127.0.0.1:" + std::to_string(Port)});
	ASSERT_TRUE(WaitForStderr(Record, "recording"));
	FChildProcess Replay(Host, {"replay", Capture, "127.0.0.1:" + std::to_string(Port), "--loop"});
	// Three passes at most reach the file (flushed each second) within a generous wait.
	const auto Deadline = std::chrono::steady_clock::now() + 60s;
	while (CountPackets(Recorded) < 6 && std::chrono::steady_clock::now() < Deadline) { Record.KeepReading(100ms); }
	Replay.Signal(SIGTERM);
	EXPECT_EQ(Replay.Wait(30s), 0) << Replay.GetStderr();
	Record.Signal(SIGTERM);
	ASSERT_EQ(Record.Wait(30s), 0) << Record.GetStderr();
	std::string Error;
	auto Reader = FCaptureReader::Open(Recorded, Error);
	ASSERT_TRUE(Reader) << Error;
	std::vector<std::chrono::system_clock::time_point> Times;
	while (const auto Datagram = Reader->Next()) { Times.push_back(Datagram->Time); }
	ASSERT_GE(Times.size(), 6u);
	// Passes start a second apart at the least (a busy machine only makes them later).
	for (std::size_t Pass = 1; Pass < Times.size() / 2; ++Pass)
	{
		EXPECT_GE(std::chrono::duration<double>(Times[2 * Pass] - Times[2 * Pass - 1]).count(), 0.9) << Pass;
	}
}

// timeout(1) delivers its signal to the program and again to its process group; neither copy
// may cut the capture, however the two fall against the stream. A signal that comes before the
// program has made its file (a loaded machine, a sanitizer build) tests nothing: such runs are
// not failures, but the time allowed grows until enough runs recorded something.
TEST_F(CaptureProcess, RecordUnderTimeoutAlwaysLeavesAWholeCapture)
{
	using EKind = FCaptureAfterSignal::EKind;
	const int Port = FindFreeUdpPort();
	const std::string Endpoint = "127.0.0.1:" + std::to_string(Port);
	FChildProcess Sender(Host, {"send", Endpoint, "--rate", "2000"});
	ASSERT_TRUE(Sender.IsStarted());
	constexpr int Wanted = 16;
	constexpr int MaxRuns = 120;
	int WithPackets = 0;
	int Run = 0;
	double Base = 0.3;
	for (; Run < MaxRuns && WithPackets < Wanted; ++Run)
	{
		SCOPED_TRACE(Run);
		const std::string Pcap = PathFor("take-" + std::to_string(Run) + ".pcap");
		// Staggered, so the signal falls at every point of the one-second flush cycle.
		const std::string Seconds = fmt::format("{:.2f}", Base + 0.05 * (Run % 8));
		int Status = -1;
		// --preserve-status: 0 when the program ended itself on the signal, 128 + 15 when the
		// signal came before it could handle one.
		const std::string Output = RunShell("timeout --preserve-status " + Seconds + " " + Host + " record " + Pcap + " " + Endpoint + " 2>&1", Status);
		EXPECT_TRUE(Status == 0 || Status == 128 + SIGTERM) << Status << "\n" << Output;
		EXPECT_EQ(Output.find("stopped"), std::string::npos) << Output;
		const FCaptureAfterSignal Seen = CheckCaptureAfterSignal(Pcap);
		EXPECT_NE(Seen.Kind, EKind::Cut) << Seen.Why;
		if (Seen.Kind == EKind::Whole && Seen.Packets > 0) { ++WithPackets; }
		else { Base = std::min(Base + 0.1, 5.0); }
		std::filesystem::remove(Pcap);
	}
	// Enough runs recorded: the loop tested captures, not empty files.
	EXPECT_GE(WithPackets, Wanted) << "in " << Run << " runs, the last allowed " << Base << " s";
	Sender.Signal(SIGTERM);
	EXPECT_EQ(Sender.Wait(10s), 0);
}

TEST_F(CaptureProcess, RecordRefusesWhatItCannotDo)
{
	const std::string Endpoint = "127.0.0.1:" + std::to_string(FindFreeUdpPort());
	const std::string Unwritable = Directory + "/no-such-folder/x.pcap";
	const FRun NoFolder = RunHost({"record", Unwritable, Endpoint});
	EXPECT_EQ(NoFolder.Status, 1);
	ASSERT_FALSE(NoFolder.Stderr.empty());
	EXPECT_EQ(NoFolder.Stderr.back().rfind("virda2-livelink record: cannot write " + Unwritable + ": ", 0), 0u) << NoFolder.Stderr.back();
	const FRun BadEndpoint = RunHost({"record", PathFor("x.pcap"), "236.12.12.12"});
	EXPECT_EQ(BadEndpoint.Status, 2);
	EXPECT_FALSE(std::filesystem::exists(PathFor("x.pcap")));
}

namespace
{
	// Feeds a named pipe as a pcap file: Datagrams, then packets that are not ours (TCP) without
	// end, until the reader goes away. SkippedBytes says how far into the endless run it has come.
	class FEndlessSkipsFeeder
	{
	public:
		FEndlessSkipsFeeder(const std::string& Path, const std::vector<std::string>& Datagrams)
		{
			Thread = std::thread([this, Path, Datagrams] { Feed(Path, Datagrams); });
		}
		~FEndlessSkipsFeeder()
		{
			bQuit = true;
			Thread.join();
		}
		std::size_t SkippedBytes() const { return Skipped.load(); }

	private:
		static void AddRecord(std::string& Out, uint32 Microseconds, const std::vector<uint8>& Frame)
		{
			const uint32 Header[4] = {100, Microseconds, static_cast<uint32>(Frame.size()), static_cast<uint32>(Frame.size())};
			Out.append(reinterpret_cast<const char*>(Header), sizeof(Header));
			Out.append(Frame.begin(), Frame.end());
		}
		bool WriteAll(int Fd, const std::string& Bytes)
		{
			for (std::size_t Done = 0; Done < Bytes.size();)
			{
				const ssize_t Wrote = write(Fd, Bytes.data() + Done, Bytes.size() - Done);
				if (Wrote <= 0 || bQuit) { return false; }
				Done += static_cast<std::size_t>(Wrote);
			}
			return true;
		}
		void Feed(const std::string& Path, const std::vector<std::string>& Datagrams)
		{
			// Non-blocking until the reader has opened its end, so a reader that never comes does
			// not hold the test.
			int Fd = -1;
			while (Fd < 0 && !bQuit)
			{
				Fd = open(Path.c_str(), O_WRONLY | O_NONBLOCK);
				if (Fd < 0) { std::this_thread::sleep_for(10ms); }
			}
			if (Fd < 0) { return; }
			fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
			const uint32 FileHeader[6] = {0xA1B2C3D4, 0x00040002, 0, 0, 65535, 1};
			std::string Start(reinterpret_cast<const char*>(FileHeader), sizeof(FileHeader));
			uint32 Micros = 0;
			for (const std::string& Datagram : Datagrams) { AddRecord(Start, Micros++, EthernetFrame(Datagram, 60608)); }
			std::string Run;
			for (int I = 0; I < 1000; ++I) { AddRecord(Run, 500000, EthernetFrame("not ours", 60608, 6)); }
			if (WriteAll(Fd, Start))
			{
				while (WriteAll(Fd, Run)) { Skipped += Run.size(); }
			}
			close(Fd);
		}

		std::atomic<bool> bQuit{false};
		std::atomic<std::size_t> Skipped{0};
		std::thread Thread;
	};
}

// A stop during a long run of packets that are not ours ends the command as any stop does: status
// 0, whole lines, the summary. The run here never ends, so only an obeyed stop ends the command.
TEST_F(CaptureProcess, StopEndsDecodeAndReplayInsideAnEndlessRunOfSkippedPackets)
{
	std::signal(SIGPIPE, SIG_IGN);
	std::vector<std::string> Datagrams;
	for (int I = 0; I < 100; ++I) { Datagrams.push_back(EncoderDatagram("Skip")); }
	const std::string Endpoint = "127.0.0.1:" + std::to_string(FindFreeUdpPort());
	struct FCase
	{
		std::vector<std::string> Arguments;
		std::string Expected; // in stdout, or in stderr for replay
	};
	const std::string Fifo = PathFor("endless.pcap");
	const std::vector<FCase> Cases = {
		{{"decode", Fifo, "--jsonl"}, ""},
		{{"decode", Fifo}, "subjects: 1"},
		{{"replay", Fifo, Endpoint, "--speed", "1000"}, "LogHost: Display: replayed 100 datagrams to " + Endpoint + " (0 whole passes)"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Arguments.front() + (Case.Arguments.size() > 2 ? " " + Case.Arguments[2] : std::string()));
		std::filesystem::remove(Fifo);
		ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
		FChildProcess Child(Host, Case.Arguments);
		FEndlessSkipsFeeder Feeder(Fifo, Datagrams);
		// Far past the datagrams and any pipe or stdio buffer: the child is deep in the skipped run.
		const auto Deadline = std::chrono::steady_clock::now() + 60s;
		while (Feeder.SkippedBytes() < (8u << 20) && std::chrono::steady_clock::now() < Deadline) { Child.KeepReading(20ms); }
		ASSERT_GE(Feeder.SkippedBytes(), 8u << 20);
		Child.Signal(SIGTERM);
		ASSERT_EQ(Child.Wait(60s), 0) << Child.GetStderr();
		EXPECT_EQ(Child.GetStderr().find("stopped while"), std::string::npos) << Child.GetStderr();
		std::vector<std::string> Lines = Child.GetLines();
		for (std::string& Line : SplitLines(Child.GetRestOfStdout())) { Lines.push_back(Line); }
		if (Case.Arguments.front() == "replay") { EXPECT_NE(Child.GetStderr().find(Case.Expected), std::string::npos) << Child.GetStderr(); }
		else if (Case.Expected.empty())
		{
			std::size_t Frames = 0;
			for (const std::string& Line : Lines)
			{
				EXPECT_TRUE(Line.starts_with("{") && Line.ends_with("}")) << Line;
				if (Line.starts_with(R"({"event":"frame")")) { ++Frames; }
			}
			EXPECT_EQ(Frames, Datagrams.size());
		}
		else
		{
			EXPECT_NE(std::find(Lines.begin(), Lines.end(), Case.Expected), Lines.end()) << Child.GetRestOfStdout();
			EXPECT_NE(Child.GetRestOfStdout().find("skipped packets: "), std::string::npos) << Child.GetRestOfStdout();
		}
	}
}
