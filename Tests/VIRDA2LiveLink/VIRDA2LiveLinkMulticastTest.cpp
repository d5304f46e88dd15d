// Multicast runs only inside a private network namespace that the test makes itself, so no
// group report or datagram ever leaves the machine: the outer test re-runs this program there,
// and the inner tests run only when they find themselves inside it.

#include "SourceTestSupport.h"
#include "Editor/VIRDA2LiveLinkSourceFactory.h"
#include "Logging/LogMacros.h"
#include "StandIn/GameThreadQueue.h"
#include "StandIn/TextConversion.h"
#include "StandIn/WidgetInspection.h"
#include "WidgetCasts.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"

#include <gmock/gmock.h>

#include <array>
#include <optional>
#include <thread>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace SourceTest;
using ::testing::ElementsAre;

namespace
{
	// The child command sets this variable to 1, but only its presence is checked, so any value
	// marks the run as inside the namespace.
	constexpr const char* InsideMarker = "VIRDA2_TEST_PRIVATE_NETNS";

	bool InsidePrivateNamespace() { return std::getenv(InsideMarker) != nullptr; }

	// Runs Command through the shell; its output and exit status.
	int RunCommand(const std::string& Command, std::string& Output)
	{
		Output.clear();
		// Appending 2>&1 folds the command's error stream into Output, so a failing ip or unshare
		// explains itself in the assertion message.
		FILE* Pipe = popen((Command + " 2>&1").c_str(), "r");
		if (!Pipe) { return -1; }
		std::array<char, 4096> Chunk{};
		// Reads in 4096-byte chunks until fread returns 0 at the end of the stream.
		while (std::size_t Read = std::fread(Chunk.data(), 1, Chunk.size(), Pipe)) { Output.append(Chunk.data(), Read); }
		const int Status = pclose(Pipe);
		// A command killed by a signal reports -1, like a popen failure, so callers comparing with
		// 0 treat both as failure.
		return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
	}

	const char* const NamespaceSetup = "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo";

	void ExpectMulticastSocket(const FVIRDA2LiveLinkSource& Source, const FIPv4Endpoint& Endpoint)
	{
		const std::string What = StandInText::ToUtf8(Endpoint.ToString());
		ASSERT_NE(Source.GetSocket(), nullptr) << What;
		EXPECT_TRUE(Source.IsSourceStillValid()) << What;
		EXPECT_EQ(Source.GetSourceStatus().ToString(), FString("Receiving")) << What;
		const FSocket& Socket = *Source.GetSocket();
		// A multicast source binds the wildcard address on the group's port, not the group address
		// itself.
		EXPECT_EQ(StandInSockets::GetLocalEndpoint(Socket), FIPv4Endpoint(FIPv4Address::Any, Endpoint.Port)) << What;
		const FUdpSocketOptions* Options = StandInSockets::GetOptions(Socket);
		ASSERT_NE(Options, nullptr) << What;
		// Exactly one group must be joined, and it must be the endpoint's address.
		ASSERT_EQ(Options->JoinedGroups.Num(), 1) << What;
		EXPECT_EQ(Options->JoinedGroups[0].Group, Endpoint.Address) << What;
		bool bLoopback = false;
		bool bAllGroups = true;
		uint8 Ttl = 0;
		ASSERT_TRUE(StandInSockets::GetMulticastAll(Socket, bAllGroups)) << What;
		// bAllGroups starts true and Ttl starts 0, so these checks pass only if the getters
		// actually wrote the socket's values.
		EXPECT_FALSE(bAllGroups) << What << ": hears only the group it joined";
		ASSERT_TRUE(StandInSockets::GetMulticastLoopback(Socket, bLoopback)) << What;
		ASSERT_TRUE(StandInSockets::GetMulticastTtl(Socket, Ttl)) << What;
		EXPECT_TRUE(bLoopback) << What;
		EXPECT_EQ(Ttl, 2) << What;
	}
}

TEST(MulticastThreaded, RunsItsCasesInAPrivateNetworkNamespace)
{
	// Inside the namespace this case skips, so the re-run program never launches itself again.
	if (InsidePrivateNamespace()) { GTEST_SKIP() << "already inside"; }
	std::string Output;
	// A trial unshare running the same setup checks that a user and network namespace can be made
	// here; if not, the whole suite is skipped rather than failed.
	if (RunCommand(std::string("unshare -rn sh -c '") + NamespaceSetup + "'", Output) != 0)
	{
		GTEST_SKIP() << "cannot make a private network namespace here (unshare -rn): " << Output;
	}
	char Self[4096] = {};
	// readlink adds no terminator, so one byte is reserved and Length bounds the path taken from
	// the buffer.
	const ssize_t Length = readlink("/proc/self/exe", Self, sizeof(Self) - 1);
	ASSERT_GT(Length, 0);
	// sh -c receives the program path as $0 and the gtest filter as $@; after the setup, exec
	// replaces the shell with this binary inside the new namespace, where the marker variable lets
	// the inner cases run.
	const std::string Command = std::string(InsideMarker) + "=1 unshare -rn sh -c '" + NamespaceSetup + " && exec \"$0\" \"$@\"' '"
		+ std::string(Self, static_cast<std::size_t>(Length)) + "' --gtest_filter='MulticastInNamespaceThreaded.*'";
	const int Status = RunCommand(Command, Output);
	EXPECT_EQ(Status, 0) << Output;
	// The expected count must match the number of inner cases, five; adding or removing a case
	// means changing it.
	EXPECT_THAT(Output, ::testing::HasSubstr("[  PASSED  ] 5 tests.")) << Output;
	// An inner case that skipped ran outside the namespace or gave up, so any skip counts as
	// failure.
	EXPECT_THAT(Output, ::testing::Not(::testing::HasSubstr("[  SKIPPED ]"))) << Output;
}

TEST(MulticastInNamespaceThreaded, TheDefaultEndpointReceivesItsGroup)
{
	// Outside the namespace each inner case skips, so a plain run of the program never touches the
	// host's network.
	if (!InsidePrivateNamespace()) { GTEST_SKIP() << "runs only inside the private namespace of MulticastThreaded"; }
	// Drained first so this case starts with an empty game-thread queue.
	DrainGameThread();
	const FIPv4Endpoint Endpoint(FIPv4Address(236, 12, 12, 12), 60608);
	FRecordingClient Recorder;
	TSharedPtr<FVIRDA2LiveLinkSource> Source = MakeShared<FVIRDA2LiveLinkSource>(Endpoint);
	ExpectMulticastSocket(*Source, Endpoint);
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());

	// The sender joins no group; multicast loopback lets its group datagrams come back to sockets
	// on the same host, and TTL 1 keeps them from being routed further.
	FSender Sender(StandInSockets::Own(FUdpSocketBuilder("GroupSender").WithMulticastLoopback().WithMulticastTtl(1).Build()));
	ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 35), Endpoint));
	ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 36), Endpoint));
	// The recorder fills only as game-thread tasks run, so this wait must pump them rather than
	// just poll.
	ASSERT_TRUE(PumpUntil([&] { return Recorder.Frames() == 2; }));
	// Static data is pushed once, before the first frame, and frames arrive in sending order.
	EXPECT_THAT(Recorder.Pushes, ElementsAre("S:A Encoders", "F:A Encoders:35", "F:A Encoders:36"));
	// Released before draining, so any tasks still queued for it run here rather than during the
	// next case.
	Source.Reset();
	DrainGameThread();
}

TEST(MulticastInNamespaceThreaded, TheEdgesOfTheMulticastRangeJoinTheirGroup)
{
	if (!InsidePrivateNamespace()) { GTEST_SKIP() << "runs only inside the private namespace of MulticastThreaded"; }
	for (const FIPv4Endpoint Endpoint : {FIPv4Endpoint(FIPv4Address(224, 0, 0, 0), 50001), FIPv4Endpoint(FIPv4Address(239, 255, 255, 255), 50002)})
	{
		TSharedPtr<FVIRDA2LiveLinkSource> Source = MakeShared<FVIRDA2LiveLinkSource>(Endpoint);
		ExpectMulticastSocket(*Source, Endpoint);
	}
	DrainGameThread();
}

TEST(MulticastInNamespaceThreaded, TwoGroupsOnOnePortEachPublishOnlyTheirOwn)
{
	if (!InsidePrivateNamespace()) { GTEST_SKIP() << "runs only inside the private namespace of MulticastThreaded"; }
	DrainGameThread();
	const FIPv4Endpoint GroupA(FIPv4Address(236, 12, 12, 12), 60610);
	// Same port, different groups: both sockets bind the wildcard address on 60610, yet each must
	// receive only its own group's datagrams.
	const FIPv4Endpoint GroupB(FIPv4Address(236, 12, 12, 13), 60610);
	FRecordingClient RecorderA, RecorderB;
	TSharedPtr<FVIRDA2LiveLinkSource> SourceA = MakeShared<FVIRDA2LiveLinkSource>(GroupA);
	TSharedPtr<FVIRDA2LiveLinkSource> SourceB = MakeShared<FVIRDA2LiveLinkSource>(GroupB);
	ExpectMulticastSocket(*SourceA, GroupA);
	ExpectMulticastSocket(*SourceB, GroupB);
	SourceA->ReceiveClient(&RecorderA.Client, FGuid::NewGuid());
	SourceB->ReceiveClient(&RecorderB.Client, FGuid::NewGuid());

	FSender Sender(StandInSockets::Own(FUdpSocketBuilder("GroupSender").WithMulticastLoopback().WithMulticastTtl(1).Build()));
	ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 1), GroupA));
	ASSERT_TRUE(Sender.Send(EncoderDatagram("B", 2), GroupB));
	ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 3), GroupA));
	ASSERT_TRUE(Sender.Send(EncoderDatagram("B", 4), GroupB));
	// Uses >= rather than == so an extra misdelivered frame still ends the wait and then fails the
	// exact checks below.
	ASSERT_TRUE(PumpUntil([&] { return RecorderA.Frames() >= 2 && RecorderB.Frames() >= 2; }));
	// Anything misdelivered was read in the same wake-ups as the rest; give it a moment anyway.
	const auto Settle = std::chrono::steady_clock::now() + 200ms;
	while (std::chrono::steady_clock::now() < Settle) { FGameThread::Get().RunPending(5ms); }
	EXPECT_THAT(RecorderA.Pushes, ElementsAre("S:A Encoders", "F:A Encoders:1", "F:A Encoders:3"));
	EXPECT_THAT(RecorderB.Pushes, ElementsAre("S:B Encoders", "F:B Encoders:2", "F:B Encoders:4"));
	// A Received of 2 on each source shows neither took in the other group's traffic.
	EXPECT_EQ(SourceA->GetDiagnostics().Received, 2u);
	EXPECT_EQ(SourceB->GetDiagnostics().Received, 2u);
	SourceA.Reset();
	SourceB.Reset();
	DrainGameThread();
}

// A second card: a veth pair whose ends both live in this namespace. v0 is the chosen card;
// what leaves through v1 reaches v0 over the pair, what leaves through the loopback does not.
TEST(MulticastInNamespaceThreaded, TheChosenCardHearsItsGroupAndTheLoopbackDoesNot)
{
	if (!InsidePrivateNamespace()) { GTEST_SKIP() << "runs only inside the private namespace of MulticastThreaded"; }
	std::string Output;
	// accept_local: both ends' addresses are this namespace's own, which v0 would otherwise
	// take for a forged source.
	ASSERT_EQ(RunCommand("ip link add v0 type veth peer name v1 && ip addr add 10.77.0.1/24 dev v0 && ip addr add 10.77.0.2/24 dev v1"
						 " && ip link set v0 up && ip link set v1 up && sysctl -qw net.ipv4.conf.v0.accept_local=1",
				  Output),
		0)
		<< Output;
	DrainGameThread();
	const FIPv4Address Card(10, 77, 0, 1);
	const FIPv4Address Peer(10, 77, 0, 2);
	const FIPv4Endpoint Group(FIPv4Address(236, 12, 12, 14), 60611);

	// The multihome address is set only while these sockets are built, so the source and the
	// default sender pick up Card.
	StandInSockets::SetMultihomeAddress(Card);
	TSharedPtr<FVIRDA2LiveLinkSource> Source = MakeShared<FVIRDA2LiveLinkSource>(Group);
	// Datagrams leave through the peer end v1 and cross the veth pair to v0, the card the source
	// joined on.
	StandInSockets::FSocketPtr ThroughPeer = StandInSockets::Own(FUdpSocketBuilder("PeerSender").WithMulticastInterface(Peer).WithMulticastTtl(1).Build());
	StandInSockets::FSocketPtr ThroughLoopback = StandInSockets::Own(
		FUdpSocketBuilder("LoopbackSender").WithMulticastInterface(FIPv4Address::InternalLoopback).WithMulticastLoopback().WithMulticastTtl(1).Build());
	// A socket that asks for no card sends through the chosen one.
	StandInSockets::FSocketPtr Default = StandInSockets::Own(FUdpSocketBuilder("DefaultSender").Build());
	// Cleared again so sockets made later in this process don't inherit the card.
	StandInSockets::SetMultihomeAddress(std::nullopt);

	ASSERT_NE(Source->GetSocket(), nullptr);
	const FUdpSocketOptions* Applied = StandInSockets::GetOptions(*Source->GetSocket());
	ASSERT_NE(Applied, nullptr);
	ASSERT_EQ(Applied->JoinedGroups.Num(), 1);
	// The group is joined on the chosen card's address rather than on the default interface.
	EXPECT_EQ(Applied->JoinedGroups[0].Interface, Card);
	EXPECT_EQ(Source->GetDiagnostics().GroupInterface, std::optional(Card));
	EXPECT_EQ(StandInSockets::GetLocalEndpoint(*Source->GetSocket()), FIPv4Endpoint(FIPv4Address::Any, Group.Port)) << "binding is unchanged";
	ASSERT_NE(Default, nullptr);
	ASSERT_NE(StandInSockets::GetOptions(*Default), nullptr);
	// A builder given no interface takes the multihome address as its outgoing multicast
	// interface.
	EXPECT_EQ(StandInSockets::GetOptions(*Default)->MulticastInterface, std::optional(Card));
	FRecordingClient Recorder;
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	FSender Peered(std::move(ThroughPeer));
	FSender Looped(std::move(ThroughLoopback));

	// The pair's carrier comes up a moment after the link: send through the peer until one arrives.
	int Focal = 100;
	// Sent once, before any peer send: it leaves through the loopback and must never reach a
	// source that joined on v0.
	ASSERT_TRUE(Looped.Send(EncoderDatagram("Cam", 1), Group));
	ASSERT_TRUE(PumpUntil([&] {
		if (Recorder.Frames() > 0) { return true; }
		// Each retry uses a new focal length so every arriving frame can be told apart; the 20 ms
		// sleep paces the sends while the carrier comes up.
		EXPECT_TRUE(Peered.Send(EncoderDatagram("Cam", ++Focal), Group));
		std::this_thread::sleep_for(20ms);
		return false;
	}));
	const std::size_t Before = Recorder.Frames();
	// This loopback send happens after the pair is known to carry traffic, so its absence below
	// can't be blamed on a link still coming up.
	ASSERT_TRUE(Looped.Send(EncoderDatagram("Cam", 2), Group));
	ASSERT_TRUE(Peered.Send(EncoderDatagram("Cam", 999), Group));
	// Waiting for the 999 frame and then settling for 200 ms gives a misrouted loopback datagram
	// time to show up.
	ASSERT_TRUE(PumpUntil([&] { return Recorder.Pushes.back() == "F:Cam Encoders:999"; }));
	const auto Settle = std::chrono::steady_clock::now() + 200ms;
	while (std::chrono::steady_clock::now() < Settle) { FGameThread::Get().RunPending(5ms); }
	// Exactly one frame past Before, the 999 one, so the loopback datagram added nothing.
	EXPECT_EQ(Recorder.Frames(), Before + 1);
	for (const std::string& Push : Recorder.Pushes)
	{
		EXPECT_NE(Push, "F:Cam Encoders:1");
		EXPECT_NE(Push, "F:Cam Encoders:2");
	}
	EXPECT_EQ(Source->GetDiagnostics().LastSender, StandInText::FromUtf8("10.77.0.2:" + std::to_string(Peered.GetEndpoint().Port)));
	Source.Reset();
	DrainGameThread();
}

namespace
{
	// Every text box of a panel, in layout order.
	void CollectTextBoxes(const TSharedPtr<SWidget>& Widget, std::vector<TSharedPtr<SEditableTextBox>>& Out)
	{
		// A depth-first walk that visits a parent before its children, so Out follows layout
		// order.
		if (!Widget) { return; }
		if (auto TextBox = DynamicCastShared<SEditableTextBox>(Widget)) { Out.push_back(TextBox); }
		for (const TSharedPtr<SWidget>& Child : FWidgetInspection::ChildrenOf(*Widget)) { CollectTextBoxes(Child, Out); }
	}
}

// The card and the trusted senders typed into the creation panel reach the source's socket and
// its filter, and the connection string it reports remakes the same source.
TEST(MulticastInNamespaceThreaded, TheCardAndSendersChosenInThePanelReachTheSource)
{
	if (!InsidePrivateNamespace()) { GTEST_SKIP() << "runs only inside the private namespace of MulticastThreaded"; }
	std::string Output;
	ASSERT_EQ(RunCommand("ip link add p0 type veth peer name p1 && ip addr add 10.78.0.1/24 dev p0 && ip addr add 10.78.0.2/24 dev p1"
						 " && ip link set p0 up && ip link set p1 up && sysctl -qw net.ipv4.conf.p0.accept_local=1",
				  Output),
		0)
		<< Output;
	DrainGameThread();
	const FIPv4Address Card(10, 78, 0, 1);
	const FIPv4Address Peer(10, 78, 0, 2);
	const FIPv4Endpoint Group(FIPv4Address(236, 12, 12, 15), 60612);

	UVIRDA2LiveLinkSourceFactory Factory;
	std::vector<std::pair<TSharedPtr<ILiveLinkSource>, FString>> Created;
	const TSharedPtr<SWidget> Panel = Factory.BuildCreationPanel(ULiveLinkSourceFactory::FOnLiveLinkSourceCreated::CreateLambda(
		[&Created](TSharedPtr<ILiveLinkSource> Made, FString ConnectionString) { Created.emplace_back(std::move(Made), std::move(ConnectionString)); }));
	std::vector<TSharedPtr<SEditableTextBox>> Boxes;
	CollectTextBoxes(Panel, Boxes);
	// The three boxes take, in order, the group endpoint, the card and the sender list, as Typed
	// gives them.
	ASSERT_EQ(Boxes.size(), 3u);
	const TSharedPtr<SButton> Button = FindWidget<SButton>(Panel);
	ASSERT_NE(Button, nullptr);
	const char* const Typed[] = {"236.12.12.15:60612", "10.78.0.1", "10.78.0.2"};
	for (std::size_t Index = 0; Index < Boxes.size(); ++Index)
	{
		Boxes[Index]->SetText(FText::FromString(FString(Typed[Index])));
		// Each box is committed after its text is set, as when a user leaves the field.
		FWidgetInspection::CommitText(*Boxes[Index], ETextCommit::OnUserMovedFocus);
	}
	EXPECT_TRUE(FWidgetInspection::Click(*Button).IsEventHandled());
	ASSERT_EQ(Created.size(), 1u);
	// The connection string joins the endpoint with card= and senders= parts, separated by
	// semicolons.
	EXPECT_EQ(Created[0].second, FString("236.12.12.15:60612;card=10.78.0.1;senders=10.78.0.2"));
	// The static cast assumes the factory made an FVIRDA2LiveLinkSource.
	TSharedPtr<FVIRDA2LiveLinkSource> Source = StaticCastSharedPtr<FVIRDA2LiveLinkSource>(Created[0].first);
	Created.clear();

	ASSERT_NE(Source->GetSocket(), nullptr);
	const FUdpSocketOptions* Applied = StandInSockets::GetOptions(*Source->GetSocket());
	ASSERT_NE(Applied, nullptr);
	ASSERT_EQ(Applied->JoinedGroups.Num(), 1);
	EXPECT_EQ(Applied->JoinedGroups[0].Group, Group.Address);
	EXPECT_EQ(Applied->JoinedGroups[0].Interface, Card);
	EXPECT_EQ(Source->GetDiagnostics().GroupInterface, std::optional(Card));

	FRecordingClient Recorder;
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	FSender Peered(StandInSockets::Own(FUdpSocketBuilder("PeerSender").BoundToAddress(Peer).WithMulticastInterface(Peer).WithMulticastTtl(1).Build()));
	// The pair's carrier comes up a moment after the link: send through the peer until one arrives.
	int Focal = 100;
	ASSERT_TRUE(PumpUntil([&] {
		if (Recorder.Frames() > 0) { return true; }
		EXPECT_TRUE(Peered.Send(EncoderDatagram("Cam", ++Focal), Group));
		std::this_thread::sleep_for(20ms);
		return false;
	}));
	// A sender that is not trusted reaches the port (unicast, on loopback) and is refused,
	// counted and logged as the host's --allow-sender refuses it.
	std::vector<std::string> Refusals;
	// Keeps only ModuleLog lines containing "refusing", so each refusal of a sender outside the
	// list is counted.
	const int Sink = FLogging::AddSink([&Refusals](const FLogLine& Line) {
		const std::string Text = StandInText::ToUtf8(Line.Message);
		if (Line.Category == "ModuleLog" && Text.find("refusing") != std::string::npos) { Refusals.push_back(Text); }
	});
	const FSender Stranger;
	ASSERT_TRUE(Stranger.Send(EncoderDatagram("Stranger", 1), FIPv4Endpoint(FIPv4Address::InternalLoopback, Group.Port)));
	// Runs game-thread tasks until the NotAllowed counter reaches exactly one.
	ASSERT_TRUE(PumpUntil([&] { return Source->GetDiagnostics().DroppedBy(EDropReason::NotAllowed) == 1; }));
	// The sink is removed before the Refusals it captures goes out of scope.
	FLogging::RemoveSink(Sink);
	EXPECT_EQ(Refusals.size(), 1u);
	for (const std::string& Push : Recorder.Pushes) { EXPECT_EQ(Push.find("Stranger"), std::string::npos) << Push; }

	// Remade from its connection string, as a preset restores it: the same card and filter.
	Source.Reset();
	// The first source is released and its tasks drained before the remake, which binds the same
	// group and port again.
	DrainGameThread();
	// The same string the panel reported, handed to CreateSource as a restore would do.
	const TSharedPtr<ILiveLinkSource> Remade = Factory.CreateSource(FString("236.12.12.15:60612;card=10.78.0.1;senders=10.78.0.2"));
	ASSERT_NE(Remade, nullptr);
	// A dynamic cast here, unlike the static cast above, so a source of another type fails the
	// check below.
	const auto* Restored = dynamic_cast<const FVIRDA2LiveLinkSource*>(Remade.Get());
	ASSERT_NE(Restored, nullptr);
	ASSERT_NE(Restored->GetSocket(), nullptr);
	const FUdpSocketOptions* Again = StandInSockets::GetOptions(*Restored->GetSocket());
	ASSERT_NE(Again, nullptr);
	ASSERT_EQ(Again->JoinedGroups.Num(), 1);
	EXPECT_EQ(Again->JoinedGroups[0].Interface, Card);
	EXPECT_TRUE(Remade->IsSourceStillValid());
}
