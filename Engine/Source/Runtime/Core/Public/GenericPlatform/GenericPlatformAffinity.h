#pragma once
// Thread priorities and creation flags, as FRunnableThread::Create takes them.

#include "CoreTypes.h"

#include <cstdint>

enum EThreadPriority
{
	TPri_Normal,
	TPri_AboveNormal,
	TPri_BelowNormal,
	TPri_Highest,
	TPri_Lowest,
	TPri_SlightlyBelowNormal,
	TPri_TimeCritical,
	TPri_Num,
};

enum class EThreadCreateFlags : std::int8_t // the engine's int8
{
	None = 0,
	SMTExclusive = (1 << 0),
};
