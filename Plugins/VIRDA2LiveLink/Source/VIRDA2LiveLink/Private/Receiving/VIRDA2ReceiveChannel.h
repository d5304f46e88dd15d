#pragma once
// The hand-off from a source's receiver thread to the game thread: one datagram on its way, and
// the channel the source, its receiver and the tasks posted to the game thread share.

#include "Receiving/BoundedInbox.h"
#include "Receiving/VIRDA2LiveLinkSource.h"

#include "Async/Async.h"
#include "Async/TaskGraphInterfaces.h"
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "Editor/VIRDA2LiveLinkModule.h"
#include "EngineVersionForms.h"

namespace VIRDA2ReceiveChannel
{
	// Datagrams one game-thread task decodes before it yields to other tasks, and their bytes
	// after the first: large datagrams take longer to decode and to hold.
	inline constexpr std::size_t DatagramsPerTask = 1024;
	inline constexpr std::size_t BytesPerTask = 1u << 20;
	// Byte arrays of decoded datagrams that nobody holds any more, kept for the receiver to fill
	// again, at most this many and this many bytes in all: a steady stream then reads into arrays
	// the game thread has finished with, instead of allocating on one thread and freeing on the
	// other.
	inline constexpr int32 MaxSpareArrays = 1024; // one drain task's worth
	inline constexpr std::size_t MaxSpareBytes = 256u << 10;
	// Large arrays are not kept: large datagrams are rare, and each would hold much memory.
	inline constexpr std::size_t MaxSpareArrayBytes = 8u << 10;
}

struct FVIRDA2LiveLinkSource::FPendingDatagram
{
	FDatagramBytes Bytes;
	FIPv4Endpoint Sender;
	std::chrono::system_clock::time_point Arrival;
	std::chrono::steady_clock::time_point ArrivalSteady;
	// FPlatformTime seconds when it was read: its frames' world time.
	double ArrivalTime = 0.0;

	// What the hand-off's byte bound counts: the bytes the array holds allocated (a reused
	// array may hold more than its datagram), and the bookkeeping.
	struct FSizeOf
	{
		std::size_t operator()(const FPendingDatagram& Datagram) const
		{
			return Datagram.Bytes ? static_cast<std::size_t>(Datagram.Bytes->Max()) + FVIRDA2LiveLinkSource::PendingDatagramOverhead : 0;
		}
	};
};

// Shared by the source, its receiver thread and the tasks posted to the game thread. The tasks
// hold it weakly, and reach the source only through PinOwner, which answers empty once the
// source's destruction has begun.
struct FVIRDA2ReceiveChannel
{
	FVIRDA2ReceiveChannel(FVIRDA2LiveLinkSource* InOwner, std::size_t Capacity, std::size_t ByteCapacity) : Inbox(Capacity, ByteCapacity), Owner(InOwner) {}

	// Game thread, where the source is also destroyed: the owner's shared instance is learnt
	// once it exists and kept as a weak pointer from then on.
	TSharedPtr<FVIRDA2LiveLinkSource, ESPMode::ThreadSafe> PinOwner()
	{
		FScopeLock Lock(&OwnerMutex);
		if (!Owner) { return nullptr; }
		if (!OwnerWeak.IsValid() && Owner->DoesSharedInstanceExist()) { OwnerWeak = Owner->AsShared(); }
		return OwnerWeak.Pin();
	}
	void ForgetOwner()
	{
		FScopeLock Lock(&OwnerMutex);
		Owner = nullptr;
	}

	// Game thread, when PinOwner came back empty: a source that is gone drops its datagrams
	// quietly, but one that lives without a shared owner would lose every datagram without a
	// trace, so that is an error, logged once.
	void ReportDroppedForLackOfOwner(int32 Dropped)
	{
		FScopeLock Lock(&OwnerMutex);
		if (!Owner || bReportedUnshared || Dropped <= 0) { return; }
		bReportedUnshared = true;
		UE_LOG(ModuleLog, Error,
			TEXT("the source for %s is not owned by a shared pointer (make it with MakeShared, as the factory does): the datagrams it reads cannot reach "
				 "the game thread and are dropped (%d so far)"),
			*Owner->GetDeviceEndpoint().ToString(), Dropped);
	}

	static void PostDrain(const TSharedPtr<FVIRDA2ReceiveChannel, ESPMode::ThreadSafe>& Channel)
	{
		AsyncTask(ENamedThreads::GameThread, [Weak = TWeakPtr<FVIRDA2ReceiveChannel, ESPMode::ThreadSafe>(Channel)] { Drain(Weak); });
	}

	// Game thread: decodes the oldest waiting datagrams, in order.
	static void Drain(const TWeakPtr<FVIRDA2ReceiveChannel, ESPMode::ThreadSafe>& Weak)
	{
		const TSharedPtr<FVIRDA2ReceiveChannel, ESPMode::ThreadSafe> Channel = Weak.Pin();
		if (!Channel) { return; }
		const TSharedPtr<FVIRDA2LiveLinkSource, ESPMode::ThreadSafe> Source = Channel->PinOwner();
		TArray<FVIRDA2LiveLinkSource::FPendingDatagram> Batch;
		if (Channel->Inbox.Take(Batch, VIRDA2ReceiveChannel::DatagramsPerTask, VIRDA2ReceiveChannel::BytesPerTask))
		{
			// More are waiting: queue behind whatever else the game thread has to do.
			PostDrain(Channel);
		}
		if (!Source)
		{
			// The source is gone, and its datagrams go with it; or it never had a shared owner.
			Channel->ReportDroppedForLackOfOwner(Batch.Num());
			return;
		}
		// Each datagram leaves behind the array it replaced as the source's last one.
		for (FVIRDA2LiveLinkSource::FPendingDatagram& Datagram : Batch) { Source->ProcessPendingDatagram(Datagram); }
		Channel->GiveBackArrays(Batch);
	}

	// Game thread: the arrays left behind by decoded datagrams, for the receiver to fill again;
	// only those nobody else holds (the host may still hold the last datagram it was shown), so
	// no array changes while anyone can see it.
	void GiveBackArrays(TArray<FVIRDA2LiveLinkSource::FPendingDatagram>& Done)
	{
		FScopeLock Lock(&SpareMutex);
		for (FVIRDA2LiveLinkSource::FPendingDatagram& Datagram : Done)
		{
			if (!Datagram.Bytes || !Datagram.Bytes.IsUnique()) { continue; }
			const std::size_t Size = static_cast<std::size_t>(Datagram.Bytes->Max());
			if (Size == 0 || Size > VIRDA2ReceiveChannel::MaxSpareArrayBytes || Spares.Num() >= VIRDA2ReceiveChannel::MaxSpareArrays
				|| Size > VIRDA2ReceiveChannel::MaxSpareBytes - SpareBytes)
			{
				continue;
			}
			SpareBytes += Size;
			Spares.Add(std::move(Datagram.Bytes));
		}
	}

	// Receiver thread: up to Want arrays to fill, at the end of Out.
	void TakeSpareArrays(TArray<FVIRDA2LiveLinkSource::FDatagramBytes>& Out, int32 Want)
	{
		FScopeLock Lock(&SpareMutex);
		while (Out.Num() < Want && !Spares.IsEmpty())
		{
			FVIRDA2LiveLinkSource::FDatagramBytes Array = Spares.Pop(VIRDA2_NO_SHRINKING);
			SpareBytes -= static_cast<std::size_t>(Array->Max());
			Out.Add(std::move(Array));
		}
	}

	TBoundedInbox<FVIRDA2LiveLinkSource::FPendingDatagram, FVIRDA2LiveLinkSource::FPendingDatagram::FSizeOf> Inbox;

private:
	FCriticalSection OwnerMutex;
	FVIRDA2LiveLinkSource* Owner;
	bool bReportedUnshared = false;

	FCriticalSection SpareMutex;
	TArray<FVIRDA2LiveLinkSource::FDatagramBytes> Spares;
	std::size_t SpareBytes = 0;
	TWeakPtr<FVIRDA2LiveLinkSource, ESPMode::ThreadSafe> OwnerWeak;
};
