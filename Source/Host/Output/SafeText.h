#pragma once
// The one way text from outside (names and timecodes from datagrams, capture contents, arguments)
// reaches a terminal, a log line or a summary. Whatever the sender wrote, the result is valid UTF-8
// that cannot move the cursor, change the title or clear the screen:
//   - C0 controls (newline and tab included) as the control pictures U+2400-U+241F, DEL as U+2421;
//   - C1 controls (U+0080-U+009F) as U+25AF, since a terminal obeys them too;
//   - characters that hide or reorder text (every format character, Unicode's Cf, such as U+200B
//     or U+202E, and the other invisible ones: fillers, variation selectors, the line and paragraph
//     separators; the table InvisibleCharacterRanges) as "<U+XXXX>", so "Cam\u200b" cannot pass
//     for "Cam", two names that differ only by such characters still look different, and U+202E
//     cannot turn the rest of a line around;
//   - bytes that are not UTF-8 (stray, overlong, surrogate halves, beyond U+10FFFF) as U+FFFD;
//   - past MaxCodePoints, the rest is cut and "…[N bytes]" tells how long the text was.

#include "Containers/UnrealString.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::size_t SafeTextDefaultLimit = 256;

std::string SafeText(std::string_view Utf8, std::size_t MaxCodePoints = SafeTextDefaultLimit);
std::string SafeText(const FString& Text, std::size_t MaxCodePoints = SafeTextDefaultLimit);
inline std::string SafeText(const std::string& Utf8, std::size_t MaxCodePoints = SafeTextDefaultLimit)
{
	return SafeText(std::string_view(Utf8), MaxCodePoints);
}
inline std::string SafeText(const char* Utf8, std::size_t MaxCodePoints = SafeTextDefaultLimit) { return SafeText(std::string_view(Utf8), MaxCodePoints); }

// Appends Code as UTF-8 (Code must be a scalar value).
void AppendUtf8(std::string& Out, char32_t Code);

// The one list of characters that must not reach a terminal as they are (first and last of each
// run, ascending); a test checks it against the Unicode data the system ships.
struct FCodeRange
{
	char32_t First;
	char32_t Last;
};
std::span<const FCodeRange> InvisibleCharacterRanges();

// Whether Code is one of the characters of that list (called format characters here).
bool IsFormatCharacter(char32_t Code);
// What a terminal cell shows for Code: Code itself, or one visible mark (U+25AF) for a control or
// format character, where the live view has one cell for it and marks look-alike names apart.
char32_t VisibleCodePoint(char32_t Code);
// Utf8 without its format characters, broken bytes as U+FFFD: two names that differ only by such
// characters (or by broken bytes, which show alike) are equal this way.
std::string WithoutFormatCharacters(std::string_view Utf8);

// Whether the text shows as it is: valid UTF-8 without C0, C1, DEL or format characters (newline
// allowed when asked).
bool IsSafeForTerminal(std::string_view Utf8, bool bAllowNewline = false);

// Appends Utf8 (valid UTF-8) as a quoted JSON string: controls, C1 included, and the characters of
// the list above become \u escapes, which keep the value and the line safe to show.
void AppendJsonString(std::string& Out, std::string_view Utf8);
