#pragma once
#include "Misc/FrameRate.h"
#include "Misc/FrameTime.h"

// A frame time together with the rate it counts in.
struct FQualifiedFrameTime
{
	FFrameTime Time;
	FFrameRate Rate{24, 1};

	FQualifiedFrameTime() = default;
	FQualifiedFrameTime(const FFrameTime& InTime, const FFrameRate& InRate) : Time(InTime), Rate(InRate) {}
};
