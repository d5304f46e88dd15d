#include "HAL/RunnableThread.h"

#include "StandIn/TextConversion.h"
#include "StandIn/ThreadExtras.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
	// Nice-value steps for each priority; negative is more urgent.
	int NiceDelta(EThreadPriority Priority)
	{
		switch (Priority)
		{
		case TPri_AboveNormal: return -1;
		case TPri_Highest: return -2;
		case TPri_TimeCritical: return -3;
		case TPri_SlightlyBelowNormal: return 1;
		case TPri_BelowNormal: return 2;
		case TPri_Lowest: return 4;
		default: return 0;
		}
	}

	// The platform's thread: a pthread behind the engine's FRunnableThread.
	class FPosixRunnableThread final : public FRunnableThread
	{
	public:
		// Shared with the running thread, so a thread whose object was deleted from inside its
		// own Run can still finish without touching freed memory.
		struct FState
		{
			FRunnable* Runnable = nullptr;
			std::string PlatformName;
			EThreadPriority Priority = TPri_Normal;
			std::atomic<uint32> ThreadId{0};
			std::atomic<bool> bFinished{false};
		};

		static FPosixRunnableThread* Start(
			FRunnable* InRunnable, const TCHAR* InThreadName, uint32 InStackSize, EThreadPriority InThreadPri, uint64 InThreadAffinityMask);
		~FPosixRunnableThread() override;

		bool Kill(bool bShouldWait = true) override;
		void WaitForCompletion() override;

		std::string GetPlatformName() const;
		uint32 GetStackSize() const { return StackSize; }
		bool IsRunning() const { return !State->bFinished.load(std::memory_order_acquire); }

	private:
		FPosixRunnableThread() = default;
		static void* ThreadProc(void* StatePointer);

		std::shared_ptr<FState> State = std::make_shared<FState>();
		uint32 StackSize = 0;
		pthread_t Handle{};
		bool bJoinable = false;
	};
}

std::string StandInThreads::MakePlatformThreadName(const FString& Name)
{
	constexpr std::size_t MaxLength = 15;
	std::string Full = StandInText::ToUtf8(Name);
	if (Full.size() <= MaxLength) { return Full; }
	// Keep the trailing number, so "VIRDA2 UDP Receiver 12" shows as "VIRDA2 UDP R 12" and two
	// receivers stay apart in ps and debuggers.
	std::size_t DigitsStart = Full.size();
	while (DigitsStart > 0 && Full[DigitsStart - 1] >= '0' && Full[DigitsStart - 1] <= '9') { --DigitsStart; }
	std::string Tail = Full.substr(DigitsStart);
	if (Tail.size() > MaxLength - 2) { Tail = Tail.substr(Tail.size() - (MaxLength - 2)); }
	if (!Tail.empty() && DigitsStart > 0 && Full[DigitsStart - 1] == ' ') { Tail.insert(Tail.begin(), ' '); }
	std::string Head = Full.substr(0, MaxLength - Tail.size());
	// Do not cut a UTF-8 sequence in half.
	while (!Head.empty() && (static_cast<unsigned char>(Head.back()) & 0xC0) == 0x80) { Head.pop_back(); }
	if (!Head.empty() && static_cast<unsigned char>(Head.back()) >= 0xC0) { Head.pop_back(); }
	return Head + Tail;
}

FRunnableThread* FRunnableThread::Create(FRunnable* InRunnable, const TCHAR* ThreadName, uint32 InStackSize, EThreadPriority InThreadPri,
	uint64 InThreadAffinityMask, EThreadCreateFlags /*InCreateFlags*/)
{
	return FPosixRunnableThread::Start(InRunnable, ThreadName, InStackSize, InThreadPri, InThreadAffinityMask);
}

FPosixRunnableThread* FPosixRunnableThread::Start(
	FRunnable* InRunnable, const TCHAR* InThreadName, uint32 InStackSize, EThreadPriority InThreadPri, uint64 InThreadAffinityMask)
{
	if (!InRunnable) { return nullptr; }
	std::unique_ptr<FPosixRunnableThread> Thread(new FPosixRunnableThread());
	Thread->Runnable = InRunnable;
	Thread->ThreadName = FString(InThreadName);
	Thread->ThreadPriority = InThreadPri;
	Thread->State->Runnable = InRunnable;
	Thread->State->PlatformName = StandInThreads::MakePlatformThreadName(Thread->ThreadName);
	Thread->State->Priority = InThreadPri;

	pthread_attr_t Attributes;
	if (pthread_attr_init(&Attributes) != 0) { return nullptr; }
	if (InStackSize > 0)
	{
		const std::size_t Size = std::max<std::size_t>(InStackSize, static_cast<std::size_t>(PTHREAD_STACK_MIN));
		if (pthread_attr_setstacksize(&Attributes, Size) == 0) { Thread->StackSize = static_cast<uint32>(Size); }
	}
	const long Cores = sysconf(_SC_NPROCESSORS_CONF);
	if (InThreadAffinityMask != ~uint64(0) && Cores > 0)
	{
		cpu_set_t Set;
		CPU_ZERO(&Set);
		for (long Core = 0; Core < std::min<long>(Cores, 64); ++Core)
		{
			if (InThreadAffinityMask & (uint64(1) << Core)) { CPU_SET(Core, &Set); }
		}
		if (CPU_COUNT(&Set) > 0) { pthread_attr_setaffinity_np(&Attributes, sizeof(Set), &Set); }
	}

	// The thread holds its own share of the state; it is released when the thread proc ends.
	auto* StateShare = new std::shared_ptr<FState>(Thread->State);
	const int Result = pthread_create(&Thread->Handle, &Attributes, &FPosixRunnableThread::ThreadProc, StateShare);
	pthread_attr_destroy(&Attributes);
	if (Result != 0)
	{
		delete StateShare;
		return nullptr;
	}
	Thread->bJoinable = true;
	// As the engine's does, Create returns once the thread has started, so its id is known.
	Thread->State->ThreadId.wait(0, std::memory_order_acquire);
	Thread->ThreadID = Thread->State->ThreadId.load(std::memory_order_acquire);
	return Thread.release();
}

void* FPosixRunnableThread::ThreadProc(void* StatePointer)
{
	const std::unique_ptr<std::shared_ptr<FState>> Share(static_cast<std::shared_ptr<FState>*>(StatePointer));
	FState& State = **Share;
	const pid_t Tid = static_cast<pid_t>(syscall(SYS_gettid));
	pthread_setname_np(pthread_self(), State.PlatformName.c_str());
	// Named first: Create returns on this, and the name is then already shown.
	State.ThreadId.store(static_cast<uint32>(Tid), std::memory_order_release);
	State.ThreadId.notify_all();
	if (const int Delta = NiceDelta(State.Priority); Delta != 0)
	{
		// Per-thread nice value; a refusal (no right to raise it) leaves it as it was.
		errno = 0;
		const int Current = getpriority(PRIO_PROCESS, static_cast<id_t>(Tid));
		if (errno == 0) { (void)setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), std::clamp(Current + Delta, -20, 19)); }
	}

	FRunnable* Runnable = State.Runnable;
	if (Runnable->Init()) { (void)Runnable->Run(); }
	Runnable->Exit();
	State.bFinished.store(true, std::memory_order_release);
	return nullptr;
}

void FPosixRunnableThread::WaitForCompletion()
{
	if (!bJoinable || pthread_equal(Handle, pthread_self())) { return; }
	pthread_join(Handle, nullptr);
	bJoinable = false;
}

bool FPosixRunnableThread::Kill(bool bShouldWait)
{
	if (State->Runnable && !State->bFinished.load(std::memory_order_acquire)) { State->Runnable->Stop(); }
	if (bShouldWait) { WaitForCompletion(); }
	return true;
}

std::string FPosixRunnableThread::GetPlatformName() const
{
	if (!bJoinable || State->bFinished.load(std::memory_order_acquire)) { return {}; }
	char Buffer[16] = {};
	if (pthread_getname_np(Handle, Buffer, sizeof(Buffer)) != 0) { return {}; }
	return Buffer;
}

FPosixRunnableThread::~FPosixRunnableThread()
{
	if (!bJoinable) { return; }
	if (pthread_equal(Handle, pthread_self()))
	{
		// Destroyed from its own thread: it cannot wait for itself, so it finishes on its own.
		pthread_detach(Handle);
		return;
	}
	Kill(true);
}

namespace
{
	const FPosixRunnableThread* AsPosix(const FRunnableThread& Thread) { return dynamic_cast<const FPosixRunnableThread*>(&Thread); }
}

std::string StandInThreads::GetPlatformThreadName(const FRunnableThread& Thread)
{
	const FPosixRunnableThread* Posix = AsPosix(Thread);
	return Posix ? Posix->GetPlatformName() : std::string();
}

uint32 StandInThreads::GetStackSize(const FRunnableThread& Thread)
{
	const FPosixRunnableThread* Posix = AsPosix(Thread);
	return Posix ? Posix->GetStackSize() : 0;
}

bool StandInThreads::IsRunning(const FRunnableThread& Thread)
{
	const FPosixRunnableThread* Posix = AsPosix(Thread);
	return Posix && Posix->IsRunning();
}
