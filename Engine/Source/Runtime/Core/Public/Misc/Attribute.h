#pragma once
// The engine's attribute: the value a widget argument or property holds. Ours holds plain values
// only (the engine can also bind a getter that is asked on every read; nothing here binds one).
// An attribute nobody set reads as a value-initialised ObjectType.

#include "Templates/UnrealTemplate.h"

#include <type_traits>

template <typename ObjectType>
class TAttribute
{
public:
	TAttribute() = default;

	// Implicit, so a setter taking an attribute also takes a plain value (or anything that makes one).
	template <typename OtherType,
		typename = std::enable_if_t<!std::is_same_v<std::decay_t<OtherType>, TAttribute> && std::is_constructible_v<ObjectType, const OtherType&>>>
	TAttribute(const OtherType& InInitialValue) : Value(InInitialValue), bIsSet(true)
	{}
	TAttribute(ObjectType&& InInitialValue) : Value(MoveTemp(InInitialValue)), bIsSet(true) {}

	template <typename OtherType>
	void Set(const OtherType& InNewValue)
	{
		Value = ObjectType(InNewValue);
		bIsSet = true;
	}
	void Set(ObjectType&& InNewValue)
	{
		Value = MoveTemp(InNewValue);
		bIsSet = true;
	}

	bool IsSet() const { return bIsSet; }
	const ObjectType& Get() const { return Value; }
	const ObjectType& Get(const ObjectType& DefaultValue) const { return bIsSet ? Value : DefaultValue; }

private:
	ObjectType Value{};
	bool bIsSet = false;
};
