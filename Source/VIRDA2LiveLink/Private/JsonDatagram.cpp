// The JSON datagram: the envelope and its four sections, in their fixed order.

#include "DatagramDecoder.h"
#include "KestoUtilities.h"

#include <array>
#include <span>
#include <string>

namespace
{
	// The settings subject's and the controller's properties: static names and frame values alike.
	constexpr std::array<const char*, 4> CameraSettingsProperties = {"whiteBalance", "tint", "ISO", "shutter"};
	constexpr std::array<const char*, 7> ControllerProperties = {"button1", "button2", "button3", "trigger", "touchpadPressed", "touchpadX", "touchpadY"};

	// Subject names repeat datagram after datagram: the last few are remembered, so a known name
	// costs a comparison instead of a conversion, a concatenation and a name-table lookup.
	FLiveLinkSubjectKey MakeKey(const FDecodeContext& Context, const FJsonMemberIndex& Section, std::string_view NameField, std::u16string_view Suffix)
	{
		struct FRecentName
		{
			std::string Utf8;
			std::u16string_view Suffix;
			FName Name;
		};
		thread_local std::array<FRecentName, 16> Recent;
		thread_local std::size_t NextSlot = 0;

		std::string_view Utf8; // empty when the member is absent or not a string
		Section.TryGetUtf8StringField(NameField, Utf8);
		for (const FRecentName& Entry : Recent)
		{
			if (Entry.Suffix == Suffix && Entry.Utf8 == Utf8 && !Entry.Name.IsNone())
			{
				return FLiveLinkSubjectKey(Context.SourceGuid, Entry.Name);
			}
		}
		FString Text = FString::FromUtf8(Utf8);
		Text.Append(Suffix);
		const FName Name(Text);
		Recent[NextSlot] = {std::string(Utf8), Suffix, Name};
		NextSlot = (NextSlot + 1) % Recent.size();
		return FLiveLinkSubjectKey(Context.SourceGuid, Name);
	}

	// Absent or non-number members leave the destination at the field's default.
	void ReadFloat(const FJsonMemberIndex& Section, std::string_view Field, float& Destination)
	{
		double Value = 0.0;
		if (Section.TryGetNumberField(Field, Value)) { Destination = static_cast<float>(Value); }
	}

	// "frameRate" is 0 when absent: the timecode then converts to frame 0 at 0/1.
	float ReadFrameRate(const FJsonMemberIndex& Section)
	{
		float FrameRate = 0.0f;
		ReadFloat(Section, "frameRate", FrameRate);
		return FrameRate;
	}

	// Timecode absent: the empty text is converted (the encoder section alone skips it).
	FQualifiedFrameTime ReadSceneTime(const FJsonMemberIndex& Section)
	{
		FString Timecode;
		Section.TryGetStringField("timecode", Timecode);
		return KestoUtilities::timeFromTimecodeString(std::move(Timecode), ReadFrameRate(Section));
	}

	// Elements 0 and 1 of an array into X and Y; further elements are ignored.
	void ReadPair(const FJsonMemberIndex& Section, std::string_view Field, FVector2D& Destination)
	{
		FJsonArrayView Array;
		if (!Section.TryGetArrayField(Field, Array)) { return; }
		Array.ForEach([&Destination](int32 Index, const FJsonValue& Value) {
			if (Index == 0) { Destination.X = Value.AsNumber(); }
			else if (Index == 1) { Destination.Y = Value.AsNumber(); }
		});
	}

	void SetPropertyValues(FLiveLinkBaseFrameData& Frame, const FJsonMemberIndex& Section, std::span<const char* const> Fields)
	{
		Frame.PropertyValues.SetNum(static_cast<int32>(Fields.size()));
		int32 Index = 0;
		for (const char* Field : Fields) { ReadFloat(Section, Field, Frame.PropertyValues[Index++]); }
	}

	TArray<FName> MakeNames(std::span<const char* const> Names)
	{
		TArray<FName> Out;
		Out.Reserve(static_cast<int32>(Names.size()));
		for (const char* Name : Names) { Out.Add(FName(Name)); }
		return Out;
	}

	void SetLensReadings(FLiveLinkCameraFrameData& Frame, const FJsonMemberIndex& Section)
	{
		ReadFloat(Section, "irisMapped", Frame.Aperture);
		ReadFloat(Section, "focalLengthMapped", Frame.FocalLength);
		ReadFloat(Section, "focusMapped", Frame.FocusDistance);
	}

	void PublishEncoder(const FJsonMemberIndex& Section, FDecodeContext& Context)
	{
		const FLiveLinkSubjectKey Key = MakeKey(Context, Section, "cameraName", u" Encoders");
		PublishStaticOnce(Context, Key, ULiveLinkCameraRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkCameraStaticData::StaticStruct());
			SetLensReadingFlags(*Static.Cast<FLiveLinkCameraStaticData>());
			return Static;
		});

		FLiveLinkFrameDataStruct FrameStruct(FLiveLinkCameraFrameData::StaticStruct());
		FLiveLinkCameraFrameData& Frame = *FrameStruct.Cast<FLiveLinkCameraFrameData>();
		FString Timecode;
		if (Section.TryGetStringField("timecode", Timecode))
		{
			Frame.MetaData.SceneTime = KestoUtilities::timeFromTimecodeString(std::move(Timecode), ReadFrameRate(Section));
		}
		SetLensReadings(Frame, Section);
		Context.Client.PushSubjectFrameData_AnyThread(Key, std::move(FrameStruct));
	}

	void PublishDistortion(const FJsonMemberIndex& Section, FDecodeContext& Context)
	{
		const FLiveLinkSubjectKey Key = MakeKey(Context, Section, "cameraName", u" Lens");
		PublishStaticOnce(Context, Key, ULiveLinkLensRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkLensStaticData::StaticStruct());
			FLiveLinkLensStaticData& Lens = *Static.Cast<FLiveLinkLensStaticData>();
			SetLensReadingFlags(Lens);
			Lens.LensModel = FString("spherical");
			return Static;
		});

		FLiveLinkFrameDataStruct FrameStruct(FLiveLinkLensFrameData::StaticStruct());
		FLiveLinkLensFrameData& Frame = *FrameStruct.Cast<FLiveLinkLensFrameData>();
		ReadPair(Section, "fXfY", Frame.FxFy);
		ReadPair(Section, "principalPoint", Frame.PrincipalPoint);
		FJsonArrayView Distortion;
		if (Section.TryGetArrayField("distortionParameters", Distortion))
		{
			Frame.DistortionParameters.Reserve(Distortion.Num());
			Distortion.ForEach([&Frame](int32, const FJsonValue& Value) { Frame.DistortionParameters.Add(static_cast<float>(Value.AsNumber())); });
		}
		SetLensReadings(Frame, Section);
		Frame.ProjectionMode = ELiveLinkCameraProjectionMode::Perspective;
		Frame.MetaData.SceneTime = ReadSceneTime(Section);
		Context.Client.PushSubjectFrameData_AnyThread(Key, std::move(FrameStruct));
	}

	void PublishCameraTransform(const FJsonMemberIndex& Section, FDecodeContext& Context)
	{
		const FLiveLinkSubjectKey TransformKey = MakeKey(Context, Section, "cameraName", u" Transform");
		const FLiveLinkSubjectKey DataKey = MakeKey(Context, Section, "cameraName", u" Data");

		// Both static pushes hang on the transform subject's name alone.
		if (!Context.PublishedSubjects.Contains(TransformKey.SubjectName))
		{
			FLiveLinkStaticDataStruct TransformStatic(FLiveLinkTransformStaticData::StaticStruct());
			FLiveLinkTransformStaticData& Transform = *TransformStatic.Cast<FLiveLinkTransformStaticData>();
			Transform.bIsLocationSupported = true;
			Transform.bIsRotationSupported = true;
			Transform.bIsScaleSupported = false;
			FLiveLinkStaticDataStruct DataStatic(FLiveLinkBaseStaticData::StaticStruct());
			DataStatic.GetBaseData()->PropertyNames = MakeNames(CameraSettingsProperties);
			Context.Client.PushSubjectStaticData_AnyThread(TransformKey, ULiveLinkTransformRole::StaticClass(), std::move(TransformStatic));
			Context.Client.PushSubjectStaticData_AnyThread(DataKey, ULiveLinkBasicRole::StaticClass(), std::move(DataStatic));
			Context.PublishedSubjects.Add(TransformKey.SubjectName);
		}

		FLiveLinkFrameDataStruct TransformStruct(FLiveLinkTransformFrameData::StaticStruct());
		FLiveLinkTransformFrameData& TransformFrame = *TransformStruct.Cast<FLiveLinkTransformFrameData>();
		FLiveLinkFrameDataStruct DataStruct(FLiveLinkBaseFrameData::StaticStruct());
		FLiveLinkBaseFrameData& DataFrame = *DataStruct.GetBaseData();

		// Short, absent or non-array pose members leave the missing components at their defaults.
		FVector Translation = TransformFrame.Transform.GetTranslation();
		Section.GetArrayField("position").ForEach([&Translation](int32 Index, const FJsonValue& Value) {
			if (Index == 0) { Translation.X = Value.AsNumber(); }
			else if (Index == 1) { Translation.Y = Value.AsNumber(); }
			else if (Index == 2) { Translation.Z = Value.AsNumber(); }
		});
		FQuat Rotation = TransformFrame.Transform.GetRotation();
		Section.GetArrayField("orientation").ForEach([&Rotation](int32 Index, const FJsonValue& Value) {
			if (Index == 0) { Rotation.X = Value.AsNumber(); }
			else if (Index == 1) { Rotation.Y = Value.AsNumber(); }
			else if (Index == 2) { Rotation.Z = Value.AsNumber(); }
			else if (Index == 3) { Rotation.W = Value.AsNumber(); }
		});
		TransformFrame.Transform.SetTranslation(Translation);
		TransformFrame.Transform.SetRotation(Rotation);

		FString Timecode;
		Section.TryGetStringField("timecode", Timecode);
		const float FrameRate = ReadFrameRate(Section);
		TransformFrame.MetaData.SceneTime = KestoUtilities::timeFromTimecodeString(Timecode, FrameRate);
		SetPropertyValues(DataFrame, Section, CameraSettingsProperties);
		DataFrame.MetaData.SceneTime = KestoUtilities::timeFromTimecodeString(std::move(Timecode), FrameRate);

		Context.Client.PushSubjectFrameData_AnyThread(TransformKey, std::move(TransformStruct));
		Context.Client.PushSubjectFrameData_AnyThread(DataKey, std::move(DataStruct));
	}

	void PublishController(const FJsonMemberIndex& Section, FDecodeContext& Context)
	{
		const FLiveLinkSubjectKey Key = MakeKey(Context, Section, "controllerName", u" Controller");
		PublishStaticOnce(Context, Key, ULiveLinkBasicRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkBaseStaticData::StaticStruct());
			Static.GetBaseData()->PropertyNames = MakeNames(ControllerProperties);
			return Static;
		});

		FLiveLinkFrameDataStruct FrameStruct(FLiveLinkBaseFrameData::StaticStruct());
		FLiveLinkBaseFrameData& Frame = *FrameStruct.GetBaseData();
		SetPropertyValues(Frame, Section, ControllerProperties);
		Frame.MetaData.SceneTime = ReadSceneTime(Section);
		Context.Client.PushSubjectFrameData_AnyThread(Key, std::move(FrameStruct));
	}
}

EDatagramOutcome DecodeJsonDatagram(std::span<const uint8> Bytes, FDecodeContext& Context)
{
	FJsonObject Root;
	if (!Context.Reader.Deserialize(Bytes, Root)) { return EDatagramOutcome::NotJson; }

	// Each section's members are gathered once; every section reads ten or so of them.
	FJsonObject Section;
	if (Root.TryGetObjectField("encoder_data", Section)) { PublishEncoder(FJsonMemberIndex(Section), Context); }
	if (Root.TryGetObjectField("distortion_data", Section)) { PublishDistortion(FJsonMemberIndex(Section), Context); }
	if (Root.TryGetObjectField("camera_transform_data", Section)) { PublishCameraTransform(FJsonMemberIndex(Section), Context); }
	if (Root.TryGetObjectField("controller_data", Section)) { PublishController(FJsonMemberIndex(Section), Context); }
	return EDatagramOutcome::Json;
}
