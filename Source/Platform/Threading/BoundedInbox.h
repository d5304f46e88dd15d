#pragma once
// TBoundedInbox: the hand-off from one producer thread (a receiver) to a consumer task on the
// game thread, bounded so that memory stays limited whatever the producer is fed.
//
//   Push(Items)      producer: appends Items in order under one lock. When the inbox is full
//                    the oldest items are dropped (fresh data matters most) and counted.
//                    Returns true when the consumer is idle and has to be scheduled now; the
//                    inbox then counts it as scheduled until Take empties it.
//   Take(Out, Max)   consumer: moves up to Max of the oldest items to the end of Out. Returns
//                    true when items remain (the consumer stays scheduled and should run
//                    again), false when it emptied the inbox (the consumer is idle).
//   Num(), GetDroppedCount(), GetCapacity()   any thread.

#include "Platform/Core/Containers.h"

#include <algorithm>
#include <atomic>
#include <vector>
#include <mutex>
#include <span>

template <typename T>
class TBoundedInbox
{
public:
	explicit TBoundedInbox(std::size_t InCapacity) : Capacity(std::max<std::size_t>(InCapacity, 1)) {}

	bool Push(std::span<T> Items)
	{
		std::lock_guard Lock(Mutex);
		uint64 Dropped = 0;
		for (T& Item : Items)
		{
			if (Count == Capacity)
			{
				// Release the oldest item's resources now, not when its slot is reused.
				Ring[Head] = T();
				Head = Next(Head);
				--Count;
				++Dropped;
			}
			if (Count == Ring.size()) { Grow(); }
			Ring[(Head + Count) % Ring.size()] = std::move(Item);
			++Count;
		}
		if (Dropped) { DroppedCount.fetch_add(Dropped, std::memory_order_relaxed); }
		if (bScheduled || Count == 0) { return false; }
		bScheduled = true;
		return true;
	}

	bool Take(TArray<T>& Out, std::size_t Max)
	{
		std::lock_guard Lock(Mutex);
		const std::size_t Taken = std::min(Max, Count);
		Out.reserve(Out.size() + Taken);
		for (std::size_t Index = 0; Index < Taken; ++Index)
		{
			Out.push_back(std::move(Ring[Head]));
			Ring[Head] = T();
			Head = Next(Head);
		}
		Count -= Taken;
		bScheduled = Count != 0;
		return bScheduled;
	}

	std::size_t Num() const
	{
		std::lock_guard Lock(Mutex);
		return Count;
	}
	uint64 GetDroppedCount() const { return DroppedCount.load(std::memory_order_relaxed); }
	std::size_t GetCapacity() const { return Capacity; }

private:
	std::size_t Next(std::size_t Index) const { return Index + 1 == Ring.size() ? 0 : Index + 1; }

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
	mutable std::mutex Mutex;
	std::vector<T> Ring; // Count items from Head on, wrapping
	std::size_t Head = 0;
	std::size_t Count = 0;
	bool bScheduled = false;
	std::atomic<uint64> DroppedCount{0};
};
