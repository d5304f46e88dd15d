#include "Containers/UnrealString.h"
#include "StandIn/TextConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FNameTest, ComparesWithoutLetterCaseAndKeepsEachSpelling)
{
	const FName First(FString("CamA Encoders"));
	const FName Second(FString("cama ENCODERS"));
	EXPECT_EQ(First, Second);
	EXPECT_EQ(std::hash<FName>()(First), std::hash<FName>()(Second));
	EXPECT_EQ(First.ToString(), FString("CamA Encoders"));
	EXPECT_EQ(Second.ToString(), FString("cama ENCODERS"));
	EXPECT_EQ(FName(FString("CAMA encoders")).ToString(), FString("CAMA encoders"));
	// Only ASCII letters fold: U+00C9 and U+00E9 stay different names.
	EXPECT_NE(FName(FString(u"\u00C9")), FName(FString(u"\u00E9")));
}

TEST(FNameTest, FindsWithoutAddingAndRefusesOverlongText)
{
	EXPECT_TRUE(FName(FString("never made before 7f3a"), FNAME_Find).IsNone());
	EXPECT_TRUE(FName(FString("never made before 7f3a"), FNAME_Find).IsNone()) << "finding must not add it";
	const FName Made(FString("Made Once"));
	EXPECT_EQ(FName(FString("MADE ONCE"), FNAME_Find), Made);

	EXPECT_FALSE(FName(StandInText::FromUtf8(std::string((NAME_SIZE - 1), 'n'))).IsNone());
	EXPECT_TRUE(FName(StandInText::FromUtf8(std::string((NAME_SIZE - 1) + 1, 'n'))).IsNone());
}

TEST(FNameTest, SpellingsOfOneNameAreBounded)
{
	// A sender cycling the case of one name must not grow the table forever: past a few
	// spellings, new ones show as the first.
	const FName First(FString("abcdefgh"));
	std::vector<FString> Shown;
	for (int Mask = 1; Mask < 256; ++Mask)
	{
		std::string Text = "abcdefgh";
		for (int Bit = 0; Bit < 8; ++Bit)
		{
			if (Mask & (1 << Bit)) { Text[Bit] = static_cast<char>(Text[Bit] - 32); }
		}
		const FName Variant{StandInText::FromUtf8(Text)};
		EXPECT_EQ(Variant, First);
		if (Variant.ToString() != StandInText::FromUtf8(Text)) { EXPECT_EQ(Variant.ToString(), FString("abcdefgh")); }
		else { Shown.push_back(Variant.ToString()); }
	}
	EXPECT_GE(Shown.size(), 1u);
	EXPECT_LE(Shown.size(), 8u);
}

TEST(FStringTest, ParseIntoArrayCullsEmptyPieces)
{
	TArray<FString> Pieces;
	EXPECT_EQ(FString(",a,,b, ,").ParseIntoArray(Pieces, u",", true), 3);
	EXPECT_EQ(Pieces[0], FString("a"));
	EXPECT_EQ(Pieces[1], FString("b"));
	EXPECT_EQ(Pieces[2], FString(" "));
	EXPECT_EQ(FString("").ParseIntoArray(Pieces, u",", true), 0);
	EXPECT_EQ(FString("a,,b").ParseIntoArray(Pieces, u",", false), 3);
}

TEST(TextConversion, Utf8InAndOutReplacesWhatHasNoForm)
{
	struct FCase
	{
		const char* What;
		std::string Utf8;
		std::u16string Text;
		std::string Back;
	};
	const FCase Cases[] = {
		{"the camera emoji is a surrogate pair", "caf\xC3\xA9 \xF0\x9F\x8E\xA5", u"caf\u00E9 \U0001F3A5", "caf\xC3\xA9 \xF0\x9F\x8E\xA5"},
		{"one replacement per broken byte", "a\xC3(\xFF", u"a\uFFFD(\uFFFD", "a\xEF\xBF\xBD(\xEF\xBF\xBD"},
		{"a sequence cut short at the end", "ab\xE2\x82", u"ab\uFFFD\uFFFD", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
		{"zeros are characters", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
	};
	for (const FCase& Case : Cases)
	{
		const FString Text = StandInText::FromUtf8(Case.Utf8);
		EXPECT_EQ(StandInText::View(Text), Case.Text) << Case.What;
		EXPECT_EQ(StandInText::FromUtf16(Case.Text), Text) << Case.What;
		EXPECT_EQ(StandInText::ToUtf8(Text), Case.Back) << Case.What;
	}
	// A lone surrogate has no UTF-8 form.
	EXPECT_EQ(StandInText::ToUtf8(std::u16string_view(u"x\xD800y")), "x\xEF\xBF\xBDy");
}
