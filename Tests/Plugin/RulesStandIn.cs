// A stand-in of the few parts of the engine build tool's rules API that VIRDA2LiveLink.Build.cs
// uses, so that the check can compile the rules file with mcs and read back what it sets. It
// holds only the types and members the public documentation gives; it is written from:
//   Module properties (5.0): the shape of a .build.cs file (a class deriving from ModuleRules whose
//   constructor takes ReadOnlyTargetRules and passes it to base) and the read/write properties
//   PCHUsage (PCHUsageMode), CppStandard (CppStandardVersion), PublicDependencyModuleNames and
//   PrivateDependencyModuleNames (List<String>):
//   https://dev.epicgames.com/documentation/unreal-engine/module-properties-in-unreal-engine?application_version=5.0
//   GameProjectUtils::GeneratePluginModuleBuildFile (the bUseExplicitOrSharedPCHs switch, the
//   UseExplicitOrSharedPCHs PCH mode):
//   https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Editor/GameProjectGeneration/GameProjectUtils/GeneratePluginModuleBuildFile

using System.Collections.Generic;

namespace UnrealBuildTool
{
	// The target a module is built for, read-only to the module's rules. Nothing of it is used.
	public class ReadOnlyTargetRules
	{
	}

	// The C++ standard a module is compiled with. Cpp17 is the standard engine code of 5.0 is
	// written in, and the default; this module sets none. The pages above name the type but do not
	// list its members: both are to be confirmed against a 5.0 build tool.
	public enum CppStandardVersion
	{
		Cpp17,
		Cpp20,
	}

	public class ModuleRules
	{
		// Nested, so that a rules class may write it as PCHUsageMode.X or ModuleRules.PCHUsageMode.X.
		public enum PCHUsageMode
		{
			UseExplicitOrSharedPCHs,
		}

		public ModuleRules(ReadOnlyTargetRules Target)
		{
		}

		public PCHUsageMode? PCHUsage;
		public CppStandardVersion? CppStandard;
		public List<string> PublicDependencyModuleNames = new List<string>();
		public List<string> PrivateDependencyModuleNames = new List<string>();
	}
}
