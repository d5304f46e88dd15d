/*
 * Unit tests of the host's helper functions, each called directly with fixed inputs: timecode text
 * from a frame count and rate, the demonstration lens record and JSON datagram, the check on
 * demonstration camera names, the parse of a comma-separated number pair, and the fitting of a
 * number into a column width. The tests share no state.
 */
#include "Host/Commands/Commands.h"
#include "Host/Demo/DemoDatagrams.h"
#include "Host/Output/NumberText.h"
#include "Host/Output/Timecode.h"

#include "Containers/UnrealString.h"
#include "StandIn/TextConversion.h"

#include <gtest/gtest.h>

#include <limits>
#include <simdjson.h>

TEST(HostTimecode, FrameNumberBackToTimecode)
{
	const struct
	{
		int32 Frame, Numerator, Denominator;
		// Expected text: a negative frame gets a leading minus, and a zero numerator gives dashes
		// in every place.
		const char* Expected;
	} Cases[] = {
		{900000, 25, 1, "10:00:00:00"},
		{1, 24, 1, "00:00:00:01"},
		{-1, 25, 1, "-00:00:00:01"},
		// Drop-frame counts, as the decoder makes them from 29.97 and 59.94 timecodes.
		{1799, 30000, 1001, "00:00:59;29"},
		{1800, 30000, 1001, "00:01:00;02"},  // 00:01:00;00 and ;01 do not exist
		{17982, 30000, 1001, "00:10:00;00"}, // every tenth minute keeps its frames
		{3600, 60000, 1001, "00:01:00;04"},
		{0, 0, 1, "--:--:--:--"},
	};
	for (const auto& Case : Cases)
	{
		// At 60000/1001 four labels are left out each minute where 30000/1001 leaves out two, so
		// frame 3600, one minute in, lands on ;04 rather than ;02.
		EXPECT_EQ(FormatTimecode(FQualifiedFrameTime(FFrameTime(Case.Frame), FFrameRate(Case.Numerator, Case.Denominator))), Case.Expected)
			<< Case.Frame << " at " << Case.Numerator << "/" << Case.Denominator;
	}
}

TEST(DemoDatagrams, LensRecordHasItsFieldsAndMarker)
{
	const std::string Record = MakeDemoLensRecord("Stage A", FDemoFrame{1.5, "10:00:01:12"});
	ASSERT_NE(Record.find('\xF3'), std::string::npos);
	TArray<FString> Fields;
	std::u16string Wide;
	// Each byte is widened to one UTF-16 unit on its own, so the marker byte and any byte above
	// 127 each stay one character, and the comma split below sees the record byte for byte.
	for (const char Byte : Record) { Wide += static_cast<char16_t>(static_cast<unsigned char>(Byte)); }
	StandInText::FromUtf16(Wide).ParseIntoArray(Fields, u",", true);
	ASSERT_GE(Fields.Num(), 41);
	EXPECT_EQ(Fields[1], FString("Stage A"));
	EXPECT_EQ(Fields[34], FString("10:00:01:12"));
	EXPECT_EQ(Fields[36], FString("25"));
	// Every number field reads as a number, and the record moves with time.
	for (int Field = 2; Field <= 33; ++Field)
	{
		const std::string Value = StandInText::ToUtf8(Fields[Field]);
		EXPECT_NE(Value.find_first_of("0123456789"), std::string::npos) << "field " << Field << ": " << Value;
	}
	// The same camera at an earlier frame must give a different start of the record.
	EXPECT_NE(MakeDemoLensRecord("Stage A", FDemoFrame{0.0, "10:00:00:00"}).substr(0, 40), Record.substr(0, 40));
}

TEST(DemoDatagrams, JsonDatagramHasAllFourSections)
{
	// The quotes in the name must survive JSON escaping, which the cameraName check below reads
	// back.
	const std::string Datagram = MakeDemoJsonDatagram("Cam \"1\"", FDemoFrame{2.0, "10:00:02:00"});
	// Unlike the lens record, the JSON datagram holds no marker byte.
	EXPECT_EQ(Datagram.find('\xF3'), std::string::npos);
	simdjson::dom::parser Parser;
	simdjson::dom::object Root;
	ASSERT_EQ(Parser.parse(Datagram).get(Root), simdjson::SUCCESS) << Datagram;
	for (const char* Section : {"encoder_data", "distortion_data", "camera_transform_data", "controller_data"})
	{
		simdjson::dom::object Object;
		ASSERT_EQ(Root[Section].get(Object), simdjson::SUCCESS) << Section;
		std::string_view Timecode;
		EXPECT_EQ(Object["timecode"].get(Timecode), simdjson::SUCCESS);
		EXPECT_EQ(Timecode, "10:00:02:00");
	}
	std::string_view Name;
	ASSERT_EQ(Root["camera_transform_data"]["cameraName"].get(Name), simdjson::SUCCESS);
	EXPECT_EQ(Name, "Cam \"1\"");
	simdjson::dom::array Position;
	ASSERT_EQ(Root["camera_transform_data"]["position"].get(Position), simdjson::SUCCESS);
	EXPECT_EQ(Position.size(), 3u);
	simdjson::dom::array Orientation;
	ASSERT_EQ(Root["camera_transform_data"]["orientation"].get(Orientation), simdjson::SUCCESS);
	EXPECT_EQ(Orientation.size(), 4u);
}

TEST(DemoDatagrams, CameraNamesThatWouldChangeTheFormat)
{
	// An empty result means the name is accepted, and any other text is the reason for refusal;
	// non-ASCII UTF-8 such as the accented letter passes.
	EXPECT_EQ(CheckDemoCameraName("DemoCam"), "");
	EXPECT_EQ(CheckDemoCameraName("caf\xC3\xA9"), "");
	EXPECT_NE(CheckDemoCameraName(""), "");
	EXPECT_NE(CheckDemoCameraName("a,b"), "");    // would split the lens record
	EXPECT_NE(CheckDemoCameraName("x\xF3y"), ""); // would make the JSON a lens record
	EXPECT_NE(CheckDemoCameraName("line\nbreak"), "");
}

TEST(HostOptions, NumberPairs)
{
	double W = 0, H = 0;
	EXPECT_TRUE(ParseNumberPair("36,24", W, H));
	EXPECT_EQ(W, 36.0);
	EXPECT_EQ(H, 24.0);
	EXPECT_TRUE(ParseNumberPair("-1.5,0", W, H));
	EXPECT_EQ(W, -1.5);
	// Only two finite numbers split by one comma pass: no third part, other separator, leading
	// space, NaN or infinity.
	for (const char* Bad : {"36", "36,", ",24", "36,24,1", "a,b", "36;24", "nan,1", "inf,1", " 36,24"}) { EXPECT_FALSE(ParseNumberPair(Bad, W, H)) << Bad; }
}

TEST(HostNumbers, FixedWhileItFitsExponentWhenItDoesNot)
{
	const struct
	{
		double Value;
		int Decimals;
		std::size_t Width;
		const char* Shown;
	} Cases[] = {
		{35.5, 2, 12, "35.50"},
		{-0.001, 3, 12, "-0.001"},
		{123456789.5, 1, 12, "123456789.5"},
		{1e300, 2, 12, "1e+300"},
		{-1.234567e300, 1, 12, "-1.2346e+300"},
		{1.01e30, 0, 9, "1.01e+30"},
		{-1.23456e30, 0, 9, "-1.23e+30"},
		{1234567.0, 2, 9, "1.235e+06"},
		{99999999.0, 0, 9, "99999999"},
		{1e15, 0, 9, "1e+15"},
		{-1e300, 0, 3, "-1e+300"}, // never cut, even when nothing fits
		{std::numeric_limits<double>::infinity(), 2, 12, "inf"},
		{std::numeric_limits<double>::quiet_NaN(), 2, 12, "nan"},
	};
	// The fixed form is kept while it fits in Width: 123456789.5 at one decimal takes 11 of 12
	// places. 1234567.0 at two decimals would take 10 of 9, so the exponent form with as many
	// digits as fit, 1.235e+06, is given instead.
	for (const auto& Case : Cases) { EXPECT_EQ(FitNumber(Case.Value, Case.Decimals, Case.Width), Case.Shown) << Case.Value; }
}
