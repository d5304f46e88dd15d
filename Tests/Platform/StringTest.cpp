#include "Platform/Core/String.h"

#include <gtest/gtest.h>

TEST(FNameTest, ComparesWithoutLetterCaseAndKeepsFirstSpelling)
{
	const FName First(FString("CamA Encoders"));
	const FName Second(FString("cama ENCODERS"));
	EXPECT_EQ(First, Second);
	EXPECT_EQ(std::hash<FName>()(First), std::hash<FName>()(Second));
	EXPECT_EQ(Second.ToString(), FString("CamA Encoders"));
	// Only ASCII letters fold: U+00C9 and U+00E9 stay different names.
	EXPECT_NE(FName(FString(u"\u00C9")), FName(FString(u"\u00E9")));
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

TEST(FStringTest, Utf8RoundTripAndLatin1)
{
	const FString Text = FString::FromUtf8("caf\xC3\xA9 \xF0\x9F\x8E\xA5");
	EXPECT_EQ(Text.Len(), 7); // the camera emoji is a surrogate pair
	EXPECT_EQ(Text.ToUtf8(), "caf\xC3\xA9 \xF0\x9F\x8E\xA5");
	const FString Bytes = FString::FromLatin1("\xC3\xA9");
	ASSERT_EQ(Bytes.Len(), 2);
	EXPECT_EQ(Bytes[0], u'\u00C3');
	EXPECT_EQ(Bytes[1], u'\u00A9');
}
