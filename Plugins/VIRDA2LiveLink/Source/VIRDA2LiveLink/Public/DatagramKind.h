#pragma once
// Which reading a datagram gets: the marker byte anywhere makes it a lens record; anything else
// is offered to the JSON reader, which takes it only as one JSON object.

#include "Containers/ArrayView.h"

#include <cstdint>

enum class EDatagramKind : std::uint8_t
{
	LensRecord,
	JsonCandidate,
};

EDatagramKind ClassifyDatagram(TConstArrayView<uint8> Bytes);

// Whether Bytes holds the marker; the decoder's hot path asks this directly.
bool HasLensRecordMarker(TConstArrayView<uint8> Bytes);
