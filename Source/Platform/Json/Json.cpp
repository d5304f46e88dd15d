#include "Platform/Json/Json.h"

#include <cstring>

bool FJsonValue::IsNumber() const
{
	return Element.is_number();
}

bool FJsonObject::Find(std::string_view Field, simdjson::dom::element& Out) const
{
	// First member of that name wins; names compare exactly.
	return bValid && Object.at_key(Field).get(Out) == simdjson::SUCCESS;
}

bool FJsonObject::TryGetObjectField(std::string_view Field, FJsonObject& OutObject) const
{
	simdjson::dom::element Element;
	simdjson::dom::object Child;
	if (!Find(Field, Element) || Element.get_object().get(Child) != simdjson::SUCCESS) { return false; }
	OutObject = FJsonObject(Child);
	return true;
}

bool FJsonObject::TryGetArrayField(std::string_view Field, FJsonArrayView& OutArray) const
{
	simdjson::dom::element Element;
	simdjson::dom::array Array;
	if (!Find(Field, Element) || Element.get_array().get(Array) != simdjson::SUCCESS) { return false; }
	OutArray = FJsonArrayView(Array);
	return true;
}

bool FJsonObject::TryGetNumberField(std::string_view Field, double& OutNumber) const
{
	simdjson::dom::element Element;
	double Value = 0.0;
	if (!Find(Field, Element) || Element.get_double().get(Value) != simdjson::SUCCESS) { return false; }
	OutNumber = Value;
	return true;
}

bool FJsonObject::TryGetUtf8StringField(std::string_view Field, std::string_view& OutUtf8) const
{
	simdjson::dom::element Element;
	return Find(Field, Element) && Element.get_string().get(OutUtf8) == simdjson::SUCCESS;
}

bool FJsonObject::TryGetStringField(std::string_view Field, FString& OutString) const
{
	simdjson::dom::element Element;
	std::string_view Text;
	if (!Find(Field, Element) || Element.get_string().get(Text) != simdjson::SUCCESS) { return false; }
	OutString = JsonStringToText(Text);
	return true;
}

FString JsonStringToText(std::string_view Utf8)
{
	// It holds the datagram's characters, back to 16 bits; plain ASCII, the usual case, widens
	// directly.
	if (ContainsNonAscii(std::span(reinterpret_cast<const uint8*>(Utf8.data()), Utf8.size()))) { return FString::FromUtf8(Utf8); }
	std::u16string Wide(Utf8.size(), u'\0');
	for (std::size_t I = 0; I < Utf8.size(); ++I) { Wide[I] = static_cast<char16_t>(Utf8[I]); }
	return FString(std::move(Wide));
}

bool FJsonObject::TryGetBoolField(std::string_view Field, bool& OutBool) const
{
	simdjson::dom::element Element;
	bool Value = false;
	if (!Find(Field, Element) || Element.get_bool().get(Value) != simdjson::SUCCESS) { return false; }
	OutBool = Value;
	return true;
}

bool FJsonReader::Deserialize(std::span<const uint8> Latin1Text, FJsonObject& OutRoot)
{
	// Latin-1 to UTF-8: plain ASCII is copied, a byte of 0x80 or more becomes two bytes.
	if (StageAscii(Latin1Text)) { return ParseStaged(OutRoot); }
	std::size_t High = 0;
	for (const uint8 Byte : Latin1Text) { High += Byte >> 7; }
	const std::size_t Length = Latin1Text.size() + High;
	Utf8.resize(Length + simdjson::SIMDJSON_PADDING);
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
	return ParseUtf8(Length, OutRoot);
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
	return ParseUtf8(StagedLength, OutRoot);
}

bool FJsonReader::Deserialize(const FString& Text, FJsonObject& OutRoot)
{
	// Characters above U+00FF cannot come from a datagram; they are carried as UTF-8 all the same.
	const std::string Encoded = Text.ToUtf8();
	Utf8.assign(Encoded.begin(), Encoded.end());
	Utf8.resize(Encoded.size() + simdjson::SIMDJSON_PADDING);
	return ParseUtf8(Encoded.size(), OutRoot);
}

bool FJsonReader::ParseUtf8(std::size_t Length, FJsonObject& OutRoot)
{
	simdjson::dom::element Root;
	if (Parser.parse(Utf8.data(), Length, false).get(Root) != simdjson::SUCCESS) { return false; }
	simdjson::dom::object Object;
	if (Root.get_object().get(Object) != simdjson::SUCCESS) { return false; }
	OutRoot = FJsonObject(Object);
	return true;
}
