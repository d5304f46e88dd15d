#include "BsdSockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <typeinfo>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

DEFINE_LOG_CATEGORY(LogSockets);

namespace
{
	sockaddr_in ToSockAddr(const FIPv4Endpoint& Endpoint)
	{
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_port = htons(Endpoint.Port);
		Address.sin_addr.s_addr = htonl(Endpoint.Address.Value);
		return Address;
	}

	FIPv4Endpoint FromSockAddr(const sockaddr_in& Address) { return FIPv4Endpoint(FIPv4Address(ntohl(Address.sin_addr.s_addr)), ntohs(Address.sin_port)); }

	bool SetIntOption(int Handle, int Level, int Name, int Value) { return Handle >= 0 && setsockopt(Handle, Level, Name, &Value, sizeof(Value)) == 0; }

	// 0: not set; otherwise the address with bit 32 set, so 0.0.0.0 can be told from unset.
	std::atomic<uint64> MultihomeAddress{0};

	class FBsdSocketSubsystem final : public ISocketSubsystem
	{
	public:
		FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, bool /*bForceUDP*/) override
		{
			static const FName DGram(TEXT("DGram"));
			if (SocketType != DGram) { return nullptr; }
			const int Handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
			if (Handle < 0) { return nullptr; }
			// A mend of the system's default: without it a socket bound to the any-address also
			// hears every group that any other socket of the machine joined on its port, so two
			// sources on two groups of one port would mix. Set before binding, so not one such
			// datagram is queued.
			if (!SetIntOption(Handle, IPPROTO_IP, IP_MULTICAST_ALL, 0))
			{
				const int Error = errno;
				::close(Handle);
				errno = Error;
				return nullptr;
			}
			return new FBsdSocket(Handle, SocketDescription);
		}

		void DestroySocket(FSocket* Socket) override
		{
			if (!Socket) { return; }
			Socket->Close();
			delete Socket;
		}

		TSharedRef<FInternetAddr> CreateInternetAddr() override { return MakeShared<FBsdInternetAddr>(); }

		bool GetMultihomeAddress(TSharedRef<FInternetAddr>& Addr) override
		{
			const std::optional<FIPv4Address> Address = StandInSockets::GetMultihomeAddress();
			if (!Address) { return false; }
			Addr->SetIp(Address->Value);
			return true;
		}

		// errno is per thread, as the engine's last error is.
		ESocketErrors GetLastErrorCode() override { return TranslateErrno(errno); }

	private:
		static ESocketErrors TranslateErrno(int Error)
		{
			switch (Error)
			{
			case 0: return SE_NO_ERROR;
			case EINTR: return SE_EINTR;
			case EBADF: return SE_EBADF;
			case EACCES: return SE_EACCES;
			case EFAULT: return SE_EFAULT;
			case EINVAL: return SE_EINVAL;
			case EMFILE: return SE_EMFILE;
			case EWOULDBLOCK: return SE_EWOULDBLOCK;
			case EINPROGRESS: return SE_EINPROGRESS;
			case EALREADY: return SE_EALREADY;
			case ENOTSOCK: return SE_ENOTSOCK;
			case EDESTADDRREQ: return SE_EDESTADDRREQ;
			case EMSGSIZE: return SE_EMSGSIZE;
			case EPROTOTYPE: return SE_EPROTOTYPE;
			case ENOPROTOOPT: return SE_ENOPROTOOPT;
			case EPROTONOSUPPORT: return SE_EPROTONOSUPPORT;
			case ESOCKTNOSUPPORT: return SE_ESOCKTNOSUPPORT;
			case EOPNOTSUPP: return SE_EOPNOTSUPP;
			case EPFNOSUPPORT: return SE_EPFNOSUPPORT;
			case EAFNOSUPPORT: return SE_EAFNOSUPPORT;
			case EADDRINUSE: return SE_EADDRINUSE;
			case EADDRNOTAVAIL: return SE_EADDRNOTAVAIL;
			case ENETDOWN: return SE_ENETDOWN;
			case ENETUNREACH: return SE_ENETUNREACH;
			case ENETRESET: return SE_ENETRESET;
			case ECONNABORTED: return SE_ECONNABORTED;
			case ECONNRESET: return SE_ECONNRESET;
			case ENOBUFS: return SE_ENOBUFS;
			case EISCONN: return SE_EISCONN;
			case ENOTCONN: return SE_ENOTCONN;
			case ESHUTDOWN: return SE_ESHUTDOWN;
			case ETOOMANYREFS: return SE_ETOOMANYREFS;
			case ETIMEDOUT: return SE_ETIMEDOUT;
			case ECONNREFUSED: return SE_ECONNREFUSED;
			case ELOOP: return SE_ELOOP;
			case ENAMETOOLONG: return SE_ENAMETOOLONG;
			case EHOSTDOWN: return SE_EHOSTDOWN;
			case EHOSTUNREACH: return SE_EHOSTUNREACH;
			case ENOTEMPTY: return SE_ENOTEMPTY;
			case EUSERS: return SE_EUSERS;
			case EDQUOT: return SE_EDQUOT;
			case ESTALE: return SE_ESTALE;
			case EREMOTE: return SE_EREMOTE;
			case ENODEV: return SE_NODEV;
			default: return SE_SYSTEM;
			}
		}
	};
}

FIPv4Endpoint ToEndpoint(const FInternetAddr& Addr)
{
	const auto* Bsd = dynamic_cast<const FBsdInternetAddr*>(&Addr);
	return Bsd ? Bsd->Endpoint : FIPv4Endpoint::Any;
}

void FBsdInternetAddr::SetIp(const TCHAR* InAddr, bool& bIsValid)
{
	FIPv4Address Address;
	bIsValid = InAddr && FIPv4Address::Parse(FString(InAddr), Address);
	if (bIsValid) { Endpoint.Address = Address; }
}

ISocketSubsystem* ISocketSubsystem::Get(const FName& SubsystemName)
{
	static FBsdSocketSubsystem Subsystem;
	// The platform's own name and the empty name; the Windows subsystem's name finds none here,
	// as it would on any other platform.
	static const FName Platform = PLATFORM_SOCKETSUBSYSTEM;
	if (SubsystemName.IsNone() || SubsystemName == Platform) { return &Subsystem; }
	return nullptr;
}

FBsdSocket::FBsdSocket(int InHandle, const FString& InDescription) : FSocket(SOCKTYPE_Datagram, InDescription, FName(TEXT("IPv4"))), Handle(InHandle)
{
	Options.Description = InDescription;
	Options.bBlocking = true; // as the system makes it
}

FBsdSocket::~FBsdSocket() { Close(); }

bool FBsdSocket::Close()
{
	if (Handle < 0) { return false; }
	::close(Handle);
	Handle = -1;
	return true;
}

bool FBsdSocket::Bind(const FInternetAddr& Addr)
{
	const FIPv4Endpoint Endpoint = ToEndpoint(Addr);
	const sockaddr_in Address = ToSockAddr(Endpoint);
	if (Handle < 0 || bind(Handle, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0) { return false; }
	Options.bBound = true;
	Options.BoundEndpoint = Endpoint;
	return true;
}

bool FBsdSocket::HasPendingData(uint32& PendingDataSize)
{
	PendingDataSize = 0;
	int Pending = 0;
	if (Handle < 0 || ioctl(Handle, FIONREAD, &Pending) != 0) { return false; }
	PendingDataSize = static_cast<uint32>(std::max(Pending, 0));
	// FIONREAD gives the size of the next datagram. An empty one at the head of the queue has no
	// data, so the answer is false, though Wait reports the socket readable: callers must not
	// wait for this to turn true before they receive.
	return Pending > 0;
}

bool FBsdSocket::Wait(ESocketWaitConditions::Type Condition, FTimespan WaitTime)
{
	if (Handle < 0) { return false; }
	pollfd Poll{};
	Poll.fd = Handle;
	Poll.events = Condition == ESocketWaitConditions::WaitForRead ? POLLIN : Condition == ESocketWaitConditions::WaitForWrite ? POLLOUT : (POLLIN | POLLOUT);
	// Round up, so a short wait never turns into a busy poll of 0 ms.
	constexpr int64 TicksPerMillisecond = FTimespan::FromMilliseconds(1).GetTicks();
	const int64 Milliseconds = std::clamp<int64>((WaitTime.GetTicks() + TicksPerMillisecond - 1) / TicksPerMillisecond, 0, 24 * 3600 * 1000);
	const int Result = ::poll(&Poll, 1, static_cast<int>(Milliseconds));
	return Result > 0 && (Poll.revents & Poll.events) != 0;
}

bool FBsdSocket::RecvFrom(uint8* Data, int32 BufferSize, int32& BytesRead, FInternetAddr& Source, ESocketReceiveFlags::Type Flags)
{
	BytesRead = 0;
	if (Handle < 0 || BufferSize < 0 || (!Data && BufferSize > 0)) { return false; }
	sockaddr_in From{};
	socklen_t FromLength = sizeof(From);
	const int SystemFlags = MSG_DONTWAIT | ((Flags & ESocketReceiveFlags::Peek) ? MSG_PEEK : 0);
	const ssize_t Result = ::recvfrom(Handle, Data, static_cast<std::size_t>(BufferSize), SystemFlags, reinterpret_cast<sockaddr*>(&From), &FromLength);
	if (Result < 0) { return false; }
	BytesRead = static_cast<int32>(Result);
	const FIPv4Endpoint Sender = FromSockAddr(From);
	// An address of this subsystem (the usual case, checked without a dynamic_cast: this runs
	// once per datagram) takes the endpoint directly.
	if (typeid(Source) == typeid(FBsdInternetAddr)) { static_cast<FBsdInternetAddr&>(Source).Endpoint = Sender; }
	else
	{
		Source.SetIp(Sender.Address.Value);
		Source.SetPort(Sender.Port);
	}
	return true;
}

bool FBsdSocket::SendTo(const uint8* Data, int32 Count, int32& BytesSent, const FInternetAddr& Destination)
{
	BytesSent = 0;
	if (Handle < 0 || Count < 0 || (!Data && Count > 0)) { return false; }
	const sockaddr_in To = ToSockAddr(ToEndpoint(Destination));
	const ssize_t Result = ::sendto(Handle, Data, static_cast<std::size_t>(Count), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&To), sizeof(To));
	if (Result < 0) { return false; }
	BytesSent = static_cast<int32>(Result);
	return BytesSent == Count;
}

void FBsdSocket::GetAddress(FInternetAddr& OutAddr)
{
	const FIPv4Endpoint Local = StandInSockets::GetLocalEndpoint(*this);
	OutAddr.SetIp(Local.Address.Value);
	OutAddr.SetPort(Local.Port);
}

int32 FBsdSocket::GetPortNo() { return StandInSockets::GetLocalEndpoint(*this).Port; }

bool FBsdSocket::SetNonBlocking(bool bIsNonBlocking)
{
	const int Flags = Handle >= 0 ? fcntl(Handle, F_GETFL, 0) : -1;
	if (Flags < 0 || fcntl(Handle, F_SETFL, bIsNonBlocking ? (Flags | O_NONBLOCK) : (Flags & ~O_NONBLOCK)) != 0) { return false; }
	Options.bBlocking = !bIsNonBlocking;
	return true;
}

bool FBsdSocket::SetBroadcast(bool bAllowBroadcast)
{
	if (!SetIntOption(Handle, SOL_SOCKET, SO_BROADCAST, bAllowBroadcast ? 1 : 0)) { return false; }
	Options.bBroadcast = bAllowBroadcast;
	return true;
}

bool FBsdSocket::JoinMulticastGroup(const FInternetAddr& GroupAddress)
{
	const TSharedRef<FInternetAddr> Any = MakeShared<FBsdInternetAddr>();
	return JoinMulticastGroup(GroupAddress, *Any);
}

bool FBsdSocket::JoinMulticastGroup(const FInternetAddr& GroupAddress, const FInternetAddr& InterfaceAddress)
{
	FUdpSocketOptions::FGroup Group{ToEndpoint(GroupAddress).Address, ToEndpoint(InterfaceAddress).Address};
	// The multihome card stands in for "any card", as the engine's does.
	if (Group.Interface == FIPv4Address::Any)
	{
		if (const std::optional<FIPv4Address> Multihome = StandInSockets::GetMultihomeAddress()) { Group.Interface = *Multihome; }
	}
	ip_mreq Request{};
	Request.imr_multiaddr.s_addr = htonl(Group.Group.Value);
	Request.imr_interface.s_addr = htonl(Group.Interface.Value);
	if (Handle < 0 || setsockopt(Handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, &Request, sizeof(Request)) != 0) { return false; }
	Options.JoinedGroups.Add(Group);
	return true;
}

bool FBsdSocket::SetMulticastLoopback(bool bLoopback)
{
	const unsigned char Value = bLoopback ? 1 : 0;
	if (Handle < 0 || setsockopt(Handle, IPPROTO_IP, IP_MULTICAST_LOOP, &Value, sizeof(Value)) != 0) { return false; }
	Options.bMulticastLoopback = bLoopback;
	return true;
}

bool FBsdSocket::SetMulticastTtl(uint8 TimeToLive)
{
	const unsigned char Value = TimeToLive;
	if (Handle < 0 || setsockopt(Handle, IPPROTO_IP, IP_MULTICAST_TTL, &Value, sizeof(Value)) != 0) { return false; }
	Options.MulticastTtl = TimeToLive;
	return true;
}

bool FBsdSocket::SetMulticastInterface(const FInternetAddr& InterfaceAddress)
{
	in_addr Interface{};
	const FIPv4Address Address = ToEndpoint(InterfaceAddress).Address;
	Interface.s_addr = htonl(Address.Value);
	if (Handle < 0 || setsockopt(Handle, IPPROTO_IP, IP_MULTICAST_IF, &Interface, sizeof(Interface)) != 0) { return false; }
	Options.MulticastInterface = Address;
	return true;
}

bool FBsdSocket::SetReuseAddr(bool bAllowReuse)
{
	if (!SetIntOption(Handle, SOL_SOCKET, SO_REUSEADDR, bAllowReuse ? 1 : 0)) { return false; }
	Options.bReusable = bAllowReuse;
	return true;
}

namespace
{
	// Linux reserves twice the size asked for its bookkeeping and reports that; halved, the
	// figure is in the terms asked.
	bool SetBufferSize(int Handle, int Option, int32 Size, int32& NewSize)
	{
		const bool bSet = SetIntOption(Handle, SOL_SOCKET, Option, Size);
		int Granted = 0;
		socklen_t Length = sizeof(Granted);
		NewSize = (Handle >= 0 && getsockopt(Handle, SOL_SOCKET, Option, &Granted, &Length) == 0) ? Granted / 2 : 0;
		return bSet;
	}
}

bool FBsdSocket::SetReceiveBufferSize(int32 Size, int32& NewSize)
{
	const bool bSet = SetBufferSize(Handle, SO_RCVBUF, Size, NewSize);
	if (bSet) { Options.ReceiveBufferSize = Size; }
	return bSet;
}

bool FBsdSocket::SetSendBufferSize(int32 Size, int32& NewSize)
{
	const bool bSet = SetBufferSize(Handle, SO_SNDBUF, Size, NewSize);
	if (bSet) { Options.SendBufferSize = Size; }
	return bSet;
}

void StandInSockets::SetMultihomeAddress(const std::optional<FIPv4Address>& Address)
{
	MultihomeAddress.store(Address ? (uint64(1) << 32) | Address->Value : 0, std::memory_order_release);
}

std::optional<FIPv4Address> StandInSockets::GetMultihomeAddress()
{
	const uint64 Value = MultihomeAddress.load(std::memory_order_acquire);
	if (Value == 0) { return std::nullopt; }
	return FIPv4Address(static_cast<uint32>(Value));
}
