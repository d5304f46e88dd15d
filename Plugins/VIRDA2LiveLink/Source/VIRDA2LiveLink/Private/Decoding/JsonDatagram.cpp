// The JSON datagram: the envelope and its four sections, in their fixed order.

#include "Decoding/JsonDatagram.h"
#include "Decoding/KestoUtilities.h"
#include "Decoding/SubjectNameCache.h"
#include "Dom/JsonObject.h"
#include "ILiveLinkSourceDiagnostics.h"
#include "JsonLayout.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Templates/UnrealTemplate.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace
{
	// Sections of one datagram nearly always carry the same timecode and rate: a well-formed
	// conversion is kept for the rest of the datagram. A malformed one is never kept, so its
	// warnings are logged at every conversion, as before. The sections read their timecodes into
	// one text. It lives with the datagram, not with the thread: a thread_local in a module the
	// engine loads at run time is dynamic TLS, which LeakSanitizer's end-of-process scan misreads.
	class FSceneTimeMemo
	{
	public:
		// The text a section reads its timecode into: empty until it does.
		FString& EmptyText()
		{
			Text.Empty();
			return Text;
		}

		FQualifiedFrameTime Convert(const FString& Timecode, float FrameRate, bool& bOutWellFormed)
		{
			const int32 Length = Timecode.Len();
			if (bKept && FrameRate == KeptRate && Length == KeptLength && std::equal(KeptUnits.data(), KeptUnits.data() + Length, *Timecode))
			{
				bOutWellFormed = true;
				return KeptTime;
			}
			bool bWellFormed = false;
			const FQualifiedFrameTime Time = TimeFromTimecode(Timecode, FrameRate, &bWellFormed);
			bOutWellFormed = bWellFormed;
			if (bWellFormed && Length <= static_cast<int32>(KeptUnits.size()))
			{
				bKept = true;
				std::copy(*Timecode, *Timecode + Length, KeptUnits.data());
				KeptLength = Length;
				KeptRate = FrameRate;
				KeptTime = Time;
			}
			return Time;
		}

	private:
		FString Text;
		bool bKept = false;
		std::array<TCHAR, 16> KeptUnits{};
		int32 KeptLength = 0;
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
	constexpr std::array<const TCHAR*, static_cast<std::size_t>(ESubjectKind::Count)> SubjectSuffixes = {
		TEXT(" Encoders"), TEXT(" Lens"), TEXT(" Transform"), TEXT(" Data"), TEXT(" Controller")};

	// The key of the subject of kind Kind named by the section's name member, or none when the
	// section must be dropped (see AdmitSubjectName).
	std::optional<FLiveLinkSubjectKey> MakeKey(FDecodeContext& Context, const FString& CameraName, ESubjectKind Kind, int32 Room = 1)
	{
		const std::size_t KindIndex = static_cast<std::size_t>(Kind);
		const TCHAR* const Suffix = SubjectSuffixes[KindIndex];
		const auto Make = [&Context, Suffix, Room](const FString& Name) {
			FString Text = Name;
			Text += Suffix;
			return AdmitSubjectName(Context, Text, Room).value_or(FName());
		};
		// A refused name is not kept, so it is asked again with the next datagram. A kept one is
		// still asked for its place: it may have given it up while silent, and it is heard now.
		bool bMade = false;
		const auto MakeNoted = [&bMade, &Make](const FString& Name) {
			bMade = true;
			return Make(Name);
		};
		const FName Name = Context.SubjectNames ? Context.SubjectNames->Find(CameraName, KindIndex, MakeNoted) : MakeNoted(CameraName);
		if (Name.IsNone()) { return std::nullopt; }
		if (!bMade && !AdmitKnownSubject(Context, Name, Room)) { return std::nullopt; }
		return FLiveLinkSubjectKey(Context.SourceGuid, Name);
	}

	// Where a section's members land, read as the editor's JSON reader converts them (a numeric
	// text as its number, a number as its text). A name that is absent or gives no text is the empty text;
	// "frameRate" is 0 when absent (the timecode then converts to frame 0 at 0/1); an absent
	// timecode converts as the empty text (the encoder section alone skips it). Members that do
	// not convert, and what a section has no destination for, leave their destination untouched.
	// What was wrong with the section is noted in Problems (EFrameProblem) for the host's figures;
	// it changes nothing that is published.
	struct FSectionValues
	{
		explicit FSectionValues(FSceneTimeMemo& InMemo) : Memo(InMemo), Timecode(InMemo.EmptyText()) {}

		FSceneTimeMemo& Memo;
		FString Name;
		float FrameRate = 0.0f;
		FString& Timecode;
		bool bHasTimecode = false;
		FLiveLinkCameraFrameData* LensReadings = nullptr;
		FLiveLinkLensFrameData* Distortion = nullptr;
		FVector* Position = nullptr;
		FQuat* Orientation = nullptr;
		TArray<float>* Properties = nullptr;
		uint8 Problems = EFrameProblem::None;
		uint8 SenderDropFrame = 0; // as FFrameLabel says it

		// The label as sent, for the host's figures.
		FFrameLabel Label() const { return FFrameLabel{bHasTimecode ? FStringView(Timecode) : FStringView(), SenderDropFrame}; }

		FQualifiedFrameTime SceneTime()
		{
			bool bWellFormed = false;
			const FQualifiedFrameTime Time = Memo.Convert(Timecode, FrameRate, bWellFormed);
			if (bHasTimecode && !bWellFormed) { Problems |= EFrameProblem::MalformedTimecode; }
			return Time;
		}
	};

	// The first elements of an array into the destinations given, in order (0 for an element
	// that gives no number); further elements are ignored, missing ones leave theirs untouched.
	// Fewer elements than destinations, or an element that gives no number, is a bad member.
	template <typename T, std::size_t N>
	void ReadElements(const TArray<TSharedPtr<FJsonValue>>& Elements, const std::array<T*, N>& Destinations, uint8& Problems)
	{
		if (static_cast<std::size_t>(Elements.Num()) < N) { Problems |= EFrameProblem::BadMember; }
		const std::size_t Count = std::min(N, static_cast<std::size_t>(Elements.Num()));
		for (std::size_t I = 0; I < Count; ++I)
		{
			double Number = 0.0;
			if (!Elements[static_cast<int32>(I)]->TryGetNumber(Number)) { Problems |= EFrameProblem::BadMember; }
			*Destinations[I] = Number;
		}
	}

	// What an absent or mistyped array member reads as.
	const TArray<TSharedPtr<FJsonValue>>& NoElements()
	{
		static const TArray<TSharedPtr<FJsonValue>> Empty;
		return Empty;
	}

	// A member that is there but could not be read as its type, even converted: a value of another
	// type that the reader converts (a number sent as text, a name sent as a number) is used as the
	// editor uses it, and is not a problem.
	void NoteWrongType(const FJsonObject& Object, const FString& Key, uint8& Problems)
	{
		if (Object.HasField(Key)) { Problems |= EFrameProblem::BadMember; }
	}

	// A number member narrowed to 32 bits; anything else leaves the destination as it is.
	void ReadFloat(const FJsonObject& Object, const FString& Key, float& Destination, uint8& Problems)
	{
		double Number = 0.0;
		if (Object.TryGetNumberField(Key, Number)) { Destination = static_cast<float>(Number); }
		else { NoteWrongType(Object, Key, Problems); }
	}

	// A row whose destination the section does not have is read as nothing. What a row fills is
	// known when compiled, so each section's reader unrolls into one test per row.
	template <EJsonMember Fills>
	void ReadMember(const FJsonObject& Object, const FString& Key, std::size_t PropertyIndex, FSectionValues& Out)
	{
		FLiveLinkCameraFrameData* const Lens = Out.LensReadings;
		FLiveLinkLensFrameData* const Distortion = Out.Distortion;
		const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
		uint8& Problems = Out.Problems;
		if constexpr (Fills == EJsonMember::SubjectName)
		{
			// The same text as GetStringField gives (a number's or boolean's text too), without its
			// log lines: empty when absent or of a type that gives no text.
			if (!Object.TryGetStringField(Key, Out.Name)) { NoteWrongType(Object, Key, Problems); }
			if (Out.Name.IsEmpty()) { Problems |= EFrameProblem::EmptyName; }
		}
		else if constexpr (Fills == EJsonMember::FrameRate) { ReadFloat(Object, Key, Out.FrameRate, Problems); }
		else if constexpr (Fills == EJsonMember::Timecode)
		{
			Out.bHasTimecode = Object.TryGetStringField(Key, Out.Timecode);
			// A number or boolean gives its text, which the conversion then finds malformed (with its
			// warnings); a timecode that gives no text is a malformed one to whoever reads the figures.
			if (!Out.bHasTimecode) { Problems |= Object.HasField(Key) ? EFrameProblem::MalformedTimecode : EFrameProblem::NoTimecode; }
		}
		else if constexpr (Fills == EJsonMember::DropFrame)
		{
			bool bDropFrame = false; // read, as senders write it; the scene time's rate alone decides
			if (!Object.TryGetBoolField(Key, bDropFrame)) { NoteWrongType(Object, Key, Problems); }
			else { Out.SenderDropFrame = bDropFrame ? 2 : 1; }
		}
		else if constexpr (Fills == EJsonMember::FocalLength)
		{
			if (Lens) { ReadFloat(Object, Key, Lens->FocalLength, Problems); }
		}
		else if constexpr (Fills == EJsonMember::Iris)
		{
			if (Lens) { ReadFloat(Object, Key, Lens->Aperture, Problems); }
		}
		else if constexpr (Fills == EJsonMember::Focus)
		{
			if (Lens) { ReadFloat(Object, Key, Lens->FocusDistance, Problems); }
		}
		else if constexpr (Fills == EJsonMember::FxFy)
		{
			if (Distortion && Object.TryGetArrayField(Key, Elements))
			{
				ReadElements(*Elements, std::array{&Distortion->FxFy.X, &Distortion->FxFy.Y}, Problems);
			}
			else if (Distortion) { NoteWrongType(Object, Key, Problems); }
		}
		else if constexpr (Fills == EJsonMember::PrincipalPoint)
		{
			if (Distortion && Object.TryGetArrayField(Key, Elements))
			{
				ReadElements(*Elements, std::array{&Distortion->PrincipalPoint.X, &Distortion->PrincipalPoint.Y}, Problems);
			}
			else if (Distortion) { NoteWrongType(Object, Key, Problems); }
		}
		else if constexpr (Fills == EJsonMember::DistortionParameters)
		{
			if (Distortion && Object.TryGetArrayField(Key, Elements))
			{
				TArray<float>& Parameters = Distortion->DistortionParameters;
				Parameters.Reserve(Parameters.Num() + Elements->Num());
				for (const TSharedPtr<FJsonValue>& Element : *Elements)
				{
					double Number = 0.0;
					if (!Element->TryGetNumber(Number)) { Problems |= EFrameProblem::BadMember; }
					Parameters.Add(static_cast<float>(Number));
				}
			}
			else if (Distortion) { NoteWrongType(Object, Key, Problems); }
		}
		// The pose needs all its components: absent or short is as bad as the wrong type. Read
		// with the Try... form, which logs nothing: GetArrayField would log a warning and an error
		// (LogJson) for every datagram without the member, at the stream's rate.
		else if constexpr (Fills == EJsonMember::Position)
		{
			if (Out.Position)
			{
				if (!Object.TryGetArrayField(Key, Elements)) { Elements = &NoElements(); }
				ReadElements(*Elements, std::array{&Out.Position->X, &Out.Position->Y, &Out.Position->Z}, Problems);
			}
		}
		else if constexpr (Fills == EJsonMember::Orientation)
		{
			if (Out.Orientation)
			{
				if (!Object.TryGetArrayField(Key, Elements)) { Elements = &NoElements(); }
				ReadElements(*Elements, std::array{&Out.Orientation->X, &Out.Orientation->Y, &Out.Orientation->Z, &Out.Orientation->W}, Problems);
			}
		}
		else if constexpr (Fills == EJsonMember::Property)
		{
			if (Out.Properties && static_cast<int32>(PropertyIndex) < Out.Properties->Num())
			{
				ReadFloat(Object, Key, (*Out.Properties)[static_cast<int32>(PropertyIndex)], Problems);
			}
		}
		else { static_assert(Fills == EJsonMember::SubjectName, "every kind of member has a reader"); }
	}

	// Each row's place among the section's properties (0 for rows that are none).
	template <std::size_t N>
	constexpr std::array<std::size_t, N> PropertyIndices(const std::array<FJsonMemberRow, N>& Members)
	{
		std::array<std::size_t, N> Indices{};
		std::size_t Next = 0;
		for (std::size_t I = 0; I < N; ++I) { Indices[I] = Members[I].Fills == EJsonMember::Property ? Next++ : 0; }
		return Indices;
	}

	// A key of the wire tables as engine text.
	FString KeyText(std::string_view Key)
	{
		const FUTF8ToTCHAR Converted(Key.data(), static_cast<int32>(Key.size()));
		FString Text;
		Text.Append(Converted.Get(), Converted.Length());
		return Text;
	}

	// Keys as engine text, made once.
	template <std::size_t N>
	std::array<FString, N> KeyTexts(const std::array<std::string_view, N>& Keys)
	{
		std::array<FString, N> Texts;
		for (std::size_t I = 0; I < N; ++I) { Texts[I] = KeyText(Keys[I]); }
		return Texts;
	}

	template <const auto& Members, typename FKeys, std::size_t... Row>
	void ReadRows(const FJsonObject& Object, const FKeys& Keys, FSectionValues& Out, std::index_sequence<Row...>)
	{
		constexpr auto Properties = PropertyIndices(Members);
		(ReadMember<Members[Row].Fills>(Object, Keys[Row], Properties[Row], Out), ...);
	}

	// Reads one section by its table, row by row in the order senders write them.
	template <const auto& Members>
	void ReadSection(const FJsonObject& Object, FSectionValues& Out)
	{
		static const auto Keys = KeyTexts(MemberKeys(Members));
		ReadRows<Members>(Object, Keys, Out, std::make_index_sequence<Members.size()>());
	}

	template <const auto& Members>
	TArray<FName> PropertyNames()
	{
		constexpr std::size_t Count = PropertyCount(Members);
		TArray<FName> Out;
		Out.Reserve(static_cast<int32>(Count));
		for (std::string_view Key : PropertyKeys<Count>(Members)) { Out.Add(FName(KeyText(Key))); }
		return Out;
	}

	void PublishEncoder(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		FLiveLinkFrameDataStruct FrameStruct(FLiveLinkCameraFrameData::StaticStruct());
		FLiveLinkCameraFrameData& Frame = *FrameStruct.Cast<FLiveLinkCameraFrameData>();
		FSectionValues Values(Memo);
		Values.LensReadings = &Frame;
		ReadSection<EncoderMembers>(Object, Values);

		const std::optional<FLiveLinkSubjectKey> FoundKey = MakeKey(Context, Values.Name, ESubjectKind::Encoders);
		if (!FoundKey || !FitsSubjectRole(Context, *FoundKey, ULiveLinkCameraRole::StaticClass())) { return; }
		++Context.Tally.Published;
		const FLiveLinkSubjectKey& Key = *FoundKey;
		PublishStaticOnce(Context, Key, ULiveLinkCameraRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkCameraStaticData::StaticStruct());
			SetLensReadingFlags(*Static.Cast<FLiveLinkCameraStaticData>());
			return Static;
		});
		if (Values.bHasTimecode) { Frame.MetaData.SceneTime = Values.SceneTime(); }
		ReportDecodedFrame(Context, Key, Frame.MetaData.SceneTime, Values.Problems, Values.Label());
		PushFrame(Context, Key, MoveTemp(FrameStruct));
	}

	void PublishDistortion(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		FLiveLinkFrameDataStruct FrameStruct(FLiveLinkLensFrameData::StaticStruct());
		FLiveLinkLensFrameData& Frame = *FrameStruct.Cast<FLiveLinkLensFrameData>();
		FSectionValues Values(Memo);
		Values.LensReadings = &Frame;
		Values.Distortion = &Frame;
		ReadSection<DistortionMembers>(Object, Values);
		Frame.ProjectionMode = ELiveLinkCameraProjectionMode::Perspective;

		const std::optional<FLiveLinkSubjectKey> FoundKey = MakeKey(Context, Values.Name, ESubjectKind::Lens);
		if (!FoundKey || !FitsSubjectRole(Context, *FoundKey, ULiveLinkLensRole::StaticClass())) { return; }
		++Context.Tally.Published;
		const FLiveLinkSubjectKey& Key = *FoundKey;
		PublishStaticOnce(Context, Key, ULiveLinkLensRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkLensStaticData::StaticStruct());
			FLiveLinkLensStaticData& Lens = *Static.Cast<FLiveLinkLensStaticData>();
			SetLensReadingFlags(Lens);
			Lens.LensModel = FName(TEXT("spherical"));
			return Static;
		});
		Frame.MetaData.SceneTime = Values.SceneTime();
		ReportDecodedFrame(Context, Key, Frame.MetaData.SceneTime, Values.Problems, Values.Label());
		PushFrame(Context, Key, MoveTemp(FrameStruct));
	}

	void PublishCameraTransform(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		FLiveLinkFrameDataStruct TransformStruct(FLiveLinkTransformFrameData::StaticStruct());
		FLiveLinkTransformFrameData& TransformFrame = *TransformStruct.Cast<FLiveLinkTransformFrameData>();
		FLiveLinkFrameDataStruct DataStruct(FLiveLinkBaseFrameData::StaticStruct());
		FLiveLinkBaseFrameData& DataFrame = *DataStruct.Cast<FLiveLinkBaseFrameData>();
		DataFrame.PropertyValues.SetNumZeroed(static_cast<int32>(PropertyCount(TransformMembers)));

		// Short, absent or non-array pose members leave the missing components at their defaults.
		FVector Translation = TransformFrame.Transform.GetTranslation();
		FQuat Rotation = TransformFrame.Transform.GetRotation();
		FSectionValues Values(Memo);
		Values.Position = &Translation;
		Values.Orientation = &Rotation;
		Values.Properties = &DataFrame.PropertyValues;
		ReadSection<TransformMembers>(Object, Values);
		TransformFrame.Transform.SetTranslation(Translation);
		TransformFrame.Transform.SetRotation(Rotation);

		// The pair is published together or not at all: room for both is asked with the first.
		const std::optional<FLiveLinkSubjectKey> FoundTransformKey = MakeKey(Context, Values.Name, ESubjectKind::Transform, 2);
		if (!FoundTransformKey) { return; }
		const std::optional<FLiveLinkSubjectKey> FoundDataKey = MakeKey(Context, Values.Name, ESubjectKind::Data);
		if (!FoundDataKey) { return; }
		if (!FitsSubjectRole(Context, *FoundTransformKey, ULiveLinkTransformRole::StaticClass())
			|| !FitsSubjectRole(Context, *FoundDataKey, ULiveLinkBasicRole::StaticClass()))
		{
			return;
		}
		++Context.Tally.Published;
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
			DataStatic.GetBaseData()->PropertyNames = PropertyNames<TransformMembers>();
			Context.Client.PushSubjectStaticData_AnyThread(TransformKey, ULiveLinkTransformRole::StaticClass(), MoveTemp(TransformStatic));
			Context.Client.PushSubjectStaticData_AnyThread(DataKey, ULiveLinkBasicRole::StaticClass(), MoveTemp(DataStatic));
			Context.PublishedSubjects.Add(TransformKey.SubjectName);
			NoteSubjectRole(Context, TransformKey, ULiveLinkTransformRole::StaticClass());
			NoteSubjectRole(Context, DataKey, ULiveLinkBasicRole::StaticClass());
		}

		// Both frames convert the same timecode (a malformed one warns for each).
		TransformFrame.MetaData.SceneTime = Values.SceneTime();
		DataFrame.MetaData.SceneTime = Values.SceneTime();
		ReportDecodedFrame(Context, TransformKey, TransformFrame.MetaData.SceneTime, Values.Problems, Values.Label());
		PushFrame(Context, TransformKey, MoveTemp(TransformStruct));
		ReportDecodedFrame(Context, DataKey, DataFrame.MetaData.SceneTime, Values.Problems, Values.Label());
		PushFrame(Context, DataKey, MoveTemp(DataStruct));
	}

	void PublishController(const FJsonObject& Object, FDecodeContext& Context, FSceneTimeMemo& Memo)
	{
		FLiveLinkFrameDataStruct FrameStruct(FLiveLinkBaseFrameData::StaticStruct());
		FLiveLinkBaseFrameData& Frame = *FrameStruct.Cast<FLiveLinkBaseFrameData>();
		Frame.PropertyValues.SetNumZeroed(static_cast<int32>(PropertyCount(ControllerMembers)));
		FSectionValues Values(Memo);
		Values.Properties = &Frame.PropertyValues;
		ReadSection<ControllerMembers>(Object, Values);

		const std::optional<FLiveLinkSubjectKey> FoundKey = MakeKey(Context, Values.Name, ESubjectKind::Controller);
		if (!FoundKey || !FitsSubjectRole(Context, *FoundKey, ULiveLinkBasicRole::StaticClass())) { return; }
		++Context.Tally.Published;
		const FLiveLinkSubjectKey& Key = *FoundKey;
		PublishStaticOnce(Context, Key, ULiveLinkBasicRole::StaticClass(), [] {
			FLiveLinkStaticDataStruct Static(FLiveLinkBaseStaticData::StaticStruct());
			Static.GetBaseData()->PropertyNames = PropertyNames<ControllerMembers>();
			return Static;
		});
		Frame.MetaData.SceneTime = Values.SceneTime();
		ReportDecodedFrame(Context, Key, Frame.MetaData.SceneTime, Values.Problems, Values.Label());
		PushFrame(Context, Key, MoveTemp(FrameStruct));
	}
}

EDatagramOutcome DecodeJsonDatagram(FString&& Text, FDecodeContext& Context)
{
	TSharedPtr<FJsonObject> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(MoveTemp(Text)), Root) || !Root) { return EDatagramOutcome::NotJson; }

	// Published in this fixed order whatever order the datagram has them in; a section that is
	// not an object is skipped.
	static const auto SectionKeys = KeyTexts(RootFields);
	const TSharedPtr<FJsonObject>* Section = nullptr;
	FSceneTimeMemo Memo;
	if (Root->TryGetObjectField(SectionKeys[RootField::Encoder], Section)) { PublishEncoder(**Section, Context, Memo); }
	if (Root->TryGetObjectField(SectionKeys[RootField::Distortion], Section)) { PublishDistortion(**Section, Context, Memo); }
	if (Root->TryGetObjectField(SectionKeys[RootField::CameraTransform], Section)) { PublishCameraTransform(**Section, Context, Memo); }
	if (Root->TryGetObjectField(SectionKeys[RootField::Controller], Section)) { PublishController(**Section, Context, Memo); }
	return EDatagramOutcome::Json;
}
