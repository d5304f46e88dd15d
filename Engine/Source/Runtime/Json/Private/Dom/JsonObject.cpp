#include "Dom/JsonObject.h"

#include "JsonMembers.h"
#include "Speed/WideText.h"

#include <cstring>

// The lookup is the getters' whole work: each has its own copy.
#if defined(__GNUC__)
#define VIRDA2_JSON_INLINE inline __attribute__((always_inline))
#else
#define VIRDA2_JSON_INLINE inline
#endif

namespace
{
	// A member name (UTF-8) against a key (16-bit), converted: for names of other bytes than ASCII.
	bool ConvertedNameEquals(const char* Name, uint32 NameLength, const TCHAR* Key, uint32 Length)
	{
		const FString Text = JsonTextOf(std::string_view(Name, NameLength));
		return Text.Len() == static_cast<int32>(Length) && std::memcmp(*Text, Key, sizeof(TCHAR) * Length) == 0;
	}

	// A hash of a name's length and its first and last bytes. The parser keeps each name after its
	// 32-bit length and ends it with a zero byte, so an empty name has both (the length's last
	// byte and the zero).
	uint64 NameHash(const char* Name, uint32 Length)
	{
		return (Length | uint64(static_cast<uint8>(Name[0])) << 16 | uint64(static_cast<uint8>(Name[static_cast<int64>(Length) - 1])) << 24)
			* 0x9E3779B97F4A7C15ull;
	}

	// Speed: a short text of ASCII bytes (names, timecodes) is widened on the stack and appended to
	// the emptied destination, which keeps its room, instead of replacing the destination with a new
	// text: about 680 instructions (eight texts) and 0.1 us fewer per all-sections datagram.
	void AssignText(std::string_view Utf8, FString& Out)
	{
		constexpr std::size_t MostInPlace = 32;
		if (Utf8.size() <= MostInPlace)
		{
			TCHAR Units[MostInPlace + 1];
			uint8 Seen = 0;
			bool bZero = false;
			for (std::size_t At = 0; At < Utf8.size(); ++At)
			{
				const uint8 Byte = static_cast<uint8>(Utf8[At]);
				Seen |= Byte;
				bZero |= Byte == 0;
				Units[At] = Byte;
			}
			// A zero would end the text early.
			if (Seen < 0x80 && !bZero)
			{
				Units[Utf8.size()] = 0;
				Out.Empty();
				Out += Units;
				return;
			}
		}
		Out = JsonTextOf(Utf8);
	}

	const TArray<TSharedPtr<FJsonValue>>& NoElements()
	{
		static const TArray<TSharedPtr<FJsonValue>> Empty;
		return Empty;
	}
}

void FJsonObject::FMembers::Reset(uint32 Index)
{
	Tape = Document->Tape();
	Strings = Document->Strings();
	Opening = Index;
	First = Index + 1;
	Closing = static_cast<uint32>(Tape[Index]) - 1;
	Cursor = First;
	Position = 0;
	Walked = 0;
	SeenNames[0] = SeenNames[1] = 0;
	MaybeLater = 0;
	Children.clear();
}

// The name at Index (a name word) and what walking it tells: marks the member at Here as one whose
// name may repeat an earlier one. Two bits a name, in two masks: a name whose two bits are set
// already may (for ten names, one in fifty looks so without doing it).
VIRDA2_JSON_INLINE void FJsonObject::FMembers::Walk(const char* Name, uint32 NameLength)
{
	const uint64 Hash = NameHash(Name, NameLength);
	const uint64 FirstBit = uint64(1) << (Hash >> 58);
	const uint64 SecondBit = uint64(1) << ((Hash >> 52) & 63);
	if ((SeenNames[0] & FirstBit) != 0 && (SeenNames[1] & SecondBit) != 0 && Walked < 64) { MaybeLater |= uint64(1) << Walked; }
	SeenNames[0] |= FirstBit;
	SeenNames[1] |= SecondBit;
	++Walked;
}

VIRDA2_JSON_INLINE bool FJsonObject::FMembers::Find(const FString& Key, uint32& OutValue)
{
	// The usual case: the member at the cursor, of ASCII name.
	if (Cursor != Closing)
	{
		const uint8* const Entry = Strings + JsonTape::Payload(Tape[Cursor]);
		uint32 NameLength;
		std::memcpy(&NameLength, Entry, sizeof(NameLength));
		const char* const Name = reinterpret_cast<const char*>(Entry + sizeof(NameLength));
		if (NameLength == static_cast<uint32>(Key.Len()) && MatchAsciiName(Name, *Key, NameLength) == ENameMatch::NameEqual)
		{
			if (Position == Walked) { Walk(Name, NameLength); }
			if (Position < 64 && (MaybeLater & (uint64(1) << Position)) == 0)
			{
				OutValue = Cursor + 1;
				Cursor = JsonTape::After(Tape, Cursor + 1);
				++Position;
				return true;
			}
		}
	}
	return Search(Key, OutValue);
}

bool FJsonObject::FMembers::Search(const FString& Key, uint32& OutValue)
{
	if (First == Closing) { return false; }
	const TCHAR* const Units = *Key;
	const uint32 Length = static_cast<uint32>(Key.Len());
	if (Cursor == Closing)
	{
		Cursor = First;
		Position = 0;
	}
	// Once round, from the cursor.
	const uint32 Start = Cursor;
	do {
		const std::string_view Name = JsonTape::Text(Tape, Strings, Cursor);
		const uint32 NameLength = static_cast<uint32>(Name.size());
		if (Position == Walked) { Walk(Name.data(), NameLength); }
		bool bMatch = false;
		if (NameLength == Length)
		{
			const ENameMatch Match = MatchAsciiName(Name.data(), Units, Length);
			bMatch = Match == ENameMatch::NameEqual || (Match == ENameMatch::NameNotAscii && ConvertedNameEquals(Name.data(), NameLength, Units, Length));
		}
		// Only a name of other bytes than ASCII has more bytes than units (three at most), and
		// only a key of other units than ASCII can be such a name.
		else if (NameLength > Length && NameLength <= 3 * static_cast<uint64>(Length)) { bMatch = NonAsciiKeyEquals(Name.data(), NameLength, Units, Length); }
		const uint32 Found = Position;
		const uint32 Value = Cursor + 1;
		Cursor = JsonTape::After(Tape, Value);
		++Position;
		if (Cursor == Closing)
		{
			Cursor = First;
			Position = 0;
		}
		if (bMatch && ((Found < 64 && (MaybeLater & (uint64(1) << Found)) == 0) || IsFirstOfItsName(Found, Name.data(), NameLength)))
		{
			OutValue = Value;
			return true;
		}
	} while (Cursor != Start);
	return false;
}

bool FJsonObject::FMembers::NonAsciiKeyEquals(const char* Name, uint32 NameLength, const TCHAR* Units, uint32 Length)
{
	return !IsAsciiText(Units, Length) && ConvertedNameEquals(Name, NameLength, Units, Length);
}

bool FJsonObject::FMembers::IsFirstOfItsName(uint32 Found, const char* Name, uint32 NameLength) const
{
	uint32 At = First;
	for (uint32 Member = 0; Member < Found; ++Member)
	{
		const std::string_view Earlier = JsonTape::Text(Tape, Strings, At);
		if (Earlier.size() == NameLength && std::memcmp(Earlier.data(), Name, NameLength) == 0) { return false; }
		At = JsonTape::After(Tape, At + 1);
	}
	return true;
}

void*& FJsonObject::FMembers::ChildAt(uint32 Index)
{
	for (std::pair<uint32, void*>& Child : Children)
	{
		if (Child.first == Index) { return Child.second; }
	}
	return Children.emplace_back(Index, nullptr).second;
}

FJsonObject::FJsonObject(const FJsonObject& Other) { *this = Other; }

FJsonObject& FJsonObject::operator=(const FJsonObject& Other)
{
	if (this == &Other) { return *this; }
	FMembers* Copy = nullptr;
	if (Other.Members)
	{
		Copy = new FMembers;
		Copy->Document = Other.Members->Document;
		Copy->Reset(Other.Members->Opening);
		Copy->bOwnedByObject = true;
		Copy->KeepDocument = Other.Members->Document->Self;
	}
	if (Members && Members->bOwnedByObject) { delete Members; }
	Members = Copy;
	return *this;
}

FJsonObject::~FJsonObject()
{
	if (Members && Members->bOwnedByObject) { delete Members; }
}

bool FJsonObject::TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const
{
	uint32 Value = 0;
	if (!Members || !Members->Find(FieldName, Value) || JsonTape::Kind(Members->Tape[Value]) != '{') { return false; }
	void*& Child = Members->ChildAt(Value);
	if (!Child) { Child = &Members->Document->NewObject(Value); }
	OutObject = &static_cast<FJsonObjectNode*>(Child)->Handle;
	return true;
}

bool FJsonObject::TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	uint32 Value = 0;
	if (!Members || !Members->Find(FieldName, Value) || JsonTape::Kind(Members->Tape[Value]) != '[') { return false; }
	void*& Child = Members->ChildAt(Value);
	if (!Child) { Child = &Members->Document->NewArray(Value); }
	OutArray = &static_cast<FJsonArrayNode*>(Child)->Elements;
	return true;
}

const TArray<TSharedPtr<FJsonValue>>& FJsonObject::GetArrayField(const FString& FieldName) const
{
	uint32 Value = 0;
	if (Members && Members->Find(FieldName, Value))
	{
		if (JsonTape::Kind(Members->Tape[Value]) == '[')
		{
			void*& Child = Members->ChildAt(Value);
			if (!Child) { Child = &Members->Document->NewArray(Value); }
			return static_cast<FJsonArrayNode*>(Child)->Elements;
		}
		JsonConversion::LogWrongFieldType(FieldName, EJson::Array);
	}
	else { JsonConversion::LogMissingField(FieldName); }
	// What the missing or mistyped member falls back on: a null, read as an array.
	JsonConversion::LogUsedAs(EJson::Null, TEXT("Array"));
	return NoElements();
}

bool FJsonObject::HasField(const FString& FieldName) const
{
	uint32 Value = 0;
	return Members && Members->Find(FieldName, Value);
}

bool FJsonObject::TryGetNumberField(const FString& FieldName, double& OutNumber) const
{
	uint32 Value = 0;
	double Number = 0.0;
	if (!Members || !Members->Find(FieldName, Value)) { return false; }
	if (!JsonTape::Number(Members->Tape, Value, Number) && !JsonConversion::ToNumber(Members->Tape, Members->Strings, Value, Number)) { return false; }
	OutNumber = Number;
	return true;
}

bool FJsonObject::TryGetStringField(const FString& FieldName, FString& OutString) const
{
	uint32 Value = 0;
	if (!Members || !Members->Find(FieldName, Value)) { return false; }
	if (JsonTape::Kind(Members->Tape[Value]) != '"') { return JsonConversion::ToString(Members->Tape, Members->Strings, Value, OutString); }
	AssignText(JsonTape::Text(Members->Tape, Members->Strings, Value), OutString);
	return true;
}

FString FJsonObject::GetStringField(const FString& FieldName) const
{
	FString Text;
	uint32 Value = 0;
	if (!Members || !Members->Find(FieldName, Value))
	{
		JsonConversion::LogMissingField(FieldName);
		JsonConversion::LogUsedAs(EJson::Null, TEXT("String"));
	}
	else if (JsonTape::Kind(Members->Tape[Value]) == '"') { AssignText(JsonTape::Text(Members->Tape, Members->Strings, Value), Text); }
	else if (!JsonConversion::ToString(Members->Tape, Members->Strings, Value, Text))
	{
		JsonConversion::LogUsedAs(JsonConversion::KindAt(Members->Tape, Value), TEXT("String"));
	}
	return Text;
}

bool FJsonObject::TryGetBoolField(const FString& FieldName, bool& OutBool) const
{
	uint32 Value = 0;
	if (!Members || !Members->Find(FieldName, Value)) { return false; }
	const char Kind = JsonTape::Kind(Members->Tape[Value]);
	if (Kind != 't' && Kind != 'f') { return JsonConversion::ToBool(Members->Tape, Members->Strings, Value, OutBool); }
	OutBool = Kind == 't';
	return true;
}

// ---- the document's nodes ----

namespace
{
	// The engine's aliasing constructor: a pointer to Object that shares Owner's reference count.
	template <class T, class OwnerType>
	TSharedPtr<T> SharingOwner(const TSharedPtr<OwnerType>& Owner, T* Object)
	{
		if constexpr (std::is_constructible_v<TSharedPtr<T>, const TSharedPtr<OwnerType>&, T*>) { return TSharedPtr<T>(Owner, Object); }
		else
		{
			using SharedPointerInternals::FAccess;
			return FAccess::Make<TSharedPtr<T>>(std::shared_ptr<T>(FAccess::Shared(Owner), Object));
		}
	}
}

FJsonObjectNode& FJsonDocument::NewObject(uint32 Index)
{
	if (ObjectsUsed == Objects.size())
	{
		FJsonObjectNode& Node = *Objects.emplace_back(std::make_unique<FJsonObjectNode>());
		Node.Members.Document = this;
		FJsonObject::FMembers::Attach(Node.Object, Node.Members);
		// The pointer first, then its count: a document never looks free while a pointer is being made.
		Node.Handle = SharingOwner(Self, &Node.Object);
		InternalReferences.fetch_add(1, std::memory_order_release);
	}
	FJsonObjectNode& Node = *Objects[ObjectsUsed++];
	Node.Members.Reset(Index);
	return Node;
}

FJsonArrayNode& FJsonDocument::NewArray(uint32 Index)
{
	if (ArraysUsed == Arrays.size()) { Arrays.emplace_back(std::make_unique<FJsonArrayNode>()); }
	FJsonArrayNode& Node = *Arrays[ArraysUsed++];
	const uint64* const Words = Tape();
	const uint32 Closing = static_cast<uint32>(Words[Index]) - 1;
	int32 Count = 0;
	for (uint32 At = Index + 1; At != Closing; At = JsonTape::After(Words, At))
	{
		if (static_cast<std::size_t>(Count) == Node.Values.size())
		{
			Node.Values.push_back(std::make_unique<FParsedJsonValue>());
			Node.Values.back()->Document = this;
		}
		FParsedJsonValue& Value = *Node.Values[static_cast<std::size_t>(Count++)];
		Value.Type = JsonConversion::KindAt(Words, At);
		Value.Index = At;
		if (Value.Type == EJson::Number) { JsonTape::Number(Words, At, Value.Number); }
		else if (Value.Type == EJson::Array) { Value.Elements = nullptr; }
	}
	TArray<TSharedPtr<FJsonValue>>& Elements = Node.Elements;
	if (Elements.Num() > Count)
	{
		const int32 Dropped = Elements.Num() - Count;
		Elements.RemoveAt(Count, Dropped);
		InternalReferences.fetch_sub(Dropped, std::memory_order_relaxed);
	}
	else if (Elements.Num() < Count)
	{
		Elements.Reserve(Count);
		while (Elements.Num() < Count)
		{
			Elements.Add(SharingOwner<FJsonValue>(Self, Node.Values[static_cast<std::size_t>(Elements.Num())].get()));
			InternalReferences.fetch_add(1, std::memory_order_release);
		}
	}
	return Node;
}

void FJsonDocument::ReleaseInternalReferences()
{
	for (const std::unique_ptr<FJsonObjectNode>& Node : Objects) { Node->Handle.Reset(); }
	for (const std::unique_ptr<FJsonArrayNode>& Node : Arrays) { Node->Elements.Empty(); }
	InternalReferences.store(0, std::memory_order_relaxed);
	Self.Reset();
}
