#pragma once
// A frame count of its own type, so a float never becomes a frame number by accident.

#include "CoreTypes.h"

#include <type_traits>

struct FFrameNumber
{
	constexpr FFrameNumber() : Value(0) {}
	// Implicit from a signed whole number only.
	template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>>>
	constexpr FFrameNumber(T InValue) : Value(static_cast<int32>(InValue))
	{}

	friend bool operator==(FFrameNumber A, FFrameNumber B) { return A.Value == B.Value; }
	friend bool operator!=(FFrameNumber A, FFrameNumber B) { return A.Value != B.Value; }
	friend bool operator<(FFrameNumber A, FFrameNumber B) { return A.Value < B.Value; }

	int32 Value;
};
