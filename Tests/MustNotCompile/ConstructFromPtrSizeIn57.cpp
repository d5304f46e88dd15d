// From 5.4 an FString is made from a pointer and a count with ConstructFromPtrSize; the
// constructor taking the count first is deprecated ("please use FString::ConstructFromPtrSize").
// page: https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/FString/ConstructFromPtrSize
// minor: 7
// expect: deprecated
#include "Containers/UnrealString.h"

FString Snippet(const TCHAR* Units, int32 Count)
{
#ifdef MUST_COMPILE
	return FString::ConstructFromPtrSize(Units, Count);
#else
	return FString(Count, Units);
#endif
}
