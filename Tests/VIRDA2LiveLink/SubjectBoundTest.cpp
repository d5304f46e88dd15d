// A stranger filling the subject table cannot lock the real camera out for good: once the
// strangers fall silent for more than 10 s, a new name takes the place of the one silent longest.

#include "SourceTestSupport.h"

#include "Decoding/SubjectAdmission.h"
#include "StandIn/HeldPlatformTime.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace SourceTest;

namespace
{
	const FIPv4Endpoint Unbound(FIPv4Address(203, 0, 113, 7), 60608); // never bound: decoding only
	const FIPv4Endpoint From(FIPv4Address(127, 0, 0, 2), 5000);

	class SubjectBound : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Clock.HoldAt(1000.0);
			Source = MakeShared<FVIRDA2LiveLinkSource>(Unbound);
			Source->ReceiveClient(&Recorder.Client, Guid);
		}

		void Send(const std::string& Camera, int Focal = 1)
		{
			const std::string Datagram = EncoderDatagram(Camera, Focal);
			Source->InjectDatagram(
				TArray<uint8>(reinterpret_cast<const uint8*>(Datagram.data()), static_cast<int32>(Datagram.size())), From, std::chrono::system_clock::now());
		}
		// The strangers' names, one per subject place.
		void Flood(int32 Count)
		{
			for (int32 I = 0; I < Count; ++I) { Send("Stranger" + std::to_string(I)); }
		}
		std::size_t PushesOf(const std::string& Push) const
		{
			return static_cast<std::size_t>(std::count(Recorder.Pushes.begin(), Recorder.Pushes.end(), Push));
		}

		FHeldPlatformTime Clock; // the stage clock, set by the test
		FGuid Guid = FGuid::NewGuid();
		FRecordingClient Recorder;
		TSharedPtr<FVIRDA2LiveLinkSource> Source;
	};
}

TEST_F(SubjectBound, TheLockedOutCameraIsPublishedOnceTheStrangersFallSilent)
{
	Flood(FSubjectAdmission::MaxSubjects - 1);
	EXPECT_FALSE(Source->GetDiagnostics().bSubjectTableFull) << "a place is left";
	Flood(FSubjectAdmission::MaxSubjects);
	EXPECT_TRUE(Source->GetDiagnostics().bSubjectTableFull);

	// Every subject is live (silent for 10 s at most): the camera stays refused, again and again.
	for (const double Now : {1001.0, 1005.0, 1010.0})
	{
		Clock.HoldAt(Now);
		Send("RealCam", 35);
		EXPECT_EQ(PushesOf("S:RealCam Encoders"), 0u) << Now;
	}
	EXPECT_EQ(Source->GetDiagnostics().DroppedBy(EDropReason::TooManySubjects), 3u);
	EXPECT_TRUE(Source->GetDiagnostics().bSubjectTableFull);

	// The strangers fell silent at 1000 s: past 1010 s the longest silent gives its place.
	Clock.HoldAt(1010.01);
	EXPECT_FALSE(Source->GetDiagnostics().bSubjectTableFull);
	Send("RealCam", 36);
	EXPECT_THAT(Recorder.Pushes, ::testing::IsSupersetOf({"S:RealCam Encoders", "F:RealCam Encoders:36"}));
	Send("RealCam", 37);
	EXPECT_EQ(PushesOf("S:RealCam Encoders"), 1u) << "static data once";
	EXPECT_EQ(Source->GetPublishedSubjects().Num(), FSubjectAdmission::MaxSubjects);
	EXPECT_FALSE(Source->GetPublishedSubjects().Contains(FName(TEXT("Stranger0 Encoders")))) << "the first stranger, silent longest, was forgotten";
}

TEST_F(SubjectBound, AForgottenSubjectPublishesItsStaticDataAgainWhenItReturns)
{
	Flood(FSubjectAdmission::MaxSubjects);
	Clock.HoldAt(1011.0);
	// Stranger1 keeps sending, so Stranger0 is the longest silent; RealCam takes its place.
	Send("Stranger1");
	Send("RealCam", 35);
	ASSERT_EQ(PushesOf("S:Stranger0 Encoders"), 1u);
	EXPECT_EQ(PushesOf("R:Stranger0 Encoders"), 1u) << "the client forgets it with the source";
	EXPECT_EQ(Recorder.Client.FindSubject(FLiveLinkSubjectKey(Guid, FName(TEXT("Stranger0 Encoders")))), nullptr);

	// Stranger0 returns: it is new again and takes the next silent place (Stranger2), with its
	// static data, once the budget of new subjects has grown by one more.
	Clock.HoldAt(1030.0);
	Send("Stranger0", 2);
	EXPECT_EQ(PushesOf("S:Stranger0 Encoders"), 2u);
	EXPECT_EQ(PushesOf("F:Stranger0 Encoders:2"), 1u);
	// Stranger1 was heard at 1011 s, so it kept its place and sends frames only.
	Send("Stranger1", 3);
	EXPECT_EQ(PushesOf("S:Stranger1 Encoders"), 1u);
	EXPECT_EQ(PushesOf("F:Stranger1 Encoders:3"), 1u);
}

TEST_F(SubjectBound, ACameraPairNeedsTwoSilentPlacesOrTakesNone)
{
	Flood(FSubjectAdmission::MaxSubjects - 1);
	Clock.HoldAt(1011.0);
	// One subject kept live, so exactly one place is free for the taking besides the unused one.
	for (int32 I = 1; I < FSubjectAdmission::MaxSubjects - 1; ++I) { Send("Stranger" + std::to_string(I)); }
	const std::string Pair = R"({"camera_transform_data":{"cameraName":"Crane"}})";
	const auto Inject = [this](const std::string& Datagram) {
		Source->InjectDatagram(
			TArray<uint8>(reinterpret_cast<const uint8*>(Datagram.data()), static_cast<int32>(Datagram.size())), From, std::chrono::system_clock::now());
	};
	// Free place and Stranger0's silent one: the pair fits.
	Inject(Pair);
	EXPECT_THAT(Recorder.Pushes, ::testing::IsSupersetOf({"S:Crane Transform", "S:Crane Data"}));
	// Now all are live: another pair is refused whole, and nobody was forgotten for it.
	Inject(R"({"camera_transform_data":{"cameraName":"Jib"}})");
	EXPECT_EQ(std::count_if(Recorder.Pushes.begin(), Recorder.Pushes.end(), [](const std::string& Push) { return Push.find("Jib") != std::string::npos; }), 0);
	EXPECT_EQ(Source->GetPublishedSubjects().Num(), FSubjectAdmission::MaxSubjects - 1) << "Stranger0 forgotten; the pair counts once";
}

// A sender rotating invented names without end: the table and the client hold one table's worth
// at most, new names beyond the budget are refused and counted, and a known camera goes on.
TEST_F(SubjectBound, RotatingNamesSpendABudgetThatRefillsSlowlyWhileKnownSubjectsGoOn)
{
	Send("RealCam", 35);
	Flood(FSubjectAdmission::MaxSubjects - 1);
	std::size_t Refused = 0;
	// Rounds of new names, each after the last has fallen silent: places are free for the taking,
	// but the budget of new subjects is spent, and grows by one every 10 s.
	double Now = 1000.0;
	for (int Round = 1; Round <= 3; ++Round)
	{
		Now += 11.0;
		Clock.HoldAt(Now);
		Send("RealCam", 35 + Round);
		EXPECT_EQ(PushesOf("F:RealCam Encoders:" + std::to_string(35 + Round)), 1u) << "the known camera goes on, round " << Round;
		const std::size_t Before = Recorder.Frames();
		for (int I = 0; I < 100; ++I) { Send("Round" + std::to_string(Round) + "-" + std::to_string(I)); }
		// 11 s refill one new subject each round; the rest are refused.
		EXPECT_EQ(Recorder.Frames() - Before, 1u) << Round;
		Refused += 99;
		EXPECT_LE(Recorder.Client.GetSubjects().size(), static_cast<std::size_t>(FSubjectAdmission::MaxSubjects));
	}
	EXPECT_EQ(Source->GetDiagnostics().DroppedBy(EDropReason::TooManySubjects), Refused);
	EXPECT_TRUE(FName(TEXT("Round3-99 Encoders"), FNAME_Find).IsNone()) << "a refused name never enters the name table";
	// A forgotten subject is gone from the client too: subjects in the client match the source's.
	EXPECT_EQ(Recorder.Client.GetSubjects().size(), static_cast<std::size_t>(Source->GetPublishedSubjects().Num()));

	// Quiet for long enough, the whole budget is back.
	Clock.HoldAt(Now + 10.0 * FSubjectAdmission::MaxSubjects);
	for (int I = 0; I < 100; ++I) { Send("Later" + std::to_string(I)); }
	EXPECT_EQ(Source->GetDiagnostics().DroppedBy(EDropReason::TooManySubjects), Refused);
	EXPECT_EQ(Recorder.Client.GetSubjects().size(), static_cast<std::size_t>(FSubjectAdmission::MaxSubjects));
}
