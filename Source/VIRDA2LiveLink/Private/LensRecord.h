#pragma once
// The comma-separated lens record and its publication as a Lens-role subject.

#include "DatagramDecoder.h"

#include <array>
#include <optional>

inline constexpr int32 LensRecordFieldCount = 41;
inline constexpr int32 LensValueCount = 29;

struct FLensRecord
{
	FString SubjectName;
	float FocusDistance = 0.0f;
	float Aperture = 0.0f;
	float FocalLength = 0.0f;
	std::array<float, LensValueCount> LensValues{};
	FString Timecode;
	float FrameRate = 0.0f;
};

// Empty when the text splits into fewer fields than a record has.
std::optional<FLensRecord> ParseLensRecord(const FString& Text);

// Pushes the lens subject's static data (once) and a frame.
void PublishLensRecord(const FLensRecord& Record, FDecodeContext& Context);
