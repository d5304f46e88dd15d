// The connection-string parser: whatever it accepts must print and parse back to the same
// endpoint, and every endpoint must survive the round trip through its text.

#include "FuzzSupport.h"

#include "Interfaces/IPv4/IPv4Endpoint.h"
#include "StandIn/TextConversion.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
	std::u16string Text;
	for (std::size_t I = 0; I < Size; ++I) { Text.push_back(Data[I]); }

	FIPv4Endpoint Parsed;
	if (FIPv4Endpoint::Parse(StandInText::FromUtf16(Text), Parsed))
	{
		for (char16_t C : Text) { FUZZ_CHECK((C >= u'0' && C <= u'9') || C == u'.' || C == u':'); }
		FIPv4Endpoint Again;
		FUZZ_CHECK(FIPv4Endpoint::Parse(Parsed.ToString(), Again));
		FUZZ_CHECK(Again == Parsed);
	}
	FIPv4Address Address;
	if (FIPv4Address::Parse(StandInText::FromUtf16(Text), Address))
	{
		FIPv4Address Again;
		FUZZ_CHECK(FIPv4Address::Parse(Address.ToString(), Again) && Again == Address);
	}

	// The other direction: the first six bytes as an endpoint.
	if (Size >= 6)
	{
		uint32 Value = 0;
		uint16 Port = 0;
		std::memcpy(&Value, Data, sizeof(Value));
		std::memcpy(&Port, Data + 4, sizeof(Port));
		const FIPv4Endpoint Endpoint(FIPv4Address(Value), Port);
		FIPv4Endpoint Back;
		FUZZ_CHECK(FIPv4Endpoint::Parse(Endpoint.ToString(), Back) && Back == Endpoint);
	}
	return 0;
}
