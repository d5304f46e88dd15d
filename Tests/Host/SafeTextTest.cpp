#include "Host/Output/SafeText.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace
{
	struct FSafeTextCase
	{
		const char* What;
		std::string Input;
		std::string Expected;
	};

	TEST(SafeText, ShowsEveryControlVisiblyAndRepairsBrokenUtf8)
	{
		const FSafeTextCase Cases[] = {
			{"plain text stays", "Camera A 10:00:00:00", "Camera A 10:00:00:00"},
			{"accented letters stay", "Cam\xC3\xA9ra", "Cam\xC3\xA9ra"},
			{"escape and bell as control pictures", "\x1b]0;PWNED\x07", "\xE2\x90\x9B]0;PWNED\xE2\x90\x87"},
			{"newline, tab, carriage return", "a\nb\tc\r",
				"a\xE2\x90\x8A"
				"b\xE2\x90\x89"
				"c\xE2\x90\x8D"},
			{"NUL", std::string("a\0b", 3),
				"a\xE2\x90\x80"
				"b"},
			{"DEL", "a\x7F", "a\xE2\x90\xA1"},
			{"C1 NEL and CSI", "\xC2\x85x\xC2\x9B", "\xE2\x96\xAFx\xE2\x96\xAF"},
			{"stray continuation byte",
				"a\x80"
				"b",
				"a\xEF\xBF\xBD"
				"b"},
			{"Latin-1 byte that is not UTF-8", "caf\xE9", "caf\xEF\xBF\xBD"},
			{"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
			{"encoded surrogate half", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
			{"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
			{"truncated sequence at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
			{"four-byte character stays", "\xF0\x9F\x8E\xA5", "\xF0\x9F\x8E\xA5"},
		};
		for (const FSafeTextCase& Case : Cases)
		{
			const std::string Shown = SafeText(Case.Input);
			EXPECT_EQ(Shown, Case.Expected) << Case.What;
			EXPECT_TRUE(IsSafeForTerminal(Shown)) << Case.What;
		}
	}

	// Every format character of the hidden and reordering kinds, at the edges of each range, and the
	// neighbours that must stay as they are.
	TEST(SafeText, ShowsFormatCharactersVisibly)
	{
		for (const char32_t Code : {0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2060, 0x2061, 0x2062, 0x2063, 0x2064,
				 0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF, 0x2028, 0x2029})
		{
			std::string Hidden = "DemoCam";
			AppendUtf8(Hidden, Code);
			Hidden += " Encoders";
			EXPECT_EQ(SafeText(Hidden), fmt::format("DemoCam<U+{:04X}> Encoders", static_cast<uint32_t>(Code))) << std::hex << static_cast<uint32_t>(Code);
			EXPECT_FALSE(IsSafeForTerminal(Hidden)) << std::hex << static_cast<uint32_t>(Code);
			EXPECT_EQ(WithoutFormatCharacters(Hidden), "DemoCam Encoders") << std::hex << static_cast<uint32_t>(Code);
		}
		for (const char32_t Code : {0x200A, 0x2010, 0x2027, 0x202F, 0x205F, 0x2065, 0x2070, 0xFEFE, 0xFF00})
		{
			std::string Shown = "a";
			AppendUtf8(Shown, Code);
			EXPECT_EQ(SafeText(Shown), Shown) << std::hex << static_cast<uint32_t>(Code);
			EXPECT_EQ(WithoutFormatCharacters(Shown), Shown) << std::hex << static_cast<uint32_t>(Code);
		}
		// Broken bytes become U+FFFD, as shown, and never join their neighbours into a format character.
		EXPECT_EQ(WithoutFormatCharacters(std::string("a\xE2\x80") + "b"), std::string("a\xEF\xBF\xBD\xEF\xBF\xBD") + "b");
		EXPECT_EQ(WithoutFormatCharacters("\xE2\xE2\x80\x8B\x80\x8B"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
	}

	TEST(SafeText, CutsLongTextWithAMarkerThatSaysHowLongItWas)
	{
		const std::string Long(60000, 'x');
		const std::string Shown = SafeText(Long, 10);
		EXPECT_EQ(Shown, "xxxxxxxxxx…[60000 bytes]");
		EXPECT_EQ(SafeText(std::string(10, 'y'), 10), std::string(10, 'y')) << "text at the limit is not cut";
		// Cutting counts characters, never splitting one.
		EXPECT_EQ(SafeText("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9…[6 bytes]");
	}

	TEST(SafeText, TellsSafeFromUnsafeText)
	{
		EXPECT_TRUE(IsSafeForTerminal("ok \xC3\xA9"));
		EXPECT_FALSE(IsSafeForTerminal("a\nb"));
		EXPECT_TRUE(IsSafeForTerminal("a\nb", true));
		EXPECT_FALSE(IsSafeForTerminal("\xC2\x9B"));
		EXPECT_FALSE(IsSafeForTerminal("\xFF"));
		EXPECT_FALSE(IsSafeForTerminal("\x7F"));
	}

	// The table of characters that must not reach a terminal raw holds every format character (Cf)
	// of the Unicode data the system's Python ships, and besides them only the invisible ones named
	// here.
	TEST(SafeText, InvisibleCharacterTableMatchesTheUnicodeData)
	{
		FILE* Python = popen("python3 -c 'import unicodedata as u; print(u.unidata_version); "
							 "print(\" \".join(\"%x\" % c for c in range(0x110000) if u.category(chr(c)) == \"Cf\"))'",
			"r");
		if (!Python) { GTEST_SKIP() << "python3 cannot be run here"; }
		std::string Output;
		char Buffer[4096];
		while (const std::size_t Read = fread(Buffer, 1, sizeof(Buffer), Python)) { Output.append(Buffer, Read); }
		if (pclose(Python) != 0) { GTEST_SKIP() << "python3 has no unicodedata here"; }
		const std::size_t LineEnd = Output.find('\n');
		ASSERT_NE(LineEnd, std::string::npos) << Output;
		const std::string Version = Output.substr(0, LineEnd);
		std::set<char32_t> Format;
		for (std::size_t At = LineEnd + 1; At < Output.size();)
		{
			std::size_t Used = 0;
			Format.insert(static_cast<char32_t>(std::stoul(Output.substr(At), &Used, 16)));
			At += Used + 1;
		}
		ASSERT_GT(Format.size(), 150u) << Version;
		// Not Cf, but they show as nothing all the same.
		const std::set<char32_t> OtherInvisible = [] {
			std::set<char32_t> Out{0x34F, 0x115F, 0x1160, 0x17B4, 0x17B5, 0x180B, 0x180C, 0x180D, 0x180F, 0x2028, 0x2029, 0x3164, 0xFFA0};
			for (char32_t Code = 0xFE00; Code <= 0xFE0F; ++Code) { Out.insert(Code); }
			for (char32_t Code = 0xE0100; Code <= 0xE01EF; ++Code) { Out.insert(Code); }
			return Out;
		}();
		for (char32_t Code = 0; Code <= 0x10FFFF; ++Code)
		{
			const bool bExpected = Format.contains(Code) || OtherInvisible.contains(Code);
			ASSERT_EQ(IsFormatCharacter(Code), bExpected) << std::hex << static_cast<uint32_t>(Code) << " against Unicode " << Version;
		}
		char32_t Previous = 0;
		for (const FCodeRange& Range : InvisibleCharacterRanges())
		{
			EXPECT_LE(Range.First, Range.Last);
			EXPECT_GT(Range.First, Previous) << "ascending and apart";
			Previous = Range.Last + 1;
		}
	}

	// Names that differ only by such characters show differently, each character by its number;
	// the ones a trial found reaching the terminal raw among them.
	TEST(SafeText, NamesDifferingOnlyByInvisibleCharactersLookDifferent)
	{
		std::set<std::string> Shown;
		for (const char32_t Code : {0x61C, 0x34F, 0xFE0F, 0xE0041, 0x180E, 0xAD, 0x3164, 0x200B, 0x200C, 0x202E})
		{
			std::string Name = "Cam";
			AppendUtf8(Name, Code);
			Name += "A Encoders";
			const std::string Text = SafeText(Name);
			EXPECT_EQ(Text, fmt::format("Cam<U+{:04X}>A Encoders", static_cast<uint32_t>(Code)));
			EXPECT_TRUE(IsSafeForTerminal(Text));
			EXPECT_FALSE(IsSafeForTerminal(Name)) << std::hex << static_cast<uint32_t>(Code);
			EXPECT_EQ(WithoutFormatCharacters(Name), "CamA Encoders");
			Shown.insert(Text);
		}
		EXPECT_EQ(Shown.size(), 10u);
	}
}
