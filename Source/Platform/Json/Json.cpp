/*
 * Turns one datagram's bytes into a root object. The text is staged as padded UTF-8 in the
 * reader's reused buffer, by a plain copy when every byte is ASCII and by Latin-1 transcoding
 * otherwise, then parsed there, so its views last only until the next Deserialize.
 */
#include "Platform/Json/Json.h"

#include <cstring>

bool FJsonReader::Deserialize(std::span<const uint8> Latin1Text, FJsonObject& OutRoot)
{
	if (!StageAscii(Latin1Text)) { StageLatin1(Latin1Text); }
	return ParseStaged(OutRoot);
}

void FJsonReader::StageLatin1(std::span<const uint8> Latin1Text)
{
	// Latin-1 to UTF-8: a byte of 0x80 or more becomes two bytes.
	std::size_t High = 0;
	// Each byte of 0x80 or more adds one output byte: "a" then 0xE9 stages 3 bytes.
	for (const uint8 Byte : Latin1Text) { High += Byte >> 7; }
	StagedLength = Latin1Text.size() + High;
	Utf8.resize(StagedLength + simdjson::SIMDJSON_PADDING);
	uint8* Out = Utf8.data();
	for (const uint8 Byte : Latin1Text)
	{
		if (Byte < 0x80) { *Out++ = Byte; }
		else
		{
			*Out++ = static_cast<uint8>(0xC0 | (Byte >> 6));
			*Out++ = static_cast<uint8>(0x80 | (Byte & 0x3F));
		}
	}
}

bool FJsonReader::StageAscii(std::span<const uint8> Text)
{
	Utf8.resize(Text.size() + simdjson::SIMDJSON_PADDING);
	StagedLength = 0;
	if (!CopyIfAscii(Text, Utf8.data())) { return false; }
	StagedLength = Text.size();
	return true;
}

bool FJsonReader::ParseStaged(FJsonObject& OutRoot)
{
	simdjson::dom::element Root;
	// False: the buffer already carries simdjson's padding, so it is parsed without a padded copy.
	if (Parser.parse(Utf8.data(), StagedLength, false).get(Root) != simdjson::SUCCESS) { return false; }
	simdjson::dom::object Object;
	if (Root.get_object().get(Object) != simdjson::SUCCESS) { return false; }
	OutRoot = FJsonObject(Object);
	return true;
}
