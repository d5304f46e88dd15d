#include "Host/Views/DatagramInspector.h"

#include "Host/Output/SafeText.h"
#include "Host/Output/Units.h"

#include "DatagramKind.h"
#include "LensRecordLayout.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace
{
	constexpr std::size_t RawBytesPerLine = 64;

	void AppendCode(std::string& Out, char32_t Code)
	{
		if (Code < 0x80) { Out += static_cast<char>(Code); }
		else if (Code < 0x800)
		{
			Out += static_cast<char>(0xC0 | (Code >> 6));
			Out += static_cast<char>(0x80 | (Code & 0x3F));
		}
		else
		{
			Out += static_cast<char>(0xE0 | (Code >> 12));
			Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
			Out += static_cast<char>(0x80 | (Code & 0x3F));
		}
	}

	char32_t VisibleCode(uint8 Byte)
	{
		if (Byte < 0x20) { return 0x2400 + Byte; }
		if (Byte == 0x7F) { return 0x2421; }
		// C1 controls and the invisible Latin-1 ones (the soft hyphen) as the safe text shows them.
		return VisibleCodePoint(Byte);
	}

	// Bounded list of lines: past the cap, lines are only counted.
	struct FLineSink
	{
		std::vector<std::string>& Lines;
		std::size_t Omitted = 0;
		void Add(std::string Line)
		{
			if (Lines.size() < InspectorMaxLines) { Lines.push_back(std::move(Line)); }
			else { ++Omitted; }
		}
		void Finish()
		{
			if (Omitted) { Lines.push_back(fmt::format("… {} more lines not shown", Omitted)); }
		}
	};

	// A JSON string (UTF-8 from the parser) quoted again, with every control character, C0 or C1,
	// as an escape so the terminal never receives one.
	std::string QuoteJson(std::string_view Utf8)
	{
		std::string Out;
		AppendJsonString(Out, Utf8);
		return Out;
	}

	std::string Scalar(simdjson::dom::element Element)
	{
		switch (Element.type())
		{
		case simdjson::dom::element_type::STRING: return QuoteJson(Element.get_string().value_unsafe());
		case simdjson::dom::element_type::INT64: return fmt::format("{}", Element.get_int64().value_unsafe());
		case simdjson::dom::element_type::UINT64: return fmt::format("{}", Element.get_uint64().value_unsafe());
		case simdjson::dom::element_type::DOUBLE: return fmt::format("{}", Element.get_double().value_unsafe());
		case simdjson::dom::element_type::BOOL: return Element.get_bool().value_unsafe() ? "true" : "false";
		case simdjson::dom::element_type::NULL_VALUE: return "null";
		default: return "?";
		}
	}

	void PrintJson(simdjson::dom::element Element, int Depth, const std::string& Prefix, bool bComma, FLineSink& Sink)
	{
		const std::string Indent(static_cast<std::size_t>(Depth) * 2, ' ');
		const char* Comma = bComma ? "," : "";
		const auto Type = Element.type();
		if (Type == simdjson::dom::element_type::OBJECT)
		{
			const simdjson::dom::object Object = Element.get_object().value_unsafe();
			if (Object.size() == 0)
			{
				Sink.Add(Indent + Prefix + "{}" + Comma);
				return;
			}
			if (Depth >= InspectorMaxDepth)
			{
				Sink.Add(Indent + Prefix + "{…}" + Comma);
				return;
			}
			Sink.Add(Indent + Prefix + "{");
			std::size_t Left = Object.size();
			for (const simdjson::dom::key_value_pair Member : Object) { PrintJson(Member.value, Depth + 1, QuoteJson(Member.key) + ": ", --Left > 0, Sink); }
			Sink.Add(Indent + "}" + Comma);
		}
		else if (Type == simdjson::dom::element_type::ARRAY)
		{
			const simdjson::dom::array Array = Element.get_array().value_unsafe();
			if (Array.size() == 0)
			{
				Sink.Add(Indent + Prefix + "[]" + Comma);
				return;
			}
			if (Depth >= InspectorMaxDepth)
			{
				Sink.Add(Indent + Prefix + "[…]" + Comma);
				return;
			}
			// Arrays of plain values (vectors, parameter lists) read best on one line.
			bool bFlat = Array.size() <= 16;
			for (const simdjson::dom::element Item : Array)
			{
				const auto ItemType = Item.type();
				if (ItemType == simdjson::dom::element_type::OBJECT || ItemType == simdjson::dom::element_type::ARRAY)
				{
					bFlat = false;
					break;
				}
			}
			if (bFlat)
			{
				std::string Line = Indent + Prefix + "[";
				bool bFirst = true;
				for (const simdjson::dom::element Item : Array)
				{
					Line += bFirst ? "" : ", ";
					bFirst = false;
					Line += Scalar(Item);
				}
				Sink.Add(Line + "]" + Comma);
				return;
			}
			Sink.Add(Indent + Prefix + "[");
			std::size_t Left = Array.size();
			for (const simdjson::dom::element Item : Array) { PrintJson(Item, Depth + 1, "", --Left > 0, Sink); }
			Sink.Add(Indent + "]" + Comma);
		}
		else { Sink.Add(Indent + Prefix + Scalar(Element) + Comma); }
	}

	// What the numbers are in, said under the layout: the datagram itself never says.
	std::vector<std::string> JsonUnits(simdjson::dom::element Root)
	{
		std::vector<std::string> Notes;
		simdjson::dom::element Section;
		if (Root["distortion_data"].get(Section) == simdjson::SUCCESS && Section.is_object())
		{
			Notes.push_back("distortion_data: fXfY is normalised (focal length over image size), as sent; a lens record's FxFy is in pixels");
			Notes.push_back("distortion_data: focalLengthMapped mm, irisMapped f-stop, focusMapped cm");
		}
		if (Root["encoder_data"].get(Section) == simdjson::SUCCESS && Section.is_object())
		{
			Notes.push_back("encoder_data: focalLengthMapped mm, irisMapped f-stop, focusMapped cm");
		}
		if (Root["camera_transform_data"].get(Section) == simdjson::SUCCESS && Section.is_object())
		{
			Notes.push_back("camera_transform_data: position x, y, z in cm");
			simdjson::dom::array Orientation;
			double Q[4] = {};
			std::size_t Count = 0;
			if (Section["orientation"].get(Orientation) == simdjson::SUCCESS)
			{
				for (const simdjson::dom::element Item : Orientation)
				{
					if (Count == 4 || Item.get(Q[Count]) != simdjson::SUCCESS) { break; }
					++Count;
				}
			}
			if (Count == 4)
			{
				const FYawPitchRoll R = YawPitchRoll(Q[0], Q[1], Q[2], Q[3]);
				Notes.push_back(fmt::format("camera_transform_data: orientation is the quaternion (x, y, z, w) as sent; yaw {}, pitch {}, roll {} deg",
					Fixed(R.Yaw, 1), Fixed(R.Pitch, 1), Fixed(R.Roll, 1)));
			}
			else { Notes.push_back("camera_transform_data: orientation is the quaternion (x, y, z, w) as sent"); }
		}
		return Notes;
	}

	void AddRawLines(std::span<const uint8> Bytes, FLineSink& Sink)
	{
		for (std::size_t Offset = 0; Offset < Bytes.size(); Offset += RawBytesPerLine)
		{
			const std::size_t Count = std::min(RawBytesPerLine, Bytes.size() - Offset);
			Sink.Add(fmt::format("{:>5}  {}", Offset, VisibleLatin1(Bytes.subspan(Offset, Count))));
		}
	}
}

std::string VisibleLatin1(std::span<const uint8> Bytes)
{
	std::string Out;
	Out.reserve(Bytes.size());
	for (const uint8 Byte : Bytes) { AppendCode(Out, VisibleCode(Byte)); }
	return Out;
}

FDatagramInspection InspectDatagram(std::span<const uint8> Bytes, std::string_view Verdict)
{
	FDatagramInspection Out;
	FLineSink Sink{Out.Lines};
	if (Bytes.empty())
	{
		Out.Summary = "empty datagram";
		return Out;
	}

	// The decoder's verdict, when the source gave one, closes the summary; the layout below
	// only shows the bytes and never judges them.
	const std::string Judged = Verdict.empty() ? std::string() : fmt::format("; the decoder: {}", Verdict);
	if (ClassifyDatagram(TConstArrayView<uint8>(Bytes.data(), static_cast<int32>(Bytes.size()))) == EDatagramKind::LensRecord)
	{
		// Split at every comma, empty fields dropped: the numbers are those the decoder uses.
		std::vector<std::span<const uint8>> Fields;
		std::size_t Start = 0;
		for (std::size_t I = 0; I <= Bytes.size(); ++I)
		{
			if (I == Bytes.size() || Bytes[I] == ',')
			{
				if (I > Start) { Fields.push_back(Bytes.subspan(Start, I - Start)); }
				Start = I + 1;
			}
		}
		Out.Summary = fmt::format("lens record, {} bytes, {} fields{}", Bytes.size(), Fields.size(), Judged);
		for (std::size_t Field = 0; Field < Fields.size(); ++Field)
		{
			Sink.Add(fmt::format("{:>3}  {:<16} {}", Field, LensFieldName(Field), VisibleLatin1(Fields[Field])));
		}
		Out.Units = {"focus distance mm (the lens subject gets a tenth of it, in cm), aperture f-stop, focal length mm",
			"the lens subject's FxFy is in pixels: focal length x image size / sensor size (the source's settings)"};
		Sink.Finish();
		return Out;
	}

	// The text the decoder parses: one character per byte, as UTF-8, with the parser's padding.
	std::string Utf8;
	Utf8.reserve(Bytes.size() + simdjson::SIMDJSON_PADDING);
	for (const uint8 Byte : Bytes) { AppendCode(Utf8, Byte); }
	const std::size_t Length = Utf8.size();
	Utf8.resize(Length + simdjson::SIMDJSON_PADDING);
	simdjson::dom::parser Parser;
	simdjson::dom::element Root;
	const simdjson::error_code Error = Parser.parse(Utf8.data(), Length, false).get(Root);
	if (Error != simdjson::SUCCESS)
	{
		Out.Summary = fmt::format("{} bytes, shown as text (not readable as JSON: {}){}", Bytes.size(), simdjson::error_message(Error), Judged);
		AddRawLines(Bytes, Sink);
	}
	else
	{
		Out.Summary = fmt::format("JSON, {} bytes{}", Bytes.size(), Judged);
		PrintJson(Root, 0, "", false, Sink);
		Out.Units = JsonUnits(Root);
	}
	Sink.Finish();
	return Out;
}
