#pragma once
// A frame number and a sub-frame in [0, 1).

#include "Misc/FrameNumber.h"

#include <type_traits>

struct FFrameTime
{
	FFrameTime() : FrameNumber(0), SubFrame(0.0f) {}
	// Implicit from a whole number only.
	template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
	FFrameTime(T InFrameNumber) : FrameNumber(static_cast<int32>(InFrameNumber)), SubFrame(0.0f)
	{}
	FFrameTime(FFrameNumber InFrameNumber) : FrameNumber(InFrameNumber), SubFrame(0.0f) {}
	FFrameTime(FFrameNumber InFrameNumber, float InSubFrame) : FrameNumber(InFrameNumber), SubFrame(InSubFrame) {}

	FFrameNumber GetFrame() const { return FrameNumber; }
	float GetSubFrame() const { return SubFrame; }

	friend bool operator==(FFrameTime A, FFrameTime B) { return A.FrameNumber == B.FrameNumber && A.SubFrame == B.SubFrame; }
	friend bool operator!=(FFrameTime A, FFrameTime B) { return !(A == B); }

	FFrameNumber FrameNumber;

private:
	float SubFrame;
};
