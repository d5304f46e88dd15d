#include "Host/Demo/FaultDatagrams.h"

#include <fmt/format.h>

const char* DemoFaultName(EDemoFault Fault)
{
	switch (Fault)
	{
	case EDemoFault::BrokenJson: return "broken JSON";
	case EDemoFault::ShortLensRecord: return "short lens record";
	case EDemoFault::WrongMemberTypes: return "wrong member types";
	case EDemoFault::BadTimecodeJson: return "bad JSON timecodes";
	case EDemoFault::BadTimecodeLens: return "bad lens timecode";
	case EDemoFault::NotAnObject: return "not an object";
	case EDemoFault::Count: break;
	}
	return "?";
}

std::string MakeFaultDatagram(EDemoFault Fault, std::string_view Camera, const FDemoFrame& Frame)
{
	switch (Fault)
	{
	case EDemoFault::BrokenJson:
	{
		const std::string Whole = MakeDemoJsonDatagram(Camera, Frame);
		return Whole.substr(0, Whole.size() / 2);
	}
	case EDemoFault::ShortLensRecord:
	{
		// The first 20 fields of a good record.
		const std::string Whole = MakeDemoLensRecord(Camera, Frame);
		std::size_t End = 0;
		for (int Comma = 0; Comma < 20 && End != std::string::npos; ++Comma) { End = Whole.find(',', End + 1); }
		return Whole.substr(0, End);
	}
	case EDemoFault::WrongMemberTypes:
	{
		std::string Name = "\"";
		for (const char C : Camera)
		{
			if (C == '"' || C == '\\') { Name += '\\'; }
			Name += C;
		}
		Name += '"';
		// Numbers as strings and arrays, names as numbers, arrays too short, a section that is not an object.
		return fmt::format(
			"{{\"encoder_data\":{{\"cameraName\":{0},\"focalLengthMapped\":\"35\",\"irisMapped\":[2.8],\"focusMapped\":{{\"cm\":120}},"
			"\"frameRate\":\"25\",\"timecode\":900000}},"
			"\"distortion_data\":{{\"cameraName\":[{0}],\"fXfY\":\"1,2\",\"principalPoint\":[0.5],\"distortionParameters\":{{\"K1\":0.1}},"
			"\"frameRate\":null,\"timecode\":true}},"
			"\"camera_transform_data\":{{\"cameraName\":{0},\"position\":[1,2],\"orientation\":\"identity\",\"whiteBalance\":\"5600\",\"ISO\":true,"
			"\"shutter\":[180],\"frameRate\":25,\"timecode\":{1}}},"
			"\"controller_data\":{{\"controllerName\":{{\"name\":{0}}},\"button1\":\"pressed\",\"trigger\":[1],\"frameRate\":-25,\"timecode\":{1}}},"
			"\"extra\":\"{2}\"}}",
			Name, fmt::format("\"{}\"", Frame.Timecode), "unexpected");
	}
	case EDemoFault::BadTimecodeJson:
	{
		std::string Json = MakeDemoJsonDatagram(Camera, Frame);
		// Each section's timecode in turn: three parts, five parts, no colon at all, a doubled colon.
		const char* Replacements[] = {"10:00:00", "10:00:00:00:00", "garbage", "10::00::00"};
		const std::string Needle = "\"timecode\":\"" + Frame.Timecode + "\"";
		std::size_t At = 0;
		for (const char* Replacement : Replacements)
		{
			At = Json.find(Needle, At);
			if (At == std::string::npos) { break; }
			const std::string With = fmt::format("\"timecode\":\"{}\"", Replacement);
			Json.replace(At, Needle.size(), With);
			At += With.size();
		}
		return Json;
	}
	case EDemoFault::BadTimecodeLens:
	{
		std::string Record = MakeDemoLensRecord(Camera, Frame);
		// Drop-frame notation the receiver does not read: only two parts after splitting at colons.
		std::string Bad = Frame.Timecode;
		for (std::size_t I = 0; I < Bad.size(); ++I)
		{
			if (Bad[I] == ':' && I + 3 < Bad.size()) { Bad[I] = ';'; }
		}
		if (const std::size_t At = Record.find("," + Frame.Timecode + ","); At != std::string::npos) { Record.replace(At + 1, Frame.Timecode.size(), Bad); }
		return Record;
	}
	case EDemoFault::NotAnObject: return "[" + MakeDemoJsonDatagram(Camera, Frame) + "]";
	case EDemoFault::Count: break;
	}
	return {};
}

bool FFaultSchedule::Next(EDemoFault& OutFault)
{
	// Error diffusion: a fault whenever the share owed reaches one datagram.
	Owed += Ratio;
	if (Owed < 1.0 - 1e-9) { return false; }
	Owed -= 1.0;
	OutFault = static_cast<EDemoFault>(NextKind);
	NextKind = static_cast<uint8>((NextKind + 1) % static_cast<uint8>(EDemoFault::Count));
	return true;
}
