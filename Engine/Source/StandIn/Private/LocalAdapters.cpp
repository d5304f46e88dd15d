#include "StandIn/LocalAdapters.h"

#include "StandIn/TextConversion.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TArray<FLocalAdapter> GetLocalAdapters()
{
	TArray<FLocalAdapter> Adapters;
	ifaddrs* List = nullptr;
	if (getifaddrs(&List) != 0) { return Adapters; }
	for (const ifaddrs* Entry = List; Entry; Entry = Entry->ifa_next)
	{
		if (!Entry->ifa_addr || Entry->ifa_addr->sa_family != AF_INET || !Entry->ifa_name) { continue; }
		const auto* Address = reinterpret_cast<const sockaddr_in*>(Entry->ifa_addr);
		Adapters.Add(FLocalAdapter{Entry->ifa_name, FIPv4Address(ntohl(Address->sin_addr.s_addr))});
	}
	freeifaddrs(List);
	return Adapters;
}

std::optional<FLocalAdapter> FindLocalAdapter(const std::string& NameOrAddress)
{
	FIPv4Address Address;
	const bool bIsAddress = FIPv4Address::Parse(StandInText::FromUtf8(NameOrAddress), Address);
	for (const FLocalAdapter& Adapter : GetLocalAdapters())
	{
		if (bIsAddress ? Adapter.Address == Address : Adapter.Name == NameOrAddress) { return Adapter; }
	}
	return std::nullopt;
}

std::optional<FLocalAdapter> FindLocalAdapterByAddress(const FIPv4Address& Address)
{
	for (const FLocalAdapter& Adapter : GetLocalAdapters())
	{
		if (Adapter.Address == Address) { return Adapter; }
	}
	return std::nullopt;
}

std::optional<FIPv4Address> RouteSourceAddress(const FIPv4Address& Destination)
{
	// Connecting a datagram socket sends nothing; it only asks the routing table.
	const int Handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
	if (Handle < 0) { return std::nullopt; }
	sockaddr_in To{};
	To.sin_family = AF_INET;
	To.sin_port = htons(9);
	To.sin_addr.s_addr = htonl(Destination.Value);
	sockaddr_in Local{};
	socklen_t Length = sizeof(Local);
	std::optional<FIPv4Address> Result;
	if (connect(Handle, reinterpret_cast<const sockaddr*>(&To), sizeof(To)) == 0 && getsockname(Handle, reinterpret_cast<sockaddr*>(&Local), &Length) == 0
		&& Local.sin_addr.s_addr != htonl(INADDR_ANY))
	{
		Result = FIPv4Address(ntohl(Local.sin_addr.s_addr));
	}
	close(Handle);
	return Result;
}
