#pragma once
// TArrayView: a fixed-size view of elements another array owns, as the engine's: made from a
// pointer and a count, from a TArray, from a C array or from another view of convertible
// elements. It does not own what it shows and is not const-propagating: a view of const elements
// is TArrayView<const T>, for which TConstArrayView is the short name.

#include "Containers/Array.h"

#include <cassert>
#include <initializer_list>
#include <type_traits>

template <typename InElementType, typename InSizeType = int32>
class TArrayView
{
public:
	using ElementType = InElementType;
	using SizeType = InSizeType;

	constexpr TArrayView() = default;

	template <typename OtherElementType, typename = std::enable_if_t<std::is_convertible_v<OtherElementType (*)[], ElementType (*)[]>>>
	constexpr TArrayView(OtherElementType* InData, SizeType InCount) : DataPtr(InData), ArrayNum(InCount)
	{
		assert(InCount >= 0);
	}

	template <typename OtherElementType, typename = std::enable_if_t<std::is_convertible_v<OtherElementType (*)[], ElementType (*)[]>>>
	TArrayView(TArray<OtherElementType>& Other) : DataPtr(Other.GetData()), ArrayNum(Other.Num())
	{}
	template <typename OtherElementType, typename = std::enable_if_t<std::is_convertible_v<const OtherElementType (*)[], ElementType (*)[]>>>
	TArrayView(const TArray<OtherElementType>& Other) : DataPtr(Other.GetData()), ArrayNum(Other.Num())
	{}
	template <typename OtherElementType, std::size_t N, typename = std::enable_if_t<std::is_convertible_v<OtherElementType (*)[], ElementType (*)[]>>>
	constexpr TArrayView(OtherElementType (&Other)[N]) : DataPtr(Other), ArrayNum(static_cast<SizeType>(N))
	{}
	template <typename OtherElementType, typename = std::enable_if_t<std::is_convertible_v<OtherElementType (*)[], ElementType (*)[]>>>
	constexpr TArrayView(const TArrayView<OtherElementType, SizeType>& Other) : DataPtr(Other.GetData()), ArrayNum(Other.Num())
	{}
	// Lives only as long as the list: pass it on, never keep it.
	constexpr TArrayView(std::initializer_list<std::remove_cv_t<ElementType>> List) : DataPtr(List.begin()), ArrayNum(static_cast<SizeType>(List.size())) {}

	constexpr ElementType* GetData() const { return DataPtr; }
	constexpr SizeType Num() const { return ArrayNum; }
	constexpr bool IsEmpty() const { return ArrayNum == 0; }
	constexpr bool IsValidIndex(SizeType Index) const { return Index >= 0 && Index < ArrayNum; }

	ElementType& operator[](SizeType Index) const
	{
		assert(IsValidIndex(Index));
		return DataPtr[Index];
	}

	// A narrower view: Index and InNum must lie inside this one.
	TArrayView Slice(SizeType Index, SizeType InNum) const
	{
		assert(Index >= 0 && InNum >= 0 && Index + InNum <= ArrayNum);
		return TArrayView(DataPtr + Index, InNum);
	}

	constexpr ElementType* begin() const { return DataPtr; }
	constexpr ElementType* end() const { return DataPtr + ArrayNum; }

private:
	ElementType* DataPtr = nullptr;
	SizeType ArrayNum = 0;
};

template <typename ElementType>
using TConstArrayView = TArrayView<const ElementType>;

template <typename ElementType>
TArrayView<ElementType> MakeArrayView(ElementType* Pointer, int32 Size)
{
	return TArrayView<ElementType>(Pointer, Size);
}
