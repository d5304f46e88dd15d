#include "Host/Captures/CaptureFile.h"

#include <algorithm>

#include <pcap/pcap.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
	constexpr int MaxPacketBytes = 65535;

	uint16 ReadBig16(const uint8* P) { return static_cast<uint16>(P[0] << 8 | P[1]); }
	uint32 ReadBig32(const uint8* P) { return uint32(P[0]) << 24 | uint32(P[1]) << 16 | uint32(P[2]) << 8 | P[3]; }
	void WriteBig16(uint8* P, uint16 V)
	{
		P[0] = uint8(V >> 8);
		P[1] = uint8(V);
	}
	void WriteBig32(uint8* P, uint32 V)
	{
		P[0] = uint8(V >> 24);
		P[1] = uint8(V >> 16);
		P[2] = uint8(V >> 8);
		P[3] = uint8(V);
	}

	// A capture's time stamps are whatever its file says: a pcapng interface may count whole seconds
	// from an offset of its choosing, which libpcap turns into any number of seconds. Kept within
	// about a century of 1970 either way, so converting them, and subtracting two, cannot overflow.
	std::chrono::system_clock::time_point CaptureTime(int64 Seconds, int64 Microseconds)
	{
		constexpr int64 Limit = 4'000'000'000; // seconds; twice this in nanoseconds still fits 63 bits
		Seconds = std::clamp<int64>(Seconds, -Limit, Limit);
		Microseconds = std::clamp<int64>(Microseconds, 0, 999'999);
		return std::chrono::system_clock::time_point(
			std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(Seconds) + std::chrono::microseconds(Microseconds)));
	}

	uint16 Ipv4HeaderChecksum(const uint8* Header)
	{
		uint32 Sum = 0;
		for (int I = 0; I < 20; I += 2) { Sum += ReadBig16(Header + I); }
		while (Sum >> 16) { Sum = (Sum & 0xFFFF) + (Sum >> 16); }
		return static_cast<uint16>(~Sum);
	}

	constexpr uint16 EtherTypeIPv4 = 0x0800;
	constexpr uint16 EtherTypeVlan = 0x8100;
	constexpr uint16 EtherTypeQinQ = 0x88A8;
}

struct FCaptureWriter::FImpl
{
	// Whole packets are gathered here and handed to the system only together: stdio on its own
	// writes whenever its buffer is full, mid-packet, so a forced exit could leave half a packet.
	static constexpr std::size_t BufferBytes = 256 * 1024;

	pcap_t* Pcap = nullptr;
	pcap_dumper_t* Dumper = nullptr;
	std::unique_ptr<char[]> Buffer;
	std::vector<uint8> Packet;
	int Descriptor = -1; // -1 when the capture goes to a pipe or stdout
	std::size_t Pending = 0;
	uint64 BytesHanded = 0;
	uint64 PacketsHanded = 0;
	// The part of the file known to be whole; read by another thread on a forced exit.
	std::atomic<uint64> WholeBytes{0};
	std::atomic<uint64> WholePackets{0};

	~FImpl()
	{
		if (Dumper) { pcap_dump_close(Dumper); }
		if (Pcap) { pcap_close(Pcap); }
	}
};

FCaptureWriter::~FCaptureWriter() = default;

std::unique_ptr<FCaptureWriter> FCaptureWriter::Create(const std::string& Path, std::string& Error)
{
	std::unique_ptr<FCaptureWriter> Writer(new FCaptureWriter);
	Writer->Impl = std::make_unique<FImpl>();
	FImpl& Impl = *Writer->Impl;
	// Raw IPv4 framing: the packet starts with its IPv4 header, which every reader understands.
	Impl.Pcap = pcap_open_dead_with_tstamp_precision(DLT_RAW, MaxPacketBytes, PCAP_TSTAMP_PRECISION_MICRO);
	if (!Impl.Pcap)
	{
		Error = "cannot prepare a capture";
		return nullptr;
	}
	if (Path == "-")
	{
		Impl.Dumper = pcap_dump_open(Impl.Pcap, Path.c_str());
		if (!Impl.Dumper)
		{
			Error = pcap_geterr(Impl.Pcap);
			return nullptr;
		}
		return Writer;
	}
	FILE* File = std::fopen(Path.c_str(), "wb");
	if (!File)
	{
		Error = std::strerror(errno);
		return nullptr;
	}
	Impl.Buffer = std::make_unique<char[]>(FImpl::BufferBytes);
	std::setvbuf(File, Impl.Buffer.get(), _IOFBF, FImpl::BufferBytes);
	Impl.Dumper = pcap_dump_fopen(Impl.Pcap, File);
	if (!Impl.Dumper)
	{
		Error = pcap_geterr(Impl.Pcap);
		std::fclose(File);
		return nullptr;
	}
	struct stat Status
	{};
	if (fstat(fileno(File), &Status) == 0 && S_ISREG(Status.st_mode)) { Impl.Descriptor = fileno(File); }
	Impl.BytesHanded = Impl.Pending = sizeof(pcap_file_header);
	// The header at once, so a file cut back before its first packet is still one readers open.
	// Only files are cut back; a device or pipe says what it thinks of its first write as before.
	if (Impl.Descriptor >= 0 && !Writer->Flush())
	{
		Error = Writer->Error;
		return nullptr;
	}
	return Writer;
}

std::optional<FCaptureWriter::FWholePart> FCaptureWriter::CutBackToWhole() const
{
	if (Impl->Descriptor < 0) { return std::nullopt; }
	const FWholePart Whole{Impl->WholePackets.load(std::memory_order_acquire), Impl->WholeBytes.load(std::memory_order_acquire)};
	if (ftruncate(Impl->Descriptor, static_cast<off_t>(Whole.Bytes)) != 0) { return std::nullopt; }
	return Whole;
}

bool FCaptureWriter::Flush()
{
	// pcap_dump writes through stdio and says nothing of errors; the stream remembers them.
	errno = 0;
	if (pcap_dump_flush(Impl->Dumper) != 0 || std::ferror(pcap_dump_file(Impl->Dumper)))
	{
		if (Error.empty()) { SetError(errno != 0 ? errno : EIO); }
		return false;
	}
	Impl->Pending = 0;
	// Bytes first: a reader that sees the new count sees the new size with it.
	Impl->WholeBytes.store(Impl->BytesHanded, std::memory_order_release);
	Impl->WholePackets.store(Impl->PacketsHanded, std::memory_order_release);
	return true;
}

bool FCaptureWriter::Write(const FCapturedDatagram& Datagram)
{
	const std::size_t PayloadBytes = static_cast<std::size_t>(Datagram.Payload.Num());
	if (PayloadBytes > MaxPacketBytes - 28) { return false; }
	std::vector<uint8>& Packet = Impl->Packet;
	Packet.assign(28 + PayloadBytes, 0);
	uint8* Ip = Packet.data();
	Ip[0] = 0x45;                                           // version 4, 20-byte header
	WriteBig16(Ip + 2, static_cast<uint16>(Packet.size())); // total length
	Ip[8] = 64;                                             // time to live
	Ip[9] = 17;                                             // UDP
	WriteBig32(Ip + 12, Datagram.Sender.Address.Value);
	WriteBig32(Ip + 16, Datagram.Destination.Address.Value);
	WriteBig16(Ip + 10, Ipv4HeaderChecksum(Ip));
	uint8* Udp = Ip + 20;
	WriteBig16(Udp + 0, Datagram.Sender.Port);
	WriteBig16(Udp + 2, Datagram.Destination.Port);
	WriteBig16(Udp + 4, static_cast<uint16>(8 + PayloadBytes));
	// A zero UDP checksum means "not computed", which IPv4 allows.
	if (PayloadBytes) { std::memcpy(Udp + 8, Datagram.Payload.GetData(), PayloadBytes); }

	const auto Since = Datagram.Time.time_since_epoch();
	const auto Micros = std::chrono::duration_cast<std::chrono::microseconds>(Since).count();
	pcap_pkthdr Header{};
	Header.ts.tv_sec = static_cast<time_t>(Micros / 1000000);
	Header.ts.tv_usec = static_cast<suseconds_t>(Micros % 1000000);
	Header.caplen = Header.len = static_cast<bpf_u_int32>(Packet.size());
	// 16 bytes of record header in the file, whatever the size of the machine's own pkthdr.
	const std::size_t RecordBytes = 16 + Packet.size();
	if (Impl->Buffer && Impl->Pending + RecordBytes > FImpl::BufferBytes && !Flush()) { return false; }
	errno = 0;
	pcap_dump(reinterpret_cast<u_char*>(Impl->Dumper), &Header, Packet.data());
	++PacketsWritten;
	Impl->Pending += RecordBytes;
	Impl->BytesHanded += RecordBytes;
	++Impl->PacketsHanded;
	// The write that fails is the one that knows why; a later flush only finds the stream's mark.
	if (std::ferror(pcap_dump_file(Impl->Dumper)))
	{
		if (Error.empty()) { SetError(errno != 0 ? errno : EIO); }
		return false;
	}
	return true;
}

void FCaptureWriter::SetError(int Number)
{
	ErrorNumber = Number;
	Error = std::strerror(Number);
}

struct FCaptureReader::FImpl
{
	pcap_t* Pcap = nullptr;
	int LinkType = 0;
	~FImpl()
	{
		if (Pcap) { pcap_close(Pcap); }
	}
};

FCaptureReader::~FCaptureReader() = default;

std::unique_ptr<FCaptureReader> FCaptureReader::Open(const std::string& Path, std::string& Error)
{
	std::unique_ptr<FCaptureReader> Reader(new FCaptureReader);
	Reader->Impl = std::make_unique<FImpl>();
	char ErrorBuffer[PCAP_ERRBUF_SIZE] = {};
	Reader->Impl->Pcap = pcap_open_offline_with_tstamp_precision(Path.c_str(), PCAP_TSTAMP_PRECISION_MICRO, ErrorBuffer);
	if (!Reader->Impl->Pcap)
	{
		Error = ErrorBuffer;
		return nullptr;
	}
	Reader->Impl->LinkType = pcap_datalink(Reader->Impl->Pcap);
	std::error_code Ignored;
	Reader->FileSize = std::filesystem::file_size(Path, Ignored);
	if (Ignored) { Reader->FileSize = 0; }
	return Reader;
}

uint64 FCaptureReader::GetFilePosition() const
{
	FILE* File = pcap_file(Impl->Pcap);
	if (!File) { return 0; }
	const long Position = std::ftell(File);
	return Position > 0 ? static_cast<uint64>(Position) : 0;
}

std::optional<FCapturedDatagram> FCaptureReader::FromIPv4(std::span<const uint8> Packet, bool bCapturedWhole)
{
	if (Packet.size() < 20 || (Packet[0] >> 4) != 4)
	{
		++Skips.NotIPv4;
		return std::nullopt;
	}
	const std::size_t HeaderBytes = std::size_t(Packet[0] & 0x0F) * 4;
	const std::size_t TotalBytes = ReadBig16(Packet.data() + 2);
	if (HeaderBytes < 20 || TotalBytes < HeaderBytes || Packet.size() < HeaderBytes)
	{
		++Skips.Truncated;
		return std::nullopt;
	}
	if (Packet[9] != 17)
	{
		++Skips.NotUdp;
		return std::nullopt;
	}
	const uint16 Fragmenting = ReadBig16(Packet.data() + 6);
	if ((Fragmenting & 0x2000) || (Fragmenting & 0x1FFF))
	{
		++Skips.Fragment;
		return std::nullopt;
	}
	// Ethernet pads short frames: the IPv4 length, not the frame, says where the packet ends.
	if (!bCapturedWhole || Packet.size() < TotalBytes || TotalBytes < HeaderBytes + 8)
	{
		++Skips.Truncated;
		return std::nullopt;
	}
	const uint8* Udp = Packet.data() + HeaderBytes;
	const std::size_t UdpBytes = ReadBig16(Udp + 4);
	if (UdpBytes < 8 || HeaderBytes + UdpBytes > TotalBytes)
	{
		++Skips.Truncated;
		return std::nullopt;
	}
	FCapturedDatagram Datagram;
	Datagram.Sender = FIPv4Endpoint(FIPv4Address(ReadBig32(Packet.data() + 12)), ReadBig16(Udp));
	Datagram.Destination = FIPv4Endpoint(FIPv4Address(ReadBig32(Packet.data() + 16)), ReadBig16(Udp + 2));
	if (PortFilter && Datagram.Destination.Port != *PortFilter)
	{
		++Skips.OtherPort;
		return std::nullopt;
	}
	Datagram.Payload = TArray<uint8>(Udp + 8, static_cast<int32>(UdpBytes - 8));
	return Datagram;
}

std::optional<FCapturedDatagram> FCaptureReader::Next()
{
	for (;;)
	{
		if (StopCheck && StopCheck())
		{
			bStopped = true;
			return std::nullopt;
		}
		pcap_pkthdr* Header = nullptr;
		const u_char* Data = nullptr;
		const uint64 Start = GetFilePosition();
		const int Result = pcap_next_ex(Impl->Pcap, &Header, &Data);
		if (Result == PCAP_ERROR_BREAK) { return std::nullopt; } // end of file
		if (Result != 1)
		{
			// libpcap says "truncated" when the file ends inside a packet's header or data; the
			// packet started where the last one ended, so what is left of the file is all of it.
			const std::string Message = pcap_geterr(Impl->Pcap);
			if (Message.find("truncated") != std::string::npos && FileSize > Start) { CutTailBytes = FileSize - Start; }
			else { Error = Message; }
			return std::nullopt;
		}
		++PacketsRead;
		const bool bWhole = Header->caplen >= Header->len;
		std::span<const uint8> Frame(Data, Header->caplen);

		// Strip the link layer down to the IPv4 packet.
		uint16 EtherType = EtherTypeIPv4;
		std::size_t Offset = 0;
		switch (Impl->LinkType)
		{
		case DLT_EN10MB:
			if (Frame.size() < 14)
			{
				EtherType = 0;
				break;
			}
			EtherType = ReadBig16(Frame.data() + 12);
			Offset = 14;
			while ((EtherType == EtherTypeVlan || EtherType == EtherTypeQinQ) && Frame.size() >= Offset + 4)
			{
				EtherType = ReadBig16(Frame.data() + Offset + 2);
				Offset += 4;
			}
			break;
		case DLT_LINUX_SLL:
			if (Frame.size() < 16)
			{
				EtherType = 0;
				break;
			}
			EtherType = ReadBig16(Frame.data() + 14);
			Offset = 16;
			break;
		case DLT_LINUX_SLL2:
			if (Frame.size() < 20)
			{
				EtherType = 0;
				break;
			}
			EtherType = ReadBig16(Frame.data());
			Offset = 20;
			break;
		case DLT_NULL:
		case DLT_LOOP:
		{
			// A 4-byte address family, in the capturing machine's byte order (or network order).
			if (Frame.size() < 4)
			{
				EtherType = 0;
				break;
			}
			uint32 Family = 0;
			std::memcpy(&Family, Frame.data(), 4);
			EtherType = (Family == 2 || Family == 0x02000000) ? EtherTypeIPv4 : 0;
			Offset = 4;
			break;
		}
		case DLT_RAW:
		case DLT_IPV4: break;
		default: EtherType = 0; break;
		}
		if (EtherType != EtherTypeIPv4 || Offset > Frame.size())
		{
			++Skips.NotIPv4;
			continue;
		}
		std::optional<FCapturedDatagram> Datagram = FromIPv4(Frame.subspan(Offset), bWhole);
		if (!Datagram) { continue; }
		Datagram->Time = CaptureTime(Header->ts.tv_sec, Header->ts.tv_usec);
		return Datagram;
	}
}
