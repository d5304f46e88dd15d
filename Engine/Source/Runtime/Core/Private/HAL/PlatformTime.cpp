#include "HAL/PlatformTime.h"

#include "Speed/SteadyClock.h"
#include "StandIn/HeldPlatformTime.h"

#include <atomic>
#include <cmath>

namespace
{
	// NaN stands for "not held": one atomic load on the frame path, no lock.
	std::atomic<double> HeldSeconds{std::nan("")};
}

double FPlatformTime::Seconds()
{
	const double Held = HeldSeconds.load(std::memory_order_relaxed);
	if (!std::isnan(Held)) { return Held; }
	return SteadyClockSeconds();
}

// Beside FPlatformTime::Seconds, so the held time stays private to this file.
FHeldPlatformTime::FHeldPlatformTime() : Before(HeldSeconds.load(std::memory_order_relaxed)) {}

FHeldPlatformTime::FHeldPlatformTime(double Seconds) : FHeldPlatformTime() { HoldAt(Seconds); }

FHeldPlatformTime::~FHeldPlatformTime() { HeldSeconds.store(Before, std::memory_order_relaxed); }

void FHeldPlatformTime::HoldAt(double Seconds) { HeldSeconds.store(Seconds, std::memory_order_relaxed); }
