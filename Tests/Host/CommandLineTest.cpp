// The program's command-line conventions as a script sees them: usage errors end with status 2
// and one line naming the program, help and version go to stdout, and output that cannot be
// written ends a command with status 1 and one line saying so.

#include "ChildProcess.h"
#include "ByteArrays.h"
#include "SampleDatagrams.h"

#include "Host/Captures/CaptureFile.h"
#include "Host/Output/SafeText.h"
#include "Host/Commands/Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace std::chrono_literals;

namespace
{
	const std::string Host = VIRDA2_HOST_BINARY;

	std::string Joined(const std::vector<std::string>& Arguments)
	{
		std::string Out;
		for (const std::string& Argument : Arguments) { Out += (Out.empty() ? "" : " ") + Argument; }
		return Out;
	}

	// The program's own messages among the log lines ("Category: Verbosity: ...") on stderr.
	int ProgramLines(const std::vector<std::string>& Lines)
	{
		return static_cast<int>(std::count_if(Lines.begin(), Lines.end(), [](const std::string& Line) { return Line.starts_with("virda2-livelink"); }));
	}

	// Runs the program with its stdout on /dev/full; stderr comes back, and the status.
	std::string RunIntoFullDisk(const std::vector<std::string>& Arguments, int& Status)
	{
		std::string Line = "timeout 30 '" + Host + "'";
		for (const std::string& Argument : Arguments) { Line += " '" + Argument + "'"; }
		return RunShell(Line + " 2>&1 >/dev/full </dev/null", Status);
	}

	class CommandLine : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Directory = std::filesystem::temp_directory_path() / ("virda2-cli-" + std::to_string(getpid()));
			std::filesystem::create_directories(Directory);
			Capture = (Directory / "two.pcap").string();
			std::string Error;
			auto Writer = FCaptureWriter::Create(Capture, Error);
			ASSERT_TRUE(Writer) << Error;
			for (const std::string& Payload : {SampleDatagrams::LensRecord(), SampleDatagrams::AllSections})
			{
				FCapturedDatagram Datagram{std::chrono::system_clock::now(), FIPv4Endpoint(FIPv4Address(10, 0, 0, 1), 40000),
					FIPv4Endpoint(FIPv4Address(236, 12, 12, 12), 60608), ToByteArray(Payload)};
				ASSERT_TRUE(Writer->Write(Datagram));
			}
			ASSERT_TRUE(Writer->Flush());
		}
		void TearDown() override { std::filesystem::remove_all(Directory); }

		std::filesystem::path Directory;
		std::string Capture;
	};
}

TEST_F(CommandLine, UsageErrorsEndWithStatusTwoAndOneLineNamingTheProgram)
{
	struct FCase
	{
		std::vector<std::string> Arguments;
		std::string StderrStart;
	};
	const std::string Endpoint = "127.0.0.1:" + std::to_string(FindFreeUdpPort());
	const std::vector<FCase> Cases = {
		// The parser's own findings.
		{{"send", Endpoint, "--rate", "abc"}, "virda2-livelink: "},
		{{"send", Endpoint, "--rate", "-5"}, "virda2-livelink: --rate: "},
		{{"send", Endpoint, "--count", "-1"}, "virda2-livelink: --count: must not be negative"},
		{{"send", Endpoint, "--count", " -1"}, "virda2-livelink: --count: must not be negative"},
		{{"send", Endpoint, "--count", "99999999999999999999"}, "virda2-livelink: --count: must be a whole number from 0 to 18446744073709551615"},
		{{"send", Endpoint, "--count", "1.5"}, "virda2-livelink: --count: must be a whole number"},
		{{"send", Endpoint, "--count"}, "virda2-livelink: "},
		{{"send", Endpoint, "--faults", "-0.1"}, "virda2-livelink: --faults: "},
		{{"record"}, "virda2-livelink: "},
		{{"replay", Capture}, "virda2-livelink replay: needs the ENDPOINT"},
		{{"frobnicate"}, "virda2-livelink: "},
		{{"\x1b]0;title\x07\x1b[2J"}, "virda2-livelink: "},
		{{"send", Endpoint, "--rate", "1\n2"}, "virda2-livelink: "},
		{{"--no-such-option"}, "virda2-livelink: "},
		{{"listen", Endpoint, "extra"}, "virda2-livelink: "},
		// The program's own checks.
		{{"replay", Capture, Endpoint, "--speed", "-1"}, "virda2-livelink replay: --speed must be a positive number"},
		{{"replay", Capture, Endpoint, "--speed", "0"}, "virda2-livelink replay: --speed must be a positive number"},
		{{"replay", Capture, Endpoint, "--port", "-1"}, "virda2-livelink: --port: must be a UDP port from 1 to 65535"},
		{{"decode", Capture, "--port", "-1"}, "virda2-livelink: --port: must be a UDP port from 1 to 65535"},
		{{"decode", Capture, "--port", "0x10"}, "virda2-livelink: --port: must be a UDP port from 1 to 65535"},
		{{"replay", Capture, Endpoint, "--port", " 5"}, "virda2-livelink: --port: must be a UDP port from 1 to 65535"},
		{{"decode", Capture, "--port", "0"}, "virda2-livelink: --port: must be a UDP port from 1 to 65535"},
		{{"decode", Capture, "--port", "65536"}, "virda2-livelink: --port: must be a UDP port from 1 to 65535"},
		{{"listen", "127.0.0.1:0"}, "virda2-livelink listen: \"127.0.0.1:0\" has port 0"},
		{{"record", Capture + ".new", "127.0.0.1:0"}, "virda2-livelink record: \"127.0.0.1:0\" has port 0"},
		{{"send", "127.0.0.1:0"}, "virda2-livelink send: \"127.0.0.1:0\" has port 0"},
		{{"replay", Capture, "127.0.0.1:0"}, "virda2-livelink replay: \"127.0.0.1:0\" has port 0"},
		{{"--log-level", "", "listen", Endpoint}, "virda2-livelink: --log-level wants"},
		{{"listen", Endpoint, "--names"}, "virda2-livelink: --names requires --jsonl"},
		{{"decode", Capture, "--names"}, "virda2-livelink: --names requires --jsonl"},
		{{"listen", Endpoint, "--stats=no"}, "virda2-livelink: "},
		{{"listen", Endpoint, "--jsonl=false"}, "virda2-livelink: "},
		{{"-q=no", "listen", Endpoint}, "virda2-livelink: "},
		{{"decode", Capture, "--sensor-size", "-"}, "virda2-livelink decode: --sensor-size wants"},
		{{"send", "nonsense"}, "virda2-livelink send: \"nonsense\" is not an endpoint"},
		{{"send", "--connect", Endpoint}, "virda2-livelink: --connect belongs to the live view"},
		{{}, "virda2-livelink: the live view needs a terminal"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Joined(Case.Arguments));
		FChildProcess Process(Host, Case.Arguments);
		EXPECT_EQ(Process.Wait(20s), 2);
		EXPECT_EQ(Process.GetRestOfStdout(), "");
		const auto Lines = SplitLines(Process.GetStderr());
		ASSERT_EQ(Lines.size(), 1u) << Process.GetStderr();
		EXPECT_TRUE(Lines[0].starts_with(Case.StderrStart)) << Lines[0];
		EXPECT_TRUE(IsSafeForTerminal(Lines[0])) << Lines[0];
	}
}

TEST_F(CommandLine, HelpOfEveryCommandAndVersionGoToStdout)
{
	for (const std::vector<std::string>& Arguments : std::vector<std::vector<std::string>>{
			 {"--help"}, {"-h"}, {"listen", "--help"}, {"send", "--help"}, {"record", "--help"}, {"decode", "--help"}, {"replay", "-h"}})
	{
		SCOPED_TRACE(Joined(Arguments));
		FChildProcess Process(Host, Arguments);
		EXPECT_EQ(Process.Wait(20s), 0);
		EXPECT_EQ(Process.GetStderr(), "");
		// A command's help is its own, not the program's.
		const std::string Usage = "Usage: virda2-livelink " + (Arguments.size() == 2 ? Arguments[0] + " " : std::string()) + "[OPTIONS]";
		EXPECT_NE(Process.GetRestOfStdout().find(Usage), std::string::npos) << Process.GetRestOfStdout();
		// The parser's own notation stays out of the help (and the manual page made from it).
		for (const char* Noise : {"Needs:", "Excludes:", "FLOAT:", "UINT:", " in ["})
		{
			EXPECT_EQ(Process.GetRestOfStdout().find(Noise), std::string::npos) << Noise << "\n" << Process.GetRestOfStdout();
		}
	}
	{
		SCOPED_TRACE("send --help");
		FChildProcess Process(Host, {"send", "--help"});
		ASSERT_EQ(Process.Wait(20s), 0);
		EXPECT_NE(Process.GetRestOfStdout().find("--count"), std::string::npos);
		EXPECT_NE(Process.GetRestOfStdout().find("--rate HZ (default 25)"), std::string::npos) << Process.GetRestOfStdout();
	}

	// The version, even with a command and its required arguments missing.
	for (const std::vector<std::string>& Arguments : std::vector<std::vector<std::string>>{{"--version"}, {"record", "--version"}})
	{
		SCOPED_TRACE(Joined(Arguments));
		FChildProcess Process(Host, Arguments);
		EXPECT_EQ(Process.Wait(20s), 0);
		EXPECT_EQ(Process.GetStderr(), "");
		const auto Lines = SplitLines(Process.GetRestOfStdout());
		ASSERT_EQ(Lines.size(), 2u) << Process.GetRestOfStdout();
		EXPECT_EQ(Lines[0], "virda2-livelink " + std::string(ProgramVersion()));
		const std::string Module = std::filesystem::path(VIRDA2_MODULE_LIBRARY).lexically_normal().string();
		EXPECT_EQ(Lines[1], "module " + std::string(ProgramVersion()) + " (" + Module + ")");
	}
	EXPECT_TRUE(ProgramVersion().find('.') != std::string_view::npos) << ProgramVersion();
}

TEST_F(CommandLine, OutputThatCannotBeWrittenEndsWithStatusOneAndOneLine)
{
	struct FCase
	{
		std::vector<std::string> Arguments;
		std::string Line;
	};
	const std::string Full = ": cannot write to stdout: No space left on device";
	const std::string Endpoint = "127.0.0.1:" + std::to_string(FindFreeUdpPort());
	const std::vector<FCase> Cases = {
		{{"listen", Endpoint, "--jsonl"}, "virda2-livelink listen" + Full},
		{{"listen", Endpoint}, "virda2-livelink listen" + Full},
		{{"decode", Capture, "--jsonl"}, "virda2-livelink decode" + Full},
		{{"decode", Capture}, "virda2-livelink decode" + Full},
		{{"--help"}, "virda2-livelink" + Full},
		{{"decode", "--help"}, "virda2-livelink" + Full},
		{{"--version"}, "virda2-livelink" + Full},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Joined(Case.Arguments));
		int Status = -1;
		const auto Lines = SplitLines(RunIntoFullDisk(Case.Arguments, Status));
		EXPECT_EQ(Status, 1) << Joined(Lines);
		ASSERT_FALSE(Lines.empty());
		EXPECT_EQ(Lines.back(), Case.Line);
		EXPECT_EQ(ProgramLines(Lines), 1) << Joined(Lines);
	}

	// A capture onto a full disk: datagrams arrive, the file takes none of them, and the summary
	// does not claim they were recorded.
	const int Port = FindFreeUdpPort();
	FChildProcess Record(Host, {"record", "/dev/full", "127.0.0.1:" + std::to_string(Port)});
	const auto Deadline = std::chrono::steady_clock::now() + 10s;
	while (Record.GetStderr().find("recording") == std::string::npos && std::chrono::steady_clock::now() < Deadline) { Record.ReadLine(50ms); }
	ASSERT_NE(Record.GetStderr().find("recording"), std::string::npos) << Record.GetStderr();
	for (int I = 0; I < 36; ++I) { ASSERT_TRUE(SendDatagramToLoopback(Port, SampleDatagrams::AllSections)); }
	EXPECT_EQ(Record.Wait(20s), 1);
	const auto Lines = SplitLines(Record.GetStderr());
	ASSERT_FALSE(Lines.empty());
	EXPECT_EQ(Lines.back(), "virda2-livelink record: cannot write /dev/full: No space left on device; the capture is incomplete");
	EXPECT_EQ(ProgramLines(Lines), 1);
	for (const std::string& Line : Lines) { EXPECT_EQ(Line.find("recorded"), std::string::npos) << Line; }
}
