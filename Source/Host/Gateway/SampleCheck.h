#pragma once
// The consumer's view of one OpenTrackIO payload: parsed, checked against the schema's rules for
// the fields a camera-tracking consumer reads, and written back as one JSON line.

#include "CoreTypes.h"

#include <simdjson.h>

#include <span>
#include <string>
#include <vector>

struct FSampleCheck
{
	bool bParsed = false;            // a JSON object (or a CBOR map, once decoded)
	std::vector<std::string> Faults; // the schema rules it breaks, by field ("lens.focusDistance")
	std::string Line;                // the sample as one JSON line, every text escaped for a terminal
};

// A JSON payload. Parser is reused between calls.
FSampleCheck CheckJsonSample(std::span<const uint8> Payload, simdjson::dom::parser& Parser);
// A CBOR payload: decoded to JSON text first, then checked as one.
FSampleCheck CheckCborSample(std::span<const uint8> Payload, simdjson::dom::parser& Parser);
