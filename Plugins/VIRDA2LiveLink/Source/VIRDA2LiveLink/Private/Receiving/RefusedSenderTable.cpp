/*
 * Keeps each refused address's count twice, in the map by address and in the set ordered by count,
 * and Add changes both under the lock so every map entry has exactly one pair in the set; Describe
 * reads the set from its busiest end.
 */
#include "Receiving/RefusedSenderTable.h"

#include "Misc/ScopeLock.h"

#include <utility>

FRefusedSenderTable::EAdded FRefusedSenderTable::Add(const FIPv4Address& Address)
{
	FScopeLock Guard(&Lock);
	if (auto Found = Datagrams.find(Address.Value); Found != Datagrams.end())
	{
		// The set is ordered by count, so the pair is removed under its old count and put back
		// under the new one rather than changed in place.
		ByCount.erase({Found->second, Address.Value});
		ByCount.insert({++Found->second, Address.Value});
		return EAdded::Known;
	}
	if (Datagrams.size() < MaxSenders)
	{
		Datagrams.emplace(Address.Value, 1);
		ByCount.insert({1, Address.Value});
		return EAdded::New;
	}
	// The quietest gives way; the newcomer may have sent as many as it before, so it starts there.
	const auto [Quietest, QuietestAddress] = *ByCount.begin();
	ByCount.erase(ByCount.begin());
	Datagrams.erase(QuietestAddress);
	Datagrams.emplace(Address.Value, Quietest + 1);
	ByCount.insert({Quietest + 1, Address.Value});
	// std::exchange hands back the old flag, so only the first replacement reports FirstReplacing.
	return std::exchange(bReplaced, true) ? EAdded::Replacing : EAdded::FirstReplacing;
}

void FRefusedSenderTable::Describe(FLiveLinkSourceDiagnostics& Out) const
{
	FScopeLock Guard(&Lock);
	Out.BusiestRefusedSenders.Reset();
	for (auto It = ByCount.rbegin(); It != ByCount.rend() && static_cast<std::size_t>(Out.BusiestRefusedSenders.Num()) < RefusedSendersNamed; ++It)
	{
		Out.BusiestRefusedSenders.Add(FRefusedSender{FIPv4Address(It->second), It->first});
	}
	Out.OtherRefusedSenders = Datagrams.size() - static_cast<std::size_t>(Out.BusiestRefusedSenders.Num());
	Out.bRefusedSenderCountsAtMost = bReplaced;
}
