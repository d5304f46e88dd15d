// Every datagram a source takes lands in exactly one count: decoded as JSON, decoded as a lens
// record, or dropped under one reason; refused sections of a decoded datagram are counted apart.

#include "SourceTestSupport.h"

#include "Decoding/SubjectAdmission.h"
#include "StandIn/HeldPlatformTime.h"
#include "LensRecordLayout.h"

#include <gmock/gmock.h>

using namespace SourceTest;

namespace
{
	const FIPv4Endpoint Unbound(FIPv4Address(203, 0, 113, 7), 60608); // never bound: decoding only
	const FIPv4Endpoint From(FIPv4Address(127, 0, 0, 2), 5000);

	TArray<uint8> ArrayOf(const std::string& Text) { return TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size())); }

	std::string LensRecord(const std::string& Subject)
	{
		std::string Record = "\xF3," + Subject;
		for (int32 I = 2; I < LensRecordFieldCount; ++I) { Record += ",1"; }
		return Record;
	}

	void Inject(FVIRDA2LiveLinkSource& Source, const std::string& Datagram)
	{
		Source.InjectDatagram(ArrayOf(Datagram), From, std::chrono::system_clock::now());
	}

	uint64 Accounted(const FLiveLinkSourceDiagnostics& D) { return D.DecodedJson + D.DecodedLensRecords + D.DroppedTotal(); }
}

TEST(DatagramAccounting, EachDatagramIsDecodedOrDroppedUnderOneReason)
{
	const std::string LongName(static_cast<std::size_t>(MaxSubjectNameLength) + 1, 'n');
	struct FCase
	{
		const char* What;
		std::string Datagram;
		std::optional<EDropReason> Dropped; // none: decoded
		bool bLens = false;
		uint64 RefusedNames = 0; // sections refused apart
	};
	const FCase Cases[] = {
		{"a JSON section", EncoderDatagram("A", 1), std::nullopt},
		{"a JSON object with nothing to publish", "{}", std::nullopt},
		{"a lens record", LensRecord("L"), std::nullopt, true},
		{"not JSON", "[1]", EDropReason::NotJson},
		{"a short lens record", "\xF3,L,1", EDropReason::ShortLensRecord},
		{"a lens record with a name too long", LensRecord(LongName), EDropReason::NameTooLong},
		{"a JSON section with a name too long", EncoderDatagram(LongName, 1), EDropReason::NameTooLong},
		{"two sections, both names too long",
			R"({"encoder_data":{"cameraName":")" + LongName + R"("},"controller_data":{"controllerName":")" + LongName + R"("}})", EDropReason::NameTooLong},
		{"one section refused, one published", R"({"encoder_data":{"cameraName":")" + LongName + R"("},"controller_data":{"controllerName":"P"}})",
			std::nullopt, false, 1},
	};
	for (const FCase& Case : Cases)
	{
		FRecordingClient Recorder;
		const TSharedPtr<FVIRDA2LiveLinkSource> Source = MakeShared<FVIRDA2LiveLinkSource>(Unbound);
		Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
		Inject(*Source, Case.Datagram);
		const FLiveLinkSourceDiagnostics D = Source->GetDiagnostics();
		EXPECT_EQ(D.Received, 1u) << Case.What;
		EXPECT_EQ(Accounted(D), 1u) << Case.What;
		EXPECT_EQ(D.DroppedTotal(), Case.Dropped ? 1u : 0u) << Case.What;
		if (Case.Dropped) { EXPECT_EQ(D.DroppedBy(*Case.Dropped), 1u) << Case.What; }
		EXPECT_EQ(D.DecodedLensRecords, !Case.Dropped && Case.bLens ? 1u : 0u) << Case.What;
		EXPECT_EQ(D.RefusedSectionsBy(EDropReason::NameTooLong), Case.RefusedNames) << Case.What;
		EXPECT_EQ(D.RefusedSectionsBy(EDropReason::TooManySubjects), 0u) << Case.What;
		// A dropped datagram published nothing; a decoded one with a section published something.
		EXPECT_EQ(Recorder.Pushes.empty(), Case.Dropped.has_value() || Case.Datagram == "{}") << Case.What;
	}
}

TEST(DatagramAccounting, ArrivalsBeforeTheClientAndBeyondTheSubjectBoundAreCountedOnceToo)
{
	FRecordingClient Recorder;
	const TSharedPtr<FVIRDA2LiveLinkSource> Source = MakeShared<FVIRDA2LiveLinkSource>(Unbound);
	{
		const FHeldPlatformTime Clock(100.0);
		Inject(*Source, EncoderDatagram("Early", 1));
		Source->ReceiveClient(&Recorder.Client, FGuid::NewGuid());
		for (int32 I = 0; I < FSubjectAdmission::MaxSubjects; ++I) { Inject(*Source, EncoderDatagram("S" + std::to_string(I), 1)); }
		// The table is full of live subjects: a new one alone is dropped; next to a known one, it
		// is a refused section of a decoded datagram.
		Inject(*Source, EncoderDatagram("New", 1));
		Inject(*Source, R"({"encoder_data":{"cameraName":"S0"},"controller_data":{"controllerName":"New"}})");
	}

	const FLiveLinkSourceDiagnostics D = Source->GetDiagnostics();
	EXPECT_EQ(D.Received, static_cast<uint64>(FSubjectAdmission::MaxSubjects) + 3);
	EXPECT_EQ(Accounted(D), D.Received);
	EXPECT_EQ(D.DroppedBy(EDropReason::BeforeClient), 1u);
	EXPECT_EQ(D.DroppedBy(EDropReason::TooManySubjects), 1u);
	EXPECT_EQ(D.RefusedSectionsBy(EDropReason::TooManySubjects), 1u);
	EXPECT_EQ(D.DecodedJson, static_cast<uint64>(FSubjectAdmission::MaxSubjects) + 1);
}

// One name, two roles: a lens record named like the transform subject a JSON sender made. The
// module keeps each subject in the role it was published under and counts the clash; the client,
// pushed such a frame anyway, refuses it with a warning.
TEST(DatagramAccounting, AFrameForASubjectOfAnotherRoleIsRefusedByModuleAndClient)
{
	FRecordingClient Recorder;
	std::vector<std::string> Warnings;
	const int Sink = FLogging::AddSink([&Warnings](const FLogLine& Line) {
		if (Line.Category == "LogLiveLink") { Warnings.push_back(Line.Category + ": " + StandInText::ToUtf8(Line.Message)); }
	});
	const TSharedPtr<FVIRDA2LiveLinkSource> Source = MakeShared<FVIRDA2LiveLinkSource>(Unbound);
	const FGuid Guid = FGuid::NewGuid();
	Source->ReceiveClient(&Recorder.Client, Guid);
	Inject(*Source, R"({"camera_transform_data":{"cameraName":"X","position":[1,2,3]}})");
	const std::size_t Published = Recorder.Pushes.size();
	Inject(*Source, LensRecord("X Transform")); // alone: dropped for it
	Inject(*Source, LensRecord("X Data"));
	// The other way round, beside a section that publishes: a refused section of a decoded datagram.
	Inject(*Source, LensRecord("Z Encoders"));
	Inject(*Source, R"({"encoder_data":{"cameraName":"Z"},"controller_data":{"controllerName":"P"}})");
	const FLiveLinkSourceDiagnostics D = Source->GetDiagnostics();
	EXPECT_EQ(D.DroppedBy(EDropReason::RoleClash), 2u);
	EXPECT_EQ(D.RefusedSectionsBy(EDropReason::RoleClash), 1u);
	EXPECT_THAT(Recorder.Pushes, ::testing::Contains("F:P Controller:?"));
	for (std::size_t I = Published; I < Recorder.Pushes.size(); ++I)
	{
		EXPECT_FALSE(Recorder.Pushes[I].starts_with("F:X Transform:") || Recorder.Pushes[I].starts_with("F:X Data:")) << Recorder.Pushes[I];
	}
	const FLiveLinkSubjectRecord* Transform = Recorder.Client.FindSubject(FLiveLinkSubjectKey(Guid, FName(TEXT("X Transform"))));
	ASSERT_NE(Transform, nullptr);
	EXPECT_EQ(Transform->FramesReceived, 1u);
	EXPECT_EQ(Transform->FramesRefused, 0u) << "the module never pushed the clashing frames";
	EXPECT_EQ(Transform->LatestFrame()->Cast<FLiveLinkTransformFrameData>()->Transform.GetTranslation().X, 1.0);

	// Pushed straight to the client, a lens frame for the transform subject is refused.
	Recorder.Client.PushSubjectFrameData_AnyThread(
		FLiveLinkSubjectKey(Guid, FName(TEXT("X Transform"))), FLiveLinkFrameDataStruct(FLiveLinkLensFrameData::StaticStruct()));
	EXPECT_EQ(Transform->FramesReceived, 1u);
	EXPECT_EQ(Transform->FramesRefused, 1u);
	ASSERT_EQ(Warnings.size(), 1u);
	EXPECT_THAT(Warnings[0], ::testing::StartsWith("LogLiveLink: Frame data of type 'LiveLinkLensFrameData' for subject 'X Transform' was refused"));
	FLogging::RemoveSink(Sink);
}
