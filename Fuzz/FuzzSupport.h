#pragma once
// Shared set-up of the fuzz targets.

#include "Containers/ArrayView.h"
#include "Logging/LogMacros.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

// Malformed timecodes log three warnings each; the lines are still built and formatted, but
// writing them to stderr would slow the fuzzer down a hundredfold.
inline void SilenceLogOutput() { FLogging::SetStderrEnabled(false); }

// A broken invariant is a finding like a crash: abort so libFuzzer saves the input.
#define FUZZ_CHECK(Condition)                                                                                                                                  \
	do {                                                                                                                                                       \
		if (!(Condition))                                                                                                                                      \
		{                                                                                                                                                      \
			std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #Condition);                                                                 \
			std::abort();                                                                                                                                      \
		}                                                                                                                                                      \
	} while (false)

inline TConstArrayView<uint8> AsBytes(const std::uint8_t* Data, std::size_t Size) { return TConstArrayView<uint8>(Data, static_cast<int32>(Size)); }
