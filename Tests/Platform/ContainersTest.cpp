/*
 * Checks that TSet<FName> answers Contains correctly across repeated lookups, emptying, re-adding,
 * copying, moving and reassignment, so no result comes from an earlier query or from another set's
 * storage; membership also ignores letter case because FName equality does.
 */
#include "Platform/Core/Containers.h"
#include "Platform/Core/String.h"

#include <gtest/gtest.h>

#include <utility>

TEST(TSetTest, RemembersWhatItFoundOnlyUntilSomethingIsRemoved)
{
	TSet<FName> Names;
	const FName A("A Encoders"), B("B Encoders"), C("C Encoders");
	Names.Add(A);
	Names.Add(B);
	// Asking the same questions three times checks that repeated lookups give the same answers.
	for (int Round = 0; Round < 3; ++Round)
	{
		EXPECT_TRUE(Names.Contains(A));
		EXPECT_TRUE(Names.Contains(B));
		EXPECT_FALSE(Names.Contains(C));
	}
	EXPECT_TRUE(Names.Contains(FName("a encoders"))) << "names ignore letter case";

	Names.Empty();
	EXPECT_FALSE(Names.Contains(A));
	EXPECT_EQ(Names.Num(), 0);
	Names.Add(C);
	EXPECT_FALSE(Names.Contains(A));
	EXPECT_TRUE(Names.Contains(C));

	// Copies and moves answer for their own items, never from the other set's memory.
	TSet<FName> Copy = Names;
	Names.Empty();
	EXPECT_TRUE(Copy.Contains(C));
	EXPECT_FALSE(Names.Contains(C));
	TSet<FName> Moved = std::move(Copy);
	EXPECT_TRUE(Moved.Contains(C));
	Moved = TSet<FName>{A};
	EXPECT_FALSE(Moved.Contains(C));
	EXPECT_TRUE(Moved.Contains(A));
	EXPECT_EQ(Moved.size(), 1u);
}
