#include "Platform/Core/RecyclingAllocator.h"

// Under AddressSanitizer every block goes straight back, so a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VIRDA2_RECYCLING 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIRDA2_RECYCLING 0
#endif
#endif
#ifndef VIRDA2_RECYCLING
#define VIRDA2_RECYCLING 1
#endif

namespace
{
	constexpr std::size_t Granule = 16;
	constexpr std::size_t LargestRecycled = 256;
	constexpr std::size_t KeptPerSize = 64;

	struct FFreeBlock
	{
		FFreeBlock* Next;
	};

	struct FSizeList
	{
		FFreeBlock* Head = nullptr;
		std::size_t Count = 0;
	};

	// Plain per-thread data, constant-initialised, in the static TLS block: this library is
	// loaded with the program, never opened later, so each access is a plain memory access.
	constexpr std::size_t ListCount = LargestRecycled / Granule;
	thread_local FSizeList Lists[ListCount] __attribute__((tls_model("initial-exec")));
	// Keeping blocks starts with arranging their release; once they were released (the thread
	// is ending), what is freed later goes straight back.
	enum class EThreadState : unsigned char { Fresh, Keeping, Ending };
	thread_local EThreadState ThreadState __attribute__((tls_model("initial-exec"))) = EThreadState::Fresh;

	// The blocks a thread keeps are freed when it ends.
	struct FReleaseAtThreadExit
	{
		~FReleaseAtThreadExit()
		{
			for (FSizeList& List : Lists)
			{
				while (FFreeBlock* Block = List.Head)
				{
					List.Head = Block->Next;
					::operator delete(Block);
				}
				List.Count = 0;
			}
			ThreadState = EThreadState::Ending;
		}
	};

	void ArrangeRelease()
	{
		thread_local FReleaseAtThreadExit Release;
		(void)Release;
		ThreadState = EThreadState::Keeping;
	}

	std::size_t ListIndex(std::size_t Size) { return (Size - 1) / Granule; }
	// 1 to LargestRecycled bytes (0 wraps round to the largest size_t).
	bool IsKeptSize(std::size_t Size) { return VIRDA2_RECYCLING && Size - 1 < LargestRecycled; }
}

void* FRecyclingAllocator::Allocate(std::size_t Size)
{
	if (!IsKeptSize(Size)) { return ::operator new(Size); }
	FSizeList& List = Lists[ListIndex(Size)];
	if (FFreeBlock* Block = List.Head)
	{
		List.Head = Block->Next;
		--List.Count;
		return Block;
	}
	// Rounded up, so each block fits every size that shares its list.
	return ::operator new((ListIndex(Size) + 1) * Granule);
}

void FRecyclingAllocator::Free(void* Block, std::size_t Size) noexcept
{
	if (!Block) { return; }
	if (!IsKeptSize(Size))
	{
		::operator delete(Block);
		return;
	}
	if (ThreadState != EThreadState::Keeping)
	{
		if (ThreadState == EThreadState::Ending)
		{
			::operator delete(Block);
			return;
		}
		ArrangeRelease();
	}
	FSizeList& List = Lists[ListIndex(Size)];
	if (List.Count == KeptPerSize)
	{
		::operator delete(Block);
		return;
	}
	List.Head = ::new (Block) FFreeBlock{List.Head};
	++List.Count;
}

bool FRecyclingAllocator::IsRecycling()
{
	return VIRDA2_RECYCLING != 0;
}
