#pragma once
// FString: text of 16-bit characters, as the engine keeps it.

#include "Containers/Array.h"
#include "Containers/StringView.h"
#include "Runtime/Launch/Resources/Version.h"

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

class FString;

// The arguments of a printf-style format, as FString::Printf hands them on: integers, floats,
// 16-bit text (%s) and 16-bit characters (%c).
namespace StandInPrintf
{
	struct FArg
	{
		enum class EKind : uint8
		{
			Signed,
			Unsigned,
			Float,
			Text,
			Pointer
		};
		EKind Kind = EKind::Signed;
		long long Signed = 0;
		unsigned long long Unsigned = 0;
		double Float = 0.0;
		const TCHAR* Text = nullptr;
		const void* Pointer = nullptr;
	};
	template <typename T>
	FArg MakeArg(T Value)
	{
		FArg Arg;
		if constexpr (std::is_same_v<std::decay_t<T>, const TCHAR*> || std::is_same_v<std::decay_t<T>, TCHAR*>)
		{
			Arg.Kind = FArg::EKind::Text;
			Arg.Text = Value;
		}
		else if constexpr (std::is_floating_point_v<T>)
		{
			Arg.Kind = FArg::EKind::Float;
			Arg.Float = static_cast<double>(Value);
		}
		else if constexpr (std::is_enum_v<T>) { Arg.Signed = static_cast<long long>(Value); }
		else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) { Arg.Signed = Value; }
		else if constexpr (std::is_integral_v<T>)
		{
			Arg.Kind = FArg::EKind::Unsigned;
			Arg.Unsigned = Value;
		}
		else
		{
			static_assert(std::is_pointer_v<T>, "printf arguments are numbers, TCHAR text or pointers");
			Arg.Kind = FArg::EKind::Pointer;
			Arg.Pointer = Value;
		}
		return Arg;
	}
	FString Format(const TCHAR* Format, const FArg* Args, std::size_t Count);
}

namespace StandInText
{
	struct FStringAccess;
}

// How text comparisons treat letter case.
namespace ESearchCase
{
	enum Type
	{
		CaseSensitive,
		IgnoreCase,
	};
}

// Only the engine's members; UTF-8 and standard strings in and out are the host's business
// (StandIn/TextConversion.h).
class FString
{
public:
	FString() = default;
	FString(const TCHAR* Str) : Data(Str ? Str : u"") {}
	// Narrow text is read as UTF-8, which plain ASCII (all the engine's own narrow literals) is too.
	FString(const ANSICHAR* Str);
	// The first InCount characters of InSrc (none for a null InSrc), zeros included. Deprecated
	// from 5.4, which offers ConstructFromPtrSize instead.
#if ENGINE_MAJOR_VERSION > 5 || ENGINE_MINOR_VERSION >= 4
	static FString ConstructFromPtrSize(const TCHAR* InSrc, int32 InCount) { return FString(InCount, InSrc, 0); }
	[[deprecated("This constructor has been deprecated - please use FString::ConstructFromPtrSize(Ptr, Size) instead.")]]
#endif
	explicit FString(int32 InCount, const TCHAR* InSrc)
		: FString(InCount, InSrc, 0)
	{}

private:
	FString(int32 InCount, const TCHAR* InSrc, int) : Data(InSrc && InCount > 0 ? std::u16string(InSrc, static_cast<std::size_t>(InCount)) : std::u16string())
	{}

public:
	explicit FString(FStringView InView) : FString(InView.Len(), InView.GetData(), 0) {}

	// printf-style formatting of TCHAR text: %s takes a const TCHAR* (an FString's *), %c a
	// TCHAR, and the numeric conversions the usual numbers. The format is a template on its type
	// and must be a TCHAR array (a TEXT literal), as the engine asserts: a pointer does not compile.
	template <typename FmtType, typename... Types>
	static FString Printf(const FmtType& Fmt, Types... Args)
	{
		static_assert(
			std::is_array_v<FmtType> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<FmtType>>, TCHAR>, "Formatting string must be a TCHAR array.");
		const StandInPrintf::FArg Converted[] = {StandInPrintf::MakeArg(Args)..., StandInPrintf::FArg{}};
		return StandInPrintf::Format(Fmt, Converted, sizeof...(Args));
	}

	int32 Len() const { return static_cast<int32>(Data.size()); }
	bool IsEmpty() const { return Data.empty(); }
	void Reserve(int32 Count) { Data.reserve(static_cast<std::size_t>(Count)); }
	void Empty(int32 Slack = 0)
	{
		Data.clear();
		if (Slack > 0) { Data.reserve(static_cast<std::size_t>(Slack)); }
	}
	FString& AppendChar(TCHAR InChar)
	{
		Data.push_back(InChar);
		return *this;
	}
	// Count characters of Text, zeros included.
	FString& Append(const TCHAR* Text, int32 Count)
	{
		if (Text && Count > 0) { Data.append(Text, static_cast<std::size_t>(Count)); }
		return *this;
	}
	FString& Append(const FString& Text)
	{
		Data += Text.Data;
		return *this;
	}

	const TCHAR* operator*() const { return Data.c_str(); }
	TCHAR& operator[](int32 Index) { return Data[static_cast<std::size_t>(Index)]; }
	const TCHAR& operator[](int32 Index) const { return Data[static_cast<std::size_t>(Index)]; }

	FString& operator+=(const FString& Other)
	{
		Data += Other.Data;
		return *this;
	}
	FString& operator+=(const TCHAR* Other)
	{
		Data += Other;
		return *this;
	}
	friend FString operator+(FString Left, const FString& Right)
	{
		Left.Data += Right.Data;
		return Left;
	}

	// Equal unit for unit, or with IgnoreCase, without regard to ASCII letter case.
	bool Equals(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const
	{
		if (SearchCase == ESearchCase::CaseSensitive || Data.size() != Other.Data.size()) { return Data == Other.Data; }
		for (std::size_t I = 0; I < Data.size(); ++I)
		{
			const auto Lower = [](TCHAR C) { return C >= u'A' && C <= u'Z' ? static_cast<TCHAR>(C + (u'a' - u'A')) : C; };
			if (Lower(Data[I]) != Lower(Other.Data[I])) { return false; }
		}
		return true;
	}

	// Exact comparison, where the engine's ignores letter case; ordering is by character code.
	// The module says which it means (Equals); the host and its tests count on the exact one.
	friend bool operator==(const FString& Left, const FString& Right) { return Left.Data == Right.Data; }
	friend bool operator!=(const FString& Left, const FString& Right) { return Left.Data != Right.Data; }
	friend bool operator<(const FString& Left, const FString& Right) { return Left.Data < Right.Data; }
	friend bool operator>(const FString& Left, const FString& Right) { return Left.Data > Right.Data; }
	friend bool operator<=(const FString& Left, const FString& Right) { return Left.Data <= Right.Data; }
	friend bool operator>=(const FString& Left, const FString& Right) { return Left.Data >= Right.Data; }

	// Every occurrence of From replaced by To, left to right; an empty From replaces nothing.
	// Letter case is ignored unless asked for, as the engine's default is.
	FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;

	// Splits at every occurrence of pchDelim; with InCullEmpty, empty pieces are dropped.
	int32 ParseIntoArray(TArray<FString>& OutArray, const TCHAR* pchDelim, bool InCullEmpty = true) const;

private:
	friend struct StandInText::FStringAccess;

	std::u16string Data;
};

template <>
struct std::hash<FString>
{
	std::size_t operator()(const FString& Value) const noexcept
	{
		return std::hash<std::u16string_view>()(std::u16string_view(*Value, static_cast<std::size_t>(Value.Len())));
	}
};

// How an FName is looked up: made when it is new, or only found.
enum EFindName
{
	FNAME_Find,
	FNAME_Add
};

// The room a name takes, its terminating zero included: the longest name has one character less.
#define NAME_SIZE 1024

// FName: an interned name, like the engine's name table: names compare and hash without regard to
// ASCII letter case, and each keeps the spelling it was made from ("K1" stays "K1" after "k1").
class FName
{
public:
	FName() = default;
	// A text of NAME_SIZE characters or more makes the empty name, as nothing that long can be a name.
	explicit FName(const FString& Text, EFindName FindType = FNAME_Add);
	explicit FName(const char* Utf8) : FName(FString(Utf8)) {}
	FName(const TCHAR* Name, EFindName FindType = FNAME_Add) : FName(FString(Name), FindType) {}

	FString ToString() const;
	bool IsNone() const { return ComparisonIndex == 0; }
	// Equal for names that differ only in letter case.
	uint32 GetComparisonIndex() const { return ComparisonIndex; }

	friend bool operator==(FName Left, FName Right) { return Left.ComparisonIndex == Right.ComparisonIndex; }
	friend bool operator!=(FName Left, FName Right) { return !(Left == Right); }
	// Equal for names that compare equal, as the engine's hashed containers need.
	friend uint32 GetTypeHash(FName Name) { return Name.ComparisonIndex * 2654435761u; }

private:
	uint32 ComparisonIndex = 0; // 0 is the empty name
	uint32 DisplayIndex = 0;    // the spelling this name was made from
};

template <>
struct std::hash<FName>
{
	std::size_t operator()(FName Value) const noexcept { return std::hash<uint32>()(Value.GetComparisonIndex()); }
};

namespace StandInText
{
	struct FTextAccess;
}

// FText: a localisable text, kept as namespace, key and source string. Only the engine's members;
// NSLOCTEXT makes one through StandInText::FTextAccess, and the host reads the namespace and key
// through StandIn/TextConversion.h.
class FText
{
public:
	FText() = default;

	static FText FromString(FString Plain) { return FText({}, {}, std::move(Plain)); }

	const FString& ToString() const { return Source; }
	bool IsEmpty() const { return Source.IsEmpty(); }

private:
	friend struct StandInText::FTextAccess;

	FText(FString InNamespace, FString InKey, FString InSource) : Namespace(std::move(InNamespace)), Key(std::move(InKey)), Source(std::move(InSource)) {}

	FString Namespace;
	FString Key;
	FString Source;
};

namespace StandInText
{
	struct FTextAccess
	{
		static FText MakeLocalized(FString Namespace, FString Key, FString Source) { return FText(std::move(Namespace), std::move(Key), std::move(Source)); }
		static const FString& GetNamespace(const FText& Text) { return Text.Namespace; }
		static const FString& GetKey(const FText& Text) { return Text.Key; }
	};
}

#define NSLOCTEXT(InNamespace, InKey, InSource) StandInText::FTextAccess::MakeLocalized(FString(InNamespace), FString(InKey), FString(InSource))

// Conversions between UTF-8 and TCHAR text, alive until the end of the full expression that made
// them, as the engine's conversion macros are.
class FUTF8ToTCHAR
{
public:
	explicit FUTF8ToTCHAR(const ANSICHAR* Source);
	FUTF8ToTCHAR(const ANSICHAR* Source, int32 SourceLen);
	const TCHAR* Get() const { return *Converted; }
	int32 Length() const { return Converted.Len(); }

private:
	FString Converted;
};

class FTCHARToUTF8
{
public:
	explicit FTCHARToUTF8(const TCHAR* Source);
	const ANSICHAR* Get() const { return Converted.c_str(); }
	int32 Length() const { return static_cast<int32>(Converted.size()); }

private:
	std::string Converted;
};

#define UTF8_TO_TCHAR(Text) (const TCHAR*)FUTF8ToTCHAR((const ANSICHAR*)(Text)).Get()
#define TCHAR_TO_UTF8(Text) (const ANSICHAR*)FTCHARToUTF8((const TCHAR*)(Text)).Get()
