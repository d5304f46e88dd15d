/*
 * Checks a received OpenTrackIO payload, JSON or CBOR, against the rules a consumer relies on, and
 * renders it as one compact JSON line. CBOR is first loaded with libcbor and rewritten as JSON
 * text by CborToJson. Both encodings then go through CheckJsonSample: simdjson parses the bytes,
 * FRules::Check appends the dotted name of each field that breaks its rule to Faults, and
 * AppendElement writes the parsed document back into Line. A payload that does not parse to a root
 * object gives bParsed false, no faults and an empty line.
 */
#include "Host/Gateway/SampleCheck.h"

#include "Host/Output/JsonLines.h"
#include "Host/Output/SafeText.h"

#include <cbor.h>

#include <cmath>
#include <regex>

namespace
{
	// simdjson hands over valid UTF-8.
	void AppendText(std::string& Out, std::string_view Text) { AppendJsonString(Out, Text); }

	void AppendElement(std::string& Out, simdjson::dom::element Element)
	{
		// Re-emits the document without whitespace and keeps object members in their received
		// order. Integers keep their exact digits; only doubles go through AppendDouble.
		switch (Element.type())
		{
		case simdjson::dom::element_type::OBJECT:
		{
			Out += '{';
			bool bFirst = true;
			for (simdjson::dom::key_value_pair Field : simdjson::dom::object(Element))
			{
				if (!bFirst) { Out += ','; }
				bFirst = false;
				AppendText(Out, Field.key);
				Out += ':';
				AppendElement(Out, Field.value);
			}
			Out += '}';
			break;
		}
		case simdjson::dom::element_type::ARRAY:
		{
			Out += '[';
			bool bFirst = true;
			for (simdjson::dom::element Item : simdjson::dom::array(Element))
			{
				if (!bFirst) { Out += ','; }
				bFirst = false;
				AppendElement(Out, Item);
			}
			Out += ']';
			break;
		}
		case simdjson::dom::element_type::STRING: AppendText(Out, std::string_view(Element)); break;
		case simdjson::dom::element_type::INT64: Out += std::to_string(int64_t(Element)); break;
		case simdjson::dom::element_type::UINT64: Out += std::to_string(uint64_t(Element)); break;
		case simdjson::dom::element_type::DOUBLE: JsonLines::AppendDouble(Out, double(Element)); break;
		case simdjson::dom::element_type::BOOL: Out += bool(Element) ? "true" : "false"; break;
		case simdjson::dom::element_type::NULL_VALUE: Out += "null"; break;
		}
	}

	// The rules a consumer of camera tracking relies on, each named by its field.
	class FRules
	{
	public:
		explicit FRules(std::vector<std::string>& InFaults) : Faults(InFaults) {}

		// Each rule applies only when its member is present. An absent member adds no fault, while
		// a present one of the wrong type does.
		void Check(simdjson::dom::object Root)
		{
			// The regex is built once, on first use. It accepts lowercase hex only, so an
			// identifier in uppercase is a fault.
			static const std::regex Urn("^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
			for (const char* Key : {"sampleId", "sourceId"})
			{
				simdjson::dom::element Value;
				if (Root.at_key(Key).get(Value) != simdjson::SUCCESS) { continue; }
				std::string_view Text;
				if (Value.get_string().get(Text) != simdjson::SUCCESS || !std::regex_match(Text.begin(), Text.end(), Urn)) { Faults.push_back(Key); }
			}
			// Consumers discard what comes from a reserved source number.
			if (simdjson::dom::element Value; Root.at_key("sourceNumber").get(Value) == simdjson::SUCCESS)
			{
				int64_t Number = 0;
				// get_int64 fails for a value written as a double, so 1.0 is a fault, just as 0 or
				// 201 is.
				if (Value.get_int64().get(Number) != simdjson::SUCCESS || Number < 1 || Number > 200) { Faults.push_back("sourceNumber"); }
			}
			if (simdjson::dom::element Protocol; Root.at_key("protocol").get(Protocol) == simdjson::SUCCESS)
			{
				std::string_view Name;
				simdjson::dom::array Version;
				// The version must be exactly three integers, each from 0 to 9. For example, [0,
				// 9, 3] passes and [0, 10, 0] fails.
				bool bVersion = Protocol.at_key("version").get_array().get(Version) == simdjson::SUCCESS && Version.size() == 3;
				if (bVersion)
				{
					for (simdjson::dom::element Part : Version)
					{
						int64_t Number = 0;
						bVersion = bVersion && Part.get_int64().get(Number) == simdjson::SUCCESS && Number >= 0 && Number <= 9;
					}
				}
				if (Protocol.at_key("name").get_string().get(Name) != simdjson::SUCCESS || Name.empty() || !bVersion) { Faults.push_back("protocol"); }
			}
			if (simdjson::dom::element Lens; Root.at_key("lens").get(Lens) == simdjson::SUCCESS)
			{
				for (const char* Key : {"focusDistance", "fStop", "pinholeFocalLength", "tStop"})
				{
					simdjson::dom::element Value;
					if (Lens.at_key(Key).get(Value) != simdjson::SUCCESS) { continue; }
					double Number = 0;
					// !(Number > 0) catches zero and negative values. A non-numeric value fails
					// get_double and is also a fault.
					if (Value.get_double().get(Number) != simdjson::SUCCESS || !(Number > 0)) { Faults.push_back(std::string("lens.") + Key); }
				}
				if (simdjson::dom::element Distortion; Lens.at_key("distortion").get(Distortion) == simdjson::SUCCESS)
				{
					simdjson::dom::array List;
					// The list must be non-empty, and each entry must be an object with a
					// non-empty radial array. An entry that is not an object fails at_key.
					bool bGood = Distortion.get_array().get(List) == simdjson::SUCCESS && List.size() > 0;
					if (bGood)
					{
						for (simdjson::dom::element Model : List)
						{
							simdjson::dom::array Radial;
							bGood = bGood && Model.at_key("radial").get_array().get(Radial) == simdjson::SUCCESS && Radial.size() > 0;
						}
					}
					if (!bGood) { Faults.push_back("lens.distortion"); }
				}
			}
			if (simdjson::dom::element Timecode; Root.at_pointer("/timing/timecode").get(Timecode) == simdjson::SUCCESS)
			{
				const struct
				{
					const char* Key;
					int64_t Max;
				} Parts[] = {{"hours", 23}, {"minutes", 59}, {"seconds", 59}, {"frames", 119}};
				bool bGood = true;
				for (const auto& Part : Parts)
				{
					int64_t Number = 0;
					bGood = bGood && Timecode.at_key(Part.Key).get_int64().get(Number) == simdjson::SUCCESS && Number >= 0 && Number <= Part.Max;
				}
				int64_t Num = 0, Denom = 0;
				// Both frameRate parts must be integers of at least 1. A missing frameRate fails
				// the pointer lookup.
				bGood = bGood && Timecode.at_pointer("/frameRate/num").get_int64().get(Num) == simdjson::SUCCESS && Num >= 1
					&& Timecode.at_pointer("/frameRate/denom").get_int64().get(Denom) == simdjson::SUCCESS && Denom >= 1;
				if (!bGood) { Faults.push_back("timing.timecode"); }
			}
			if (simdjson::dom::element Transforms; Root.at_key("transforms").get(Transforms) == simdjson::SUCCESS)
			{
				simdjson::dom::array List;
				bool bGood = Transforms.get_array().get(List) == simdjson::SUCCESS && List.size() > 0;
				if (bGood)
				{
					for (simdjson::dom::element Transform : List)
					{
						// Every transform in the list needs all six numbers. One missing in any
						// entry marks the whole transforms field.
						for (const char* Pointer : {"/translation/x", "/translation/y", "/translation/z", "/rotation/pan", "/rotation/tilt", "/rotation/roll"})
						{
							double Number = 0;
							bGood = bGood && Transform.at_pointer(Pointer).get_double().get(Number) == simdjson::SUCCESS;
						}
					}
				}
				if (!bGood) { Faults.push_back("transforms"); }
			}
			if (simdjson::dom::element Label; Root.at_pointer("/static/camera/label").get(Label) == simdjson::SUCCESS)
			{
				std::string_view Text;
				// The limit is on UTF-8 bytes, not characters: at most 4092 bytes. An empty label
				// is also a fault.
				if (Label.get_string().get(Text) != simdjson::SUCCESS || Text.empty() || Text.size() > 4 * 1023) { Faults.push_back("static.camera.label"); }
			}
		}

	private:
		std::vector<std::string>& Faults;
	};

	// CBOR to JSON text, for the maps, arrays, texts, numbers and booleans a sample holds; false
	// for anything else.
	bool CborToJson(const cbor_item_t* Item, std::string& Out, int Depth)
	{
		// Nesting deeper than 64 levels is refused, which bounds the recursion depth.
		if (Depth > 64) { return false; }
		switch (cbor_typeof(Item))
		{
		case CBOR_TYPE_UINT: Out += std::to_string(cbor_get_int(Item)); return true;
		// libcbor gives n for the value -1-n, so n = 4 writes -5.
		case CBOR_TYPE_NEGINT: Out += '-' + std::to_string(cbor_get_int(Item) + 1); return true;
		case CBOR_TYPE_STRING:
		{
			// Indefinite-length text has no single handle, so it is refused.
			if (!cbor_string_is_definite(Item)) { return false; }
			std::string Text(reinterpret_cast<const char*>(cbor_string_handle(Item)), cbor_string_length(Item));
			AppendText(Out, Text);
			return true;
		}
		case CBOR_TYPE_ARRAY:
		{
			Out += '[';
			for (std::size_t I = 0; I < cbor_array_size(Item); ++I)
			{
				if (I) { Out += ','; }
				if (!CborToJson(cbor_array_handle(Item)[I], Out, Depth + 1)) { return false; }
			}
			Out += ']';
			return true;
		}
		case CBOR_TYPE_MAP:
		{
			Out += '{';
			for (std::size_t I = 0; I < cbor_map_size(Item); ++I)
			{
				const cbor_pair& Pair = cbor_map_handle(Item)[I];
				if (I) { Out += ','; }
				// JSON keys must be text, so a map with any non-text key fails the conversion.
				if (cbor_typeof(Pair.key) != CBOR_TYPE_STRING || !CborToJson(Pair.key, Out, Depth + 1)) { return false; }
				Out += ':';
				if (!CborToJson(Pair.value, Out, Depth + 1)) { return false; }
			}
			Out += '}';
			return true;
		}
		case CBOR_TYPE_FLOAT_CTRL:
			// Simple values other than booleans, such as null, fail the conversion.
			if (cbor_float_ctrl_is_ctrl(Item))
			{
				if (cbor_is_bool(Item))
				{
					Out += cbor_get_bool(Item) ? "true" : "false";
					return true;
				}
				return false;
			}
			// JSON has no form for NaN or infinity, so non-finite floats are refused.
			if (!std::isfinite(cbor_float_get_float(Item))) { return false; }
			JsonLines::AppendDouble(Out, cbor_float_get_float(Item));
			return true;
		default: return false;
		}
	}
}

FSampleCheck CheckJsonSample(std::span<const uint8> Payload, simdjson::dom::parser& Parser)
{
	FSampleCheck Out;
	simdjson::dom::element Element;
	simdjson::dom::object Root;
	// The default parse lets the parser copy the payload into its own padded buffer, so Payload
	// needs no padding of its own.
	if (Parser.parse(reinterpret_cast<const char*>(Payload.data()), Payload.size()).get(Element) != simdjson::SUCCESS
		|| Element.get_object().get(Root) != simdjson::SUCCESS)
	{
		return Out;
	}
	Out.bParsed = true;
	FRules(Out.Faults).Check(Root);
	// Line is written for every payload that parses to an object, after the rules have run; faults
	// do not stop it.
	AppendElement(Out.Line, Element);
	return Out;
}

FSampleCheck CheckCborSample(std::span<const uint8> Payload, simdjson::dom::parser& Parser)
{
	cbor_load_result Result;
	cbor_item_t* Item = cbor_load(Payload.data(), Payload.size(), &Result);
	std::string Json;
	// The whole payload must be one item, with Result.read equal to its size, and a map at the
	// root. Every nested item must also convert.
	const bool bConverted = Item && Result.error.code == CBOR_ERR_NONE && Result.read == Payload.size() && cbor_isa_map(Item) && CborToJson(Item, Json, 0);
	// The JSON text holds everything needed, so the CBOR item is freed before the check.
	if (Item) { cbor_decref(&Item); }
	if (!bConverted) { return {}; }
	// Re-parsing the converted text applies the same rules and the same line form to CBOR as to
	// JSON.
	return CheckJsonSample(std::span<const uint8>(reinterpret_cast<const uint8*>(Json.data()), Json.size()), Parser);
}
