// FString::Printf is a template on its format's type and takes the format only as a TCHAR array
// (a TEXT literal); text from elsewhere, even a TCHAR pointer, does not compile.
// page: https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/FString/Printf?application_version=5.2
// (template<typename FmtType, typename... Types> static FString Printf(const FmtType& Fmt, Types... Args); no 5.0 page of its own was found)
// expect: TCHAR array
#include "Containers/UnrealString.h"

FString Snippet()
{
#ifdef MUST_COMPILE
	return FString::Printf(TEXT("%d fields"), 41);
#else
	const TCHAR* Format = TEXT("%d fields");
	return FString::Printf(Format, 41);
#endif
}
