#pragma once
// What an FJsonObject reads from: the parsed document it came from and where its members are.
// Private to the Json module; the parser stays out of every public header.

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

#include <simdjson.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

struct FJsonDocument;

// The parser's tape, as its documentation describes it: one 64-bit word per value, its kind in
// the top byte; an object or array word holds, in its low 32 bits, the index just past its closing
// word; a number takes a second word (its bits); a string word holds, in its low 56 bits, where
// the string lies in the string buffer (a 32-bit length, the bytes, a zero byte). Members of an
// object are name words each followed by their value.
namespace JsonTape
{
	inline char Kind(uint64 Word) { return static_cast<char>(Word >> 56); }
	inline uint64 Payload(uint64 Word) { return Word & simdjson::internal::JSON_VALUE_MASK; }
	// The index past the value at Index.
	inline uint32 After(const uint64* Tape, uint32 Index)
	{
		const uint64 Word = Tape[Index];
		switch (Kind(Word))
		{
		case '{':
		case '[': return static_cast<uint32>(Word);
		case 'l':
		case 'u':
		case 'd': return Index + 2;
		default: return Index + 1;
		}
	}
	// The string at Index (a string word).
	inline std::string_view Text(const uint64* Tape, const uint8* Strings, uint32 Index)
	{
		const uint8* At = Strings + Payload(Tape[Index]);
		uint32 Length;
		std::memcpy(&Length, At, sizeof(Length));
		return std::string_view(reinterpret_cast<const char*>(At + sizeof(Length)), Length);
	}
	// The number at Index, when the value there is one.
	inline bool Number(const uint64* Tape, uint32 Index, double& OutNumber)
	{
		const char ValueKind = Kind(Tape[Index]);
		if (ValueKind == 'd') { std::memcpy(&OutNumber, &Tape[Index + 1], sizeof(OutNumber)); }
		else if (ValueKind == 'l')
		{
			int64 Signed;
			std::memcpy(&Signed, &Tape[Index + 1], sizeof(Signed));
			OutNumber = static_cast<double>(Signed);
		}
		else if (ValueKind == 'u')
		{
			uint64 Unsigned;
			std::memcpy(&Unsigned, &Tape[Index + 1], sizeof(Unsigned));
			OutNumber = static_cast<double>(Unsigned);
		}
		else { return false; }
		return true;
	}
}

// The editor's conversions between kinds, for the value at Index of a parse; each reads its own
// kind too. The getters read their own kind in place and come here only for another: a
// datagram of the kinds its reader expects never converts anything.
namespace JsonConversion
{
	// A boolean as 1 or 0; a text that is numeric (a sign, digits and one dot at most) as its value.
	bool ToNumber(const uint64* Tape, const uint8* Strings, uint32 Index, double& OutNumber);
	// A number as its shortest fixed-point text ("7", "2.5"); a boolean as "true" or "false".
	bool ToString(const uint64* Tape, const uint8* Strings, uint32 Index, FString& OutString);
	// A number as whether it is not 0; a text as "true", "yes" or "on" (any case), or a nonzero integer.
	bool ToBool(const uint64* Tape, const uint8* Strings, uint32 Index, bool& OutBool);
	// The kind of the value at Index.
	inline EJson KindAt(const uint64* Tape, uint32 Index)
	{
		switch (JsonTape::Kind(Tape[Index]))
		{
		case '[': return EJson::Array;
		case '{': return EJson::Object;
		case 'l':
		case 'u':
		case 'd': return EJson::Number;
		case '"': return EJson::String;
		case 't':
		case 'f': return EJson::Boolean;
		default: return EJson::Null;
		}
	}
	// Logs that a value of kind Kind was asked for as AsType, which it cannot give.
	void LogUsedAs(EJson Kind, const TCHAR* AsType);
	// Logs that the member FieldName is missing, or of another kind than asked for.
	void LogMissingField(const FString& FieldName);
	void LogWrongFieldType(const FString& FieldName, EJson Wanted);
}

// An array element. Its number is read with the parse; any other reading goes back to the parse,
// which its document keeps while the element is held.
class FParsedJsonValue final : public FJsonValue
{
public:
	bool TryGetNumber(double& OutNumber) const override
	{
		if (Type == EJson::Number)
		{
			OutNumber = Number;
			return true;
		}
		return ConvertToNumber(OutNumber);
	}
	bool TryGetString(FString& OutString) const override;
	bool TryGetBool(bool& OutBool) const override;
	bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const override;

	double Number = 0.0;
	FJsonDocument* Document = nullptr; // set once: an element stays with its document
	uint32 Index = 0;                  // the value's word on the document's tape
	mutable void* Elements = nullptr;  // an array element's own node, once asked for

private:
	bool ConvertToNumber(double& OutNumber) const;
};

// Speed: each getter call finds its member by name, walking the parser's tape from where the
// last member was found: callers read members in the order senders write them, so a lookup
// usually reads one member name and compares it unit for byte, with no index built and nothing
// converted. A name given twice is told by two 64-bit masks of the names walked so far; only a
// member whose name may have come before is checked against the ones before it. Against listing
// each object's members first (an index of their names), about 1,400 fewer instructions per
// all-sections datagram.
struct FJsonObject::FMembers
{
	// Starts over on the object whose opening word is at Index, in the document's last parse.
	void Reset(uint32 Index);
	// The member named Key (the first of that name): the index of its value.
	bool Find(const FString& Key, uint32& OutValue);
	// The node made for the value at Index once it was asked for as an object or array.
	void*& ChildAt(uint32 Index);

	static void Attach(FJsonObject& Owner, FMembers& Members) { Owner.Members = &Members; }

	FJsonDocument* Document = nullptr;
	const uint64* Tape = nullptr;
	const uint8* Strings = nullptr;
	uint32 Opening = 0; // the object's opening word
	// A copy's members: deleted with the copy, which holds the document alive meanwhile.
	bool bOwnedByObject = false;
	TSharedPtr<FJsonDocument> KeepDocument;

private:
	void Walk(const char* Name, uint32 NameLength);
	bool Search(const FString& Key, uint32& OutValue);
	static bool NonAsciiKeyEquals(const char* Name, uint32 NameLength, const TCHAR* Units, uint32 Length);
	bool IsFirstOfItsName(uint32 Position, const char* Name, uint32 NameLength) const;

	uint32 First = 0;   // the first member's name word
	uint32 Closing = 0; // the object's closing word
	uint32 Cursor = 0;  // the name word of the member at Position
	uint32 Position = 0;
	uint32 Walked = 0;                              // members [0, Walked) have had their names seen
	uint64 SeenNames[2] = {};                       // two bits per name seen
	uint64 MaybeLater = 0;                          // bit P: member P's name bits were seen before it (members past 63: always)
	std::vector<std::pair<uint32, void*>> Children; // kept from parse to parse
};

// An object of the document with the shared pointer that hands it out.
struct FJsonObjectNode
{
	FJsonObject Object;
	FJsonObject::FMembers Members;
	TSharedPtr<FJsonObject> Handle;
};

// An array of the document: its elements and the values they point to.
struct FJsonArrayNode
{
	TArray<TSharedPtr<FJsonValue>> Elements;
	std::vector<std::unique_ptr<FParsedJsonValue>> Values; // Values[I] behind Elements[I], and spares
};

// Speed: one parse and everything handed out from it. Objects, arrays and values live in the
// document, and the shared pointers that hand them out share the document's reference count (the
// engine's aliasing constructor), so whatever a caller keeps keeps the whole document. A document
// nobody outside holds is parsed into again with its nodes, their pointers, the parser and its
// buffers as they are: a datagram allocates nothing once one like it has been read. Against nodes
// and pointers made anew for each parse, about 11,800 of 41,100 instructions (29 %) fewer per
// all-sections datagram (callgrind), and about 0.9 us less per decode.
struct FJsonDocument
{
	simdjson::dom::parser Parser;
	std::unique_ptr<uint8[]> Utf8; // the text for the parser, and its padding
	std::size_t Utf8Capacity = 0;

	std::vector<std::unique_ptr<FJsonObjectNode>> Objects;
	std::size_t ObjectsUsed = 0;
	std::vector<std::unique_ptr<FJsonArrayNode>> Arrays;
	std::size_t ArraysUsed = 0;

	// The document's own reference to itself, which the nodes' pointers share. It and every
	// pointer held by a node are internal references: the document is free when nothing else
	// holds it.
	TSharedPtr<FJsonDocument> Self;
	std::atomic<int32> InternalReferences{0};

	uint8* StageRoom(std::size_t Length);
	const uint64* Tape() const { return Parser.doc.tape.get(); }
	const uint8* Strings() const { return Parser.doc.string_buf.get(); }
	// The node for the object or array whose opening word is at Index.
	FJsonObjectNode& NewObject(uint32 Index);
	FJsonArrayNode& NewArray(uint32 Index);
	// Lets go of every internal reference, so the document dies with the last outside one.
	void ReleaseInternalReferences();
};

// A document of this thread to parse into: one nobody holds, or a new one.
FJsonDocument* AcquireJsonDocument();

// The text of a parsed string as 16-bit text (the parser's strings are valid UTF-8).
FString JsonTextOf(std::string_view Utf8);
