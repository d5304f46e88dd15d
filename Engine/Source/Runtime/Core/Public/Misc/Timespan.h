#pragma once
// FTimespan: a span of time in ticks of 100 ns, the engine's unit.

#include "Containers/Array.h"

struct FTimespan
{
	constexpr FTimespan() = default;
	constexpr explicit FTimespan(int64 InTicks) : Ticks(InTicks) {}

	static constexpr FTimespan FromMilliseconds(double Milliseconds) { return FTimespan(static_cast<int64>(Milliseconds * TicksPerMillisecond)); }
	static constexpr FTimespan FromSeconds(double Seconds) { return FTimespan(static_cast<int64>(Seconds * TicksPerSecond)); }

	constexpr int64 GetTicks() const { return Ticks; }
	constexpr double GetTotalMilliseconds() const { return static_cast<double>(Ticks) / TicksPerMillisecond; }

	friend constexpr bool operator==(FTimespan X, FTimespan Y) { return X.Ticks == Y.Ticks; }
	friend constexpr bool operator!=(FTimespan X, FTimespan Y) { return X.Ticks != Y.Ticks; }
	friend constexpr bool operator<(FTimespan X, FTimespan Y) { return X.Ticks < Y.Ticks; }
	friend constexpr bool operator>(FTimespan X, FTimespan Y) { return X.Ticks > Y.Ticks; }
	friend constexpr bool operator<=(FTimespan X, FTimespan Y) { return X.Ticks <= Y.Ticks; }
	friend constexpr bool operator>=(FTimespan X, FTimespan Y) { return X.Ticks >= Y.Ticks; }

private:
	static constexpr int64 TicksPerMillisecond = 10'000;
	static constexpr int64 TicksPerSecond = 10'000'000;

	int64 Ticks = 0;
};
