#pragma once
// Subject names repeat datagram after datagram: a decoder remembers the names it made from the
// name members it has seen, so a known camera costs a hash and one comparison instead of a
// concatenation and a name-table lookup, however many cameras a stage runs.

#include "Containers/UnrealString.h"

#include <array>
#include <cstddef>

class FSubjectNameCache
{
public:
	// The subjects one name member gives (one per suffix a section appends).
	static constexpr std::size_t KindCount = 5;
	// Name members remembered; past this many (a sender making up names) it starts afresh.
	static constexpr std::size_t MostTexts = 48;

	// The name of kind Kind for the name member Text; Make(Text) makes it the first time.
	template <typename FMake>
	FName Find(const FString& Text, std::size_t Kind, FMake&& Make)
	{
		// The sections of one datagram mostly name the same camera: the last entry found first.
		FEntry* Entry = &Slots[LastFound];
		if (!Entry->bUsed || !Entry->Text.Equals(Text, ESearchCase::CaseSensitive))
		{
			const uint32 Hash = HashOf(Text);
			std::size_t Slot = Hash & (Slots.size() - 1);
			for (;; Slot = (Slot + 1) & (Slots.size() - 1))
			{
				Entry = &Slots[Slot];
				if (!Entry->bUsed || (Entry->Hash == Hash && Entry->Text.Equals(Text, ESearchCase::CaseSensitive))) { break; }
			}
			if (!Entry->bUsed)
			{
				if (Used == MostTexts)
				{
					Slots = {};
					Used = 0;
					Slot = Hash & (Slots.size() - 1);
					Entry = &Slots[Slot];
				}
				Entry->bUsed = true;
				Entry->Hash = Hash;
				Entry->Text = Text;
				++Used;
			}
			LastFound = Slot;
		}
		FName& Name = Entry->Names[Kind];
		// A refused name is not kept, so it is asked again with the next datagram.
		if (Name.IsNone()) { Name = Make(Text); }
		return Name;
	}

private:
	struct FEntry
	{
		bool bUsed = false;
		uint32 Hash = 0;
		FString Text;
		std::array<FName, KindCount> Names; // none until first made
	};

	static uint32 HashOf(const FString& Text)
	{
		uint32 Hash = 2166136261u; // FNV-1a over the characters
		const TCHAR* Units = *Text;
		for (int32 I = 0, Count = Text.Len(); I < Count; ++I) { Hash = (Hash ^ Units[I]) * 16777619u; }
		return Hash;
	}

	// Open addressing; a third stays empty, so every search ends at an empty slot.
	std::array<FEntry, 64> Slots;
	std::size_t Used = 0;
	std::size_t LastFound = 0;
};
