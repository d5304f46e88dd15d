#include "ByteArrays.h"
#include "DecoderFixture.h"
#include "SceneTimes.h"
#include "StandIn/TextConversion.h"
#include "StdVectors.h"
#include "Decoding/LensRecord.h"

#include <random>
#include <vector>

using ::testing::ElementsAre;

namespace
{
	const char* const AllSections = R"({
		"encoder_data": {"cameraName": "A", "focalLengthMapped": 35, "irisMapped": 2.8, "focusMapped": 120, "frameRate": 25, "timecode": "10:00:00:00"},
		"distortion_data": {"cameraName": "A", "fXfY": [1.5, 2.5], "principalPoint": [0.25, 0.75], "distortionParameters": [0.1, 0.2, 0.3],
			"focalLengthMapped": 40, "irisMapped": 4, "focusMapped": 300, "frameRate": 25, "timecode": "10:00:00:01"},
		"camera_transform_data": {"cameraName": "A", "position": [1, 2, 3], "orientation": [0.5, 0.5, 0.5, 0.5],
			"whiteBalance": 5600, "tint": 3, "ISO": 800, "shutter": 180, "frameRate": 25, "timecode": "10:00:00:02", "dropFrame": false},
		"controller_data": {"controllerName": "C", "button1": 1, "button2": 0, "button3": 1, "trigger": 0.5,
			"touchpadPressed": 0, "touchpadX": 0.25, "touchpadY": -0.5, "frameRate": 25, "timecode": "10:00:00:03"}
	})";
}

class JsonDatagram : public FDecoderFixture
{};

TEST_F(JsonDatagram, EncoderExamplePublishesStaticOnceThenFrames)
{
	const char* Datagram =
		R"({"encoder_data":{"cameraName":"A","focalLengthMapped":35,"irisMapped":2.8,"focusMapped":120,"frameRate":25,"timecode":"10:00:00:00"}})";
	EXPECT_EQ(Decode(Datagram), EDatagramOutcome::Json);
	EXPECT_EQ(Decode(Datagram), EDatagramOutcome::Json);
	ASSERT_THAT(PushOrder(), ElementsAre("S:A Encoders:LiveLinkCameraRole", "F:A Encoders", "F:A Encoders"));

	const auto& Static = Pushes[0].StaticAs<FLiveLinkCameraStaticData>();
	EXPECT_EQ(Pushes[0].Static->GetStruct(), FLiveLinkCameraStaticData::StaticStruct());
	EXPECT_FALSE(Static.bIsLocationSupported || Static.bIsRotationSupported || Static.bIsScaleSupported);
	EXPECT_FALSE(Static.bIsFieldOfViewSupported || Static.bIsAspectRatioSupported);
	EXPECT_TRUE(Static.bIsFocalLengthSupported && Static.bIsApertureSupported && Static.bIsFocusDistanceSupported);
	EXPECT_TRUE(Static.PropertyNames.IsEmpty());
	EXPECT_EQ(Static.FilmBackWidth, FLiveLinkCameraStaticData().FilmBackWidth);

	const auto& Frame = Pushes[1].FrameAs<FLiveLinkCameraFrameData>();
	EXPECT_EQ(Pushes[1].Frame->GetStruct(), FLiveLinkCameraFrameData::StaticStruct());
	EXPECT_EQ(Frame.FocalLength, 35.0f);
	EXPECT_EQ(Frame.Aperture, 2.8f);
	EXPECT_EQ(Frame.FocusDistance, 120.0f);
	EXPECT_EQ(Frame.MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(900000), FFrameRate(25, 1)));
	EXPECT_EQ(Frame.FieldOfView, FLiveLinkCameraFrameData().FieldOfView);
	EXPECT_TRUE(Logged.empty());
}

TEST_F(JsonDatagram, AllFourSectionsPublishFiveSubjectsInSectionOrder)
{
	ASSERT_EQ(Decode(AllSections), EDatagramOutcome::Json);
	EXPECT_THAT(PushOrder(),
		ElementsAre("S:A Encoders:LiveLinkCameraRole", "F:A Encoders", "S:A Lens:LiveLinkLensRole", "F:A Lens", "S:A Transform:LiveLinkTransformRole",
			"S:A Data:LiveLinkBasicRole", "F:A Transform", "F:A Data", "S:C Controller:LiveLinkBasicRole", "F:C Controller"));
	EXPECT_EQ(Client.GetSubjects().size(), 5u);
	for (const FRecordedPush& Push : Pushes) { EXPECT_EQ(Push.Frame || Push.Static, true); }

	Pushes.clear();
	ASSERT_EQ(Decode(AllSections), EDatagramOutcome::Json);
	EXPECT_THAT(PushOrder(), ElementsAre("F:A Encoders", "F:A Lens", "F:A Transform", "F:A Data", "F:C Controller"));

	// An edit of the settings empties the published set: static data goes out again.
	PublishedSubjects.Empty();
	Pushes.clear();
	Decode(AllSections);
	EXPECT_EQ(PushOrder().size(), 10u);
	EXPECT_TRUE(Logged.empty());
}

TEST_F(JsonDatagram, TextThatIsNotOneObjectPublishesAndLogsNothing)
{
	const std::string Cases[] = {
		"", " ", "[]", "[1,2,3]", "5", "\"\"", "null", "{", "{\"encoder_data\":}", "{} x", "{}{}", R"({"encoder_data":{"cameraName":"A"}} ,)", "{\"a\":1,}",
		"{'a':1}", std::string("{\"encoder_data\":{\"cameraName\":\"A\0\"}}", 31), // a raw control character inside a string
		"A,B,1,2,3",                                                               // comma-separated without the marker
	};
	for (const std::string& Case : Cases) { EXPECT_EQ(Decode(Case), EDatagramOutcome::NotJson) << Case; }
	EXPECT_EQ(Decode("{}"), EDatagramOutcome::Json);
	EXPECT_EQ(Decode(" \t\r\n{ } \r\n\t "), EDatagramOutcome::Json);
	EXPECT_TRUE(Pushes.empty());
	EXPECT_TRUE(Logged.empty());
	EXPECT_TRUE(PublishedSubjects.IsEmpty());
}

TEST_F(JsonDatagram, SectionOfWrongTypeIsSkippedAndOthersStillHandled)
{
	Decode(
		R"({"encoder_data":"A","distortion_data":[1,2],"camera_transform_data":5,"controller_data":{"controllerName":"C","timecode":"00:00:00:01","frameRate":30}})");
	EXPECT_THAT(PushOrder(), ElementsAre("S:C Controller:LiveLinkBasicRole", "F:C Controller"));
}

TEST_F(JsonDatagram, MembersAndSectionsInAnyOrderAndTheFirstOfANameCounts)
{
	// Sections and members reversed, unknown members between them, names repeated with other
	// values and types later on: the same pushes, in the same order, as the usual layout.
	Decode(R"({"controller_data":{"timecode":"00:00:00:02","frameRate":25,"touchpadY":-0.5,"extra":[1,{"a":2}],"button1":1,"controllerName":"C","button1":0},
		"camera_transform_data":{"timecode":"00:00:00:01","shutter":180,"position":[4,5,6],"cameraName":"A","position":[7,8,9],"shutter":"x"},
		"encoder_data":{"focalLengthMapped":35,"cameraName":"A","focalLengthMapped":99,"cameraName":"B","unknown":"x","frameRate":25,"timecode":"00:00:01:00"},
		"encoder_data":{"cameraName":"Z"}})");
	ASSERT_THAT(PushOrder(),
		ElementsAre("S:A Encoders:LiveLinkCameraRole", "F:A Encoders", "S:A Transform:LiveLinkTransformRole", "S:A Data:LiveLinkBasicRole", "F:A Transform",
			"F:A Data", "S:C Controller:LiveLinkBasicRole", "F:C Controller"));
	EXPECT_EQ(Pushes[1].FrameAs<FLiveLinkCameraFrameData>().FocalLength, 35.0f);
	EXPECT_EQ(Pushes[1].FrameAs<FLiveLinkCameraFrameData>().MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(25), FFrameRate(25, 1)));
	EXPECT_EQ(Pushes[4].FrameAs<FLiveLinkTransformFrameData>().Transform.GetTranslation(), FVector(4, 5, 6));
	EXPECT_THAT(ToStdVector(Pushes[5].Frame->GetBaseData()->PropertyValues), ElementsAre(0.0f, 0.0f, 0.0f, 180.0f));
	EXPECT_THAT(ToStdVector(Pushes[7].Frame->GetBaseData()->PropertyValues), ElementsAre(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f));
	EXPECT_EQ(Pushes[7].Frame->GetBaseData()->MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(2), FFrameRate(25, 1)));
}

TEST_F(JsonDatagram, EachSectionConvertsItsOwnTimecode)
{
	// Sections of one datagram may carry different timecodes and rates; a malformed one warns
	// for every frame that converts it, also after a well-formed one was converted.
	Decode(R"({"encoder_data":{"cameraName":"A","frameRate":25,"timecode":"00:00:01:00"},
		"distortion_data":{"cameraName":"A","frameRate":30,"timecode":"00:00:01:00"},
		"camera_transform_data":{"cameraName":"A","frameRate":30,"timecode":"00:00:01"},
		"controller_data":{"controllerName":"C","frameRate":30,"timecode":"00:00:01:00"}})");
	ASSERT_EQ(PushOrder().size(), 10u);
	EXPECT_EQ(Pushes[1].Frame->GetBaseData()->MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(25), FFrameRate(25, 1)));
	EXPECT_EQ(Pushes[3].Frame->GetBaseData()->MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(30), FFrameRate(30, 1)));
	EXPECT_EQ(Pushes[6].Frame->GetBaseData()->MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(0), FFrameRate(30, 1)));
	EXPECT_EQ(Pushes[7].Frame->GetBaseData()->MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(0), FFrameRate(30, 1)));
	EXPECT_EQ(Pushes[9].Frame->GetBaseData()->MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(30), FFrameRate(30, 1)));
	EXPECT_EQ(std::count(Logged.begin(), Logged.end(), "LogTemp: KESTO|Got 3"), 2);
}

TEST_F(JsonDatagram, AbsentMembersKeepDefaultsAndNamesFallBackToEmptyText)
{
	Decode(R"({"encoder_data":{},"distortion_data":{},"camera_transform_data":{},"controller_data":{}})");
	ASSERT_THAT(PushOrder(),
		ElementsAre("S: Encoders:LiveLinkCameraRole", "F: Encoders", "S: Lens:LiveLinkLensRole", "F: Lens", "S: Transform:LiveLinkTransformRole",
			"S: Data:LiveLinkBasicRole", "F: Transform", "F: Data", "S: Controller:LiveLinkBasicRole", "F: Controller"));

	// The encoder frame without "timecode" keeps the default scene time and default readings.
	const FLiveLinkCameraFrameData Defaults;
	const auto& Encoder = Pushes[1].FrameAs<FLiveLinkCameraFrameData>();
	EXPECT_EQ(Encoder.MetaData.SceneTime, FQualifiedFrameTime());
	EXPECT_EQ(Encoder.FocalLength, Defaults.FocalLength);
	EXPECT_EQ(Encoder.Aperture, Defaults.Aperture);
	EXPECT_EQ(Encoder.FocusDistance, Defaults.FocusDistance);

	// The other sections convert the empty text: frame 0 at rate 0/1, with the malformed-timecode warnings.
	for (int Index : {3, 6, 7, 9})
	{
		EXPECT_EQ(Pushes[Index].Frame->GetBaseData()->MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(0), FFrameRate(0, 1))) << Pushes[Index].Subject;
	}
	EXPECT_EQ(std::count(Logged.begin(), Logged.end(), "LogTemp: KESTO|Got 0"), 4);

	const auto& Transform = Pushes[6].FrameAs<FLiveLinkTransformFrameData>();
	EXPECT_EQ(Transform.Transform, FTransform());
	EXPECT_THAT(ToStdVector(Pushes[7].Frame->GetBaseData()->PropertyValues), ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
	EXPECT_EQ(Pushes[9].Frame->GetBaseData()->PropertyValues.Num(), 7);
	const auto& Lens = Pushes[3].FrameAs<FLiveLinkLensFrameData>();
	EXPECT_EQ(Lens.FxFy, FLiveLinkLensFrameData().FxFy);
	EXPECT_TRUE(Lens.DistortionParameters.IsEmpty());
}

TEST_F(JsonDatagram, ASectionWithoutTimecodeConvertsTheEmptyTextWhateverCameBefore)
{
	// The timecode of an earlier section, or of an earlier datagram, is not taken for a missing one.
	Decode(R"({"encoder_data":{"cameraName":"A","frameRate":25,"timecode":"00:00:01:00"},"distortion_data":{"cameraName":"A","frameRate":25}})");
	Decode(R"({"controller_data":{"controllerName":"C","frameRate":25}})");
	ASSERT_THAT(PushOrder(),
		ElementsAre(
			"S:A Encoders:LiveLinkCameraRole", "F:A Encoders", "S:A Lens:LiveLinkLensRole", "F:A Lens", "S:C Controller:LiveLinkBasicRole", "F:C Controller"));
	EXPECT_EQ(Pushes[1].Frame->GetBaseData()->MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(25), FFrameRate(25, 1)));
	EXPECT_EQ(Pushes[3].Frame->GetBaseData()->MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(0), FFrameRate(25, 1)));
	EXPECT_EQ(Pushes[5].Frame->GetBaseData()->MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(0), FFrameRate(25, 1)));
	EXPECT_EQ(std::count(Logged.begin(), Logged.end(), "LogTemp: KESTO|Got 0"), 2);
}

TEST_F(JsonDatagram, DistortionSectionKeepsDoublesAndArrayOrder)
{
	Decode(R"({"distortion_data":{"cameraName":"A","fXfY":[1234.56789012345678, 0.1],"principalPoint":[0.3],
		"distortionParameters":[1,2,3,4,5],"focalLengthMapped":35.5,"irisMapped":2.8,"focusMapped":1000,"frameRate":29.97,"timecode":"00:10:00:00"}})");
	ASSERT_THAT(PushOrder(), ElementsAre("S:A Lens:LiveLinkLensRole", "F:A Lens"));
	const auto& Static = Pushes[0].StaticAs<FLiveLinkLensStaticData>();
	EXPECT_EQ(Static.LensModel, FName("spherical"));
	EXPECT_TRUE(Static.PropertyNames.IsEmpty());
	EXPECT_TRUE(Static.bIsFocalLengthSupported && !Static.bIsFieldOfViewSupported && !Static.bIsLocationSupported);

	const auto& Frame = Pushes[1].FrameAs<FLiveLinkLensFrameData>();
	EXPECT_EQ(Frame.FxFy.X, 1234.56789012345678); // not narrowed to 32 bits
	EXPECT_EQ(Frame.FxFy.Y, 0.1);
	EXPECT_EQ(Frame.PrincipalPoint.X, 0.3);
	EXPECT_EQ(Frame.PrincipalPoint.Y, FLiveLinkLensFrameData().PrincipalPoint.Y); // one element sets x only
	EXPECT_THAT(ToStdVector(Frame.DistortionParameters), ElementsAre(1.0f, 2.0f, 3.0f, 4.0f, 5.0f));
	EXPECT_EQ(Frame.FocalLength, 35.5f);
	EXPECT_EQ(Frame.ProjectionMode, ELiveLinkCameraProjectionMode::Perspective);
	EXPECT_EQ(Frame.MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(17982), FFrameRate(30000, 1001)));

	Decode(R"({"distortion_data":{"cameraName":"A","fXfY":[1,2,3],"distortionParameters":[]}})");
	const auto& Second = Pushes.back().FrameAs<FLiveLinkLensFrameData>();
	EXPECT_EQ(Second.FxFy, (FVector2D{1.0, 2.0})); // extra elements are ignored
	EXPECT_TRUE(Second.DistortionParameters.IsEmpty());
}

TEST_F(JsonDatagram, TransformSectionUsesPoseAsSentAndFourSettings)
{
	const char* Datagram = R"({"camera_transform_data":{"cameraName":"Cam","position":[10.5,-20.25,30,99],"orientation":[1,2,3,4],
		"whiteBalance":5600,"tint":-3,"ISO":800,"shutter":172.8,"frameRate":25,"timecode":"01:02:03:04","dropFrame":true,"focalLengthRaw":7}})";
	Decode(Datagram);
	ASSERT_THAT(PushOrder(), ElementsAre("S:Cam Transform:LiveLinkTransformRole", "S:Cam Data:LiveLinkBasicRole", "F:Cam Transform", "F:Cam Data"));
	const auto& TransformStatic = Pushes[0].StaticAs<FLiveLinkTransformStaticData>();
	EXPECT_TRUE(TransformStatic.bIsLocationSupported && TransformStatic.bIsRotationSupported);
	EXPECT_FALSE(TransformStatic.bIsScaleSupported);
	EXPECT_TRUE(TransformStatic.PropertyNames.IsEmpty());
	EXPECT_EQ(Pushes[1].Static->GetStruct(), FLiveLinkBaseStaticData::StaticStruct());
	EXPECT_THAT(ToStdVector(Pushes[1].Static->GetBaseData()->PropertyNames), ElementsAre(FName("whiteBalance"), FName("tint"), FName("ISO"), FName("shutter")));

	const auto& Transform = Pushes[2].FrameAs<FLiveLinkTransformFrameData>();
	EXPECT_EQ(Transform.Transform.GetTranslation(), (FVector{10.5, -20.25, 30.0}));
	EXPECT_EQ(Transform.Transform.GetRotation(), (FQuat{1.0, 2.0, 3.0, 4.0})); // not normalised
	EXPECT_EQ(Transform.Transform.GetScale3D(), (FVector{1.0, 1.0, 1.0}));
	const FQualifiedFrameTime Expected(FFrameTime(93079), FFrameRate(25, 1));
	EXPECT_EQ(Transform.MetaData.SceneTime, Expected);
	const FLiveLinkBaseFrameData& Data = *Pushes[3].Frame->GetBaseData();
	EXPECT_EQ(Pushes[3].Frame->GetStruct(), FLiveLinkBaseFrameData::StaticStruct());
	EXPECT_THAT(ToStdVector(Data.PropertyValues), ElementsAre(5600.0f, -3.0f, 800.0f, 172.8f));
	EXPECT_EQ(Data.MetaData.SceneTime, Expected);

	// "dropFrame" and the raw readings change nothing that is pushed.
	Decode(R"({"camera_transform_data":{"cameraName":"Cam","position":[10.5,-20.25,30],"orientation":[1,2,3,4],
		"whiteBalance":5600,"tint":-3,"ISO":800,"shutter":172.8,"frameRate":25,"timecode":"01:02:03:04","dropFrame":false,"focalLengthRaw":1}})");
	ASSERT_THAT(PushOrder(),
		ElementsAre("S:Cam Transform:LiveLinkTransformRole", "S:Cam Data:LiveLinkBasicRole", "F:Cam Transform", "F:Cam Data", "F:Cam Transform", "F:Cam Data"));
	EXPECT_EQ(Pushes[4].FrameAs<FLiveLinkTransformFrameData>().Transform, Transform.Transform);
	EXPECT_EQ(Pushes[5].Frame->GetBaseData()->PropertyValues, Data.PropertyValues);

	// A short pose keeps the missing components at their defaults; the frames still go out.
	Decode(R"({"camera_transform_data":{"cameraName":"Cam","position":[7],"orientation":"x"}})");
	const auto& Short = Pushes[6].FrameAs<FLiveLinkTransformFrameData>();
	EXPECT_EQ(Short.Transform.GetTranslation(), (FVector{7.0, 0.0, 0.0}));
	EXPECT_EQ(Short.Transform.GetRotation(), FQuat());
}

TEST_F(JsonDatagram, ControllerValuesFollowTheNamesOrder)
{
	Decode(
		R"({"controller_data":{"touchpadY":-0.5,"touchpadX":0.25,"button2":1,"button1":0,"button3":1,"trigger":0.75,"touchpadPressed":1,"controllerName":"Left"}})");
	Decode(R"({"controller_data":{"controllerName":"Right","button1":1}})");
	ASSERT_THAT(
		PushOrder(), ElementsAre("S:Left Controller:LiveLinkBasicRole", "F:Left Controller", "S:Right Controller:LiveLinkBasicRole", "F:Right Controller"));
	EXPECT_THAT(ToStdVector(Pushes[0].Static->GetBaseData()->PropertyNames),
		ElementsAre(FName("button1"), FName("button2"), FName("button3"), FName("trigger"), FName("touchpadPressed"), FName("touchpadX"), FName("touchpadY")));
	EXPECT_THAT(ToStdVector(Pushes[1].Frame->GetBaseData()->PropertyValues), ElementsAre(0.0f, 1.0f, 1.0f, 0.75f, 1.0f, 0.25f, -0.5f));
	EXPECT_THAT(ToStdVector(Pushes[3].Frame->GetBaseData()->PropertyValues), ElementsAre(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(JsonDatagram, SubjectNamesAreOneCharacterPerByteAndIgnoreLetterCase)
{
	// The UTF-8 bytes of "é" arrive as two characters; the escape \u00e9 and the raw byte E9 are one.
	Decode("{\"encoder_data\":{\"cameraName\":\"\xC3\xA9\"}}");
	Decode("{\"encoder_data\":{\"cameraName\":\"\\u00e9\"}}");
	Decode("{\"encoder_data\":{\"cameraName\":\"\xE9\"}}");
	ASSERT_THAT(PushOrder(),
		ElementsAre("S:\xC3\x83\xC2\xA9 Encoders:LiveLinkCameraRole", "F:\xC3\x83\xC2\xA9 Encoders", "S:\xC3\xA9 Encoders:LiveLinkCameraRole",
			"F:\xC3\xA9 Encoders", "F:\xC3\xA9 Encoders"));

	// Same name but for letter case: one subject, frame only the second time.
	Pushes.clear();
	Decode(R"({"encoder_data":{"cameraName":"StageCam"},"distortion_data":{"cameraName":"StageCam"}})");
	Decode(R"({"encoder_data":{"cameraName":"STAGECAM"}})");
	EXPECT_THAT(PushOrder(),
		ElementsAre(
			"S:StageCam Encoders:LiveLinkCameraRole", "F:StageCam Encoders", "S:StageCam Lens:LiveLinkLensRole", "F:StageCam Lens", "F:StageCam Encoders"));
}

TEST_F(JsonDatagram, NumbersOfOtherTypesAndOddValuesAreHandled)
{
	// A numeric string and a boolean convert, as the editor's reader converts them; null does not,
	// and the default stays.
	Decode(R"({"encoder_data":{"cameraName":"A","focalLengthMapped":"35","irisMapped":true,"focusMapped":null,"timecode":"00:00:01:00"}})");
	const auto& Frame = Pushes[1].FrameAs<FLiveLinkCameraFrameData>();
	EXPECT_EQ(Frame.FocalLength, 35.0f);
	EXPECT_EQ(Frame.Aperture, 1.0f);
	EXPECT_EQ(Frame.FocusDistance, FLiveLinkCameraFrameData().FocusDistance);
	// "timecode" without "frameRate": rate 0, frame 0.
	EXPECT_EQ(Frame.MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(0), FFrameRate(0, 1)));

	// Beyond the 32-bit float range the narrowing gives infinity; array elements that give no number read 0.
	Decode(R"({"encoder_data":{"cameraName":"A","focalLengthMapped":1e300},"distortion_data":{"cameraName":"A","distortionParameters":[1,"x",[2],"3"]}})");
	EXPECT_TRUE(std::isinf(Pushes[2].FrameAs<FLiveLinkCameraFrameData>().FocalLength));
	EXPECT_THAT(ToStdVector(Pushes[4].FrameAs<FLiveLinkLensFrameData>().DistortionParameters), ElementsAre(1.0f, 0.0f, 0.0f, 3.0f));
}

// A sender's member of another type publishes what the editor's reader makes of it.
TEST_F(JsonDatagram, WrongTypedMembersPublishWhatTheEditorWould)
{
	Decode(R"({"encoder_data":{"cameraName":7,"focalLengthMapped":"35.5","irisMapped":false,"timecode":5,"frameRate":"25"},
		"camera_transform_data":{"cameraName":true,"position":["1",2,"x"],"orientation":[0,0,0,"1"],"ISO":"800","shutter":"fast","frameRate":25,"timecode":"01:00:00:00"},
		"controller_data":{"controllerName":2.5,"button1":true,"trigger":"0.75","touchpadX":[1],"frameRate":25,"timecode":"01:00:00:00"}})");
	ASSERT_THAT(PushOrder(),
		ElementsAre("S:7 Encoders:LiveLinkCameraRole", "F:7 Encoders", "S:true Transform:LiveLinkTransformRole", "S:true Data:LiveLinkBasicRole",
			"F:true Transform", "F:true Data", "S:2.5 Controller:LiveLinkBasicRole", "F:2.5 Controller"));
	const auto& Encoder = Pushes[1].FrameAs<FLiveLinkCameraFrameData>();
	EXPECT_EQ(Encoder.FocalLength, 35.5f);
	EXPECT_EQ(Encoder.Aperture, 0.0f);
	// The timecode 5 reads as the text "5": malformed, frame 0 at the rate read from "25".
	EXPECT_EQ(Encoder.MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(0), FFrameRate(25, 1)));
	EXPECT_THAT(Logged, ElementsAre("LogTemp: TC Packet 5 \n", "LogTemp: KESTO|Timecode Malformed", "LogTemp: KESTO|Got 1"));

	const auto& Transform = Pushes[4].FrameAs<FLiveLinkTransformFrameData>();
	EXPECT_EQ(Transform.Transform.GetTranslation(), (FVector{1.0, 2.0, 0.0}));
	EXPECT_EQ(Transform.Transform.GetRotation(), (FQuat{0.0, 0.0, 0.0, 1.0}));
	EXPECT_THAT(ToStdVector(Pushes[5].Frame->GetBaseData()->PropertyValues), ElementsAre(0.0f, 0.0f, 800.0f, 0.0f));
	EXPECT_THAT(ToStdVector(Pushes[7].Frame->GetBaseData()->PropertyValues), ElementsAre(1.0f, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, 0.0f));
}

// An ordinary stream leaves members out: nothing is logged for them, and the values are the
// ones an absent member leaves.
TEST_F(JsonDatagram, AbsentOptionalMembersWriteNoLogLine)
{
	Decode(R"({"encoder_data":{"focalLengthMapped":35},"camera_transform_data":{"timecode":"01:00:00:00","frameRate":25},
		"distortion_data":{"timecode":"01:00:00:00","frameRate":25},"controller_data":{"timecode":"01:00:00:00","frameRate":25}})");
	ASSERT_THAT(PushOrder(),
		ElementsAre("S: Encoders:LiveLinkCameraRole", "F: Encoders", "S: Lens:LiveLinkLensRole", "F: Lens", "S: Transform:LiveLinkTransformRole",
			"S: Data:LiveLinkBasicRole", "F: Transform", "F: Data", "S: Controller:LiveLinkBasicRole", "F: Controller"));
	EXPECT_EQ(Pushes[6].FrameAs<FLiveLinkTransformFrameData>().Transform, FTransform());
	EXPECT_TRUE(Logged.empty()) << ::testing::PrintToString(Logged);
}

TEST_F(JsonDatagram, NamesKeepTheSpellingTheyWereMadeFrom)
{
	// Names made earlier in the process with other letter case change nothing of what is published.
	const FName Earlier[] = {FName("iso"), FName("whitebalance"), FName("stagecam encoders")};
	(void)Earlier;
	Decode(R"({"encoder_data":{"cameraName":"StageCam"},"camera_transform_data":{"cameraName":"C"}})");
	EXPECT_EQ(Pushes[0].Subject, "StageCam Encoders");
	const auto& Names = Pushes[3].StaticAs<FLiveLinkBaseStaticData>().PropertyNames;
	ASSERT_EQ(Names.Num(), 4);
	EXPECT_EQ(Names[0].ToString(), FString("whiteBalance"));
	EXPECT_EQ(Names[2].ToString(), FString("ISO"));
}

TEST_F(JsonDatagram, NamesLongerThanANameCanBeAreDroppedAndCountedOnce)
{
	// " Encoders" is 9 characters: a camera name of 1014 makes a name of exactly 1023.
	const std::string Longest(MaxSubjectNameLength - 9, 'n');
	const std::string TooLong(MaxSubjectNameLength - 8, 'n');
	const std::string Huge(60000, 'h');
	ASSERT_EQ(Decode(R"({"encoder_data":{"cameraName":")" + Longest + R"("}})"), EDatagramOutcome::Json);
	ASSERT_EQ(Pushes.size(), 2u);
	EXPECT_EQ(Pushes[0].Subject.size(), static_cast<std::size_t>(MaxSubjectNameLength));

	Pushes.clear();
	Logged.clear();
	for (const std::string* Name : {&TooLong, &Huge, &TooLong})
	{
		EXPECT_EQ(
			Decode(R"({"encoder_data":{"cameraName":")" + *Name + R"("},"controller_data":{"controllerName":"Pad","frameRate":25,"timecode":"00:00:00:00"}})"),
			EDatagramOutcome::Json);
		// The other section of the same datagram is still published; the refused one is counted apart.
		EXPECT_EQ(LastTally.Published, 1);
		EXPECT_EQ(LastTally.Refused[static_cast<std::size_t>(EDropReason::NameTooLong)], 1);
	}
	EXPECT_THAT(PushOrder(), ElementsAre("S:Pad Controller:LiveLinkBasicRole", "F:Pad Controller", "F:Pad Controller", "F:Pad Controller"));
	EXPECT_THAT(Logged, ElementsAre("ModuleLog: Subject names longer than 1023 characters are dropped"));
	// With nothing else in it, the datagram itself is dropped for the name.
	EXPECT_EQ(Decode(R"({"encoder_data":{"cameraName":")" + TooLong + R"("}})"), EDatagramOutcome::NameTooLong);
	EXPECT_TRUE(FName(StandInText::FromUtf8(TooLong + " Encoders"), FNAME_Find).IsNone());

	// The lens record's subject name has no suffix: the same limit on the name itself.
	std::vector<std::string> Fields(LensRecordFieldCount, "1");
	Fields[0] = "\xF3";
	Fields[1] = std::string(MaxSubjectNameLength + 1, 'L');
	std::string Record;
	for (const std::string& Field : Fields) { Record += Field + ","; }
	EXPECT_EQ(Decode(Record), EDatagramOutcome::NameTooLong) << "a lens record that published nothing is not a decoded one";
	EXPECT_EQ(Pushes.size(), 4u);
}

TEST_F(JsonDatagram, ASourcePublishesAtMostItsBoundOfSubjects)
{
	for (int32 I = 0; I < FSubjectAdmission::MaxSubjects - 1; ++I) { Decode(R"({"encoder_data":{"cameraName":"C)" + std::to_string(I) + R"("}})"); }
	ASSERT_EQ(Admission.NumSubjects(), FSubjectAdmission::MaxSubjects - 1);
	Logged.clear();
	Pushes.clear();
	// One place left: the transform section needs two, so it is refused whole; an encoder fits.
	// Every subject was heard just now, so none gives its place.
	EXPECT_EQ(Decode(R"({"camera_transform_data":{"cameraName":"Late"}})"), EDatagramOutcome::TooManySubjects);
	EXPECT_EQ(Decode(R"({"encoder_data":{"cameraName":"Last"}})"), EDatagramOutcome::Json);
	EXPECT_EQ(Decode(R"({"encoder_data":{"cameraName":"Beyond"}})"), EDatagramOutcome::TooManySubjects);
	EXPECT_EQ(Decode(R"({"encoder_data":{"cameraName":"c0"}})"), EDatagramOutcome::Json); // known, in another spelling
	EXPECT_THAT(PushOrder(), ElementsAre("S:Last Encoders:LiveLinkCameraRole", "F:Last Encoders", "F:C0 Encoders"));
	EXPECT_EQ(Admission.NumSubjects(), FSubjectAdmission::MaxSubjects);
	EXPECT_TRUE(FName(FString("Beyond Encoders"), FNAME_Find).IsNone()) << "a refused name never enters the name table";
	EXPECT_THAT(Logged,
		ElementsAre("ModuleLog: This source publishes 4096 subjects already, each heard within 10 seconds; datagrams naming further "
					"subjects are dropped until one falls silent"));
}

TEST_F(JsonDatagram, ValuesStrictJsonRefusesAreTakenAsTheEditorTakesThem)
{
	struct FCase
	{
		const char* What;
		std::string Datagram;
		std::string Subject;
	};
	const FCase Cases[] = {
		{"a number beyond the double range nobody reads", R"({"encoder_data":{"cameraName":"A","focusRaw":1e400}})", "A Encoders"},
		{"a negative one", R"({"encoder_data":{"cameraName":"A","focusRaw":-1E+999}})", "A Encoders"},
		{"an integer beyond 64 bits", R"({"encoder_data":{"cameraName":"B","focusRaw":123456789012345678901234567890}})", "B Encoders"},
		{"a lone high surrogate", R"({"encoder_data":{"cameraName":"\ud800"}})", "\xEF\xBF\xBD Encoders"},
		{"a lone low surrogate", R"({"encoder_data":{"cameraName":"x\udc00y"}})", "x\xEF\xBF\xBDy Encoders"},
		{"a pair stays one character", R"({"encoder_data":{"cameraName":"\ud83c\udfa5"}})", "\xF0\x9F\x8E\xA5 Encoders"},
		{"such text inside a string is left alone", R"({"encoder_data":{"cameraName":"1e400","focusRaw":1e400}})", "1e400 Encoders"},
	};
	for (const FCase& Case : Cases)
	{
		Pushes.clear();
		EXPECT_EQ(Decode(Case.Datagram), EDatagramOutcome::Json) << Case.What;
		ASSERT_FALSE(Pushes.empty()) << Case.What;
		EXPECT_EQ(Pushes.back().Subject, Case.Subject) << Case.What;
	}

	// Read where it matters, beyond the range becomes infinity in a 32-bit field; a big integer
	// its nearest value.
	Pushes.clear();
	Decode(R"({"encoder_data":{"cameraName":"A","focalLengthMapped":1e400,"irisMapped":-1e400,"focusMapped":100000000000000000000000}})");
	const auto& Frame = Pushes.back().FrameAs<FLiveLinkCameraFrameData>();
	EXPECT_EQ(Frame.FocalLength, std::numeric_limits<float>::infinity());
	EXPECT_EQ(Frame.Aperture, -std::numeric_limits<float>::infinity());
	EXPECT_EQ(Frame.FocusDistance, 1e23f);

	// Still strict otherwise.
	for (const char* Bad : {R"({"a":01})", R"({"a":1.})", R"({"a":"\uZZZZ"})", R"({"a":1e400)", R"({"a":"\ud800)"})
	{
		EXPECT_EQ(Decode(Bad), EDatagramOutcome::NotJson) << Bad;
	}
}

TEST_F(JsonDatagram, HostileDatagramsAreDroppedWithoutHarm)
{
	// Nesting far deeper than any parser stack, and the largest datagram of random bytes.
	EXPECT_EQ(Decode(std::string(65507, '[')), EDatagramOutcome::NotJson);
	std::string Deep = "{\"encoder_data\":";
	for (int I = 0; I < 20000; ++I) { Deep += "{\"a\":"; }
	EXPECT_EQ(Decode(Deep), EDatagramOutcome::NotJson);

	std::mt19937 Random(7);
	std::string Noise(65507, '\0');
	for (char& C : Noise)
	{
		C = static_cast<char>(Random() % 256);
		if (static_cast<uint8>(C) == LensRecordMarker) { C = 'x'; }
	}
	EXPECT_EQ(Decode(Noise), EDatagramOutcome::NotJson);

	// A big but valid document still decodes.
	std::string Big = R"({"distortion_data":{"cameraName":"A","distortionParameters":[)";
	for (int I = 0; I < 10000; ++I) { Big += (I ? ",1.5" : "1.5"); }
	Big += "]}}";
	ASSERT_EQ(Decode(Big), EDatagramOutcome::Json);
	EXPECT_EQ(Pushes.back().FrameAs<FLiveLinkLensFrameData>().DistortionParameters.Num(), 10000);
}

TEST_F(JsonDatagram, TheMarkerByteAnywhereSendsTheDatagramDownTheLensPath)
{
	// Valid JSON, but a 0xF3 inside a string value makes it a (far too short) lens record.
	EXPECT_EQ(Decode("{\"encoder_data\":{\"cameraName\":\"\xF3\"}}"), EDatagramOutcome::ShortLensRecord);
	EXPECT_EQ(Decode("{\"encoder_data\":{\"cameraName\":\"A\"}}\xF3"), EDatagramOutcome::ShortLensRecord);
	EXPECT_EQ(Decode(std::string_view("", 0)), EDatagramOutcome::NotJson);
	EXPECT_TRUE(Pushes.empty());
	EXPECT_EQ(WidenDatagram(TConstArrayView<uint8>()).Len(), 0);
	const uint8 Bytes[] = {0x41, 0x00, 0xF3, 0xFF};
	EXPECT_EQ(WidenDatagram(Bytes), FString(4, u"A\0\u00F3\u00FF"));

	// The widening pass tells the marker wherever it is, in blocks and in the rest.
	for (std::size_t Length : {1u, 15u, 16u, 17u, 40u})
	{
		std::vector<uint8> Plain(Length, 'x');
		bool bMarker = true;
		EXPECT_EQ(WidenDatagram(ByteView(Plain), &bMarker).Len(), static_cast<int32>(Length));
		EXPECT_FALSE(bMarker) << Length;
		for (std::size_t At = 0; At < Length; ++At)
		{
			std::vector<uint8> Marked = Plain;
			Marked[At] = LensRecordMarker;
			const FString Text = WidenDatagram(ByteView(Marked), &bMarker);
			EXPECT_TRUE(bMarker) << Length << " " << At;
			EXPECT_EQ(Text[static_cast<int32>(At)], u'\u00F3') << Length << " " << At;
		}
	}
}
