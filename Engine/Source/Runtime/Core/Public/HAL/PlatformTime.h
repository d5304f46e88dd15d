#pragma once
// The platform clock: seconds on a monotonic clock, as the engine's frame types read it when a
// frame is made. Offline decoding and tests hold it at chosen times through FHeldPlatformTime
// (StandIn/HeldPlatformTime.h), a class of our own.

struct FPlatformTime
{
	// Seconds since an arbitrary start (monotonic); the held time while one is held.
	static double Seconds();
};
