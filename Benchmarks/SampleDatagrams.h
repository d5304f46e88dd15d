#pragma once
// Real datagrams for the benchmarks, from the project's Samples folder.

#include "SampleFile.h"

#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> LoadSampleDatagram(const char* FileName)
{
	const std::string Bytes = LoadSampleFile(FileName);
	return std::vector<std::uint8_t>(Bytes.begin(), Bytes.end());
}
