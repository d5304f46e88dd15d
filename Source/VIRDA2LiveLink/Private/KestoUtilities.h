#pragma once
#include "Platform/Core/FrameTime.h"
#include "Platform/Core/String.h"

class KestoUtilities
{
public:
	KestoUtilities() = default;
	~KestoUtilities() = default;
	KestoUtilities& operator=(const KestoUtilities&) = default;

	// "HH:MM:SS:FF" at FrameRate frames per second to a frame time. Any rate with a fractional
	// part counts as the matching 1000/1001 rate with drop-frame counting.
	static FQualifiedFrameTime timeFromTimecodeString(FString Timecode, float FrameRate);
};

// The runtime library's _wtoi: leading white space, optional sign, decimal digits, stop at
// anything else; no digits reads 0, and values beyond 32 bits are clamped.
int32 ReadLeadingInteger(std::u16string_view Text);
