#pragma once
// Blocks for what is made and dropped at stream rate (Live Link frames and their small arrays):
// each thread keeps some freed blocks of each small size and hands them out again, which keeps
// that churn off the general allocator. Any thread may free a block another thread took.

#include <cstddef>
#include <new>

namespace FRecyclingAllocator
{
	void* Allocate(std::size_t Size);
	void Free(void* Block, std::size_t Size) noexcept;
	// False in AddressSanitizer builds: there every block goes straight back.
	bool IsRecycling();
}

// The standard allocator interface over it, for containers.
template <typename T>
struct TRecyclingAllocator
{
	using value_type = T;
	TRecyclingAllocator() = default;
	template <typename U>
	TRecyclingAllocator(const TRecyclingAllocator<U>&) noexcept {}
	T* allocate(std::size_t Count)
	{
		if (Count > static_cast<std::size_t>(-1) / sizeof(T)) { throw std::bad_array_new_length(); }
		return static_cast<T*>(FRecyclingAllocator::Allocate(Count * sizeof(T)));
	}
	void deallocate(T* Block, std::size_t Count) noexcept { FRecyclingAllocator::Free(Block, Count * sizeof(T)); }
	template <typename U>
	friend bool operator==(const TRecyclingAllocator&, const TRecyclingAllocator<U>&) noexcept { return true; }
};

// For a class hierarchy with a virtual destructor: the sized delete tells the real size.
#define VIRDA2_RECYCLED_ALLOCATION                                                              \
	static void* operator new(std::size_t Size) { return FRecyclingAllocator::Allocate(Size); } \
	static void operator delete(void* Block, std::size_t Size) noexcept { FRecyclingAllocator::Free(Block, Size); }
