#pragma once
// Orderly exit on SIGINT, SIGTERM and SIGHUP. No signal handler runs: the signals are blocked in
// every thread and a watcher thread takes them with sigwait, so everything it does afterwards
// (raising the flag, waking the game loop) is ordinary thread code.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class FShutdownSignal
{
public:
	static FShutdownSignal& Get();
	~FShutdownSignal() { Uninstall(); }

	// Call first in main, before any other thread exists, so every later thread inherits the mask.
	void Install();
	// Ends the watcher thread.
	void Uninstall();

	// Called (from the watcher or any thread) whenever a shutdown is requested.
	void SetWakeHook(std::function<void()> Hook);

	void Request(int Signal = 0);
	bool IsRequested() const { return bRequested.load(std::memory_order_acquire); }
	// Sleeps up to Duration; true as soon as a shutdown is requested.
	bool WaitFor(std::chrono::nanoseconds Duration);
	// The signal that asked, or 0.
	int GetSignal() const { return Signal.load(std::memory_order_acquire); }

private:
	void Watch();

	std::atomic<bool> bRequested{false};
	std::atomic<int> Signal{0};
	std::atomic<bool> bStopping{false};
	std::mutex Lock;
	std::condition_variable Changed;
	std::function<void()> WakeHook;
	std::thread Watcher;
};
