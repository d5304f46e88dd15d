// Text for the terminal without touching it: safe wide characters, padding to columns.
#include "Host/Views/TerminalText.h"

#include "Host/Output/SafeText.h"
#include "StandIn/TextConversion.h"

#include <algorithm>

std::wstring Wide(const FString& Text)
{
	std::wstring Out;
	Out.reserve(static_cast<std::size_t>(Text.Len()));
	const std::u16string_view View = StandInText::View(Text);
	for (std::size_t I = 0; I < View.size(); ++I)
	{
		char32_t Code = View[I];
		if (Code >= 0xD800 && Code < 0xDC00 && I + 1 < View.size() && View[I + 1] >= 0xDC00 && View[I + 1] < 0xE000)
		{
			Code = 0x10000 + ((Code - 0xD800) << 10) + (View[I + 1] - 0xDC00);
			++I;
		}
		else if (Code >= 0xD800 && Code < 0xE000) { Code = 0xFFFD; }
		// Controls would move the terminal's cursor and format characters hide or reorder text:
		// shown as the safe text shows them.
		Code = VisibleCodePoint(Code);
		Out.push_back(static_cast<wchar_t>(Code));
	}
	return Out;
}
std::wstring Wide(std::string_view Utf8) { return Wide(StandInText::FromUtf8(Utf8)); }
std::wstring Wide(const std::string& Utf8) { return Wide(std::string_view(Utf8)); }
std::wstring Wide(const char* Utf8) { return Wide(std::string_view(Utf8)); }

std::string Fit(std::string_view Text, std::size_t Width)
{
	std::string Out(Text.substr(0, Width));
	Out.resize(Width, ' ');
	return Out;
}

std::wstring Cell(std::wstring Text, int Width, bool bRight)
{
	const auto W = static_cast<std::size_t>(std::max(Width, 0));
	if (Text.size() > W) { Text.resize(W); }
	if (bRight) { Text.insert(0, W - Text.size(), L' '); }
	else { Text.resize(W, L' '); }
	return Text;
}

std::wstring AsciiDrawing(std::wstring Text)
{
	// The eight sparkline levels, lowest first.
	static constexpr wchar_t Levels[] = L"_.-:=+*#";
	for (wchar_t& C : Text)
	{
		if (C < 0x80) { continue; }
		if (C >= 0x2581 && C <= 0x2588) { C = Levels[C - 0x2581]; }
		else if (C == 0x2800) { C = L' '; }
		else if (C > 0x2800 && C <= 0x28FF) { C = L'#'; }
		else if (C == 0x2502 || C == 0x2503) { C = L'|'; }
		else if (C == 0x2500 || C == 0x2501) { C = L'-'; }
		else if (C > 0x2500 && C <= 0x257F) { C = L'+'; }
		else { C = L'?'; }
	}
	return Text;
}

namespace
{
	bool IsContinuation(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

	std::size_t Columns(std::string_view Text)
	{
		return static_cast<std::size_t>(std::count_if(Text.begin(), Text.end(), [](char C) { return !IsContinuation(C); }));
	}

	// The bytes of the first Width characters of Text.
	std::size_t BytesOfColumns(std::string_view Text, std::size_t Width)
	{
		std::size_t Bytes = 0, Seen = 0;
		while (Bytes < Text.size())
		{
			if (!IsContinuation(Text[Bytes]) && Seen++ == Width) { break; }
			++Bytes;
		}
		return Bytes;
	}
}

std::vector<std::string> WrapWords(std::string_view Text, int Width)
{
	const auto W = static_cast<std::size_t>(std::max(Width, 1));
	std::vector<std::string> Lines;
	std::string Line;
	std::size_t At = 0;
	while (At < Text.size())
	{
		// The spaces before a word are kept inside a line and dropped where the line breaks.
		const std::size_t Start = std::min(Text.find_first_not_of(' ', At), Text.size());
		const std::string_view Gap = Text.substr(At, Start - At);
		const std::size_t End = std::min(Text.find(' ', Start), Text.size());
		std::string_view Word = Text.substr(Start, End - Start);
		At = End;
		if (Word.empty()) { break; }
		if (!Line.empty() && Columns(Line) + Gap.size() + Columns(Word) <= W)
		{
			Line += Gap;
			Line += Word;
			continue;
		}
		if (!Line.empty()) { Lines.push_back(std::move(Line)); }
		Line.clear();
		while (Columns(Word) > W)
		{
			const std::size_t Bytes = BytesOfColumns(Word, W);
			Lines.emplace_back(Word.substr(0, Bytes));
			Word.remove_prefix(Bytes);
		}
		Line = std::string(Word);
	}
	if (!Line.empty() || Lines.empty()) { Lines.push_back(std::move(Line)); }
	return Lines;
}
