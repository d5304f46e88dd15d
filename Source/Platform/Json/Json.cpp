#include "Platform/Json/Json.h"

#include <cstring>

namespace
{
	// Eight bytes at a time: datagrams are almost always plain ASCII, and this test plus one
	// copy is far cheaper than a byte-by-byte transcoding pass.
	bool HasHighByte(const uint8* Bytes, std::size_t Count)
	{
		constexpr uint64 HighBits = 0x8080808080808080ull;
		uint64 Seen = 0;
		std::size_t I = 0;
		for (; I + 8 <= Count; I += 8)
		{
			uint64 Word;
			std::memcpy(&Word, Bytes + I, 8);
			Seen |= Word;
		}
		for (; I < Count; ++I) { Seen |= Bytes[I]; }
		return (Seen & HighBits) != 0;
	}
}

double FJsonValue::AsNumber() const
{
	double Value = 0.0;
	if (Element.get_double().get(Value) != simdjson::SUCCESS) { return 0.0; }
	return Value;
}

bool FJsonValue::IsNumber() const
{
	return Element.is_number();
}

bool FJsonObject::Find(std::string_view Field, simdjson::dom::element& Out) const
{
	// First member of that name wins; names compare exactly.
	return bValid && Object.at_key(Field).get(Out) == simdjson::SUCCESS;
}

template <typename TDerived>
bool TJsonObjectGetters<TDerived>::TryGetObjectField(std::string_view Field, FJsonObject& OutObject) const
{
	simdjson::dom::element Element;
	simdjson::dom::object Child;
	if (!FindElement(Field, Element) || Element.get_object().get(Child) != simdjson::SUCCESS) { return false; }
	OutObject = FJsonObject(Child);
	return true;
}

template <typename TDerived>
bool TJsonObjectGetters<TDerived>::TryGetArrayField(std::string_view Field, FJsonArrayView& OutArray) const
{
	simdjson::dom::element Element;
	simdjson::dom::array Array;
	if (!FindElement(Field, Element) || Element.get_array().get(Array) != simdjson::SUCCESS) { return false; }
	OutArray = FJsonArrayView(Array);
	return true;
}

template <typename TDerived>
bool TJsonObjectGetters<TDerived>::TryGetNumberField(std::string_view Field, double& OutNumber) const
{
	simdjson::dom::element Element;
	double Value = 0.0;
	if (!FindElement(Field, Element) || !Element.is_number() || Element.get_double().get(Value) != simdjson::SUCCESS) { return false; }
	OutNumber = Value;
	return true;
}

template <typename TDerived>
bool TJsonObjectGetters<TDerived>::TryGetUtf8StringField(std::string_view Field, std::string_view& OutUtf8) const
{
	simdjson::dom::element Element;
	return FindElement(Field, Element) && Element.get_string().get(OutUtf8) == simdjson::SUCCESS;
}

template <typename TDerived>
bool TJsonObjectGetters<TDerived>::TryGetStringField(std::string_view Field, FString& OutString) const
{
	simdjson::dom::element Element;
	std::string_view Text;
	if (!FindElement(Field, Element) || Element.get_string().get(Text) != simdjson::SUCCESS) { return false; }
	// The parser's UTF-8 is always valid; it holds the datagram's characters, back to 16 bits.
	// Plain ASCII, the usual case, widens directly.
	if (HasHighByte(reinterpret_cast<const uint8*>(Text.data()), Text.size()))
	{
		OutString = FString::FromUtf8(Text);
		return true;
	}
	std::u16string Wide(Text.size(), u'\0');
	for (std::size_t I = 0; I < Text.size(); ++I) { Wide[I] = static_cast<char16_t>(Text[I]); }
	OutString = FString(std::move(Wide));
	return true;
}

template <typename TDerived>
bool TJsonObjectGetters<TDerived>::TryGetBoolField(std::string_view Field, bool& OutBool) const
{
	simdjson::dom::element Element;
	bool Value = false;
	if (!FindElement(Field, Element) || Element.get_bool().get(Value) != simdjson::SUCCESS) { return false; }
	OutBool = Value;
	return true;
}

FJsonMemberIndex::FJsonMemberIndex(const FJsonObject& InObject) : Object(InObject)
{
	if (!Object.bValid) { return; }
	for (auto It = Object.Object.begin(), End = Object.Object.end(); It != End; ++It)
	{
		if (Num == Capacity)
		{
			bComplete = false;
			break;
		}
		Entries[Num++] = {It.key_c_str(), It.key_length(), It.value()};
	}
}

bool FJsonMemberIndex::Find(std::string_view Field, simdjson::dom::element& Out) const
{
	for (std::size_t I = 0; I < Num; ++I)
	{
		const FEntry& Entry = Entries[I];
		if (Entry.Length == Field.size() && std::memcmp(Entry.Key, Field.data(), Field.size()) == 0)
		{
			Out = Entry.Value;
			return true;
		}
	}
	// Members beyond the table: the object itself finds the first of that name among them.
	return !bComplete && Object.Find(Field, Out);
}

template class TJsonObjectGetters<FJsonObject>;
template class TJsonObjectGetters<FJsonMemberIndex>;

bool FJsonReader::Deserialize(std::span<const uint8> Latin1Text, FJsonObject& OutRoot)
{
	// Latin-1 to UTF-8: plain ASCII is copied, a byte of 0x80 or more becomes two bytes.
	if (!HasHighByte(Latin1Text.data(), Latin1Text.size()))
	{
		const std::size_t Length = Latin1Text.size();
		Utf8.resize(Length + simdjson::SIMDJSON_PADDING);
		if (Length) { std::memcpy(Utf8.data(), Latin1Text.data(), Length); }
		return ParseUtf8(Length, OutRoot);
	}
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
