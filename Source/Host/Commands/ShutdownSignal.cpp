#include "Host/Commands/ShutdownSignal.h"

#include <algorithm>
#include <optional>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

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

	// A command that has not ended this long after a signal is stuck in the system: a write to a
	// pipe nobody reads, or the open of a FIFO nobody opened at the other end.
	constexpr std::chrono::milliseconds StuckAfter{1500};

	// Ends the process at once, saying why, without touching what may block: stdio's buffers are
	// discarded and the note goes to stderr only if it can take it now.
	[[noreturn]] void Abandon()
	{
		static constexpr char Note[] = "virda2-livelink: stopped while blocked on input or output; what could not be written was discarded\n";
		const int Flags = fcntl(STDERR_FILENO, F_GETFL);
		if (Flags != -1) { fcntl(STDERR_FILENO, F_SETFL, Flags | O_NONBLOCK); }
		[[maybe_unused]] const ssize_t Written = write(STDERR_FILENO, Note, sizeof(Note) - 1);
		_exit(1);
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
	std::optional<std::chrono::steady_clock::time_point> Deadline;
	for (;;)
	{
		int Received = 0;
		if (!Deadline)
		{
			if (sigwait(&Set, &Received) != 0) { continue; }
		}
		else
		{
			const auto Left = std::max(std::chrono::nanoseconds(0), *Deadline - std::chrono::steady_clock::now());
			const timespec Timeout{static_cast<time_t>(Left.count() / 1'000'000'000), static_cast<long>(Left.count() % 1'000'000'000)};
			Received = sigtimedwait(&Set, nullptr, &Timeout);
			if (Received < 0)
			{
				if (errno == EAGAIN) { Abandon(); }
				continue;
			}
		}
		if (Received == SIGUSR2)
		{
			if (bStopping.load(std::memory_order_acquire)) { return; }
			continue;
		}
		// A second signal while the first is being handled: the user means it.
		if (Deadline) { Abandon(); }
		Request(Received);
		Deadline = std::chrono::steady_clock::now() + StuckAfter;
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
