// What the decoder tells the host about each frame it pushes: the data problems of its section,
// in words a stage engineer reads. The frames themselves are published as before.

#include "DecoderFixture.h"
#include "SceneTimes.h"

#include "ILiveLinkSourceDiagnostics.h"
#include "LensRecordLayout.h"
#include "StandIn/TextConversion.h"

#include <map>

namespace
{
	class FRecordingSink final : public IDecodedFrameSink
	{
	public:
		void OnFrameDecoded(const FName& Subject, const FQualifiedFrameTime& SceneTime, uint8 Problems, const FFrameLabel&) override
		{
			Reports[StandInText::ToUtf8(Subject.ToString())] = Problems;
			Times[StandInText::ToUtf8(Subject.ToString())] = SceneTime;
		}
		std::map<std::string, uint8> Reports;
		std::map<std::string, FQualifiedFrameTime> Times;
	};

	std::string LensRecord(const std::string& Timecode)
	{
		std::string Bytes = "\xF3,Cam A,2500,2.8,35";
		for (int Index = 0; Index < LensValueCount; ++Index) { Bytes += "," + std::to_string(Index) + ".25"; }
		return Bytes + "," + Timecode + ",1,25,unused,unused,unused,unused";
	}
}

class FrameProblems : public FDecoderFixture
{
protected:
	std::map<std::string, uint8> DecodeAndReport(const std::string& Datagram)
	{
		FRecordingSink Sink;
		FDecodeContext Context{Client, SourceGuid, Settings, PublishedSubjects, &SubjectNames, &Admission, &Sink};
		const std::size_t PushesBefore = Pushes.size();
		DecodeDatagram(TConstArrayView<uint8>(reinterpret_cast<const uint8*>(Datagram.data()), static_cast<int32>(Datagram.size())), Context);
		// One report per frame pushed.
		std::size_t Frames = 0;
		for (std::size_t I = PushesBefore; I < Pushes.size(); ++I) { Frames += !Pushes[I].bStatic; }
		EXPECT_EQ(Sink.Reports.size(), Frames) << Datagram;
		LastTimes = Sink.Times;
		return Sink.Reports;
	}
	std::map<std::string, FQualifiedFrameTime> LastTimes;
};

TEST_F(FrameProblems, EachSectionReportsWhatWasWrongWithIt)
{
	using namespace EFrameProblem;
	const auto Encoder = [](const std::string& Members) { return R"({"encoder_data":{)" + Members + "}}"; };
	const std::string Good = R"("cameraName":"A","focalLengthMapped":35,"irisMapped":2.8,"focusMapped":120,"frameRate":25)";
	struct FCase
	{
		const char* What;
		std::string Datagram;
		std::map<std::string, uint8> Expected;
	};
	const FCase Cases[] = {
		{"well formed", Encoder(Good + R"(,"timecode":"10:00:00:00")"), {{"A Encoders", None}}},
		{"no timecode", Encoder(Good), {{"A Encoders", NoTimecode}}},
		{"three parts", Encoder(Good + R"(,"timecode":"10:00:00")"), {{"A Encoders", MalformedTimecode}}},
		{"a number for a timecode", Encoder(Good + R"(,"timecode":900000)"), {{"A Encoders", MalformedTimecode}}},
		// What the reader converts is used, and is no problem; what it cannot is a bad member.
		{"a numeric string for a number", Encoder(R"("cameraName":"A","focalLengthMapped":"35","timecode":"10:00:00:00")"), {{"A Encoders", None}}},
		{"a rate as text", Encoder(R"("cameraName":"A","frameRate":"25","timecode":"10:00:00:00")"), {{"A Encoders", None}}},
		{"a boolean for a number", Encoder(R"("cameraName":"A","irisMapped":true,"timecode":"10:00:00:00")"), {{"A Encoders", None}}},
		{"a word for a number", Encoder(R"("cameraName":"A","focalLengthMapped":"wide","timecode":"10:00:00:00")"), {{"A Encoders", BadMember}}},
		{"null for a number", Encoder(R"("cameraName":"A","focusMapped":null,"timecode":"10:00:00:00")"), {{"A Encoders", BadMember}}},
		{"empty name", Encoder(R"("cameraName":"","timecode":"10:00:00:00")"), {{" Encoders", EmptyName}}},
		{"no name", Encoder(R"("timecode":"10:00:00:00")"), {{" Encoders", EmptyName}}},
		{"a number for a name", Encoder(R"("cameraName":7,"timecode":"10:00:00:00")"), {{"7 Encoders", None}}},
		{"an array for a name", Encoder(R"("cameraName":["A"],"timecode":"10:00:00:00")"), {{" Encoders", EmptyName | BadMember}}},
		{"distortion arrays short and of the wrong type",
			R"({"distortion_data":{"cameraName":"A","fXfY":[0.5],"principalPoint":"x","distortionParameters":[0.1,"k2"],"timecode":"10:00:00:01","frameRate":25}})",
			{{"A Lens", BadMember}}},
		{"distortion without a timecode", R"({"distortion_data":{"cameraName":"A","fXfY":[1,2],"frameRate":25}})", {{"A Lens", NoTimecode}}},
		{"a short position gives both subjects of the pair a bad member",
			R"({"camera_transform_data":{"cameraName":"A","position":[1,2],"orientation":[0,0,0,1],"timecode":"10:00:00:02","frameRate":25}})",
			{{"A Transform", BadMember}, {"A Data", BadMember}}},
		{"no orientation", R"({"camera_transform_data":{"cameraName":"A","position":[1,2,3],"timecode":"10:00:00:02","frameRate":25}})",
			{{"A Transform", BadMember}, {"A Data", BadMember}}},
		{"dropFrame as text converts",
			R"({"camera_transform_data":{"cameraName":"A","position":[1,2,3],"orientation":[0,0,0,1],"dropFrame":"no","timecode":"10:00:00:02","frameRate":25}})",
			{{"A Transform", None}, {"A Data", None}}},
		{"dropFrame as an object does not",
			R"({"camera_transform_data":{"cameraName":"A","position":[1,2,3],"orientation":[0,0,0,1],"dropFrame":{},"timecode":"10:00:00:02","frameRate":25}})",
			{{"A Transform", BadMember}, {"A Data", BadMember}}},
		{"a pose of numeric strings converts",
			R"({"camera_transform_data":{"cameraName":"A","position":["1","2","3"],"orientation":[0,0,0,true],"timecode":"10:00:00:02","frameRate":25}})",
			{{"A Transform", None}, {"A Data", None}}},
		{"controller: a button as text, and everything else wrong at once", R"({"controller_data":{"controllerName":"","button1":"pressed","timecode":"x"}})",
			{{" Controller", EmptyName | BadMember | MalformedTimecode}}},
		{"sections are judged one by one",
			R"({"encoder_data":{"cameraName":"A","timecode":"10:00:00:00","frameRate":25},"controller_data":{"controllerName":"C","trigger":[1],"timecode":"10:00:00:00","frameRate":25}})",
			{{"A Encoders", None}, {"C Controller", BadMember}}},
		{"a lens record", LensRecord("01:02:03:04"), {{"Cam A", None}}},
		{"a lens record with a drop-frame separator", LensRecord("01:02:03;04"), {{"Cam A", MalformedTimecode}}},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(DecodeAndReport(Case.Datagram), Case.Expected) << Case.What; }
}

// The report carries the scene time the frame was pushed with.
TEST_F(FrameProblems, ReportCarriesTheSceneTimePushed)
{
	DecodeAndReport(R"({"encoder_data":{"cameraName":"A","timecode":"01:02:03:04","frameRate":25}})");
	ASSERT_EQ(Pushes.back().Subject, "A Encoders");
	EXPECT_EQ(LastTimes.at("A Encoders"), Pushes.back().FrameAs<FLiveLinkCameraFrameData>().MetaData.SceneTime);
	EXPECT_EQ(LastTimes.at("A Encoders").Time.FrameNumber.Value, 93079);
}
