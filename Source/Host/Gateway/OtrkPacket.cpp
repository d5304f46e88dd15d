/*
 * Builds, parses and reassembles OTrk packets. MakePackets cuts a payload into segments and writes
 * each header with the big-endian helpers and a Fletcher16 checksum. ParseHeader validates one
 * received packet. FReassembler::Add runs each packet through ParseHeader, tracks sequence numbers
 * for duplicates, late packets and gaps, joins segments in order, and counts each fault by kind.
 * Add keeps state across calls, so packets of one stream must be given in arrival order.
 */
#include "Host/Gateway/OtrkPacket.h"

#include <algorithm>

namespace OtrkPacket
{
	namespace
	{
		constexpr std::array<uint8, 4> Identifier = {'O', 'T', 'r', 'k'};

		void PutBig16(uint8* Out, uint16 Value)
		{
			Out[0] = static_cast<uint8>(Value >> 8);
			Out[1] = static_cast<uint8>(Value);
		}
		void PutBig32(uint8* Out, uint32 Value)
		{
			for (int I = 0; I < 4; ++I) { Out[I] = static_cast<uint8>(Value >> (24 - 8 * I)); }
		}
		uint16 GetBig16(const uint8* In) { return static_cast<uint16>((In[0] << 8) | In[1]); }
		uint32 GetBig32(const uint8* In) { return (uint32(In[0]) << 24) | (uint32(In[1]) << 16) | (uint32(In[2]) << 8) | uint32(In[3]); }

		// The order matches EFault, since FaultKey indexes this table with the enum's value.
		constexpr const char* FaultKeys[FaultCount] = {
			"short", "identifier", "encoding", "length", "checksum", "duplicate", "late", "sequence_gap", "incomplete", "segment_offset", "too_large"};
	}

	uint16 Fletcher16(std::span<const uint8> First, std::span<const uint8> Second)
	{
		uint8 Sum1 = 0;
		uint8 Sum2 = 0;
		for (std::span<const uint8> Part : {First, Second})
		{
			for (const uint8 Byte : Part)
			{
				// The uint8 casts make both sums wrap at 256. Example: bytes 1 then 2 give Sum1 1
				// then 3 and Sum2 1 then 4, so the result is 0x0403.
				Sum1 = static_cast<uint8>(Sum1 + Byte);
				Sum2 = static_cast<uint8>(Sum2 + Sum1);
			}
		}
		return static_cast<uint16>((Sum2 << 8) | Sum1);
	}

	const char* FaultKey(EFault Fault) { return Fault < EFault::Count ? FaultKeys[static_cast<std::size_t>(Fault)] : "unknown"; }

	std::vector<std::vector<uint8>> MakePackets(std::span<const uint8> Payload, EEncoding Encoding, uint16& NextSequence, std::size_t MaxPayload)
	{
		// The clamp keeps every length within the 15-bit field and at least 1, so the loop always
		// advances.
		MaxPayload = std::clamp<std::size_t>(MaxPayload, 1, MaxSegmentPayload);
		std::vector<std::vector<uint8>> Packets;
		std::size_t Offset = 0;
		// A do-while makes an empty payload still yield one packet, of length 0 with the last bit
		// set. Example: 70000 bytes at the default 32767 give offsets 0, 32767 and 65534 with
		// lengths 32767, 32767 and 2.
		do {
			const std::size_t Length = std::min(MaxPayload, Payload.size() - Offset);
			const bool bLast = Offset + Length == Payload.size();
			std::vector<uint8> Packet(HeaderSize + Length);
			std::copy(Identifier.begin(), Identifier.end(), Packet.begin());
			Packet[4] = 0;
			Packet[5] = static_cast<uint8>(Encoding);
			// Each packet takes the next number, and the uint16 wraps from 65535 to 0.
			PutBig16(&Packet[6], NextSequence++);
			PutBig32(&Packet[8], static_cast<uint32>(Offset));
			PutBig16(&Packet[12], static_cast<uint16>((bLast ? 0x8000u : 0u) | Length));
			std::copy_n(Payload.begin() + static_cast<std::ptrdiff_t>(Offset), Length, Packet.begin() + HeaderSize);
			// The checksum covers header bytes 0 to 13 and the payload, skipping its own two
			// bytes.
			PutBig16(&Packet[ChecksumOffset],
				Fletcher16(std::span<const uint8>(Packet.data(), ChecksumOffset), std::span<const uint8>(Packet.data() + HeaderSize, Length)));
			Packets.push_back(std::move(Packet));
			Offset += Length;
		} while (Offset < Payload.size());
		return Packets;
	}

	std::optional<FHeader> ParseHeader(std::span<const uint8> Packet, EFault& OutFault)
	{
		if (Packet.size() < HeaderSize)
		{
			OutFault = EFault::Short;
			return std::nullopt;
		}
		if (!std::equal(Identifier.begin(), Identifier.end(), Packet.begin()))
		{
			OutFault = EFault::Identifier;
			return std::nullopt;
		}
		FHeader Header;
		Header.Encoding = Packet[5];
		Header.Sequence = GetBig16(&Packet[6]);
		Header.SegmentOffset = GetBig32(&Packet[8]);
		const uint16 LastAndLength = GetBig16(&Packet[12]);
		Header.bLastSegment = (LastAndLength & 0x8000u) != 0;
		Header.PayloadLength = static_cast<uint16>(LastAndLength & 0x7FFFu);
		Header.Checksum = GetBig16(&Packet[ChecksumOffset]);
		// Both too few and too many bytes for the stated length count as Length.
		if (Packet.size() != HeaderSize + Header.PayloadLength)
		{
			OutFault = EFault::Length;
			return std::nullopt;
		}
		if (Fletcher16(Packet.first(ChecksumOffset), Packet.subspan(HeaderSize)) != Header.Checksum)
		{
			OutFault = EFault::Checksum;
			return std::nullopt;
		}
		// Encoding is checked after the checksum, so a corrupted encoding byte is counted as
		// Checksum.
		if (Header.Encoding != static_cast<uint8>(EEncoding::Json) && Header.Encoding != static_cast<uint8>(EEncoding::Cbor))
		{
			OutFault = EFault::Encoding;
			return std::nullopt;
		}
		return Header;
	}

	void FReassembler::Abandon()
	{
		bAssembling = false;
		Buffer.clear();
		// The rest of a payload given up is dropped without a further count.
		bSkipping = true;
	}

	std::optional<FReassembler::FPayload> FReassembler::Add(std::span<const uint8> Packet)
	{
		++Packets;
		EFault Fault = EFault::Count;
		const std::optional<FHeader> Header = ParseHeader(Packet, Fault);
		if (!Header)
		{
			Note(Fault);
			return std::nullopt;
		}
		// The sequence runs on by one per packet, wrapping at 65536; half the range ahead is
		// taken as packets lost, the other half as a packet that came late.
		bool bGap = false;
		if (LastSequence)
		{
			// The difference is taken mod 65536. Example: last 65535 and this 1 give Ahead 2,
			// which means one packet is missing and is counted once as SequenceGap.
			const uint16 Ahead = static_cast<uint16>(Header->Sequence - *LastSequence);
			if (Ahead == 0)
			{
				Note(EFault::Duplicate);
				return std::nullopt;
			}
			if (Ahead >= 0x8000u)
			{
				Note(EFault::Late);
				return std::nullopt;
			}
			if (Ahead > 1)
			{
				Note(EFault::SequenceGap, Ahead - 1u);
				bGap = true;
			}
		}
		// Only packets that pass the checks above move LastSequence; duplicates and late packets
		// leave it where it was.
		LastSequence = Header->Sequence;

		const std::span<const uint8> Bytes = Packet.subspan(HeaderSize);
		if (Header->SegmentOffset == 0)
		{
			// A new payload while one was still open: that one lost its end.
			if (bAssembling) { Note(EFault::Incomplete); }
			// Abandon clears any open buffer. bSkipping is then cleared, because the start of a
			// payload has arrived.
			Abandon();
			bSkipping = false;
			if (Header->bLastSegment) { return FPayload{Header->Encoding, std::vector<uint8>(Bytes.begin(), Bytes.end())}; }
			bAssembling = true;
			Encoding = Header->Encoding;
			Buffer.assign(Bytes.begin(), Bytes.end());
			return std::nullopt;
		}
		if (!bAssembling)
		{
			// The start of this payload was lost (or came late and was refused).
			if (!bSkipping) { Note(bGap ? EFault::Incomplete : EFault::SegmentOffset); }
			bSkipping = true;
			return std::nullopt;
		}
		if (bGap)
		{
			Note(EFault::Incomplete);
			Abandon();
			return std::nullopt;
		}
		// A segment must continue exactly at the number of bytes held so far and keep the same
		// encoding.
		if (Header->SegmentOffset != Buffer.size() || Header->Encoding != Encoding)
		{
			Note(EFault::SegmentOffset);
			Abandon();
			return std::nullopt;
		}
		if (Buffer.size() + Bytes.size() > MaxPayload)
		{
			Note(EFault::TooLarge);
			Abandon();
			return std::nullopt;
		}
		Buffer.insert(Buffer.end(), Bytes.begin(), Bytes.end());
		if (!Header->bLastSegment) { return std::nullopt; }
		// Buffer is moved out, then Abandon resets the moved-from vector and the flags for the
		// next payload.
		FPayload Whole{Encoding, std::move(Buffer)};
		Abandon();
		bSkipping = false;
		return Whole;
	}
}
