#pragma once
// The JSON object model the decoder reads: read-only views over a parsed document. A view is
// valid until its reader parses the next document.
//
// Datagram text is one character per byte, so the reader takes the bytes as Latin-1: each byte
// of 0x80 or more is one character U+0080..U+00FF, exactly as a "\u00XX" escape would give it.

#include "Platform/Core/String.h"

#include <simdjson.h>

#include <array>
#include <span>
#include <string_view>

class FJsonValue
{
public:
	FJsonValue() = default;
	explicit FJsonValue(simdjson::dom::element InElement) : Element(InElement) {}

	// The value as a 64-bit float; 0 for anything that is not a number.
	double AsNumber() const
	{
		double Value = 0.0;
		return Element.get_double().get(Value) == simdjson::SUCCESS ? Value : 0.0;
	}
	bool IsNumber() const;

private:
	simdjson::dom::element Element;
};

// The elements of one array, in order.
class FJsonArrayView
{
public:
	FJsonArrayView() = default;
	explicit FJsonArrayView(simdjson::dom::array InArray) : Array(InArray), bValid(true) {}

	int32 Num() const { return bValid ? static_cast<int32>(Array.size()) : 0; }

	template <typename FVisitor>
	void ForEach(FVisitor&& Visitor) const
	{
		if (!bValid) { return; }
		int32 Index = 0;
		for (simdjson::dom::element Element : Array) { Visitor(Index++, FJsonValue(Element)); }
	}

private:
	simdjson::dom::array Array;
	bool bValid = false;
};

class FJsonObject
{
public:
	FJsonObject() = default;
	explicit FJsonObject(simdjson::dom::object InObject) : Object(InObject), bValid(true) {}

	bool IsValid() const { return bValid; }
	// First member of that name; names compare exactly.
	bool Find(std::string_view Field, simdjson::dom::element& Out) const;

	bool TryGetObjectField(std::string_view Field, FJsonObject& OutObject) const;
	bool TryGetArrayField(std::string_view Field, FJsonArrayView& OutArray) const;
	// Empty when the member is absent or not an array.
	FJsonArrayView GetArrayField(std::string_view Field) const
	{
		FJsonArrayView Array;
		TryGetArrayField(Field, Array);
		return Array;
	}
	// False, leaving Out untouched, when the member is absent or not of the asked type.
	bool TryGetNumberField(std::string_view Field, double& OutNumber) const;
	bool TryGetStringField(std::string_view Field, FString& OutString) const;
	// The string's UTF-8 as the parser holds it, valid until the reader parses again.
	bool TryGetUtf8StringField(std::string_view Field, std::string_view& OutUtf8) const;
	bool TryGetBoolField(std::string_view Field, bool& OutBool) const;
	// Empty text when the member is absent or not a string.
	FString GetStringField(std::string_view Field) const
	{
		FString Out;
		TryGetStringField(Field, Out);
		return Out;
	}

private:
	template <std::size_t N>
	friend class TJsonFields;
	simdjson::dom::object Object;
	bool bValid = false;
};

// The parser's UTF-8 (always valid) as 16-bit text.
FString JsonStringToText(std::string_view Utf8);

// The members a reader wants from one object, bound to numbered slots in a single pass over the
// object: each slot gets the first member of its name (names compare exactly), other members are
// skipped. Listing the names in the order senders write them makes each member cost one
// comparison. Reading a slot is then an array access, with the same answers as the object's own
// getters (a member of another type than asked counts as absent).
template <std::size_t N>
class TJsonFields
{
	static_assert(N > 0 && N <= 64, "one bit per slot");

public:
	TJsonFields(const FJsonObject& InObject, const std::array<std::string_view, N>& Names)
	{
		if (!InObject.bValid) { return; }
		std::size_t Expected = 0;
		for (auto It = InObject.Object.begin(), End = InObject.Object.end(); It != End; ++It)
		{
			const std::string_view Key = It.key();
			std::size_t Slot = Expected;
			if (Slot >= N || !EqualShortStrings(Names[Slot], Key))
			{
				Slot = 0;
				while (Slot < N && !EqualShortStrings(Names[Slot], Key)) { ++Slot; }
				if (Slot == N) { continue; }
			}
			Expected = Slot + 1;
			const uint64 Bit = uint64(1) << Slot;
			if (Found & Bit) { continue; }
			Found |= Bit;
			Values[Slot] = It.value();
		}
	}

	bool Has(std::size_t Slot) const { return (Found >> Slot) & 1; }

	bool TryGetNumber(std::size_t Slot, double& OutNumber) const
	{
		double Value = 0.0;
		if (!Has(Slot) || Values[Slot].get_double().get(Value) != simdjson::SUCCESS) { return false; }
		OutNumber = Value;
		return true;
	}
	// Absent or not a number: the destination keeps its value.
	void ReadFloat(std::size_t Slot, float& Destination) const
	{
		double Value = 0.0;
		if (TryGetNumber(Slot, Value)) { Destination = static_cast<float>(Value); }
	}
	bool TryGetUtf8String(std::size_t Slot, std::string_view& OutUtf8) const
	{
		return Has(Slot) && Values[Slot].get_string().get(OutUtf8) == simdjson::SUCCESS;
	}
	bool TryGetString(std::size_t Slot, FString& OutString) const
	{
		std::string_view Utf8;
		if (!TryGetUtf8String(Slot, Utf8)) { return false; }
		OutString = JsonStringToText(Utf8);
		return true;
	}
	bool TryGetObject(std::size_t Slot, FJsonObject& OutObject) const
	{
		simdjson::dom::object Object;
		if (!Has(Slot) || Values[Slot].get_object().get(Object) != simdjson::SUCCESS) { return false; }
		OutObject = FJsonObject(Object);
		return true;
	}
	bool TryGetArray(std::size_t Slot, FJsonArrayView& OutArray) const
	{
		simdjson::dom::array Array;
		if (!Has(Slot) || Values[Slot].get_array().get(Array) != simdjson::SUCCESS) { return false; }
		OutArray = FJsonArrayView(Array);
		return true;
	}
	// Empty when the member is absent or not an array.
	FJsonArrayView GetArray(std::size_t Slot) const
	{
		FJsonArrayView Array;
		TryGetArray(Slot, Array);
		return Array;
	}

private:
	std::array<simdjson::dom::element, N> Values;
	uint64 Found = 0;
};

// Parses one datagram's text into a root object. Keep one per decoder: it reuses its buffers.
class FJsonReader
{
public:
	// True and the root when the whole text is one JSON object followed by nothing but white
	// space; false for anything else (malformed, empty, a root array or scalar, trailing text).
	bool Deserialize(std::span<const uint8> Latin1Text, FJsonObject& OutRoot);
	// The same for text the caller has found to be plain ASCII (ContainsNonAscii is false).
	bool DeserializeAscii(std::span<const uint8> AsciiText, FJsonObject& OutRoot);
	bool Deserialize(const FString& Text, FJsonObject& OutRoot);

private:
	bool ParseUtf8(std::size_t Length, FJsonObject& OutRoot);

	simdjson::dom::parser Parser;
	std::vector<uint8> Utf8; // transcoded text plus simdjson's padding
};
