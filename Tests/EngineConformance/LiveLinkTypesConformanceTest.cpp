// The Live Link types, client and source interface the plug-in uses, as the engine's API reference
// gives them: each check names the page it was written from.

#include "ILiveLinkClient.h"
#include "ILiveLinkSource.h"
#include "LiveLinkLensRole.h"
#include "LiveLinkLensTypes.h"
#include "LiveLinkTypes.h"
#include "Roles/LiveLinkBasicRole.h"
#include "Roles/LiveLinkCameraRole.h"
#include "Roles/LiveLinkCameraTypes.h"
#include "Roles/LiveLinkTransformRole.h"
#include "Roles/LiveLinkTransformTypes.h"

#include <gtest/gtest.h>

#include "UObject/UnrealType.h"

#include <type_traits>

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/LiveLinkInterface/FLiveLinkSubjectKey_1
static_assert(std::is_same_v<decltype(FLiveLinkSubjectKey::SubjectName), FLiveLinkSubjectName>);
static_assert(std::is_same_v<decltype(FLiveLinkSubjectKey::Source), FGuid>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/LiveLinkInterface/FLiveLinkSubjectKey_1/__ctor
static_assert(std::is_constructible_v<FLiveLinkSubjectKey, FGuid, FName>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/LiveLinkInterface/FLiveLinkBaseDataStruct/__ctor
static_assert(std::is_constructible_v<FLiveLinkFrameDataStruct, const UScriptStruct*>);
static_assert(std::is_constructible_v<FLiveLinkStaticDataStruct, const UScriptStruct*>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/LiveLinkInterface/FLiveLinkBaseDataStruct
static_assert(std::is_same_v<decltype(std::declval<FLiveLinkFrameDataStruct&>().Cast<FLiveLinkCameraFrameData>()), FLiveLinkCameraFrameData*>);
static_assert(std::is_same_v<decltype(std::declval<FLiveLinkStaticDataStruct&>().GetBaseData()), FLiveLinkBaseStaticData*>);
static_assert(std::is_base_of_v<FLiveLinkBaseDataStruct<FLiveLinkBaseFrameData>, FLiveLinkFrameDataStruct>);

// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/LiveLinkInterface/ILiveLinkClient/PushSubjectFrameData_AnyThread?application_version=5.2
static_assert(std::is_same_v<decltype(&ILiveLinkClient::PushSubjectFrameData_AnyThread),
	void (ILiveLinkClient::*)(const FLiveLinkSubjectKey&, FLiveLinkFrameDataStruct&&)>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Plugins/LiveLink/FLiveLinkClient/PushSubjectStaticData_AnyThread?application_version=5.4
// (the override of the interface's own)
static_assert(std::is_same_v<decltype(&ILiveLinkClient::PushSubjectStaticData_AnyThread),
	void (ILiveLinkClient::*)(const FLiveLinkSubjectKey&, TSubclassOf<ULiveLinkRole>, FLiveLinkStaticDataStruct&&)>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/LiveLinkInterface/ILiveLinkClient/RemoveSubject_AnyThread?application_version=5.3
// (listed on the interface's 5.0 page: .../API/Runtime/LiveLinkInterface/ILiveLinkClient?application_version=5.0)
static_assert(std::is_same_v<decltype(&ILiveLinkClient::RemoveSubject_AnyThread), void (ILiveLinkClient::*)(const FLiveLinkSubjectKey&)>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/LiveLinkInterface/ILiveLinkSource
static_assert(std::has_virtual_destructor_v<ILiveLinkSource>);
static_assert(std::is_same_v<decltype(&ILiveLinkSource::ReceiveClient), void (ILiveLinkSource::*)(ILiveLinkClient*, FGuid)>);
static_assert(std::is_same_v<decltype(&ILiveLinkSource::IsSourceStillValid), bool (ILiveLinkSource::*)() const>);
static_assert(std::is_same_v<decltype(&ILiveLinkSource::RequestSourceShutdown), bool (ILiveLinkSource::*)()>);
static_assert(std::is_same_v<decltype(&ILiveLinkSource::GetSourceType), FText (ILiveLinkSource::*)() const>);
static_assert(std::is_same_v<decltype(&ILiveLinkSource::GetSourceMachineName), FText (ILiveLinkSource::*)() const>);
static_assert(std::is_same_v<decltype(&ILiveLinkSource::GetSourceStatus), FText (ILiveLinkSource::*)() const>);
static_assert(std::is_same_v<decltype(&ILiveLinkSource::GetSettingsClass), TSubclassOf<ULiveLinkSourceSettings> (ILiveLinkSource::*)() const>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/LiveLinkInterface/ILiveLinkSource/InitializeSettings
static_assert(std::is_same_v<decltype(&ILiveLinkSource::InitializeSettings), void (ILiveLinkSource::*)(ULiveLinkSourceSettings*)>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/CoreUObject/UObject/FPropertyChangedEvent?application_version=5.1
// (FProperty* Property, FProperty* MemberProperty, in UObject/UnrealType.h)
static_assert(
	std::is_same_v<decltype(FPropertyChangedEvent::Property), FProperty*> && std::is_same_v<decltype(FPropertyChangedEvent::MemberProperty), FProperty*>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/LiveLinkInterface/FLiveLinkWorldTime?application_version=5.1
// (made from a time, or a time and an offset; the two are protected, read through GetSourceTime and GetOffset)
static_assert(std::is_constructible_v<FLiveLinkWorldTime, double> && std::is_constructible_v<FLiveLinkWorldTime, double, double>);
static_assert(std::is_same_v<decltype(std::declval<const FLiveLinkWorldTime&>().GetSourceTime()), double>);
static_assert(std::is_same_v<decltype(&ILiveLinkSource::OnSettingsChanged), void (ILiveLinkSource::*)(ULiveLinkSourceSettings*, const FPropertyChangedEvent&)>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/python-api/class/LiveLinkLensStaticData?application_version=5.0
// (lens_model='None': a name)
static_assert(std::is_same_v<decltype(FLiveLinkLensStaticData::LensModel), FName>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Plugins/LiveLinkLens/FLiveLinkLensFrameData
static_assert(std::is_same_v<decltype(FLiveLinkLensFrameData::DistortionParameters), TArray<float>>);
static_assert(std::is_base_of_v<FLiveLinkCameraFrameData, FLiveLinkLensFrameData>);
static_assert(
	std::is_base_of_v<ULiveLinkCameraRole,
		ULiveLinkLensRole> && std::is_base_of_v<ULiveLinkTransformRole, ULiveLinkCameraRole> && std::is_base_of_v<ULiveLinkBasicRole, ULiveLinkTransformRole> && std::is_base_of_v<ULiveLinkRole, ULiveLinkBasicRole>);

TEST(LiveLinkTypesConformance, StructDefaultsAreTheEngines)
{
	// https://dev.epicgames.com/documentation/en-us/unreal-engine/python-api/class/LiveLinkCameraStaticData?application_version=5.0
	const FLiveLinkCameraStaticData Camera;
	EXPECT_TRUE(Camera.bIsLocationSupported);
	EXPECT_TRUE(Camera.bIsRotationSupported);
	EXPECT_FALSE(Camera.bIsScaleSupported);
	EXPECT_FALSE(Camera.bIsFieldOfViewSupported || Camera.bIsAspectRatioSupported || Camera.bIsFocalLengthSupported || Camera.bIsProjectionModeSupported
		|| Camera.bIsApertureSupported || Camera.bIsFocusDistanceSupported);
	EXPECT_EQ(Camera.FilmBackWidth, -1.0f);
	EXPECT_EQ(Camera.FilmBackHeight, -1.0f);

	// https://dev.epicgames.com/documentation/en-us/unreal-engine/python-api/class/LiveLinkLensStaticData?application_version=5.0
	EXPECT_TRUE(FLiveLinkLensStaticData().LensModel.IsNone());

	// https://dev.epicgames.com/documentation/en-us/unreal-engine/python-api/class/LiveLinkLensFrameData?application_version=5.0
	const FLiveLinkLensFrameData Lens;
	EXPECT_EQ(Lens.FxFy.X, 1.0);
	EXPECT_FLOAT_EQ(static_cast<float>(Lens.FxFy.Y), 1.777778f);
	EXPECT_EQ(Lens.PrincipalPoint.X, 0.5);
	EXPECT_EQ(Lens.PrincipalPoint.Y, 0.5);
	EXPECT_EQ(Lens.FieldOfView, 90.0f);
	EXPECT_FLOAT_EQ(Lens.AspectRatio, 1.777778f);
	EXPECT_EQ(Lens.FocalLength, 50.0f);
	EXPECT_FLOAT_EQ(Lens.Aperture, 2.8f);
	EXPECT_EQ(Lens.FocusDistance, 100000.0f);
	EXPECT_EQ(Lens.ProjectionMode, ELiveLinkCameraProjectionMode::Perspective);
	EXPECT_EQ(Lens.MetaData.SceneTime.Rate.Numerator, 24);
	EXPECT_EQ(Lens.MetaData.SceneTime.Rate.Denominator, 1);
}

TEST(LiveLinkTypesConformance, ContainersMakeTheirTypeFromItsStruct)
{
	FLiveLinkFrameDataStruct Frame(FLiveLinkLensFrameData::StaticStruct());
	ASSERT_NE(Frame.Cast<FLiveLinkLensFrameData>(), nullptr);
	EXPECT_NE(Frame.Cast<FLiveLinkCameraFrameData>(), nullptr) << "a lens frame is a camera frame";
	EXPECT_EQ(Frame.Cast<FLiveLinkTransformFrameData>()->Transform.GetTranslation().X, 0.0);
	FLiveLinkStaticDataStruct Static(FLiveLinkTransformStaticData::StaticStruct());
	EXPECT_EQ(Static.Cast<FLiveLinkCameraStaticData>(), nullptr) << "a transform is no camera";
	// A structure of another family makes no data at all.
	FLiveLinkStaticDataStruct Mismatched(FLiveLinkBaseFrameData::StaticStruct());
	EXPECT_FALSE(Mismatched.IsValid());
}
