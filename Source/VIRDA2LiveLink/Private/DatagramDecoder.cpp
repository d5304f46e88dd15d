#include "DatagramDecoder.h"

#include "LensRecord.h"

#include <cstring>

FString WidenDatagram(std::span<const uint8> Bytes)
{
	// A plain loop over a pre-sized buffer, so the compiler vectorises the widening.
	std::u16string Text(Bytes.size(), u'\0');
	char16_t* Out = Text.data();
	const uint8* In = Bytes.data();
	for (std::size_t I = 0, N = Bytes.size(); I < N; ++I) { Out[I] = In[I]; }
	return FString(std::move(Text));
}

EDatagramOutcome DecodeDatagram(std::span<const uint8> Bytes, FDecodeContext& Context)
{
	const bool bLensRecord = !Bytes.empty() && std::memchr(Bytes.data(), LensRecordMarker, Bytes.size()) != nullptr;
	if (!bLensRecord)
	{
		// The JSON reader takes the bytes as the same one-character-per-byte text.
		return DecodeJsonDatagram(Bytes, Context);
	}
	const std::optional<FLensRecord> Record = ParseLensRecord(WidenDatagram(Bytes));
	if (!Record) { return EDatagramOutcome::ShortLensRecord; }
	PublishLensRecord(*Record, Context);
	return EDatagramOutcome::LensRecord;
}
