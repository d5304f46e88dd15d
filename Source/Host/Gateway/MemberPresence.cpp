/*
 * Finds which members of a datagram's known sections were given with a usable type, reading the
 * bytes the way the decoder does. ScanMemberPresence transcodes the bytes from Latin-1 to UTF-8
 * into the caller's Scratch and parses them with the caller's simdjson parser. For each root
 * section that is an object, it sets one bit for each member-table row whose key exists and passes
 * HasRightType. The two Has overloads look a row up, by key or by the field it fills, and read
 * that bit back from Members.
 */
#include "Host/Gateway/MemberPresence.h"

#include <algorithm>

namespace
{
	// The first Count elements are all numbers.
	bool LeadingNumbers(simdjson::dom::element Value, std::size_t Count, bool bAll)
	{
		simdjson::dom::array Array;
		if (Value.get_array().get(Array) != simdjson::SUCCESS) { return false; }
		std::size_t Seen = 0;
		for (simdjson::dom::element Element : Array)
		{
			// With bAll false the scan stops once Count numbers are seen, so later elements may be
			// anything; with bAll true every element must be a number. Example: [1, 2, "x"] passes
			// for Count 2 with bAll false and fails with bAll true.
			if (!bAll && Seen == Count) { break; }
			if (!Element.is_number()) { return false; }
			++Seen;
		}
		// An array shorter than Count fails, for example [1] for a Count of 2.
		return Seen >= Count;
	}

	bool HasRightType(EJsonMember Fills, simdjson::dom::element Value)
	{
		switch (Fills)
		{
		case EJsonMember::SubjectName:
		case EJsonMember::Timecode: return Value.is_string();
		case EJsonMember::DropFrame: return Value.is_bool();
		case EJsonMember::FxFy:
		case EJsonMember::PrincipalPoint: return LeadingNumbers(Value, 2, false);
		// An element that is no number becomes 0 in the decoder: the list is only as good as its worst.
		case EJsonMember::DistortionParameters: return LeadingNumbers(Value, 1, true);
		case EJsonMember::Position: return LeadingNumbers(Value, 3, false);
		case EJsonMember::Orientation: return LeadingNumbers(Value, 4, false);
		// A row filling any other field needs a single number.
		default: return Value.is_number();
		}
	}
}

std::span<const FJsonMemberRow> SectionRows(std::size_t Section)
{
	switch (Section)
	{
	case RootField::Encoder: return EncoderMembers;
	case RootField::Distortion: return DistortionMembers;
	case RootField::CameraTransform: return TransformMembers;
	case RootField::Controller: return ControllerMembers;
	default: return {};
	}
}

bool FMemberPresence::Has(std::size_t Section, std::string_view Key) const
{
	if (Section >= RootField::Count) { return false; }
	const std::span<const FJsonMemberRow> Rows = SectionRows(Section);
	for (std::size_t Row = 0; Row < Rows.size(); ++Row)
	{
		// The first row with that key decides. A key in no row, or a section with no rows, gives
		// false.
		if (Rows[Row].Key == Key) { return (Members[Section] >> Row) & 1u; }
	}
	return false;
}

bool FMemberPresence::Has(std::size_t Section, EJsonMember What) const
{
	if (Section >= RootField::Count) { return false; }
	const std::span<const FJsonMemberRow> Rows = SectionRows(Section);
	for (std::size_t Row = 0; Row < Rows.size(); ++Row)
	{
		if (Rows[Row].Fills == What) { return (Members[Section] >> Row) & 1u; }
	}
	return false;
}

FMemberPresence ScanMemberPresence(std::span<const uint8> Bytes, simdjson::dom::parser& Parser, std::string& Scratch)
{
	FMemberPresence Out;
	// Latin-1 to UTF-8, as the decoder reads the bytes; always valid UTF-8.
	Scratch.clear();
	// Each byte becomes at most two, so twice the size plus simdjson's padding covers the text and
	// the bytes the parse below reads past its end.
	Scratch.reserve(Bytes.size() * 2 + simdjson::SIMDJSON_PADDING);
	for (const uint8 Byte : Bytes)
	{
		if (Byte < 0x80) { Scratch += static_cast<char>(Byte); }
		else
		{
			// Example: byte 0xE9 gives 0xC3 then 0xA9.
			Scratch += static_cast<char>(0xC0 | (Byte >> 6));
			Scratch += static_cast<char>(0x80 | (Byte & 0x3F));
		}
	}
	simdjson::dom::object Root;
	// realloc_if_needed is false, so the parser reads Scratch in place and relies on the capacity
	// reserved above. A root that is no object leaves bParsed false and every bit clear.
	if (Parser.parse(Scratch.data(), Scratch.size(), false).get_object().get(Root) != simdjson::SUCCESS) { return Out; }
	Out.bParsed = true;
	for (std::size_t Section = 0; Section < RootField::Count; ++Section)
	{
		simdjson::dom::object Object;
		if (Root.at_key(RootFields[Section]).get_object().get(Object) != simdjson::SUCCESS) { continue; }
		Out.Sections[Section] = true;
		const std::span<const FJsonMemberRow> Rows = SectionRows(Section);
		// Rows past 31 get no bit, since Members holds 32 per section; Has then reports them as
		// absent.
		for (std::size_t Row = 0; Row < Rows.size() && Row < 32; ++Row)
		{
			simdjson::dom::element Value;
			if (Object.at_key(Rows[Row].Key).get(Value) == simdjson::SUCCESS && HasRightType(Rows[Row].Fills, Value)) { Out.Members[Section] |= 1u << Row; }
		}
	}
	return Out;
}
