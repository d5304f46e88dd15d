#pragma once
// What a source can tell about its datagrams, for the host's status views and captures. The
// host sees sources only as ILiveLinkSource and reaches this through dynamic_cast.
// Every operation is called on the game thread.

#include "Platform/Core/Containers.h"
#include "Platform/Core/String.h"
#include "Platform/Networking/IPv4Endpoint.h"

#include <chrono>
#include <functional>
#include <optional>

struct FLiveLinkSourceDiagnostics
{
	uint64 Received = 0;                                                   // non-empty datagrams read from the socket
	uint64 DecodedJson = 0;                                                // parsed as a JSON object
	uint64 DecodedLensRecords = 0;                                         // published as a lens record
	uint64 DroppedNotJson = 0;                                             // no lens marker and not a JSON object
	uint64 DroppedShortLensRecord = 0;                                     // a lens marker, but too few fields
	uint64 DroppedQueueOverflow = 0;                                       // the game thread fell behind; the oldest were dropped
	uint64 DroppedBeforeClient = 0;                                        // arrived before the source had its Live Link client
	uint64 DroppedNameTooLong = 0;                                         // sections whose subject name would be longer than a name can be
	uint64 DroppedTooManySubjects = 0;                                     // sections that would add a subject beyond the source's bound
	uint64 DroppedNotAllowed = 0;                                          // from a sender outside the allowed ones; never decoded
	uint32 RecentSenders = 0;                                              // distinct sender addresses heard in the last 5 seconds
	std::optional<FIPv4Address> GroupInterface;                            // the card a multicast source joined its group on
	std::optional<std::chrono::steady_clock::time_point> LastDatagramTime; // when the last one was read
	FString LastSender;                                                    // "a.b.c.d:port" of the last one; empty before any
	FString LastOutcome;           // what the decoder made of the last datagram handed to it (GetLastDatagram); empty before any
	uint64 ReceiveBufferBytes = 0; // the socket's receive buffer as the system granted it
};

class ILiveLinkSourceDiagnostics
{
public:
	using FDatagramObserver = std::function<void(const TArray<uint8>& Bytes, const FIPv4Endpoint& Sender, std::chrono::system_clock::time_point Arrival)>;

	virtual ~ILiveLinkSourceDiagnostics();
	virtual FLiveLinkSourceDiagnostics GetDiagnostics() const = 0;
	// The bytes of the last datagram handed to the decoder; empty before any.
	virtual TSharedPtr<const TArray<uint8>> GetLastDatagram() const = 0;
	// Called for every datagram, before it is decoded; an empty function removes the observer.
	virtual void SetDatagramObserver(FDatagramObserver Observer) = 0;
	// Decodes one datagram as if it had just been received from Sender at Arrival, at once and
	// on this (the game) thread, counted like a received one; an empty one is ignored, as the
	// receiver ignores it. Offline decoding of captures goes through this, so a capture is read
	// by exactly the code that reads the network.
	virtual void InjectDatagram(const TArray<uint8>& Bytes, const FIPv4Endpoint& Sender, std::chrono::system_clock::time_point Arrival) = 0;
};
