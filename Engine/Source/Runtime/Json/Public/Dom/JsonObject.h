#pragma once
// A JSON object as the reader gives it: members looked up by exact name, the first of a name
// given twice winning. Its members are read from the parsed document when first asked for; an
// object or array member, once asked for, stays in its parent, so the pointers handed out stay
// valid as long as the parent does. Reading an object indexes it on the way, so one object is read
// by one thread at a time.

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Dom/JsonValue.h"

class FJsonObject
{
public:
	FJsonObject() = default;
	FJsonObject(const FJsonObject& Other);
	FJsonObject& operator=(const FJsonObject& Other);
	~FJsonObject();

	// Whether a member of that name exists, of any type.
	bool HasField(const FString& FieldName) const;
	// True and the member when it is an object; false otherwise.
	bool TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const;
	// True and the member's elements, in order, when it is an array; false otherwise.
	bool TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const;
	// The member's elements; none, with a warning and an error logged, when it is absent or no array.
	const TArray<TSharedPtr<FJsonValue>>& GetArrayField(const FString& FieldName) const;
	// The Try... forms convert as FJsonValue does and log nothing: false, the destination
	// untouched, when the member is absent or does not convert.
	bool TryGetNumberField(const FString& FieldName, double& OutNumber) const;
	bool TryGetStringField(const FString& FieldName, FString& OutString) const;
	// The text, converted where the member is a number or boolean; empty, with a warning and an
	// error logged, when absent, and with an error when it does not convert.
	FString GetStringField(const FString& FieldName) const;
	bool TryGetBoolField(const FString& FieldName, bool& OutBool) const;

private:
	friend class FJsonSerializer;
	friend struct FJsonDocument;
	friend struct FJsonObjectNode;
	// The parsed members, kept by the reader's document (Private/Dom/JsonMembers.h).
	struct FMembers;
	FMembers* Members = nullptr;
};
