#pragma once
// The OpenTrackIO packet on UDP: a 16-byte header ("OTrk", a reserved byte, the encoding, a
// sequence number per packet, the segment's offset, the last-segment bit with a 15-bit payload
// length, and a Fletcher-16 checksum over the header before it and the payload), all big-endian,
// then the payload or one segment of it.

#include "CoreTypes.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace OtrkPacket
{
	inline constexpr std::size_t HeaderSize = 16;
	inline constexpr std::size_t ChecksumOffset = 14;
	// The 15 bits of the length field: no packet carries more payload than this.
	inline constexpr std::size_t MaxSegmentPayload = 0x7FFF;

	enum class EEncoding : uint8
	{
		Json = 0x01,
		Cbor = 0x02,
	};

	struct FHeader
	{
		uint8 Encoding = 0;
		uint16 Sequence = 0;
		uint32 SegmentOffset = 0;
		bool bLastSegment = true;
		uint16 PayloadLength = 0;
		uint16 Checksum = 0;
	};

	// Fletcher-16 with both sums modulo 256, the second sum in the high byte.
	uint16 Fletcher16(std::span<const uint8> First, std::span<const uint8> Second = {});

	// The payload as packets of at most MaxPayload bytes each (1 to MaxSegmentPayload), each
	// with the next sequence number; a single packet when it fits.
	std::vector<std::vector<uint8>> MakePackets(
		std::span<const uint8> Payload, EEncoding Encoding, uint16& NextSequence, std::size_t MaxPayload = MaxSegmentPayload);

	// What is wrong with one received packet, or with the stream of them; each has its key in
	// the consumer's counts.
	enum class EFault : uint8
	{
		Short,         // fewer bytes than a header
		Identifier,    // not "OTrk"
		Encoding,      // neither JSON nor CBOR
		Length,        // the length field disagrees with the bytes that came
		Checksum,      // the checksum does not match
		Duplicate,     // the previous packet's sequence number again: taken once
		Late,          // a sequence number from before the previous one
		SequenceGap,   // packets missing before this one (counted per missing packet)
		Incomplete,    // a segmented payload that lost a segment, discarded whole
		SegmentOffset, // a segment that does not continue its payload where the last one ended
		TooLarge,      // a segmented payload beyond what the consumer keeps
		Count
	};
	inline constexpr std::size_t FaultCount = static_cast<std::size_t>(EFault::Count);
	const char* FaultKey(EFault Fault);

	// Header of a packet whose identifier, length and checksum are right; the fault otherwise.
	std::optional<FHeader> ParseHeader(std::span<const uint8> Packet, EFault& OutFault);

	// Puts segmented payloads back together, packet by packet, in arrival order; counts what
	// goes wrong on the way. A payload that lost a segment is dropped whole.
	class FReassembler
	{
	public:
		// Payloads beyond this are dropped (TooLarge): a consumer keeps no unbounded buffer.
		static constexpr std::size_t MaxPayload = 16u << 20;

		struct FPayload
		{
			uint8 Encoding = 0;
			std::vector<uint8> Bytes;
		};

		// One received packet; a whole payload when it completes one.
		std::optional<FPayload> Add(std::span<const uint8> Packet);

		const std::array<uint64, FaultCount>& GetFaults() const { return Faults; }
		uint64 GetPackets() const { return Packets; }

	private:
		void Note(EFault Fault, uint64 Times = 1) { Faults[static_cast<std::size_t>(Fault)] += Times; }
		void Abandon();

		std::array<uint64, FaultCount> Faults{};
		uint64 Packets = 0;
		std::optional<uint16> LastSequence;
		bool bAssembling = false;
		bool bSkipping = false; // between a payload given up and the next one's start
		uint8 Encoding = 0;
		std::vector<uint8> Buffer;
	};
}
