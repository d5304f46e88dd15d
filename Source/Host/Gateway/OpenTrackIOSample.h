#pragma once
// One OpenTrackIO sample as the gateway sends it: every field optional, present only when the
// tracker gave its value and the value is inside the schema's range (the mapping decides that),
// written as JSON in the schema's names.

#include "CoreTypes.h"

#include <optional>
#include <string>
#include <vector>

struct FOpenTrackIOSample
{
	// The schema release whose samples these are.
	static constexpr int ProtocolVersion[3] = {0, 9, 3};

	std::string SourceId; // urn:uuid:..., the same for a camera on an endpoint across restarts
	std::string SampleId; // urn:uuid:..., new for every sample
	uint32 SourceNumber = 1;

	// "static": sent with a camera's first sample and then every few seconds.
	bool bStatic = false;
	std::optional<std::string> CameraLabel; // UTF-8
	struct FSize
	{
		double Width = 0.0;
		double Height = 0.0;
	};
	std::optional<FSize> SensorSizeMm;
	struct FResolution
	{
		int64 Width = 0;
		int64 Height = 0;
	};
	std::optional<FResolution> Resolution;
	std::optional<int64> IsoSpeed;

	// "lens"
	std::optional<double> FocusDistanceM;
	std::optional<double> FStop;
	std::optional<double> PinholeFocalLengthMm;
	struct FOffset
	{
		double X = 0.0;
		double Y = 0.0;
	};
	std::optional<FOffset> ProjectionOffsetMm;
	struct FDistortion
	{
		std::string Model;
		std::vector<double> Radial;     // at least one
		std::vector<double> Tangential; // none, or at least one
	};
	std::optional<FDistortion> Distortion;

	// "transforms": the camera's pose on the stage, in metres and degrees.
	struct FTransform
	{
		double X = 0.0, Y = 0.0, Z = 0.0;
		double Pan = 0.0, Tilt = 0.0, Roll = 0.0;
	};
	std::optional<FTransform> Transform;

	// "timing.timecode"
	struct FTimecode
	{
		int32 Hours = 0, Minutes = 0, Seconds = 0, Frames = 0;
		int32 RateNumerator = 0;
		int32 RateDenominator = 1;
		bool bDropFrame = false;
	};
	std::optional<FTimecode> Timecode;
};

// The sample as one JSON object (UTF-8, no line break).
std::string OpenTrackIOJson(const FOpenTrackIOSample& Sample);
// The same object in CBOR (RFC 8949): maps with text keys, numbers as integers or 64-bit floats.
std::vector<uint8> OpenTrackIOCbor(const FOpenTrackIOSample& Sample);
