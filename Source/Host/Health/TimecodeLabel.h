#pragma once
// A frame's timecode label read as a stage engineer reads it, for the continuity figures: SMPTE's
// counting, where drop-frame exists only at 29.97 and 59.94 frames a second and only where the
// label (";" before the frames) or the sender ("dropFrame": true) says so; every other label
// counts every frame. The scene time a frame carries is converted otherwise (every fractional
// rate counts drop-frame there) and is not touched by this.

#include <cstdint>
#include <optional>
#include <string_view>

struct FLabelCount
{
	int64_t Index = 0;     // the label's frame since midnight
	int64_t DayFrames = 0; // frames in a day under the same counting, for the wrap at midnight
};

// The rate is the scene time's (numerator over denominator), frames a second. Empty when the
// rate is unusable or the text is not hours, minutes, seconds and frames as plain numbers (two
// or more digits each, hours below 24, minutes and seconds below 60, frames below the rate).
std::optional<FLabelCount> CountTimecodeLabel(std::u16string_view Text, int32_t RateNumerator, int32_t RateDenominator, bool bSenderSaysDropFrame);

// Whether frames at this rate can be counted at all: positive, and no faster than a thousand a second.
bool IsUsableFrameRate(int32_t RateNumerator, int32_t RateDenominator);

// The step from one label to the next in frames, the shorter way round the day: a wrap past
// 23:59:59 is a step forward.
int64_t LabelStep(int64_t From, int64_t To, int64_t DayFrames);
