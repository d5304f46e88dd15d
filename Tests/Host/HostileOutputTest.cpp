// What a hostile sender can make the program print: every output a user's terminal or a script
// sees, fed names and timecodes made to attack a terminal, and the program's ending on a signal
// whatever its input and output are doing.

#include "CaptureFixtures.h"
#include "ChildProcess.h"
#include "SampleDatagrams.h"

#include "Host/Output/SafeText.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
	const std::string Host = VIRDA2_HOST_BINARY;

	// Names and timecodes that would move the cursor, retitle the window or clear the screen if
	// they reached a terminal raw, as JSON escapes and as raw bytes.
	std::vector<std::string> HostileDatagrams()
	{
		std::vector<std::string> Out = {
			R"({"encoder_data":{"cameraName":"\u001b]0;PWNED\u0007\u001b[2J","frameRate":25,"timecode":"10:00:00:00"}})",
			R"({"encoder_data":{"cameraName":"C1 \u0085 \u009b31m","frameRate":25,"timecode":"\u001b[2J\u009b1;1H"}})",
			R"({"distortion_data":{"cameraName":"del\u007f nul\u0000 bell\u0007","frameRate":25,"timecode":"1\n2\r3"}})",
			R"({"controller_data":{"controllerName":"lone \ud800 surrogate","frameRate":25,"timecode":"\u009d0;x\u009c"}})",
			"{\"camera_transform_data\":{\"cameraName\":\"raw \x1b[31m \x85 \x9b bytes\",\"frameRate\":25,\"timecode\":\"\x1b]2;t\x07\"}}",
			// A name far beyond the limit and a timecode of 16,000 characters, in one datagram.
			R"({"encoder_data":{"cameraName":")" + std::string(40000, 'x') + R"(","frameRate":25,"timecode":")" + std::string(16000, '9') + R"(\u001b[2J"}})",
		};
		// A lens record whose subject name and timecode hold raw controls.
		std::string Lens = SampleDatagrams::LensRecord();
		Lens.replace(Lens.find("Lens A"), 6, "Lens\x1b[2J\x9b");
		Lens.replace(Lens.find("10:00:00:00"), 11, "1\x1b]0;x\x07");
		Out.push_back(Lens);
		return Out;
	}

	void ExpectSafe(const std::string& Output, const std::string& What)
	{
		EXPECT_TRUE(IsSafeForTerminal(Output, true)) << What << " printed something unsafe:\n" << SafeText(Output, 4000);
	}

	void ExpectJsonLines(const std::vector<std::string>& Lines, const std::string& What)
	{
		simdjson::dom::parser Parser;
		for (const std::string& Line : Lines)
		{
			simdjson::dom::element Element;
			EXPECT_EQ(Parser.parse(Line).get(Element), simdjson::SUCCESS) << What << ": " << SafeText(Line);
		}
	}

	std::string Joined(const std::vector<std::string>& Lines)
	{
		std::string Out;
		for (const std::string& Line : Lines) { Out += Line + "\n"; }
		return Out;
	}
}

TEST(HostileOutput, NoOutputPassesControlsOrBrokenTextThrough)
{
	const std::vector<std::string> Datagrams = HostileDatagrams();

	// Live: plain lines, JSON lines, the statistics and the log on stderr.
	const int PlainPort = FindFreeUdpPort();
	FChildProcess Plain(Host, {"listen", "127.0.0.1:" + std::to_string(PlainPort)});
	ASSERT_TRUE(Plain.ReadLine(10s)) << "no first line";
	const int JsonPort = FindFreeUdpPort();
	FChildProcess Json(Host, {"listen", "127.0.0.1:" + std::to_string(JsonPort), "--jsonl", "--stats"});
	ASSERT_TRUE(Json.ReadLine(10s)) << "no source line";
	for (int Round = 0; Round < 3; ++Round)
	{
		for (const std::string& Datagram : Datagrams)
		{
			SendDatagramToLoopback(PlainPort, Datagram);
			SendDatagramToLoopback(JsonPort, Datagram);
		}
		std::this_thread::sleep_for(50ms);
	}
	// Until a statistics block has counted every refused name, however long a loaded machine takes.
	const auto Deadline = std::chrono::steady_clock::now() + 30s;
	while (JoinStatsLines(Json.GetStderr()).find(" name_too_long=3 ") == std::string::npos && std::chrono::steady_clock::now() < Deadline)
	{
		Json.ReadUntil([](const std::string&) { return false; }, 50ms);
		Plain.ReadUntil([](const std::string&) { return false; }, 10ms);
	}
	Plain.ReadUntil([](const std::string&) { return false; }, 200ms);
	Plain.Signal(SIGINT);
	Json.Signal(SIGINT);
	EXPECT_EQ(Plain.Wait(10s), 0);
	EXPECT_EQ(Json.Wait(10s), 0);

	ASSERT_GT(Plain.GetLines().size(), 3u);
	ExpectSafe(Joined(Plain.GetLines()) + Plain.GetRestOfStdout(), "listen");
	ExpectSafe(Plain.GetStderr(), "listen's log");
	ExpectSafe(Joined(Json.GetLines()) + Json.GetRestOfStdout(), "listen --jsonl");
	ExpectJsonLines(Json.GetLines(), "listen --jsonl");
	ExpectSafe(Json.GetStderr(), "listen --stats and its log");
	EXPECT_NE(Json.GetStderr().find("stats 127.0.0.1:"), std::string::npos);
	EXPECT_NE(JoinStatsLines(Json.GetStderr()).find(" name_too_long=3 "), std::string::npos) << SafeText(Json.GetStderr(), 4000);

	// Offline: the summary and the JSON lines of a capture holding the same datagrams.
	const std::string Capture = (std::filesystem::temp_directory_path() / ("hostile-" + std::to_string(getpid()) + ".pcap")).string();
	std::vector<std::vector<uint8>> Frames;
	for (const std::string& Datagram : Datagrams) { Frames.push_back(CaptureFixtures::EthernetFrame(Datagram, 60608)); }
	CaptureFixtures::WriteWithLibpcap(Capture, DLT_EN10MB, Frames);
	for (const bool bJsonLines : {false, true})
	{
		std::vector<std::string> Arguments = {"decode", Capture};
		if (bJsonLines) { Arguments.push_back("--jsonl"); }
		FChildProcess Decode(Host, Arguments);
		Decode.ReadUntil([](const std::string&) { return false; }, 3s);
		EXPECT_EQ(Decode.Wait(10s), 0);
		const std::string What = bJsonLines ? "decode --jsonl" : "decode";
		EXPECT_GT(Decode.GetLines().size(), 3u) << What;
		ExpectSafe(Joined(Decode.GetLines()) + Decode.GetRestOfStdout(), What);
		ExpectSafe(Decode.GetStderr(), What + "'s log");
		if (bJsonLines) { ExpectJsonLines(Decode.GetLines(), What); }
	}
	std::filesystem::remove(Capture);
}

TEST(HostileOutput, TheLogSaysHowManyRepeatedWarningsItHeldBack)
{
	const int Port = FindFreeUdpPort();
	FChildProcess Listen(Host, {"listen", "127.0.0.1:" + std::to_string(Port), "--jsonl"});
	ASSERT_TRUE(Listen.ReadLine(10s));
	// Each datagram logs three timecode warnings.
	for (int I = 0; I < 200; ++I) { SendDatagramToLoopback(Port, R"({"controller_data":{"controllerName":"P","timecode":"bad"}})"); }
	Listen.ReadUntil([](const std::string&) { return false; }, 1500ms);
	Listen.Signal(SIGTERM);
	EXPECT_EQ(Listen.Wait(10s), 0);
	std::size_t Warnings = 0;
	for (std::size_t At = 0; (At = Listen.GetStderr().find("LogTemp: Warning: KESTO|Timecode Malformed", At)) != std::string::npos; ++At) { ++Warnings; }
	EXPECT_GE(Warnings, 1u);
	EXPECT_LE(Warnings, 6u) << "600 warnings should collapse";
	EXPECT_NE(Listen.GetStderr().find("KESTO|Timecode Malformed ... repeated"), std::string::npos) << Listen.GetStderr();
}

namespace
{
	// The program with stdout on a pipe that nobody reads.
	struct FUnreadStdout
	{
		pid_t Pid = -1;
		int ReadEnd = -1;
		explicit FUnreadStdout(const std::vector<std::string>& Arguments)
		{
			int Pipe[2];
			if (pipe(Pipe) != 0) { return; }
			Pid = fork();
			if (Pid == 0)
			{
				dup2(Pipe[1], STDOUT_FILENO);
				close(Pipe[0]);
				close(Pipe[1]);
				std::vector<char*> Argv = {const_cast<char*>(Host.c_str())};
				for (const std::string& A : Arguments) { Argv.push_back(const_cast<char*>(A.c_str())); }
				Argv.push_back(nullptr);
				execv(Host.c_str(), Argv.data());
				_exit(127);
			}
			close(Pipe[1]);
			ReadEnd = Pipe[0];
		}
		~FUnreadStdout()
		{
			if (Pid > 0 && waitpid(Pid, nullptr, WNOHANG) == 0)
			{
				kill(Pid, SIGKILL);
				waitpid(Pid, nullptr, 0);
			}
			if (ReadEnd >= 0) { close(ReadEnd); }
		}
		// True when the program ended within Timeout.
		bool EndsWithin(std::chrono::milliseconds Timeout)
		{
			const auto Deadline = std::chrono::steady_clock::now() + Timeout;
			while (std::chrono::steady_clock::now() < Deadline)
			{
				if (waitpid(Pid, nullptr, WNOHANG) == Pid)
				{
					Pid = -1;
					return true;
				}
				std::this_thread::sleep_for(20ms);
			}
			return false;
		}
	};
}

namespace
{
	// Whether the process is in open() of a FIFO, waiting for the other end.
	bool WaitsOnFifo(pid_t Pid)
	{
		std::ifstream Wchan("/proc/" + std::to_string(Pid) + "/wchan");
		std::string Where;
		std::getline(Wchan, Where);
		return Where == "wait_for_partner";
	}
}

TEST(HostileOutput, ASignalEndsACommandBlockedOnOutputOrAFifo)
{
	// stdout full: the pipe holds 64 KiB, far less than these datagrams' lines.
	{
		const int Port = FindFreeUdpPort();
		FUnreadStdout Listen({"listen", "127.0.0.1:" + std::to_string(Port), "--jsonl"});
		ASSERT_GT(Listen.Pid, 0);
		std::this_thread::sleep_for(500ms);
		for (int I = 0; I < 3000; ++I) { SendDatagramToLoopback(Port, SampleDatagrams::AllSections); }
		std::this_thread::sleep_for(500ms);
		kill(Listen.Pid, SIGTERM);
		EXPECT_TRUE(Listen.EndsWithin(15s)) << "listen --jsonl with stdout unread kept running after SIGTERM";
	}

	// A FIFO nobody opens at the other end blocks the open itself.
	const std::string Fifo = (std::filesystem::temp_directory_path() / ("fifo-" + std::to_string(getpid()))).string();
	ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
	const std::string Endpoint = "127.0.0.1:" + std::to_string(FindFreeUdpPort());
	const std::vector<std::vector<std::string>> Commands = {{"decode", Fifo}, {"replay", Fifo, Endpoint}, {"record", Fifo, Endpoint}};
	for (const auto& Arguments : Commands)
	{
		FChildProcess Command(Host, Arguments);
		// Signalled before it reached the FIFO (a loaded machine), a command would test nothing:
		// wait until the kernel shows it waiting there for a writer.
		const auto Deadline = std::chrono::steady_clock::now() + 30s;
		while (!WaitsOnFifo(Command.GetPid()) && std::chrono::steady_clock::now() < Deadline) { Command.KeepReading(20ms); }
		ASSERT_TRUE(WaitsOnFifo(Command.GetPid())) << Arguments[0] << " never opened the FIFO\n" << Command.GetStderr();
		Command.Signal(SIGTERM);
		const std::optional<int> Status = Command.Wait(15s);
		EXPECT_TRUE(Status.has_value()) << Arguments[0] << " on a FIFO kept running after SIGTERM";
		if (Status) { EXPECT_NE(Command.GetStderr().find("virda2-livelink"), std::string::npos) << Arguments[0] << " ended without a word"; }
	}
	std::filesystem::remove(Fifo);
}

TEST(HostileOutput, EveryOutputThatFailsEndsTheCommandInOrder)
{
	// Each line runs in bash; the program's own status comes back through PIPESTATUS, and what
	// it says on stderr (where stderr still works) through a file.
	struct FCase
	{
		std::string Name;
		std::string Line; // $H the program, $P a free port, $E the file stderr goes to
		bool bFeed;       // datagrams are sent to $P while it runs
		int Status;
		std::string Stderr; // the program's one line in the file, or "" for none
	};
	const std::vector<FCase> Cases = {
		{"usage error, stderr full", "$H listen bad 2>/dev/full", false, 2, ""},
		{"usage error, stderr closed", "$H listen bad 2>&-", false, 2, ""},
		{"usage error, stderr a closed pipe", "$H listen bad 2>&1 >/dev/null | true", false, 2, ""},
		{"stats into a pipe read once", "$H listen --stats -q 127.0.0.1:$P 2>&1 >/dev/null | head -1 >/dev/null", false, 0, ""},
		{"stats-json into a pipe read once", "$H listen --stats-json 127.0.0.1:$P 2>&1 >/dev/null | head -1 >/dev/null", false, 0, ""},
		{"stats into a full disk", "$H listen --stats -q 127.0.0.1:$P 2>/dev/full >/dev/null", false, 1, ""},
		{"stats with stderr closed", "$H listen --stats -q 127.0.0.1:$P 2>&- >/dev/null", false, 1, ""},
		{"a capture on stdout read in part", "$H record - 127.0.0.1:$P 2>$E | head -c 100 >/dev/null", true, 0, ""},
		{"lines on stdout read in part", "$H listen --jsonl 127.0.0.1:$P 2>$E | head -c 300 >/dev/null", true, 0, ""},
		{"lines on a closed stdout", "$H listen --jsonl 127.0.0.1:$P 2>$E >&-", true, 1, "virda2-livelink listen: cannot write to stdout: Bad file descriptor"},
	};
	const std::string ErrFile = (std::filesystem::temp_directory_path() / ("outputs-" + std::to_string(getpid()) + ".err")).string();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const int Port = FindFreeUdpPort();
		std::string Line = Case.Line;
		for (const auto& [Name, Value] :
			std::vector<std::pair<std::string, std::string>>{{"$H", "timeout 20 '" + Host + "'"}, {"$P", std::to_string(Port)}, {"$E", ErrFile}})
		{
			for (std::size_t At = 0; (At = Line.find(Name, At)) != std::string::npos;) { Line.replace(At, Name.size(), Value); }
		}
		std::filesystem::remove(ErrFile);
		std::atomic<bool> bDone{false};
		std::thread Feeder([&] {
			while (Case.bFeed && !bDone)
			{
				SendDatagramToLoopback(Port, SampleDatagrams::AllSections);
				std::this_thread::sleep_for(2ms);
			}
		});
		FChildProcess Shell("/bin/bash", {"-c", Line + "; exit ${PIPESTATUS[0]}"});
		const std::optional<int> Status = Shell.Wait(25s);
		bDone = true;
		Feeder.join();
		EXPECT_EQ(Status, Case.Status) << Shell.GetStderr();
		std::ifstream File(ErrFile);
		const std::string Said(std::istreambuf_iterator<char>(File), {});
		// The program's own lines, among the log's.
		std::vector<std::string> ProgramLines;
		for (const std::string& Each : SplitLines(Said))
		{
			if (Each.starts_with("virda2-livelink")) { ProgramLines.push_back(Each); }
		}
		if (Case.Stderr.empty()) { EXPECT_TRUE(ProgramLines.empty()) << Said; }
		else { EXPECT_EQ(ProgramLines, std::vector<std::string>{Case.Stderr}) << Said; }
		EXPECT_EQ(Shell.GetStderr().find("Aborted"), std::string::npos) << Shell.GetStderr();
	}
	std::filesystem::remove(ErrFile);
}

TEST(HostileOutput, HugeValuesPrintInTheExponentForm)
{
	const int Port = FindFreeUdpPort();
	FChildProcess Listen(Host, {"listen", "127.0.0.1:" + std::to_string(Port)});
	ASSERT_TRUE(Listen.ReadLine(10s));
	SendDatagramToLoopback(Port,
		R"({"encoder_data":{"cameraName":"Big","focalLengthMapped":3e38,"irisMapped":-1.01e30,"focusMapped":12.5,)"
		R"("frameRate":25,"timecode":"10:00:00:00"}})");
	const std::optional<std::string> Frame = Listen.ReadUntil([](const std::string& Line) { return Line.starts_with("frame "); }, 10s);
	Listen.Signal(SIGINT);
	EXPECT_EQ(Listen.Wait(10s), 0);
	ASSERT_TRUE(Frame.has_value()) << Listen.GetStderr();
	EXPECT_NE(Frame->find("FL 3e+38 mm  f/-1.01e+30  Focus 12.5 cm"), std::string::npos) << *Frame;
	EXPECT_LT(Frame->size(), 200u) << *Frame;
}
