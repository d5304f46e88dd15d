#include "LensRecord.h"

// Filled in with the lens-record path.
std::optional<FLensRecord> ParseLensRecord(const FString&)
{
	return std::nullopt;
}

void PublishLensRecord(const FLensRecord&, FDecodeContext&)
{
}
