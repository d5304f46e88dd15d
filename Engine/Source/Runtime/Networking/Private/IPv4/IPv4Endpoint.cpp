#include "Interfaces/IPv4/IPv4Endpoint.h"

#include "SocketSubsystem.h"
#include "StandIn/TextConversion.h"

#include <string>

const FIPv4Address FIPv4Address::Any(0u);
const FIPv4Address FIPv4Address::InternalLoopback(127, 0, 0, 1);
const FIPv4Address FIPv4Address::LanBroadcast(255, 255, 255, 255);
const FIPv4Endpoint FIPv4Endpoint::Any(FIPv4Address::Any, 0);

namespace
{
	// 1 to 5 decimal digits, value at most Max.
	bool ParseDecimal(std::u16string_view Text, uint32 Max, uint32& Out)
	{
		if (Text.empty() || Text.size() > 5) { return false; }
		uint32 Value = 0;
		for (char16_t C : Text)
		{
			if (C < u'0' || C > u'9') { return false; }
			Value = Value * 10 + (C - u'0');
		}
		if (Value > Max) { return false; }
		Out = Value;
		return true;
	}
}

FString FIPv4Address::ToString() const { return FString::Printf(TEXT("%u.%u.%u.%u"), A, (Value >> 16) & 0xFF, (Value >> 8) & 0xFF, Value & 0xFF); }

bool FIPv4Address::Parse(const FString& Text, FIPv4Address& OutAddress)
{
	std::u16string_view Rest = StandInText::View(Text);
	uint32 Result = 0;
	for (int Octet = 0; Octet < 4; ++Octet)
	{
		const std::size_t Dot = Rest.find(u'.');
		const bool bLast = Octet == 3;
		if (bLast != (Dot == std::u16string_view::npos)) { return false; }
		uint32 Value = 0;
		if (!ParseDecimal(Rest.substr(0, Dot), 255, Value)) { return false; }
		Result = Result << 8 | Value;
		if (!bLast) { Rest.remove_prefix(Dot + 1); }
	}
	OutAddress = FIPv4Address(Result);
	return true;
}

FString FIPv4Endpoint::ToString() const { return Address.ToString() + FString::Printf(TEXT(":%u"), Port); }

bool FIPv4Endpoint::Parse(const FString& Text, FIPv4Endpoint& OutEndpoint)
{
	const std::u16string_view View = StandInText::View(Text);
	const std::size_t Colon = View.find(u':');
	if (Colon == std::u16string_view::npos) { return false; }
	FIPv4Address Address;
	uint32 Port = 0;
	if (!FIPv4Address::Parse(StandInText::FromUtf16(View.substr(0, Colon)), Address) || !ParseDecimal(View.substr(Colon + 1), 65535, Port)) { return false; }
	OutEndpoint = FIPv4Endpoint(Address, static_cast<uint16>(Port));
	return true;
}

FIPv4Endpoint::FIPv4Endpoint(const TSharedPtr<FInternetAddr>& InternetAddr)
{
	if (!InternetAddr) { return; }
	uint32 Ip = 0;
	InternetAddr->GetIp(Ip);
	Address = FIPv4Address(Ip);
	Port = static_cast<uint16>(InternetAddr->GetPort());
}

TSharedRef<FInternetAddr> FIPv4Endpoint::ToInternetAddr() const
{
	TSharedRef<FInternetAddr> InternetAddr = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM)->CreateInternetAddr();
	InternetAddr->SetIp(Address.Value);
	InternetAddr->SetPort(Port);
	return InternetAddr;
}
