#pragma once
// The program's commands. Each returns the process's exit status.

#include "Host/Demo/DemoSender.h"

#include <optional>
#include <string>
#include <vector>

struct FHostOptions
{
	std::string ModulePath; // empty: the library beside the program
	bool bVerbose = false;
	// Log lines less important than this are not written (the engine's scale: 0 none, 2 Error,
	// 3 Warning, 4 Display, 5 Log, 7 VeryVerbose); empty keeps each category's own level.
	std::optional<int> LogLevel;
	std::optional<std::string> Interface;  // --interface: the card multicast is joined on and sent from
	std::vector<std::string> AllowSenders; // --allow-sender: ADDRESS[/PREFIX] the sources take datagrams from
};

struct FListenOptions
{
	std::string Endpoint = "236.12.12.12:60608";
	bool bJsonLines = false;
	std::optional<std::string> SensorSize; // "W,H" in millimetres
	std::optional<std::string> Resolution; // "W,H" in pixels
	bool bStats = false;                   // one statistics line on stderr every second
	bool bStatsJson = false;               // the same figures as one JSON object on stderr every second
	bool bPropertyNames = false;           // frame lines carry the property names beside the values
};

struct FSendOptions
{
	std::string Endpoint; // no default: demonstration data must never reach a stage's group by habit
	double Rate = 25.0;
	uint64 Count = 0;
	std::string Camera = "DemoCam";
	double Faults = 0.0;
	FTimingFaults Timing;
};

struct FRecordOptions
{
	std::string File;
	std::string Endpoint = "236.12.12.12:60608";
};

struct FDecodeOptions
{
	std::string File;
	std::optional<int> Port; // only datagrams sent to this UDP port
	bool bJsonLines = false;
	std::optional<std::string> SensorSize;
	std::optional<std::string> Resolution;
	bool bPropertyNames = false;
	bool bStatsJson = false; // the statistics of the whole capture as one JSON line on stderr, at the end
};

struct FReplayOptions
{
	std::string File;
	std::string Endpoint;
	double Speed = 1.0;
	bool bLoop = false;
	std::optional<int> Port; // only datagrams sent to this UDP port
};

struct FOpenTrackIOOptions
{
	std::string Endpoint = "236.12.12.12:60608"; // where the tracker sends
	std::optional<std::string> From;             // a capture to read instead, at its own pace
	std::optional<int> Port;                     // with --from: only datagrams sent to this UDP port
	std::optional<std::string> To;               // default: 239.135.1.N:55555
	int SourceNumber = 1;
	bool bCbor = false;
	bool bStats = false;
	std::optional<std::string> SensorSize;
	std::optional<std::string> Resolution;
	std::optional<std::string> Listen; // the consumer's side: GROUP:PORT, or empty for the source number's group
};

int RunListenCommand(const FHostOptions& Host, const FListenOptions& Options);
int RunSendCommand(const FHostOptions& Host, const FSendOptions& Options);
int RunRecordCommand(const FHostOptions& Host, const FRecordOptions& Options);
int RunDecodeCommand(const FHostOptions& Host, const FDecodeOptions& Options);
int RunReplayCommand(const FHostOptions& Host, const FReplayOptions& Options);
int RunOpenTrackIOCommand(const FHostOptions& Host, const FOpenTrackIOOptions& Options);
int RunInteractiveCommand(const FHostOptions& Host, const std::vector<std::string>& Connect);

// "warning", "Warning", "3", "off"...: a level of the engine's verbosity scale; empty otherwise.
std::optional<int> ParseLogLevel(const std::string& Text);

// Two finite numbers separated by a comma ("36,24"); false otherwise.
bool ParseNumberPair(const std::string& Text, double& OutFirst, double& OutSecond);
