#pragma once
// Captures of UDP datagrams in the formats Wireshark, tshark and tcpdump share: written as pcap
// with raw IPv4 headers, read back from pcap or pcapng with Ethernet, Linux cooked (v1 and v2),
// raw IP or BSD loopback framing.

#include "Containers/Array.h"
#include "Interfaces/IPv4/IPv4Endpoint.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct FCapturedDatagram
{
	std::chrono::system_clock::time_point Time;
	FIPv4Endpoint Sender;
	FIPv4Endpoint Destination;
	TArray<uint8> Payload;
};

// Why a packet of a capture was not taken as a datagram.
struct FCaptureSkips
{
	uint64 NotIPv4 = 0;   // another link or network protocol
	uint64 NotUdp = 0;    // IPv4, but not UDP
	uint64 Fragment = 0;  // an IPv4 fragment; reassembly is not attempted
	uint64 Truncated = 0; // captured shorter than its headers say
	uint64 OtherPort = 0; // filtered out by the port
	uint64 Total() const { return NotIPv4 + NotUdp + Fragment + Truncated + OtherPort; }
};

class FCaptureWriter
{
public:
	~FCaptureWriter();
	// Creates (or replaces) the file; empty with Error set when it cannot be written.
	static std::unique_ptr<FCaptureWriter> Create(const std::string& Path, std::string& Error);
	// Writes one datagram as an IPv4/UDP packet; false when the file could not take it.
	bool Write(const FCapturedDatagram& Datagram);
	// Pushes what is buffered (whole packets) to the file; false when the file did not take it
	// (disk full).
	bool Flush();
	// Packets handed to the file; only those before the last successful Flush are surely in it.
	uint64 GetPacketsWritten() const { return PacketsWritten; }
	// Why the first failed Write or Flush failed (the system's words), or empty.
	const std::string& GetError() const { return Error; }
	// The same as an errno value (EPIPE: the reader of a pipe has gone), or 0.
	int GetErrorNumber() const { return ErrorNumber; }

	// What the file surely holds: whole packets only, since the writer hands the system nothing
	// but whole packets.
	struct FWholePart
	{
		uint64 Packets = 0;
		uint64 Bytes = 0;
	};
	// For a forced exit, from any thread, while the writing thread may be stuck: cuts the file
	// back to its last whole packet. Empty when the capture is not a regular file (a pipe keeps
	// what it was given).
	std::optional<FWholePart> CutBackToWhole() const;

private:
	FCaptureWriter() = default;
	void SetError(int Number);

	struct FImpl;
	std::unique_ptr<FImpl> Impl;
	uint64 PacketsWritten = 0;
	std::string Error;
	int ErrorNumber = 0;
};

class FCaptureReader
{
public:
	~FCaptureReader();
	// Opens a pcap or pcapng file; empty with Error set when it is not one libpcap can read.
	static std::unique_ptr<FCaptureReader> Open(const std::string& Path, std::string& Error);
	// Only datagrams sent to this UDP port (either direction's port when matching is loose).
	void SetPortFilter(std::optional<uint16> Port) { PortFilter = Port; }
	// Asked before each packet is read: true ends reading at once, so a long run of packets that
	// are skipped still obeys a stop.
	void SetStopCheck(std::function<bool()> Check) { StopCheck = std::move(Check); }
	// The next UDP datagram, skipping (and counting) every other packet; empty at the end, on a
	// read error (then GetError() says why) or when the stop check said so (then WasStopped()).
	std::optional<FCapturedDatagram> Next();
	bool WasStopped() const { return bStopped; }
	const FCaptureSkips& GetSkips() const { return Skips; }
	uint64 GetPacketsRead() const { return PacketsRead; }
	const std::string& GetError() const { return Error; }
	// The bytes of a last packet the file ends in the middle of (a capture whose writer was
	// stopped mid-packet), or empty. The packets before it are read as usual; this is not an error.
	std::optional<uint64> GetCutTailBytes() const { return CutTailBytes; }
	// Size of the file in bytes and how far reading has come, for a progress bar.
	uint64 GetFileSize() const { return FileSize; }
	uint64 GetFilePosition() const;

private:
	FCaptureReader() = default;
	// The UDP datagram in one IPv4 packet, or why there is none.
	std::optional<FCapturedDatagram> FromIPv4(std::span<const uint8> Packet, bool bCapturedWhole);

	struct FImpl;
	std::unique_ptr<FImpl> Impl;
	std::optional<uint16> PortFilter;
	std::function<bool()> StopCheck;
	bool bStopped = false;
	FCaptureSkips Skips;
	uint64 PacketsRead = 0;
	uint64 FileSize = 0;
	std::optional<uint64> CutTailBytes;
	std::string Error;
};
