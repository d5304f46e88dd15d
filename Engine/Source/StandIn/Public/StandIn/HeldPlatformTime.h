#pragma once
// Holds FPlatformTime::Seconds() at chosen times: offline decoding stamps the frames it makes with
// the times a capture recorded, and tests make frames at known times. While a hold is in place
// every thread reads the held time. The clock is one per process: a hold ends by putting back
// whatever was there when it began, so holds nest but must end in the reverse order they began.

class FHeldPlatformTime
{
public:
	// Holds nothing until HoldAt.
	FHeldPlatformTime();
	explicit FHeldPlatformTime(double Seconds);
	~FHeldPlatformTime();
	FHeldPlatformTime(const FHeldPlatformTime&) = delete;
	FHeldPlatformTime& operator=(const FHeldPlatformTime&) = delete;

	// Moves the held time; a NaN lets the clock run until the next HoldAt.
	void HoldAt(double Seconds);

private:
	double Before; // NaN when the clock ran
};
