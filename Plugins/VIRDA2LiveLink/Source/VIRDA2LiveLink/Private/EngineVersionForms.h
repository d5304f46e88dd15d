#pragma once
// Forms that differ between the engine versions this folder builds on (5.0 to 5.7) and that no
// single spelling serves: each is chosen here once, on the engine's version.

#include "Runtime/Launch/Resources/Version.h"

// "Keep the memory": a bool before 5.4, EAllowShrinking from 5.4 on (the bool is deprecated
// from 5.5).
#if ENGINE_MAJOR_VERSION > 5 || ENGINE_MINOR_VERSION >= 4
#define VIRDA2_NO_SHRINKING EAllowShrinking::No
#else
#define VIRDA2_NO_SHRINKING false
#endif
