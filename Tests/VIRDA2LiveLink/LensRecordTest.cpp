/*
 * Tests the lens-record path: ParseLensRecord splits a datagram's text on commas, drops empty
 * fields and reads the rest by position into an FLensRecord, and DecodeDatagram publishes each
 * record to a LiveLink client as static data followed by a frame. BaseFields builds a well-formed
 * 41-field record and BaseRecord the record it must parse to, so each parse case edits both and
 * compares. The publishing fixture shares one client, one source GUID and one Published set across
 * every decode in a test, so decode order matters: static data is pushed once per subject name
 * until Published is emptied. The hostile cases check that any input either decodes or is reported
 * as short.
 */
#include "Decoding/LensRecord.h"

#include "Decoding/DatagramDecoder.h"
#include "Editor/HelvaneSubjectSettings.h"
#include "Logging/LogMacros.h"
#include "StandIn/HostLiveLinkClient.h"
#include "SceneTimes.h"
#include "StandIn/TextConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
	// Expected value for fields that overflow float range.
	constexpr float Inf = std::numeric_limits<float>::infinity();

	// The 41 fields of a well-formed record. Lens value i is written as "i.25" so that every
	// position can be told apart; field 0 carries the marker byte.
	std::vector<std::string> BaseFields()
	{
		// Fields 1 to 4 are name, focus distance, aperture and focal length; the lens values then
		// fill fields 5 to 33, which puts the timecode at field 34 and the frame rate at field 36.
		std::vector<std::string> Fields = {"\xF3", "Cam A", "2500", "2.8", "35"};
		for (int Index = 0; Index < LensValueCount; ++Index) { Fields.push_back(std::to_string(Index) + ".25"); }
		// Field 35 is "1" and the four "unused" fields pad the count to 41; ExpectRecord compares
		// neither of them.
		for (const char* Tail : {"01:02:03:04", "1", "25", "unused", "unused", "unused", "unused"}) { Fields.push_back(Tail); }
		return Fields;
	}

	// Commas go only between fields, so an empty field becomes two adjacent commas and an empty
	// first or last field a leading or trailing comma.
	std::string Join(const std::vector<std::string>& Fields)
	{
		std::string Bytes;
		for (std::size_t Index = 0; Index < Fields.size(); ++Index)
		{
			if (Index > 0) { Bytes += ','; }
			Bytes += Fields[Index];
		}
		return Bytes;
	}

	// Expected strings are widened by the same function that turns datagram bytes into text, so
	// bytes such as the marker compare equal with what the parser keeps.
	FString Text(const std::string& Bytes)
	{
		return WidenDatagram(TConstArrayView<uint8>(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size())));
	}

	// Aperture is a double narrowed to float because the parser reads numbers as double and then
	// narrows them, and 2.8 as float differs from that result only if the rounding differs.
	FLensRecord BaseRecord()
	{
		FLensRecord Record;
		Record.SubjectName = Text("Cam A");
		Record.FocusDistance = 2500.0f;
		Record.Aperture = static_cast<float>(2.8);
		Record.FocalLength = 35.0f;
		// Lens value i is i + 0.25, matching the "i.25" text BaseFields writes.
		for (int Index = 0; Index < LensValueCount; ++Index) { Record.LensValues[static_cast<std::size_t>(Index)] = static_cast<float>(Index) + 0.25f; }
		Record.Timecode = Text("01:02:03:04");
		Record.FrameRate = 25.0f;
		return Record;
	}

	void ExpectRecord(const FLensRecord& Actual, const FLensRecord& Expected)
	{
		EXPECT_EQ(Actual.SubjectName, Expected.SubjectName);
		EXPECT_EQ(Actual.FocusDistance, Expected.FocusDistance);
		EXPECT_EQ(Actual.Aperture, Expected.Aperture);
		EXPECT_EQ(Actual.FocalLength, Expected.FocalLength);
		EXPECT_EQ(Actual.LensValues, Expected.LensValues);
		EXPECT_EQ(Actual.Timecode, Expected.Timecode);
		EXPECT_EQ(Actual.FrameRate, Expected.FrameRate);
	}

	struct FRecordCase
	{
		const char* Name;
		// Applied to a fresh copy of BaseFields before Join; edits may change the field count.
		std::function<void(std::vector<std::string>&)> EditFields;
		// Empty: the record must be refused as short.
		std::function<void(FLensRecord&)> EditExpected;
	};
}

TEST(LensRecordParse, SplitsAndReadsFieldsByPosition)
{
	const auto Same = [](FLensRecord&) {};
	const std::vector<FRecordCase> Cases = {
		{"exactly 41 fields", [](auto&) {}, Same},
		{"50 fields: 41 to 49 ignored", [](auto& F) { F.insert(F.end(), 9, "999"); }, Same},
		{"empty fields at the start, inside and at the end are dropped",
			[](auto& F) {
				F.insert(F.begin() + 10, "");
				F.insert(F.begin(), "");
				F.push_back("");
				F.push_back("");
			},
			Same},
		{"41 positions with one empty is short", [](auto& F) { F[20] = ""; }, nullptr},
		{"40 fields is short", [](auto& F) { F.pop_back(); }, nullptr},
		{"no commas at all is short",
			[](auto& F) {
				// The literal is split so the hex escape ends at F3; otherwise the following 'C'
				// would be read as a further hex digit.
				F = {"\xF3"
					 "Cam A 2500 2.8 35"};
			},
			nullptr},
		{"empty subject name: the focus text becomes the name and everything moves down",
			[](auto& F) {
				// Dropping the empty name shifts every later field down by one, and the pushed
				// "extra" keeps the total at 41: "2500" becomes the name, "2.8" the focus, "35"
				// the aperture, "0.25" the focal length, and lens value i reads "(i+1).25".
				F[1] = "";
				F.push_back("extra");
			},
			[](FLensRecord& R) {
				R.SubjectName = Text("2500");
				R.FocusDistance = static_cast<float>(2.8);
				R.Aperture = 35.0f;
				R.FocalLength = 0.25f;
				for (int Index = 0; Index < LensValueCount - 1; ++Index) { R.LensValues[static_cast<std::size_t>(Index)] = static_cast<float>(Index) + 1.25f; }
				R.LensValues[28] = 1.0f; // the timecode text, read as a number
				R.Timecode = Text("1");
				R.FrameRate = 0.0f; // "unused"
			}},
		{"decimal comma splits the aperture in two", [](auto& F) { F[3] = "2,8"; },
			[](FLensRecord& R) {
				// "2,8" becomes two fields, "2" and "8", shifting everything after them up by one:
				// lens value 0 reads "35", lens value i reads "(i-1).25", the timecode takes
				// "28.25" and the frame rate takes the "1" from field 35; the 42nd field is
				// ignored.
				R.Aperture = 2.0f;
				R.FocalLength = 8.0f;
				R.LensValues[0] = 35.0f;
				for (int Index = 1; Index < LensValueCount; ++Index) { R.LensValues[static_cast<std::size_t>(Index)] = static_cast<float>(Index) - 0.75f; }
				R.Timecode = Text("28.25");
				R.FrameRate = 1.0f;
			}},
		{"white space only keeps its place and reads 0", [](auto& F) { F[3] = " \t "; }, [](FLensRecord& R) { R.Aperture = 0.0f; }},
		{"subject name keeps outer blanks", [](auto& F) { F[1] = "  Cam A \t"; }, [](FLensRecord& R) { R.SubjectName = Text("  Cam A \t"); }},
		{"subject name of white space only", [](auto& F) { F[1] = " "; }, [](FLensRecord& R) { R.SubjectName = Text(" "); }},
		{"marker before the focus digits reads 0",
			[](auto& F) {
				// With the marker first the number reader finds no digit at the start and gives 0;
				// after the digits it just ends the number.
				F[2] = "\xF3"
					   "2500";
			},
			[](FLensRecord& R) { R.FocusDistance = 0.0f; }},
		{"marker after the focus digits changes nothing", [](auto& F) { F[2] = "2500\xF3"; }, Same},
		{"marker stays in text fields",
			[](auto& F) {
				F[1] = "Cam\xF3";
				F[34] = "01:02:03:04\xF3";
			},
			[](FLensRecord& R) {
				R.SubjectName = Text("Cam\xF3");
				R.Timecode = Text("01:02:03:04\xF3");
			}},
		{"frame rate with a fraction", [](auto& F) { F[36] = "29.97"; }, [](FLensRecord& R) { R.FrameRate = static_cast<float>(29.97); }},
	};
	// Every case starts from unedited BaseFields, so cases do not affect one another.
	for (const FRecordCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		std::vector<std::string> Fields = BaseFields();
		Case.EditFields(Fields);
		const std::optional<FLensRecord> Record = ParseLensRecord(Text(Join(Fields)));
		// A null EditExpected marks a case that must parse to nothing.
		if (!Case.EditExpected)
		{
			EXPECT_FALSE(Record.has_value());
			continue;
		}
		// ASSERT returns from the whole test, so a missing record here also skips the cases after
		// it.
		ASSERT_TRUE(Record.has_value());
		FLensRecord Expected = BaseRecord();
		Case.EditExpected(Expected);
		ExpectRecord(*Record, Expected);
	}
}

// Every case replaces only the aperture, field 3, and the focal length check confirms that
// whatever the reader stops at, the next field is still read from its own position.
TEST(LensRecordParse, ReadsNumbersAsTheRuntimeDoesThenNarrows)
{
	struct FNumberCase
	{
		std::string Field;
		float Expected;
	};
	const std::vector<FNumberCase> Cases = {
		{"2.8", static_cast<float>(2.8)},
		{" \t\n-2.5", -2.5f},
		{"+3", 3.0f},
		{"0001", 1.0f},
		{"1e3", 1000.0f},
		{"1E-2", static_cast<float>(0.01)},
		{"2.5e+2xyz", 250.0f},
		{".5", 0.5f},
		{"5.", 5.0f},
		{"5.e2", 500.0f},
		{".5E1", 5.0f},
		{"12abc", 12.0f},
		{"1.2.3", static_cast<float>(1.2)},
		{"1e5.5", 1e5f},
		// An exponent marker without digits ends the number before it.
		{"1e", 1.0f},
		{"1e+", 1.0f},
		{"7e-x", 7.0f},
		// Nothing that is not a decimal number.
		{".", 0.0f},
		{"-.e1", 0.0f},
		{"- 5", 0.0f},
		{"--5", 0.0f},
		{"+-5", 0.0f},
		{"abc", 0.0f},
		{"0x10", 0.0f},
		{"0X1p4", 0.0f},
		{"inf", 0.0f},
		{"-infinity", 0.0f},
		{"nan", 0.0f},
		{"NAN(1)", 0.0f},
		{"\xF3"
		 "5",
			0.0f},
		{"5\xF3", 5.0f},
		// Range: float overflow and double overflow both give infinities, underflow 0.
		{"3.4028235e38", std::numeric_limits<float>::max()},
		{"1e39", Inf},
		{"-1e39", -Inf},
		{"1e400", Inf},
		{"-1e400", -Inf},
		{"1e99999999999999999999", Inf},
		{"1e-40", static_cast<float>(1e-40)},
		{"1e-50", 0.0f},
		{"1e-400", 0.0f},
		{"1e-99999999999999999999", 0.0f},
		{"1e0000000000000000000000005", 1e5f},
		// Read as a double first: this lands exactly between two floats after the first rounding
		// and goes to the even one, where a direct float reading would round up.
		{"1.0000000596046447753906250001", 1.0f},
		// Thousands of digits are still read exactly.
		{"1" + std::string(5000, '0'), Inf},
		{"0." + std::string(3000, '0') + "1e3001", 1.0f},
		{std::string(3000, '9') + "e-2999", 10.0f},
		{"0." + std::string(3000, '0'), 0.0f},
		{"0." + std::string(400, '0') + "1", 0.0f},
		{"0.0001e312", Inf},
		{"-0.00001e-320", 0.0f},
	};
	for (const FNumberCase& Case : Cases)
	{
		// The trace is cut to 40 characters because some cases are thousands of characters long.
		SCOPED_TRACE(Case.Field.substr(0, 40));
		std::vector<std::string> Fields = BaseFields();
		Fields[3] = Case.Field;
		const std::optional<FLensRecord> Record = ParseLensRecord(Text(Join(Fields)));
		ASSERT_TRUE(Record.has_value());
		EXPECT_EQ(Record->Aperture, Case.Expected);
		EXPECT_EQ(Record->FocalLength, 35.0f);
	}
}

// Read straight from UTF-16 text at double precision, before any narrowing: "-0" and an
// underflowing negative keep the minus sign, and 1e-310, a double denormal, comes back exact.
TEST(LensRecordParse, KeepsTheSignOfZeroAndDoubleDenormals)
{
	EXPECT_TRUE(std::signbit(ReadLeadingDouble(u"-0")));
	EXPECT_TRUE(std::signbit(ReadLeadingDouble(u"-1e-400")));
	EXPECT_EQ(ReadLeadingDouble(u"1e-310"), 1e-310);
	EXPECT_EQ(ReadLeadingDouble(u"-1e400"), -std::numeric_limits<double>::infinity());
}

namespace
{
	class LensPublishing : public ::testing::Test
	{
	protected:
		// Every decode in a test publishes into this one client, so subjects and their frames add
		// up across decodes.
		FHostLiveLinkClient Client;
		// Names whose static data has been pushed; the decoder adds to it, and emptying it makes
		// the next record for a name push static data again.
		TSet<FName> Published;
		FGuid Source = FGuid::NewGuid();
		// Settings start as null, so the decoder's defaults apply until a test points
		// Context.Settings at Settings.
		FDecodeContext Context{Client, Source, nullptr, Published};
		UHelvaneSubjectSettings Settings;

		EDatagramOutcome Decode(const std::string& Bytes)
		{
			// Bytes are passed raw; any widening is left to DecodeDatagram.
			return DecodeDatagram(TConstArrayView<uint8>(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size())), Context);
		}
		EDatagramOutcome Decode(const std::vector<std::string>& Fields) { return Decode(Join(Fields)); }

		// Returns null when no subject has that source and name.
		const FLiveLinkSubjectRecord* Subject(const std::string& Name) const { return Client.FindSubject(FLiveLinkSubjectKey(Source, FName(Text(Name)))); }
		// Static and LatestFrame dereference without checking, so call them only once Subject has
		// been checked to exist.
		const FLiveLinkLensStaticData& Static(const std::string& Name) const { return *Subject(Name)->StaticData.Cast<FLiveLinkLensStaticData>(); }
		const FLiveLinkLensFrameData& LatestFrame(const std::string& Name) const { return *Subject(Name)->LatestFrame()->Cast<FLiveLinkLensFrameData>(); }
	};
}

TEST_F(LensPublishing, FirstRecordPushesStaticDataThenAFrame)
{
	std::vector<FLiveLinkPushEvent::EKind> Kinds;
	// Records the kind of each push in order, to check that static data comes before the frame.
	Client.AddListener([&Kinds](const FLiveLinkPushEvent& Event) { Kinds.push_back(Event.Kind); });

	ASSERT_EQ(Decode(BaseFields()), EDatagramOutcome::LensRecord);
	EXPECT_EQ(Kinds, (std::vector{FLiveLinkPushEvent::EKind::StaticData, FLiveLinkPushEvent::EKind::FrameData}));
	ASSERT_NE(Subject("Cam A"), nullptr);
	EXPECT_EQ(Subject("Cam A")->Role, ULiveLinkLensRole::StaticClass());
	EXPECT_TRUE(Published.Contains(FName("Cam A")));

	const FLiveLinkLensStaticData& Lens = Static("Cam A");
	EXPECT_FALSE(Lens.bIsLocationSupported || Lens.bIsRotationSupported || Lens.bIsScaleSupported);
	EXPECT_FALSE(Lens.bIsFieldOfViewSupported || Lens.bIsAspectRatioSupported);
	EXPECT_TRUE(Lens.bIsFocalLengthSupported && Lens.bIsApertureSupported && Lens.bIsFocusDistanceSupported);
	EXPECT_FALSE(Lens.bIsProjectionModeSupported); // left at the type's default
	EXPECT_EQ(Lens.LensModel, FName("spherical"));
	EXPECT_EQ(Lens.FilmBackWidth, 26.4f);
	EXPECT_EQ(Lens.FilmBackHeight, 14.85f);
	const std::vector<std::string> Names = {"entrance_pupil", "hyperfocal", "close_focus", "far_focus", "horizontal_fov", "image_height_0", "image_height_1",
		"image_height_2", "image_height_3", "image_height_4", "image_height_5", "image_height_6", "shading_0", "shading_1", "shading_2", "shading_3",
		"shading_4", "shading_5", "shading_6", "K1", "K2", "P1", "P2", "K3", "K4", "K5", "K6", "Cx", "Cy"};
	ASSERT_EQ(Lens.PropertyNames.Num(), LensValueCount);
	for (int32 Index = 0; Index < LensValueCount; ++Index)
	{
		// Exact spelling, not just the case-insensitive name.
		EXPECT_EQ(StandInText::ToUtf8(Lens.PropertyNames[Index].ToString()), Names[static_cast<std::size_t>(Index)]);
	}

	const FLiveLinkLensFrameData& Frame = LatestFrame("Cam A");
	// Fx is focal length times horizontal resolution over film back width: 35 × 3840 / 26.4 ≈
	// 5090.909, and 35 × 2160 / 14.85 gives the same because both ratios are ≈ 145.45.
	EXPECT_EQ(Frame.FxFy.X, 35.0 * 3840.0 / 26.4);
	EXPECT_EQ(Frame.FxFy.Y, 35.0 * 2160.0 / 14.85);
	EXPECT_NEAR(Frame.FxFy.X, 5090.909, 1e-3);
	EXPECT_NEAR(Frame.FxFy.Y, 5090.909, 1e-3);
	EXPECT_EQ(Frame.PrincipalPoint.X, 27.25);                                       // "Cx", field 32
	EXPECT_EQ(Frame.PrincipalPoint.Y, 28.25);                                       // "Cy", field 33
	// Lens values 19, 20 and 23 are taken, skipping P1 and P2 at 21 and 22.
	EXPECT_EQ(Frame.DistortionParameters, (TArray<float>{19.25f, 20.25f, 23.25f})); // K1, K2, K3
	// The record's focus of 2500 arrives divided by ten; the next test's 1200 gives 120 the same
	// way.
	EXPECT_EQ(Frame.FocusDistance, 250.0f);
	EXPECT_EQ(Frame.Aperture, static_cast<float>(2.8));
	EXPECT_EQ(Frame.FocalLength, 35.0f);
	EXPECT_EQ(Frame.ProjectionMode, ELiveLinkCameraProjectionMode::Perspective);
	ASSERT_EQ(Frame.PropertyValues.Num(), LensValueCount);
	for (int32 Index = 0; Index < LensValueCount; ++Index) { EXPECT_EQ(Frame.PropertyValues[Index], static_cast<float>(Index) + 0.25f); }
	// 01:02:03:04 at 25 fps is (3600 + 120 + 3) × 25 + 4 = 93079 frames.
	EXPECT_EQ(Frame.MetaData.SceneTime, FQualifiedFrameTime(FFrameTime(93079), FFrameRate(25, 1)));
	// Untouched members keep the type's defaults.
	EXPECT_EQ(Frame.FieldOfView, 90.0f);
	// World time is the platform clock when the frame was made, as the engine's frames have it.
	EXPECT_GT(Frame.WorldTime.GetSourceTime(), 0.0);
	EXPECT_EQ(Frame.WorldTime.GetOffset(), 0.0);
}

TEST_F(LensPublishing, StaticDataOncePerNameUntilPublishedSubjectsIsEmptied)
{
	ASSERT_EQ(Decode(BaseFields()), EDatagramOutcome::LensRecord);
	std::vector<std::string> Second = BaseFields();
	Second[2] = "1200";
	Second[24] = "-0.5"; // K1
	ASSERT_EQ(Decode(Second), EDatagramOutcome::LensRecord);

	const FLiveLinkSubjectRecord* Lens = Subject("Cam A");
	ASSERT_NE(Lens, nullptr);
	// The second record with the same name added a frame but no second static push.
	EXPECT_EQ(Lens->StaticDataPushes, 1u);
	EXPECT_EQ(Lens->FramesReceived, 2u);
	// The first frame is kept alongside the latest, with its own focus of 250.
	EXPECT_EQ(Lens->Frames.front().Cast<FLiveLinkLensFrameData>()->FocusDistance, 250.0f);
	EXPECT_EQ(LatestFrame("Cam A").FocusDistance, 120.0f);
	EXPECT_EQ(LatestFrame("Cam A").DistortionParameters[0], -0.5f);

	std::vector<std::string> Other = BaseFields();
	Other[1] = "Cam B";
	ASSERT_EQ(Decode(Other), EDatagramOutcome::LensRecord);
	ASSERT_NE(Subject("Cam B"), nullptr);
	EXPECT_EQ(Subject("Cam B")->StaticDataPushes, 1u);
	EXPECT_EQ(Client.GetSubjects().size(), 2u);

	// After emptying, the next "Cam A" record counts as new and pushes static data again.
	Published.Empty();
	ASSERT_EQ(Decode(BaseFields()), EDatagramOutcome::LensRecord);
	EXPECT_EQ(Subject("Cam A")->StaticDataPushes, 2u);
	EXPECT_EQ(Subject("Cam A")->FramesReceived, 3u);
}

TEST_F(LensPublishing, SettingsAreReadForEveryDatagram)
{
	Settings.SensorSize.SensorSize = FVector2D(36.0, 24.0);
	Settings.SensorSize.Resolution = FVector2D(4096.0, 2160.0);
	// The decoder reads Settings through this pointer, so later edits to Settings reach it without
	// setting the pointer again.
	Context.Settings = &Settings;
	ASSERT_EQ(Decode(BaseFields()), EDatagramOutcome::LensRecord);
	EXPECT_EQ(Static("Cam A").FilmBackWidth, 36.0f);
	EXPECT_EQ(Static("Cam A").FilmBackHeight, 24.0f);
	EXPECT_EQ(LatestFrame("Cam A").FxFy.X, 35.0 * 4096.0 / 36.0);
	EXPECT_EQ(LatestFrame("Cam A").FxFy.Y, 35.0 * 2160.0 / 24.0);

	// An edit reaches the next frame at once, the static data only once it is pushed again.
	Settings.SensorSize.SensorSize = FVector2D(18.0, 12.0);
	ASSERT_EQ(Decode(BaseFields()), EDatagramOutcome::LensRecord);
	EXPECT_EQ(LatestFrame("Cam A").FxFy.X, 35.0 * 4096.0 / 18.0);
	EXPECT_EQ(Static("Cam A").FilmBackWidth, 36.0f);
	Published.Empty();
	ASSERT_EQ(Decode(BaseFields()), EDatagramOutcome::LensRecord);
	EXPECT_EQ(Static("Cam A").FilmBackWidth, 18.0f);
	EXPECT_EQ(Static("Cam A").FilmBackHeight, 12.0f);
}

TEST_F(LensPublishing, ZeroSensorSizeGivesInfinityOrNotANumber)
{
	Settings.SensorSize.SensorSize = FVector2D(0.0, 0.0);
	Context.Settings = &Settings;
	ASSERT_EQ(Decode(BaseFields()), EDatagramOutcome::LensRecord);
	// 35 × 3840 / 0 is infinity in double arithmetic; with a focal length of 0 below, 0 / 0 gives
	// NaN.
	EXPECT_EQ(LatestFrame("Cam A").FxFy.X, std::numeric_limits<double>::infinity());
	EXPECT_EQ(LatestFrame("Cam A").FxFy.Y, std::numeric_limits<double>::infinity());
	EXPECT_EQ(Static("Cam A").FilmBackWidth, 0.0f);

	std::vector<std::string> ZeroFocal = BaseFields();
	ZeroFocal[4] = "0";
	ASSERT_EQ(Decode(ZeroFocal), EDatagramOutcome::LensRecord);
	EXPECT_TRUE(std::isnan(LatestFrame("Cam A").FxFy.X));
	EXPECT_TRUE(std::isnan(LatestFrame("Cam A").FxFy.Y));
}

TEST_F(LensPublishing, ShortRecordIsDroppedWithoutPushes)
{
	std::vector<std::string> Fields = BaseFields();
	Fields.resize(40);
	EXPECT_EQ(Decode(Fields), EDatagramOutcome::ShortLensRecord);
	// A lone marker has one field, far fewer than 41.
	EXPECT_EQ(Decode(std::string("\xF3")), EDatagramOutcome::ShortLensRecord);
	// A short record leaves no subject and no Published entry behind.
	EXPECT_TRUE(Client.GetSubjects().empty());
	EXPECT_EQ(Published.Num(), 0);
}

TEST_F(LensPublishing, HostileDatagramsDecodeOrDrop)
{
	// Garbage timecodes warn on every datagram; keep the test's output readable.
	const ELogVerbosity::Type Previous = LogTemp.GetVerbosity();
	LogTemp.SetVerbosity(ELogVerbosity::Error);
	struct FRestore
	{
		ELogVerbosity::Type Level;
		// Restores the verbosity on scope exit, including when an ASSERT ends the test early.
		~FRestore() { LogTemp.SetVerbosity(Level); }
	} Restore{Previous};

	// 64 KiB of commas around one marker: a single field.
	std::string Commas(64 * 1024, ',');
	// All the commas delimit empty fields, which are dropped, leaving the marker as the only
	// field.
	Commas[Commas.size() / 2] = '\xF3';
	EXPECT_EQ(Decode(Commas), EDatagramOutcome::ShortLensRecord);
	EXPECT_EQ(Decode(std::string(64 * 1024, '\xF3')), EDatagramOutcome::ShortLensRecord);

	// The marker everywhere: every field is the marker, every number reads 0.
	std::string Markers;
	// 20000 marker fields, far more than 41; the name field is the marker itself and every number
	// field reads 0.
	for (int Index = 0; Index < 20000; ++Index) { Markers += "\xF3,"; }
	ASSERT_EQ(Decode(Markers), EDatagramOutcome::LensRecord);
	EXPECT_EQ(LatestFrame("\xF3").FocusDistance, 0.0f);
	TArray<float> Zeros;
	Zeros.Init(0.0f, LensValueCount);
	EXPECT_EQ(LatestFrame("\xF3").PropertyValues, Zeros);

	// Fields of thousands of digits.
	const std::string Huge = "1" + std::string(5000, '0');
	// LensRecordFieldCount fields, each a 5001-digit number that overflows to infinity.
	std::vector<std::string> Digits(LensRecordFieldCount, Huge);
	Digits[0] = "\xF3";
	Digits[1] = "Huge Digits"; // the subject's name: a name that long could not be one
	ASSERT_EQ(Decode(Digits), EDatagramOutcome::LensRecord);
	const FLiveLinkLensFrameData& Frame = LatestFrame("Huge Digits");
	EXPECT_EQ(Frame.FocalLength, Inf);
	EXPECT_EQ(Frame.FocusDistance, Inf);
	// An infinite focal length keeps Fx infinite through the multiply and divide.
	EXPECT_EQ(Frame.FxFy.X, std::numeric_limits<double>::infinity());

	// Random mixes of the characters the reader cares about.
	std::mt19937 Random(1234);
	const std::string Alphabet = std::string(",,,,\xF3"
											 "0123456789.eE+- \t:x")
		+ std::string(1, '\0');
	for (int Round = 0; Round < 300; ++Round)
	{
		// Lengths run from 1 to 600 bytes, so the string is never empty.
		std::string Bytes(1 + Random() % 600, ' ');
		for (char& Byte : Bytes) { Byte = Alphabet[Random() % Alphabet.size()]; }
		// One marker byte is forced in at a random position, whatever the alphabet drew.
		Bytes[Random() % Bytes.size()] = '\xF3';
		const EDatagramOutcome Outcome = Decode(Bytes);
		EXPECT_TRUE(Outcome == EDatagramOutcome::LensRecord || Outcome == EDatagramOutcome::ShortLensRecord);
	}
}
