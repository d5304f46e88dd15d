#pragma once
#include "Containers/UnrealString.h"
#include "Misc/QualifiedFrameTime.h"
#include "UObject/Object.h"
#include "Templates/SubclassOf.h"

class ULiveLinkSourceFactory;

// How a source's subjects are evaluated when a frame snapshot is made.
enum class ELiveLinkSourceMode : uint8
{
	Latest,     // the latest frame received
	EngineTime, // by the engine's time
	Timecode,   // by the engine's timecode
};

// How a source's frame buffers are kept and read.
struct FLiveLinkSourceBufferManagementSettings
{
	bool bValidEngineTimeEnabled = false;
	float ValidEngineTime = 1.0f;
	float EngineTimeOffset = 0.0f;
	bool bGenerateSubFrame = false;
	bool bUseTimecodeSmoothLatest = false;
	FFrameRate SourceTimecodeFrameRate;
	bool bValidTimecodeFrameEnabled = false;
	int32 ValidTimecodeFrame = 30;
	float TimecodeFrameOffset = 0.0f;
	int32 LatestOffset = 0;
	int32 MaxNumberOfFrameToBuffered = 10;
	bool bKeepAtLeastOneFrame = true;
};

// Base of every source's settings object; the editor creates one per source from the class the
// source names and shows it in its property view.
class ULiveLinkSourceSettings : public UObject
{
	DECLARE_VCLASS(ULiveLinkSourceSettings, UObject)
public:
	ELiveLinkSourceMode Mode = ELiveLinkSourceMode::EngineTime;
	FLiveLinkSourceBufferManagementSettings BufferSettings;
	FString ConnectionString;
	TSubclassOf<ULiveLinkSourceFactory> Factory;
};
