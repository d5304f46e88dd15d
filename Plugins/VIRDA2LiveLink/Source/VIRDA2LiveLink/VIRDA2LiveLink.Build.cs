// Build rules of the VIRDA2LiveLink module, read by the engine's build tool when an Unreal
// project builds this plug-in folder. Our own Linux build (Plugins/CMakeLists.txt) does not read
// this file; Tests/Plugin/check-descriptor.sh compiles it against a stand-in of the rules API.

using UnrealBuildTool;

public class VIRDA2LiveLink : ModuleRules
{
	public VIRDA2LiveLink(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;

		// What Public/ headers expose: engine types, UObject reflection, Live Link roles and frames.
		PublicDependencyModuleNames.AddRange(new string[]
		{
			"Core",
			"CoreUObject",
			"LiveLinkInterface",
			"LiveLinkLens",
		});

		// The UDP receiver (Sockets, Networking: FIPv4Endpoint), the JSON path (Json) and the
		// source creation panel (Slate widgets on SlateCore).
		PrivateDependencyModuleNames.AddRange(new string[]
		{
			"Sockets",
			"Networking",
			"Json",
			"Slate",
			"SlateCore",
		});
	}
}
