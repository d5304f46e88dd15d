#pragma once
// What the host, its tests and tools need of FString beyond the engine's members: UTF-8 in and
// out at the program's edges (terminal, log lines, JSON lines, files) and the characters as a
// standard view. Free functions, so FString keeps exactly the engine's members.

#include "Containers/UnrealString.h"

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
}
