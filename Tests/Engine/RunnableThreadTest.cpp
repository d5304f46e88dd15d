#include "Async/Async.h"
#include "HAL/RunnableThread.h"
#include "StandIn/ThreadExtras.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
	class FRecordingRunnable : public FRunnable
	{
	public:
		explicit FRecordingRunnable(bool bInInitResult = true, bool bInRunUntilStopped = false)
			: bInitResult(bInInitResult), bRunUntilStopped(bInRunUntilStopped)
		{}

		bool Init() override
		{
			Steps += "I";
			ThreadId = static_cast<uint32>(syscall(SYS_gettid));
			Nice = getpriority(PRIO_PROCESS, static_cast<id_t>(ThreadId));
			return bInitResult;
		}
		uint32 Run() override
		{
			Steps += "R";
			while (bRunUntilStopped && !bStop.load()) { std::this_thread::sleep_for(1ms); }
			return 0;
		}
		void Stop() override { bStop = true; }
		void Exit() override { Steps += "X"; }

		const bool bInitResult;
		const bool bRunUntilStopped;
		std::atomic<bool> bStop{false};
		std::string Steps; // written on the thread, read after it was joined
		uint32 ThreadId = 0;
		int Nice = 0;
	};

	bool WaitUntilFinished(const FRunnableThread& Thread)
	{
		const auto Start = std::chrono::steady_clock::now();
		while (StandInThreads::IsRunning(Thread) && std::chrono::steady_clock::now() - Start < 10s) { std::this_thread::sleep_for(1ms); }
		return !StandInThreads::IsRunning(Thread);
	}
}

TEST(RunnableThreadThreaded, RunsInitRunExitOnItsOwnNamedThread)
{
	FRecordingRunnable Runnable(true, true);
	const std::unique_ptr<FRunnableThread> Thread(FRunnableThread::Create(&Runnable, TEXT("VIRDA2 UDP Receiver 12"), 128 * 1024, TPri_Lowest));
	ASSERT_NE(Thread, nullptr);
	EXPECT_EQ(Thread->GetThreadName(), FString(TEXT("VIRDA2 UDP Receiver 12"))) << "the full name is kept";
	EXPECT_EQ(Thread->GetThreadPriority(), TPri_Lowest);
	EXPECT_EQ(StandInThreads::GetStackSize(*Thread), 128u * 1024u);
	// Create returns once the thread runs, so its id is known; the system's name is the
	// shortened one, set before Init.
	EXPECT_NE(Thread->GetThreadID(), 0u);
	EXPECT_TRUE(StandInThreads::IsRunning(*Thread));
	EXPECT_EQ(StandInThreads::GetPlatformThreadName(*Thread), "VIRDA2 UDP R 12");
	EXPECT_TRUE(Thread->Kill(true));
	EXPECT_FALSE(StandInThreads::IsRunning(*Thread));
	EXPECT_EQ(StandInThreads::GetPlatformThreadName(*Thread), "") << "an ended thread has no name to show";
	EXPECT_EQ(Runnable.Steps, "IRX");
	EXPECT_NE(Runnable.ThreadId, static_cast<uint32>(syscall(SYS_gettid)));
	EXPECT_EQ(Runnable.ThreadId, Thread->GetThreadID());
	// Lowering a priority needs no privilege, so it must have taken effect.
	const int ProcessNice = getpriority(PRIO_PROCESS, 0);
	if (ProcessNice < 19) { EXPECT_GT(Runnable.Nice, ProcessNice); }
}

TEST(RunnableThreadThreaded, InitFailingSkipsRunButNotExit)
{
	FRecordingRunnable Runnable(false);
	const std::unique_ptr<FRunnableThread> Thread(FRunnableThread::Create(&Runnable, TEXT("Init fails")));
	ASSERT_NE(Thread, nullptr);
	Thread->WaitForCompletion();
	EXPECT_EQ(Runnable.Steps, "IX");
}

TEST(RunnableThreadThreaded, DestroyingARunningThreadStopsAndJoinsIt)
{
	FRecordingRunnable Runnable(true, true);
	{
		const std::unique_ptr<FRunnableThread> Thread(FRunnableThread::Create(&Runnable, TEXT("Stopped by owner"), 0, TPri_AboveNormal));
		ASSERT_NE(Thread, nullptr);
		std::this_thread::sleep_for(5ms);
	}
	// Joined in the destructor, so the runnable's state is complete and safe to read.
	EXPECT_TRUE(Runnable.bStop.load());
	EXPECT_EQ(Runnable.Steps, "IRX");
}

TEST(RunnableThreadThreaded, ADestroyedRunnableThreadObjectLetsItsFinishedThreadGo)
{
	FRecordingRunnable Runnable;
	FRunnableThread* Thread = FRunnableThread::Create(&Runnable, TEXT("Short"));
	ASSERT_NE(Thread, nullptr);
	EXPECT_TRUE(WaitUntilFinished(*Thread));
	// The caller owns the raw pointer it was given, as in the engine.
	delete Thread;
	EXPECT_EQ(Runnable.Steps, "IRX");
}

TEST(RunnableThread, PlatformNamesKeepTheTrailingNumberWithin15Characters)
{
	struct FCase
	{
		const char* Name;
		const char* Expected;
	};
	const FCase Cases[] = {
		{"Short", "Short"},
		{"Exactly15Chars!", "Exactly15Chars!"},
		{"VIRDA2 UDP Receiver 0", "VIRDA2 UDP Re 0"},
		{"VIRDA2 UDP Receiver 12345", "VIRDA2 UD 12345"},
		{"VIRDA2 UDP Receiver", "VIRDA2 UDP Rece"},
	};
	for (const FCase& Case : Cases)
	{
		const std::string Name = StandInThreads::MakePlatformThreadName(FString(Case.Name));
		EXPECT_EQ(Name, Case.Expected) << Case.Name;
		EXPECT_LE(Name.size(), 15u);
	}
}

TEST(RunnableThread, AsyncThreadIndexIncreases)
{
	const int32 First = FAsyncThreadIndex::GetNext();
	const int32 Second = FAsyncThreadIndex::GetNext();
	EXPECT_GT(Second, First);
}

TEST(RunnableThread, NoRunnableNoThread) { EXPECT_EQ(FRunnableThread::Create(nullptr, TEXT("None")), nullptr); }
