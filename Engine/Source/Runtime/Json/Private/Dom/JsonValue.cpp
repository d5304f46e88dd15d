// Conversions between the kinds of JSON value, and the log lines of a value or member that
// cannot be given as asked, as the editor's Json module has them:
//   - FJsonValueString/FJsonValueNumber/FJsonValueBoolean::TryGetNumber, TryGetString and
//     TryGetBool, "Tries to convert this value to a number/string/bool, returning false if not
//     possible" (FJsonValueString::TryGetNumber, 5.0; FJsonValueNumber and FJsonValueBoolean
//     class pages, 5.3 and 5.5, which list the three overrides of each kind);
//   - a number's text is FString::SanitizeFloat's, "with the trailing zeros stripped" (5.1), with
//     no fractional digit kept; a text is a number when it holds "only numeric characters"
//     (FString::IsNumeric, 5.0): a sign, digits and one dot at most;
//   - FJsonValue::AsNumber, AsString and AsArray: "logging an error and returning" an empty value
//     "if not possible" (AsArray, 5.0; AsString, 5.3), category LogJson; the Get...Field forms
//     "ensure that the field is present and is of type" asked (GetObjectField, 5.0), with a
//     warning when it is not, then the As... form's error for the null they fall back on. The
//     pages give the verbosities, not the wording: the words are ours.
// Everything here is off the getters' way for members of the kind asked for.

#include "JsonMembers.h"

#include "Logging/LogMacros.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

DECLARE_LOG_CATEGORY_EXTERN(LogJson, Log, All);
DEFINE_LOG_CATEGORY(LogJson);

#if defined(__GNUC__)
#define VIRDA2_JSON_COLD __attribute__((cold, noinline))
#else
#define VIRDA2_JSON_COLD
#endif

namespace
{
	const TCHAR* KindName(EJson Kind)
	{
		switch (Kind)
		{
		case EJson::Null: return TEXT("Null");
		case EJson::String: return TEXT("String");
		case EJson::Number: return TEXT("Number");
		case EJson::Boolean: return TEXT("Boolean");
		case EJson::Array: return TEXT("Array");
		case EJson::Object: return TEXT("Object");
		default: return TEXT("None");
		}
	}

	// The text up to its first zero byte, as the editor's C-string tests read it.
	std::string_view UpToZero(std::string_view Text)
	{
		const std::size_t Zero = Text.find('\0');
		return Zero == std::string_view::npos ? Text : Text.substr(0, Zero);
	}

	// Only numeric characters: an optional sign, then digits with one dot at most. Not empty.
	bool IsNumericText(std::string_view Text)
	{
		if (Text.empty()) { return false; }
		std::size_t I = (Text[0] == '-' || Text[0] == '+') ? 1 : 0;
		bool bDot = false;
		for (; I < Text.size(); ++I)
		{
			const char C = Text[I];
			if (C == '.')
			{
				if (bDot) { return false; }
				bDot = true;
			}
			else if (C < '0' || C > '9') { return false; }
		}
		return true;
	}

	// A numeric text's value, as the C library's text-to-double reads it: 0 where no digit is
	// read ("-", "."), infinity beyond the range. Locale-free, so the decimal point is always '.'.
	double NumericValue(std::string_view Text)
	{
		const bool bNegative = !Text.empty() && Text[0] == '-';
		if (!Text.empty() && Text[0] == '+') { Text.remove_prefix(1); }
		double Value = 0.0;
		const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
		(void)End;
		if (Error == std::errc::result_out_of_range)
		{
			// Digits beyond the range; a long run of zeros after the dot cannot be that.
			return bNegative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
		}
		return Error == std::errc() ? Value : 0.0;
	}

	bool EqualsIgnoringCase(std::string_view Text, std::string_view Lower)
	{
		if (Text.size() != Lower.size()) { return false; }
		for (std::size_t I = 0; I < Text.size(); ++I)
		{
			char C = Text[I];
			if (C >= 'A' && C <= 'Z') { C = static_cast<char>(C - 'A' + 'a'); }
			if (C != Lower[I]) { return false; }
		}
		return true;
	}

	// A text's boolean: the words, else whether its leading integer is nonzero.
	bool TextBool(std::string_view Text)
	{
		for (std::string_view Word : {"true", "yes", "on"})
		{
			if (EqualsIgnoringCase(Text, Word)) { return true; }
		}
		for (std::string_view Word : {"false", "no", "off"})
		{
			if (EqualsIgnoringCase(Text, Word)) { return false; }
		}
		std::size_t I = 0;
		while (I < Text.size() && (Text[I] == ' ' || (Text[I] >= '\t' && Text[I] <= '\r'))) { ++I; }
		if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) { ++I; }
		for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I)
		{
			if (Text[I] != '0') { return true; }
		}
		return false;
	}

	// Fixed-point with the trailing zeros, and a dot left bare, stripped: 7 gives "7", 2.5 "2.5".
	FString NumberText(double Value)
	{
		char Buffer[512];
		const int Written = std::snprintf(Buffer, sizeof(Buffer), "%f", Value);
		std::string_view Text(Buffer, Written > 0 ? static_cast<std::size_t>(std::min<int>(Written, sizeof(Buffer) - 1)) : 0);
		if (std::isfinite(Value) && Text.find('.') != std::string_view::npos)
		{
			while (Text.back() == '0') { Text.remove_suffix(1); }
			if (Text.back() == '.') { Text.remove_suffix(1); }
		}
		return JsonTextOf(Text);
	}
}

VIRDA2_JSON_COLD bool JsonConversion::ToNumber(const uint64* Tape, const uint8* Strings, uint32 Index, double& OutNumber)
{
	switch (JsonTape::Kind(Tape[Index]))
	{
	case 't':
	case 'f': OutNumber = JsonTape::Kind(Tape[Index]) == 't' ? 1.0 : 0.0; return true;
	case '"':
	{
		const std::string_view Text = UpToZero(JsonTape::Text(Tape, Strings, Index));
		if (!IsNumericText(Text)) { return false; }
		OutNumber = NumericValue(Text);
		return true;
	}
	default: return JsonTape::Number(Tape, Index, OutNumber);
	}
}

VIRDA2_JSON_COLD bool JsonConversion::ToString(const uint64* Tape, const uint8* Strings, uint32 Index, FString& OutString)
{
	double Number = 0.0;
	switch (JsonTape::Kind(Tape[Index]))
	{
	case 't': OutString = TEXT("true"); return true;
	case 'f': OutString = TEXT("false"); return true;
	case '"': OutString = JsonTextOf(JsonTape::Text(Tape, Strings, Index)); return true;
	default:
		if (!JsonTape::Number(Tape, Index, Number)) { return false; }
		OutString = NumberText(Number);
		return true;
	}
}

VIRDA2_JSON_COLD bool JsonConversion::ToBool(const uint64* Tape, const uint8* Strings, uint32 Index, bool& OutBool)
{
	double Number = 0.0;
	switch (JsonTape::Kind(Tape[Index]))
	{
	case 't': OutBool = true; return true;
	case 'f': OutBool = false; return true;
	case '"': OutBool = TextBool(UpToZero(JsonTape::Text(Tape, Strings, Index))); return true;
	default:
		if (!JsonTape::Number(Tape, Index, Number)) { return false; }
		OutBool = Number != 0.0;
		return true;
	}
}

VIRDA2_JSON_COLD void JsonConversion::LogUsedAs(EJson Kind, const TCHAR* AsType)
{
	UE_LOG(LogJson, Error, TEXT("A Json value of type %s cannot be used as a %s."), KindName(Kind), AsType);
}

VIRDA2_JSON_COLD void JsonConversion::LogMissingField(const FString& FieldName)
{
	UE_LOG(LogJson, Warning, TEXT("No field %s in the Json object."), *FieldName);
}

VIRDA2_JSON_COLD void JsonConversion::LogWrongFieldType(const FString& FieldName, EJson Wanted)
{
	UE_LOG(LogJson, Warning, TEXT("Field %s of the Json object is not of type %s."), *FieldName, KindName(Wanted));
}

FString FJsonValue::AsString() const
{
	FString Text;
	if (!TryGetString(Text)) { ErrorMessage(TEXT("String")); }
	return Text;
}

const TArray<TSharedPtr<FJsonValue>>& FJsonValue::AsArray() const
{
	static const TArray<TSharedPtr<FJsonValue>> NoElements;
	const TArray<TSharedPtr<FJsonValue>>* Elements = &NoElements;
	if (!TryGetArray(Elements))
	{
		ErrorMessage(TEXT("Array"));
		return NoElements;
	}
	return *Elements;
}

void FJsonValue::ErrorMessage(const FString& InType) const { JsonConversion::LogUsedAs(Type, *InType); }

bool FParsedJsonValue::ConvertToNumber(double& OutNumber) const { return JsonConversion::ToNumber(Document->Tape(), Document->Strings(), Index, OutNumber); }

bool FParsedJsonValue::TryGetString(FString& OutString) const { return JsonConversion::ToString(Document->Tape(), Document->Strings(), Index, OutString); }

bool FParsedJsonValue::TryGetBool(bool& OutBool) const { return JsonConversion::ToBool(Document->Tape(), Document->Strings(), Index, OutBool); }

bool FParsedJsonValue::TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	if (Type != EJson::Array) { return false; }
	if (!Elements) { Elements = &Document->NewArray(Index); }
	OutArray = &static_cast<FJsonArrayNode*>(Elements)->Elements;
	return true;
}
