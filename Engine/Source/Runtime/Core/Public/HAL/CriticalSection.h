#pragma once
// FCriticalSection: the engine's mutex, recursive as the engine's is on every platform. The
// module locks with this rather than std::mutex, whose first lock crashes in a library built with
// a newer Visual Studio than the machine's runtime.

#include <mutex>

class FCriticalSection
{
public:
	FCriticalSection() = default;
	FCriticalSection(const FCriticalSection&) = delete;
	FCriticalSection& operator=(const FCriticalSection&) = delete;

	void Lock() { Mutex.lock(); }
	bool TryLock() { return Mutex.try_lock(); }
	void Unlock() { Mutex.unlock(); }

private:
	std::recursive_mutex Mutex;
};
