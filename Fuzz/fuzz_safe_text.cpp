// The safe text over text rich in format characters (zero-width, bidirectional, separators),
// controls and broken UTF-8: nothing that hides or reorders text may reach a terminal, each such
// character leaves a visible mark, and the live view's cells and look-alike key agree with it.

#include "FuzzSupport.h"

#include "Host/Output/SafeText.h"
#include "Host/Views/LookAlikeNames.h"
#include "Host/Views/TerminalText.h"

#include <algorithm>
#include <array>
#include <string>

namespace
{
	// Listed here on their own, not taken from the code under test.
	constexpr std::array<char32_t, 22> FormatCharacters = {0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2060, 0x2061,
		0x2062, 0x2063, 0x2064, 0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF, 0x2028, 0x2029};
	const std::string Mark = "<U+"; // the safe text names each such character by its number

	bool IsListed(char32_t Code) { return std::find(FormatCharacters.begin(), FormatCharacters.end(), Code) != FormatCharacters.end(); }

	std::string Utf8Of(char32_t Code)
	{
		std::string Out;
		AppendUtf8(Out, Code);
		return Out;
	}

	bool HasFormatCharacter(std::string_view Text)
	{
		return std::any_of(
			FormatCharacters.begin(), FormatCharacters.end(), [&Text](char32_t Code) { return Text.find(Utf8Of(Code)) != std::string_view::npos; });
	}

	std::size_t Count(std::string_view Text, std::string_view Part)
	{
		std::size_t N = 0;
		for (std::size_t At = Text.find(Part); At != std::string_view::npos; At = Text.find(Part, At + Part.size())) { ++N; }
		return N;
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SilenceLogOutput();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
	// Bytes 0xF8-0xFF pick a format character by the next byte; 0xF0-0xF7 a character near them
	// (U+2000-U+20FF, U+FE00-U+FEFF), which may or may not be one; any other byte goes in raw.
	std::string Text;
	std::size_t Formats = 0;
	for (std::size_t I = 0; I < Size; ++I)
	{
		const std::uint8_t Byte = Data[I];
		if (Byte >= 0xF0 && I + 1 < Size)
		{
			const std::uint8_t Next = Data[++I];
			const char32_t Code = Byte >= 0xF8 ? FormatCharacters[Next % FormatCharacters.size()] : char32_t((Byte & 1) ? 0xFE00 : 0x2000) + Next;
			Formats += IsListed(Code) ? 1 : 0;
			AppendUtf8(Text, Code);
		}
		else { Text += static_cast<char>(Byte); }
	}

	// In full: safe, no format character left, and at least one mark for each.
	const std::string Shown = SafeText(Text, Text.size() + 1);
	FUZZ_CHECK(IsSafeForTerminal(Shown));
	FUZZ_CHECK(!HasFormatCharacter(Shown));
	FUZZ_CHECK(Count(Shown, Mark) >= Formats);
	FUZZ_CHECK(SafeText(Shown, Shown.size() + 1) == Shown);
	FUZZ_CHECK(IsSafeForTerminal(SafeText(Text)));
	FUZZ_CHECK(IsSafeForTerminal(SafeText(Text, 7)));

	// The look-alike key leaves them all out, removal never makes a new one, and it shows as the
	// text does without them.
	const std::string Key = WithoutFormatCharacters(Text);
	FUZZ_CHECK(!HasFormatCharacter(Key));
	FUZZ_CHECK(WithoutFormatCharacters(Key) == Key);
	// A literal '<' may meet "U+" once the characters between them are gone, making a mark of plain
	// text; only without one does every mark of the key stand for a mark of the text.
	if (Text.find('<') == std::string::npos) { FUZZ_CHECK(Count(SafeText(Key, Key.size() + 1), Mark) + Formats <= Count(Shown, Mark)); }
	if (Formats > 0 && Key != Text) { FUZZ_CHECK(FindLookAlikeNames({Text, Key}).size() == 2); }

	// The live view's cells.
	const std::wstring Cell = Wide(std::string_view(Text));
	for (const wchar_t Code : Cell)
	{
		FUZZ_CHECK(!IsListed(static_cast<char32_t>(Code)) && VisibleCodePoint(static_cast<char32_t>(Code)) == static_cast<char32_t>(Code));
	}
	return 0;
}
