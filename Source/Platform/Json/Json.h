#pragma once
// The JSON object model the decoder reads: read-only views over a parsed document. A view is
// valid until its reader parses the next document.
//
// Datagram text is one character per byte, so the reader takes the bytes as Latin-1: each byte
// of 0x80 or more is one character U+0080..U+00FF, exactly as a "\u00XX" escape would give it.

#include "Platform/Core/String.h"
#include "Platform/Speed/ShortStrings.h"

#include <simdjson.h>

#include <array>
#include <span>
#include <string_view>

class FJsonObject;
class FJsonArrayView;

class FJsonValue
{
public:
	FJsonValue() = default;
	explicit FJsonValue(simdjson::dom::element InElement) : Element(InElement) {}

	// The value as a 64-bit float; 0 for anything that is not a number.
	double AsNumber() const
	{
		double Value = 0.0;
		TryGetNumber(Value);
		return Value;
	}

	// False, leaving Out untouched, when the value is of another type.
	bool TryGetNumber(double& OutNumber) const
	{
		double Value = 0.0;
		if (Element.get_double().get(Value) != simdjson::SUCCESS) { return false; }
		OutNumber = Value;
		return true;
	}
	// A number narrowed to 32 bits; anything else leaves the destination as it is.
	void ReadFloat(float& Destination) const
	{
		double Value = 0.0;
		if (TryGetNumber(Value)) { Destination = static_cast<float>(Value); }
	}
	// The string's UTF-8 as the parser holds it, valid until the reader parses again.
	bool TryGetUtf8String(std::string_view& OutUtf8) const { return Element.get_string().get(OutUtf8) == simdjson::SUCCESS; }
	inline bool TryGetArray(FJsonArrayView& OutArray) const;
	inline bool TryGetObject(FJsonObject& OutObject) const;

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

private:
	template <std::size_t N, typename FVisit>
	friend void ForEachNamedMember(const FJsonObject&, const std::array<std::string_view, N>&, FVisit&&);
	simdjson::dom::object Object;
	bool bValid = false;
};

bool FJsonValue::TryGetArray(FJsonArrayView& OutArray) const
{
	simdjson::dom::array Array;
	if (Element.get_array().get(Array) != simdjson::SUCCESS) { return false; }
	OutArray = FJsonArrayView(Array);
	return true;
}

bool FJsonValue::TryGetObject(FJsonObject& OutObject) const
{
	simdjson::dom::object Object;
	if (Element.get_object().get(Object) != simdjson::SUCCESS) { return false; }
	OutObject = FJsonObject(Object);
	return true;
}

// Visits, in document order, the first member of each name in Names (names compare exactly) as
// Visit(slot, value), the slot being the name's index; other members are skipped. Listing the
// names in the order senders write them makes each member cost about one comparison.
template <std::size_t N, typename FVisit>
void ForEachNamedMember(const FJsonObject& Object, const std::array<std::string_view, N>& Names, FVisit&& Visit)
{
	static_assert(N > 0 && N <= 64, "one bit per name");
	if (!Object.bValid) { return; }
	uint64 Seen = 0;
	std::size_t Expected = 0;
	for (auto It = Object.Object.begin(), End = Object.Object.end(); It != End; ++It)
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
		if (Seen & Bit) { continue; }
		Seen |= Bit;
		Visit(Slot, FJsonValue(It.value()));
	}
}

// Parses one datagram's text into a root object. Keep one per decoder: it reuses its buffers.
class FJsonReader
{
public:
	// True and the root when the whole text is one JSON object followed by nothing but white
	// space; false for anything else (malformed, empty, a root array or scalar, trailing text).
	bool Deserialize(std::span<const uint8> Latin1Text, FJsonObject& OutRoot);

private:
	// Plain ASCII text (the usual datagram) is copied in the same pass that finds it so; any
	// other text is transcoded byte by byte.
	bool StageAscii(std::span<const uint8> Text);
	void StageLatin1(std::span<const uint8> Latin1Text);
	bool ParseStaged(FJsonObject& OutRoot);

	simdjson::dom::parser Parser;
	std::vector<uint8> Utf8; // transcoded text plus simdjson's padding
	std::size_t StagedLength = 0;
};
