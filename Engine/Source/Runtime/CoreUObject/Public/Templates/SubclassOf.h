#pragma once
#include "UObject/Object.h"

// A class reference restricted to T and its subclasses.
template <typename T>
class TSubclassOf
{
public:
	TSubclassOf() = default;
	TSubclassOf(const UClass* InClass) : Class(InClass && InClass->IsChildOf(T::StaticClass()) ? InClass : nullptr) {}
	const UClass* Get() const { return Class; }
	operator const UClass*() const { return Class; }
	const UClass* operator->() const { return Class; }
	explicit operator bool() const { return Class != nullptr; }

private:
	const UClass* Class = nullptr;
};
