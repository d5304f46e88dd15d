#include "StandIn/HostLiveLinkClient.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	FLiveLinkFrameDataStruct FrameAt(int32 FrameNumber)
	{
		FLiveLinkFrameDataStruct Frame(FLiveLinkBaseFrameData::StaticStruct());
		Frame.GetBaseData()->MetaData.SceneTime = FQualifiedFrameTime(FFrameTime(FrameNumber), FFrameRate(25, 1));
		return Frame;
	}

	std::vector<int32> Kept(const FLiveLinkSubjectRecord& Subject)
	{
		std::vector<int32> Out;
		for (std::size_t I = 0; I < Subject.Frames.size(); ++I) { Out.push_back(Subject.Frames[I].GetBaseData()->MetaData.SceneTime.Time.FrameNumber.Value); }
		return Out;
	}
}

TEST(LiveLinkClientTest, KeepsTheLastFramesOfEachSubjectOldestFirst)
{
	FHostLiveLinkClient Client(3);
	const FLiveLinkSubjectKey A(FGuid::NewGuid(), FName("A"));
	const FLiveLinkSubjectKey B(A.Source, FName("B"));
	std::vector<const FLiveLinkFrameDataStruct*> Notified;
	Client.AddListener([&Notified](const FLiveLinkPushEvent& Event) { Notified.push_back(Event.FrameData); });

	Client.PushSubjectFrameData_AnyThread(A, FrameAt(1));
	Client.PushSubjectFrameData_AnyThread(A, FrameAt(2));
	const FLiveLinkFrameDataStruct* Second = &Client.FindSubject(A)->Frames.back();
	EXPECT_EQ(Kept(*Client.FindSubject(A)), (std::vector<int32>{1, 2}));
	// Growing to the capacity moves no stored frame.
	Client.PushSubjectFrameData_AnyThread(A, FrameAt(3));
	EXPECT_EQ(Second, &Client.FindSubject(A)->Frames[1]);
	for (int32 Frame = 4; Frame <= 7; ++Frame) { Client.PushSubjectFrameData_AnyThread(A, FrameAt(Frame)); }
	Client.PushSubjectFrameData_AnyThread(B, FrameAt(100));

	const FLiveLinkSubjectRecord& SubjectA = *Client.FindSubject(A);
	EXPECT_EQ(Kept(SubjectA), (std::vector<int32>{5, 6, 7}));
	EXPECT_EQ(SubjectA.Frames.front().GetBaseData(), SubjectA.Frames[0].GetBaseData());
	EXPECT_EQ(SubjectA.LatestFrame()->GetBaseData()->MetaData.SceneTime.Time.FrameNumber.Value, 7);
	EXPECT_EQ(SubjectA.FramesReceived, 7u);
	EXPECT_EQ(Kept(*Client.FindSubject(B)), (std::vector<int32>{100}));
	// Each listener saw the frame as stored.
	ASSERT_EQ(Notified.size(), 8u);
	EXPECT_EQ(Notified[6], SubjectA.LatestFrame());
}

TEST(LiveLinkClientTest, ForgettingASourceForgetsOnlyItsSubjects)
{
	FHostLiveLinkClient Client(2);
	const FLiveLinkSubjectKey A(FGuid::NewGuid(), FName("Cam"));
	const FLiveLinkSubjectKey B(FGuid::NewGuid(), FName("Cam"));
	Client.PushSubjectFrameData_AnyThread(A, FrameAt(1));
	Client.PushSubjectFrameData_AnyThread(B, FrameAt(2));
	Client.RemoveSubjectsOfSource(A.Source);
	EXPECT_EQ(Client.FindSubject(A), nullptr);
	ASSERT_NE(Client.FindSubject(B), nullptr);

	// The same key pushed again after its subject was forgotten starts afresh.
	Client.PushSubjectFrameData_AnyThread(A, FrameAt(3));
	EXPECT_EQ(Kept(*Client.FindSubject(A)), (std::vector<int32>{3}));
	EXPECT_EQ(Client.FindSubject(A)->FramesReceived, 1u);
	EXPECT_EQ(Client.GetSubjects().size(), 2u);
}
