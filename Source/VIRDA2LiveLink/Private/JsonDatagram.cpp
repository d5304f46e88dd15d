// The JSON datagram: the envelope and its four sections, in their fixed order.

#include "DatagramDecoder.h"
#include "KestoUtilities.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace
{
	// Each section's members in the order senders write them (binding is then one comparison a
	// member). Every section starts with its subject's name and ends with the frame rate and the
	// timecode.
	namespace RootField
	{
		enum : std::size_t { Encoder, Distortion, CameraTransform, Controller, Count };
	}
	constexpr std::array<std::string_view, RootField::Count> RootFields = {"encoder_data", "distortion_data", "camera_transform_data", "controller_data"};

	namespace EncoderField
	{
		enum : std::size_t { CameraName, FocalLengthMapped, IrisMapped, FocusMapped, FrameRate, Timecode, Count };
	}
	constexpr std::array<std::string_view, EncoderField::Count> EncoderFields = {"cameraName", "focalLengthMapped", "irisMapped", "focusMapped", "frameRate", "timecode"};

	namespace DistortionField
	{
		enum : std::size_t { CameraName, FxFy, PrincipalPoint, DistortionParameters, FocalLengthMapped, IrisMapped, FocusMapped, FrameRate, Timecode, Count };
	}
	constexpr std::array<std::string_view, DistortionField::Count> DistortionFields = {
		"cameraName", "fXfY", "principalPoint", "distortionParameters", "focalLengthMapped", "irisMapped", "focusMapped", "frameRate", "timecode"};

	// The settings subject's four properties: static names and frame values alike.
	namespace TransformField
	{
		enum : std::size_t { CameraName, Position, Orientation, WhiteBalance, Tint, ISO, Shutter, FrameRate, Timecode, Count };
	}
	constexpr std::array<std::string_view, TransformField::Count> TransformFields = {
		"cameraName", "position", "orientation", "whiteBalance", "tint", "ISO", "shutter", "frameRate", "timecode"};
	constexpr std::size_t CameraSettingsFirst = TransformField::WhiteBalance;
	constexpr std::size_t CameraSettingsCount = 4;

	namespace ControllerField
	{
		enum : std::size_t { ControllerName, Button1, Button2, Button3, Trigger, TouchpadPressed, TouchpadX, TouchpadY, FrameRate, Timecode, Count };
	}
	constexpr std::array<std::string_view, ControllerField::Count> ControllerFields = {
		"controllerName", "button1", "button2", "button3", "trigger", "touchpadPressed", "touchpadX", "touchpadY", "frameRate", "timecode"};
	constexpr std::size_t ControllerPropertiesFirst = ControllerField::Button1;
	constexpr std::size_t ControllerPropertiesCount = 7;

	// Sections of one datagram nearly always carry the same timecode and rate: a well-formed
	// conversion is kept for the rest of the datagram. A malformed one is never kept, so its
	// warnings are logged at every conversion, as before.
	class FSceneTimeMemo
	{
	public:
		FQualifiedFrameTime Convert(std::string_view Timecode, float FrameRate)
		{
			if (bKept && Timecode == KeptTimecode && FrameRate == KeptRate) { return KeptTime; }
			bool bWellFormed = false;
			const FQualifiedFrameTime Time = TimeFromUtf8Timecode(Timecode, FrameRate, &bWellFormed);
			if (bWellFormed)
			{
				bKept = true;
				KeptTimecode = Timecode;
				KeptRate = FrameRate;
				KeptTime = Time;
			}
			return Time;
		}

	private:
		bool bKept = false;
		std::string_view KeptTimecode; // the parser's text, valid for this datagram
		float KeptRate = 0.0f;
		FQualifiedFrameTime KeptTime;
	};

	// The subjects a section publishes: its name member followed by one of these.
	enum class ESubjectKind : uint8 { Encoders, Lens, Transform, Data, Controller, Count };
	constexpr std::array<std::u16string_view, static_cast<std::size_t>(ESubjectKind::Count)> SubjectSuffixes = {
		u" Encoders", u" Lens", u" Transform", u" Data", u" Controller"};

	// Subject names repeat datagram after datagram: the names made from the last few name members
	// are remembered, so a known camera costs one comparison instead of a conversion, a
	// concatenation and a name-table lookup.
	FLiveLinkSubjectKey MakeKey(const FDecodeContext& Context, std::string_view Utf8, ESubjectKind Kind)
	{
		struct FRecentName
		{
			std::string Utf8;
			std::array<FName, static_cast<std::size_t>(ESubjectKind::Count)> Names; // None until first made
		};
		thread_local std::array<FRecentName, 8> Recent;
		thread_local std::size_t Used = 0;
		thread_local std::size_t NextSlot = 0;

		FRecentName* Entry = nullptr;
		for (std::size_t I = 0; I < Used && !Entry; ++I)
		{
			if (EqualShortStrings(Recent[I].Utf8, Utf8)) { Entry = &Recent[I]; }
		}
		if (!Entry)
		{
			Entry = &Recent[NextSlot];
			*Entry = {std::string(Utf8), {}};
			NextSlot = (NextSlot + 1) % Recent.size();
			Used = std::max(Used, NextSlot == 0 ? Recent.size() : NextSlot);
		}
		FName& Name = Entry->Names[static_cast<std::size_t>(Kind)];
		if (Name.IsNone())
		{
			FString Text = FString::FromUtf8(Utf8);
			Text.Append(SubjectSuffixes[static_cast<std::size_t>(Kind)]);
			Name = FName(Text);
		}
		return FLiveLinkSubjectKey(Context.SourceGuid, Name);
	}

	// The name member (the first): empty text when absent or not a string.
	template <std::size_t N>
	FLiveLinkSubjectKey SectionKey(const FDecodeContext& Context, const TJsonFields<N>& Section, ESubjectKind Kind)
	{
		std::string_view Utf8;
		Section.TryGetUtf8String(0, Utf8);
		return MakeKey(Context, Utf8, Kind);
	}

	// "frameRate" is 0 when absent: the timecode then converts to frame 0 at 0/1.
	template <std::size_t N>
	float ReadFrameRate(const TJsonFields<N>& Section)
	{
		float FrameRate = 0.0f;
		Section.ReadFloat(N - 2, FrameRate);
		return FrameRate;
	}

	// Timecode absent: the empty text is converted (the encoder section alone skips it).
	template <std::size_t N>
	FQualifiedFrameTime ReadSceneTime(const TJsonFields<N>& Section, FSceneTimeMemo& Memo)
	{
		std::string_view Timecode;
		Section.TryGetUtf8String(N - 1, Timecode);
		return Memo.Convert(Timecode, ReadFrameRate(Section));
	}

	// Elements 0 and 1 of an array into X and Y; further elements are ignored.
	template <std::size_t N>
	void ReadPair(const TJsonFields<N>& Section, std::size_t Slot, FVector2D& Destination)
	{
		Section.GetArray(Slot).ForEach([&Destination](int32 Index, const FJsonValue& Value) {
			if (Index == 0) { Destination.X = Value.AsNumber(); }
			else if (Index == 1) { Destination.Y = Value.AsNumber(); }
		});
	}

	template <std::size_t N>
	void SetPropertyValues(FLiveLinkBaseFrameData& Frame, const TJsonFields<N>& Section, std::size_t First, std::size_t Count)
	{
		Frame.PropertyValues.SetNum(static_cast<int32>(Count));
		for (std::size_t I = 0; I < Count; ++I) { Section.ReadFloat(First + I, Frame.PropertyValues[static_cast<int32>(I)]); }
	}

	template <std::size_t N>
	TArray<FName> MakeNames(const std::array<std::string_view, N>& Fields, std::size_t First, std::size_t Count)
	{
		TArray<FName> Out;
		Out.Reserve(static_cast<int32>(Count));
		for (std::size_t I = 0; I < Count; ++I) { Out.Add(FName(FString::FromUtf8(Fields[First + I]))); }
		return Out;
	}

	// focalLengthMapped, irisMapped and focusMapped, in that order from First.
	template <std::size_t N>
	void SetLensReadings(FLiveLinkCameraFrameData& Frame, const TJsonFields<N>& Section, std::size_t First)
	{
		Section.ReadFloat(First, Frame.FocalLength);
		Section.ReadFloat(First + 1, Frame.Aperture);
		Section.ReadFloat(First + 2, Frame.FocusDistance);
	}

	void PublishEncoder(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		const TJsonFields<EncoderField::Count> Section(Object, EncoderFields);
		const FLiveLinkSubjectKey Key = SectionKey(Context, Section, ESubjectKind::Encoders);
		PublishStaticOnce(Context, Key, ULiveLinkCameraRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkCameraStaticData::StaticStruct());
			SetLensReadingFlags(*Static.Cast<FLiveLinkCameraStaticData>());
			return Static;
		});

		FLiveLinkFrameDataStruct FrameStruct;
		FLiveLinkCameraFrameData& Frame = FrameStruct.Emplace<FLiveLinkCameraFrameData>();
		std::string_view Timecode;
		if (Section.TryGetUtf8String(EncoderField::Timecode, Timecode))
		{
			Frame.MetaData.SceneTime = Memo.Convert(Timecode, ReadFrameRate(Section));
		}
		SetLensReadings(Frame, Section, EncoderField::FocalLengthMapped);
		Context.Client.PushSubjectFrameData_AnyThread(Key, std::move(FrameStruct));
	}

	void PublishDistortion(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		const TJsonFields<DistortionField::Count> Section(Object, DistortionFields);
		const FLiveLinkSubjectKey Key = SectionKey(Context, Section, ESubjectKind::Lens);
		PublishStaticOnce(Context, Key, ULiveLinkLensRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkLensStaticData::StaticStruct());
			FLiveLinkLensStaticData& Lens = *Static.Cast<FLiveLinkLensStaticData>();
			SetLensReadingFlags(Lens);
			Lens.LensModel = FString("spherical");
			return Static;
		});

		FLiveLinkFrameDataStruct FrameStruct;
		FLiveLinkLensFrameData& Frame = FrameStruct.Emplace<FLiveLinkLensFrameData>();
		ReadPair(Section, DistortionField::FxFy, Frame.FxFy);
		ReadPair(Section, DistortionField::PrincipalPoint, Frame.PrincipalPoint);
		FJsonArrayView Distortion;
		if (Section.TryGetArray(DistortionField::DistortionParameters, Distortion))
		{
			Frame.DistortionParameters.Reserve(Distortion.Num());
			Distortion.ForEach([&Frame](int32, const FJsonValue& Value) { Frame.DistortionParameters.Add(static_cast<float>(Value.AsNumber())); });
		}
		SetLensReadings(Frame, Section, DistortionField::FocalLengthMapped);
		Frame.ProjectionMode = ELiveLinkCameraProjectionMode::Perspective;
		Frame.MetaData.SceneTime = ReadSceneTime(Section, Memo);
		Context.Client.PushSubjectFrameData_AnyThread(Key, std::move(FrameStruct));
	}

	void PublishCameraTransform(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		const TJsonFields<TransformField::Count> Section(Object, TransformFields);
		const FLiveLinkSubjectKey TransformKey = SectionKey(Context, Section, ESubjectKind::Transform);
		const FLiveLinkSubjectKey DataKey = SectionKey(Context, Section, ESubjectKind::Data);

		// Both static pushes hang on the transform subject's name alone.
		if (!Context.PublishedSubjects.Contains(TransformKey.SubjectName))
		{
			FLiveLinkStaticDataStruct TransformStatic(FLiveLinkTransformStaticData::StaticStruct());
			FLiveLinkTransformStaticData& Transform = *TransformStatic.Cast<FLiveLinkTransformStaticData>();
			Transform.bIsLocationSupported = true;
			Transform.bIsRotationSupported = true;
			Transform.bIsScaleSupported = false;
			FLiveLinkStaticDataStruct DataStatic(FLiveLinkBaseStaticData::StaticStruct());
			DataStatic.GetBaseData()->PropertyNames = MakeNames(TransformFields, CameraSettingsFirst, CameraSettingsCount);
			Context.Client.PushSubjectStaticData_AnyThread(TransformKey, ULiveLinkTransformRole::StaticClass(), std::move(TransformStatic));
			Context.Client.PushSubjectStaticData_AnyThread(DataKey, ULiveLinkBasicRole::StaticClass(), std::move(DataStatic));
			Context.PublishedSubjects.Add(TransformKey.SubjectName);
		}

		FLiveLinkFrameDataStruct TransformStruct;
		FLiveLinkTransformFrameData& TransformFrame = TransformStruct.Emplace<FLiveLinkTransformFrameData>();
		FLiveLinkFrameDataStruct DataStruct;
		FLiveLinkBaseFrameData& DataFrame = DataStruct.Emplace<FLiveLinkBaseFrameData>();

		// Short, absent or non-array pose members leave the missing components at their defaults.
		FVector Translation = TransformFrame.Transform.GetTranslation();
		Section.GetArray(TransformField::Position).ForEach([&Translation](int32 Index, const FJsonValue& Value) {
			if (Index == 0) { Translation.X = Value.AsNumber(); }
			else if (Index == 1) { Translation.Y = Value.AsNumber(); }
			else if (Index == 2) { Translation.Z = Value.AsNumber(); }
		});
		FQuat Rotation = TransformFrame.Transform.GetRotation();
		Section.GetArray(TransformField::Orientation).ForEach([&Rotation](int32 Index, const FJsonValue& Value) {
			if (Index == 0) { Rotation.X = Value.AsNumber(); }
			else if (Index == 1) { Rotation.Y = Value.AsNumber(); }
			else if (Index == 2) { Rotation.Z = Value.AsNumber(); }
			else if (Index == 3) { Rotation.W = Value.AsNumber(); }
		});
		TransformFrame.Transform.SetTranslation(Translation);
		TransformFrame.Transform.SetRotation(Rotation);

		// Both frames convert the same timecode (a malformed one warns for each).
		std::string_view Timecode;
		Section.TryGetUtf8String(TransformField::Timecode, Timecode);
		const float FrameRate = ReadFrameRate(Section);
		TransformFrame.MetaData.SceneTime = Memo.Convert(Timecode, FrameRate);
		SetPropertyValues(DataFrame, Section, CameraSettingsFirst, CameraSettingsCount);
		DataFrame.MetaData.SceneTime = Memo.Convert(Timecode, FrameRate);

		Context.Client.PushSubjectFrameData_AnyThread(TransformKey, std::move(TransformStruct));
		Context.Client.PushSubjectFrameData_AnyThread(DataKey, std::move(DataStruct));
	}

	void PublishController(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		const TJsonFields<ControllerField::Count> Section(Object, ControllerFields);
		const FLiveLinkSubjectKey Key = SectionKey(Context, Section, ESubjectKind::Controller);
		PublishStaticOnce(Context, Key, ULiveLinkBasicRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkBaseStaticData::StaticStruct());
			Static.GetBaseData()->PropertyNames = MakeNames(ControllerFields, ControllerPropertiesFirst, ControllerPropertiesCount);
			return Static;
		});

		FLiveLinkFrameDataStruct FrameStruct;
		FLiveLinkBaseFrameData& Frame = FrameStruct.Emplace<FLiveLinkBaseFrameData>();
		SetPropertyValues(Frame, Section, ControllerPropertiesFirst, ControllerPropertiesCount);
		Frame.MetaData.SceneTime = ReadSceneTime(Section, Memo);
		Context.Client.PushSubjectFrameData_AnyThread(Key, std::move(FrameStruct));
	}
}

EDatagramOutcome DecodeJsonDatagram(std::span<const uint8> Bytes, FDecodeContext& Context, bool bAscii)
{
	FJsonObject Root;
	const bool bParsed = bAscii ? Context.Reader.DeserializeAscii(Bytes, Root) : Context.Reader.Deserialize(Bytes, Root);
	if (!bParsed) { return EDatagramOutcome::NotJson; }

	// Published in this order whatever order the datagram has them in.
	const TJsonFields<RootField::Count> Sections(Root, RootFields);
	FSceneTimeMemo Memo;
	FJsonObject Section;
	if (Sections.TryGetObject(RootField::Encoder, Section)) { PublishEncoder(Section, Context, Memo); }
	if (Sections.TryGetObject(RootField::Distortion, Section)) { PublishDistortion(Section, Context, Memo); }
	if (Sections.TryGetObject(RootField::CameraTransform, Section)) { PublishCameraTransform(Section, Context, Memo); }
	if (Sections.TryGetObject(RootField::Controller, Section)) { PublishController(Section, Context, Memo); }
	return EDatagramOutcome::Json;
}
