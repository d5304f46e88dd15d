#include "Host/Output/JsonLines.h"

#include "StandIn/HeldPlatformTime.h"
#include "StandIn/HostLiveLinkClient.h"

#include <gtest/gtest.h>

#include <limits>
#include <simdjson.h>
#include <cmath>

namespace
{
	std::string Float(float Value)
	{
		std::string Out;
		JsonLines::AppendFloat(Out, Value);
		return Out;
	}
	std::string Double(double Value)
	{
		std::string Out;
		JsonLines::AppendDouble(Out, Value);
		return Out;
	}
	std::string Text(const FString& Value)
	{
		std::string Out;
		JsonLines::AppendString(Out, Value);
		return Out;
	}

	// Captures the lines a client's pushes turn into, in push order.
	struct FCapture
	{
		FHostLiveLinkClient Client;
		std::vector<std::string> Lines;
		FCapture()
		{
			Client.AddListener([this](const FLiveLinkPushEvent& Event) { Lines.push_back(JsonLines::PushEventLine(Event)); });
		}
	};
}

TEST(JsonLinesNumbers, ShortestRoundTripAndNonFinite)
{
	constexpr float FloatInf = std::numeric_limits<float>::infinity();
	constexpr double DoubleInf = std::numeric_limits<double>::infinity();
	const struct
	{
		std::string Got;
		const char* Expected;
	} Cases[] = {
		{Float(2.8f), "2.8"}, // not 2.799999952316284
		{Float(0.1f), "0.1"},
		{Float(35.0f), "35"},
		{Float(-1.0f), "-1"},
		{Float(1.777778f), "1.777778"},
		{Float(16777217.0f), "16777216"}, // the float nearest to it
		{Float(1e-7f), "1e-07"},
		{Float(100000.0f), "1e+05"}, // to_chars takes the shorter of the two notations
		{Float(FloatInf), "\"inf\""},
		{Float(-FloatInf), "\"-inf\""},
		{Float(std::numeric_limits<float>::quiet_NaN()), "\"nan\""},
		{Double(0.1), "0.1"},
		{Double(double(2.8f)), "2.799999952316284"}, // a 64-bit member keeps every digit it holds
		{Double(35.0 * 3840.0 / 26.4), "5090.909090909091"},
		{Double(16777217.0), "16777217"},
		{Double(-DoubleInf), "\"-inf\""},
		{Double(std::numeric_limits<double>::quiet_NaN()), "\"nan\""},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Case.Got, Case.Expected); }
}

TEST(JsonLinesNumbers, EveryFloatIsARealNumberThatReadsBackTheSame)
{
	// Each written as a 32-bit value and as the 64-bit value a 32-bit field widens to.
	const float Cases[] = {1e20f, 1e19f, 1.5e17f, 9007199254740992.0f, 16777216.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
		std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min() / 3, 0.0f, -0.0f, 35.0f, 2.8f};
	simdjson::dom::parser Parser;
	for (const float Value : Cases)
	{
		for (const std::string& Text : {Float(Value), Double(Value)})
		{
			const std::string Line = "{\"v\":" + Text + "}";
			simdjson::dom::element Element;
			ASSERT_EQ(Parser.parse(Line).get(Element), simdjson::SUCCESS) << Line;
			const simdjson::dom::element Number = Element["v"];
			double Read = 0;
			if (Number.is_double()) { Read = double(Number); }
			else if (Number.is_int64()) { Read = double(int64_t(Number)); }
			else { ADD_FAILURE() << Line << " is not a number simdjson reads as such"; }
			// A digits-only text is only kept where every reader gets the number exactly.
			if (!Number.is_double()) { EXPECT_LT(std::fabs(Read), 9007199254740992.0) << Line; }
			EXPECT_EQ(static_cast<float>(Read), Value) << Line;
			EXPECT_EQ(std::signbit(static_cast<float>(Read)), std::signbit(Value)) << Line;
		}
	}
	EXPECT_EQ(Float(1e20f), "1e+20");
	EXPECT_EQ(Double(double(1e20f)), "1.0000000200408773e+20");
	EXPECT_EQ(Float(-0.0f), "-0.0");
}

TEST(JsonLinesText, ControlsOfBothKindsAreEscaped)
{
	EXPECT_EQ(Text(FString(u"\u001b]0;x\u0007\u0085\u009b\u007f")), "\"\\u001b]0;x\\u0007\\u0085\\u009b\\u007f\"");
	EXPECT_EQ(Text(FString(u"\u00a0\u00e9")), "\"\xC2\xA0\xC3\xA9\"") << "U+00A0 and above are text";
}

// Characters that hide or reorder text are escaped: the line stays valid JSON, shows them by number
// and reads back to the same value; a character beyond U+FFFF as its surrogate pair.
TEST(JsonLinesText, InvisibleCharactersAreEscapedAndKeepTheirValue)
{
	const std::u16string Name = u"Cam\u202E\u2028\u061C\u00AD\uFE0F\U000E0041A";
	const std::string Line = "{\"v\":" + Text(FString(Name.c_str())) + "}";
	EXPECT_EQ(Line, "{\"v\":\"Cam\\u202e\\u2028\\u061c\\u00ad\\ufe0f\\udb40\\udc41A\"}");
	simdjson::dom::parser Parser;
	simdjson::dom::element Element;
	ASSERT_EQ(Parser.parse(Line).get(Element), simdjson::SUCCESS) << Line;
	EXPECT_EQ(std::string(Element["v"].get_string().value()), "Cam\u202E\u2028\u061C\u00AD\uFE0F\U000E0041A");
}

TEST(JsonLinesText, Utf8WithEscapes)
{
	// Bytes C3 A9 arrive as two characters, each written as its own UTF-8 sequence.
	EXPECT_EQ(Text(FString(u"\u00C3\u00A9")), "\"\xC3\x83\xC2\xA9\"");
	EXPECT_EQ(Text(FString("say \"hi\"\\")), "\"say \\\"hi\\\"\\\\\"");
	EXPECT_EQ(Text(FString(u"a\nb\u0001\u001F\u007F")), "\"a\\u000ab\\u0001\\u001f\\u007f\"");
	// A lone surrogate has no UTF-8 form; the line stays valid UTF-8.
	const TCHAR LoneSurrogate[] = {0xD800, 0};
	EXPECT_EQ(Text(FString(LoneSurrogate)), "\"\xEF\xBF\xBD\"");
}

TEST(JsonLinesEvents, EveryMemberOfEachStructType)
{
	// Frames take the platform clock as their world time when they are made; everything not set
	// below keeps the engine's defaults.
	const FHeldPlatformTime Clock(12.5);
	FCapture Capture;
	const FGuid Source{1, 2, 3, 4};
	const FLiveLinkSubjectKey LensKey(Source, FName(FString(u"Cam\u00C3\u00A9")));

	FLiveLinkStaticDataStruct LensStatic(FLiveLinkLensStaticData::StaticStruct());
	auto* Lens = LensStatic.Cast<FLiveLinkLensStaticData>();
	Lens->bIsLocationSupported = false;
	Lens->FilmBackWidth = 26.4f;
	Lens->FilmBackHeight = 14.85f;
	Lens->LensModel = FName("spherical");
	Lens->PropertyNames = {FName("K1"), FName("Cx")};
	Capture.Client.PushSubjectStaticData_AnyThread(LensKey, ULiveLinkLensRole::StaticClass(), std::move(LensStatic));

	FLiveLinkFrameDataStruct LensFrame(FLiveLinkLensFrameData::StaticStruct());
	auto* LensData = LensFrame.Cast<FLiveLinkLensFrameData>();
	LensData->MetaData.SceneTime = FQualifiedFrameTime(FFrameTime(900000), FFrameRate(25, 1));
	LensData->PropertyValues = {-0.05f, 0.5f};
	LensData->FocalLength = 35.0f;
	LensData->FocusDistance = 250.0f;
	LensData->DistortionParameters = {0.1f, -0.2f, 0.3f};
	LensData->FxFy = FVector2D{35.0 * 3840.0 / 26.4, 35.0 * 2160.0 / 14.85};
	Capture.Client.PushSubjectFrameData_AnyThread(LensKey, std::move(LensFrame));

	const FLiveLinkSubjectKey DataKey(Source, FName("Cam Data"));
	FLiveLinkStaticDataStruct BaseStatic(FLiveLinkBaseStaticData::StaticStruct());
	BaseStatic.GetBaseData()->PropertyNames = {FName("whiteBalance"), FName("ISO")};
	Capture.Client.PushSubjectStaticData_AnyThread(DataKey, ULiveLinkBasicRole::StaticClass(), std::move(BaseStatic));
	FLiveLinkFrameDataStruct BaseFrame(FLiveLinkBaseFrameData::StaticStruct());
	BaseFrame.GetBaseData()->PropertyValues = {5600.0f, 800.0f};
	BaseFrame.GetBaseData()->MetaData.SceneTime = FQualifiedFrameTime(FFrameTime(17982), FFrameRate(30000, 1001));
	Capture.Client.PushSubjectFrameData_AnyThread(DataKey, std::move(BaseFrame));

	const FLiveLinkSubjectKey TransformKey(Source, FName("Cam Transform"));
	FLiveLinkStaticDataStruct TransformStatic(FLiveLinkTransformStaticData::StaticStruct());
	TransformStatic.Cast<FLiveLinkTransformStaticData>()->bIsScaleSupported = false;
	Capture.Client.PushSubjectStaticData_AnyThread(TransformKey, ULiveLinkTransformRole::StaticClass(), std::move(TransformStatic));
	FLiveLinkFrameDataStruct TransformFrame(FLiveLinkTransformFrameData::StaticStruct());
	TransformFrame.Cast<FLiveLinkTransformFrameData>()->Transform.SetTranslation(FVector{1.5, -2.0, 0.1});
	TransformFrame.Cast<FLiveLinkTransformFrameData>()->Transform.SetRotation(FQuat{0.0, 0.0, 0.5, 0.8660254037844386});
	Capture.Client.PushSubjectFrameData_AnyThread(TransformKey, std::move(TransformFrame));

	const FLiveLinkSubjectKey CameraKey(Source, FName("Cam Encoders"));
	FLiveLinkStaticDataStruct CameraStatic(FLiveLinkCameraStaticData::StaticStruct());
	Capture.Client.PushSubjectStaticData_AnyThread(CameraKey, ULiveLinkCameraRole::StaticClass(), std::move(CameraStatic));
	FLiveLinkFrameDataStruct CameraFrame(FLiveLinkCameraFrameData::StaticStruct());
	CameraFrame.Cast<FLiveLinkCameraFrameData>()->ProjectionMode = ELiveLinkCameraProjectionMode::Orthographic;
	Capture.Client.PushSubjectFrameData_AnyThread(CameraKey, std::move(CameraFrame));

	const std::vector<std::string> Expected = {
		"{\"event\":\"static\",\"subject\":\"Cam\xC3\x83\xC2\xA9\",\"role\":\"LiveLinkLensRole\",\"data\":{\"PropertyNames\":[\"K1\",\"Cx\"],"
		"\"bIsLocationSupported\":false,\"bIsRotationSupported\":true,\"bIsScaleSupported\":false,\"bIsFieldOfViewSupported\":false,"
		"\"bIsAspectRatioSupported\":false,\"bIsFocalLengthSupported\":false,\"bIsProjectionModeSupported\":false,\"FilmBackWidth\":26.4,"
		"\"FilmBackHeight\":14.85,\"bIsApertureSupported\":false,\"bIsFocusDistanceSupported\":false,\"LensModel\":\"spherical\"}}",
		"{\"event\":\"frame\",\"subject\":\"Cam\xC3\x83\xC2\xA9\",\"arrival\":null,\"timecode\":\"10:00:00:00\",\"data\":{\"SceneTime\":{\"Frame\":900000,"
		"\"SubFrame\":0,\"Rate\":[25,1]},"
		"\"PropertyValues\":[-0.05,0.5],\"WorldTime\":12.5,\"Transform\":{\"Translation\":[0,0,0],\"Rotation\":[0,0,0,1],\"Scale\":[1,1,1]},"
		"\"FieldOfView\":90,\"AspectRatio\":1.777778,\"FocalLength\":35,\"Aperture\":2.8,\"FocusDistance\":250,\"ProjectionMode\":\"Perspective\","
		"\"DistortionParameters\":[0.1,-0.2,0.3],\"FxFy\":[5090.909090909091,5090.909090909091],\"PrincipalPoint\":[0.5,0.5]}}",
		"{\"event\":\"static\",\"subject\":\"Cam Data\",\"role\":\"LiveLinkBasicRole\",\"data\":{\"PropertyNames\":[\"whiteBalance\",\"ISO\"]}}",
		"{\"event\":\"frame\",\"subject\":\"Cam "
		"Data\",\"arrival\":null,\"timecode\":\"00:10:00;00\",\"data\":{\"SceneTime\":{\"Frame\":17982,\"SubFrame\":0,\"Rate\":[30000,1001]},"
		"\"PropertyValues\":[5600,800],\"WorldTime\":12.5}}",
		"{\"event\":\"static\",\"subject\":\"Cam Transform\",\"role\":\"LiveLinkTransformRole\",\"data\":{\"PropertyNames\":[],"
		"\"bIsLocationSupported\":true,\"bIsRotationSupported\":true,\"bIsScaleSupported\":false}}",
		"{\"event\":\"frame\",\"subject\":\"Cam "
		"Transform\",\"arrival\":null,\"timecode\":\"00:00:00:00\",\"data\":{\"SceneTime\":{\"Frame\":0,\"SubFrame\":0,\"Rate\":[24,1]},"
		"\"PropertyValues\":[],\"WorldTime\":12.5,\"Transform\":{\"Translation\":[1.5,-2,0.1],\"Rotation\":[0,0,0.5,0.8660254037844386],\"Scale\":[1,1,1]}}}",
		"{\"event\":\"static\",\"subject\":\"Cam Encoders\",\"role\":\"LiveLinkCameraRole\",\"data\":{\"PropertyNames\":[],"
		"\"bIsLocationSupported\":true,\"bIsRotationSupported\":true,\"bIsScaleSupported\":false,\"bIsFieldOfViewSupported\":false,"
		"\"bIsAspectRatioSupported\":false,\"bIsFocalLengthSupported\":false,\"bIsProjectionModeSupported\":false,\"FilmBackWidth\":-1,"
		"\"FilmBackHeight\":-1,\"bIsApertureSupported\":false,\"bIsFocusDistanceSupported\":false}}",
		"{\"event\":\"frame\",\"subject\":\"Cam "
		"Encoders\",\"arrival\":null,\"timecode\":\"00:00:00:00\",\"data\":{\"SceneTime\":{\"Frame\":0,\"SubFrame\":0,\"Rate\":[24,1]},"
		"\"PropertyValues\":[],\"WorldTime\":12.5,\"Transform\":{\"Translation\":[0,0,0],\"Rotation\":[0,0,0,1],\"Scale\":[1,1,1]},"
		"\"FieldOfView\":90,\"AspectRatio\":1.777778,\"FocalLength\":50,\"Aperture\":2.8,\"FocusDistance\":1e+05,\"ProjectionMode\":\"Orthographic\"}}",
	};
	ASSERT_EQ(Capture.Lines.size(), Expected.size());
	for (std::size_t I = 0; I < Expected.size(); ++I) { EXPECT_EQ(Capture.Lines[I], Expected[I]) << "line " << I; }
}

TEST(JsonLinesEvents, ArrivalAndPropertyNamesWhenAsked)
{
	FHostLiveLinkClient Client;
	std::vector<std::string> Lines;
	JsonLines::FFrameLineOptions Options;
	Options.bPropertyNames = true;
	// 2026-05-04 10:00:00.123456 UTC
	Options.Arrival = std::chrono::system_clock::time_point(std::chrono::microseconds(1777888800123456));
	Client.AddListener([&](const FLiveLinkPushEvent& Event) { Lines.push_back(JsonLines::PushEventLine(Event, Options)); });
	const FLiveLinkSubjectKey Key(FGuid{1, 2, 3, 4}, FName("Pad Controller"));

	// A frame before any static data: the names are known to be none yet.
	FLiveLinkFrameDataStruct Early(FLiveLinkBaseFrameData::StaticStruct());
	Early.GetBaseData()->PropertyValues = {1.0f};
	Client.PushSubjectFrameData_AnyThread(Key, std::move(Early));

	FLiveLinkStaticDataStruct Static(FLiveLinkBaseStaticData::StaticStruct());
	Static.GetBaseData()->PropertyNames = {FName("button1"), FName("say \"hi\"")};
	Client.PushSubjectStaticData_AnyThread(Key, ULiveLinkBasicRole::StaticClass(), std::move(Static));
	FLiveLinkFrameDataStruct Frame(FLiveLinkBaseFrameData::StaticStruct());
	Frame.GetBaseData()->PropertyValues = {0.0f, 1.0f};
	Client.PushSubjectFrameData_AnyThread(Key, std::move(Frame));

	ASSERT_EQ(Lines.size(), 3u);
	EXPECT_NE(Lines[0].find("\"arrival\":\"2026-05-04T10:00:00.123456Z\""), std::string::npos) << Lines[0];
	EXPECT_NE(Lines[0].find("\"PropertyNames\":[],\"PropertyValues\":[1]"), std::string::npos) << Lines[0];
	// The static line is as it always was; names sit beside the values only in frames.
	EXPECT_EQ(Lines[1].find("arrival"), std::string::npos) << Lines[1];
	EXPECT_NE(Lines[2].find("\"PropertyNames\":[\"button1\",\"say \\\"hi\\\"\"],\"PropertyValues\":[0,1]"), std::string::npos) << Lines[2];
}

TEST(JsonLinesTime, WallClockText)
{
	using namespace std::chrono;
	const struct
	{
		system_clock::time_point Time;
		const char* Expected;
	} Cases[] = {
		{system_clock::time_point(), "1970-01-01T00:00:00.000000Z"}, {system_clock::time_point(microseconds(1777888800123456)), "2026-05-04T10:00:00.123456Z"},
		{system_clock::time_point(microseconds(-1)), "1969-12-31T23:59:59.999999Z"}, // before the epoch: still a valid time
	};
	for (const auto& Case : Cases) { EXPECT_EQ(JsonLines::FormatWallClock(Case.Time), Case.Expected); }
}
