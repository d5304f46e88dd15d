#include "Host/Output/SafeText.h"

#include "StandIn/TextConversion.h"

#include <fmt/format.h>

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

bool IsFormatCharacter(char32_t Code)
{
	return (Code >= 0x200B && Code <= 0x200F) || (Code >= 0x202A && Code <= 0x202E) || (Code >= 0x2060 && Code <= 0x2064) || (Code >= 0x2066 && Code <= 0x2069)
		|| Code == 0xFEFF || Code == 0x2028 || Code == 0x2029;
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
		else { AppendUtf8(Out, VisibleCode(DecodeAt(Utf8, I, bValid))); }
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
