// The edit event's Property and MemberProperty are FProperty*: a const property cannot be put there.
// page: https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/CoreUObject/UObject/FPropertyChangedEvent?application_version=5.1
// (FProperty* MemberProperty; FProperty* Property; declared in UObject/UnrealType.h)
// expect: const FProperty
#include "UObject/UnrealType.h"

void Snippet(FPropertyChangedEvent& Event, FProperty* Editable, const FProperty* Described)
{
#ifdef MUST_COMPILE
	Event.Property = Editable;
	(void)Described;
#else
	Event.Property = Described;
	(void)Editable;
#endif
}
