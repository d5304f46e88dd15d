#include "Host/Output/SafeText.h"

#include "StandIn/TextConversion.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace
{
	constexpr char32_t Replacement = 0xFFFD;

	// Decodes one code point at Text[I], strictly (RFC 3629): anything else is one invalid byte.
	// Returns the code point and advances I; an invalid byte gives Replacement and advances by one.
	char32_t DecodeAt(std::string_view Text, std::size_t& I, bool& bValid)
	{
		const auto At = [&](std::size_t K) { return static_cast<unsigned char>(Text[K]); };
		const unsigned char Lead = At(I);
		bValid = true;
		if (Lead < 0x80)
		{
			++I;
			return Lead;
		}
		std::size_t Length = 0;
		char32_t Code = 0;
		char32_t Minimum = 0;
		if (Lead >= 0xC2 && Lead <= 0xDF)
		{
			Length = 2;
			Code = Lead & 0x1F;
			Minimum = 0x80;
		}
		else if (Lead >= 0xE0 && Lead <= 0xEF)
		{
			Length = 3;
			Code = Lead & 0x0F;
			Minimum = 0x800;
		}
		else if (Lead >= 0xF0 && Lead <= 0xF4)
		{
			Length = 4;
			Code = Lead & 0x07;
			Minimum = 0x10000;
		}
		if (Length == 0 || I + Length > Text.size())
		{
			bValid = false;
			++I;
			return Replacement;
		}
		for (std::size_t K = 1; K < Length; ++K)
		{
			const unsigned char Next = At(I + K);
			if ((Next & 0xC0) != 0x80)
			{
				bValid = false;
				++I;
				return Replacement;
			}
			Code = (Code << 6) | (Next & 0x3F);
		}
		if (Code < Minimum || Code > 0x10FFFF || (Code >= 0xD800 && Code < 0xE000))
		{
			bValid = false;
			++I;
			return Replacement;
		}
		I += Length;
		return Code;
	}

	char32_t VisibleCode(char32_t Code)
	{
		if (Code < 0x20) { return 0x2400 + Code; }
		if (Code == 0x7F) { return 0x2421; }
		if (Code >= 0x80 && Code < 0xA0) { return 0x25AF; }
		if (IsFormatCharacter(Code)) { return 0x25AF; }
		return Code;
	}
}

namespace
{
	// Unicode's format characters (general category Cf, Unicode 14), then the other characters that
	// show as nothing: U+034F the grapheme joiner, U+115F, U+1160, U+3164 and U+FFA0 the Hangul
	// fillers, U+17B4 and U+17B5, U+180B-U+180F the Mongolian selectors, U+2028 and U+2029 the line
	// and paragraph separators, U+FE00-U+FE0F and U+E0100-U+E01EF the variation selectors.
	constexpr FCodeRange InvisibleRanges[] = {{0xAD, 0xAD}, {0x34F, 0x34F}, {0x600, 0x605}, {0x61C, 0x61C}, {0x6DD, 0x6DD}, {0x70F, 0x70F}, {0x890, 0x891},
		{0x8E2, 0x8E2}, {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F},
		{0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x13438},
		{0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF}};
}

std::span<const FCodeRange> InvisibleCharacterRanges() { return InvisibleRanges; }

bool IsFormatCharacter(char32_t Code)
{
	// Everything below U+00AD is a control or shows; the common case leaves at once.
	if (Code < 0xAD) { return false; }
	const auto After =
		std::upper_bound(std::begin(InvisibleRanges), std::end(InvisibleRanges), Code, [](char32_t C, const FCodeRange& R) { return C < R.First; });
	return After != std::begin(InvisibleRanges) && Code <= std::prev(After)->Last;
}

char32_t VisibleCodePoint(char32_t Code) { return VisibleCode(Code); }

std::string WithoutFormatCharacters(std::string_view Utf8)
{
	std::string Out;
	Out.reserve(Utf8.size());
	std::size_t I = 0;
	while (I < Utf8.size())
	{
		bool bValid = true;
		// A broken byte becomes U+FFFD, as it is shown: kept raw, it could join the bytes around a
		// removed character into a new one.
		const char32_t Code = DecodeAt(Utf8, I, bValid);
		if (!IsFormatCharacter(Code)) { AppendUtf8(Out, Code); }
	}
	return Out;
}

void AppendUtf8(std::string& Out, char32_t Code)
{
	if (Code < 0x80) { Out += static_cast<char>(Code); }
	else if (Code < 0x800)
	{
		Out += static_cast<char>(0xC0 | (Code >> 6));
		Out += static_cast<char>(0x80 | (Code & 0x3F));
	}
	else if (Code < 0x10000)
	{
		Out += static_cast<char>(0xE0 | (Code >> 12));
		Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
		Out += static_cast<char>(0x80 | (Code & 0x3F));
	}
	else
	{
		Out += static_cast<char>(0xF0 | (Code >> 18));
		Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
		Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
		Out += static_cast<char>(0x80 | (Code & 0x3F));
	}
}

std::string SafeText(std::string_view Utf8, std::size_t MaxCodePoints)
{
	std::string Out;
	Out.reserve(std::min(Utf8.size(), MaxCodePoints * 3) + 16);
	std::size_t I = 0;
	std::size_t Count = 0;
	while (I < Utf8.size())
	{
		if (Count == MaxCodePoints)
		{
			Out += fmt::format("…[{} bytes]", Utf8.size());
			break;
		}
		bool bValid = true;
		const unsigned char Byte = static_cast<unsigned char>(Utf8[I]);
		if (Byte >= 0x20 && Byte < 0x7F)
		{
			// The usual case, a plain printable character.
			Out += static_cast<char>(Byte);
			++I;
		}
		else
		{
			const char32_t Code = DecodeAt(Utf8, I, bValid);
			// Named by its number, so names that differ only by such characters look different.
			if (IsFormatCharacter(Code)) { Out += fmt::format("<U+{:04X}>", static_cast<uint32_t>(Code)); }
			else { AppendUtf8(Out, VisibleCode(Code)); }
		}
		++Count;
	}
	return Out;
}

std::string SafeText(const FString& Text, std::size_t MaxCodePoints) { return SafeText(std::string_view(StandInText::ToUtf8(Text)), MaxCodePoints); }

bool IsSafeForTerminal(std::string_view Utf8, bool bAllowNewline)
{
	std::size_t I = 0;
	while (I < Utf8.size())
	{
		bool bValid = true;
		const char32_t Code = DecodeAt(Utf8, I, bValid);
		if (!bValid) { return false; }
		if (Code == '\n' && bAllowNewline) { continue; }
		if (VisibleCode(Code) != Code) { return false; }
	}
	return true;
}

void AppendJsonString(std::string& Out, std::string_view Utf8)
{
	Out += '"';
	for (std::size_t I = 0; I < Utf8.size(); ++I)
	{
		const auto Byte = static_cast<unsigned char>(Utf8[I]);
		if (Byte == '"' || Byte == '\\')
		{
			Out += '\\';
			Out += static_cast<char>(Byte);
		}
		else if (Byte == '\n') { Out += "\\n"; }
		else if (Byte == '\t') { Out += "\\t"; }
		else if (Byte == '\r') { Out += "\\r"; }
		else if (Byte < 0x20 || Byte == 0x7F) { Out += fmt::format("\\u{:04x}", Byte); }
		else if (Byte >= 0x80)
		{
			const std::size_t Length = std::min<std::size_t>(Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : 2, Utf8.size() - I);
			char32_t Code = Byte & (Length == 2 ? 0x1F : Length == 3 ? 0x0F : 0x07);
			for (std::size_t K = 1; K < Length; ++K) { Code = (Code << 6) | (static_cast<unsigned char>(Utf8[I + K]) & 0x3F); }
			if ((Code >= 0x80 && Code < 0xA0) || IsFormatCharacter(Code))
			{
				if (Code < 0x10000) { Out += fmt::format("\\u{:04x}", static_cast<unsigned>(Code)); }
				else { Out += fmt::format("\\u{:04x}\\u{:04x}", 0xD800 + ((Code - 0x10000) >> 10), 0xDC00 + ((Code - 0x10000) & 0x3FF)); }
			}
			else { Out.append(Utf8, I, Length); }
			I += Length - 1;
		}
		else { Out += static_cast<char>(Byte); }
	}
	Out += '"';
}
