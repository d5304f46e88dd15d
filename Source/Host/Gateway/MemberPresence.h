#pragma once
// Which members of a JSON datagram's sections the sender really gave, with the type the decoder
// takes. The decoder fills an absent member with the frame's default (a focal length of 50, a
// focus of 1000 m), which is no reading at all; the gateway sends only what was given.

#include "CoreTypes.h"
#include "JsonLayout.h"

#include <simdjson.h>

#include <array>
#include <span>
#include <string>
#include <string_view>

struct FMemberPresence
{
	bool bParsed = false; // one JSON object at the root
	std::array<bool, RootField::Count> Sections{};
	// Per section, bit N for row N of its member table.
	std::array<uint32, RootField::Count> Members{};

	// Whether the section's member of that key was given, with the type its row asks for.
	bool Has(std::size_t Section, std::string_view Key) const;
	bool Has(std::size_t Section, EJsonMember What) const;
};

// The rows of one section's member table.
std::span<const FJsonMemberRow> SectionRows(std::size_t Section);

// Reads the datagram as the decoder does (bytes as Latin-1 characters, one JSON object at the
// root) and notes which members are there. Scratch holds the transcoded text between calls.
FMemberPresence ScanMemberPresence(std::span<const uint8> Bytes, simdjson::dom::parser& Parser, std::string& Scratch);
