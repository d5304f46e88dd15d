#include "Host/Editor/ModuleLoader.h"

#include <dlfcn.h>

#include <filesystem>

bool FModuleLoader::Load(const std::string& Path, std::string& Error)
{
	if (Module)
	{
		Error = "a module is already loaded";
		return false;
	}
	if (!std::filesystem::exists(Path))
	{
		Error = "module library not found: " + Path;
		return false;
	}
	// Loading runs the library's static registration (log category, package, classes).
	Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!Handle)
	{
		const char* Reason = dlerror();
		Error = std::string("cannot load ") + Path + ": " + (Reason ? Reason : "unknown error");
		return false;
	}
	void* Symbol = dlsym(Handle, InitializeModuleFunctionName);
	if (!Symbol)
	{
		Error = Path + " exports no " + InitializeModuleFunctionName;
		return false;
	}
	auto* Initialize = reinterpret_cast<FInitializeModuleFunctionPtr>(Symbol);
	Module = Initialize();
	if (!Module)
	{
		Error = std::string(InitializeModuleFunctionName) + " of " + Path + " returned no module object";
		return false;
	}
	Module->StartupModule();
	return true;
}

void FModuleLoader::Unload()
{
	if (Module)
	{
		Module->ShutdownModule();
		delete Module;
		Module = nullptr;
	}
	// The library stays mapped until the process ends: the reflection registry still lists its
	// classes and structures, and their construction functions live in its code.
	Handle = nullptr;
}

std::string FModuleLoader::DefaultLibraryPath()
{
	std::error_code Ignored;
	const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Ignored);
	const std::filesystem::path Beside = Self.parent_path() / "libVIRDA2LiveLink.so";
	const std::filesystem::path Installed = (Self.parent_path() / VIRDA2_PRIVATE_LIBDIR_FROM_BINDIR / "libVIRDA2LiveLink.so").lexically_normal();
	if (!std::filesystem::exists(Beside, Ignored) && std::filesystem::exists(Installed, Ignored)) { return Installed.string(); }
	return Beside.string();
}

std::optional<std::string> FModuleLoader::ReadVersion(const std::string& Path, std::string& Error)
{
	if (!std::filesystem::exists(Path))
	{
		Error = "module library not found";
		return std::nullopt;
	}
	// Like Load, the library stays mapped: its registration is undone at process exit.
	void* Library = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!Library)
	{
		const char* Reason = dlerror();
		Error = std::string("cannot load it: ") + (Reason ? Reason : "unknown error");
		return std::nullopt;
	}
	auto* Version = reinterpret_cast<FModuleVersionFunctionPtr>(dlsym(Library, ModuleVersionFunctionName));
	const char* Text = Version ? Version() : nullptr;
	if (!Text)
	{
		Error = std::string("it exports no ") + ModuleVersionFunctionName;
		return std::nullopt;
	}
	return std::string(Text);
}
