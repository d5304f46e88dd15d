/*
 * Converts between UTF-8 and FString's UTF-16 text, and provides FString's search-and-replace,
 * splitting and printf-style formatting. It also keeps a process-wide, mutex-guarded name table.
 * Each FName holds two indices into that table. The comparison index is shared by every ASCII case
 * variant of a name. The display index picks the exact spelling that ToString returns.
 */
#include "Containers/UnrealString.h"

#include <span>

#include "StandIn/TextConversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

// A null pointer becomes an empty string, as in the other converting constructors here.
FString::FString(const ANSICHAR* Str) : FString(StandInText::FromUtf8(Str ? std::string_view(Str) : std::string_view())) {}

FString FString::Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase) const
{
	const std::u16string_view Needle = From ? std::u16string_view(From) : std::u16string_view();
	const std::u16string_view Replacement = To ? std::u16string_view(To) : std::u16string_view();
	// An empty needle, or one longer than the text, returns an unchanged copy.
	if (Needle.empty() || Data.size() < Needle.size()) { return *this; }
	const auto Lower = [](TCHAR C) { return C >= u'A' && C <= u'Z' ? static_cast<TCHAR>(C + (u'a' - u'A')) : C; };
	const auto MatchesAt = [&](std::size_t At) {
		for (std::size_t I = 0; I < Needle.size(); ++I)
		{
			const TCHAR Have = Data[At + I];
			if (SearchCase == ESearchCase::CaseSensitive ? Have != Needle[I] : Lower(Have) != Lower(Needle[I])) { return false; }
		}
		return true;
	};
	FString Result;
	std::size_t I = 0;
	while (I < Data.size())
	{
		// Matches are replaced left to right and never overlap: replacing "aa" with "b" in "aaa"
		// matches at 0, jumps to 2, copies the last 'a', and gives "ba".
		if (I + Needle.size() <= Data.size() && MatchesAt(I))
		{
			Result.Data.append(Replacement);
			I += Needle.size();
		}
		else { Result.Data.push_back(Data[I++]); }
	}
	return Result;
}

int32 FString::ParseIntoArray(TArray<FString>& OutArray, const TCHAR* pchDelim, bool InCullEmpty) const
{
	OutArray.Empty();
	const std::u16string_view Delimiter = pchDelim ? std::u16string_view(pchDelim) : std::u16string_view();
	if (Delimiter.empty())
	{
		// With no delimiter the whole string is the one element, or none when culling an empty
		// string.
		if (!(InCullEmpty && Data.empty())) { OutArray.Add(*this); }
		return OutArray.Num();
	}
	std::u16string_view Rest = Data;
	// For "a,,b" split on ",", the pieces are "a", "" and "b", or "a" and "b" when culling. A
	// trailing delimiter adds a final empty piece.
	for (;;)
	{
		const std::size_t At = Rest.find(Delimiter);
		const std::u16string_view Piece = Rest.substr(0, At);
		if (!(InCullEmpty && Piece.empty())) { OutArray.Add(StandInText::FromUtf16(Piece)); }
		if (At == std::u16string_view::npos) { break; }
		Rest.remove_prefix(At + Delimiter.size());
	}
	return OutArray.Num();
}

FUTF8ToTCHAR::FUTF8ToTCHAR(const ANSICHAR* Source) : Converted(StandInText::FromUtf8(Source ? std::string_view(Source) : std::string_view())) {}

// A null source or a length of zero or less gives an empty string.
FUTF8ToTCHAR::FUTF8ToTCHAR(const ANSICHAR* Source, int32 SourceLen)
	: Converted(StandInText::FromUtf8(Source && SourceLen > 0 ? std::string_view(Source, static_cast<std::size_t>(SourceLen)) : std::string_view()))
{}

FTCHARToUTF8::FTCHARToUTF8(const TCHAR* Source) : Converted(StandInText::ToUtf8(Source ? std::u16string_view(Source) : std::u16string_view())) {}

namespace
{
	char16_t FoldAscii(char16_t C) { return (C >= u'A' && C <= u'Z') ? static_cast<char16_t>(C + 32) : C; }

	// Hash and equality that fold ASCII letter case themselves, so a lookup needs no folded copy.
	struct FFoldedHash
	{
		using is_transparent = void;
		// FFoldedHash and FFoldedEqual must fold identically, so that case variants hash alike and
		// compare equal. is_transparent lets ByText.find take a u16string_view without building a
		// key string.
		std::size_t operator()(std::u16string_view Text) const noexcept
		{
			std::size_t Hash = 1469598103934665603ull; // FNV-1a over the folded characters
			for (char16_t C : Text) { Hash = (Hash ^ FoldAscii(C)) * 1099511628211ull; }
			return Hash;
		}
	};
	struct FFoldedEqual
	{
		using is_transparent = void;
		bool operator()(std::u16string_view A, std::u16string_view B) const noexcept
		{
			if (A.size() != B.size()) { return false; }
			for (std::size_t I = 0; I < A.size(); ++I)
			{
				if (FoldAscii(A[I]) != FoldAscii(B[I])) { return false; }
			}
			return true;
		}
	};

	// The process-wide name table. Entry 0 is the empty name. ByText keys are first spellings; each
	// first spelling lists the other spellings made since, so every spelling is stored once.
	struct FNameTable
	{
		// Other spellings kept per name. A sender can cycle the case of a known name forever; past
		// this many, a new spelling shows as the first one, so the table stays bounded.
		static constexpr std::size_t MaxOtherSpellings = 4;

		std::mutex Lock;
		// Maps each name, compared without ASCII case, to the index of its first spelling in
		// Spellings; that index is the comparison index.
		std::unordered_map<std::u16string, uint32, FFoldedHash, FFoldedEqual> ByText;
		// A deque's indices stay fixed as spellings are appended, and the table never removes any.
		std::deque<FString> Spellings{FString()};
		// Keyed by comparison index; holds the Spellings indices of the spellings added after the
		// first.
		std::unordered_map<uint32, std::vector<uint32>> OtherSpellings;

		static FNameTable& Get()
		{
			static FNameTable* Table = new FNameTable; // never destroyed: names outlive every static
			return *Table;
		}

		// The caller must hold Lock.
		uint32 AddSpelling(const FString& Text)
		{
			const auto Index = static_cast<uint32>(Spellings.size());
			Spellings.push_back(Text);
			return Index;
		}
	};
}

FName::FName(const FString& Text, EFindName FindType)
{
	// Empty or over-long text returns without setting either index.
	if (Text.IsEmpty() || Text.Len() >= NAME_SIZE) { return; }
	FNameTable& Table = FNameTable::Get();
	std::lock_guard Guard(Table.Lock);
	const std::u16string_view Spelling = StandInText::View(Text);
	const auto It = Table.ByText.find(Spelling);
	if (It == Table.ByText.end())
	{
		if (FindType == FNAME_Find) { return; }
		ComparisonIndex = DisplayIndex = Table.AddSpelling(Text);
		Table.ByText.emplace(std::u16string(Spelling), ComparisonIndex);
		return;
	}
	// Every case variant shares the first spelling's comparison index. Only the display index can
	// differ.
	ComparisonIndex = DisplayIndex = It->second;
	if (Table.Spellings[ComparisonIndex] == Text) { return; }
	std::vector<uint32>& Others = Table.OtherSpellings[ComparisonIndex];
	for (const uint32 Other : Others)
	{
		if (Table.Spellings[Other] == Text)
		{
			DisplayIndex = Other;
			return;
		}
	}
	// After "Foo", adding "FOO" stores a new spelling as its display index. Once four others
	// exist, a fifth spelling such as "fOO" keeps displaying "Foo". Find types other than
	// FNAME_Add also keep showing the first spelling.
	if (FindType == FNAME_Add && Others.size() < FNameTable::MaxOtherSpellings)
	{
		DisplayIndex = Table.AddSpelling(Text);
		Others.push_back(DisplayIndex);
	}
}

FString FName::ToString() const
{
	FNameTable& Table = FNameTable::Get();
	std::lock_guard Guard(Table.Lock);
	// The spelling is copied out under the lock.
	return Table.Spellings[DisplayIndex];
}

FString StandInPrintf::Format(const TCHAR* Format, const FArg* ArgData, std::size_t Count)
{
	const std::span<const FArg> Args(ArgData, Count);
	const std::string Pattern = StandInText::ToUtf8(Format ? std::u16string_view(Format) : std::u16string_view());
	std::string Out;
	std::size_t Next = 0;
	// Each numeric or pointer piece keeps at most 511 characters; the clamp below cuts anything
	// longer.
	char Piece[512];
	for (std::size_t I = 0; I < Pattern.size(); ++I)
	{
		if (Pattern[I] != '%')
		{
			Out += Pattern[I];
			continue;
		}
		// One conversion: flags, width, precision and length, then its letter.
		std::size_t End = I + 1;
		while (End < Pattern.size() && std::strchr("-+ #0123456789.*hlLqjzt", Pattern[End])) { ++End; }
		// A '%' with no conversion letter ends the output there.
		if (End >= Pattern.size()) { break; }
		const char Letter = Pattern[End];
		if (Letter == '%')
		{
			Out += '%';
			I = End;
			continue;
		}
		// Flags, width and precision as written; the length is ours to choose.
		std::string Head = Pattern.substr(I, End - I);
		// For example, "%5lu" becomes "%5", then "%5llu" below, which matches the long long
		// argument passed. Floats get no length modifier.
		while (!Head.empty() && std::strchr("hlLqjzt", Head.back())) { Head.pop_back(); }
		// Each conversion other than %% takes the next argument; one past the end is a default
		// FArg.
		const FArg Arg = Next < Args.size() ? Args[Next++] : FArg{};
		// Either integer kind is converted to the other, so %d and %u both accept signed or
		// unsigned arguments.
		const long long AsSigned = Arg.Kind == FArg::EKind::Unsigned ? static_cast<long long>(Arg.Unsigned) : Arg.Signed;
		const unsigned long long AsUnsigned = Arg.Kind == FArg::EKind::Unsigned ? Arg.Unsigned : static_cast<unsigned long long>(Arg.Signed);
		int Written = 0;
		switch (Letter)
		{
		case 'd':
		case 'i': Written = std::snprintf(Piece, sizeof(Piece), (Head + "lld").c_str(), AsSigned); break;
		case 'u':
		case 'x':
		case 'X':
		case 'o': Written = std::snprintf(Piece, sizeof(Piece), (Head + "ll" + Letter).c_str(), AsUnsigned); break;
		case 'f':
		case 'F':
		case 'e':
		case 'E':
		case 'g':
		case 'G':
		case 'a':
		case 'A': Written = std::snprintf(Piece, sizeof(Piece), (Head + Letter).c_str(), Arg.Float); break;
		// Pointers ignore any flags, width or precision given.
		case 'p': Written = std::snprintf(Piece, sizeof(Piece), "%p", Arg.Pointer); break;
		case 'c':
		case 's':
		{
			// %c prints the argument's low 16 bits as one UTF-16 unit. A null string prints
			// "(null)".
			const TCHAR Character = static_cast<TCHAR>(AsUnsigned);
			const std::string Text =
				StandInText::ToUtf8(Letter == 'c' ? std::u16string_view(&Character, 1) : std::u16string_view(Arg.Text ? Arg.Text : u"(null)"));
			if (Head == "%") { Out += Text; }
			else
			{
				// The first call measures the padded length; the second fills the buffer. pop_back
				// then drops the terminating zero that snprintf wrote.
				const int Needed = std::snprintf(nullptr, 0, (Head + "s").c_str(), Text.c_str());
				std::string Padded(static_cast<std::size_t>(std::max(Needed, 0)) + 1, '\0');
				std::snprintf(Padded.data(), Padded.size(), (Head + "s").c_str(), Text.c_str());
				Padded.pop_back();
				Out += Padded;
			}
			I = End;
			continue;
		}
		default:
			// An unknown conversion is copied as written, though the argument fetched for it is
			// still used up.
			Out.append(Pattern, I, End - I + 1);
			I = End;
			continue;
		}
		Out.append(Piece, static_cast<std::size_t>(std::clamp(Written, 0, static_cast<int>(sizeof(Piece)) - 1)));
		I = End;
	}
	// The whole result is assembled in UTF-8 and converted once at the end.
	return StandInText::FromUtf8(Out);
}
