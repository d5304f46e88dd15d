#include "AllowedSenders.h"

#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"

#include <string>

namespace
{
	uint32 MaskOf(uint8 PrefixLength) { return PrefixLength == 0 ? 0u : ~0u << (32 - PrefixLength); }

	struct FProcessDefault
	{
		FCriticalSection Mutex;
		FAllowedSenders Senders;
	};
	FProcessDefault& ProcessDefault()
	{
		static FProcessDefault Instance;
		return Instance;
	}
}

bool FAllowedSubnet::Contains(const FIPv4Address& Candidate) const { return (Candidate.Value & MaskOf(PrefixLength)) == Address.Value; }

bool FAllowedSubnet::Parse(const FString& Text, FAllowedSubnet& Out)
{
	const FStringView View(Text);
	int32 Slash = INDEX_NONE;
	const bool bHasPrefix = View.FindChar(TEXT('/'), Slash);
	FIPv4Address Parsed;
	if (!FIPv4Address::Parse(FString(bHasPrefix ? View.Left(Slash) : View), Parsed)) { return false; }
	uint32 Length = 32;
	if (bHasPrefix)
	{
		const FStringView Digits = View.RightChop(Slash + 1);
		if (Digits.IsEmpty() || Digits.Len() > 2) { return false; }
		Length = 0;
		for (const TCHAR C : Digits)
		{
			if (C < TEXT('0') || C > TEXT('9')) { return false; }
			Length = Length * 10 + static_cast<uint32>(C - TEXT('0'));
		}
		if (Length > 32) { return false; }
	}
	Out.PrefixLength = static_cast<uint8>(Length);
	Out.Address = FIPv4Address(Parsed.Value & MaskOf(Out.PrefixLength));
	return true;
}

FString FAllowedSubnet::ToString() const { return PrefixLength == 32 ? Address.ToString() : FString::Printf(TEXT("%s/%d"), *Address.ToString(), PrefixLength); }

void FAllowedSenders::SetProcessDefault(FAllowedSenders Senders)
{
	FProcessDefault& Default = ProcessDefault();
	FScopeLock Lock(&Default.Mutex);
	Default.Senders = std::move(Senders);
}

FAllowedSenders FAllowedSenders::GetProcessDefault()
{
	FProcessDefault& Default = ProcessDefault();
	FScopeLock Lock(&Default.Mutex);
	return Default.Senders;
}
