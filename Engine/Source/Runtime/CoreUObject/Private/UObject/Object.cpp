#include "UObject/Object.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace
{
	// Live objects by address, with the serial number each got at construction.
	struct FLiveObjects
	{
		std::mutex Lock;
		std::unordered_map<std::uintptr_t, std::pair<uint64, UObject*>> Serials;
		std::atomic<uint64> NextSerial{1};

		// Never destroyed: objects may die during static destruction, after any ordinary static.
		static FLiveObjects& Get()
		{
			static FLiveObjects* Live = new FLiveObjects;
			return *Live;
		}

		uint64 Add(UObject* Object)
		{
			const uint64 Serial = NextSerial.fetch_add(1, std::memory_order_relaxed);
			std::lock_guard Guard(Lock);
			Serials[reinterpret_cast<std::uintptr_t>(Object)] = {Serial, Object};
			return Serial;
		}
		void Remove(std::uintptr_t Object)
		{
			std::lock_guard Guard(Lock);
			Serials.erase(Object);
		}
		UObject* Find(std::uintptr_t Object, uint64 Serial)
		{
			std::lock_guard Guard(Lock);
			const auto It = Serials.find(Object);
			return (It != Serials.end() && It->second.first == Serial) ? It->second.second : nullptr;
		}
	};
}

namespace
{
	std::uintptr_t AddressOf(const UObject* Object) { return reinterpret_cast<std::uintptr_t>(Object); }
}

UObject::UObject() : SerialNumber(FLiveObjects::Get().Add(this)) {}
UObject::UObject(const UObject&) : SerialNumber(FLiveObjects::Get().Add(this)) {}
UObject::~UObject() { FLiveObjects::Get().Remove(AddressOf(this)); }

UObject* UObject::FindLiveObject(std::uintptr_t Address, uint64 SerialNumber)
{
	if (Address == 0 || SerialNumber == 0) { return nullptr; }
	return FLiveObjects::Get().Find(Address, SerialNumber);
}

FProperty* UStruct::FindPropertyByName(const std::string& PropertyName) const
{
	for (const UStruct* S = this; S; S = S->GetSuperStruct())
	{
		for (const FProperty& Property : S->Properties)
		{
			// Properties are described, never changed, through what this returns.
			if (Property.Name == PropertyName) { return const_cast<FProperty*>(&Property); }
		}
	}
	return nullptr;
}

std::unique_ptr<UObject> UClass::CreateObject() const
{
	if (HasAnyClassFlags(EClassFlags::Abstract) || !Construct) { return nullptr; }
	return std::unique_ptr<UObject>(Construct());
}

namespace
{
	const UPackage* CoreUObjectPackage()
	{
		static const UPackage* Package =
			FReflectionRegistry::Get().RegisterPackage(std::make_unique<UPackage>("/Script/CoreUObject", EPackageFlags::CompiledIn));
		return Package;
	}
}

UClass* UObject::StaticClass()
{
	static UClass* Class = [] {
		auto* C = new UClass("Object", CoreUObjectPackage(), nullptr, [] { return new UObject; });
		FReflectionRegistry::Get().RegisterClass(C);
		return C;
	}();
	return Class;
}

FReflectionRegistry& FReflectionRegistry::Get()
{
	static FReflectionRegistry* Registry = new FReflectionRegistry; // lives as long as the process
	return *Registry;
}

UPackage* FReflectionRegistry::RegisterPackage(std::unique_ptr<UPackage> Package)
{
	Packages.push_back(std::move(Package));
	return Packages.back().get();
}

void FReflectionRegistry::RegisterClass(UClass* Class) { Classes.push_back(Class); }
void FReflectionRegistry::RegisterStruct(UScriptStruct* Struct) { Structs.push_back(Struct); }

void FReflectionRegistry::UnregisterPackage(const UPackage* Package)
{
	std::erase_if(Classes, [Package](const UClass* C) { return C->GetOuterPackage() == Package; });
	std::erase_if(Structs, [Package](const UScriptStruct* S) { return S->GetOuterPackage() == Package; });
	std::erase_if(Packages, [Package](const std::unique_ptr<UPackage>& P) { return P.get() == Package; });
}

const UPackage* FReflectionRegistry::FindPackage(const std::string& Name) const
{
	for (const auto& P : Packages)
	{
		if (P->GetName() == Name) { return P.get(); }
	}
	return nullptr;
}

const UClass* FReflectionRegistry::FindClass(const std::string& Name) const
{
	for (const UClass* C : Classes)
	{
		if (C->GetName() == Name) { return C; }
	}
	return nullptr;
}

const UScriptStruct* FReflectionRegistry::FindStruct(const std::string& Name) const
{
	for (const UScriptStruct* S : Structs)
	{
		if (S->GetName() == Name) { return S; }
	}
	return nullptr;
}

std::vector<const UClass*> FReflectionRegistry::GetDerivedClasses(const UClass* Base) const
{
	std::vector<const UClass*> Out;
	for (const UClass* C : Classes)
	{
		if (C->IsChildOf(Base) && !C->HasAnyClassFlags(EClassFlags::Abstract)) { Out.push_back(C); }
	}
	return Out;
}

std::vector<const UClass*> FReflectionRegistry::GetClassesInPackage(const UPackage* Package) const
{
	std::vector<const UClass*> Out;
	for (const UClass* C : Classes)
	{
		if (C->GetOuterPackage() == Package) { Out.push_back(C); }
	}
	return Out;
}

std::vector<const UScriptStruct*> FReflectionRegistry::GetStructsInPackage(const UPackage* Package) const
{
	std::vector<const UScriptStruct*> Out;
	for (const UScriptStruct* S : Structs)
	{
		if (S->GetOuterPackage() == Package) { Out.push_back(S); }
	}
	return Out;
}
