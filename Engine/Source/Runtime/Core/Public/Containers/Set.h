#pragma once
// TSet: a set of distinct items, iterated in no particular order.

#include "CoreTypes.h"

#include <functional>
#include <initializer_list>
#include <unordered_set>

template <typename InElementType>
class TSet
{
public:
	using ElementType = InElementType;

	TSet() = default;
	TSet(std::initializer_list<ElementType> InItems) : Items(InItems) {}

	int32 Num() const { return static_cast<int32>(Items.size()); }
	bool IsEmpty() const { return Items.empty(); }
	bool Contains(const ElementType& Item) const { return Items.find(Item) != Items.end(); }
	void Add(const ElementType& Item) { Items.insert(Item); }
	int32 Remove(const ElementType& Item) { return static_cast<int32>(Items.erase(Item)); }
	void Empty(int32 /*ExpectedNumElements*/ = 0) { Items.clear(); }
	void Reset() { Items.clear(); }

	// Ranged for.
	auto begin() const { return Items.begin(); }
	auto end() const { return Items.end(); }

private:
	std::unordered_set<ElementType> Items;
};
