#pragma once
// A frame rate as a fraction: Numerator frames every Denominator seconds.

#include "CoreTypes.h"

struct FFrameRate
{
	FFrameRate() : Numerator(60000), Denominator(1000) {}
	FFrameRate(uint32 InNumerator, uint32 InDenominator) : Numerator(static_cast<int32>(InNumerator)), Denominator(static_cast<int32>(InDenominator)) {}

	friend bool operator==(const FFrameRate& A, const FFrameRate& B) { return A.Numerator == B.Numerator && A.Denominator == B.Denominator; }
	friend bool operator!=(const FFrameRate& A, const FFrameRate& B) { return !(A == B); }

	int32 Numerator;
	int32 Denominator;
};
