#pragma once
// Which senders a receiver takes datagrams from. Anything that can reach a port can send to
// it; on a stage only the tracking system should be heard.
//
//   FAllowedSubnet::Parse("10.0.0.5"), ("10.0.0.0/24")   an address, or an address and prefix
//                                                      length 0 to 32 (host bits are cleared)
//   FAllowedSenders(Subnets)    an empty list allows every sender
//   Allows(Address)             true when the list is empty or a subnet holds Address
//   SetProcessDefault / GetProcessDefault
//                               the list receivers made from now on take; the host sets it
//                               from its command line before it makes any source, so a
//                               receiver's list is fixed for its whole life

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Interfaces/IPv4/IPv4Endpoint.h"

// Named as our own: the engine's Networking module already has an FIPv4Subnet.
struct FAllowedSubnet
{
	FIPv4Address Address; // host bits clear
	uint8 PrefixLength = 32;

	bool Contains(const FIPv4Address& Candidate) const;
	// "a.b.c.d" or "a.b.c.d/N", N decimal 0 to 32; nothing before, between or after.
	static bool Parse(const FString& Text, FAllowedSubnet& Out);
	FString ToString() const;

	friend bool operator==(const FAllowedSubnet& A, const FAllowedSubnet& B) { return A.Address == B.Address && A.PrefixLength == B.PrefixLength; }
	friend bool operator!=(const FAllowedSubnet& A, const FAllowedSubnet& B) { return !(A == B); }
};

class FAllowedSenders
{
public:
	FAllowedSenders() = default;
	explicit FAllowedSenders(TArray<FAllowedSubnet> InSubnets) : Subnets(std::move(InSubnets)) {}

	bool IsRestricted() const { return !Subnets.IsEmpty(); }
	bool Allows(const FIPv4Address& Sender) const
	{
		if (Subnets.IsEmpty()) { return true; }
		for (const FAllowedSubnet& Subnet : Subnets)
		{
			if (Subnet.Contains(Sender)) { return true; }
		}
		return false;
	}
	const TArray<FAllowedSubnet>& GetSubnets() const { return Subnets; }

	static void SetProcessDefault(FAllowedSenders Senders);
	static FAllowedSenders GetProcessDefault();

private:
	TArray<FAllowedSubnet> Subnets;
};
