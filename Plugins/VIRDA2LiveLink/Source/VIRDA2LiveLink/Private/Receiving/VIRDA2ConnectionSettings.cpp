/*
 * Reads and writes the connection string: an endpoint, then optional card= and senders= parts
 * after semicolons, each at most once and in any order. Parse builds into a local copy and assigns
 * Out only when every part has been read, so a refused string leaves Out as it was. ToString
 * writes a part only when it holds something, in a form Parse accepts back.
 */
#include "VIRDA2ConnectionSettings.h"

#include "Templates/UnrealTemplate.h"

namespace
{
	const TCHAR* const CardKey = TEXT("card=");
	const TCHAR* const SendersKey = TEXT("senders=");

	// Whether Text begins with Prefix; Rest is what follows it.
	bool TakePrefix(const FString& Text, const TCHAR* Prefix, FString& Rest)
	{
		const FStringView Whole(Text);
		const FStringView Head(Prefix);
		if (Whole.Len() < Head.Len()) { return false; }
		for (int32 Index = 0; Index < Head.Len(); ++Index)
		{
			// Compared character by character with case, so "Card=" is not a key.
			if (Whole[Index] != Head[Index]) { return false; }
		}
		Rest = FString(Whole.RightChop(Head.Len()));
		return true;
	}

	// Text without the blanks (spaces, tabs) around it.
	FString Trimmed(const FString& Text)
	{
		const FStringView View(Text);
		int32 Start = 0;
		int32 End = View.Len();
		while (Start < End && (View[Start] == TEXT(' ') || View[Start] == TEXT('\t'))) { ++Start; }
		while (End > Start && (View[End - 1] == TEXT(' ') || View[End - 1] == TEXT('\t'))) { --End; }
		return FString(View.Mid(Start, End - Start));
	}
}

bool FVIRDA2ConnectionSettings::ParseCard(const FString& Text, std::optional<FIPv4Address>& Out)
{
	// An empty card means none was chosen.
	if (Text.IsEmpty())
	{
		Out.reset();
		return true;
	}
	FIPv4Address Address;
	if (!FIPv4Address::Parse(Text, Address) || Address.IsMulticastAddress() || Address == FIPv4Address::LanBroadcast) { return false; }
	// The any address also means none, so it reads back the same as an empty card.
	if (Address == FIPv4Address::Any) { Out.reset(); }
	else { Out = Address; }
	return true;
}

bool FVIRDA2ConnectionSettings::ParseSenders(const FString& Text, TArray<FAllowedSubnet>& Out)
{
	TArray<FAllowedSubnet> Senders;
	// Blank text gives an empty list, not an error.
	if (!Trimmed(Text).IsEmpty())
	{
		TArray<FString> Items;
		// Empty items kept, so "a,,b" and a trailing comma are refused rather than read past.
		Text.ParseIntoArray(Items, TEXT(","), false);
		for (const FString& Item : Items)
		{
			FAllowedSubnet Subnet;
			if (!FAllowedSubnet::Parse(Trimmed(Item), Subnet)) { return false; }
			Senders.Add(Subnet);
		}
	}
	// Out is touched only after every item has parsed.
	Out = MoveTemp(Senders);
	return true;
}

FString FVIRDA2ConnectionSettings::SendersToString(const TArray<FAllowedSubnet>& Senders)
{
	FString Text;
	for (const FAllowedSubnet& Subnet : Senders)
	{
		if (!Text.IsEmpty()) { Text += TEXT(","); }
		Text += Subnet.ToString();
	}
	return Text;
}

bool FVIRDA2ConnectionSettings::Parse(const FString& Text, FVIRDA2ConnectionSettings& Out)
{
	TArray<FString> Parts;
	// Empty parts are kept, so a trailing or doubled semicolon is refused instead of skipped.
	Text.ParseIntoArray(Parts, TEXT(";"), false);
	if (Parts.IsEmpty()) { return false; }
	FVIRDA2ConnectionSettings Parsed;
	if (!FIPv4Endpoint::Parse(Parts[0], Parsed.Endpoint)) { return false; }
	bool bHaveCard = false;
	bool bHaveSenders = false;
	for (int32 Index = 1; Index < Parts.Num(); ++Index)
	{
		FString Value;
		if (TakePrefix(Parts[Index], CardKey, Value))
		{
			// Written only when there is one, so an empty or "any" card here is no string of ours.
			if (bHaveCard || Value.IsEmpty() || !ParseCard(Value, Parsed.MulticastCard) || !Parsed.MulticastCard) { return false; }
			bHaveCard = true;
		}
		else if (TakePrefix(Parts[Index], SendersKey, Value))
		{
			// The Trimmed check refuses blanks around the whole list, which ParseSenders alone
			// would accept.
			if (bHaveSenders || Value.IsEmpty() || !Trimmed(Value).Equals(Value, ESearchCase::CaseSensitive) || !ParseSenders(Value, Parsed.TrustedSenders))
			{
				return false;
			}
			bHaveSenders = true;
		}
		else { return false; }
	}
	Out = MoveTemp(Parsed);
	return true;
}

FString FVIRDA2ConnectionSettings::ToString() const
{
	FString Text = Endpoint.ToString();
	// An any card is stored as none and so never written here; Parse would refuse it.
	if (MulticastCard)
	{
		Text += TEXT(";");
		Text += CardKey;
		Text += MulticastCard->ToString();
	}
	if (!TrustedSenders.IsEmpty())
	{
		Text += TEXT(";");
		Text += SendersKey;
		Text += SendersToString(TrustedSenders);
	}
	return Text;
}
