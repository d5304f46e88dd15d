#pragma once
// Reflected properties and the event the editor sends after one was edited.

#include "Containers/UnrealString.h"

#include <cstddef>
#include <map>
#include <string>

class UScriptStruct;

using FMetaData = std::map<std::string, std::string>;

namespace EPropertyFlags
{
	enum : uint64
	{
		None = 0,
		Edit = 1ull << 0, // editable in property views
		BlueprintVisible = 1ull << 2,
		Config = 1ull << 14,
		NativeAccessSpecifierPublic = 1ull << 50,
	};
}

class UScriptStruct;

// One reflected member: its name, its C++ type, where it lies in its owner, and its metadata.
struct FProperty
{
	std::string Name;
	std::string CppType; // "double", "FVector2D", "FHelvaneSensorData", ...
	std::size_t Offset = 0;
	uint64 PropertyFlags = EPropertyFlags::None;
	const UScriptStruct* Struct = nullptr; // for members of a reflected structure type
	FMetaData MetaData;

	template <typename T>
	T* ContainerPtrToValuePtr(void* Container) const
	{
		return reinterpret_cast<T*>(static_cast<char*>(Container) + Offset);
	}
	template <typename T>
	const T* ContainerPtrToValuePtr(const void* Container) const
	{
		return reinterpret_cast<const T*>(static_cast<const char*>(Container) + Offset);
	}
	bool HasAnyPropertyFlags(uint64 Flags) const { return (PropertyFlags & Flags) != 0; }
};

// What the editor reports after a property edit.
namespace EPropertyChangeType
{
	enum Type : uint32
	{
		Unspecified = 1u << 0,
		ArrayAdd = 1u << 1,
		ArrayRemove = 1u << 2,
		ArrayClear = 1u << 3,
		ValueSet = 1u << 4,
		Duplicate = 1u << 5,
		Interactive = 1u << 6, // 0x40: still being dragged or typed
		Redirected = 1u << 7,
	};
}

struct FPropertyChangedEvent
{
	FProperty* Property = nullptr;
	FProperty* MemberProperty = nullptr;
	EPropertyChangeType::Type ChangeType = EPropertyChangeType::ValueSet;
};
