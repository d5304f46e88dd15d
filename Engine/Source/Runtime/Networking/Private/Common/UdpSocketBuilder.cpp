#include "Common/UdpSocketBuilder.h"

#include "SocketSubsystem.h"
#include "Sockets.h"
#include "StandIn/TextConversion.h"

#include <cerrno>
#include <cstring>
#include <string>

FUdpSocketBuilder::FUdpSocketBuilder(const FString& InDescription) : Description(InDescription) {}

FUdpSocketBuilder& FUdpSocketBuilder::AsBlocking()
{
	Blocking = true;
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::AsNonBlocking()
{
	Blocking = false;
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::AsReusable()
{
	Reusable = true;
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::BoundToAddress(const FIPv4Address& Address)
{
	BoundEndpoint.Address = Address;
	Bound = true;
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::BoundToEndpoint(const FIPv4Endpoint& Endpoint)
{
	BoundEndpoint = Endpoint;
	Bound = true;
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::BoundToPort(uint16 Port)
{
	BoundEndpoint.Port = Port;
	Bound = true;
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::JoinedToGroup(const FIPv4Address& GroupAddress) { return JoinedToGroup(GroupAddress, FIPv4Address::Any); }
FUdpSocketBuilder& FUdpSocketBuilder::JoinedToGroup(const FIPv4Address& GroupAddress, const FIPv4Address& InterfaceAddress)
{
	JoinedGroups.Add(FMulticastGroup{GroupAddress, InterfaceAddress});
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::WithBroadcast()
{
	AllowBroadcast = true;
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::WithMulticastInterface(const FIPv4Address& InterfaceAddress)
{
	MulticastInterface = InterfaceAddress;
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::WithMulticastLoopback()
{
	MulticastLoopback = true;
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::WithMulticastTtl(uint8 TimeToLive)
{
	MulticastTtl = TimeToLive;
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::WithReceiveBufferSize(int32 SizeInBytes)
{
	ReceiveBufferSize = SizeInBytes;
	return *this;
}
FUdpSocketBuilder& FUdpSocketBuilder::WithSendBufferSize(int32 SizeInBytes)
{
	SendBufferSize = SizeInBytes;
	return *this;
}

FSocket* FUdpSocketBuilder::Build() const
{
	ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	if (!Subsystem)
	{
		UE_LOG(LogSockets, Error, TEXT("FUdpSocketBuilder: %s: no socket subsystem"), *Description);
		return nullptr;
	}
	FSocket* Socket = Subsystem->CreateSocket(FName(TEXT("DGram")), Description, true);
	auto Fail = [this, Subsystem, &Socket](const std::string& Step) -> FSocket* {
		const int Error = errno;
		UE_LOG(
			LogSockets, Error, TEXT("FUdpSocketBuilder: %s: %s failed (%s)"), *Description, UTF8_TO_TCHAR(Step.c_str()), UTF8_TO_TCHAR(std::strerror(Error)));
		Subsystem->DestroySocket(Socket);
		// The failed step's error stays the subsystem's last one, for the caller to ask.
		errno = Error;
		return nullptr;
	};
	if (!Socket) { return Fail("creating the socket"); }

	if (!Socket->SetNonBlocking(!Blocking)) { return Fail("setting the blocking mode"); }
	if (!Socket->SetReuseAddr(Reusable)) { return Fail("setting address reuse"); }
	if (!Socket->SetBroadcast(AllowBroadcast)) { return Fail("setting broadcast"); }
	if (Bound && !Socket->Bind(*BoundEndpoint.ToInternetAddr())) { return Fail("binding to " + StandInText::ToUtf8(BoundEndpoint.ToString())); }
	if (!Socket->SetMulticastLoopback(MulticastLoopback)) { return Fail("setting multicast loopback"); }
	if (!Socket->SetMulticastTtl(MulticastTtl)) { return Fail("setting the multicast time to live"); }
	for (const FMulticastGroup& Group : JoinedGroups)
	{
		if (!Socket->JoinMulticastGroup(*FIPv4Endpoint(Group.GroupAddress, 0).ToInternetAddr(), *FIPv4Endpoint(Group.InterfaceAddress, 0).ToInternetAddr()))
		{
			return Fail("joining the group " + StandInText::ToUtf8(Group.GroupAddress.ToString()));
		}
	}
	// The multihome card, when one was chosen, carries outgoing multicast too.
	TSharedRef<FInternetAddr> Outgoing = Subsystem->CreateInternetAddr();
	const bool bAskedInterface = MulticastInterface != FIPv4Address::Any;
	const bool bOutgoing = bAskedInterface || Subsystem->GetMultihomeAddress(Outgoing);
	if (bAskedInterface) { Outgoing->SetIp(MulticastInterface.Value); }
	if (bOutgoing && !Socket->SetMulticastInterface(*Outgoing)) { return Fail("setting the multicast interface"); }

	// The system may grant less than asked (net.core.rmem_max / wmem_max); the socket still works.
	auto WarnIfSmaller = [this](const TCHAR* What, int32 Asked, int32 Granted, const TCHAR* Limit) {
		if (Granted < Asked)
		{
			UE_LOG(LogSockets, Warning, TEXT("FUdpSocketBuilder: %s: asked for a %s of %d bytes, the system granted %d (raise %s to allow more)"), *Description,
				What, Asked, Granted, Limit);
		}
	};
	if (ReceiveBufferSize > 0)
	{
		int32 Granted = 0;
		Socket->SetReceiveBufferSize(ReceiveBufferSize, Granted);
		WarnIfSmaller(TEXT("receive buffer"), ReceiveBufferSize, Granted, TEXT("net.core.rmem_max"));
	}
	if (SendBufferSize > 0)
	{
		int32 Granted = 0;
		Socket->SetSendBufferSize(SendBufferSize, Granted);
		WarnIfSmaller(TEXT("send buffer"), SendBufferSize, Granted, TEXT("net.core.wmem_max"));
	}
	return Socket;
}
