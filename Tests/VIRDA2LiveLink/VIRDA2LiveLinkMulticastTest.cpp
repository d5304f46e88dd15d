// Multicast runs only inside a private network namespace that the test makes itself, so no
// group report or datagram ever leaves the machine: the outer test re-runs this program there,
// and the inner tests run only when they find themselves inside it.

#include "SourceTestSupport.h"

#include <gmock/gmock.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace SourceTest;
using ::testing::ElementsAre;

namespace
{
	constexpr const char* InsideMarker = "VIRDA2_TEST_PRIVATE_NETNS";

	bool InsidePrivateNamespace() { return std::getenv(InsideMarker) != nullptr; }

	// Runs Command through the shell; its output and exit status.
	int RunCommand(const std::string& Command, std::string& Output)
	{
		Output.clear();
		FILE* Pipe = popen((Command + " 2>&1").c_str(), "r");
		if (!Pipe) { return -1; }
		std::array<char, 4096> Chunk{};
		while (std::size_t Read = std::fread(Chunk.data(), 1, Chunk.size(), Pipe)) { Output.append(Chunk.data(), Read); }
		const int Status = pclose(Pipe);
		return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
	}

	const char* const NamespaceSetup = "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo";

	void ExpectMulticastSocket(const FVIRDA2LiveLinkSource& Source, const FIPv4Endpoint& Endpoint)
	{
		const std::string What = Endpoint.ToString().ToUtf8();
		ASSERT_NE(Source.GetSocket(), nullptr) << What;
		EXPECT_TRUE(Source.IsSourceStillValid()) << What;
		EXPECT_EQ(Source.GetSourceStatus().ToString(), FString("Receiving")) << What;
		const FSocket& Socket = *Source.GetSocket();
		EXPECT_EQ(Socket.GetLocalEndpoint(), FIPv4Endpoint(FIPv4Address::Any, Endpoint.Port)) << What;
		ASSERT_EQ(Socket.GetOptions().JoinedGroups.size(), 1u) << What;
		EXPECT_EQ(Socket.GetOptions().JoinedGroups[0].Group, Endpoint.Address) << What;
		bool bLoopback = false;
		uint8 Ttl = 0;
		ASSERT_TRUE(Socket.GetMulticastLoopback(bLoopback)) << What;
		ASSERT_TRUE(Socket.GetMulticastTtl(Ttl)) << What;
		EXPECT_TRUE(bLoopback) << What;
		EXPECT_EQ(Ttl, 2) << What;
	}
}

TEST(MulticastThreaded, RunsItsCasesInAPrivateNetworkNamespace)
{
	if (InsidePrivateNamespace()) { GTEST_SKIP() << "already inside"; }
	std::string Output;
	if (RunCommand(std::string("unshare -rn sh -c '") + NamespaceSetup + "'", Output) != 0)
	{
		GTEST_SKIP() << "cannot make a private network namespace here (unshare -rn): " << Output;
	}
	char Self[4096] = {};
	const ssize_t Length = readlink("/proc/self/exe", Self, sizeof(Self) - 1);
	ASSERT_GT(Length, 0);
	const std::string Command = std::string(InsideMarker) + "=1 unshare -rn sh -c '" + NamespaceSetup + " && exec \"$0\" \"$@\"' '" + std::string(Self, static_cast<std::size_t>(Length))
		+ "' --gtest_filter='MulticastInNamespaceThreaded.*'";
	const int Status = RunCommand(Command, Output);
	EXPECT_EQ(Status, 0) << Output;
	EXPECT_THAT(Output, ::testing::HasSubstr("[  PASSED  ] 2 tests.")) << Output;
	EXPECT_THAT(Output, ::testing::Not(::testing::HasSubstr("[  SKIPPED ]"))) << Output;
}

TEST(MulticastInNamespaceThreaded, TheDefaultEndpointReceivesItsGroup)
{
	if (!InsidePrivateNamespace()) { GTEST_SKIP() << "runs only inside the private namespace of MulticastThreaded"; }
	DrainGameThread();
	const FIPv4Endpoint Endpoint(FIPv4Address(236, 12, 12, 12), 60608);
	FRecordingClient Recorder;
	auto Source = std::make_shared<FVIRDA2LiveLinkSource>(Endpoint);
	ExpectMulticastSocket(*Source, Endpoint);
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());

	FSender Sender(FUdpSocketBuilder("GroupSender").WithMulticastLoopback().WithMulticastTtl(1).Build());
	ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 35), Endpoint));
	ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 36), Endpoint));
	ASSERT_TRUE(PumpUntil([&] { return Recorder.Frames() == 2; }));
	EXPECT_THAT(Recorder.Pushes, ElementsAre("S:A Encoders", "F:A Encoders:35", "F:A Encoders:36"));
	Source.reset();
	DrainGameThread();
}

TEST(MulticastInNamespaceThreaded, TheEdgesOfTheMulticastRangeJoinTheirGroup)
{
	if (!InsidePrivateNamespace()) { GTEST_SKIP() << "runs only inside the private namespace of MulticastThreaded"; }
	for (const FIPv4Endpoint Endpoint : {FIPv4Endpoint(FIPv4Address(224, 0, 0, 0), 50001), FIPv4Endpoint(FIPv4Address(239, 255, 255, 255), 50002)})
	{
		auto Source = std::make_shared<FVIRDA2LiveLinkSource>(Endpoint);
		ExpectMulticastSocket(*Source, Endpoint);
	}
	DrainGameThread();
}
