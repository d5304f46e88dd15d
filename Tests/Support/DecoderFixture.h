#pragma once
// A decoder wired to the real Live Link client, recording every push in order.

#include "Decoding/DatagramDecoder.h"
#include "Editor/HelvaneSubjectSettings.h"

#include "Logging/LogMacros.h"
#include "StandIn/HostLiveLinkClient.h"
#include "StandIn/TextConversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

struct FRecordedPush
{
	bool bStatic = false;
	std::string Subject; // UTF-8 of the subject name
	std::string Role;    // reflection name of the role, static pushes only
	const FLiveLinkStaticDataStruct* Static = nullptr;
	const FLiveLinkFrameDataStruct* Frame = nullptr;

	template <typename T>
	const T& StaticAs() const
	{
		const T* Data = Static ? Static->Cast<T>() : nullptr;
		EXPECT_NE(Data, nullptr) << Subject;
		static const T Empty{};
		return Data ? *Data : Empty;
	}
	template <typename T>
	const T& FrameAs() const
	{
		const T* Data = Frame ? Frame->Cast<T>() : nullptr;
		EXPECT_NE(Data, nullptr) << Subject;
		static const T Empty{};
		return Data ? *Data : Empty;
	}
};

class FDecoderFixture : public ::testing::Test
{
protected:
	FDecoderFixture()
	{
		Client.AddListener([this](const FLiveLinkPushEvent& Event) {
			FRecordedPush Push;
			Push.bStatic = Event.Kind == FLiveLinkPushEvent::EKind::StaticData;
			Push.Subject = StandInText::ToUtf8(Event.Subject.Key.SubjectName.ToString());
			Push.Role = Push.bStatic && Event.Subject.Role ? Event.Subject.Role->GetName() : "";
			Push.Static = Event.StaticData;
			Push.Frame = Event.FrameData;
			Pushes.push_back(Push);
		});
		LogSink = FLogging::AddSink([this](const FLogLine& Line) { Logged.push_back(Line.Category + ": " + StandInText::ToUtf8(Line.Message)); });
	}
	~FDecoderFixture() override { FLogging::RemoveSink(LogSink); }

	EDatagramOutcome Decode(std::string_view Bytes)
	{
		FDecodeContext Context{Client, SourceGuid, Settings, PublishedSubjects, &SubjectNames, &Admission};
		const EDatagramOutcome Outcome =
			DecodeDatagram(TConstArrayView<uint8>(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size())), Context);
		LastTally = Context.Tally;
		return Outcome;
	}

	// "S:name:role" for static pushes and "F:name" for frames, in push order.
	std::vector<std::string> PushOrder() const
	{
		std::vector<std::string> Out;
		for (const FRecordedPush& P : Pushes) { Out.push_back(P.bStatic ? "S:" + P.Subject + ":" + P.Role : "F:" + P.Subject); }
		return Out;
	}

	FHostLiveLinkClient Client{100000}; // keeps every frame, so recorded pointers stay valid
	FGuid SourceGuid = FGuid::NewGuid();
	const UHelvaneSubjectSettings* Settings = nullptr;
	TSet<FName> PublishedSubjects;
	FSubjectNameCache SubjectNames;
	FSubjectAdmission Admission;
	FSectionTally LastTally; // what the subjects of the last datagram decoded came to
	std::vector<FRecordedPush> Pushes;
	std::vector<std::string> Logged;
	int LogSink = 0;
};
