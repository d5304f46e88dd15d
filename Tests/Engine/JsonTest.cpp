// The Json module's operations as the decoder relies on them.

#include "Dom/JsonObject.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "StandIn/TextConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
	TSharedPtr<FJsonObject> Parse(const FString& Text)
	{
		TSharedPtr<FJsonObject> Root;
		return FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root) ? Root : nullptr;
	}

	TEST(JsonReading, OnlyOneRootObjectFollowedByWhiteSpaceParses)
	{
		const struct
		{
			const char16_t* Text;
			bool bParses;
		} Cases[] = {
			{u"{}", true},
			{u" \t\r\n{\"a\":1} \r\n\t", true},
			{u"", false},
			{u"[]", false},
			{u"[1,2]", false},
			{u"42", false},
			{u"\"text\"", false},
			{u"{} x", false},
			{u"{}{}", false},
			{u"{\"a\":1,}", false},
			{u"{'a':1}", false},
			{u"{\"a\":1", false},
			{u"{\"a\":01}", false},
		};
		for (const auto& Case : Cases) { EXPECT_EQ(Parse(Case.Text) != nullptr, Case.bParses) << StandInText::ToUtf8(FString(Case.Text)); }
	}

	TEST(JsonReading, AbsentAndUnconvertibleLeaveTheDestinationUntouched)
	{
		const TSharedPtr<FJsonObject> Root = Parse(u"{\"n\":1.5,\"s\":\"x\",\"b\":true,\"a\":[1],\"o\":{},\"z\":null}");
		ASSERT_TRUE(Root);
		double Number = -7.0;
		EXPECT_FALSE(Root->TryGetNumberField(u"missing", Number));
		EXPECT_FALSE(Root->TryGetNumberField(u"s", Number));
		EXPECT_FALSE(Root->TryGetNumberField(u"a", Number));
		EXPECT_FALSE(Root->TryGetNumberField(u"z", Number));
		EXPECT_FALSE(Root->TryGetNumberField(u"N", Number)); // exact case only
		EXPECT_EQ(Number, -7.0);
		EXPECT_TRUE(Root->TryGetNumberField(u"n", Number));
		EXPECT_EQ(Number, 1.5);

		FString Text(u"kept");
		EXPECT_FALSE(Root->TryGetStringField(u"o", Text));
		EXPECT_FALSE(Root->TryGetStringField(u"z", Text));
		EXPECT_EQ(Text, FString(u"kept"));
		EXPECT_EQ(Root->GetStringField(u"missing"), FString());
		EXPECT_EQ(Root->GetStringField(u"a"), FString());
		EXPECT_EQ(Root->GetStringField(u"s"), FString(u"x"));

		bool bValue = false;
		EXPECT_FALSE(Root->TryGetBoolField(u"a", bValue));
		EXPECT_FALSE(Root->TryGetBoolField(u"z", bValue));
		EXPECT_TRUE(Root->TryGetBoolField(u"b", bValue));
		EXPECT_TRUE(bValue);

		const TSharedPtr<FJsonObject>* Object = nullptr;
		EXPECT_FALSE(Root->TryGetObjectField(u"a", Object));
		EXPECT_TRUE(Root->TryGetObjectField(u"o", Object));
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		EXPECT_FALSE(Root->TryGetArrayField(u"o", Array));
		EXPECT_TRUE(Root->GetArrayField(u"o").IsEmpty());
		EXPECT_TRUE(Root->GetArrayField(u"missing").IsEmpty());
		EXPECT_EQ(Root->GetArrayField(u"a").Num(), 1);
	}

	TEST(JsonReading, TheFirstOfAKeyGivenTwiceWins)
	{
		const TSharedPtr<FJsonObject> Root = Parse(u"{\"k\":1,\"other\":0,\"k\":2,\"o\":{\"x\":1},\"o\":{\"x\":2}}");
		ASSERT_TRUE(Root);
		double Number = 0.0;
		// Asked after a later member too, so a search that starts past the first one finds it.
		EXPECT_TRUE(Root->TryGetNumberField(u"other", Number));
		EXPECT_TRUE(Root->TryGetNumberField(u"k", Number));
		EXPECT_EQ(Number, 1.0);
		const TSharedPtr<FJsonObject>* Object = nullptr;
		ASSERT_TRUE(Root->TryGetObjectField(u"o", Object));
		ASSERT_TRUE((*Object)->TryGetNumberField(u"x", Number));
		EXPECT_EQ(Number, 1.0);
	}

	TEST(JsonReading, EachCharacterStandsForItselfAndEscapesReadAlike)
	{
		// U+00E9 as a character of the text and as an escape: the same key and the same value.
		const TSharedPtr<FJsonObject> Root = Parse(u"{\"caf\u00e9\":\"\\u00e9\u00e9\",\"two\":\"\u00c3\u00a9\"}");
		ASSERT_TRUE(Root);
		EXPECT_EQ(Root->GetStringField(u"caf\\u00e9"), FString()); // keys are text, not JSON
		EXPECT_EQ(Root->GetStringField(u"caf\u00e9"), FString(u"\u00e9\u00e9"));
		EXPECT_EQ(Root->GetStringField(u"two"), FString(u"\u00c3\u00a9")); // two characters stay two
		// A key that matches byte for byte but not character for character is another key.
		EXPECT_EQ(Root->GetStringField(u"caf\u00c3\u00a9"), FString());
	}

	TEST(JsonReading, ArrayElementsConvertOrReadAsZero)
	{
		const TSharedPtr<FJsonObject> Root = Parse(u"{\"a\":[1.5,\"2\",null,true,[3],{},-4,\"x\"]}");
		ASSERT_TRUE(Root);
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		ASSERT_TRUE(Root->TryGetArrayField(u"a", Array));
		ASSERT_EQ(Array->Num(), 8);
		const double Expected[] = {1.5, 2, 0, 1, 0, 0, -4, 0};
		for (int32 I = 0; I < 8; ++I) { EXPECT_EQ((*Array)[I]->AsNumber(), Expected[I]) << I; }
		EXPECT_EQ((*Array)[0]->Type, EJson::Number);
		EXPECT_EQ((*Array)[1]->Type, EJson::String);
		// An element that is an array hands out its own elements.
		const TArray<TSharedPtr<FJsonValue>>* Inner = nullptr;
		ASSERT_TRUE((*Array)[4]->TryGetArray(Inner));
		ASSERT_EQ(Inner->Num(), 1);
		EXPECT_EQ((*Inner)[0]->AsNumber(), 3.0);
		EXPECT_FALSE((*Array)[5]->TryGetArray(Inner));
		// The same array is handed out again, not read anew.
		const TArray<TSharedPtr<FJsonValue>>* Again = nullptr;
		ASSERT_TRUE(Root->TryGetArrayField(u"a", Again));
		EXPECT_EQ(Again, Array);
	}

	TEST(JsonReading, ObjectsOutliveTheNextParse)
	{
		const TSharedPtr<FJsonObject> First = Parse(u"{\"o\":{\"n\":1}}");
		const TSharedPtr<FJsonObject>* Section = nullptr;
		ASSERT_TRUE(First && First->TryGetObjectField(u"o", Section));
		const TSharedPtr<FJsonObject> Kept = *Section;
		for (int I = 0; I < 8; ++I) { ASSERT_TRUE(Parse(u"{\"o\":{\"n\":2}}")); }
		double Number = 0.0;
		ASSERT_TRUE(Kept->TryGetNumberField(u"n", Number));
		EXPECT_EQ(Number, 1.0);
	}

	TEST(JsonReading, WhatACallerKeepsSurvivesLaterParses)
	{
		// Every kind of pointer handed out keeps its parse: an object copied out, an array element,
		// an array, a nested object.
		TSharedPtr<FJsonObject> Root = Parse(u"{\"o\":{\"n\":1,\"s\":\"one\"},\"a\":[10,20,30]}");
		ASSERT_TRUE(Root);
		const TSharedPtr<FJsonObject>* Nested = nullptr;
		ASSERT_TRUE(Root->TryGetObjectField(u"o", Nested));
		const FJsonObject Copied = **Nested;
		const TSharedPtr<FJsonObject> KeptNested = *Nested;
		const TSharedPtr<FJsonValue> KeptElement = Root->GetArrayField(u"a")[1];
		const TArray<TSharedPtr<FJsonValue>> KeptArray = Root->GetArrayField(u"a");
		Root.Reset();
		for (int I = 0; I < 8; ++I)
		{
			const TSharedPtr<FJsonObject> Other = Parse(u"{\"o\":{\"n\":2,\"s\":\"two\"},\"a\":[7]}");
			ASSERT_TRUE(Other);
			EXPECT_EQ(Other->GetArrayField(u"a")[0]->AsNumber(), 7.0);
		}
		double Number = 0.0;
		EXPECT_TRUE(Copied.TryGetNumberField(u"n", Number));
		EXPECT_EQ(Number, 1.0);
		EXPECT_EQ(KeptNested->GetStringField(u"s"), FString(u"one"));
		EXPECT_EQ(KeptElement->AsNumber(), 20.0);
		ASSERT_EQ(KeptArray.Num(), 3);
		EXPECT_EQ(KeptArray[2]->AsNumber(), 30.0);
	}

	TEST(JsonReading, ArraysOfEveryLengthReadRightParseAfterParse)
	{
		// Parses one after another reuse what the last one was read into.
		for (const int32 Count : {3, 1, 0, 5, 2, 5})
		{
			std::u16string Text = u"{\"a\":[";
			for (int32 I = 0; I < Count; ++I) { Text += (I ? u"," : u"") + std::u16string(1, static_cast<char16_t>(u'1' + I)); }
			Text += u"]}";
			const TSharedPtr<FJsonObject> Root = Parse(StandInText::FromUtf16(Text));
			ASSERT_TRUE(Root);
			const TArray<TSharedPtr<FJsonValue>>& Elements = Root->GetArrayField(u"a");
			ASSERT_EQ(Elements.Num(), Count);
			for (int32 I = 0; I < Count; ++I) { EXPECT_EQ(Elements[I]->AsNumber(), 1.0 + I) << Count; }
		}
	}

	TEST(JsonReading, MembersAreFoundInAnyOrderAsOftenAsAsked)
	{
		// Lookups in the text's order, backwards, repeated, and after a missing one; in an object
		// of more than 64 members, where a name given twice is told apart all the same.
		std::u16string Text = u"{";
		for (int I = 0; I < 100; ++I)
		{
			Text += u"\"m" + std::u16string(1, static_cast<char16_t>(u'0' + I / 10)) + std::u16string(1, static_cast<char16_t>(u'0' + I % 10)) + u"\":"
				+ std::u16string(1, static_cast<char16_t>(u'0' + I % 10)) + u",";
		}
		Text += u"\"m42\":-1,\"m99\":-2}";
		const TSharedPtr<FJsonObject> Root = Parse(StandInText::FromUtf16(Text));
		ASSERT_TRUE(Root);
		const auto Read = [&Root](const char16_t* Key) {
			double Number = -100.0;
			Root->TryGetNumberField(Key, Number);
			return Number;
		};
		EXPECT_EQ(Read(u"m00"), 0.0);
		EXPECT_EQ(Read(u"m01"), 1.0);
		EXPECT_EQ(Read(u"m99"), 9.0);
		EXPECT_EQ(Read(u"m42"), 2.0);
		EXPECT_EQ(Read(u"m98"), 8.0);
		EXPECT_EQ(Read(u"missing"), -100.0);
		EXPECT_EQ(Read(u"m42"), 2.0);
		EXPECT_EQ(Read(u"m99"), 9.0);
		EXPECT_EQ(Read(u"m00"), 0.0);
		EXPECT_EQ(Read(u"m7"), -100.0);
	}

	TEST(JsonReading, AThreadReadsWhatAnotherParsed)
	{
		// Objects move between threads while both go on parsing.
		std::vector<TSharedPtr<FJsonObject>> Parsed;
		for (int I = 0; I < 50; ++I)
		{
			Parsed.push_back(Parse(StandInText::FromUtf16(u"{\"n\":" + std::u16string(1, static_cast<char16_t>(u'0' + I % 10)) + u"}")));
		}
		std::thread Reader([&Parsed] {
			for (int I = 0; I < 50; ++I)
			{
				double Number = -1.0;
				EXPECT_TRUE(Parsed[I]->TryGetNumberField(u"n", Number));
				EXPECT_EQ(Number, I % 10);
				EXPECT_TRUE(Parse(u"{\"x\":1}"));
				Parsed[I].Reset();
			}
		});
		for (int I = 0; I < 50; ++I) { EXPECT_TRUE(Parse(u"{\"y\":2}")); }
		Reader.join();
	}
}
