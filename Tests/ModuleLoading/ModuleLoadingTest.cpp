// Loads the module library as the host does and checks what it registers. This program links
// only the platform library: the module's types must come from the library alone.

#include "Logging/LogMacros.h"
#include "Math/UnrealMath.h"
#include "LiveLinkSourceFactory.h"
#include "LiveLinkSourceSettings.h"
#include "Modules/ModuleManager.h"
#include "UObject/Object.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	constexpr const char* PackageName = "/Script/VIRDA2LiveLink";
	// ExpectProperty compares flags for equality, so a member carrying any flag beyond these two
	// fails.
	constexpr uint64 EditablePublic = EPropertyFlags::Edit | EPropertyFlags::NativeAccessSpecifierPublic;

	// RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at first
	// call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
	void* Load() { return dlopen(VIRDA2_MODULE_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
	bool IsLoaded()
	{
		// RTLD_NOLOAD returns a handle only when the library is already resident and never loads
		// it. That handle raises the reference count, so it is closed at once to leave the count
		// as it was.
		void* Handle = dlopen(VIRDA2_MODULE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
		if (Handle) { dlclose(Handle); }
		return Handle != nullptr;
	}

	// Keeps the order of the fields, so comparisons check order as well as membership.
	std::vector<std::string> Names(const auto& Fields)
	{
		std::vector<std::string> Out;
		for (const auto* Field : Fields) { Out.push_back(Field->GetName()); }
		return Out;
	}

	struct FLoadedModule : ::testing::Test
	{
		// One handle is shared by every FLoadedModule test: it is opened before the first and
		// closed after the last, so registration happens once for the whole suite.
		static inline void* Handle = nullptr;
		static void SetUpTestSuite() { Handle = Load(); }
		static void TearDownTestSuite()
		{
			if (Handle) { dlclose(Handle); }
			Handle = nullptr;
		}
		// If the suite-level load failed, each test stops here with the loader's message.
		void SetUp() override { ASSERT_NE(Handle, nullptr) << dlerror(); }
	};

	void ExpectProperty(const FProperty* Property, const char* CppType, const char* Category, const char* Units = nullptr)
	{
		ASSERT_NE(Property, nullptr);
		EXPECT_EQ(Property->CppType, CppType);
		EXPECT_EQ(Property->PropertyFlags, EditablePublic) << Property->Name; // neither script-visible nor config
		// Its category, and the unit the details panel shows where the engine has one, are all the
		// metadata a member carries.
		decltype(Property->MetaData) Expected{{"Category", Category}};
		// With no Units given, the expected map holds only Category, so any extra metadata entry
		// fails the comparison.
		if (Units) { Expected.emplace("Units", Units); }
		EXPECT_EQ(Property->MetaData, Expected) << Property->Name;
	}
}

TEST_F(FLoadedModule, EntryPointAndModuleObjectHooks)
{
	// dlsym finds the entry point by its unmangled name; a C++-mangled export would not be found.
	const auto Initialize = reinterpret_cast<FInitializeModuleFunctionPtr>(dlsym(Handle, InitializeModuleFunctionName));
	ASSERT_NE(Initialize, nullptr) << "InitializeModule not exported under its plain name";
	std::unique_ptr<IModuleInterface> Module(Initialize());
	ASSERT_NE(Module, nullptr);
	// The calls follow the host's order: startup, post-load, the queries, pre-unload, then
	// shutdown.
	Module->StartupModule();
	Module->PostLoadCallback();
	EXPECT_TRUE(Module->SupportsDynamicReloading());
	EXPECT_TRUE(Module->SupportsAutomaticShutdown());
	EXPECT_FALSE(Module->IsGameModule());
	Module->PreUnloadCallback();
	Module->ShutdownModule();
	// Each call makes a new object of its own.
	std::unique_ptr<IModuleInterface> Another(Initialize());
	EXPECT_NE(Another.get(), Module.get());
}

TEST_F(FLoadedModule, LogCategory)
{
	// Finding the category proves the library registered it when it was loaded.
	const FLogCategoryBase* Category = FLogging::FindCategory("ModuleLog");
	ASSERT_NE(Category, nullptr);
	EXPECT_EQ(Category->GetDefaultVerbosity(), ELogVerbosity::Log);
	EXPECT_EQ(Category->GetCompileTimeVerbosity(), ELogVerbosity::VeryVerbose);
}

TEST_F(FLoadedModule, PackageHoldsExactlyTheTwoClassesAndTheStructure)
{
	FReflectionRegistry& Registry = FReflectionRegistry::Get();
	const UPackage* Package = Registry.FindPackage(PackageName);
	ASSERT_NE(Package, nullptr);
	EXPECT_TRUE(Package->HasAnyPackageFlags(EPackageFlags::CompiledIn));
	EXPECT_TRUE(Package->MetaData.empty());
	// Registered in this order at load: factory, then settings.
	EXPECT_EQ(Names(Registry.GetClassesInPackage(Package)), (std::vector<std::string>{"VIRDA2LiveLinkSourceFactory", "HelvaneSubjectSettings"}));
	EXPECT_EQ(Names(Registry.GetStructsInPackage(Package)), (std::vector<std::string>{"HelvaneSensorData"}));
}

TEST_F(FLoadedModule, FactoryClass)
{
	const UClass* Class = FReflectionRegistry::Get().FindClass("VIRDA2LiveLinkSourceFactory");
	ASSERT_NE(Class, nullptr);
	EXPECT_EQ(Class->GetOuterPackage()->GetName(), PackageName);
	EXPECT_EQ(Class->GetSuperClass(), ULiveLinkSourceFactory::StaticClass());
	EXPECT_EQ(ULiveLinkSourceFactory::StaticClass()->GetName(), "LiveLinkSourceFactory");
	EXPECT_TRUE(ULiveLinkSourceFactory::StaticClass()->HasAnyClassFlags(EClassFlags::Abstract));
	EXPECT_FALSE(Class->HasAnyClassFlags(EClassFlags::Abstract | EClassFlags::Config));
	// The factory declares no reflected members of its own.
	EXPECT_TRUE(Class->Properties.empty());
	EXPECT_EQ(Class->MetaData, (FMetaData{{"IncludePath", "VIRDA2LiveLinkSourceFactory.h"}, {"ModuleRelativePath", "Private/VIRDA2LiveLinkSourceFactory.h"}}));

	// The host finds it among the factories and reaches the module's code through it.
	const auto Factories = FReflectionRegistry::Get().GetDerivedClasses(ULiveLinkSourceFactory::StaticClass());
	// Exactly one derived class means the module registers no other factory.
	EXPECT_EQ(Names(Factories), std::vector<std::string>{"VIRDA2LiveLinkSourceFactory"});
	const std::unique_ptr<UObject> Object = Class->CreateObject();
	const auto* Factory = Cast<ULiveLinkSourceFactory>(Object.get());
	ASSERT_NE(Factory, nullptr);
	EXPECT_EQ(Factory->GetSourceDisplayName().ToString(), FString("VIRDA 2 LiveLink"));
	EXPECT_EQ(Factory->GetMenuType(), ULiveLinkSourceFactory::EMenuType::SubPanel);
	EXPECT_EQ(Factory->CreateSource(FString("60608")), nullptr);
}

TEST_F(FLoadedModule, SensorStructure)
{
	const UScriptStruct* Struct = FReflectionRegistry::Get().FindStruct("HelvaneSensorData");
	ASSERT_NE(Struct, nullptr);
	EXPECT_EQ(Struct->GetOuterPackage()->GetName(), PackageName);
	EXPECT_EQ(Struct->GetSuperStruct(), nullptr);
	EXPECT_EQ(Struct->MetaData, (FMetaData{{"Comment", ""}, {"ModuleRelativePath", "Private/HelvaneSubjectSettings.h"}}));
	// Asserting the count first keeps the two index reads below in range.
	ASSERT_EQ(Struct->Properties.size(), 2u);
	EXPECT_EQ(Struct->Properties[0].Name, "SensorSize");
	EXPECT_EQ(Struct->Properties[1].Name, "Resolution");
	// "Millimeters" is the engine's name of that unit (EUnit::Millimeters); it has none for pixels.
	ExpectProperty(&Struct->Properties[0], "FVector2D", "Sensor Size", "Millimeters");
	ExpectProperty(&Struct->Properties[1], "FVector2D", "Image Resolution");

	// Default construction through the registry gives the documented defaults.
	void* Instance = Struct->NewInstance();
	ASSERT_NE(Instance, nullptr);
	// ContainerPtrToValuePtr offsets into the raw instance to reach the member's value.
	EXPECT_EQ(*Struct->Properties[0].ContainerPtrToValuePtr<FVector2D>(Instance), FVector2D(26.4, 14.85));
	EXPECT_EQ(*Struct->Properties[1].ContainerPtrToValuePtr<FVector2D>(Instance), FVector2D(3840.0, 2160.0));
	// Pairs with NewInstance so the registry frees what it allocated.
	Struct->DeleteInstance(Instance);
}

TEST_F(FLoadedModule, SettingsClass)
{
	const UClass* Class = FReflectionRegistry::Get().FindClass("HelvaneSubjectSettings");
	const UScriptStruct* Struct = FReflectionRegistry::Get().FindStruct("HelvaneSensorData");
	ASSERT_NE(Class, nullptr);
	ASSERT_NE(Struct, nullptr);
	EXPECT_EQ(Class->GetOuterPackage()->GetName(), PackageName);
	EXPECT_EQ(Class->GetSuperClass(), ULiveLinkSourceSettings::StaticClass());
	EXPECT_FALSE(Class->HasAnyClassFlags(EClassFlags::Abstract | EClassFlags::Config));
	EXPECT_EQ(Class->MetaData, (FMetaData{{"IncludePath", "HelvaneSubjectSettings.h"}, {"ModuleRelativePath", "Private/HelvaneSubjectSettings.h"}}));
	ASSERT_EQ(Class->Properties.size(), 1u);
	const FProperty& Member = Class->Properties[0];
	EXPECT_EQ(Member.Name, "SensorSize");
	// The member is typed by the very structure object the registry holds, not by a copy of it.
	EXPECT_EQ(Member.Struct, Struct);
	ExpectProperty(&Member, "FHelvaneSensorData", "Source");

	const std::unique_ptr<UObject> Settings = Class->CreateObject();
	ASSERT_NE(Cast<ULiveLinkSourceSettings>(Settings.get()), nullptr);
	// Two offsets: the member's offset within the settings object reaches the nested structure,
	// and the structure's property offset reaches the vector inside it.
	const FVector2D* Sensor = Struct->Properties[0].ContainerPtrToValuePtr<FVector2D>(Member.ContainerPtrToValuePtr<void>(Settings.get()));
	const FVector2D* Resolution = Struct->Properties[1].ContainerPtrToValuePtr<FVector2D>(Member.ContainerPtrToValuePtr<void>(Settings.get()));
	EXPECT_EQ(*Sensor, FVector2D(26.4, 14.85));
	EXPECT_EQ(*Resolution, FVector2D(3840.0, 2160.0));
}

// Runs with the library not held by any other test.
TEST(ModuleUnloadTest, UnloadForgetsTheTypesAndReloadRegistersThemOnce)
{
	// Stops early if any handle still holds the library, because the checks below depend on the
	// last dlclose unmapping it.
	ASSERT_FALSE(IsLoaded()) << "another test still holds the library";
	FReflectionRegistry& Registry = FReflectionRegistry::Get();
	EXPECT_EQ(Registry.FindPackage(PackageName), nullptr);

	// The second round checks that reloading after an unload registers the same counts again, not
	// doubled ones.
	for (int Round = 0; Round < 2; ++Round)
	{
		void* Handle = Load();
		ASSERT_NE(Handle, nullptr) << dlerror();
		const UPackage* Package = Registry.FindPackage(PackageName);
		ASSERT_NE(Package, nullptr) << "round " << Round;
		EXPECT_EQ(Registry.GetClassesInPackage(Package).size(), 2u) << "round " << Round;
		EXPECT_EQ(Registry.GetStructsInPackage(Package).size(), 1u) << "round " << Round;
		EXPECT_NE(FLogging::FindCategory("ModuleLog"), nullptr);
		// dlclose returns 0 on success.
		ASSERT_EQ(dlclose(Handle), 0);

		// IsLoaded uses RTLD_NOLOAD, so checking does not bring the library back.
		ASSERT_FALSE(IsLoaded()) << "the library stayed in memory after its last dlclose";
		EXPECT_EQ(Registry.FindPackage(PackageName), nullptr);
		EXPECT_EQ(Registry.FindClass("VIRDA2LiveLinkSourceFactory"), nullptr);
		EXPECT_EQ(Registry.FindClass("HelvaneSubjectSettings"), nullptr);
		EXPECT_EQ(Registry.FindStruct("HelvaneSensorData"), nullptr);
		// An empty list means the unload also removed the factory from the host's view.
		EXPECT_TRUE(Registry.GetDerivedClasses(ULiveLinkSourceFactory::StaticClass()).empty());
		EXPECT_EQ(FLogging::FindCategory("ModuleLog"), nullptr);
	}
}
