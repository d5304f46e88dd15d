#pragma once
// The engine's qualified frame time has no equality of its own; tests compare scene times whole:
// frame, sub-frame and rate.

#include "Misc/QualifiedFrameTime.h"

inline bool operator==(const FQualifiedFrameTime& A, const FQualifiedFrameTime& B) { return A.Time == B.Time && A.Rate == B.Rate; }
