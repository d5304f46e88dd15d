#include "Host/Gateway/SampleMapping.h"

#include "DatagramKind.h"
#include "LensRecordLayout.h"
#include "StandIn/TextConversion.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace
{
	// The namespace of our name-based source IDs; changing it changes every stream's ID.
	constexpr uuid_t SourceIdNamespace = {0xdb, 0x43, 0x4d, 0x40, 0x29, 0x50, 0x48, 0x03, 0xa3, 0x36, 0x4f, 0x2c, 0x95, 0xff, 0x1d, 0xe5};
	// OpenTrackIO recommends static data about every two seconds.
	constexpr auto StaticEvery = std::chrono::seconds(2);
	// Streams whose static timing and IDs are kept; a flood of names cannot grow it further.
	constexpr std::size_t MaxKnownCameras = 4096;
	constexpr std::size_t MaxTextLength = 1023; // characters, the schema's limit for every text

	std::string UrnOf(const uuid_t Id)
	{
		char Text[37];
		uuid_unparse_lower(Id, Text);
		return std::string("urn:uuid:") + Text;
	}

	bool EndsWithNoCase(const std::string& Text, std::string_view Suffix)
	{
		if (Text.size() < Suffix.size()) { return false; }
		return std::equal(Suffix.begin(), Suffix.end(), Text.end() - static_cast<std::ptrdiff_t>(Suffix.size()),
			[](char A, char B) { return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B)); });
	}

	std::size_t CodePoints(const std::string& Utf8)
	{
		return static_cast<std::size_t>(std::count_if(Utf8.begin(), Utf8.end(), [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }));
	}

	// A 32-bit reading as the decimal it was sent as (2.8, not 2.799999952316284).
	double FromFloat(float Value)
	{
		char Buffer[32];
		const auto End = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value).ptr;
		double Out = Value;
		std::from_chars(Buffer, End, Out);
		return Out;
	}

	bool Positive(double Value) { return std::isfinite(Value) && Value > 0.0; }

	// HH:MM:SS:FF of a scene time, undoing the decoder's count: drop-frame for every 1000/1001 rate.
	std::optional<FOpenTrackIOSample::FTimecode> TimecodeOf(const FQualifiedFrameTime& Time)
	{
		const int32 Numerator = Time.Rate.Numerator;
		const int32 Denominator = Time.Rate.Denominator;
		const int64 Frame = Time.Time.FrameNumber.Value;
		if (Numerator < 1 || Denominator < 1 || Frame < 0) { return std::nullopt; }
		const int64 N = static_cast<int64>(std::ceil(static_cast<double>(Numerator) / Denominator));
		int64 Labelled = Frame;
		if (Denominator == 1001)
		{
			const int64 D = N <= 30 ? 2 : 4;
			const int64 PerMinute = N * 60 - D;
			const int64 PerTenMinutes = N * 600 - D * 9;
			const int64 Rest = Frame % PerTenMinutes;
			Labelled = Frame + D * 9 * (Frame / PerTenMinutes);
			if (Rest > D) { Labelled += D * ((Rest - D) / PerMinute); }
		}
		const int64 Seconds = Labelled / N;
		FOpenTrackIOSample::FTimecode Out;
		if (Seconds / 3600 > 23 || Labelled % N > 119) { return std::nullopt; }
		Out.Hours = static_cast<int32>(Seconds / 3600);
		Out.Minutes = static_cast<int32>((Seconds / 60) % 60);
		Out.Seconds = static_cast<int32>(Seconds % 60);
		Out.Frames = static_cast<int32>(Labelled % N);
		Out.RateNumerator = Numerator;
		Out.RateDenominator = Denominator;
		// SMPTE drops frame labels at 29.97 and 59.94 only, whatever the decoder counted.
		Out.bDropFrame = Denominator == 1001 && (Numerator == 30000 || Numerator == 60000);
		return Out;
	}

	constexpr const char* LeftOutFields[LeftOutCount] = {"lens.focusDistance", "lens.fStop", "lens.pinholeFocalLength", "lens.projectionOffset",
		"lens.distortion", "transforms", "timing.timecode", "static.camera.label", "static.camera.activeSensorPhysicalDimensions",
		"static.camera.activeSensorResolution", "static.camera.isoSpeed"};
}

const char* LeftOutField(ELeftOut Field) { return Field < ELeftOut::Count ? LeftOutFields[static_cast<std::size_t>(Field)] : "unknown"; }

FPanTiltRoll PanTiltRollFromUnreal(double X, double Y, double Z, double W)
{
	constexpr double Degrees = 180.0 / std::numbers::pi;
	const double Length = std::sqrt(X * X + Y * Y + Z * Z + W * W);
	X /= Length;
	Y /= Length;
	Z /= Length;
	W /= Length;
	// The rotation matrix in Unreal's axes (X forward, Y right, Z up)...
	const double M[3][3] = {
		{1 - 2 * (Y * Y + Z * Z), 2 * (X * Y - Z * W), 2 * (X * Z + Y * W)},
		{2 * (X * Y + Z * W), 1 - 2 * (X * X + Z * Z), 2 * (Y * Z - X * W)},
		{2 * (X * Z - Y * W), 2 * (Y * Z + X * W), 1 - 2 * (X * X + Y * Y)},
	};
	// ...in OpenTrackIO's (X right, Y forward, Z up): the same matrix with X and Y swapped.
	constexpr int Swap[3] = {1, 0, 2};
	double R[3][3];
	for (int I = 0; I < 3; ++I)
	{
		for (int J = 0; J < 3; ++J) { R[I][J] = M[Swap[I]][Swap[J]]; }
	}
	// R = Rz(pan) * Rx(tilt) * Ry(roll).
	FPanTiltRoll Out;
	Out.Tilt = std::asin(std::clamp(R[2][1], -1.0, 1.0)) * Degrees;
	if (std::abs(R[2][1]) < 1.0 - 1e-12)
	{
		Out.Pan = std::atan2(-R[0][1], R[1][1]) * Degrees;
		Out.Roll = std::atan2(-R[2][0], R[2][2]) * Degrees;
	}
	else
	{
		// Looking straight up or down, pan and roll turn about the same axis: all of it is pan.
		Out.Pan = std::atan2(R[1][0], R[0][0]) * Degrees;
	}
	return Out;
}

std::string StableSourceId(const std::string& CameraName, const std::string& Endpoint)
{
	// The endpoint first: it never holds a line break, so no two pairs give the same name.
	const std::string Name = Endpoint + '\n' + CameraName;
	uuid_t Id;
	uuid_generate_sha1(Id, SourceIdNamespace, Name.data(), Name.size());
	return UrnOf(Id);
}

std::string RandomSampleId()
{
	// libuuid's random UUIDs cost six system calls each (about 16 us here), more than the rest
	// of a sample; IDs need to be unique, not secret, so a generator seeded once from the
	// system's randomness makes them, one per thread.
	thread_local std::mt19937_64 Generator = [] {
		std::random_device Device;
		std::seed_seq Seed{Device(), Device(), Device(), Device(), Device(), Device(), Device(), Device()};
		return std::mt19937_64(Seed);
	}();
	const uint64 High = Generator();
	const uint64 Low = Generator();
	uuid_t Id;
	for (int I = 0; I < 8; ++I)
	{
		Id[I] = static_cast<uint8>(High >> (56 - 8 * I));
		Id[8 + I] = static_cast<uint8>(Low >> (56 - 8 * I));
	}
	Id[6] = static_cast<uint8>((Id[6] & 0x0F) | 0x40); // version 4
	Id[8] = static_cast<uint8>((Id[8] & 0x3F) | 0x80); // the RFC 4122 variant
	return UrnOf(Id);
}

void FSampleMapper::BeginDatagram(
	std::span<const uint8> Bytes, const std::string& InEndpoint, std::chrono::system_clock::time_point InTime, const FGatewaySensor& InSensor)
{
	Cameras.clear();
	PendingProblems.reset();
	bOpen = true;
	Endpoint = InEndpoint;
	Time = InTime;
	Sensor = InSensor;
	bLensRecordDatagram = HasLensRecordMarker(TConstArrayView<uint8>(Bytes.data(), static_cast<int32>(Bytes.size())));
	Presence = bLensRecordDatagram ? FMemberPresence{} : ScanMemberPresence(Bytes, Parser, Scratch);
}

void FSampleMapper::OnFrameReport(const FFrameReport& Report) { PendingProblems = Report.Problems; }

FSampleMapper::FCamera& FSampleMapper::CameraNamed(const std::string& Name)
{
	for (FCamera& Camera : Cameras)
	{
		if (Camera.Name == Name) { return Camera; }
	}
	Cameras.emplace_back().Name = Name;
	return Cameras.back();
}

void FSampleMapper::OnPush(const FLiveLinkPushEvent& Event)
{
	if (!bOpen || Event.Kind != FLiveLinkPushEvent::EKind::FrameData || !Event.FrameData) { return; }
	const uint8 Problems = PendingProblems.value_or(0);
	PendingProblems.reset();
	const UClass* Role = Event.Subject.Role;
	const std::string Name = StandInText::ToUtf8(Event.Subject.Key.SubjectName.ToString());
	const FLiveLinkBaseFrameData* Base = Event.FrameData->GetBaseData();
	if (!Base) { return; }
	const auto Strip = [&Name](std::string_view Suffix) { return Name.substr(0, Name.size() - Suffix.size()); };

	if (Role == ULiveLinkLensRole::StaticClass())
	{
		const auto* Lens = Event.FrameData->Cast<FLiveLinkLensFrameData>();
		if (!Lens) { return; }
		if (!bLensRecordDatagram && !EndsWithNoCase(Name, " Lens")) { return; }
		FCamera& Camera = CameraNamed(bLensRecordDatagram ? Name : Strip(" Lens"));
		Camera.bLens = true;
		Camera.bLensRecord = bLensRecordDatagram;
		Camera.LensFocalLength = Lens->FocalLength;
		Camera.LensAperture = Lens->Aperture;
		Camera.LensFocus = Lens->FocusDistance;
		Camera.Fx = Lens->FxFy.X;
		Camera.Fy = Lens->FxFy.Y;
		Camera.Cx = Lens->PrincipalPoint.X;
		Camera.Cy = Lens->PrincipalPoint.Y;
		// A lens record's K1 to K6 and P1, P2 are among its lens values, in OpenCV's order from K1 on;
		// the frame's own list holds only three of them.
		if (bLensRecordDatagram && Base->PropertyValues.Num() == LensValueCount)
		{
			const float* Values = Base->PropertyValues.GetData();
			Camera.Distortion.assign(Values + LensValue::K1, Values + LensValue::K1 + 8);
		}
		else if (!bLensRecordDatagram)
		{
			Camera.Distortion.assign(Lens->DistortionParameters.GetData(), Lens->DistortionParameters.GetData() + Lens->DistortionParameters.Num());
		}
		Camera.Times.push_back({Base->MetaData.SceneTime, Problems});
	}
	else if (bLensRecordDatagram) { return; }
	else if (Role == ULiveLinkCameraRole::StaticClass() && EndsWithNoCase(Name, " Encoders"))
	{
		const auto* Readings = Event.FrameData->Cast<FLiveLinkCameraFrameData>();
		if (!Readings) { return; }
		FCamera& Camera = CameraNamed(Strip(" Encoders"));
		Camera.bEncoder = true;
		Camera.EncoderFocalLength = Readings->FocalLength;
		Camera.EncoderAperture = Readings->Aperture;
		Camera.EncoderFocus = Readings->FocusDistance;
		Camera.Times.push_back({Base->MetaData.SceneTime, Problems});
	}
	else if (Role == ULiveLinkTransformRole::StaticClass() && EndsWithNoCase(Name, " Transform"))
	{
		const auto* Pose = Event.FrameData->Cast<FLiveLinkTransformFrameData>();
		if (!Pose) { return; }
		FCamera& Camera = CameraNamed(Strip(" Transform"));
		Camera.bTransform = true;
		Camera.Position = Pose->Transform.Translation;
		Camera.Orientation = Pose->Transform.Rotation;
		Camera.Times.push_back({Base->MetaData.SceneTime, Problems});
	}
	else if (Role == ULiveLinkBasicRole::StaticClass() && EndsWithNoCase(Name, " Data") && Base->PropertyValues.Num() == int32(PropertyCount(TransformMembers)))
	{
		FCamera& Camera = CameraNamed(Strip(" Data"));
		Camera.bData = true;
		Camera.Iso = Base->PropertyValues[2];
	}
	// The controller, and anything else, has no OpenTrackIO field.
}

void FSampleMapper::FinishDatagram(std::vector<FOpenTrackIOSample>& Out)
{
	if (!bOpen) { return; }
	bOpen = false;
	for (const FCamera& Camera : Cameras)
	{
		FOpenTrackIOSample& Sample = Out.emplace_back();
		Build(Camera, Sample);
	}
	Cameras.clear();
}

void FSampleMapper::Build(const FCamera& Camera, FOpenTrackIOSample& Sample)
{
	using RF = std::size_t;
	const auto Given = [this](RF Section, EJsonMember What) { return Presence.Has(Section, What); };

	if (Known.size() >= MaxKnownCameras) { Known.clear(); }
	auto [Entry, bNew] = Known.try_emplace(Endpoint + '\n' + Camera.Name);
	if (bNew) { Entry->second.SourceId = StableSourceId(Camera.Name, Endpoint); }
	Sample.SourceId = Entry->second.SourceId;
	Sample.SampleId = RandomSampleId();
	Sample.SourceNumber = SourceNumber;

	// Static: the first sample of a camera, then one every two seconds (or whenever time runs back).
	std::optional<std::chrono::system_clock::time_point>& LastStatic = Entry->second.LastStatic;
	if (!LastStatic || Time - *LastStatic >= StaticEvery || Time < *LastStatic)
	{
		LastStatic = Time;
		Sample.bStatic = true;
		if (!Camera.Name.empty() && CodePoints(Camera.Name) <= MaxTextLength) { Sample.CameraLabel = Camera.Name; }
		else { Count(ELeftOut::Label); }
		if (std::isfinite(Sensor.SensorWidthMm) && std::isfinite(Sensor.SensorHeightMm) && Sensor.SensorWidthMm >= 0 && Sensor.SensorHeightMm >= 0)
		{
			Sample.SensorSizeMm = FOpenTrackIOSample::FSize{Sensor.SensorWidthMm, Sensor.SensorHeightMm};
		}
		else { Count(ELeftOut::SensorSize); }
		const auto Whole = [](double Value) { return Value >= 0 && Value <= 2147483647.0 && std::floor(Value) == Value; };
		if (Whole(Sensor.ResolutionWidth) && Whole(Sensor.ResolutionHeight))
		{
			Sample.Resolution = FOpenTrackIOSample::FResolution{static_cast<int64>(Sensor.ResolutionWidth), static_cast<int64>(Sensor.ResolutionHeight)};
		}
		else { Count(ELeftOut::Resolution); }
		if (Camera.bData && Presence.Has(RootField::CameraTransform, "ISO"))
		{
			if (Camera.Iso >= 1.0f && Camera.Iso <= 4294967295.0f && std::floor(Camera.Iso) == Camera.Iso) { Sample.IsoSpeed = static_cast<int64>(Camera.Iso); }
			else { Count(ELeftOut::IsoSpeed); }
		}
	}

	// Lens readings: the encoder section's where it gave them, else the lens's.
	const auto Reading = [&](EJsonMember What, float FEncoder, float FLens) -> std::optional<float> {
		if (Camera.bEncoder && Given(RootField::Encoder, What)) { return FEncoder; }
		if (Camera.bLens && (Camera.bLensRecord || Given(RootField::Distortion, What))) { return FLens; }
		return std::nullopt;
	};
	if (const std::optional<float> Aperture = Reading(EJsonMember::Iris, Camera.EncoderAperture, Camera.LensAperture))
	{
		if (Positive(*Aperture)) { Sample.FStop = FromFloat(*Aperture); }
		else { Count(ELeftOut::FStop); }
	}
	if (const std::optional<float> Focus = Reading(EJsonMember::Focus, Camera.EncoderFocus, Camera.LensFocus))
	{
		// Centimetres, as Unreal has them, to metres.
		const double Metres = FromFloat(*Focus) / 100.0;
		if (Positive(Metres)) { Sample.FocusDistanceM = Metres; }
		else { Count(ELeftOut::FocusDistance); }
	}

	// The pinhole focal length from the lens model: a lens record's FxFy is in pixels, a JSON
	// lens's is normalised to the image; without a model, the mapped focal length reading.
	std::optional<double> ModelFocalLength;
	if (Camera.bLens && Camera.bLensRecord) { ModelFocalLength = Camera.Fx * Sensor.SensorWidthMm / Sensor.ResolutionWidth; }
	else if (Camera.bLens && Given(RootField::Distortion, EJsonMember::FxFy)) { ModelFocalLength = Camera.Fx * Sensor.SensorWidthMm; }
	if (ModelFocalLength && !Positive(*ModelFocalLength))
	{
		Count(ELeftOut::PinholeFocalLength);
		ModelFocalLength.reset();
	}
	if (ModelFocalLength) { Sample.PinholeFocalLengthMm = *ModelFocalLength; }
	else if (const std::optional<float> FocalLength = Reading(EJsonMember::FocalLength, Camera.EncoderFocalLength, Camera.LensFocalLength))
	{
		if (Positive(*FocalLength)) { Sample.PinholeFocalLengthMm = FromFloat(*FocalLength); }
		else { Count(ELeftOut::PinholeFocalLength); }
	}

	// The principal point is normalised to the image; the offset is from the sensor's centre, in millimetres.
	if (Camera.bLens && (Camera.bLensRecord || Given(RootField::Distortion, EJsonMember::PrincipalPoint)))
	{
		const FOpenTrackIOSample::FOffset Offset{Sensor.SensorWidthMm * (Camera.Cx - 0.5), Sensor.SensorHeightMm * (Camera.Cy - 0.5)};
		if (std::isfinite(Offset.X) && std::isfinite(Offset.Y)) { Sample.ProjectionOffsetMm = Offset; }
		else { Count(ELeftOut::ProjectionOffset); }
	}

	// Distortion: the tracker's coefficients in OpenCV's order (k1, k2, p1, p2, k3, k4, k5, k6) on
	// normalised image coordinates, to OpenTrackIO's on millimetres of the sensor, in its order:
	// radial l1 = k1/F^2, l2 = k4/F^2, l3 = k2/F^4, l4 = k5/F^4, l5 = k3/F^6, l6 = k6/F^6 (a term
	// the tracker leaves out is OpenCV's 0); tangential q1 = p1/F^2, q2 = p2/F^2.
	const bool bDistortionGiven =
		Camera.bLens && !Camera.Distortion.empty() && (Camera.bLensRecord || Given(RootField::Distortion, EJsonMember::DistortionParameters));
	if (bDistortionGiven && ModelFocalLength)
	{
		const double F2 = *ModelFocalLength * *ModelFocalLength;
		const std::vector<float>& D = Camera.Distortion;
		// Where each radial term sits in the tracker's list, and the power of F² it is divided by.
		constexpr std::size_t RadialFrom[6] = {0, 5, 1, 6, 4, 7};
		constexpr int RadialPower[6] = {1, 1, 2, 2, 3, 3};
		std::size_t Known = 0;
		for (std::size_t I = 0; I < 6; ++I)
		{
			if (RadialFrom[I] < D.size()) { Known = I + 1; }
		}
		FOpenTrackIOSample::FDistortion Model;
		Model.Model = "Brown-Conrady U-D";
		for (std::size_t I = 0; I < Known; ++I)
		{
			const double K = RadialFrom[I] < D.size() ? static_cast<double>(D[RadialFrom[I]]) : 0.0;
			Model.Radial.push_back(K / std::pow(F2, RadialPower[I]));
		}
		for (std::size_t I = 2; I < 4 && I < D.size(); ++I) { Model.Tangential.push_back(static_cast<double>(D[I]) / F2); }
		const auto Finite = [](const std::vector<double>& Values) {
			return std::all_of(Values.begin(), Values.end(), [](double V) { return std::isfinite(V); });
		};
		if (Finite(Model.Radial) && Finite(Model.Tangential)) { Sample.Distortion = std::move(Model); }
		else { Count(ELeftOut::Distortion); }
	}
	else if (bDistortionGiven) { Count(ELeftOut::Distortion); }

	// The pose: Unreal's centimetres (X forward, Y right, Z up) to metres (X right, Y forward, Z up).
	if (Camera.bTransform && Given(RootField::CameraTransform, EJsonMember::Position) && Given(RootField::CameraTransform, EJsonMember::Orientation))
	{
		const FQuat& Q = Camera.Orientation;
		const double Length = std::sqrt(Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W);
		FOpenTrackIOSample::FTransform T;
		T.X = Camera.Position.Y / 100.0;
		T.Y = Camera.Position.X / 100.0;
		T.Z = Camera.Position.Z / 100.0;
		if (Positive(Length))
		{
			const FPanTiltRoll Angles = PanTiltRollFromUnreal(Q.X, Q.Y, Q.Z, Q.W);
			// + 0.0 turns a negative zero into zero.
			T.Pan = Angles.Pan + 0.0;
			T.Tilt = Angles.Tilt + 0.0;
			T.Roll = Angles.Roll + 0.0;
		}
		if (Positive(Length) && std::isfinite(T.X) && std::isfinite(T.Y) && std::isfinite(T.Z) && std::isfinite(T.Pan) && std::isfinite(T.Tilt)
			&& std::isfinite(T.Roll))
		{
			Sample.Transform = T;
		}
		else { Count(ELeftOut::Transform); }
	}

	// The first section whose timecode read well.
	bool bTimecodeSeen = false;
	for (const FTimeCandidate& Candidate : Camera.Times)
	{
		if (Candidate.Problems & (EFrameProblem::NoTimecode | EFrameProblem::MalformedTimecode)) { continue; }
		bTimecodeSeen = true;
		Sample.Timecode = TimecodeOf(Candidate.Time);
		if (Sample.Timecode) { break; }
	}
	if (bTimecodeSeen && !Sample.Timecode) { Count(ELeftOut::Timecode); }
}
