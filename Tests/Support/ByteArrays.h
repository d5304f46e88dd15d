#pragma once
// Byte arrays the engine's way from the standard containers tests write datagrams in.

#include "Containers/Array.h"
#include "Containers/ArrayView.h"

#include <span>

// A view of a standard container's bytes, as the decoder takes them.
template <typename Container>
TConstArrayView<uint8> ByteView(const Container& Bytes)
{
	const auto View = std::as_bytes(std::span(Bytes));
	return TConstArrayView<uint8>(reinterpret_cast<const uint8*>(View.data()), static_cast<int32>(View.size()));
}

template <typename Container>
TArray<uint8> ToByteArray(const Container& Bytes)
{
	const auto View = std::as_bytes(std::span(Bytes));
	return TArray<uint8>(reinterpret_cast<const uint8*>(View.data()), static_cast<int32>(View.size()));
}
