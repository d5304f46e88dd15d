// The program on a stage network, seen from outside: the card it joins groups on, the senders
// it takes datagrams from, and the senders that need an explicit endpoint. Everything that
// touches a card or a group runs in a private network namespace the test makes.

#include "ChildProcess.h"

#include "Common/UdpSocketBuilder.h"
#include "Sockets.h"
#include "SocketSubsystem.h"
#include "StandIn/SocketExtras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;

namespace
{
	const std::string Host = VIRDA2_HOST_BINARY;

	std::size_t CountContaining(const std::string& Text, const std::string& Part)
	{
		const auto Lines = SplitLines(Text);
		return static_cast<std::size_t>(
			std::count_if(Lines.begin(), Lines.end(), [&Part](const std::string& Line) { return Line.find(Part) != std::string::npos; }));
	}

	bool CanMakeNamespaces()
	{
		int Status = 0;
		RunShell("unshare -n true 2>/dev/null", Status);
		return Status == 0;
	}

	// Runs Script with sh inside a new private network namespace whose loopback is up and
	// carries multicast; its stdout, and its status in Status.
	std::string RunInNamespace(const std::string& Script, int& Status)
	{
		char Directory[] = "/tmp/virda2-stage-XXXXXX";
		if (!mkdtemp(Directory))
		{
			Status = -1;
			return "";
		}
		const std::string Path = std::string(Directory) + "/run.sh";
		std::ofstream(Path) << "cd '" << Directory << "' || exit 93\nip link set lo up && ip route add 224.0.0.0/4 dev lo || exit 90\n" << Script;
		const std::string Output = RunShell("unshare -n sh '" + Path + "'", Status);
		int Ignored = 0;
		RunShell("rm -rf '" + std::string(Directory) + "'", Ignored);
		return Output;
	}

	std::string EncoderDatagram(const std::string& Camera, int FocalLength)
	{
		return R"({"encoder_data":{"cameraName":")" + Camera + R"(","focalLengthMapped":)" + std::to_string(FocalLength)
			+ R"(,"irisMapped":2.8,"focusMapped":120,"frameRate":25,"timecode":"10:00:00:00"}})";
	}

	// Sends from 127.0.0.LastOctet: the loopback holds all of 127.0.0.0/8.
	bool SendFrom(uint8 LastOctet, int Port, const std::string& Bytes)
	{
		StandInSockets::FSocketPtr Socket =
			StandInSockets::Own(FUdpSocketBuilder("test sender").AsBlocking().BoundToAddress(FIPv4Address(127, 0, 0, LastOctet)).Build());
		int32 Sent = 0;
		return Socket
			&& StandInSockets::SendTo(*Socket, reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size()), Sent,
				FIPv4Endpoint(FIPv4Address::InternalLoopback, static_cast<uint16>(Port)))
			&& Sent == static_cast<int32>(Bytes.size());
	}
}

TEST(StageNetworkProcess, SendAndReplayNeedAnExplicitEndpoint)
{
	struct FCase
	{
		std::vector<std::string> Arguments;
		std::string Line;
	};
	const FCase Cases[] = {
		{{"send"}, "virda2-livelink send: needs the ENDPOINT to send to"},
		{{"send", "--count", "1"}, "virda2-livelink send: needs the ENDPOINT to send to"},
		{{"replay", "/nonexistent/take.pcap"}, "virda2-livelink replay: needs the ENDPOINT to send to after the FILE"},
		// Options a command has no use for are refused rather than ignored.
		{{"decode", "/nonexistent/take.pcap", "--interface", "lo"}, "virda2-livelink decode: --interface belongs to"},
		{{"send", "127.0.0.1:9", "--allow-sender", "127.0.0.1"}, "virda2-livelink send: --allow-sender belongs to"},
		{{"listen", "127.0.0.1:9", "--allow-sender", "127.0.0.1/40"}, "virda2-livelink listen: --allow-sender wants ADDRESS or ADDRESS/PREFIX"},
		// A prefix of 0 would let everyone in under the name of a restriction.
		{{"listen", "127.0.0.1:9", "--allow-sender", "10.20.0.15/0"}, "virda2-livelink listen: --allow-sender \"10.20.0.15/0\" lets every sender in"},
	};
	for (const FCase& Case : Cases)
	{
		FChildProcess Process(Host, Case.Arguments);
		EXPECT_EQ(Process.Wait(10s), 2) << Case.Arguments[0];
		EXPECT_EQ(Process.GetRestOfStdout(), "");
		const auto Lines = SplitLines(Process.GetStderr());
		ASSERT_EQ(Lines.size(), 1u) << Process.GetStderr();
		EXPECT_EQ(Lines[0].rfind(Case.Line, 0), 0u) << Lines[0];
	}
}

TEST(StageNetworkProcess, ACardThatIsNotHereExitsTwoAndNamesTheCardsThereAre)
{
	if (!CanMakeNamespaces()) { GTEST_SKIP() << "no private network namespace here (unshare -n)"; }
	// Only the namespace's loopback exists in there.
	std::string Script;
	for (const std::string Command :
		{"listen 127.0.0.1:60612", "record take.pcap 127.0.0.1:60612", "send 127.0.0.1:60612 --count 1", "replay take.pcap 127.0.0.1:60612"})
	{
		for (const std::string Card : {"eth9", "10.9.9.9"})
		{
			Script += "'" + Host + "' " + Command + " --interface " + Card + " >/dev/null 2>err; echo \"$?|$(cat err)|$(wc -l < err)\"\n";
		}
	}
	Script += "echo \"captures: $(ls take.pcap 2>/dev/null | wc -l)\"\n";
	int Status = 0;
	const auto Lines = SplitLines(RunInNamespace(Script, Status));
	EXPECT_EQ(Status, 0);
	ASSERT_EQ(Lines.size(), 9u);
	EXPECT_EQ(Lines[8], "captures: 0") << "record stopped before it made its file";
	std::size_t Index = 0;
	for (const std::string Command : {"listen", "record", "send", "replay"})
	{
		for (const std::string Card : {"eth9", "10.9.9.9"})
		{
			EXPECT_EQ(Lines[Index++],
				"2|virda2-livelink " + Command + ": --interface: \"" + Card
					+ "\" is not a network card of this machine with an IPv4 address; the cards here: lo (127.0.0.1)|1");
		}
	}
}

// Without a route for the group, every send fails; the warning gives the system's reason and
// what to check, since the count alone tells a stage engineer nothing.
TEST(StageNetworkProcess, AFailedMulticastSendSaysWhyAndWhatToCheck)
{
	if (!CanMakeNamespaces()) { GTEST_SKIP() << "no private network namespace here (unshare -n)"; }
	const std::string Script = "ip route del 224.0.0.0/4 dev lo || exit 91\n'" + Host + "' send 236.12.12.12:60608 --count 2 --rate 100 2>&1\n";
	int Status = 0;
	const std::string Output = RunInNamespace(Script, Status);
	EXPECT_NE(Status, 91) << Output;
	EXPECT_NE(Output.find("LogHost: Warning: sending to 236.12.12.12:60608 failed: Network is unreachable (1 failures so far); for a multicast group, "
						  "check that a route covers it (ip route get 236.12.12.12) or name the card with --interface"),
		std::string::npos)
		<< Output;
}

TEST(StageNetworkProcess, TwoListenersOnTwoGroupsOfOnePortEachHearOnlyTheirOwn)
{
	if (!CanMakeNamespaces()) { GTEST_SKIP() << "no private network namespace here (unshare -n)"; }
	const std::string Script = "'" + Host
		+ "' listen 236.12.12.12:60610 --jsonl --interface lo > a.jsonl 2> a.err & A=$!\n"
		  "'"
		+ Host
		+ "' listen 236.12.12.13:60610 --jsonl --interface 127.0.0.1 > b.jsonl 2> b.err & B=$!\n"
		  "for i in $(seq 200); do grep -q '\"event\":\"source\"' a.jsonl && grep -q '\"event\":\"source\"' b.jsonl && break; sleep 0.05; done\n"
		  "'"
		+ Host
		+ "' send 236.12.12.13:60610 --count 2 --rate 20 --camera B --interface lo 2>/dev/null || exit 91\n"
		  "'"
		+ Host
		+ "' send 236.12.12.12:60610 --count 2 --rate 20 --camera A 2>/dev/null || exit 92\n"
		  "for i in $(seq 200); do [ $(grep -c '\"event\":\"frame\"' a.jsonl) -ge 12 ] && [ $(grep -c '\"event\":\"frame\"' b.jsonl) -ge 12 ] && break; sleep "
		  "0.05; done\n"
		  "sleep 0.3; kill -TERM $A $B; wait $A; echo \"a:$?\"; wait $B; echo \"b:$?\"\n"
		  "echo \"a frames $(grep -c '\"event\":\"frame\"' a.jsonl), not A: $(grep -v '\"event\":\"source\"' a.jsonl | grep -vc '\"subject\":\"A')\"\n"
		  "echo \"b frames $(grep -c '\"event\":\"frame\"' b.jsonl), not B: $(grep -v '\"event\":\"source\"' b.jsonl | grep -vc '\"subject\":\"B')\"\n"
		  "grep -h 'joined its group' a.err b.err\n";
	int Status = 0;
	const std::string Output = RunInNamespace(Script, Status);
	EXPECT_EQ(Status, 0) << Output;
	// Each round sends 6 subjects' frames: two rounds, 12 frames, none of the other group's.
	EXPECT_EQ(Output,
		"a:0\nb:0\n"
		"a frames 12, not A: 0\n"
		"b frames 12, not B: 0\n"
		"LogHost: Display: source 236.12.12.12:60610 joined its group on card lo (127.0.0.1)\n"
		"LogHost: Display: source 236.12.12.13:60610 joined its group on card lo (127.0.0.1)\n");
}

TEST(StageNetworkProcess, RefusedSendersAreCountedAndNeverPublished)
{
	const int Port = FindFreeUdpPort();
	// Each --allow-sender takes one value: the endpoint after it stays the endpoint.
	FChildProcess Listen(
		Host, {"listen", "--allow-sender", "127.0.0.2", "127.0.0.1:" + std::to_string(Port), "--jsonl", "--stats", "--allow-sender", "127.0.1.0/24"});
	ASSERT_TRUE(Listen.ReadLine(10s).has_value());
	for (int Round = 1; Round <= 3; ++Round)
	{
		ASSERT_TRUE(SendFrom(3, Port, EncoderDatagram("Intruder", Round)));
		ASSERT_TRUE(SendFrom(2, Port, EncoderDatagram("Stage", Round)));
	}
	// Static and three frames of the trusted camera; nothing of the other.
	for (int Line = 0; Line < 4; ++Line)
	{
		const std::optional<std::string> Event = Listen.ReadLine(10s);
		ASSERT_TRUE(Event.has_value());
		EXPECT_NE(Event->find("\"subject\":\"Stage Encoders\""), std::string::npos) << *Event;
	}
	// A statistics line comes each second.
	const auto Deadline = std::chrono::steady_clock::now() + 10s;
	const auto Counted = [&Listen] {
		const std::string Joined = JoinStatsLines(Listen.GetStderr());
		return Joined.find(" not_allowed=3 ") != std::string::npos && Joined.find(" senders=1 ") != std::string::npos;
	};
	while (!Counted() && std::chrono::steady_clock::now() < Deadline) { Listen.ReadLine(100ms); }
	Listen.Signal(SIGTERM);
	EXPECT_EQ(Listen.Wait(10s), 0);
	EXPECT_EQ(Listen.GetRestOfStdout(), "") << "no push of the refused sender's subjects";
	const std::string Err = JoinStatsLines(Listen.GetStderr());
	EXPECT_NE(Err.find("LogHost: Display: datagrams are taken only from 127.0.0.2, 127.0.1.0/24"), std::string::npos) << Err;
	EXPECT_NE(Err.find("not_allowed=3 "), std::string::npos);
	EXPECT_NE(Err.find(" senders=1 "), std::string::npos) << Err;
	EXPECT_EQ(CountContaining(Err, "refusing datagrams to 127.0.0.1:" + std::to_string(Port) + " from 127.0.0.3:"), 1u) << Err;
}

TEST(StageNetworkProcess, EveryRefusedSenderIsNamedWithItsCountBusiestFirst)
{
	const int Port = FindFreeUdpPort();
	FChildProcess Listen(Host, {"listen", "--allow-sender", "127.0.0.2", "127.0.0.1:" + std::to_string(Port), "--stats", "--stats-json"});
	ASSERT_TRUE(Listen.ReadLine(10s).has_value());
	// Eleven senders, more than the log lets through in a second: sender N sends N datagrams.
	for (uint8 Sender = 3; Sender <= 13; ++Sender)
	{
		for (int Round = 0; Round < Sender; ++Round) { ASSERT_TRUE(SendFrom(Sender, Port, EncoderDatagram("Intruder", Round))); }
	}
	const auto Deadline = std::chrono::steady_clock::now() + 10s;
	while (JoinStatsLines(Listen.GetStderr()).find(" not_allowed=88 ") == std::string::npos && std::chrono::steady_clock::now() < Deadline)
	{
		Listen.ReadLine(100ms);
	}
	Listen.Signal(SIGTERM);
	EXPECT_EQ(Listen.Wait(10s), 0);
	const std::string Err = JoinStatsLines(Listen.GetStderr());
	EXPECT_NE(Err.find(" refused=\"127.0.0.13 (13), 127.0.0.12 (12), 127.0.0.11 (11), 127.0.0.10 (10), 127.0.0.9 (9), 127.0.0.8 (8), 127.0.0.7 (7), "
					   "127.0.0.6 (6) and 3 more\" subjects=0"),
		std::string::npos)
		<< Err;
	EXPECT_NE(Err.find("\"refused_senders\":[{\"address\":\"127.0.0.13\",\"datagrams\":13},{\"address\":\"127.0.0.12\",\"datagrams\":12},"), std::string::npos)
		<< Err;
	EXPECT_NE(Err.find("{\"address\":\"127.0.0.6\",\"datagrams\":6}],\"more_refused_senders\":3,\"refused_counts_at_most\":false"), std::string::npos) << Err;
	// The log names five and says what kind the rest were.
	EXPECT_EQ(CountContaining(Err, "not an allowed sender (logged once per sender)"), 5u) << Err;
	EXPECT_NE(
		Err.find("ModuleLog: Warning: 6 more messages like this suppressed in the last second (like \"refusing datagrams to 127.0.0.1:"), std::string::npos)
		<< Err;
}
