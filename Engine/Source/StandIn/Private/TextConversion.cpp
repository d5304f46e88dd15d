#include "StandIn/TextConversion.h"

#include <ostream>
#include <utility>

// FString's own buffer, so decoded text is moved in rather than copied: log lines, terminal input
// and every narrow literal pass through FromUtf8.
struct StandInText::FStringAccess
{
	static std::u16string& Data(FString& Text) { return Text.Data; }
};

FString StandInText::FromUtf8(std::string_view Utf8)
{
	std::u16string Out;
	Out.reserve(Utf8.size());
	for (std::size_t I = 0; I < Utf8.size();)
	{
		const auto Lead = static_cast<unsigned char>(Utf8[I]);
		char32_t Code = 0xFFFD;
		std::size_t Length = 1;
		if (Lead < 0x80) { Code = Lead; }
		else if ((Lead >> 5) == 0x6)
		{
			Length = 2;
			Code = Lead & 0x1F;
		}
		else if ((Lead >> 4) == 0xE)
		{
			Length = 3;
			Code = Lead & 0x0F;
		}
		else if ((Lead >> 3) == 0x1E)
		{
			Length = 4;
			Code = Lead & 0x07;
		}
		else { Length = 0; }
		if (Length > 1)
		{
			if (I + Length > Utf8.size()) { Length = 0; }
			for (std::size_t K = 1; Length && K < Length; ++K)
			{
				const auto Next = static_cast<unsigned char>(Utf8[I + K]);
				if ((Next >> 6) != 0x2)
				{
					Length = 0;
					break;
				}
				Code = (Code << 6) | (Next & 0x3F);
			}
		}
		if (Length == 0)
		{
			Out.push_back(0xFFFD);
			++I;
			continue;
		} // broken sequence: one replacement per byte
		if (Code >= 0x10000)
		{
			Code -= 0x10000;
			Out.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
			Out.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
		}
		else { Out.push_back(static_cast<char16_t>(Code)); }
		I += Length;
	}
	FString Text;
	StandInText::FStringAccess::Data(Text) = std::move(Out);
	return Text;
}

std::string StandInText::ToUtf8(const FString& Text) { return ToUtf8(View(Text)); }

std::string StandInText::ToUtf8(std::u16string_view Data)
{
	std::string Out;
	Out.reserve(Data.size());
	for (std::size_t I = 0; I < Data.size(); ++I)
	{
		char32_t Code = Data[I];
		if (Code >= 0xD800 && Code < 0xDC00 && I + 1 < Data.size() && Data[I + 1] >= 0xDC00 && Data[I + 1] < 0xE000)
		{
			Code = 0x10000 + ((Code - 0xD800) << 10) + (Data[I + 1] - 0xDC00);
			++I;
		}
		else if (Code >= 0xD800 && Code < 0xE000)
		{
			Code = 0xFFFD; // a lone surrogate has no UTF-8 form
		}
		if (Code < 0x80) { Out.push_back(static_cast<char>(Code)); }
		else if (Code < 0x800)
		{
			Out.push_back(static_cast<char>(0xC0 | (Code >> 6)));
			Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
		}
		else if (Code < 0x10000)
		{
			Out.push_back(static_cast<char>(0xE0 | (Code >> 12)));
			Out.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
			Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
		}
		else
		{
			Out.push_back(static_cast<char>(0xF0 | (Code >> 18)));
			Out.push_back(static_cast<char>(0x80 | ((Code >> 12) & 0x3F)));
			Out.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
			Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
		}
	}
	return Out;
}

FString StandInText::FromUtf16(std::u16string_view Text) { return FString(static_cast<int32>(Text.size()), Text.data()); }

void StandInText::PrintTo(const FLocalized& Text, std::ostream* Out)
{
	*Out << '"' << ToUtf8(Text.Namespace) << "\", \"" << ToUtf8(Text.Key) << "\", \"" << ToUtf8(Text.Source) << '"';
}
