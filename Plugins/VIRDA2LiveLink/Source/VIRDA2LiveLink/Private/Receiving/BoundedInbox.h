#pragma once
// TBoundedInbox: the hand-off from one producer thread (a receiver) to a consumer task on the
// game thread, bounded so that memory stays limited whatever the producer is fed.
//
//   TBoundedInbox<T, FSizeOf>(Capacity, ByteCapacity)
//                    at most Capacity items, whose sizes (FSizeOf()(Item), in bytes) add up to
//                    at most ByteCapacity; without FSizeOf only the count is bounded. A single
//                    item larger than ByteCapacity is still kept, alone.
//   Push(Items)      producer: appends Items in order under one lock. Beyond either bound the
//                    oldest items are dropped (fresh data matters most) and counted.
//                    Returns true when the consumer is idle and has to be scheduled now; the
//                    inbox then counts it as scheduled until Take empties it.
//   Take(Out, Max, MaxBytes)
//                    consumer: moves the oldest items to the end of Out, at most Max of them
//                    and, after the first, no more than MaxBytes in all. Returns true when
//                    items remain (the consumer stays scheduled and should run again), false
//                    when it emptied the inbox (the consumer is idle).
//   Num(), NumBytes(), GetDroppedCount()   any thread.

#include "Containers/Array.h"
#include "Containers/ArrayView.h"
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

struct FInboxItemsHaveNoSize
{
	template <typename T>
	std::size_t operator()(const T&) const
	{
		return 0;
	}
};

template <typename T, typename FSizeOf = FInboxItemsHaveNoSize>
class TBoundedInbox
{
public:
	explicit TBoundedInbox(std::size_t InCapacity, std::size_t InByteCapacity = std::numeric_limits<std::size_t>::max())
		: Capacity(std::max<std::size_t>(InCapacity, 1)), ByteCapacity(InByteCapacity)
	{}

	bool Push(TArrayView<T> Items)
	{
		FScopeLock Lock(&Mutex);
		uint64 Dropped = 0;
		for (T& Item : Items)
		{
			const std::size_t Size = FSizeOf()(Item);
			while (Count > 0 && (Count == Capacity || Size > ByteCapacity - std::min(Bytes, ByteCapacity)))
			{
				DropOldest();
				++Dropped;
			}
			if (Count == Ring.size()) { Grow(); }
			Ring[(Head + Count) % Ring.size()] = std::move(Item);
			++Count;
			Bytes += Size;
		}
		if (Dropped) { DroppedCount.fetch_add(Dropped, std::memory_order_relaxed); }
		if (bScheduled || Count == 0) { return false; }
		bScheduled = true;
		return true;
	}

	bool Take(TArray<T>& Out, std::size_t Max, std::size_t MaxBytes = std::numeric_limits<std::size_t>::max())
	{
		FScopeLock Lock(&Mutex);
		std::size_t Taken = 0;
		std::size_t TakenBytes = 0;
		while (Taken < std::min(Max, Count))
		{
			const std::size_t Size = FSizeOf()(Ring[Head]);
			if (Taken > 0 && Size > MaxBytes - std::min(TakenBytes, MaxBytes)) { break; }
			TakenBytes += Size;
			Bytes -= Size;
			Out.Add(std::move(Ring[Head]));
			Ring[Head] = T();
			Head = Next(Head);
			++Taken;
		}
		Count -= Taken;
		bScheduled = Count != 0;
		return bScheduled;
	}

	std::size_t Num() const
	{
		FScopeLock Lock(&Mutex);
		return Count;
	}
	std::size_t NumBytes() const
	{
		FScopeLock Lock(&Mutex);
		return Bytes;
	}
	uint64 GetDroppedCount() const { return DroppedCount.load(std::memory_order_relaxed); }

private:
	std::size_t Next(std::size_t Index) const { return Index + 1 == Ring.size() ? 0 : Index + 1; }

	void DropOldest()
	{
		Bytes -= FSizeOf()(Ring[Head]);
		// Release the oldest item's resources now, not when its slot is reused.
		Ring[Head] = T();
		Head = Next(Head);
		--Count;
	}

	// The ring grows by doubling up to the bound and never shrinks, so a steady stream costs
	// no allocation here.
	void Grow()
	{
		const std::size_t NewSize = std::min(Capacity, std::max<std::size_t>(16, Ring.size() * 2));
		std::vector<T> Larger(NewSize);
		for (std::size_t Index = 0; Index < Count; ++Index) { Larger[Index] = std::move(Ring[(Head + Index) % Ring.size()]); }
		Ring = std::move(Larger);
		Head = 0;
	}

	const std::size_t Capacity;
	const std::size_t ByteCapacity;
	mutable FCriticalSection Mutex;
	std::vector<T> Ring; // Count items from Head on, wrapping
	std::size_t Head = 0;
	std::size_t Count = 0;
	std::size_t Bytes = 0; // the sizes of the Count items
	bool bScheduled = false;
	std::atomic<uint64> DroppedCount{0};
};
