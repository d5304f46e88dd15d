#pragma once
// The engine's named threads, as tasks name the thread they run on. Only the game thread is
// served here (Async/Async.h).

#include "CoreTypes.h"

namespace ENamedThreads
{
	// 3 names the game thread, as in the engine version the module was written for.
	enum Type : int32
	{
		GameThread = 3,
	};
}
