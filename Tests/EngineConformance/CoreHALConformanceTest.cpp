// The HAL threading API of Core as the plug-in uses it (FRunnable, FRunnableThread and what
// they take), each symbol checked against the engine's API reference page it was written from:
// the 5.0 page where the reference holds one, otherwise the later version named in the comment.
// The pages show no default arguments, so a default is checked only to exist.

#include "Async/Async.h"
#include "HAL/PlatformTime.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <type_traits>

// 5.5 page; 5.1 page read too (same signature); no 5.0 page found.
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/HAL/FRunnable/Init?application_version=5.5
static_assert(std::is_same_v<decltype(&FRunnable::Init), bool (FRunnable::*)()>);
// 5.5 page; no 5.0 page found.
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/HAL/FRunnable/Run?application_version=5.5
static_assert(std::is_same_v<decltype(&FRunnable::Run), uint32 (FRunnable::*)()>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/HAL/FRunnable/Stop?application_version=5.0
static_assert(std::is_same_v<decltype(&FRunnable::Stop), void (FRunnable::*)()>);
// 5.4 page; no 5.0 page found.
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/HAL/FRunnable/Exit?application_version=5.4
static_assert(std::is_same_v<decltype(&FRunnable::Exit), void (FRunnable::*)()>);
// 5.4 class page: an interface whose Run every runnable must give, deleted through the base.
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/HAL/FRunnable?application_version=5.4
static_assert(std::is_abstract_v<FRunnable> && std::has_virtual_destructor_v<FRunnable>);

// 5.4 page, and the 5.1 page (same parameters); no 5.0 page found.
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/HAL/FRunnableThread/Create?application_version=5.4
static_assert(
	std::is_same_v<decltype(&FRunnableThread::Create), FRunnableThread* (*)(FRunnable*, const TCHAR*, uint32, EThreadPriority, uint64, EThreadCreateFlags)>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/HAL/FRunnableThread/Create?application_version=5.4
static_assert(
	requires(FRunnable * Runnable) { FRunnableThread::Create(Runnable, TEXT("Name")); }, "all but the runnable and the name have defaults");
// 5.3 page; no 5.0 page found.
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/HAL/FRunnableThread/WaitForCompletion?application_version=5.3
static_assert(std::is_same_v<decltype(&FRunnableThread::WaitForCompletion), void (FRunnableThread::*)()>);
// 5.5 page; no 5.0 page found.
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/HAL/FRunnableThread/Kill?application_version=5.5
static_assert(std::is_same_v<decltype(&FRunnableThread::Kill), bool (FRunnableThread::*)(bool)>);
// Unversioned class page (virtual ~FRunnableThread(); the caller deletes what Create returned).
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/FRunnableThread
static_assert(std::has_virtual_destructor_v<FRunnableThread>);
// Unversioned page: TPri_Normal, TPri_AboveNormal, ... in that order (declared in
// GenericPlatform/GenericPlatformAffinity.h, which HAL/RunnableThread.h brings in).
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/EThreadPriority
static_assert(TPri_Normal == 0 && TPri_AboveNormal == 1 && TPri_Lowest == 4 && TPri_TimeCritical == 6);
// Unversioned page: None = 0, SMTExclusive = 1 << 0.
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/EThreadCreateFlags
static_assert(static_cast<int>(EThreadCreateFlags::None) == 0 && static_cast<int>(EThreadCreateFlags::SMTExclusive) == 1);
// Declared in Async/Async.h (see its page).
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Async/FAsyncThreadIndex/GetNext?application_version=5.0
static_assert(std::is_same_v<decltype(&FAsyncThreadIndex::GetNext), int32 (*)()>);

// 5.4 page of the Linux platform's time class, which FPlatformTime names there; no 5.0 page found.
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Unix/FUnixTime/Seconds?application_version=5.4
static_assert(std::is_same_v<decltype(&FPlatformTime::Seconds), double (*)()>);
// Holding the clock is ours (StandIn/HeldPlatformTime.h), not the engine's.
template <typename T>
concept CanBeHeld = requires
{
	T::SetFixedSeconds(1.0);
};
static_assert(!CanBeHeld<FPlatformTime>);

namespace
{
	// Overrides each member the module overrides: they must be virtual, with these signatures.
	class FProbeRunnable final : public FRunnable
	{
	public:
		bool Init() override { return true; }
		uint32 Run() override
		{
			bRan = true;
			return 7;
		}
		void Stop() override {}
		void Exit() override { bExited = true; }
		std::atomic<bool> bRan{false};
		std::atomic<bool> bExited{false};
	};
}

// The checks above are the compiler's. At run time: a thread made with the defaults the module
// leaves out runs its runnable, and the caller deletes it through the base class.
TEST(CoreHALConformanceTest, AThreadMadeWithTheDefaultsRunsAndIsDeletedByItsCaller)
{
	FProbeRunnable Runnable;
	std::unique_ptr<FRunnableThread> Thread(FRunnableThread::Create(&Runnable, TEXT("Conformance")));
	ASSERT_NE(Thread, nullptr);
	Thread->WaitForCompletion();
	EXPECT_TRUE(Runnable.bRan.load());
	EXPECT_TRUE(Runnable.bExited.load());
	EXPECT_EQ(Thread->GetThreadPriority(), TPri_Normal) << "the default priority";
}
