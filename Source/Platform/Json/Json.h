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

class FJsonObject;

class FJsonValue
{
public:
	FJsonValue() = default;
	explicit FJsonValue(simdjson::dom::element InElement) : Element(InElement) {}

	// The value as a 64-bit float; 0 for anything that is not a number.
	double AsNumber() const;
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

// The typed getters of an object, shared by the plain object view and the member index; each
// is built on the derived class's Find(name, element).
template <typename TDerived>
class TJsonObjectGetters
{
public:
	bool TryGetObjectField(std::string_view Field, class FJsonObject& OutObject) const;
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
	bool FindElement(std::string_view Field, simdjson::dom::element& Out) const { return static_cast<const TDerived&>(*this).Find(Field, Out); }
};

class FJsonObject : public TJsonObjectGetters<FJsonObject>
{
public:
	FJsonObject() = default;
	explicit FJsonObject(simdjson::dom::object InObject) : Object(InObject), bValid(true) {}

	bool IsValid() const { return bValid; }
	// First member of that name; names compare exactly.
	bool Find(std::string_view Field, simdjson::dom::element& Out) const;

private:
	friend class FJsonMemberIndex;
	simdjson::dom::object Object;
	bool bValid = false;
};

// The members of one object gathered in a single pass, for reading many of them: each lookup
// then scans a small contiguous table instead of walking the document again. Same answers as the
// object itself (first member of a name wins).
class FJsonMemberIndex : public TJsonObjectGetters<FJsonMemberIndex>
{
public:
	explicit FJsonMemberIndex(const FJsonObject& InObject);
	bool Find(std::string_view Field, simdjson::dom::element& Out) const;

private:
	struct FEntry
	{
		const char* Key;
		std::size_t Length;
		simdjson::dom::element Value;
	};
	static constexpr std::size_t Capacity = 32;
	std::array<FEntry, Capacity> Entries;
	std::size_t Num = 0;
	bool bComplete = true; // false when the object has more members than the table holds
	FJsonObject Object;
};

// Parses one datagram's text into a root object. Keep one per decoder: it reuses its buffers.
class FJsonReader
{
public:
	// True and the root when the whole text is one JSON object followed by nothing but white
	// space; false for anything else (malformed, empty, a root array or scalar, trailing text).
	bool Deserialize(std::span<const uint8> Latin1Text, FJsonObject& OutRoot);
	bool Deserialize(const FString& Text, FJsonObject& OutRoot);

private:
	bool ParseUtf8(std::size_t Length, FJsonObject& OutRoot);

	simdjson::dom::parser Parser;
	std::vector<uint8> Utf8; // transcoded text plus simdjson's padding
};
