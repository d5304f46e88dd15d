#include "Host/Demo/DemoDatagrams.h"

#include <cmath>

#include <fmt/format.h>

namespace
{
	constexpr double Pi = 3.14159265358979323846;

	// Smooth back-and-forth between Low and High with the given period in seconds.
	double Sweep(double Seconds, double Low, double High, double Period) { return Low + (High - Low) * 0.5 * (1.0 - std::cos(2.0 * Pi * Seconds / Period)); }

	// The values one moment of the demonstration shows, shared by both formats.
	struct FDemoValues
	{
		double FocalLength, Aperture, FocusCm;
		double K1, K2, K3, P1, P2, Cx, Cy;
		double X, Y, Z, Yaw;
	};

	FDemoValues ValuesAt(double Seconds)
	{
		FDemoValues V{};
		V.FocalLength = Sweep(Seconds, 24.0, 70.0, 20.0);
		V.Aperture = Sweep(Seconds, 2.8, 8.0, 14.0);
		V.FocusCm = Sweep(Seconds, 50.0, 1000.0, 9.0);
		V.K1 = -0.08 + 0.0012 * (V.FocalLength - 24.0);
		V.K2 = 0.015 - 0.0002 * (V.FocalLength - 24.0);
		V.K3 = -0.001;
		V.P1 = 0.0002;
		V.P2 = -0.0001;
		V.Cx = 0.5 + 0.002 * std::sin(Seconds);
		V.Cy = 0.5 - 0.002 * std::cos(Seconds);
		// The camera circles the stage at 2 m radius, 1.6 m high, looking where it goes.
		const double Angle = 2.0 * Pi * Seconds / 30.0;
		V.X = 200.0 * std::cos(Angle);
		V.Y = 200.0 * std::sin(Angle);
		V.Z = 160.0 + 10.0 * std::sin(Seconds);
		V.Yaw = Angle + Pi / 2.0;
		return V;
	}

	void AppendJsonText(std::string& Out, std::string_view Text)
	{
		Out += '"';
		for (char C : Text)
		{
			if (C == '"' || C == '\\') { Out += '\\'; }
			Out += C;
		}
		Out += '"';
	}
}

std::string CheckDemoCameraName(std::string_view Name)
{
	if (Name.empty()) { return "the camera name is empty"; }
	for (char C : Name)
	{
		const auto Byte = static_cast<unsigned char>(C);
		// A comma would split the lens record's subject field; the marker byte would turn the
		// JSON datagram into a lens record.
		if (C == ',') { return "the camera name holds a comma"; }
		if (Byte == 0xF3) { return "the camera name holds the byte 0xF3"; }
		if (Byte < 0x20 || Byte == 0x7F) { return "the camera name holds a control character"; }
	}
	return {};
}

std::string MakeDemoLensRecord(std::string_view Camera, const FDemoFrame& Frame)
{
	const FDemoValues V = ValuesAt(Frame.Seconds);
	const double FocusMm = V.FocusCm * 10.0; // the receiver shows a tenth of this field
	const double HorizontalFov = 2.0 * std::atan(26.4 / (2.0 * V.FocalLength)) * 180.0 / Pi;
	const double Hyperfocal = V.FocalLength * V.FocalLength / (V.Aperture * 0.03);
	std::string Out = "\xF3"; // field 0: the lens-record marker, otherwise unused
	Out += ',';
	Out += Camera;
	Out += fmt::format(",{:.1f},{:.3f},{:.3f}", FocusMm, V.Aperture, V.FocalLength);
	// entrance_pupil, hyperfocal, close_focus, far_focus, horizontal_fov
	Out += fmt::format(",{:.3f},{:.1f},{:.1f},{:.1f},{:.4f}", 110.0 + 0.6 * V.FocalLength, Hyperfocal, 450.0, 1.0e6, HorizontalFov);
	// image_height_0..6
	for (int I = 0; I < 7; ++I) { Out += fmt::format(",{:.4f}", (I + 1) * 0.9 + 0.001 * V.FocalLength); }
	// shading_0..6
	for (int I = 0; I < 7; ++I) { Out += fmt::format(",{:.4f}", 1.0 - 0.05 * I * V.Aperture / 8.0); }
	// K1, K2, P1, P2, K3, K4, K5, K6, Cx, Cy
	Out += fmt::format(",{:.6f},{:.6f},{:.6f},{:.6f},{:.6f},0,0,0,{:.6f},{:.6f}", V.K1, V.K2, V.P1, V.P2, V.K3, V.Cx, V.Cy);
	// timecode, an unused flag, the timecode's rate, four unused text fields
	Out += fmt::format(",{},0,{},demo,demo,demo,demo", Frame.Timecode, DemoTimecodeRate);
	return Out;
}

std::string MakeDemoJsonDatagram(std::string_view Camera, const FDemoFrame& Frame)
{
	const FDemoValues V = ValuesAt(Frame.Seconds);
	const double T = Frame.Seconds;
	std::string Name;
	AppendJsonText(Name, Camera);
	std::string TC;
	AppendJsonText(TC, Frame.Timecode);
	// Raw encoder counts: what the lens motors report before mapping.
	const std::string Lens = fmt::format("\"focalLengthRaw\":{:.0f},\"focalLengthMapped\":{:.4f},\"irisRaw\":{:.0f},\"irisMapped\":{:.4f},"
										 "\"focusRaw\":{:.0f},\"focusMapped\":{:.3f},\"frameRate\":{},\"timecode\":{}",
		V.FocalLength * 1000.0, V.FocalLength, V.Aperture * 1000.0, V.Aperture, V.FocusCm * 40.0, V.FocusCm, DemoTimecodeRate, TC);

	std::string Out = "{";
	Out += fmt::format("\"encoder_data\":{{\"cameraName\":{},{}}}", Name, Lens);
	Out += fmt::format(",\"distortion_data\":{{\"cameraName\":{},\"fXfY\":[{:.6f},{:.6f}],\"principalPoint\":[{:.6f},{:.6f}],"
					   "\"distortionParameters\":[{:.6f},{:.6f},{:.6f},{:.6f},{:.6f}],{}}}",
		Name, V.FocalLength / 26.4, V.FocalLength / 14.85, V.Cx, V.Cy, V.K1, V.K2, V.P1, V.P2, V.K3, Lens);
	// Orientation: a unit quaternion turning about the vertical axis by the yaw.
	Out += fmt::format(",\"camera_transform_data\":{{\"cameraName\":{},\"position\":[{:.3f},{:.3f},{:.3f}],"
					   "\"orientation\":[0,0,{:.6f},{:.6f}],\"whiteBalance\":{:.0f},\"tint\":{:.1f},\"ISO\":800,\"shutter\":180,"
					   "\"frameRate\":{},\"timecode\":{},\"dropFrame\":false}}",
		Name, V.X, V.Y, V.Z, std::sin(V.Yaw / 2.0), std::cos(V.Yaw / 2.0), Sweep(T, 3200.0, 5600.0, 40.0), Sweep(T, -5.0, 5.0, 25.0), DemoTimecodeRate, TC);
	const int Second = static_cast<int>(T);
	Out += fmt::format(",\"controller_data\":{{\"controllerName\":{},\"button1\":{},\"button2\":{},\"button3\":{},\"trigger\":{:.3f},"
					   "\"touchpadPressed\":{},\"touchpadX\":{:.3f},\"touchpadY\":{:.3f},\"frameRate\":{},\"timecode\":{}}}",
		Name, Second % 2, (Second / 2) % 2, (Second / 4) % 2, Sweep(T, 0.0, 1.0, 3.0), (Second % 5) == 0 ? 1 : 0, std::cos(T), std::sin(T), DemoTimecodeRate,
		TC);
	Out += '}';
	return Out;
}
