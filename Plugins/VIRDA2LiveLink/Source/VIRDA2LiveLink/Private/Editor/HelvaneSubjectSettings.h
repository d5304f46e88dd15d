#pragma once
#include "LiveLinkSourceSettings.h"
#include "Math/UnrealMath.h"
#include "UObject/Object.h"

#include "HelvaneSubjectSettings.generated.h"

// The camera's image sensor: physical size in millimetres and image size in pixels. The details
// panel shows the size's unit from its Units metadata; the engine's units (EUnit) have no pixel,
// so the resolution's unit is said by its category alone.
USTRUCT(BlueprintType)
struct FHelvaneSensorData
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Sensor Size", meta = (Units = "Millimeters"))
	FVector2D SensorSize{26.4, 14.85};

	UPROPERTY(EditAnywhere, Category = "Image Resolution")
	FVector2D Resolution{3840.0, 2160.0};
};

// Per-source settings: the sensor the lens records' focal lengths are converted with.
UCLASS()
class UHelvaneSubjectSettings : public ULiveLinkSourceSettings
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, Category = "Source")
	FHelvaneSensorData SensorSize;
};
