#include "Host/ShutdownSignal.h"

#include <pthread.h>
#include <signal.h>

namespace
{
	// SIGUSR2 only ends the watcher when the host itself asks for it (bStopping).
	sigset_t WatchedSignals()
	{
		sigset_t Set;
		sigemptyset(&Set);
		sigaddset(&Set, SIGINT);
		sigaddset(&Set, SIGTERM);
		sigaddset(&Set, SIGHUP);
		sigaddset(&Set, SIGUSR2);
		return Set;
	}
}

FShutdownSignal& FShutdownSignal::Get()
{
	static FShutdownSignal Instance;
	return Instance;
}

void FShutdownSignal::Install()
{
	if (Watcher.joinable()) { return; }
	// A reader that went away must not kill the program in the middle of a line: writes then
	// fail with EPIPE and the host shuts down in order.
	signal(SIGPIPE, SIG_IGN);
	const sigset_t Set = WatchedSignals();
	pthread_sigmask(SIG_BLOCK, &Set, nullptr);
	Watcher = std::thread([this] { Watch(); });
}

void FShutdownSignal::Uninstall()
{
	if (!Watcher.joinable()) { return; }
	bStopping.store(true, std::memory_order_release);
	pthread_kill(Watcher.native_handle(), SIGUSR2);
	Watcher.join();
}

void FShutdownSignal::Watch()
{
	const sigset_t Set = WatchedSignals();
	for (;;)
	{
		int Received = 0;
		if (sigwait(&Set, &Received) != 0) { continue; }
		if (Received == SIGUSR2)
		{
			if (bStopping.load(std::memory_order_acquire)) { return; }
			continue;
		}
		Request(Received);
	}
}

void FShutdownSignal::SetWakeHook(std::function<void()> Hook)
{
	std::lock_guard Guard(Lock);
	WakeHook = std::move(Hook);
}

void FShutdownSignal::Request(int InSignal)
{
	std::function<void()> Hook;
	{
		std::lock_guard Guard(Lock);
		if (InSignal != 0)
		{
			int Expected = 0;
			Signal.compare_exchange_strong(Expected, InSignal, std::memory_order_acq_rel);
		}
		bRequested.store(true, std::memory_order_release);
		Hook = WakeHook;
	}
	Changed.notify_all();
	if (Hook) { Hook(); }
}

bool FShutdownSignal::WaitFor(std::chrono::nanoseconds Duration)
{
	std::unique_lock Guard(Lock);
	return Changed.wait_for(Guard, Duration, [this] { return IsRequested(); });
}
