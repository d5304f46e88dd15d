#pragma once
// From what the decoder pushes for one datagram to one OpenTrackIO sample per camera: the values
// converted to the schema's units and axes, only those the tracker gave, only inside the
// schema's ranges. Values outside them are counted by field, never sent.

#include "Host/Gateway/MemberPresence.h"
#include "Host/Gateway/OpenTrackIOSample.h"

#include "ILiveLinkSourceDiagnostics.h"
#include "StandIn/HostLiveLinkClient.h"

#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

// The source's settings the lens conversions need, read for every datagram.
struct FGatewaySensor
{
	double SensorWidthMm = 26.4;
	double SensorHeightMm = 14.85;
	double ResolutionWidth = 3840.0;
	double ResolutionHeight = 2160.0;
};

// Fields whose values were left out for being outside the schema's range (or not a number).
enum class ELeftOut : uint8
{
	FocusDistance,
	FStop,
	PinholeFocalLength,
	ProjectionOffset,
	Distortion,
	Transform,
	Timecode,
	Label,
	SensorSize,
	Resolution,
	IsoSpeed,
	Count
};
inline constexpr std::size_t LeftOutCount = static_cast<std::size_t>(ELeftOut::Count);
// The field's name in the schema ("lens.focusDistance").
const char* LeftOutField(ELeftOut Field);

// Pose angles in degrees: OpenTrackIO's pan, tilt and roll of a rotation given as an Unreal
// quaternion. Positive angles turn by the right-hand rule about OpenTrackIO's axes (Z up, X to
// camera-right, Y forward), applied pan, then tilt, then roll.
struct FPanTiltRoll
{
	double Pan = 0.0;
	double Tilt = 0.0;
	double Roll = 0.0;
};
FPanTiltRoll PanTiltRollFromUnreal(double X, double Y, double Z, double W);

// "urn:uuid:..." of a name-based (SHA-1, version 5) UUID: the same camera on the same endpoint
// always gets the same one.
std::string StableSourceId(const std::string& CameraName, const std::string& Endpoint);
// "urn:uuid:..." of a random (version 4) UUID.
std::string RandomSampleId();

class FSampleMapper
{
public:
	explicit FSampleMapper(uint32 InSourceNumber) : SourceNumber(InSourceNumber) {}

	// A new datagram is about to be decoded. Endpoint names the stream (the address it was sent
	// to); Time is its arrival and spaces the static blocks.
	void BeginDatagram(std::span<const uint8> Bytes, const std::string& Endpoint, std::chrono::system_clock::time_point Time, const FGatewaySensor& Sensor);
	// Each frame's report, just before its push: what the decoder found wrong in it.
	void OnFrameReport(const FFrameReport& Report);
	// Each push of the client.
	void OnPush(const FLiveLinkPushEvent& Event);
	// The samples of the datagram begun last, one per camera, in the order the cameras came;
	// none when the decoder published no camera. Ends the datagram.
	void FinishDatagram(std::vector<FOpenTrackIOSample>& Out);

	const std::array<uint64, LeftOutCount>& GetLeftOut() const { return LeftOut; }

private:
	struct FTimeCandidate
	{
		FQualifiedFrameTime Time;
		uint8 Problems = 0;
	};
	struct FCamera
	{
		std::string Name; // UTF-8
		bool bEncoder = false, bLens = false, bTransform = false, bData = false;
		float EncoderFocalLength = 0, EncoderAperture = 0, EncoderFocus = 0;
		float LensFocalLength = 0, LensAperture = 0, LensFocus = 0;
		double Fx = 0, Fy = 0, Cx = 0, Cy = 0;
		std::vector<float> Distortion; // OpenCV's order: k1, k2, p1, p2, k3, k4, k5, k6
		bool bLensRecord = false;
		FVector Position;
		FQuat Orientation;
		float Iso = 0;
		std::vector<FTimeCandidate> Times; // in section order
	};

	FCamera& CameraNamed(const std::string& Name);
	void Build(const FCamera& Camera, FOpenTrackIOSample& Sample);
	void Count(ELeftOut Field) { ++LeftOut[static_cast<std::size_t>(Field)]; }

	uint32 SourceNumber;
	bool bOpen = false;
	bool bLensRecordDatagram = false;
	std::string Endpoint;
	std::chrono::system_clock::time_point Time;
	FGatewaySensor Sensor;
	FMemberPresence Presence;
	simdjson::dom::parser Parser;
	std::string Scratch;
	// The problems of the frame about to be pushed: its report comes just before its push.
	std::optional<uint8> PendingProblems;
	std::vector<FCamera> Cameras; // this datagram's, in order
	std::array<uint64, LeftOutCount> LeftOut{};
	// When each stream's camera last had its static block, and its source ID.
	struct FKnownCamera
	{
		std::string SourceId;
		std::optional<std::chrono::system_clock::time_point> LastStatic;
	};
	std::unordered_map<std::string, FKnownCamera> Known; // by endpoint + '\n' + camera name
};
