// What the Json module's getters make of a member of another kind than asked for, and what they
// log, checked against the engine's pages (each case names its page and version):
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Json/Dom/FJsonValueString/TryGetNumber/3?application_version=5.0
//   "Tries to convert this value to a number, returning false if not possible"
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Json/Dom/FJsonValueNumber?application_version=5.3
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Json/Dom/FJsonValueBoolean?application_version=5.5
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Json/Dom/FJsonValueString?application_version=5.2
//   each kind overrides TryGetBool, TryGetNumber and TryGetString
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Json/Dom/FJsonObject/TryGetStringField?application_version=5.0
//   "Returns false if it doesn't exist or cannot be converted."
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/FString/IsNumeric?application_version=5.0
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/FString/SanitizeFloat?application_version=5.1
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Json/Dom/FJsonValue/AsArray?application_version=5.0
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Json/Dom/FJsonValue/AsString?application_version=5.3
//   "logging an error and returning an empty ... if not possible"
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Json/Dom/FJsonObject/GetObjectField?application_version=5.0
//   the Get...Field forms ensure "that the field is present and is of type" asked

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Logging/LogMacros.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "StandIn/TextConversion.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
	TSharedPtr<FJsonObject> Parse(const std::string& Utf8)
	{
		TSharedPtr<FJsonObject> Root;
		return FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(StandInText::FromUtf8(Utf8)), Root) ? Root : nullptr;
	}

	// The LogJson lines written while it lives, as "Verbosity" each.
	class FJsonLog
	{
	public:
		FJsonLog()
		{
			Handle = FLogging::AddSink([this](const FLogLine& Line) {
				if (Line.Category == "LogJson") { Lines.push_back(ELogVerbosity::ToString(Line.Verbosity)); }
			});
		}
		~FJsonLog() { FLogging::RemoveSink(Handle); }
		std::vector<std::string> Lines;

	private:
		int Handle = 0;
	};

	std::string Utf8(const FString& Text) { return StandInText::ToUtf8(Text); }
}

// A member of each kind through each converting getter: the value it gives, or none.
TEST(JsonConversionConformance, TryGettersConvertAsTheEngineDoesAndLogNothing)
{
	struct FCase
	{
		const char* Member; // the value, as JSON text
		std::optional<double> Number;
		std::optional<std::string> Text;
		std::optional<bool> Bool;
	};
	const FCase Cases[] = {
		{"7", 7.0, "7", true},
		{"2.5", 2.5, "2.5", true},
		{"-0.125", -0.125, "-0.125", true},
		{"0", 0.0, "0", false},
		{"100000000000000000000", 1e20, "100000000000000000000", true},
		{"0.0000001", 1e-7, "0", true}, // six places, trailing zeros stripped
		{"true", 1.0, "true", true},
		{"false", 0.0, "false", false},
		{R"("35")", 35.0, "35", true},
		{R"("-12.5")", -12.5, "-12.5", true},
		{R"("+3")", 3.0, "+3", true},
		{R"("1e3")", std::nullopt, "1e3", true}, // an exponent is no numeric character; the boolean reads the leading 1
		{R"(" 35")", std::nullopt, " 35", true}, // nor is a blank; its integer is read for the boolean
		{R"("1.2.3")", std::nullopt, "1.2.3", true},
		{R"("")", std::nullopt, "", false},
		{R"("yes")", std::nullopt, "yes", true},
		{R"("On")", std::nullopt, "On", true},
		{R"("no")", std::nullopt, "no", false},
		{R"("pressed")", std::nullopt, "pressed", false},
		{"null", std::nullopt, std::nullopt, std::nullopt},
		{"[1]", std::nullopt, std::nullopt, std::nullopt},
		{"{}", std::nullopt, std::nullopt, std::nullopt},
	};
	FJsonLog Log;
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Root = Parse(std::string(R"({"m":)") + Case.Member + "}");
		ASSERT_TRUE(Root) << Case.Member;
		double Number = -99.0;
		EXPECT_EQ(Root->TryGetNumberField(u"m", Number), Case.Number.has_value()) << Case.Member;
		EXPECT_EQ(Number, Case.Number.value_or(-99.0)) << Case.Member;
		FString Text(u"kept");
		EXPECT_EQ(Root->TryGetStringField(u"m", Text), Case.Text.has_value()) << Case.Member;
		EXPECT_EQ(Utf8(Text), Case.Text.value_or("kept")) << Case.Member;
		bool bValue = false;
		const bool bRead = Root->TryGetBoolField(u"m", bValue);
		EXPECT_EQ(bRead, Case.Bool.has_value()) << Case.Member;
		if (bRead) { EXPECT_EQ(bValue, *Case.Bool) << Case.Member; }
		// An array element converts the same way.
		const TSharedPtr<FJsonObject> InArray = Parse(std::string(R"({"a":[)") + Case.Member + "]}");
		ASSERT_TRUE(InArray) << Case.Member;
		const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
		ASSERT_TRUE(InArray->TryGetArrayField(u"a", Elements));
		Number = -99.0;
		EXPECT_EQ((*Elements)[0]->TryGetNumber(Number), Case.Number.has_value()) << Case.Member;
		EXPECT_EQ(Number, Case.Number.value_or(-99.0)) << Case.Member;
		Text = u"kept";
		EXPECT_EQ((*Elements)[0]->TryGetString(Text), Case.Text.has_value()) << Case.Member;
		EXPECT_EQ(Utf8(Text), Case.Text.value_or("kept")) << Case.Member;
	}
	EXPECT_TRUE(Log.Lines.empty());
}

// Get...Field warns of a member that is missing or of the wrong kind, then the As... form errs on
// the null it falls back on; a member that converts logs nothing.
TEST(JsonConversionConformance, GettersAndAsFormsLogWhatTheyCannotGive)
{
	const TSharedPtr<FJsonObject> Root = Parse(R"({"n":7,"s":"x","a":[1,"2","y"],"o":{}})");
	ASSERT_TRUE(Root);
	struct FCase
	{
		const char* What;
		std::function<void()> Call;
		std::vector<std::string> Logged;
	};
	const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
	ASSERT_TRUE(Root->TryGetArrayField(u"a", Elements));
	const FCase Cases[] = {
		{"a missing string", [&] { EXPECT_EQ(Root->GetStringField(u"missing"), FString()); }, {"Warning", "Error"}},
		{"a number as a string", [&] { EXPECT_EQ(Root->GetStringField(u"n"), FString(u"7")); }, {}},
		{"an object as a string", [&] { EXPECT_EQ(Root->GetStringField(u"o"), FString()); }, {"Error"}},
		{"a missing array", [&] { EXPECT_TRUE(Root->GetArrayField(u"missing").IsEmpty()); }, {"Warning", "Error"}},
		{"a text as an array", [&] { EXPECT_TRUE(Root->GetArrayField(u"s").IsEmpty()); }, {"Warning", "Error"}},
		{"an array", [&] { EXPECT_EQ(Root->GetArrayField(u"a").Num(), 3); }, {}},
		{"a numeric text as a number", [&] { EXPECT_EQ((*Elements)[1]->AsNumber(), 2.0); }, {}},
		{"another text as a number", [&] { EXPECT_EQ((*Elements)[2]->AsNumber(), 0.0); }, {"Error"}},
		{"a number as a string", [&] { EXPECT_EQ((*Elements)[0]->AsString(), FString(u"1")); }, {}},
		{"a number as an array", [&] { EXPECT_TRUE((*Elements)[0]->AsArray().IsEmpty()); }, {"Error"}},
	};
	for (const FCase& Case : Cases)
	{
		FJsonLog Log;
		Case.Call();
		EXPECT_EQ(Log.Lines, Case.Logged) << Case.What;
	}
}
