// The JSON datagram: the envelope and its four sections, in their fixed order.

#include "Decoding/JsonDatagram.h"
#include "Decoding/KestoUtilities.h"
#include "Decoding/SubjectNameCache.h"
#include "Wire/JsonLayout.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace
{
	// Sections of one datagram nearly always carry the same timecode and rate: a well-formed
	// conversion is kept for the rest of the datagram. A malformed one is never kept, so its
	// warnings are logged at every conversion, as before.
	class FSceneTimeMemo
	{
	public:
		FQualifiedFrameTime Convert(std::string_view Timecode, float FrameRate)
		{
			if (bKept && FrameRate == KeptRate && EqualShortStrings(Timecode, KeptTimecode)) { return KeptTime; }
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
	enum class ESubjectKind : uint8
	{
		Encoders,
		Lens,
		Transform,
		Data,
		Controller,
		Count
	};
	static_assert(static_cast<std::size_t>(ESubjectKind::Count) == FSubjectNameCache::KindCount);
	constexpr std::array<std::u16string_view, static_cast<std::size_t>(ESubjectKind::Count)> SubjectSuffixes = {
		u" Encoders", u" Lens", u" Transform", u" Data", u" Controller"};

	// The key of the subject of kind Kind named by the section's name member, or none when the
	// section must be dropped (see AdmitSubjectName).
	std::optional<FLiveLinkSubjectKey> MakeKey(FDecodeContext& Context, std::string_view Utf8, ESubjectKind Kind, int32 Room = 1)
	{
		const std::size_t KindIndex = static_cast<std::size_t>(Kind);
		const std::u16string_view Suffix = SubjectSuffixes[KindIndex];
		// Every 16-bit character takes at least one and at most three bytes of UTF-8, so a name
		// this long is refused before it is converted.
		if (Utf8.size() / 3 + Suffix.size() > static_cast<std::size_t>(FName::MaxLength))
		{
			if (Context.Admission) { Context.Admission->RefuseTooLong(); }
			return std::nullopt;
		}
		const auto Make = [&Context, Suffix, Room](std::string_view Name) {
			FString Text = FString::FromUtf8(Name);
			Text.Append(Suffix);
			return AdmitSubjectName(Context, Text, Room).value_or(FName());
		};
		// A refused name is not kept, so it is asked again with the next datagram.
		const FName Name = Context.SubjectNames ? Context.SubjectNames->Find(Utf8, KindIndex, Make) : Make(Utf8);
		if (Name.IsNone()) { return std::nullopt; }
		return FLiveLinkSubjectKey(Context.SourceGuid, Name);
	}

	// What every section has: its subject's name (the first member), the frame rate and the timecode.
	// A name that is absent or not a string is the empty text; "frameRate" is 0 when absent (the
	// timecode then converts to frame 0 at 0/1); an absent timecode converts as the empty text
	// (the encoder section alone skips it).
	struct FSectionCommon
	{
		std::string_view Name;
		float FrameRate = 0.0f;
		std::string_view Timecode;
		bool bHasTimecode = false;

		// True when Slot is one of the common members, the rate and the timecode being at the slots
		// given.
		template <std::size_t RateSlot, std::size_t TimecodeSlot>
		bool Read(std::size_t Slot, const FJsonValue& Value)
		{
			if (Slot == 0) { Value.TryGetUtf8String(Name); }
			else if (Slot == RateSlot) { Value.ReadFloat(FrameRate); }
			else if (Slot == TimecodeSlot) { bHasTimecode = Value.TryGetUtf8String(Timecode); }
			else { return false; }
			return true;
		}
		FQualifiedFrameTime SceneTime(FSceneTimeMemo& Memo) const { return Memo.Convert(Timecode, FrameRate); }
	};

	// Elements 0 and 1 of an array into X and Y; further elements are ignored.
	void ReadPair(const FJsonValue& Value, FVector2D& Destination)
	{
		FJsonArrayView Array;
		if (!Value.TryGetArray(Array)) { return; }
		Array.ForEach([&Destination](int32 Index, const FJsonValue& Element) {
			if (Index == 0) { Destination.X = Element.AsNumber(); }
			else if (Index == 1) { Destination.Y = Element.AsNumber(); }
		});
	}

	template <std::size_t N>
	TArray<FName> MakeNames(const std::array<std::string_view, N>& Fields, std::size_t First, std::size_t Count)
	{
		TArray<FName> Out;
		Out.Reserve(static_cast<int32>(Count));
		for (std::size_t I = 0; I < Count; ++I) { Out.Add(FName(FString::FromUtf8(Fields[First + I]))); }
		return Out;
	}

	// "focalLengthMapped", "irisMapped" and "focusMapped", at the slots given.
	template <std::size_t FocalLengthSlot, std::size_t IrisSlot, std::size_t FocusSlot>
	bool ReadLensReading(std::size_t Slot, const FJsonValue& Value, FLiveLinkCameraFrameData& Frame)
	{
		if (Slot == FocalLengthSlot) { Value.ReadFloat(Frame.FocalLength); }
		else if (Slot == IrisSlot) { Value.ReadFloat(Frame.Aperture); }
		else if (Slot == FocusSlot) { Value.ReadFloat(Frame.FocusDistance); }
		else { return false; }
		return true;
	}

	void PublishEncoder(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		FSectionCommon Common;
		FLiveLinkFrameDataStruct FrameStruct;
		FLiveLinkCameraFrameData& Frame = FrameStruct.Emplace<FLiveLinkCameraFrameData>();
		ForEachNamedMember(Object, EncoderFields, [&](std::size_t Slot, const FJsonValue& Value) {
			using namespace EncoderField;
			Common.Read<FrameRate, Timecode>(Slot, Value) || ReadLensReading<FocalLengthMapped, IrisMapped, FocusMapped>(Slot, Value, Frame);
		});

		const std::optional<FLiveLinkSubjectKey> FoundKey = MakeKey(Context, Common.Name, ESubjectKind::Encoders);
		if (!FoundKey) { return; }
		const FLiveLinkSubjectKey& Key = *FoundKey;
		PublishStaticOnce(Context, Key, ULiveLinkCameraRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkCameraStaticData::StaticStruct());
			SetLensReadingFlags(*Static.Cast<FLiveLinkCameraStaticData>());
			return Static;
		});
		if (Common.bHasTimecode) { Frame.MetaData.SceneTime = Common.SceneTime(Memo); }
		Context.Client.PushSubjectFrameData_AnyThread(Key, std::move(FrameStruct));
	}

	void PublishDistortion(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		FSectionCommon Common;
		FLiveLinkFrameDataStruct FrameStruct;
		FLiveLinkLensFrameData& Frame = FrameStruct.Emplace<FLiveLinkLensFrameData>();
		ForEachNamedMember(Object, DistortionFields, [&](std::size_t Slot, const FJsonValue& Value) {
			using namespace DistortionField;
			if (Common.Read<FrameRate, Timecode>(Slot, Value) || ReadLensReading<FocalLengthMapped, IrisMapped, FocusMapped>(Slot, Value, Frame)) { return; }
			if (Slot == FxFy) { ReadPair(Value, Frame.FxFy); }
			else if (Slot == PrincipalPoint) { ReadPair(Value, Frame.PrincipalPoint); }
			else if (Slot == DistortionParameters)
			{
				FJsonArrayView Distortion;
				if (!Value.TryGetArray(Distortion)) { return; }
				Frame.DistortionParameters.Reserve(Distortion.Num());
				Distortion.ForEach([&Frame](int32, const FJsonValue& Element) { Frame.DistortionParameters.Add(static_cast<float>(Element.AsNumber())); });
			}
		});
		Frame.ProjectionMode = ELiveLinkCameraProjectionMode::Perspective;

		const std::optional<FLiveLinkSubjectKey> FoundKey = MakeKey(Context, Common.Name, ESubjectKind::Lens);
		if (!FoundKey) { return; }
		const FLiveLinkSubjectKey& Key = *FoundKey;
		PublishStaticOnce(Context, Key, ULiveLinkLensRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkLensStaticData::StaticStruct());
			FLiveLinkLensStaticData& Lens = *Static.Cast<FLiveLinkLensStaticData>();
			SetLensReadingFlags(Lens);
			Lens.LensModel = FString("spherical");
			return Static;
		});
		Frame.MetaData.SceneTime = Common.SceneTime(Memo);
		Context.Client.PushSubjectFrameData_AnyThread(Key, std::move(FrameStruct));
	}

	void PublishCameraTransform(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		FSectionCommon Common;
		FLiveLinkFrameDataStruct TransformStruct;
		FLiveLinkTransformFrameData& TransformFrame = TransformStruct.Emplace<FLiveLinkTransformFrameData>();
		FLiveLinkFrameDataStruct DataStruct;
		FLiveLinkBaseFrameData& DataFrame = DataStruct.Emplace<FLiveLinkBaseFrameData>();
		DataFrame.PropertyValues = TArray<float>(CameraSettingsCount);

		// Short, absent or non-array pose members leave the missing components at their defaults.
		FVector Translation = TransformFrame.Transform.GetTranslation();
		FQuat Rotation = TransformFrame.Transform.GetRotation();
		ForEachNamedMember(Object, TransformFields, [&](std::size_t Slot, const FJsonValue& Value) {
			if (Common.Read<TransformField::FrameRate, TransformField::Timecode>(Slot, Value)) { return; }
			FJsonArrayView Array;
			if (Slot == TransformField::Position && Value.TryGetArray(Array))
			{
				Array.ForEach([&Translation](int32 Index, const FJsonValue& Element) {
					if (Index == 0) { Translation.X = Element.AsNumber(); }
					else if (Index == 1) { Translation.Y = Element.AsNumber(); }
					else if (Index == 2) { Translation.Z = Element.AsNumber(); }
				});
			}
			else if (Slot == TransformField::Orientation && Value.TryGetArray(Array))
			{
				Array.ForEach([&Rotation](int32 Index, const FJsonValue& Element) {
					if (Index == 0) { Rotation.X = Element.AsNumber(); }
					else if (Index == 1) { Rotation.Y = Element.AsNumber(); }
					else if (Index == 2) { Rotation.Z = Element.AsNumber(); }
					else if (Index == 3) { Rotation.W = Element.AsNumber(); }
				});
			}
			else if (Slot >= CameraSettingsFirst && Slot < CameraSettingsFirst + CameraSettingsCount)
			{
				Value.ReadFloat(DataFrame.PropertyValues[static_cast<int32>(Slot - CameraSettingsFirst)]);
			}
		});
		TransformFrame.Transform.SetTranslation(Translation);
		TransformFrame.Transform.SetRotation(Rotation);

		// The pair is published together or not at all: room for both is asked with the first.
		const std::optional<FLiveLinkSubjectKey> FoundTransformKey = MakeKey(Context, Common.Name, ESubjectKind::Transform, 2);
		if (!FoundTransformKey) { return; }
		const std::optional<FLiveLinkSubjectKey> FoundDataKey = MakeKey(Context, Common.Name, ESubjectKind::Data);
		if (!FoundDataKey) { return; }
		const FLiveLinkSubjectKey& TransformKey = *FoundTransformKey;
		const FLiveLinkSubjectKey& DataKey = *FoundDataKey;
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

		// Both frames convert the same timecode (a malformed one warns for each).
		TransformFrame.MetaData.SceneTime = Common.SceneTime(Memo);
		DataFrame.MetaData.SceneTime = Common.SceneTime(Memo);
		Context.Client.PushSubjectFrameData_AnyThread(TransformKey, std::move(TransformStruct));
		Context.Client.PushSubjectFrameData_AnyThread(DataKey, std::move(DataStruct));
	}

	void PublishController(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		FSectionCommon Common;
		FLiveLinkFrameDataStruct FrameStruct;
		FLiveLinkBaseFrameData& Frame = FrameStruct.Emplace<FLiveLinkBaseFrameData>();
		Frame.PropertyValues = TArray<float>(ControllerPropertiesCount);
		ForEachNamedMember(Object, ControllerFields, [&](std::size_t Slot, const FJsonValue& Value) {
			if (Common.Read<ControllerField::FrameRate, ControllerField::Timecode>(Slot, Value)) { return; }
			Value.ReadFloat(Frame.PropertyValues[static_cast<int32>(Slot - ControllerPropertiesFirst)]);
		});

		const std::optional<FLiveLinkSubjectKey> FoundKey = MakeKey(Context, Common.Name, ESubjectKind::Controller);
		if (!FoundKey) { return; }
		const FLiveLinkSubjectKey& Key = *FoundKey;
		PublishStaticOnce(Context, Key, ULiveLinkBasicRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkBaseStaticData::StaticStruct());
			Static.GetBaseData()->PropertyNames = MakeNames(ControllerFields, ControllerPropertiesFirst, ControllerPropertiesCount);
			return Static;
		});
		Frame.MetaData.SceneTime = Common.SceneTime(Memo);
		Context.Client.PushSubjectFrameData_AnyThread(Key, std::move(FrameStruct));
	}
}

EDatagramOutcome DecodeJsonDatagram(std::span<const uint8> Bytes, FDecodeContext& Context)
{
	FJsonObject Root;
	if (!Context.Reader.Deserialize(Bytes, Root)) { return EDatagramOutcome::NotJson; }

	// Published in this fixed order whatever order the datagram has them in; a section that is
	// not an object is skipped.
	std::array<FJsonObject, RootField::Count> Sections;
	ForEachNamedMember(Root, RootFields, [&Sections](std::size_t Slot, const FJsonValue& Value) { Value.TryGetObject(Sections[Slot]); });
	FSceneTimeMemo Memo;
	if (Sections[RootField::Encoder].IsValid()) { PublishEncoder(Sections[RootField::Encoder], Context, Memo); }
	if (Sections[RootField::Distortion].IsValid()) { PublishDistortion(Sections[RootField::Distortion], Context, Memo); }
	if (Sections[RootField::CameraTransform].IsValid()) { PublishCameraTransform(Sections[RootField::CameraTransform], Context, Memo); }
	if (Sections[RootField::Controller].IsValid()) { PublishController(Sections[RootField::Controller], Context, Memo); }
	return EDatagramOutcome::Json;
}
