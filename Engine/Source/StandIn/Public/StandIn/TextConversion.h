#pragma once
// What the host, its tests and tools need of FString and FText beyond the engine's members: UTF-8
// in and out at the program's edges (terminal, log lines, JSON lines, files), the characters as a
// standard view, and the localisation key a text was made with. Free functions, so the engine's
// classes keep exactly the engine's members.

#include "Containers/UnrealString.h"

#include <iosfwd>
#include <string>
#include <string_view>

namespace StandInText
{
	// A broken sequence gives one U+FFFD for each byte that cannot start or continue one.
	FString FromUtf8(std::string_view Utf8);
	// A lone surrogate, which has no UTF-8 form, gives U+FFFD.
	std::string ToUtf8(const FString& Text);
	std::string ToUtf8(std::u16string_view Text);
	// Every character, zeros included.
	FString FromUtf16(std::u16string_view Text);
	// Valid while Text lives unchanged.
	inline std::u16string_view View(const FString& Text) { return std::u16string_view(*Text, static_cast<std::size_t>(Text.Len())); }

	// What NSLOCTEXT put into a text (namespace and key empty for FText::FromString).
	struct FLocalized
	{
		FString Namespace;
		FString Key;
		FString Source;
		friend bool operator==(const FLocalized&, const FLocalized&) = default;
	};
	inline FLocalized Localized(const FText& Text) { return {FTextAccess::GetNamespace(Text), FTextAccess::GetKey(Text), Text.ToString()}; }
	// As the tests' failure messages show one.
	void PrintTo(const FLocalized& Text, std::ostream* Out);
}
