#pragma once
// FRunnableThread: a thread that runs an FRunnable (Init, Run, Exit), as the engine declares it.
//
//   FRunnableThread* Thread = FRunnableThread::Create(Runnable, TEXT("Name"), StackSize, Priority);
//       nullptr when none could be made. The caller deletes it; deleting a thread that still runs
//       stops (Kill) and joins it, so no thread outlives the object that describes it.
//   WaitForCompletion()  blocks until the thread has ended (any thread but its own).
//   Kill(bShouldWait)    calls Stop on the runnable, then optionally waits.
//
// What only the host and its tests ask of a thread (the name the system shows, the stack it
// got, whether it still runs) is in StandIn/ThreadExtras.h.

#include "Containers/UnrealString.h"
#include "GenericPlatform/GenericPlatformAffinity.h"
#include "HAL/Runnable.h"

// The affinity mask that allows every core.
struct FPlatformAffinity
{
	static uint64 GetNoAffinityMask() { return 0xFFFFFFFFFFFFFFFFull; }
};

class FRunnableThread
{
public:
	// StackSize 0 takes the system's default; a size below the system's minimum is raised to it.
	// Priorities above normal are asked of the system and kept only where it grants them without
	// further privileges. AffinityMask bit N allows core N; all bits set (or a mask naming no
	// existing core) means any core.
	static FRunnableThread* Create(FRunnable* InRunnable, const TCHAR* ThreadName, uint32 InStackSize = 0, EThreadPriority InThreadPri = TPri_Normal,
		uint64 InThreadAffinityMask = FPlatformAffinity::GetNoAffinityMask(), EThreadCreateFlags InCreateFlags = EThreadCreateFlags::None);

	FRunnableThread() = default;
	virtual ~FRunnableThread() {}
	FRunnableThread(const FRunnableThread&) = delete;
	FRunnableThread& operator=(const FRunnableThread&) = delete;

	virtual bool Kill(bool bShouldWait = true) = 0;
	virtual void WaitForCompletion() = 0;

	// The system's id of the thread. The engine declares the result const; said the same way
	// here, so the member's type is the engine's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
	const uint32 GetThreadID() const { return ThreadID; }
#pragma GCC diagnostic pop
	// The full name given to Create (the system may show it shortened).
	const FString& GetThreadName() const { return ThreadName; }
	EThreadPriority GetThreadPriority() const { return ThreadPriority; }

protected:
	FString ThreadName;
	FRunnable* Runnable = nullptr;
	uint32 ThreadID = 0;
	EThreadPriority ThreadPriority = TPri_Normal;
};
