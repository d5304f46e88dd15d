// FTransform hands out its translation and rotation by value, not as references to its members.
// page: https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Math/TTransform/GetTranslation?application_version=5.1
// (TVector<T> GetTranslation() const; the 5.5 page is the same, and GetRotation returns TQuat<T>)
// expect: rvalue|temporary
#include "Math/UnrealMath.h"

double Snippet(const FTransform& Transform)
{
#ifdef MUST_COMPILE
	const FVector Translation = Transform.GetTranslation();
	return Translation.X + Transform.GetRotation().W;
#else
	const FVector* Translation = &Transform.GetTranslation();
	return Translation->X;
#endif
}
