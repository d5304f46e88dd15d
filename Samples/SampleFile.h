#pragma once
// Reads one of the sample datagrams in this folder, for the tests and benchmarks (the fuzzers take
// the folder as their seeds). VIRDA2_SAMPLES_DIR names the folder; a missing sample ends the program.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

inline std::string LoadSampleFile(const char* FileName)
{
	const std::string Path = std::string(VIRDA2_SAMPLES_DIR) + "/" + FileName;
	std::ifstream File(Path, std::ios::binary);
	std::string Bytes((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
	if (Bytes.empty())
	{
		std::fprintf(stderr, "sample datagram %s is missing or empty\n", Path.c_str());
		std::exit(2);
	}
	return Bytes;
}
