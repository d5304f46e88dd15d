#pragma once
// TArray: the engine's dynamic array, with the engine's members only. Indices and sizes are int32.

#include "CoreTypes.h"
#include "Runtime/Launch/Resources/Version.h"
#include "Containers/Set.h"
#include "Templates/SharedPointer.h"
#include "Templates/UniquePtr.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "Speed/RecyclingAllocator.h"

// From 5.4 the operations that may give memory back take EAllowShrinking, and from 5.5 their bool
// forms are deprecated; before 5.4 there is only the bool.
#if ENGINE_MAJOR_VERSION > 5 || ENGINE_MINOR_VERSION >= 4
#define STANDIN_ALLOW_SHRINKING_ENUM 1
enum class EAllowShrinking : uint8
{
	No,
	Yes,
};
#if ENGINE_MAJOR_VERSION > 5 || ENGINE_MINOR_VERSION >= 5
#define STANDIN_BOOL_SHRINKING [[deprecated("Use the overload taking EAllowShrinking instead")]]
#else
#define STANDIN_BOOL_SHRINKING
#endif
#define STANDIN_BOOL_SHRINKING_DEFAULT
#else
#define STANDIN_ALLOW_SHRINKING_ENUM 0
#define STANDIN_BOOL_SHRINKING
#define STANDIN_BOOL_SHRINKING_DEFAULT = true
#endif

// Its blocks come from the recycling allocator: frames carry small arrays made at stream rate.
template <typename InElementType>
class TArray
{
	using FStorage = std::vector<InElementType, TRecyclingAllocator<InElementType>>;

public:
	using ElementType = InElementType;
	using SizeType = int32;

	TArray() = default;
	TArray(std::initializer_list<ElementType> InItems) : Items(InItems) {}
	TArray(const ElementType* Ptr, SizeType Count) : Items(Ptr, Ptr + Count) {}

	SizeType Num() const { return static_cast<SizeType>(Items.size()); }
	SizeType Max() const { return static_cast<SizeType>(Items.capacity()); }
	bool IsEmpty() const { return Items.empty(); }
	bool IsValidIndex(SizeType Index) const { return Index >= 0 && Index < Num(); }
	ElementType* GetData() { return Items.data(); }
	const ElementType* GetData() const { return Items.data(); }

	ElementType& operator[](SizeType Index)
	{
		assert(IsValidIndex(Index));
		return Items[static_cast<std::size_t>(Index)];
	}
	const ElementType& operator[](SizeType Index) const
	{
		assert(IsValidIndex(Index));
		return Items[static_cast<std::size_t>(Index)];
	}
	ElementType& Last(SizeType IndexFromTheEnd = 0) { return (*this)[Num() - IndexFromTheEnd - 1]; }
	const ElementType& Last(SizeType IndexFromTheEnd = 0) const { return (*this)[Num() - IndexFromTheEnd - 1]; }
	ElementType& Top() { return Last(); }
	const ElementType& Top() const { return Last(); }

	SizeType Add(const ElementType& Item)
	{
		Items.push_back(Item);
		return Num() - 1;
	}
	SizeType Add(ElementType&& Item)
	{
		Items.push_back(std::move(Item));
		return Num() - 1;
	}
	SizeType AddUnique(const ElementType& Item)
	{
		const SizeType Found = Find(Item);
		return Found != INDEX_NONE ? Found : Add(Item);
	}
	template <typename... ArgsType>
	SizeType Emplace(ArgsType&&... Args)
	{
		Items.emplace_back(std::forward<ArgsType>(Args)...);
		return Num() - 1;
	}
	SizeType AddDefaulted(SizeType Count = 1)
	{
		const SizeType First = Num();
		Items.resize(Items.size() + static_cast<std::size_t>(Count));
		return First;
	}
	SizeType AddZeroed(SizeType Count = 1) { return AddDefaulted(Count); }
	SizeType AddUninitialized(SizeType Count = 1) { return AddDefaulted(Count); }
	void Push(const ElementType& Item) { Add(Item); }
	void Push(ElementType&& Item) { Add(std::move(Item)); }
	STANDIN_BOOL_SHRINKING ElementType Pop(bool /*bAllowShrinking*/ STANDIN_BOOL_SHRINKING_DEFAULT)
	{
		ElementType Item = std::move(Last());
		Items.pop_back();
		return Item;
	}
#if STANDIN_ALLOW_SHRINKING_ENUM
	ElementType Pop(EAllowShrinking /*AllowShrinking*/ = EAllowShrinking::Yes)
	{
		ElementType Item = std::move(Last());
		Items.pop_back();
		return Item;
	}
#endif
	void Append(const TArray& Source) { Items.insert(Items.end(), Source.Items.begin(), Source.Items.end()); }
	void Append(TArray&& Source) { Items.insert(Items.end(), std::make_move_iterator(Source.Items.begin()), std::make_move_iterator(Source.Items.end())); }
	void Append(const ElementType* Ptr, SizeType Count) { Items.insert(Items.end(), Ptr, Ptr + Count); }
	void Append(std::initializer_list<ElementType> InItems) { Items.insert(Items.end(), InItems); }
	SizeType Insert(const ElementType& Item, SizeType Index)
	{
		Items.insert(Items.begin() + Index, Item);
		return Index;
	}
	SizeType Insert(ElementType&& Item, SizeType Index)
	{
		Items.insert(Items.begin() + Index, std::move(Item));
		return Index;
	}

#if STANDIN_ALLOW_SHRINKING_ENUM
	void RemoveAt(SizeType Index, SizeType Count = 1, EAllowShrinking /*AllowShrinking*/ = EAllowShrinking::Yes)
	{
		assert(Index >= 0 && Count >= 0 && Index + Count <= Num());
		Items.erase(Items.begin() + Index, Items.begin() + Index + Count);
	}
	STANDIN_BOOL_SHRINKING void RemoveAt(SizeType Index, SizeType Count, bool /*bAllowShrinking*/) { RemoveAt(Index, Count, EAllowShrinking::Yes); }
#else
	void RemoveAt(SizeType Index, SizeType Count = 1, bool /*bAllowShrinking*/ = true)
	{
		assert(Index >= 0 && Count >= 0 && Index + Count <= Num());
		Items.erase(Items.begin() + Index, Items.begin() + Index + Count);
	}
#endif
	template <typename PredicateType>
	SizeType RemoveAll(const PredicateType& Predicate)
	{
		const auto Kept = std::remove_if(Items.begin(), Items.end(), Predicate);
		const SizeType Removed = static_cast<SizeType>(Items.end() - Kept);
		Items.erase(Kept, Items.end());
		return Removed;
	}
	SizeType Remove(const ElementType& Item)
	{
		return RemoveAll([&Item](const ElementType& Candidate) { return Candidate == Item; });
	}
	SizeType RemoveSingle(const ElementType& Item)
	{
		const SizeType Found = Find(Item);
		if (Found == INDEX_NONE) { return 0; }
		RemoveAt(Found);
		return 1;
	}

	SizeType Find(const ElementType& Item) const
	{
		const auto Found = std::find(Items.begin(), Items.end(), Item);
		return Found == Items.end() ? INDEX_NONE : static_cast<SizeType>(Found - Items.begin());
	}
	bool Find(const ElementType& Item, SizeType& Index) const
	{
		Index = Find(Item);
		return Index != INDEX_NONE;
	}
	bool Contains(const ElementType& Item) const { return Find(Item) != INDEX_NONE; }
	template <typename PredicateType>
	bool ContainsByPredicate(PredicateType Predicate) const
	{
		return std::any_of(Items.begin(), Items.end(), Predicate);
	}
	template <typename PredicateType>
	SizeType IndexOfByPredicate(PredicateType Predicate) const
	{
		const auto Found = std::find_if(Items.begin(), Items.end(), Predicate);
		return Found == Items.end() ? INDEX_NONE : static_cast<SizeType>(Found - Items.begin());
	}
	template <typename PredicateType>
	ElementType* FindByPredicate(PredicateType Predicate)
	{
		const SizeType Index = IndexOfByPredicate(Predicate);
		return Index == INDEX_NONE ? nullptr : GetData() + Index;
	}
	template <typename PredicateType>
	const ElementType* FindByPredicate(PredicateType Predicate) const
	{
		const SizeType Index = IndexOfByPredicate(Predicate);
		return Index == INDEX_NONE ? nullptr : GetData() + Index;
	}

	void Empty(SizeType Slack = 0)
	{
		Items.clear();
		if (Slack > 0) { Items.reserve(static_cast<std::size_t>(Slack)); }
	}
	void Reset(SizeType NewSize = 0)
	{
		Items.clear();
		if (NewSize > 0) { Items.reserve(static_cast<std::size_t>(NewSize)); }
	}
	void Reserve(SizeType Number) { Items.reserve(static_cast<std::size_t>(Number)); }
	void Shrink() { Items.shrink_to_fit(); }
	STANDIN_BOOL_SHRINKING void SetNum(SizeType NewNum, bool /*bAllowShrinking*/ STANDIN_BOOL_SHRINKING_DEFAULT)
	{
		Items.resize(static_cast<std::size_t>(NewNum));
	}
	STANDIN_BOOL_SHRINKING void SetNumZeroed(SizeType NewNum, bool /*bAllowShrinking*/ STANDIN_BOOL_SHRINKING_DEFAULT)
	{
		Items.resize(static_cast<std::size_t>(NewNum));
	}
	// Elements of trivial types are left as they are; the recycling storage makes them anyway.
	STANDIN_BOOL_SHRINKING void SetNumUninitialized(SizeType NewNum, bool /*bAllowShrinking*/ STANDIN_BOOL_SHRINKING_DEFAULT)
	{
		Items.resize(static_cast<std::size_t>(NewNum));
	}
#if STANDIN_ALLOW_SHRINKING_ENUM
	void SetNum(SizeType NewNum, EAllowShrinking /*AllowShrinking*/ = EAllowShrinking::Yes) { Items.resize(static_cast<std::size_t>(NewNum)); }
	void SetNumZeroed(SizeType NewNum, EAllowShrinking /*AllowShrinking*/ = EAllowShrinking::Yes) { Items.resize(static_cast<std::size_t>(NewNum)); }
	void SetNumUninitialized(SizeType NewNum, EAllowShrinking /*AllowShrinking*/ = EAllowShrinking::Yes) { Items.resize(static_cast<std::size_t>(NewNum)); }
#endif
	void Init(const ElementType& Element, SizeType Number) { Items.assign(static_cast<std::size_t>(Number), Element); }
	void Swap(SizeType First, SizeType Second) { std::swap((*this)[First], (*this)[Second]); }

	void Sort() { std::sort(Items.begin(), Items.end()); }
	template <typename PredicateType>
	void Sort(const PredicateType& Predicate)
	{
		std::sort(Items.begin(), Items.end(), Predicate);
	}
	template <typename PredicateType>
	void StableSort(const PredicateType& Predicate)
	{
		std::stable_sort(Items.begin(), Items.end(), Predicate);
	}

	bool operator==(const TArray& Other) const { return Items == Other.Items; }

	// Ranged for.
	ElementType* begin() { return Items.data(); }
	ElementType* end() { return Items.data() + Items.size(); }
	const ElementType* begin() const { return Items.data(); }
	const ElementType* end() const { return Items.data() + Items.size(); }

private:
	FStorage Items;
};
