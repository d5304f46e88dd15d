// 5.0's arrays take a bool where later versions take EAllowShrinking, which 5.0 does not have.
// page: https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/TArray/SetNumUninitialized?application_version=5.0
// (void SetNumUninitialized(SizeType NewNum, bool bAllowShrinking))
// minor: 0
// expect: EAllowShrinking
#include "Containers/Array.h"

void Snippet(TArray<int32>& Array)
{
#ifdef MUST_COMPILE
	Array.SetNumUninitialized(4, false);
#else
	Array.SetNumUninitialized(4, EAllowShrinking::No);
#endif
}
