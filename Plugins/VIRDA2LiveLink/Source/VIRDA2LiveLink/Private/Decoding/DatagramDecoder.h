#pragma once
// Decoding of one datagram, callable without a socket: the source, offline decoding of
// captures, tests and fuzzing all go through DecodeDatagram.

#include "Containers/Array.h"
#include "Containers/ArrayView.h"
#include "Containers/UnrealString.h"
#include "Misc/QualifiedFrameTime.h"
#include "Templates/SubclassOf.h"
#include "Templates/UnrealTemplate.h"
#include "ILiveLinkClient.h"
#include "LiveLinkLensRole.h"
#include "LiveLinkLensTypes.h"
#include "Roles/LiveLinkBasicRole.h"
#include "Roles/LiveLinkCameraRole.h"
#include "Roles/LiveLinkCameraTypes.h"
#include "Roles/LiveLinkTransformRole.h"
#include "Roles/LiveLinkTransformTypes.h"
#include "Decoding/SubjectAdmission.h"
#include "Decoding/SubjectNameCache.h"
#include "LensRecordLayout.h"
#include "ILiveLinkSourceDiagnostics.h"

#include <array>
#include <optional>

class UHelvaneSubjectSettings;

// Told of every frame the decoder pushes, just before the push, with what was wrong in the
// section it came from (EFrameProblem). What is published does not depend on it.
class IDecodedFrameSink
{
public:
	virtual void OnFrameDecoded(const FName& Subject, const FQualifiedFrameTime& SceneTime, uint8 Problems, const FFrameLabel& Label) = 0;

protected:
	~IDecodedFrameSink() = default;
};

// What became of one datagram, for the statistics a stage engineer reads: decoded (it published
// something, or was a JSON object with nothing to publish) or dropped for one reason, never both.
enum class EDatagramOutcome : uint8
{
	Json,            // a JSON object: a section was published, or none was there to publish
	NotJson,         // no lens marker, and not one JSON object: dropped
	LensRecord,      // a lens record, published
	ShortLensRecord, // a lens marker, but fewer fields than a record has: dropped
	NameTooLong,     // nothing published; the first subject refused had a name too long
	TooManySubjects, // nothing published; the first subject refused was new to a full table
	RoleClash,       // nothing published; the first subject refused is published under another role
};

// The reason a datagram with this outcome was dropped; none when it was decoded.
std::optional<EDropReason> DropReasonOf(EDatagramOutcome Outcome);

// What the subjects of one datagram came to. A datagram that published something is decoded and
// its refused sections are counted apart; one that published nothing is dropped under its first
// refusal's reason.
struct FSectionTally
{
	int32 Published = 0; // sections published (the transform pair is one)
	std::array<int32, DropReasonCount> Refused{};
	std::optional<EDropReason> FirstRefusal;

	void Refuse(EDropReason Reason)
	{
		++Refused[static_cast<std::size_t>(Reason)];
		if (!FirstRefusal) { FirstRefusal = Reason; }
	}
};

// Everything the decoder reads and writes besides the datagram itself.
struct FDecodeContext
{
	ILiveLinkClient& Client;
	FGuid SourceGuid;
	// The lens path's sensor; nullptr means the settings class's defaults.
	const UHelvaneSubjectSettings* Settings = nullptr;
	// Names whose static data this source has pushed.
	TSet<FName>& PublishedSubjects;
	// Names this decoder made before; nullptr makes every name afresh.
	FSubjectNameCache* SubjectNames = nullptr;
	// The source's bound on its subjects; nullptr bounds only the length of names.
	FSubjectAdmission* Admission = nullptr;
	// Told of every frame; nullptr tells nobody.
	IDecodedFrameSink* Frames = nullptr;
	// Filled by DecodeDatagram for the datagram it decodes.
	FSectionTally Tally{};
	// When the datagram is decoded (FPlatformTime seconds), for the subject bound.
	double Now = 0.0;
	// When the receiver read the datagram (FPlatformTime seconds): every frame of it carries this
	// as its world time. Unset, a frame keeps the time it was made at (decoding without a socket).
	std::optional<double> ArrivalTime{};
};

inline void ReportDecodedFrame(
	FDecodeContext& Context, const FLiveLinkSubjectKey& Key, const FQualifiedFrameTime& SceneTime, uint8 Problems, const FFrameLabel& Label = {})
{
	if (Context.Frames) { Context.Frames->OnFrameDecoded(Key.SubjectName, SceneTime, Problems, Label); }
}

// The name for a subject's text, or none when the subject must not be published: a name longer
// than a name can be, or a new subject beyond the source's bound (Room as in FSubjectAdmission).
// A refusal goes into the context's tally.
std::optional<FName> AdmitSubjectName(FDecodeContext& Context, const FString& Text, int32 Room = 1);
// The same for a name made before (from the name cache): false when the subject is refused.
bool AdmitKnownSubject(FDecodeContext& Context, FName Name, int32 Room = 1);

// One character per byte, the byte's value as character code; with bOutHasMarker, whether the
// lens-record marker is among the bytes, found in the same pass.
FString WidenDatagram(TConstArrayView<uint8> Bytes, bool* bOutHasMarker = nullptr);

EDatagramOutcome DecodeDatagram(TConstArrayView<uint8> Bytes, FDecodeContext& Context);

// The flags of every subject that carries lens readings (encoder, lens record, distortion):
// focal length, aperture and focus distance supported, nothing else.
inline void SetLensReadingFlags(FLiveLinkCameraStaticData& Static)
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

// Whether the subject may take a frame of Role: false (refused, and counted) when this source
// publishes it under another role, as when a lens record names a camera's transform subject. The
// client would refuse the frame anyway; the subject keeps its role and its frames.
bool FitsSubjectRole(FDecodeContext& Context, const FLiveLinkSubjectKey& Key, TSubclassOf<ULiveLinkRole> Role);

// Notes the role a subject is published under, for FitsSubjectRole.
void NoteSubjectRole(FDecodeContext& Context, const FLiveLinkSubjectKey& Key, TSubclassOf<ULiveLinkRole> Role);

// Pushes a frame, stamped with its datagram's arrival when the context knows it: frames decoded
// together on the game thread keep the moments their datagrams came in.
inline void PushFrame(FDecodeContext& Context, const FLiveLinkSubjectKey& Key, FLiveLinkFrameDataStruct&& Frame)
{
	if (Context.ArrivalTime) { Frame.GetBaseData()->WorldTime = FLiveLinkWorldTime(*Context.ArrivalTime); }
	Context.Client.PushSubjectFrameData_AnyThread(Key, MoveTemp(Frame));
}

// The publish-once rule: pushes static data made by MakeStatic only when the subject's name is
// not yet published, then records the name.
template <typename FMakeStatic>
void PublishStaticOnce(FDecodeContext& Context, const FLiveLinkSubjectKey& Key, TSubclassOf<ULiveLinkRole> Role, FMakeStatic&& MakeStatic)
{
	if (Context.PublishedSubjects.Contains(Key.SubjectName)) { return; }
	Context.Client.PushSubjectStaticData_AnyThread(Key, Role, MakeStatic());
	Context.PublishedSubjects.Add(Key.SubjectName);
	NoteSubjectRole(Context, Key, Role);
}
