/*
 * Checks the platform's name and string types. FName equality and hashing ignore ASCII letter case
 * while each object keeps its own spelling, FNAME_Find adds nothing, text longer than
 * FName::MaxLength becomes None, and the spellings kept for one name are capped. FString splitting
 * and UTF-8 conversion are covered too, as are the byte helpers CopyIfAscii and EqualShortStrings
 * at every length and position.
 */
#include "Platform/Core/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FNameTest, ComparesWithoutLetterCaseAndKeepsEachSpelling)
{
	const FName First(FString("CamA Encoders"));
	const FName Second(FString("cama ENCODERS"));
	EXPECT_EQ(First, Second);
	// Equal names must hash equally, or a hashed set would miss a name written in another case.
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
	// If the first lookup had added the name, this identical second lookup would no longer give
	// None.
	EXPECT_TRUE(FName(FString("never made before 7f3a"), FNAME_Find).IsNone()) << "finding must not add it";
	const FName Made(FString("Made Once"));
	EXPECT_EQ(FName(FString("MADE ONCE"), FNAME_Find), Made);

	EXPECT_FALSE(FName(FString(std::string(FName::MaxLength, 'n'))).IsNone());
	// One character past FName::MaxLength and the name is refused as None.
	EXPECT_TRUE(FName(FString(std::string(FName::MaxLength + 1, 'n'))).IsNone());
}

TEST(FNameTest, SpellingsOfOneNameAreBounded)
{
	// A sender cycling the case of one name must not grow the table forever: past a few
	// spellings, new ones show as the first.
	const FName First(FString("abcdefgh"));
	std::vector<FString> Shown;
	// Each Mask from 1 to 255 upper-cases a different non-empty subset of the eight letters by
	// subtracting 32; for example Mask 5 gives "AbCdefgh". That makes 255 spellings, all differing
	// from First.
	for (int Mask = 1; Mask < 256; ++Mask)
	{
		std::string Text = "abcdefgh";
		for (int Bit = 0; Bit < 8; ++Bit)
		{
			if (Mask & (1 << Bit)) { Text[Bit] = static_cast<char>(Text[Bit] - 32); }
		}
		const FName Variant{FString(Text)};
		EXPECT_EQ(Variant, First);
		// A spelling past the cap shows First's text; a spelling that was kept shows itself and is
		// counted, and between 1 and 8 may be kept.
		if (Variant.ToString() != FString(Text)) { EXPECT_EQ(Variant.ToString(), FString("abcdefgh")); }
		else { Shown.push_back(Variant.ToString()); }
	}
	EXPECT_GE(Shown.size(), 1u);
	EXPECT_LE(Shown.size(), 8u);
}

TEST(FStringTest, ParseIntoArrayCullsEmptyPieces)
{
	TArray<FString> Pieces;
	// ",a,,b, ," splits into "", "a", "", "b", " ", ""; culling drops the three empty pieces and
	// keeps " ", since a space is not empty, so 3.
	EXPECT_EQ(FString(",a,,b, ,").ParseIntoArray(Pieces, u",", true), 3);
	EXPECT_EQ(Pieces[0], FString("a"));
	EXPECT_EQ(Pieces[1], FString("b"));
	EXPECT_EQ(Pieces[2], FString(" "));
	EXPECT_EQ(FString("").ParseIntoArray(Pieces, u",", true), 0);
	// Without culling, "a,,b" gives "a", "" and "b".
	EXPECT_EQ(FString("a,,b").ParseIntoArray(Pieces, u",", false), 3);
}

TEST(FStringTest, Utf8RoundTrip)
{
	const FString Text = FString::FromUtf8("caf\xC3\xA9 \xF0\x9F\x8E\xA5");
	// "café " is 5 UTF-16 units and the emoji 2 more, so 7.
	EXPECT_EQ(Text.Len(), 7); // the camera emoji is a surrogate pair
	EXPECT_EQ(Text.ToUtf8(), "caf\xC3\xA9 \xF0\x9F\x8E\xA5");
}

TEST(ByteTextTest, NonAsciiIsFoundAtEveryPositionAndLengthAndAsciiIsCopiedWhole)
{
	// Lengths around the 64-byte rounds and the 8-byte words, the high byte at every position.
	for (std::size_t Size = 0; Size <= 140; ++Size)
	{
		std::vector<uint8> Bytes(Size);
		// The bytes run from '!' through 'z', so every one is ASCII until a test byte is planted.
		for (std::size_t I = 0; I < Size; ++I) { Bytes[I] = static_cast<uint8>('!' + I % 90); }
		std::vector<uint8> Copy(Size, 0);
		EXPECT_TRUE(CopyIfAscii(Bytes, Copy.data())) << Size;
		EXPECT_EQ(Copy, Bytes) << Size;
		for (std::size_t At = 0; At < Size; ++At)
		{
			const uint8 Kept = Bytes[At];
			// 0x80 is the lowest non-ASCII byte and 0x7F the highest ASCII one, so the two cases
			// sit on either side of the boundary.
			Bytes[At] = 0x80;
			EXPECT_FALSE(CopyIfAscii(Bytes, Copy.data())) << Size << " " << At;
			Bytes[At] = 0x7F;
			EXPECT_TRUE(CopyIfAscii(Bytes, Copy.data())) << Size << " " << At;
			EXPECT_EQ(Copy[At], 0x7F) << Size << " " << At;
			Bytes[At] = Kept;
		}
	}
}

TEST(ByteTextTest, ShortStringsCompareEqualOnlyWhenEveryByteIs)
{
	const std::string Base = "camera_transform_data_and_more";
	for (std::size_t Size = 0; Size <= Base.size(); ++Size)
	{
		const std::string A = Base.substr(0, Size);
		EXPECT_TRUE(EqualShortStrings(A, std::string(A))) << Size;
		// A string one byte longer must differ, so the length counts as well as the bytes.
		if (Size < Base.size()) { EXPECT_FALSE(EqualShortStrings(A, Base.substr(0, Size + 1))) << Size; }
		for (std::size_t At = 0; At < Size; ++At)
		{
			std::string B = A;
			// Flipping bit 0x20 changes exactly one byte, so a difference at each position has to
			// be caught.
			B[At] ^= 0x20;
			EXPECT_FALSE(EqualShortStrings(A, B)) << Size << " " << At;
		}
	}
}
