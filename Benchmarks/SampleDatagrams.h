#pragma once
// Real datagrams for the benchmarks, from the project's Samples folder.

#include "SampleFile.h"

#include "Containers/ArrayView.h"

#include <cstdint>
#include <span>
#include <vector>

inline std::vector<std::uint8_t> LoadSampleDatagram(const char* FileName)
{
	const std::string Bytes = LoadSampleFile(FileName);
	return std::vector<std::uint8_t>(Bytes.begin(), Bytes.end());
}

// The bytes as the decoder takes them.
inline TConstArrayView<uint8> ByteView(std::span<const std::uint8_t> Bytes) { return TConstArrayView<uint8>(Bytes.data(), static_cast<int32>(Bytes.size())); }
