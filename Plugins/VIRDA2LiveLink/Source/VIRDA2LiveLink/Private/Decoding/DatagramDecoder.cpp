#include "Decoding/DatagramDecoder.h"

#include "Decoding/JsonDatagram.h"
#include "Decoding/LensRecord.h"
#include "Templates/UnrealTemplate.h"
#include "HAL/PlatformTime.h"

#include <cstring>

namespace
{
	// Widens Count bytes into Out and tells whether the marker is among them. Blocks of 16 through
	// local arrays: a fixed trip count and no aliasing doubt, so the compiler widens and compares
	// each block with vector instructions even at -O2.
	bool WidenBytes(const uint8* In, std::size_t Count, TCHAR* Out)
	{
		uint8 Seen[16] = {}; // per lane, all ones once a marker went by: folded once, at the end
		std::size_t I = 0;
		for (; I + 16 <= Count; I += 16)
		{
			uint8 Block[16];
			TCHAR Wide[16];
			std::memcpy(Block, In + I, sizeof(Block));
			for (int K = 0; K < 16; ++K) { Wide[K] = Block[K]; }
			std::memcpy(Out + I, Wide, sizeof(Wide));
			for (int K = 0; K < 16; ++K) { Seen[K] |= static_cast<uint8>(-static_cast<int>(Block[K] == LensRecordMarker)); }
		}
		uint8 Marker = 0;
		for (; I < Count; ++I)
		{
			Out[I] = In[I];
			Marker |= In[I] == LensRecordMarker;
		}
		for (const uint8 Lane : Seen) { Marker |= Lane; }
		return Marker != 0;
	}
}

FString WidenDatagram(TConstArrayView<uint8> Bytes, bool* bOutHasMarker)
{
	// The usual datagram is widened on the stack and copied into the text once.
	constexpr int32 LocalCount = 2048;
	TCHAR Local[LocalCount];
	TArray<TCHAR> Large;
	TCHAR* Units = Local;
	if (Bytes.Num() > LocalCount)
	{
		Large.SetNumUninitialized(Bytes.Num());
		Units = Large.GetData();
	}
	const bool bHasMarker = WidenBytes(Bytes.GetData(), static_cast<std::size_t>(Bytes.Num()), Units);
	if (bOutHasMarker) { *bOutHasMarker = bHasMarker; }
	// Appended rather than constructed from a pointer and a count: that constructor is deprecated
	// from 5.4 on, Append is not.
	FString Text;
	Text.Append(Units, Bytes.Num());
	return Text;
}

std::optional<EDropReason> DropReasonOf(EDatagramOutcome Outcome)
{
	switch (Outcome)
	{
	case EDatagramOutcome::Json:
	case EDatagramOutcome::LensRecord: return std::nullopt;
	case EDatagramOutcome::NotJson: return EDropReason::NotJson;
	case EDatagramOutcome::ShortLensRecord: return EDropReason::ShortLensRecord;
	case EDatagramOutcome::NameTooLong: return EDropReason::NameTooLong;
	case EDatagramOutcome::TooManySubjects: return EDropReason::TooManySubjects;
	case EDatagramOutcome::RoleClash: return EDropReason::RoleClash;
	}
	return std::nullopt;
}

namespace
{
	EDropReason ReasonOf(FSubjectAdmission::EVerdict Verdict)
	{
		return Verdict == FSubjectAdmission::EVerdict::NameTooLong ? EDropReason::NameTooLong : EDropReason::TooManySubjects;
	}

	// A subject that gave its place is gone for the client too, or the client would keep every
	// name a sender ever invented.
	void ForgetReplacedSubjects(FDecodeContext& Context)
	{
		if (Context.Admission->GetForgotten().IsEmpty()) { return; }
		for (const FName& Name : Context.Admission->GetForgotten()) { Context.Client.RemoveSubject_AnyThread(FLiveLinkSubjectKey(Context.SourceGuid, Name)); }
		Context.Admission->ClearForgotten();
	}

	// A datagram that parsed, published nothing and refused something is dropped for that.
	EDatagramOutcome Settle(EDatagramOutcome Parsed, const FSectionTally& Tally)
	{
		if (Tally.Published > 0 || !Tally.FirstRefusal) { return Parsed; }
		switch (*Tally.FirstRefusal)
		{
		case EDropReason::NameTooLong: return EDatagramOutcome::NameTooLong;
		case EDropReason::RoleClash: return EDatagramOutcome::RoleClash;
		default: return EDatagramOutcome::TooManySubjects;
		}
	}
}

std::optional<FName> AdmitSubjectName(FDecodeContext& Context, const FString& Text, int32 Room)
{
	if (Context.Admission)
	{
		FName Name;
		const FSubjectAdmission::EVerdict Verdict = Context.Admission->Admit(Text, Room, Context.Now, Context.PublishedSubjects, Name);
		ForgetReplacedSubjects(Context);
		if (Verdict == FSubjectAdmission::EVerdict::Admitted) { return Name; }
		Context.Tally.Refuse(ReasonOf(Verdict));
		return std::nullopt;
	}
	if (Text.Len() > MaxSubjectNameLength)
	{
		Context.Tally.Refuse(EDropReason::NameTooLong);
		return std::nullopt;
	}
	return FName(Text);
}

bool AdmitKnownSubject(FDecodeContext& Context, FName Name, int32 Room)
{
	if (!Context.Admission) { return true; }
	const FSubjectAdmission::EVerdict Verdict = Context.Admission->AdmitName(Name, Room, Context.Now, Context.PublishedSubjects);
	ForgetReplacedSubjects(Context);
	if (Verdict == FSubjectAdmission::EVerdict::Admitted) { return true; }
	Context.Tally.Refuse(ReasonOf(Verdict));
	return false;
}

bool FitsSubjectRole(FDecodeContext& Context, const FLiveLinkSubjectKey& Key, TSubclassOf<ULiveLinkRole> Role)
{
	if (!Context.Admission) { return true; }
	const UClass* Published = Context.Admission->GetRole(Key.SubjectName.Name);
	if (!Published || Published == Role.Get()) { return true; }
	Context.Tally.Refuse(EDropReason::RoleClash);
	return false;
}

void NoteSubjectRole(FDecodeContext& Context, const FLiveLinkSubjectKey& Key, TSubclassOf<ULiveLinkRole> Role)
{
	if (Context.Admission) { Context.Admission->SetRole(Key.SubjectName.Name, Role.Get()); }
}

EDatagramOutcome DecodeDatagram(TConstArrayView<uint8> Bytes, FDecodeContext& Context)
{
	Context.Tally = FSectionTally();
	// Read once a datagram, and only where subjects are bounded.
	if (Context.Admission) { Context.Now = FPlatformTime::Seconds(); }
	// One pass gives the text (one character per byte) and the path.
	bool bLensRecord = false;
	FString Text = WidenDatagram(Bytes, &bLensRecord);
	if (!bLensRecord) { return Settle(DecodeJsonDatagram(MoveTemp(Text), Context), Context.Tally); }
	const std::optional<FLensRecord> Record = ParseLensRecord(Text);
	if (!Record) { return EDatagramOutcome::ShortLensRecord; }
	PublishLensRecord(*Record, Context);
	return Settle(EDatagramOutcome::LensRecord, Context.Tally);
}
