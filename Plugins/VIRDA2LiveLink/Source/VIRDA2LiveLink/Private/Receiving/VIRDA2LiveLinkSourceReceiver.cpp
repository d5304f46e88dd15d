#include "Receiving/VIRDA2LiveLinkSource.h"

#include "Async/Async.h"
#include "HAL/PlatformTime.h"
#include "Editor/VIRDA2LiveLinkModule.h"
#include "EngineVersionForms.h"
#include "Receiving/VIRDA2ReceiveChannel.h"

#include <algorithm>
#include <cstring>

namespace
{
	// Datagrams read before they are handed to the game thread in one go: one lock and at most one
	// wake-up for the lot, rather than one per datagram, which would cost more than the read.
	constexpr int32 HandOffBatch = 64;
	// And at most about this many bytes: large datagrams are handed over sooner, so what is read
	// but not yet handed over stays small next to the hand-off's own bound.
	constexpr std::size_t HandOffBatchBytes = 1u << 20;
}

FUdpSocketBuilder FVIRDA2LiveLinkSource::MakeSocketBuilder(const FIPv4Endpoint& Endpoint, const std::optional<FIPv4Address>& Card)
{
	FUdpSocketBuilder Builder(TEXT("VIRDA2SOCKET"));
	Builder.AsNonBlocking().WithReceiveBufferSize(ReceiveBufferSize);
	if (Endpoint.Address.IsMulticastAddress())
	{
		// Several receivers of one group on one machine is the normal case: each gets its copy.
		Builder.AsReusable()
			.BoundToAddress(FIPv4Address::Any)
			.BoundToPort(Endpoint.Port)
			.JoinedToGroup(Endpoint.Address, Card.value_or(FIPv4Address::Any))
			.WithMulticastLoopback()
			.WithMulticastTtl(2);
	}
	else
	{
		// Bound exclusively: on a unicast port, reuse gives a second receiver nothing but lets a
		// socket bound later (any local user's) take every datagram while this one hears none.
		Builder.BoundToAddress(Endpoint.Address).BoundToPort(Endpoint.Port).WithMulticastTtl(1);
	}
	return Builder;
}

void FVIRDA2LiveLinkSource::Start()
{
	// Once, and only with a socket to read.
	if (Thread || !Socket) { return; }
	ThreadName = FString::Printf(TEXT("VIRDA2 UDP Receiver %d"), FAsyncThreadIndex::GetNext());
	Thread = FRunnableThread::Create(this, *ThreadName, ReceiverStackSize, TPri_AboveNormal, 0xFFFFFFFFFFFFFFFFull, EThreadCreateFlags::None);
}

void FVIRDA2LiveLinkSource::Stop() { Stopping.exchange(true); }

uint32 FVIRDA2LiveLinkSource::Run()
{
	// Filled by every receive with its sender.
	const TSharedRef<FInternetAddr> SenderAddress = SocketSubsystem->CreateInternetAddr();
	TArray<FPendingDatagram> Batch;
	Batch.Reserve(HandOffBatch);
	std::chrono::system_clock::time_point BatchArrival;
	std::chrono::steady_clock::time_point BatchArrivalSteady;
	// Arrays the game thread is done with, to read into again.
	TArray<FDatagramBytes> Spares;
	Spares.Reserve(HandOffBatch);
	std::size_t BatchBytes = 0;
	const auto HandOff = [this, &Batch, &BatchBytes] {
		if (Batch.IsEmpty()) { return; }
		BatchBytes = 0;
		Received.fetch_add(static_cast<uint64>(Batch.Num()), std::memory_order_relaxed);
		// One lock for the batch; one game-thread wake-up only when it was idle.
		if (Channel->Inbox.Push(TArrayView<FPendingDatagram>(Batch))) { FVIRDA2ReceiveChannel::PostDrain(Channel); }
		// Reset keeps the allocation for the next batch (Empty would free it).
		Batch.Reset();
	};

	while (!Stopping.load(std::memory_order_relaxed))
	{
		if (!Socket->Wait(ESocketWaitConditions::WaitForRead, WaitTime)) { continue; }

		bool bReadAny = false;
		// Read the burst to its end, one datagram per receive, without asking first whether one
		// is queued: a receive that finds none says so itself, which costs a system call less per
		// wake-up. The flag is tested between receives: a sender that never pauses must not hold
		// a shutdown forever.
		while (!Stopping.load(std::memory_order_relaxed))
		{
			int32 BytesRead = 0;
			// False: nothing queued any more (or the socket failed); back to the wait.
			if (!Socket->RecvFrom(RecvBuffer.GetData(), RecvBuffer.Num(), BytesRead, *SenderAddress)) { break; }
			bReadAny = true;
			if (BytesRead <= 0)
			{
				// An empty datagram, which carries nothing, or (as the engine's sockets may answer)
				// nothing read at all: only the queue tells which, and whether to read on.
				uint32 PendingSize = 0;
				if (!Socket->HasPendingData(PendingSize)) { break; }
				continue;
			}
			uint32 SenderIp = 0;
			SenderAddress->GetIp(SenderIp);
			const FIPv4Endpoint Sender(FIPv4Address(SenderIp), static_cast<uint16>(SenderAddress->GetPort()));
			// Refused before anything is copied, so a stranger's flood cannot push the trusted
			// datagrams out of the hand-off.
			if (AllowedSenders.IsRestricted() && !AcceptSender(Sender))
			{
				Received.fetch_add(1, std::memory_order_relaxed);
				continue;
			}
			// Each datagram's read moment, for the host's arrival intervals: one steady clock read
			// each (far cheaper than the receive), the wall clock once a batch and moved with it.
			const std::chrono::steady_clock::time_point ReadSteady = std::chrono::steady_clock::now();
			// The frames' world time: the moment of the read, not the later one the game thread
			// decodes at, which bunches a batch's frames together.
			const double ReadSeconds = FPlatformTime::Seconds();
			if (Batch.IsEmpty())
			{
				BatchArrival = std::chrono::system_clock::now();
				BatchArrivalSteady = ReadSteady;
				// Once a batch, so a game thread with nothing to give back costs no lock per datagram.
				if (Spares.IsEmpty()) { Channel->TakeSpareArrays(Spares, HandOffBatch); }
			}
			const std::chrono::system_clock::time_point ReadWall =
				BatchArrival + std::chrono::duration_cast<std::chrono::system_clock::duration>(ReadSteady - BatchArrivalSteady);
			// A shared array nobody holds any more when one is at hand and not much larger than
			// this datagram (the hand-off counts what an array holds allocated); else a new one,
			// one allocation of the datagram's size (plus the shared count's bookkeeping).
			FDatagramBytes Bytes;
			if (!Spares.IsEmpty())
			{
				Bytes = Spares.Pop(VIRDA2_NO_SHRINKING);
				if (Bytes->Max() > BytesRead + BytesRead / 4 + 64) { Bytes.Reset(); }
			}
			if (!Bytes) { Bytes = MakeShared<TArray<uint8>, ESPMode::ThreadSafe>(); }
			Bytes->SetNumUninitialized(BytesRead, VIRDA2_NO_SHRINKING);
			std::memcpy(Bytes->GetData(), RecvBuffer.GetData(), static_cast<std::size_t>(BytesRead));
			Batch.Add(FPendingDatagram{std::move(Bytes), Sender, ReadWall, ReadSteady, ReadSeconds});
			BatchBytes += static_cast<std::size_t>(BytesRead);
			if (Batch.Num() >= HandOffBatch || BatchBytes >= HandOffBatchBytes) { HandOff(); }
		}
		HandOff();
		if (bReadAny) { ReadWakeUps.fetch_add(1, std::memory_order_relaxed); }
	}
	return 0;
}

bool FVIRDA2LiveLinkSource::AcceptSender(const FIPv4Endpoint& Sender)
{
	if (AllowedSenders.Allows(Sender.Address)) { return true; }
	CountDrop(EDropReason::NotAllowed);
	switch (RefusedSenders.Add(Sender.Address))
	{
	case FRefusedSenderTable::EAdded::New:
		UE_LOG(ModuleLog, Warning, TEXT("refusing datagrams to %s from %s: not an allowed sender (logged once per sender)"), *DeviceEndpoint.ToString(),
			*Sender.ToString());
		break;
	case FRefusedSenderTable::EAdded::FirstReplacing:
		UE_LOG(ModuleLog, Warning, TEXT("refusing datagrams to %s from more than %d senders that are not allowed; further ones are counted, not logged"),
			*DeviceEndpoint.ToString(), static_cast<int32>(FRefusedSenderTable::MaxSenders));
		break;
	default: break;
	}
	return false;
}
