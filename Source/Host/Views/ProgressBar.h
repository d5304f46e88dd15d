#pragma once
// A one-line progress bar on stderr for long jobs, drawn only when stderr is a terminal and the
// job has run long enough to need one; it clears its line when done.

#include <chrono>
#include <cstdint>

class FProgressBar
{
public:
	FProgressBar();
	~FProgressBar() { Finish(); }
	FProgressBar(const FProgressBar&) = delete;
	FProgressBar& operator=(const FProgressBar&) = delete;

	// Done of Total units (bytes); cheap to call for every item.
	void Update(uint64_t Done, uint64_t Total);
	void Finish();

private:
	bool bEnabled = false;
	bool bDrawn = false;
	std::chrono::steady_clock::time_point Start;
	std::chrono::steady_clock::time_point LastDraw;
	uint32_t Calls = 0;
};
