#pragma once
// A small reflection system: packages, classes and structures with their properties and
// metadata, registered by name, so the host can find the module's types without knowing them.

#include "Containers/UnrealString.h"
#include "UObject/ObjectMacros.h"
#include "UObject/UnrealType.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class UClass;
class UObject;
class UPackage;

class UField
{
public:
	UField(std::string InName, const UPackage* InPackage) : Name(std::move(InName)), Package(InPackage) {}
	virtual ~UField() = default;
	const std::string& GetName() const { return Name; }
	const UPackage* GetOuterPackage() const { return Package; }
	FMetaData MetaData;

private:
	std::string Name;
	const UPackage* Package;
};

class UStruct : public UField
{
public:
	UStruct(std::string InName, const UPackage* InPackage, const UStruct* InSuper) : UField(std::move(InName), InPackage), Super(InSuper) {}
	const UStruct* GetSuperStruct() const { return Super; }
	bool IsChildOf(const UStruct* Other) const
	{
		for (const UStruct* S = this; S; S = S->Super)
		{
			if (S == Other) { return true; }
		}
		return false;
	}
	// Not const, as the engine hands it: an edit event carries it as FProperty*.
	FProperty* FindPropertyByName(const std::string& PropertyName) const;
	std::vector<FProperty> Properties;

private:
	const UStruct* Super;
};

// A reflected value structure: constructed and destroyed through type-erased functions.
class UScriptStruct : public UStruct
{
public:
	using FConstruct = std::function<void*()>;
	using FDestroy = std::function<void(void*)>;
	UScriptStruct(std::string InName, const UPackage* InPackage, const UScriptStruct* InSuper, std::size_t InSize, FConstruct InConstruct, FDestroy InDestroy)
		: UStruct(std::move(InName), InPackage, InSuper), Size(InSize), Construct(std::move(InConstruct)), Destroy(std::move(InDestroy))
	{}
	std::size_t GetStructureSize() const { return Size; }
	void* NewInstance() const { return Construct(); }
	void DeleteInstance(void* Instance) const { Destroy(Instance); }

private:
	std::size_t Size;
	FConstruct Construct;
	FDestroy Destroy;
};

namespace EClassFlags
{
	enum : uint32
	{
		None = 0,
		Abstract = 1u << 0,
		Config = 1u << 2,
	};
}

class UClass : public UStruct
{
public:
	using FConstruct = std::function<UObject*()>;
	UClass(std::string InName, const UPackage* InPackage, const UClass* InSuper, FConstruct InConstruct, uint32 InFlags = EClassFlags::None)
		: UStruct(std::move(InName), InPackage, InSuper), Construct(std::move(InConstruct)), ClassFlags(InFlags)
	{}
	const UClass* GetSuperClass() const { return static_cast<const UClass*>(GetSuperStruct()); }
	bool HasAnyClassFlags(uint32 Flags) const { return (ClassFlags & Flags) != 0; }
	// A new object of this class, owned by the caller; empty for abstract classes.
	std::unique_ptr<UObject> CreateObject() const;

private:
	FConstruct Construct;
	uint32 ClassFlags;
};

namespace EPackageFlags
{
	enum : uint32
	{
		None = 0,
		CompiledIn = 1u << 4
	};
}

class UPackage
{
public:
	UPackage(std::string InName, uint32 InFlags) : Name(std::move(InName)), PackageFlags(InFlags) {}
	const std::string& GetName() const { return Name; }
	bool HasAnyPackageFlags(uint32 Flags) const { return (PackageFlags & Flags) != 0; }
	FMetaData MetaData;

private:
	std::string Name;
	uint32 PackageFlags;
};

class UObject
{
public:
	// Every object is known to the process-wide table of live objects from construction to
	// destruction, under its address and a serial number of its own, so weak pointers
	// (TWeakObjectPtr) can tell a destroyed object from a new one at the same address.
	UObject();
	UObject(const UObject& Other);
	UObject& operator=(const UObject&) { return *this; } // an object keeps its own identity
	virtual ~UObject();
	uint64 GetSerialNumber() const { return SerialNumber; }
	// Whether the object at Address is alive and still the one that had SerialNumber. Takes the
	// address as a number: a weak pointer asks after the object may be gone.
	static bool IsLiveObject(std::uintptr_t Address, uint64 SerialNumber) { return FindLiveObject(Address, SerialNumber) != nullptr; }
	// That object, or null when it is gone.
	static UObject* FindLiveObject(std::uintptr_t Address, uint64 SerialNumber);
	static UClass* StaticClass();
	virtual UClass* GetClass() const { return StaticClass(); }
	bool IsA(const UClass* Class) const { return GetClass()->IsChildOf(Class); }
	template <typename T>
	bool IsA() const
	{
		return IsA(T::StaticClass());
	}

private:
	uint64 SerialNumber;
};

// A pointer to a UObject that does not keep it alive and reads as null once it is destroyed.
// Checked at each Get(); use it on the thread that owns the object.
template <typename T>
class TWeakObjectPtr
{
public:
	TWeakObjectPtr() = default;
	TWeakObjectPtr(std::nullptr_t) {}
	TWeakObjectPtr(T* InObject)
		: Address(reinterpret_cast<std::uintptr_t>(static_cast<const UObject*>(InObject))), SerialNumber(InObject ? InObject->GetSerialNumber() : 0)
	{}

	T* Get() const { return static_cast<T*>(UObject::FindLiveObject(Address, SerialNumber)); }
	bool IsValid() const { return Get() != nullptr; }
	// Once pointed at an object that is gone now.
	bool IsStale() const { return Address != 0 && !IsValid(); }
	void Reset() { *this = TWeakObjectPtr(); }
	T* operator->() const { return Get(); }
	explicit operator bool() const { return IsValid(); }

	friend bool operator==(const TWeakObjectPtr& Left, const TWeakObjectPtr& Right)
	{
		return Left.Address == Right.Address && Left.SerialNumber == Right.SerialNumber;
	}

private:
	// A number, not a pointer: once the object is gone it is only compared, never followed.
	std::uintptr_t Address = 0; // of the object seen as UObject, taken while it was alive
	uint64 SerialNumber = 0;
};

// Declares the reflection hooks of a class; DEFINE_... goes in the one source file.
#define DECLARE_VCLASS(ThisClass, SuperClass)                                                                                                                  \
public:                                                                                                                                                        \
	using Super = SuperClass;                                                                                                                                  \
	static UClass* StaticClass();                                                                                                                              \
	UClass* GetClass() const override { return StaticClass(); }

template <typename T>
T* Cast(UObject* Object)
{
	return (Object && Object->IsA(T::StaticClass())) ? static_cast<T*>(Object) : nullptr;
}
template <typename T>
const T* Cast(const UObject* Object)
{
	return (Object && Object->IsA(T::StaticClass())) ? static_cast<const T*>(Object) : nullptr;
}

// The registry of every package, class and structure known to the process.
class FReflectionRegistry
{
public:
	static FReflectionRegistry& Get();

	UPackage* RegisterPackage(std::unique_ptr<UPackage> Package);
	void RegisterClass(UClass* Class);
	void RegisterStruct(UScriptStruct* Struct);
	// Forgets everything of a package (a module library being unloaded).
	void UnregisterPackage(const UPackage* Package);

	const UPackage* FindPackage(const std::string& Name) const;
	const UClass* FindClass(const std::string& Name) const;
	const UScriptStruct* FindStruct(const std::string& Name) const;
	// Every registered class derived from Base (Base itself included unless abstract).
	std::vector<const UClass*> GetDerivedClasses(const UClass* Base) const;
	std::vector<const UClass*> GetClassesInPackage(const UPackage* Package) const;
	std::vector<const UScriptStruct*> GetStructsInPackage(const UPackage* Package) const;

private:
	std::vector<std::unique_ptr<UPackage>> Packages;
	std::vector<UClass*> Classes;
	std::vector<UScriptStruct*> Structs;
};
