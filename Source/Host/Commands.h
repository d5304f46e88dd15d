#pragma once
// The program's commands. Each returns the process's exit status.

#include "Host/DemoSender.h"

#include <optional>
#include <string>
#include <vector>

struct FHostOptions
{
	std::string ModulePath; // empty: the library beside the program
	bool bVerbose = false;
};

struct FListenOptions
{
	std::string Endpoint = "236.12.12.12:60608";
	bool bJsonLines = false;
	std::optional<std::string> SensorSize; // "W,H" in millimetres
	std::optional<std::string> Resolution; // "W,H" in pixels
};

struct FSendOptions
{
	std::string Endpoint = "236.12.12.12:60608";
	double Rate = 25.0;
	uint64 Count = 0;
	std::string Camera = "DemoCam";
};

int RunListenCommand(const FHostOptions& Host, const FListenOptions& Options);
int RunSendCommand(const FHostOptions& Host, const FSendOptions& Options);
int RunInteractiveCommand(const FHostOptions& Host, const std::vector<std::string>& Connect);

// Two finite numbers separated by a comma ("36,24"); false otherwise.
bool ParseNumberPair(const std::string& Text, double& OutFirst, double& OutSecond);
