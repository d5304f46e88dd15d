/*
 * Tests for FVIRDA2LiveLinkSource: how it behaves when its endpoint cannot be bound, which
 * settings object it keeps, how it decodes datagrams handed to it and what it records in its
 * diagnostics, which UDP options its builder picks for an address, and how a loopback receiver
 * thread reads datagrams and queues them for the game thread. Datagrams are built by
 * EncoderDatagram and sent by FSender to the port BoundEndpointOf reports. Publication is checked
 * through FRecordingClient's Pushes, where "S:" entries are static data and "F:" entries are
 * frames. Threaded tests drain the game-thread queue before and after each source, so one test's
 * queued tasks never run in another. WaitUntil is used where the game thread must stay stalled,
 * and PumpUntil where its queued work has to run.
 */
#include "SourceTestSupport.h"
#include "StandIn/HeldPlatformTime.h"
#include "StandIn/GameThreadQueue.h"

#include "Editor/HelvaneSubjectSettings.h"
#include "Editor/VIRDA2LiveLinkSourceFactory.h"

#include "Logging/LogMacros.h"
#include "StandIn/TextConversion.h"
#include "StandIn/ThreadExtras.h"

#include <gmock/gmock.h>

#include <memory>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <mutex>

using namespace SourceTest;
using ::testing::ElementsAre;

namespace
{
	// A documentation address: never this machine's, so binding fails and no traffic is sent.
	const FIPv4Endpoint Unreachable(FIPv4Address(203, 0, 113, 7), 60608);

	// Installs a log sink only while Body runs and returns every line in the form "Category:
	// Verbosity: Message", for example "ModuleLog: Warning: Setup socket".
	std::vector<std::string> CaptureLogs(const std::function<void()>& Body)
	{
		std::vector<std::string> Lines;
		const int Sink = FLogging::AddSink([&Lines](const FLogLine& Line) {
			Lines.push_back(Line.Category + ": " + ELogVerbosity::ToString(Line.Verbosity) + ": " + StandInText::ToUtf8(Line.Message));
		});
		Body();
		FLogging::RemoveSink(Sink);
		return Lines;
	}

	// Copies the string's bytes exactly, with no terminator, so payloads with non-ASCII bytes such
	// as a leading 0xF3 reach the decoder unchanged; Bytes wraps that copy in the shared array
	// that HandleReceivedData takes.
	TArray<uint8> ArrayOf(const std::string& Text) { return TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size())); }
	TSharedPtr<TArray<uint8>> Bytes(const std::string& Text) { return MakeShared<TArray<uint8>>(ArrayOf(Text)); }
}

TEST(SourceLifecycle, AnEndpointThatCannotBeBoundLeavesASafeSourceThatIsNotReceiving)
{
	TSharedPtr<FVIRDA2LiveLinkSource> Source;
	// The source is built inside the capture so the warnings and errors logged by the failed bind
	// are collected.
	const std::vector<std::string> Lines = CaptureLogs([&Source] { Source = MakeShared<FVIRDA2LiveLinkSource>(Unreachable); });
	ASSERT_FALSE(Lines.empty());
	EXPECT_EQ(Lines.front(), "ModuleLog: Warning: Setup socket");
	EXPECT_THAT(Lines, ::testing::Contains(::testing::HasSubstr("LogSockets: Error: FUdpSocketBuilder: VIRDA2SOCKET: binding to 203.0.113.7:60608 failed")));

	EXPECT_EQ(StandInText::Localized(Source->GetSourceStatus()),
		StandInText::Localized(NSLOCTEXT("VIRDA2LiveLinkSource", "SourceStatus_DeviceNotFound", "Device Not Found")));
	EXPECT_EQ(StandInText::Localized(Source->GetSourceType()),
		StandInText::Localized(NSLOCTEXT("VIRDA2LiveLinkSource", "VIRDA2LiveLinkSourceType", "VIRDA 2 LiveLink")));
	EXPECT_EQ(StandInText::Localized(Source->GetSourceMachineName()),
		StandInText::Localized(NSLOCTEXT("VIRDA2LiveLinkSource", "VIRDA2LiveLinkSourceMachineName", "localhost")));
	// A failed bind leaves no socket and starts no receiver thread, so there is also no thread
	// name.
	EXPECT_EQ(Source->GetSocket(), nullptr);
	EXPECT_EQ(Source->GetThread(), nullptr);
	EXPECT_TRUE(Source->GetThreadName().IsEmpty());
	EXPECT_EQ(Source->GetDeviceEndpoint(), Unreachable);
	EXPECT_FALSE(Source->IsSourceStillValid());
	// A shutdown request on a source that never received must succeed, a second one too, and the
	// status must stay "Device Not Found" afterwards.
	EXPECT_TRUE(Source->RequestSourceShutdown());
	EXPECT_TRUE(Source->RequestSourceShutdown());
	EXPECT_EQ(Source->GetSourceStatus().ToString(), FString("Device Not Found"));
	Source.Reset();
}

TEST(SourceLifecycle, SettingsClassIsTheSubjectSettingsAndOnlyThatClassIsKept)
{
	const TSharedPtr<FVIRDA2LiveLinkSource> Source = MakeShared<FVIRDA2LiveLinkSource>(Unreachable);
	EXPECT_EQ(Source->GetSettingsClass().Get(), UHelvaneSubjectSettings::StaticClass());
	EXPECT_EQ(Source->GetCustomSettingsClass(), UHelvaneSubjectSettings::StaticClass());

	UHelvaneSubjectSettings Settings;
	ULiveLinkSourceSettings Plain;
	// Only a UHelvaneSubjectSettings is kept: a settings object of another class, or null, clears
	// the held pointer even when a valid one was held before.
	Source->InitializeSettings(&Settings);
	EXPECT_EQ(Source->GetSettings(), &Settings);
	Source->InitializeSettings(&Plain);
	EXPECT_EQ(Source->GetSettings(), nullptr);
	Source->InitializeSettings(&Settings);
	Source->InitializeSettings(nullptr);
	EXPECT_EQ(Source->GetSettings(), nullptr);
}

// The decoder's side needs no socket: a source that could not bind decodes what it is handed.
class SourceDecoding : public ::testing::Test
{
protected:
	// The source is built on the unreachable endpoint, so no receiver thread can race these calls;
	// SensorSize is looked up by reflection so tests can raise a change event for a real property.
	void SetUp() override
	{
		Source = MakeShared<FVIRDA2LiveLinkSource>(Unreachable);
		Source->InitializeSettings(&Settings);
		SensorSize = UHelvaneSubjectSettings::StaticClass()->FindPropertyByName("SensorSize");
		ASSERT_NE(SensorSize, nullptr);
	}

	// Members are destroyed in reverse order, so Source goes first and never outlives the Settings
	// and Recorder it points to.
	FRecordingClient Recorder;
	UHelvaneSubjectSettings Settings;
	FProperty* SensorSize = nullptr;
	TSharedPtr<FVIRDA2LiveLinkSource> Source;
};

TEST_F(SourceDecoding, DatagramsBeforeTheClientAreDroppedAndEveryOutcomeIsCounted)
{
	// No client yet, so this datagram is counted as BeforeClient and pushes nothing.
	Source->HandleReceivedData(Bytes(EncoderDatagram("A", 35)));
	EXPECT_TRUE(Recorder.Pushes.empty());

	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	// The first datagram for subject "A" pushes that subject's static data before its frame, which
	// is why two pushes follow from one datagram.
	Source->HandleReceivedData(Bytes(EncoderDatagram("A", 36)));
	Source->HandleReceivedData(Bytes("a,b,c"));
	// A lone 0xF3 counts as a lens marker with no fields, so it is dropped as a short lens record,
	// not as text that is not JSON.
	Source->HandleReceivedData(Bytes("\xF3"));
	Source->HandleReceivedData(nullptr);
	EXPECT_THAT(Recorder.Pushes, ElementsAre("S:A Encoders", "F:A Encoders:36"));

	const FLiveLinkSourceDiagnostics Diagnostics = Source->GetDiagnostics();
	EXPECT_EQ(Diagnostics.DroppedBy(EDropReason::BeforeClient), 1u);
	EXPECT_EQ(Diagnostics.DecodedJson, 1u);
	EXPECT_EQ(Diagnostics.DroppedBy(EDropReason::NotJson), 1u);
	EXPECT_EQ(Diagnostics.DroppedBy(EDropReason::ShortLensRecord), 1u);
	EXPECT_EQ(Diagnostics.DecodedLensRecords, 0u);
	// Received counts only socket reads; datagrams handed to HandleReceivedData directly are
	// decoded and counted by outcome, but never as received.
	EXPECT_EQ(Diagnostics.Received, 0u) << "nothing came through the socket";
}

TEST_F(SourceDecoding, TheLastOutcomeIsTheDecodersVerdictOnTheLastDatagram)
{
	// Before any datagram the last outcome is the empty string.
	EXPECT_EQ(Source->GetDiagnostics().LastOutcome, FString());
	Source->HandleReceivedData(Bytes(EncoderDatagram("A", 35)));
	EXPECT_EQ(Source->GetDiagnostics().LastOutcome, FString("dropped: it came before the source had its Live Link client"));

	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	std::string Lens = "\xF3,L";
	// The marker, "L" and 39 ones make exactly 41 comma-separated fields, the smallest lens record
	// that decodes.
	for (int I = 0; I < 39; ++I) { Lens += ",1"; }
	// One character more than MaxSubjectNameLength, so every name built from it is too long.
	const std::string LongName(static_cast<std::size_t>(MaxSubjectNameLength) + 1, 'n');
	const std::pair<std::string, std::string> Cases[] = {
		{EncoderDatagram("A", 36), "decoded as a JSON object"},
		{"[1]", "dropped: no lens marker, and not one JSON object"},
		{"a,b,c", "dropped: no lens marker, and not one JSON object"},
		{"\xF3,L,1", "dropped: a lens record of fewer than 41 fields"},
		{Lens, "decoded as a lens record"},
		{EncoderDatagram(LongName, 1), "dropped: a subject name longer than a name can be"},
		{"{\"encoder_data\":{\"cameraName\":\"" + LongName + "\"},\"controller_data\":{\"controllerName\":\"" + LongName + "\"}}",
			"dropped: a subject name longer than a name can be"},
		{"{\"encoder_data\":{\"cameraName\":\"" + LongName + "\"},\"distortion_data\":{\"cameraName\":\"" + LongName
				+ "\"},\"controller_data\":{\"controllerName\":\"P\"}}",
			"decoded as a JSON object; 2 subjects dropped: name too long"},
		{"{}", "decoded as a JSON object"},
	};
	// The cases cover a JSON array, plain text, a short and a full lens record, one and two
	// overlong subjects (the whole datagram dropped), two overlong out of three subjects (decoded,
	// with the count of those dropped), and an empty object, which still decodes.
	for (const auto& [Datagram, Verdict] : Cases)
	{
		Source->HandleReceivedData(Bytes(Datagram));
		// A failing case is labelled with at most its first 40 bytes.
		EXPECT_EQ(Source->GetDiagnostics().LastOutcome, StandInText::FromUtf8(Verdict)) << Datagram.substr(0, 40);
	}
}

TEST_F(SourceDecoding, OnlyACommittedChangeOfTheHeldSettingsRepublishesStaticData)
{
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	Source->HandleReceivedData(Bytes(EncoderDatagram("A", 1)));
	// One encoder datagram publishes exactly one subject, which the change events below may or may
	// not clear.
	ASSERT_EQ(Source->GetPublishedSubjects().Num(), 1);

	UHelvaneSubjectSettings Other;
	ULiveLinkSourceSettings Plain;
	struct FCase
	{
		const char* What;
		ULiveLinkSourceSettings* Settings;
		FProperty* Property;
		EPropertyChangeType::Type Change;
	};
	// Each of these events must leave the published subject in place: interactive edits, events
	// from other settings objects, from another class, with no object, or with no property.
	const FCase Ignored[] = {
		{"interactive change", &Settings, SensorSize, EPropertyChangeType::Interactive},
		{"another settings object", &Other, SensorSize, EPropertyChangeType::ValueSet},
		{"a settings object of another class", &Plain, SensorSize, EPropertyChangeType::ValueSet},
		{"no settings object", nullptr, SensorSize, EPropertyChangeType::ValueSet},
		{"no property", &Settings, nullptr, EPropertyChangeType::ValueSet},
	};
	for (const FCase& Case : Ignored)
	{
		Source->OnSettingsChanged(Case.Settings, FPropertyChangedEvent{Case.Property, Case.Property, Case.Change});
		EXPECT_EQ(Source->GetPublishedSubjects().Num(), 1) << Case.What;
	}
	// This frame is pushed without static data, which shows the ignored events did not reset
	// publication.
	Source->HandleReceivedData(Bytes(EncoderDatagram("A", 2)));

	// A committed ValueSet on the held settings clears the published subjects, so the next
	// datagram pushes "S:A Encoders" again before frame 3.
	Source->OnSettingsChanged(&Settings, FPropertyChangedEvent{SensorSize, SensorSize, EPropertyChangeType::ValueSet});
	EXPECT_TRUE(Source->GetPublishedSubjects().IsEmpty());
	Source->HandleReceivedData(Bytes(EncoderDatagram("A", 3)));
	EXPECT_THAT(Recorder.Pushes, ElementsAre("S:A Encoders", "F:A Encoders:1", "F:A Encoders:2", "S:A Encoders", "F:A Encoders:3"));
}

TEST(SourceLifecycle, ASettingsObjectOfAnotherClassIsStoredEmptyAndItsChangesDoNothing)
{
	FRecordingClient Recorder;
	const TSharedPtr<FVIRDA2LiveLinkSource> Source = MakeShared<FVIRDA2LiveLinkSource>(Unreachable);
	ULiveLinkSourceSettings Plain;
	// The Plain object is stored as null, so the change event about it below is not matched to the
	// held settings and the subject stays published.
	Source->InitializeSettings(&Plain);
	EXPECT_EQ(Source->GetSettings(), nullptr);
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	Source->HandleReceivedData(Bytes(EncoderDatagram("A", 1)));
	FProperty* Property = UHelvaneSubjectSettings::StaticClass()->FindPropertyByName("SensorSize");
	Source->OnSettingsChanged(&Plain, FPropertyChangedEvent{Property, Property, EPropertyChangeType::ValueSet});
	EXPECT_EQ(Source->GetPublishedSubjects().Num(), 1);
}

TEST(SourceLifecycle, TheFirstOctetChoosesTheMulticastOrTheUnicastOptions)
{
	struct FCase
	{
		FIPv4Address Address;
		bool bMulticast;
	};
	const FCase Cases[] = {
		{FIPv4Address(236, 12, 12, 12), true},
		{FIPv4Address(224, 0, 0, 0), true},
		{FIPv4Address(239, 255, 255, 255), true},
		{FIPv4Address(223, 255, 255, 255), false},
		{FIPv4Address(240, 0, 0, 0), false},
		{FIPv4Address(0, 0, 0, 0), false},
		{FIPv4Address(127, 0, 0, 1), false},
	};
	for (const FCase& Case : Cases)
	{
		const FIPv4Endpoint Endpoint(Case.Address, 60608);
		// MakeSocketBuilder is static and only configures, so its options can be inspected without
		// opening a socket.
		const FUdpSocketOptions Options = FUdpSocketBuilderInspector::GetOptions(FVIRDA2LiveLinkSource::MakeSocketBuilder(Endpoint));
		const std::string What = StandInText::ToUtf8(Endpoint.ToString());
		EXPECT_EQ(Options.Description, FString("VIRDA2SOCKET")) << What;
		EXPECT_FALSE(Options.bBlocking) << What;
		EXPECT_EQ(Options.bReusable, Case.bMulticast) << What << ": only a multicast endpoint is shared";
		EXPECT_FALSE(Options.bBroadcast) << What;
		EXPECT_TRUE(Options.bBound) << What;
		EXPECT_EQ(Options.ReceiveBufferSize, 1'048'576) << What;
		EXPECT_EQ(Options.SendBufferSize, 0) << What;
		EXPECT_FALSE(Options.MulticastInterface.has_value()) << What;
		if (Case.bMulticast)
		{
			// A multicast source binds the wildcard address on the group's port and joins the
			// group on the wildcard interface, with loopback on and a TTL of 2.
			EXPECT_EQ(Options.BoundEndpoint, FIPv4Endpoint(FIPv4Address::Any, 60608)) << What;
			ASSERT_EQ(Options.JoinedGroups.Num(), 1) << What;
			EXPECT_EQ(Options.JoinedGroups[0].Group, Case.Address) << What;
			EXPECT_EQ(Options.JoinedGroups[0].Interface, FIPv4Address::Any) << What;
			EXPECT_TRUE(Options.bMulticastLoopback) << What;
			EXPECT_EQ(Options.MulticastTtl, 2) << What;
		}
		else
		{
			// A unicast source binds the endpoint itself, joins nothing and keeps a TTL of 1.
			EXPECT_EQ(Options.BoundEndpoint, Endpoint) << What;
			EXPECT_TRUE(Options.JoinedGroups.IsEmpty()) << What;
			EXPECT_FALSE(Options.bMulticastLoopback) << What;
			EXPECT_EQ(Options.MulticastTtl, 1) << What;
		}
	}
}

// A unicast port is the source's alone: a later socket, however it asks for reuse, cannot bind
// it and take the datagrams; and a source whose port is already taken says so.
TEST(SourceLifecycle, AUnicastPortIsBoundExclusively)
{
	// Earlier tests' queued tasks are run now so they cannot act on this test's sources.
	DrainGameThread();
	TSharedPtr<FVIRDA2LiveLinkSource> Source = MakeLoopbackSource();
	ASSERT_TRUE(Source->IsSourceStillValid());
	// The port the system actually bound, not the configured one.
	const FIPv4Endpoint Taken = BoundEndpointOf(*Source);

	// A thief asking for every kind of reuse the system has.
	const int Thief = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	ASSERT_GE(Thief, 0);
	const int One = 1;
	// SO_REUSEADDR and SO_REUSEPORT are both requested, so a refused bind proves the source's
	// socket did not allow sharing.
	ASSERT_EQ(setsockopt(Thief, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One)), 0);
	ASSERT_EQ(setsockopt(Thief, SOL_SOCKET, SO_REUSEPORT, &One, sizeof(One)), 0);
	for (const FIPv4Address Address : {FIPv4Address::InternalLoopback, FIPv4Address::Any})
	{
		sockaddr_in To{};
		To.sin_family = AF_INET;
		To.sin_port = htons(Taken.Port);
		To.sin_addr.s_addr = htonl(Address.Value);
		// errno is cleared first so a stale value from an earlier call cannot pass the check.
		errno = 0;
		// A failed bind leaves the socket unbound, so the same descriptor can try the wildcard
		// address next.
		EXPECT_NE(bind(Thief, reinterpret_cast<const sockaddr*>(&To), sizeof(To)), 0) << StandInText::ToUtf8(Address.ToString());
		EXPECT_EQ(errno, EADDRINUSE) << StandInText::ToUtf8(Address.ToString());
	}
	close(Thief);

	// The source's own builder, reuse included, is refused too; the status names the cause.
	const TSharedPtr<FVIRDA2LiveLinkSource> Second = MakeShared<FVIRDA2LiveLinkSource>(Taken);
	EXPECT_EQ(Second->GetSocket(), nullptr);
	EXPECT_FALSE(Second->IsSourceStillValid());
	EXPECT_EQ(StandInText::Localized(Second->GetSourceStatus()),
		StandInText::Localized(NSLOCTEXT("VIRDA2LiveLinkSource", "SourceStatus_PortInUse", "Port Already In Use")));
	// The failed second source must not disturb the first one, which keeps receiving.
	EXPECT_EQ(Source->GetSourceStatus().ToString(), FString("Receiving"));

	// Once the first is gone, the port is free again.
	Source.Reset();
	// Releasing the source and running its pending tasks lets its socket close before the port is
	// bound again.
	DrainGameThread();
	const TSharedPtr<FVIRDA2LiveLinkSource> Third = MakeShared<FVIRDA2LiveLinkSource>(Taken);
	EXPECT_TRUE(Third->IsSourceStillValid());
	EXPECT_EQ(Third->GetSourceStatus().ToString(), FString("Receiving"));
}

class ReceiverThreaded : public ::testing::Test
{
protected:
	// Each test gets a source bound to loopback on a port the system chose, hence the nonzero port
	// check, plus a sender socket to reach it.
	void SetUp() override
	{
		DrainGameThread();
		Source = MakeLoopbackSource();
		ASSERT_TRUE(Source->IsSourceStillValid());
		To = BoundEndpointOf(*Source);
		ASSERT_EQ(To.Address, FIPv4Address::InternalLoopback);
		ASSERT_NE(To.Port, 0);
		ASSERT_NE(Sender.Socket, nullptr);
	}
	void TearDown() override
	{
		// The source is released before draining, so tasks it left queued run against a released
		// source here rather than in the next test.
		Source.Reset();
		DrainGameThread();
	}

	FRecordingClient Recorder;
	FSender Sender;
	TSharedPtr<FVIRDA2LiveLinkSource> Source;
	FIPv4Endpoint To;
};

TEST_F(ReceiverThreaded, DatagramsArriveDecodedInOrderWithTheirSender)
{
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	struct FSeen
	{
		std::size_t Size;
		FIPv4Endpoint Sender;
	};
	std::vector<FSeen> Seen;
	const auto Before = std::chrono::system_clock::now();
	// The observer sees each datagram's bytes, sender and arrival time, and every arrival must be
	// no earlier than the time taken before sending.
	Source->SetDatagramObserver([&Seen, &Before](const TArray<uint8>& Data, const FIPv4Endpoint& From, std::chrono::system_clock::time_point Arrival) {
		EXPECT_GE(Arrival, Before);
		Seen.push_back({static_cast<std::size_t>(Data.Num()), From});
	});
	// Odd focal values go to "A" and even ones to "B", so both subjects are interleaved and each
	// gets its static data once, before its first frame.
	for (int Focal = 1; Focal <= 5; ++Focal) { ASSERT_TRUE(Sender.Send(EncoderDatagram(Focal % 2 ? "A" : "B", Focal), To)); }

	ASSERT_TRUE(PumpUntil([this] { return Recorder.Frames() == 5; }));
	EXPECT_THAT(
		Recorder.Pushes, ElementsAre("S:A Encoders", "F:A Encoders:1", "S:B Encoders", "F:B Encoders:2", "F:A Encoders:3", "F:B Encoders:4", "F:A Encoders:5"));
	ASSERT_EQ(Seen.size(), 5u);
	EXPECT_EQ(Seen[4].Size, EncoderDatagram("A", 5).size());
	EXPECT_EQ(Seen[4].Sender, Sender.GetEndpoint());

	const FLiveLinkSourceDiagnostics Diagnostics = Source->GetDiagnostics();
	EXPECT_EQ(Diagnostics.Received, 5u);
	EXPECT_EQ(Diagnostics.DecodedJson, 5u);
	EXPECT_EQ(Diagnostics.DroppedBy(EDropReason::QueueOverflow), 0u);
	// The last sender is recorded as the sender's endpoint string, and the receive buffer size the
	// system granted is reported.
	EXPECT_EQ(Diagnostics.LastSender, Sender.GetEndpoint().ToString());
	EXPECT_TRUE(Diagnostics.LastDatagramTime.has_value());
	EXPECT_GT(Diagnostics.ReceiveBufferBytes, 0u);
	ASSERT_NE(Source->GetLastDatagram(), nullptr);
	const std::string Last = EncoderDatagram("A", 5);
	// The last datagram is kept as its exact bytes, here those of focal 5.
	EXPECT_EQ(*Source->GetLastDatagram(), ArrayOf(Last));
	EXPECT_EQ(Source->GetSourceStatus().ToString(), FString("Receiving"));
}

TEST_F(ReceiverThreaded, FramesDecodedInOneBatchKeepTheirOwnArrivalTimesAsWorldTimes)
{
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	std::vector<double> WorldTimes;
	Recorder.Client.AddListener([&WorldTimes](const FLiveLinkPushEvent& Event) {
		if (Event.FrameData) { WorldTimes.push_back(Event.FrameData->GetBaseData()->WorldTime.GetSourceTime()); }
	});
	// The platform clock stands at a known time as each datagram is read, and at a later one when
	// the game thread gets to all three at once.
	FHeldPlatformTime Clock;
	// Distinct read times, each different from the later 2000.0, so frames can be matched to the
	// time their datagram was read.
	const std::vector<double> ReadAt{1000.0, 1001.5, 1003.25};
	for (std::size_t Index = 0; Index < ReadAt.size(); ++Index)
	{
		Clock.HoldAt(ReadAt[Index]);
		ASSERT_TRUE(Sender.Send(EncoderDatagram("A", static_cast<int>(Index)), To));
		// Waiting for the pending count, without pumping, makes sure each datagram was read while
		// its time was held and leaves all three queued for one batch.
		ASSERT_TRUE(WaitUntil([&] { return Source->GetPendingDatagramCount() == Index + 1; }));
	}
	Clock.HoldAt(2000.0);
	ASSERT_TRUE(PumpUntil([this] { return Recorder.Frames() == 3; }));
	// World times come from read times, not from the 2000.0 that the clock shows when the batch is
	// decoded.
	EXPECT_THAT(WorldTimes, ElementsAre(1000.0, 1001.5, 1003.25));
}

TEST_F(ReceiverThreaded, TwoDatagramsArrivingWithinOneWaitAreReadInOneWakeUp)
{
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	// The receiver cannot be held in its wait from outside, so try a few times: datagrams sent
	// back to back land before the woken thread runs, unless the scheduler is very quick.
	bool bOneWakeUp = false;
	// Up to 50 attempts, each sending a pair back to back and checking how many read wake-ups it
	// caused.
	for (int Attempt = 0; Attempt < 50 && !bOneWakeUp; ++Attempt)
	{
		const uint64 ReceivedBefore = Source->GetDiagnostics().Received;
		const uint64 WakeUpsBefore = Source->GetReadWakeUps();
		ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 2 * Attempt), To));
		ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 2 * Attempt + 1), To));
		// Both datagrams must be received and at least one wake-up counted before the number of
		// wake-ups is judged.
		ASSERT_TRUE(WaitUntil([&] { return Source->GetDiagnostics().Received == ReceivedBefore + 2 && Source->GetReadWakeUps() > WakeUpsBefore; }));
		std::this_thread::sleep_for(20ms); // let a second wake-up, if there is one, be counted
		// Success means the pair needed exactly one wake-up; two wake-ups send the loop round
		// again with the next pair.
		bOneWakeUp = Source->GetReadWakeUps() == WakeUpsBefore + 1;
	}
	EXPECT_TRUE(bOneWakeUp);
	// Everything read is published before checking order: the queue is empty and no game-thread
	// task remains.
	ASSERT_TRUE(PumpUntil([this] { return Source->GetPendingDatagramCount() == 0 && FGameThread::Get().Num() == 0; }));
	// Every pair was published, and in order.
	const std::size_t Frames = Recorder.Frames();
	ASSERT_GE(Frames, 2u);
	// Pushes[0] is the static data, so frames start at index 1, and attempts send consecutive
	// focal values from 0, so frame Index carries focal Index.
	for (std::size_t Index = 0; Index < Frames; ++Index) { EXPECT_EQ(Recorder.Pushes[Index + 1], "F:A Encoders:" + std::to_string(Index)); }
}

TEST_F(ReceiverThreaded, AnEmptyDatagramPostsNothingAndAOneByteDatagramPostsOneByte)
{
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	std::vector<std::size_t> Sizes;
	Source->SetDatagramObserver([&Sizes](const TArray<uint8>& Data, const FIPv4Endpoint&, std::chrono::system_clock::time_point) {
		Sizes.push_back(static_cast<std::size_t>(Data.Num()));
	});
	// Empty datagrams are neither observed nor counted as received; only the one-byte "{" and the
	// encoder datagram are, giving Received of 2.
	ASSERT_TRUE(Sender.Send("", To));
	ASSERT_TRUE(Sender.Send("{", To));
	ASSERT_TRUE(Sender.Send("", To));
	ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 7), To));
	ASSERT_TRUE(PumpUntil([this] { return Recorder.Frames() == 1; }));
	EXPECT_THAT(Sizes, ElementsAre(1u, EncoderDatagram("A", 7).size()));
	const FLiveLinkSourceDiagnostics Diagnostics = Source->GetDiagnostics();
	EXPECT_EQ(Diagnostics.Received, 2u);
	// The lone brace reaches the decoder and is dropped as not JSON.
	EXPECT_EQ(Diagnostics.DroppedBy(EDropReason::NotJson), 1u);
	EXPECT_EQ(Diagnostics.DecodedJson, 1u);
}

// The receiver reads into arrays the game thread has finished with: each datagram must still
// arrive with exactly its own bytes, whether the array it lands in held a longer or a shorter one.
TEST_F(ReceiverThreaded, ReusedArraysHoldExactlyEachDatagramsBytes)
{
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	std::vector<std::string> Seen;
	Source->SetDatagramObserver([&Seen](const TArray<uint8>& Data, const FIPv4Endpoint&, std::chrono::system_clock::time_point) {
		Seen.emplace_back(reinterpret_cast<const char*>(Data.GetData()), static_cast<std::size_t>(Data.Num()));
	});
	int Focal = 0;
	// The sizes shrink and grow, so a reused array sometimes held a longer datagram and sometimes
	// a shorter one.
	for (const std::size_t Size : {600u, 550u, 500u, 120u, 600u, 700u, 90u, 91u})
	{
		std::string Datagram = EncoderDatagram("A", ++Focal);
		// Padding with spaces only lengthens; a datagram already longer than Size stays whole, and
		// the trailing spaces still decode as JSON.
		Datagram.resize(std::max(Size, Datagram.size()), ' ');
		// One at a time, so each one is read after the game thread gave the last one's array back.
		ASSERT_TRUE(Sender.Send(Datagram, To));
		ASSERT_TRUE(PumpUntil([&] { return Seen.size() == static_cast<std::size_t>(Focal); })) << Size;
		EXPECT_EQ(Seen.back(), Datagram) << Size;
		ASSERT_NE(Source->GetLastDatagram(), nullptr);
		// The last datagram the source keeps must match the sent bytes exactly, with no tail left
		// over from an earlier, longer datagram.
		EXPECT_EQ(*Source->GetLastDatagram(), ArrayOf(Datagram)) << Size;
	}
	EXPECT_EQ(Recorder.Frames(), static_cast<std::size_t>(Focal));
	EXPECT_EQ(Source->GetDiagnostics().DecodedJson, static_cast<uint64>(Focal));
}

// An array is read into again only once nobody holds it: the last datagram the host keeps
// (as its inspector does) keeps its bytes while the next ones arrive.
TEST_F(ReceiverThreaded, ALastDatagramStillHeldIsNeverOverwritten)
{
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	const std::string First = EncoderDatagram("A", 1);
	ASSERT_TRUE(Sender.Send(First, To));
	ASSERT_TRUE(PumpUntil([this] { return Recorder.Frames() == 1; }));
	// Held shares the first datagram's array, so that array is never handed back for reading.
	const TSharedPtr<const TArray<uint8>> Held = Source->GetLastDatagram();
	ASSERT_NE(Held, nullptr);
	for (int Focal = 2; Focal <= 6; ++Focal)
	{
		ASSERT_TRUE(Sender.Send(EncoderDatagram("A", Focal), To));
		ASSERT_TRUE(PumpUntil([&] { return Recorder.Frames() == static_cast<std::size_t>(Focal); }));
	}
	// Five more datagrams arrived, yet the held array still holds the first datagram's bytes,
	// while the source's last datagram is the sixth.
	EXPECT_EQ(*Held, ArrayOf(First));
	EXPECT_EQ(*Source->GetLastDatagram(), ArrayOf(EncoderDatagram("A", 6)));
}

TEST_F(ReceiverThreaded, DatagramsBeforeTheClientAreDroppedAndCounted)
{
	ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 1), To));
	// Pumping lets the queued task see that there is no client yet and count the drop before the
	// client is given.
	ASSERT_TRUE(PumpUntil([this] { return Source->GetDiagnostics().DroppedBy(EDropReason::BeforeClient) == 1; }));
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 2), To));
	ASSERT_TRUE(PumpUntil([this] { return Recorder.Frames() == 1; }));
	EXPECT_THAT(Recorder.Pushes, ElementsAre("S:A Encoders", "F:A Encoders:2"));
}

TEST_F(ReceiverThreaded, ValidUntilTheShutdownRequestThenTheIdleThreadEnds)
{
	// A bound source reports "Receiving" and has a running receiver thread.
	EXPECT_EQ(
		StandInText::Localized(Source->GetSourceStatus()), StandInText::Localized(NSLOCTEXT("VIRDA2LiveLinkSource", "SourceStatus_Receiving", "Receiving")));
	ASSERT_NE(Source->GetThread(), nullptr);
	EXPECT_TRUE(StandInThreads::IsRunning(*Source->GetThread()));
	EXPECT_TRUE(Source->IsSourceStillValid());
	EXPECT_TRUE(Source->RequestSourceShutdown());
	// The shutdown request ends validity at once, while the status text stays "Receiving".
	EXPECT_FALSE(Source->IsSourceStillValid());
	EXPECT_EQ(Source->GetSourceStatus().ToString(), FString("Receiving"));
	// The loop leaves after its current wait of 100 ms; 5 s is only a bound against a hang.
	EXPECT_TRUE(WaitUntil([this] { return !StandInThreads::IsRunning(*Source->GetThread()); }, 5s));
}

TEST_F(ReceiverThreaded, EachSourceRunsItsOwnNumberedReceiverThread)
{
	// A second loopback source gives a second thread to compare names with.
	const auto Second = MakeLoopbackSource();
	const FString Prefix("VIRDA2 UDP Receiver ");
	for (const FVIRDA2LiveLinkSource* S : {Source.Get(), Second.Get()})
	{
		ASSERT_NE(S->GetThread(), nullptr);
		EXPECT_TRUE(StandInText::View(S->GetThreadName()).starts_with(StandInText::View(Prefix)));
		EXPECT_EQ(S->GetThread()->GetThreadName(), S->GetThreadName());
		// Each receiver thread runs with a 128 KiB stack at above-normal priority, and its thread
		// object carries the same name the source reports.
		EXPECT_EQ(StandInThreads::GetStackSize(*S->GetThread()), 128u * 1024u);
		EXPECT_EQ(S->GetThread()->GetThreadPriority(), TPri_AboveNormal);
	}
	// The part after the prefix must be a nonempty run of digits, different for the two sources.
	const std::string FirstNumber = StandInText::ToUtf8(Source->GetThreadName()).substr(Prefix.Len());
	const std::string SecondNumber = StandInText::ToUtf8(Second->GetThreadName()).substr(Prefix.Len());
	EXPECT_FALSE(FirstNumber.empty());
	EXPECT_EQ(FirstNumber.find_first_not_of("0123456789"), std::string::npos);
	EXPECT_NE(FirstNumber, SecondNumber);
	// The system's 15-character name keeps the number too.
	ASSERT_TRUE(WaitUntil([&] { return Second->GetThread()->GetThreadID() != 0; }));
	EXPECT_TRUE(StandInThreads::GetPlatformThreadName(*Second->GetThread()).ends_with(" " + SecondNumber));
}

TEST_F(ReceiverThreaded, DestroyingASourceWhoseDatagramsStillWaitOnTheGameThreadIsSafe)
{
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	for (int Focal = 0; Focal < 3; ++Focal) { ASSERT_TRUE(Sender.Send(EncoderDatagram("A", Focal), To)); }
	// All three are read and at least one task waits on the game thread before the source is
	// released.
	ASSERT_TRUE(WaitUntil([this] { return Source->GetDiagnostics().Received == 3 && FGameThread::Get().Num() > 0; }));
	Source.Reset();
	// The queued tasks still run after the release, but they push nothing.
	EXPECT_GT(FGameThread::Get().RunPending(0ms), 0u);
	EXPECT_TRUE(Recorder.Pushes.empty());
}

TEST_F(ReceiverThreaded, ASourceReleasedWhileItDecodesLivesUntilItsTaskEnds)
{
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	std::vector<std::size_t> Sizes;
	// The host drops its source from inside a push: the datagram being decoded must finish safely.
	Source->SetDatagramObserver([this, &Sizes](const TArray<uint8>& Data, const FIPv4Endpoint&, std::chrono::system_clock::time_point) {
		Sizes.push_back(static_cast<std::size_t>(Data.Num()));
		Source.Reset();
	});
	for (int Focal = 0; Focal < 3; ++Focal) { ASSERT_TRUE(Sender.Send(EncoderDatagram("A", Focal), To)); }
	ASSERT_TRUE(PumpUntil([this] { return !Source.IsValid(); }));
	DrainGameThread();
	EXPECT_FALSE(Sizes.empty());
	// Every datagram the observer saw also produced a frame, so the release never cut a decode
	// short.
	EXPECT_EQ(Recorder.Frames(), Sizes.size()) << "each datagram handed over was decoded in full";
}

TEST(ReceiverQueueThreaded, AStalledGameThreadKeepsTheNewestDatagramsUpToTheBound)
{
	DrainGameThread();
	// A count bound of 8, so sending 20 without draining overflows by 12.
	constexpr int32 Bound = 8;
	constexpr int Sent = 20;
	FRecordingClient Recorder;
	FSender Sender;
	auto Source = MakeLoopbackSource(Bound);
	ASSERT_TRUE(Source->IsSourceStillValid());
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	for (int Focal = 1; Focal <= Sent; ++Focal) { ASSERT_TRUE(Sender.Send(EncoderDatagram("A", Focal), BoundEndpointOf(*Source))); }

	// Nobody drains the game thread meanwhile.
	ASSERT_TRUE(WaitUntil([&] { return Source->GetDiagnostics().Received == Sent; }));
	// Only the newest 8 remain queued; the oldest 12 are counted as queue overflow.
	EXPECT_EQ(Source->GetPendingDatagramCount(), std::size_t(Bound));
	EXPECT_EQ(Source->GetDiagnostics().DroppedBy(EDropReason::QueueOverflow), uint64(Sent - Bound));

	ASSERT_TRUE(PumpUntil([&] { return Recorder.Frames() == Bound; }));
	std::vector<std::string> Expected{"S:A Encoders"};
	// The kept frames are focal 13 through 20, that is Sent - Bound + 1 up to Sent.
	for (int Focal = Sent - Bound + 1; Focal <= Sent; ++Focal) { Expected.push_back("F:A Encoders:" + std::to_string(Focal)); }
	EXPECT_EQ(Recorder.Pushes, Expected);
	// The default count bound.
	EXPECT_EQ(FVIRDA2LiveLinkSource::MaxPendingDatagrams, 65'536);
	Source.Reset();
	DrainGameThread();
}

TEST(ReceiverQueueThreaded, AStalledGameThreadHoldsNoMoreBytesThanTheBound)
{
	DrainGameThread();
	// Every datagram padded to 1,000 bytes; the bound holds five of them with their bookkeeping.
	constexpr std::size_t Size = 1000;
	// Each pending datagram costs its size plus PendingDatagramOverhead, so this bound fits
	// exactly five 1,000-byte datagrams.
	constexpr std::size_t ByteBound = 5 * (Size + FVIRDA2LiveLinkSource::PendingDatagramOverhead);
	constexpr int Sent = 20;
	FRecordingClient Recorder;
	FSender Sender;
	TSharedPtr<FVIRDA2LiveLinkSource> Source = MakeShared<FVIRDA2LiveLinkSource>(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0), 1000, ByteBound);
	ASSERT_TRUE(Source->IsSourceStillValid());
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	for (int Focal = 1; Focal <= Sent; ++Focal)
	{
		std::string Datagram = EncoderDatagram("A", Focal);
		// Padding with spaces brings every datagram to exactly 1,000 bytes, so each costs the
		// same.
		Datagram.resize(Size, ' ');
		ASSERT_TRUE(Sender.Send(Datagram, BoundEndpointOf(*Source)));
	}

	ASSERT_TRUE(WaitUntil([&] { return Source->GetDiagnostics().Received == Sent; }));
	EXPECT_EQ(Source->GetPendingDatagramCount(), 5u);
	// The pending byte total equals the bound exactly, which shows the overhead is charged once
	// per datagram.
	EXPECT_EQ(Source->GetPendingDatagramBytes(), ByteBound);
	EXPECT_EQ(Source->GetDiagnostics().DroppedBy(EDropReason::QueueOverflow), uint64(Sent - 5));

	ASSERT_TRUE(PumpUntil([&] { return Recorder.Frames() == 5; }));
	EXPECT_EQ(Recorder.Pushes,
		(std::vector<std::string>{"S:A Encoders", "F:A Encoders:16", "F:A Encoders:17", "F:A Encoders:18", "F:A Encoders:19", "F:A Encoders:20"}));
	// The default byte bound, 64 MiB.
	EXPECT_EQ(FVIRDA2LiveLinkSource::MaxPendingBytes, std::size_t(64) << 20);
	Source.Reset();
	DrainGameThread();
}

namespace
{
	// Error lines of the module's category, from any thread.
	struct FModuleErrors
	{
		// Keeps only errors of the ModuleLog category; the mutex is needed because lines can
		// arrive from the receiver thread while the test reads them.
		FModuleErrors()
		{
			Handle = FLogging::AddSink([this](const FLogLine& Line) {
				if (Line.Category != "ModuleLog" || Line.Verbosity != ELogVerbosity::Error) { return; }
				std::lock_guard Lock(Mutex);
				Lines.push_back(StandInText::ToUtf8(Line.Message));
			});
		}
		~FModuleErrors() { FLogging::RemoveSink(Handle); }
		// Returns a copy taken under the lock, so callers never read the vector while the sink
		// appends.
		std::vector<std::string> Get()
		{
			std::lock_guard Lock(Mutex);
			return Lines;
		}
		std::mutex Mutex;
		std::vector<std::string> Lines;
		int Handle = 0;
	};
}

// The editor's way: the factory makes the source, the client holds it only as a shared pointer
// to ILiveLinkSource and hands it the client; a datagram sent to its port is then published.
TEST(SourceOwnershipThreaded, ASourceMadeAsTheFactoryMakesItPublishesARealDatagram)
{
	const UVIRDA2LiveLinkSourceFactory Factory;
	const std::pair<const char*, std::function<TSharedPtr<ILiveLinkSource>()>> Makers[] = {
		{"the factory's CreateSource", [&Factory] { return Factory.CreateSource(FString(TEXT("127.0.0.1:0"))); }},
		{"MakeShared held as ILiveLinkSource",
			[] { return TSharedPtr<ILiveLinkSource>(MakeShared<FVIRDA2LiveLinkSource>(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0))); }},
	};
	for (const auto& [What, Make] : Makers)
	{
		// Each maker gets its own errors sink, client and sender, and its source is shut down and
		// drained before the next maker runs.
		DrainGameThread();
		FModuleErrors Errors;
		FRecordingClient Recorder;
		FSender Sender;
		TSharedPtr<ILiveLinkSource> Source = Make();
		ASSERT_TRUE(Source.IsValid()) << What;
		ASSERT_TRUE(Source->IsSourceStillValid()) << What;
		Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
		// Only the port the system picked is read through the concrete class.
		const FIPv4Endpoint To = BoundEndpointOf(static_cast<const FVIRDA2LiveLinkSource&>(*Source));
		ASSERT_EQ(To.Address, FIPv4Address::InternalLoopback) << What;
		ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 35), To)) << What;

		ASSERT_TRUE(PumpUntil([&] { return Recorder.Frames() == 1; })) << What;
		EXPECT_EQ(Recorder.Pushes, (std::vector<std::string>{"S:A Encoders", "F:A Encoders:35"})) << What;
		// A source owned by a shared pointer logs no module error; the first error, if any, is
		// shown.
		EXPECT_TRUE(Errors.Get().empty()) << What << ": " << (Errors.Get().empty() ? "" : Errors.Get().front());
		EXPECT_TRUE(Source->RequestSourceShutdown()) << What;
		Source.Reset();
		DrainGameThread();
	}
}

// A source held any other way cannot publish (its datagram tasks reach it only through a shared
// pointer, so a released source is never touched); that must not go unnoticed: an error when it
// gets its client, and one more, once, when its first datagrams are dropped.
TEST(SourceOwnershipThreaded, ASourceWithoutASharedOwnerSaysSoAndPublishesNothing)
{
	DrainGameThread();
	FModuleErrors Errors;
	FRecordingClient Recorder;
	FSender Sender;
	// Owned by a unique pointer, so no shared pointer can reach the source.
	const auto Source = std::make_unique<FVIRDA2LiveLinkSource>(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0));
	ASSERT_TRUE(Source->IsSourceStillValid());
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	const FIPv4Endpoint To = BoundEndpointOf(*Source);
	const std::string Endpoint = StandInText::ToUtf8(Source->GetDeviceEndpoint().ToString()); // as configured: 127.0.0.1:0
	// Handing over the client logs the first error, naming the configured endpoint with port 0
	// rather than the bound port.
	ASSERT_EQ(Errors.Get().size(), 1u);
	EXPECT_THAT(Errors.Get()[0], ::testing::HasSubstr("the source for " + Endpoint + " is not owned by a shared pointer"));

	ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 1), To));
	// The first dropped datagram logs the second error, with a count of drops so far.
	ASSERT_TRUE(PumpUntil([&] { return Errors.Get().size() == 2; }));
	EXPECT_THAT(Errors.Get()[1], ::testing::HasSubstr("the source for " + Endpoint + " is not owned by a shared pointer"));
	EXPECT_THAT(Errors.Get()[1], ::testing::HasSubstr("are dropped (1 so far)"));
	ASSERT_TRUE(Sender.Send(EncoderDatagram("A", 2), To));
	// Waiting for both datagrams to be read and dequeued, then draining, gives any further error
	// the chance to be logged before the count is checked.
	ASSERT_TRUE(PumpUntil([&] { return Source->GetDiagnostics().Received == 2 && Source->GetPendingDatagramCount() == 0; }));
	DrainGameThread();
	EXPECT_EQ(Errors.Get().size(), 2u) << "once per source, not once per datagram";
	EXPECT_TRUE(Recorder.Pushes.empty());
}
