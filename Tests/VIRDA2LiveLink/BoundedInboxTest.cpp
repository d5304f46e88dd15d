#include "Receiving/BoundedInbox.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(BoundedInbox, DropsTheOldestBeyondItsBoundAndSchedulesTheConsumerOnce)
{
	TBoundedInbox<int> Inbox(3);
	TArray<int> First{1, 2};
	EXPECT_TRUE(Inbox.Push(First)) << "an idle consumer must be scheduled";
	TArray<int> More{3, 4, 5, 6};
	EXPECT_FALSE(Inbox.Push(More)) << "already scheduled";
	EXPECT_EQ(Inbox.Num(), 3u);
	EXPECT_EQ(Inbox.GetDroppedCount(), 3u);

	TArray<int> Taken;
	EXPECT_TRUE(Inbox.Take(Taken, 2)) << "one left: the consumer stays scheduled";
	EXPECT_FALSE(Inbox.Take(Taken, 10));
	EXPECT_EQ(Taken, (TArray<int>{4, 5, 6})) << "the newest survive, in order";

	TArray<int> Again{7};
	EXPECT_TRUE(Inbox.Push(Again)) << "emptied: the next push schedules again";
	TArray<int> None;
	EXPECT_FALSE(Inbox.Push(None));
}

TEST(BoundedInbox, KeepsOrderWhileItGrowsAroundItsWrappedStart)
{
	TBoundedInbox<int> Inbox(100);
	int NextValue = 0;
	auto PushSome = [&Inbox, &NextValue](int Count) {
		TArray<int> Batch;
		for (int I = 0; I < Count; ++I) { Batch.Add(NextValue++); }
		Inbox.Push(Batch);
	};
	TArray<int> Taken;
	PushSome(12);
	Inbox.Take(Taken, 10);
	PushSome(14); // wraps past the end of the first ring
	PushSome(40); // grows while wrapped
	Inbox.Take(Taken, SIZE_MAX);
	ASSERT_EQ(Taken.Num(), 66);
	for (int I = 0; I < 66; ++I) { EXPECT_EQ(Taken[I], I); }
	EXPECT_EQ(Inbox.GetDroppedCount(), 0u);
}

TEST(BoundedInboxThreaded, AProducerAheadOfAStalledConsumerStaysAtTheBound)
{
	constexpr int Bound = 64;
	constexpr int Sent = 10'000;
	TBoundedInbox<int> Inbox(Bound);
	std::thread Producer([&Inbox] {
		for (int I = 0; I < Sent; I += 10)
		{
			TArray<int> Batch;
			for (int J = I; J < I + 10; ++J) { Batch.Add(J); }
			Inbox.Push(Batch);
		}
	});
	Producer.join();
	EXPECT_EQ(Inbox.Num(), std::size_t(Bound));
	EXPECT_EQ(Inbox.GetDroppedCount(), uint64(Sent - Bound));
	TArray<int> Taken;
	Inbox.Take(Taken, SIZE_MAX);
	ASSERT_EQ(Taken.Num(), Bound);
	EXPECT_EQ(Taken[0], Sent - Bound);
	EXPECT_EQ(Taken.Last(), Sent - 1);
}

namespace
{
	// An item whose size is its value, in bytes.
	struct FValueIsSize
	{
		std::size_t operator()(int Value) const { return static_cast<std::size_t>(Value); }
	};
}

TEST(BoundedInbox, BoundsTheSizeOfWhatWaitsAndOfWhatOneTakeMoves)
{
	TBoundedInbox<int, FValueIsSize> Inbox(100, 10);
	TArray<int> Items{4, 3, 2, 5};
	Inbox.Push(Items);
	// 4 + 3 + 2 + 5 is over 10: the oldest, 4, goes.
	EXPECT_EQ(Inbox.Num(), 3u);
	EXPECT_EQ(Inbox.NumBytes(), 10u);
	EXPECT_EQ(Inbox.GetDroppedCount(), 1u);

	// One item larger than the whole bound empties the inbox but is kept, alone.
	TArray<int> Huge{25};
	Inbox.Push(Huge);
	EXPECT_EQ(Inbox.Num(), 1u);
	EXPECT_EQ(Inbox.NumBytes(), 25u);
	EXPECT_EQ(Inbox.GetDroppedCount(), 4u);

	// A take moves at least one item, and then no more than its byte limit.
	TArray<int> Small{1, 2, 3, 4};
	Inbox.Push(Small);
	EXPECT_EQ(Inbox.NumBytes(), 10u) << "the large item made room";
	TArray<int> Taken;
	EXPECT_TRUE(Inbox.Take(Taken, 100, 4));
	EXPECT_EQ(Taken, (TArray<int>{1, 2}));
	EXPECT_TRUE(Inbox.Take(Taken, 100, 2)) << "the first item moves even when it alone is over the limit";
	EXPECT_EQ(Taken, (TArray<int>{1, 2, 3}));
	EXPECT_FALSE(Inbox.Take(Taken, 100, 100));
	EXPECT_EQ(Inbox.NumBytes(), 0u);
	EXPECT_EQ(Inbox.GetDroppedCount(), 5u);
}
