// The JSON datagram: the envelope and its four sections, in their fixed order.

#include "DatagramDecoder.h"
#include "KestoUtilities.h"

namespace
{
	FLiveLinkSubjectKey MakeKey(const FDecodeContext& Context, const FString& Name, std::u16string_view Suffix)
	{
		std::u16string Text;
		Text.reserve(Name.View().size() + Suffix.size());
		Text.append(Name.View()).append(Suffix);
		return FLiveLinkSubjectKey(Context.SourceGuid, FName(FString(std::move(Text))));
	}

	// Absent or non-number members leave the destination at the field's default.
	void ReadFloat(const FJsonObject& Section, std::string_view Field, float& Destination)
	{
		double Value = 0.0;
		if (Section.TryGetNumberField(Field, Value)) { Destination = static_cast<float>(Value); }
	}

	// "frameRate" is 0 when absent: the timecode then converts to frame 0 at 0/1.
	float ReadFrameRate(const FJsonObject& Section)
	{
		float FrameRate = 0.0f;
		ReadFloat(Section, "frameRate", FrameRate);
		return FrameRate;
	}

	// Timecode absent: the empty text is converted (the encoder section alone skips it).
	FQualifiedFrameTime ReadSceneTime(const FJsonObject& Section)
	{
		FString Timecode;
		Section.TryGetStringField("timecode", Timecode);
		return KestoUtilities::timeFromTimecodeString(std::move(Timecode), ReadFrameRate(Section));
	}

	// Elements 0 and 1 of an array into X and Y; further elements are ignored.
	void ReadPair(const FJsonObject& Section, std::string_view Field, FVector2D& Destination)
	{
		FJsonArrayView Array;
		if (!Section.TryGetArrayField(Field, Array)) { return; }
		Array.ForEach([&Destination](int32 Index, const FJsonValue& Value) {
			if (Index == 0) { Destination.X = Value.AsNumber(); }
			else if (Index == 1) { Destination.Y = Value.AsNumber(); }
		});
	}

	void SetPropertyValues(FLiveLinkBaseFrameData& Frame, const FJsonObject& Section, std::initializer_list<std::string_view> Fields)
	{
		Frame.PropertyValues.SetNum(static_cast<int32>(Fields.size()));
		int32 Index = 0;
		for (std::string_view Field : Fields) { ReadFloat(Section, Field, Frame.PropertyValues[Index++]); }
	}

	TArray<FName> MakeNames(std::initializer_list<const char*> Names)
	{
		TArray<FName> Out;
		Out.Reserve(static_cast<int32>(Names.size()));
		for (const char* Name : Names) { Out.Add(FName(Name)); }
		return Out;
	}

	void SetCameraFlags(FLiveLinkCameraStaticData& Static)
	{
		Static.bIsLocationSupported = false;
		Static.bIsRotationSupported = false;
		Static.bIsScaleSupported = false;
		Static.bIsFieldOfViewSupported = false;
		Static.bIsAspectRatioSupported = false;
		Static.bIsFocalLengthSupported = true;
		Static.bIsApertureSupported = true;
		Static.bIsFocusDistanceSupported = true;
	}

	void SetLensReadings(FLiveLinkCameraFrameData& Frame, const FJsonObject& Section)
	{
		ReadFloat(Section, "irisMapped", Frame.Aperture);
		ReadFloat(Section, "focalLengthMapped", Frame.FocalLength);
		ReadFloat(Section, "focusMapped", Frame.FocusDistance);
	}

	void PublishEncoder(const FJsonObject& Section, FDecodeContext& Context)
	{
		const FLiveLinkSubjectKey Key = MakeKey(Context, Section.GetStringField("cameraName"), u" Encoders");
		PublishStaticOnce(Context, Key, ULiveLinkCameraRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkCameraStaticData::StaticStruct());
			SetCameraFlags(*Static.Cast<FLiveLinkCameraStaticData>());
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

	void PublishDistortion(const FJsonObject& Section, FDecodeContext& Context)
	{
		const FLiveLinkSubjectKey Key = MakeKey(Context, Section.GetStringField("cameraName"), u" Lens");
		PublishStaticOnce(Context, Key, ULiveLinkLensRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkLensStaticData::StaticStruct());
			FLiveLinkLensStaticData& Lens = *Static.Cast<FLiveLinkLensStaticData>();
			SetCameraFlags(Lens);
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

	void PublishCameraTransform(const FJsonObject& Section, FDecodeContext& Context)
	{
		const FString CameraName = Section.GetStringField("cameraName");
		const FLiveLinkSubjectKey TransformKey = MakeKey(Context, CameraName, u" Transform");
		const FLiveLinkSubjectKey DataKey = MakeKey(Context, CameraName, u" Data");

		// Both static pushes hang on the transform subject's name alone.
		if (!Context.PublishedSubjects.Contains(TransformKey.SubjectName))
		{
			FLiveLinkStaticDataStruct TransformStatic(FLiveLinkTransformStaticData::StaticStruct());
			FLiveLinkTransformStaticData& Transform = *TransformStatic.Cast<FLiveLinkTransformStaticData>();
			Transform.bIsLocationSupported = true;
			Transform.bIsRotationSupported = true;
			Transform.bIsScaleSupported = false;
			FLiveLinkStaticDataStruct DataStatic(FLiveLinkBaseStaticData::StaticStruct());
			DataStatic.GetBaseData()->PropertyNames = MakeNames({"whiteBalance", "tint", "ISO", "shutter"});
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
		SetPropertyValues(DataFrame, Section, {"whiteBalance", "tint", "ISO", "shutter"});
		DataFrame.MetaData.SceneTime = KestoUtilities::timeFromTimecodeString(std::move(Timecode), FrameRate);

		Context.Client.PushSubjectFrameData_AnyThread(TransformKey, std::move(TransformStruct));
		Context.Client.PushSubjectFrameData_AnyThread(DataKey, std::move(DataStruct));
	}

	void PublishController(const FJsonObject& Section, FDecodeContext& Context)
	{
		static constexpr std::initializer_list<const char*> Names = {"button1", "button2", "button3", "trigger", "touchpadPressed", "touchpadX", "touchpadY"};
		const FLiveLinkSubjectKey Key = MakeKey(Context, Section.GetStringField("controllerName"), u" Controller");
		PublishStaticOnce(Context, Key, ULiveLinkBasicRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkBaseStaticData::StaticStruct());
			Static.GetBaseData()->PropertyNames = MakeNames(Names);
			return Static;
		});

		FLiveLinkFrameDataStruct FrameStruct(FLiveLinkBaseFrameData::StaticStruct());
		FLiveLinkBaseFrameData& Frame = *FrameStruct.GetBaseData();
		SetPropertyValues(Frame, Section, {"button1", "button2", "button3", "trigger", "touchpadPressed", "touchpadX", "touchpadY"});
		Frame.MetaData.SceneTime = ReadSceneTime(Section);
		Context.Client.PushSubjectFrameData_AnyThread(Key, std::move(FrameStruct));
	}
}

EDatagramOutcome DecodeJsonDatagram(std::span<const uint8> Bytes, FDecodeContext& Context)
{
	FJsonObject Root;
	if (!Context.Reader.Deserialize(Bytes, Root)) { return EDatagramOutcome::NotJson; }

	FJsonObject Section;
	if (Root.TryGetObjectField("encoder_data", Section)) { PublishEncoder(Section, Context); }
	if (Root.TryGetObjectField("distortion_data", Section)) { PublishDistortion(Section, Context); }
	if (Root.TryGetObjectField("camera_transform_data", Section)) { PublishCameraTransform(Section, Context); }
	if (Root.TryGetObjectField("controller_data", Section)) { PublishController(Section, Context); }
	return EDatagramOutcome::Json;
}
