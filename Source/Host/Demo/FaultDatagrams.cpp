#include "Host/Demo/FaultDatagrams.h"

#include "Host/Demo/DemoDatagrams.h"
#include "JsonLayout.h"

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
		const std::string Name = QuoteJsonText(Camera);
		const std::string TC = QuoteJsonText(Frame.Timecode);
		// Numbers as strings and arrays, names as numbers, arrays too short, a section that is not an object.
		FJsonObjectText Encoder;
		Encoder.Add(MemberKey(EncoderMembers, EJsonMember::SubjectName), Name)
			.Add(MemberKey(EncoderMembers, EJsonMember::FocalLength), "\"35\"")
			.Add(MemberKey(EncoderMembers, EJsonMember::Iris), "[2.8]")
			.Add(MemberKey(EncoderMembers, EJsonMember::Focus), "{\"cm\":120}")
			.Add(MemberKey(EncoderMembers, EJsonMember::FrameRate), "\"25\"")
			.Add(MemberKey(EncoderMembers, EJsonMember::Timecode), "900000");
		FJsonObjectText Distortion;
		Distortion.Add(MemberKey(DistortionMembers, EJsonMember::SubjectName), "[" + Name + "]")
			.Add(MemberKey(DistortionMembers, EJsonMember::FxFy), "\"1,2\"")
			.Add(MemberKey(DistortionMembers, EJsonMember::PrincipalPoint), "[0.5]")
			.Add(MemberKey(DistortionMembers, EJsonMember::DistortionParameters), "{\"K1\":0.1}")
			.Add(MemberKey(DistortionMembers, EJsonMember::FrameRate), "null")
			.Add(MemberKey(DistortionMembers, EJsonMember::Timecode), "true");
		FJsonObjectText Transform;
		Transform.Add(MemberKey(TransformMembers, EJsonMember::SubjectName), Name)
			.Add(MemberKey(TransformMembers, EJsonMember::Position), "[1,2]")
			.Add(MemberKey(TransformMembers, EJsonMember::Orientation), "\"identity\"")
			.Add(PropertyKey(TransformMembers, "whiteBalance"), "\"5600\"")
			.Add(PropertyKey(TransformMembers, "ISO"), "true")
			.Add(PropertyKey(TransformMembers, "shutter"), "[180]")
			.Add(MemberKey(TransformMembers, EJsonMember::FrameRate), "25")
			.Add(MemberKey(TransformMembers, EJsonMember::Timecode), TC);
		FJsonObjectText Controller;
		Controller.Add(MemberKey(ControllerMembers, EJsonMember::SubjectName), "{\"name\":" + Name + "}")
			.Add(PropertyKey(ControllerMembers, "button1"), "\"pressed\"")
			.Add(PropertyKey(ControllerMembers, "trigger"), "[1]")
			.Add(MemberKey(ControllerMembers, EJsonMember::FrameRate), "-25")
			.Add(MemberKey(ControllerMembers, EJsonMember::Timecode), TC);
		FJsonObjectText Root;
		Root.Add(RootFields[RootField::Encoder], Encoder.Close())
			.Add(RootFields[RootField::Distortion], Distortion.Close())
			.Add(RootFields[RootField::CameraTransform], Transform.Close())
			.Add(RootFields[RootField::Controller], Controller.Close())
			.Add("extra", "\"unexpected\"");
		return Root.Close();
	}
	case EDemoFault::BadTimecodeJson:
	{
		std::string Json = MakeDemoJsonDatagram(Camera, Frame);
		// Each section's timecode in turn: three parts, five parts, no colon at all, a doubled colon.
		const char* Replacements[] = {"10:00:00", "10:00:00:00:00", "garbage", "10::00::00"};
		// Every section names its timecode with the same key.
		const std::string Key = QuoteJsonText(MemberKey(EncoderMembers, EJsonMember::Timecode)) + ":";
		const std::string Needle = Key + QuoteJsonText(Frame.Timecode);
		std::size_t At = 0;
		for (const char* Replacement : Replacements)
		{
			At = Json.find(Needle, At);
			if (At == std::string::npos) { break; }
			const std::string With = Key + QuoteJsonText(Replacement);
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
	case EDemoFault::NotAnObject:
	{
		// Appended rather than "[" + ...: GCC 12 at -O3 warns (-Wrestrict) about the inlined
		// insert at the front of a temporary, wrongly.
		std::string Array = "[";
		Array += MakeDemoJsonDatagram(Camera, Frame);
		Array += ']';
		return Array;
	}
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
