#pragma once
// Real datagrams for the benchmarks, read from the fuzzers' seed corpus.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> LoadSampleDatagram(const char* FileName)
{
	const std::string Path = std::string(VIRDA2_SAMPLE_DATAGRAMS) + "/" + FileName;
	std::ifstream File(Path, std::ios::binary);
	std::vector<std::uint8_t> Bytes((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
	if (!File.good() && !File.eof())
	{
		std::fprintf(stderr, "cannot read sample datagram %s\n", Path.c_str());
		std::exit(2);
	}
	if (Bytes.empty())
	{
		std::fprintf(stderr, "sample datagram %s is missing or empty\n", Path.c_str());
		std::exit(2);
	}
	return Bytes;
}
