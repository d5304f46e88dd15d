#include "DatagramKind.h"

#include "LensRecordLayout.h"

#include <cstring>

bool HasLensRecordMarker(TConstArrayView<uint8> Bytes)
{
	return !Bytes.IsEmpty() && std::memchr(Bytes.GetData(), LensRecordMarker, static_cast<std::size_t>(Bytes.Num())) != nullptr;
}

EDatagramKind ClassifyDatagram(TConstArrayView<uint8> Bytes) { return HasLensRecordMarker(Bytes) ? EDatagramKind::LensRecord : EDatagramKind::JsonCandidate; }
