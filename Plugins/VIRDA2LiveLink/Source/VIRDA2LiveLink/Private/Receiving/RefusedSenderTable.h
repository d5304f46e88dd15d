#pragma once
// The senders a source refused and how many datagrams each sent, so the busiest can be named
// however many there are and however few of them the log could show. Written by the receiver
// thread, read by the game thread.

#include "ILiveLinkSourceDiagnostics.h"
#include "HAL/CriticalSection.h"

#include <set>
#include <unordered_map>
#include <utility>

class FRefusedSenderTable
{
public:
	// Addresses kept one by one, at most; a spoofed flood from every address must not grow the
	// table without end. Past it, a new address takes the place of the quietest one and carries
	// its count on (counts then are upper bounds), so a sender that keeps sending is always
	// among those kept, however many one-off addresses came before it.
	static constexpr std::size_t MaxSenders = 1024;

	enum class EAdded : uint8
	{
		Known,          // counted against an address already kept
		New,            // a new address, with room for it
		FirstReplacing, // the first new address that had to take another's place
		Replacing,      // a later one
	};
	// Counts one refused datagram from Address.
	EAdded Add(const FIPv4Address& Address);

	// The busiest RefusedSendersNamed, most datagrams first (the lower address first on a tie),
	// into the diagnostics with the number of refused senders left unnamed.
	void Describe(FLiveLinkSourceDiagnostics& Out) const;

private:
	mutable FCriticalSection Lock;
	std::unordered_map<uint32, uint64> Datagrams;
	// The same, the quietest first and the busiest last; on a tie the higher address first, so
	// read from the end the busiest come with the lower address first.
	struct FQuietestFirst
	{
		bool operator()(const std::pair<uint64, uint32>& A, const std::pair<uint64, uint32>& B) const
		{
			return A.first != B.first ? A.first < B.first : A.second > B.second;
		}
	};
	std::set<std::pair<uint64, uint32>, FQuietestFirst> ByCount;
	bool bReplaced = false;
};
