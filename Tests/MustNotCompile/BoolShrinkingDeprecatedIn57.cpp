// From 5.5 the bool forms are deprecated in favour of EAllowShrinking: a project that treats
// warnings as errors does not build with them.
// page: https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/TArray/Pop?application_version=5.6
// (ElementType Pop(EAllowShrinking AllowShrinking) beside the older Pop(bool bAllowShrinking))
// minor: 7
// expect: deprecated
#include "Containers/Array.h"

int32 Snippet(TArray<int32>& Array)
{
#ifdef MUST_COMPILE
	return Array.Pop(EAllowShrinking::No);
#else
	return Array.Pop(false);
#endif
}
