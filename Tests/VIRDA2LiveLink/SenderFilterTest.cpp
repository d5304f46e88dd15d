// Who may feed a source: with allowed senders, everyone else is refused before decoding,
// counted, and logged once per sender; without them everyone is heard, and a second sender
// on one endpoint is warned about once.

#include "SourceTestSupport.h"

#include "Logging/LogMacros.h"
#include "AllowedSenders.h"
#include "StandIn/TextConversion.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <mutex>

using namespace SourceTest;

namespace
{
	// Loopback holds all of 127.0.0.0/8, so each sender can have an address of its own.
	FSender SenderFrom(uint8 LastOctet)
	{
		// Each call binds a new UDP socket to 127.0.0.LastOctet, so datagrams it sends reach the
		// source with that address as their origin, and that address is what the allow list is
		// matched against.
		return FSender(StandInSockets::Own(FUdpSocketBuilder("TestSender").BoundToAddress(FIPv4Address(127, 0, 0, LastOctet)).Build()));
	}

	// Log lines of the module's category, from any thread.
	struct FModuleLogCapture
	{
		// The sink lambda captures this, so the capture must stay where it is while registered;
		// the destructor removes the sink through Handle before Lines and Mutex are destroyed.
		FModuleLogCapture()
		{
			Handle = FLogging::AddSink([this](const FLogLine& Line) {
				// Lines of other categories are dropped here, so every count below covers only the
				// module's own messages.
				if (Line.Category != "ModuleLog") { return; }
				// The sink may run on the source's receiving thread while Count runs on the test
				// thread, so both take Mutex.
				std::lock_guard Lock(Mutex);
				Lines.push_back(StandInText::ToUtf8(Line.Message));
			});
		}
		~FModuleLogCapture() { FLogging::RemoveSink(Handle); }
		// Counts lines that contain Part at least once, not occurrences: a line naming Part twice
		// still adds one.
		std::size_t Count(const std::string& Part)
		{
			std::lock_guard Lock(Mutex);
			return static_cast<std::size_t>(
				std::count_if(Lines.begin(), Lines.end(), [&Part](const std::string& Line) { return Line.find(Part) != std::string::npos; }));
		}
		std::mutex Mutex;
		std::vector<std::string> Lines;
		int Handle = 0;
	};

	// Sets the process-wide default allow list for its own lifetime and resets it to an empty
	// FAllowedSenders on destruction, which the second test relies on to hear everyone.
	struct FProcessAllowList
	{
		explicit FProcessAllowList(std::initializer_list<const char*> Texts)
		{
			TArray<FAllowedSubnet> Subnets;
			for (const char* Text : Texts)
			{
				FAllowedSubnet Subnet;
				// EXPECT rather than ASSERT: a text that fails to parse is reported, and whatever
				// Parse left in Subnet is still added.
				EXPECT_TRUE(FAllowedSubnet::Parse(FString(Text), Subnet)) << Text;
				Subnets.Add(Subnet);
			}
			FAllowedSenders::SetProcessDefault(FAllowedSenders(std::move(Subnets)));
		}
		~FProcessAllowList() { FAllowedSenders::SetProcessDefault({}); }
	};

	// True when any recorded push contains Subject as a substring, so "Intruder" matches any push
	// that carries that subject name.
	bool HasSubject(const FRecordingClient& Recorder, const std::string& Subject)
	{
		return std::any_of(
			Recorder.Pushes.begin(), Recorder.Pushes.end(), [&Subject](const std::string& Push) { return Push.find(Subject) != std::string::npos; });
	}
}

TEST(SenderFilterThreaded, RefusedSendersAreCountedAndLoggedOnceAndNeverDecoded)
{
	// Drained before the log capture starts, so game-thread work queued before this test does not
	// run inside it.
	DrainGameThread();
	FModuleLogCapture Log;
	TSharedPtr<FVIRDA2LiveLinkSource> Source;
	{
		// The list a source is made with stays its own.
		const FProcessAllowList Allow({"127.0.0.2", "127.0.1.0/24"});
		// Allow is destroyed at the closing brace, before any datagram is sent, so every refusal
		// seen later comes from the list the source took when it was made.
		Source = MakeLoopbackSource();
	}
	ASSERT_TRUE(Source->IsSourceStillValid());
	FRecordingClient Recorder;
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	const FIPv4Endpoint To = BoundEndpointOf(*Source);

	const FSender Trusted = SenderFrom(2);
	const FSender Intruder = SenderFrom(3);
	const FSender Neighbour = FSender(StandInSockets::Own(FUdpSocketBuilder("TestSender").BoundToAddress(FIPv4Address(127, 0, 1, 9)).Build()));
	// Three rounds of three senders: 9 datagrams, of which the 6 from Trusted and Neighbour are
	// allowed.
	for (int Round = 1; Round <= 3; ++Round)
	{
		ASSERT_TRUE(Intruder.Send(EncoderDatagram("Intruder", Round), To));
		ASSERT_TRUE(Trusted.Send(EncoderDatagram("Stage", Round), To));
		ASSERT_TRUE(Neighbour.Send(EncoderDatagram("Subnet", Round), To));
	}
	// Received counts refused datagrams too, so the wait ends only when all 9 have arrived and the
	// 6 allowed ones have been pushed as frames.
	ASSERT_TRUE(PumpUntil([&] { return Source->GetDiagnostics().Received == 9 && Recorder.Frames() == 6; }));
	DrainGameThread();

	EXPECT_TRUE(HasSubject(Recorder, "Stage Encoders"));
	EXPECT_TRUE(HasSubject(Recorder, "Subnet Encoders"));
	EXPECT_FALSE(HasSubject(Recorder, "Intruder"));
	const FLiveLinkSourceDiagnostics Counts = Source->GetDiagnostics();
	EXPECT_EQ(Counts.DroppedBy(EDropReason::NotAllowed), 3u);
	EXPECT_EQ(Counts.DecodedJson, 6u);
	// Every received datagram is decoded as JSON, decoded as a lens record, or dropped: here 9 = 6
	// + 0 + 3.
	EXPECT_EQ(Counts.Received, Counts.DecodedJson + Counts.DecodedLensRecords + Counts.DroppedTotal());
	EXPECT_EQ(Log.Count("from 127.0.0.3:"), 1u) << "the first refused datagram of a sender is logged, and only that one";
	EXPECT_EQ(Log.Count("refusing"), 1u);
	// Reset before the drain, so game-thread work queued by the source's teardown runs inside this
	// test.
	Source.Reset();
	DrainGameThread();
}

TEST(SenderFilterThreaded, ASecondSenderIsWarnedAboutOnceAndBothAreCounted)
{
	DrainGameThread();
	FModuleLogCapture Log;
	// No allow list is set here, so the process default is the empty one left behind by
	// FProcessAllowList.
	auto Source = MakeLoopbackSource();
	FRecordingClient Recorder;
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	const FIPv4Endpoint To = BoundEndpointOf(*Source);

	const FSender First = SenderFrom(2);
	for (int Focal = 1; Focal <= 3; ++Focal) { ASSERT_TRUE(First.Send(EncoderDatagram("A", Focal), To)); }
	ASSERT_TRUE(PumpUntil([&] { return Recorder.Frames() == 3; }));
	EXPECT_EQ(Source->GetDiagnostics().RecentSenders, 1u);
	EXPECT_EQ(Log.Count("second sender"), 0u) << "one sender, however many datagrams";

	const FSender Second = SenderFrom(3);
	// Odd Focal values (5, 7, 9) go to First and even ones (4, 6, 8) to Second, so Second's first
	// datagram is the fourth of them, at Focal 4.
	for (int Focal = 4; Focal <= 9; ++Focal) { ASSERT_TRUE((Focal % 2 ? First : Second).Send(EncoderDatagram("A", Focal), To)); }
	ASSERT_TRUE(PumpUntil([&] { return Recorder.Frames() == 9; }));
	EXPECT_EQ(Source->GetDiagnostics().RecentSenders, 2u);
	EXPECT_EQ(Source->GetDiagnostics().DroppedBy(EDropReason::NotAllowed), 0u) << "without allowed senders everyone is heard";
	EXPECT_EQ(Log.Count("a second sender, 127.0.0.3, sends to"), 1u);
	// The running count of senders heard is part of the warning text; here it is 2.
	EXPECT_EQ(Log.Count("(2 senders heard since the source started; said at most once a minute)"), 1u);
	EXPECT_EQ(Log.Count("second sender"), 1u);

	// Addresses that keep changing, more than the table of recent senders holds: still one warning.
	for (int Address = 4; Address < 4 + 80; ++Address) { ASSERT_TRUE(SenderFrom(static_cast<uint8>(Address)).Send(EncoderDatagram("A", Address), To)); }
	ASSERT_TRUE(PumpUntil([&] { return Recorder.Frames() == 9 + 80; }));
	EXPECT_EQ(Log.Count("second sender"), 1u);
	Source.Reset();
	DrainGameThread();
}

TEST(SenderFilterThreaded, RefusedSendersAreNamedBusiestFirstEvenPastTheTablesBound)
{
	DrainGameThread();
	FModuleLogCapture Log;
	TSharedPtr<FVIRDA2LiveLinkSource> Source;
	{
		const FProcessAllowList Allow({"127.0.0.2"});
		Source = MakeLoopbackSource();
	}
	ASSERT_TRUE(Source->IsSourceStillValid());
	FRecordingClient Recorder;
	Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
	const FIPv4Endpoint To = BoundEndpointOf(*Source);

	// One busy intruder, then more one-datagram senders than the source keeps apart, then a
	// sender that keeps sending after them all.
	const FSender Busy = SenderFrom(3);
	for (int Round = 0; Round < 5; ++Round) { ASSERT_TRUE(Busy.Send(EncoderDatagram("Intruder", Round), To)); }
	constexpr int Others = 1030;
	for (int Index = 0; Index < Others; ++Index)
	{
		const FSender One(StandInSockets::Own(FUdpSocketBuilder("TestSender")
												  .BoundToAddress(FIPv4Address(127, 0, static_cast<uint8>(4 + Index / 256), static_cast<uint8>(Index % 256)))
												  .Build()));
		ASSERT_TRUE(One.Send(EncoderDatagram("Spoof", Index), To));
	}
	const FSender Late(StandInSockets::Own(FUdpSocketBuilder("TestSender").BoundToAddress(FIPv4Address(127, 0, 9, 9)).Build()));
	for (int Round = 0; Round < 3; ++Round) { ASSERT_TRUE(Late.Send(EncoderDatagram("Late", Round), To)); }
	// 5 from Busy, 1030 one-offs and 3 from Late: 1038 refused datagrams in all.
	ASSERT_TRUE(PumpUntil([&] { return Source->GetDiagnostics().DroppedBy(EDropReason::NotAllowed) == 5 + Others + 3; }));
	DrainGameThread();

	const FLiveLinkSourceDiagnostics Counts = Source->GetDiagnostics();
	ASSERT_EQ(Counts.BusiestRefusedSenders.Num(), static_cast<int32>(RefusedSendersNamed));
	EXPECT_EQ(Counts.BusiestRefusedSenders[0].Address, FIPv4Address(127, 0, 0, 3));
	EXPECT_EQ(Counts.BusiestRefusedSenders[0].Datagrams, 5u);
	// The late sender took a one-off's place and its count: three datagrams, shown as at most four.
	EXPECT_EQ(Counts.BusiestRefusedSenders[1].Address, FIPv4Address(127, 0, 9, 9));
	// Worked out: the one datagram of the one-off it replaced plus its own 3 gives 4, an upper
	// bound, hence bRefusedSenderCountsAtMost.
	EXPECT_EQ(Counts.BusiestRefusedSenders[1].Datagrams, 4u);
	// Then the one-offs that replaced others (two each), the lower address first.
	EXPECT_EQ(Counts.BusiestRefusedSenders[2].Datagrams, 2u);
	EXPECT_LT(Counts.BusiestRefusedSenders[2].Address.Value, Counts.BusiestRefusedSenders[3].Address.Value);
	// The test expects 1024 tracked senders in total, of which RefusedSendersNamed are listed and
	// the rest only counted here.
	EXPECT_EQ(Counts.OtherRefusedSenders, 1024u - RefusedSendersNamed);
	EXPECT_TRUE(Counts.bRefusedSenderCountsAtMost);
	// 1032 distinct senders were refused, yet only 1024 per-sender lines are logged, followed by a
	// single summary line.
	EXPECT_EQ(Log.Count("not an allowed sender"), 1024u);
	EXPECT_EQ(Log.Count("from more than 1024 senders"), 1u);
	EXPECT_EQ(Recorder.Frames(), 0u);
	Source.Reset();
	DrainGameThread();
}
