#pragma once
// What a source is made from, and its connection string: the endpoint, then, when chosen, the
// card a multicast group is joined on and the senders it takes datagrams from.
//
//   236.12.12.12:60608                                         the endpoint alone (every string
//                                                              made before the card and senders
//                                                              existed reads as it always did)
//   236.12.12.12:60608;card=10.20.0.5                          the group joined on that card
//   236.12.12.12:60608;card=10.20.0.5;senders=10.20.0.15,10.20.1.0/24
//
// The parts after the endpoint are optional, each at most once, in any order; no blanks. The
// creation panel, the connection strings Live Link presets keep, and the host's --interface
// ADDRESS and --allow-sender all read a card and a sender with these same parsers.

#include "AllowedSenders.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Interfaces/IPv4/IPv4Endpoint.h"

#include <optional>

struct FVIRDA2ConnectionSettings
{
	FIPv4Endpoint Endpoint;
	// The card (one of the machine's addresses) a multicast group is joined on; none: the one
	// the system picks. Unused for a unicast endpoint, which binds its own address.
	std::optional<FIPv4Address> MulticastCard;
	// The senders taken; none: every sender (or the host's process-wide list, when it set one).
	TArray<FAllowedSubnet> TrustedSenders;

	// The whole string, as above; false, Out untouched, for anything else.
	static bool Parse(const FString& Text, FVIRDA2ConnectionSettings& Out);
	// The endpoint alone when nothing else was chosen, so such a string stays what it was.
	FString ToString() const;

	// A card: a dotted IPv4 address that is neither a group nor the broadcast address. Empty
	// text is no card (true, Out empty); 0.0.0.0 ("any card") is no card either.
	static bool ParseCard(const FString& Text, std::optional<FIPv4Address>& Out);
	// Senders as FAllowedSubnet::Parse reads each, separated by commas; blanks around each are
	// allowed. Empty text is none (true, Out empty).
	static bool ParseSenders(const FString& Text, TArray<FAllowedSubnet>& Out);
	// The senders as ParseSenders reads them back, joined by commas.
	static FString SendersToString(const TArray<FAllowedSubnet>& Senders);

	friend bool operator==(const FVIRDA2ConnectionSettings& Left, const FVIRDA2ConnectionSettings& Right)
	{
		return Left.Endpoint == Right.Endpoint && Left.MulticastCard == Right.MulticastCard && Left.TrustedSenders == Right.TrustedSenders;
	}
};
