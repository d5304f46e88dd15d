#pragma once
// AsyncTask: runs a function on a named thread of the engine's. Only the game thread is served
// here; the thread that drains the stand-in's queue (StandIn/GameThreadQueue.h) is that thread.

#include "Async/TaskGraphInterfaces.h"
#include "Containers/Array.h"
#include "Templates/Function.h"

void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function);

// A process-wide increasing number, for naming threads.
struct FAsyncThreadIndex
{
	// 0, 1, 2, ... across the whole process, one number per call.
	static int32 GetNext();
};
