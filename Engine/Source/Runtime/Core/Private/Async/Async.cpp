/*
 * Posts every task to the FGameThread queue whatever thread is named; GetNext returns 0, 1, 2, and
 * so on.
 */
#include "Async/Async.h"

#include "StandIn/GameThreadQueue.h"

#include <atomic>

void AsyncTask(ENamedThreads::Type /*Thread*/, TUniqueFunction<void()> Function) { FGameThread::Get().Post(std::move(Function)); }

int32 FAsyncThreadIndex::GetNext()
{
	static std::atomic<int32> Index{0};
	return Index.fetch_add(1, std::memory_order_relaxed);
}
