#include "Host/Commands/Version.h"

#include "Host/Editor/ModuleLoader.h"
#include "Host/Output/SafeText.h"

#include <fmt/format.h>

std::string_view ProgramVersion() { return VIRDA2_VERSION; }

std::string VersionText(const std::string& ModulePath)
{
	std::string Error;
	const std::optional<std::string> Module = FModuleLoader::ReadVersion(ModulePath, Error);
	return fmt::format(
		"virda2-livelink {}\nmodule {} ({})", ProgramVersion(), Module ? SafeText(*Module, 64) : "unknown: " + SafeText(Error), SafeText(ModulePath));
}
