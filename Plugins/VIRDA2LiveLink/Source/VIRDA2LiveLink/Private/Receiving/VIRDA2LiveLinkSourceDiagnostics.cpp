#include "Receiving/VIRDA2LiveLinkSource.h"

#include "Editor/VIRDA2LiveLinkModule.h"
#include "Receiving/VIRDA2ReceiveChannel.h"

#include "HAL/PlatformTime.h"

#include <algorithm>

namespace
{
	// Senders remembered as recent, at most; the least recently heard make room.
	constexpr std::size_t MaxRecentSenders = 64;
}

void FVIRDA2LiveLinkSource::NoteSender(const FIPv4Address& Sender, std::chrono::steady_clock::time_point When)
{
	// The usual case: the one sender heard just before.
	if (!RecentSenders.IsEmpty() && RecentSenders.Last().Address == Sender)
	{
		RecentSenders.Last().LastHeard = std::max(RecentSenders.Last().LastHeard, When);
		return;
	}
	const int32 Found = RecentSenders.IndexOfByPredicate([&Sender](const FRecentSender& Known) { return Known.Address == Sender; });
	const bool bWasRecent = Found != INDEX_NONE && When - RecentSenders[Found].LastHeard < RecentSenderWindow;
	if (Found != INDEX_NONE) { RecentSenders.RemoveAt(Found); }
	if (!bWasRecent)
	{
		++SendersSinceWarning;
		const FRecentSender* Other = RecentSenders.FindByPredicate([&When](const FRecentSender& Known) { return When - Known.LastHeard < RecentSenderWindow; });
		// Two trackers on one endpoint mix their subjects; almost always a mistake on a stage. Said at
		// most once a minute, with how many began sending, so addresses that keep changing (more than
		// the table remembers) make one line, not one per datagram.
		if (Other && (!LastSecondSenderWarning || When - *LastSecondSenderWarning >= SecondSenderWarningInterval))
		{
			UE_LOG(ModuleLog, Warning,
				TEXT("a second sender, %s, sends to %s while %s does too: their subjects mix (%llu senders heard %s; said at most once a minute)"),
				*Sender.ToString(), *DeviceEndpoint.ToString(), *Other->Address.ToString(), static_cast<unsigned long long>(SendersSinceWarning),
				LastSecondSenderWarning ? TEXT("since the last such warning") : TEXT("since the source started"));
			LastSecondSenderWarning = When;
			SendersSinceWarning = 0;
		}
	}
	if (RecentSenders.Num() >= static_cast<int32>(MaxRecentSenders)) { RecentSenders.RemoveAt(0); }
	// Kept in the order last heard: the most recent at the back.
	RecentSenders.Add(FRecentSender{Sender, When});
}

FString FVIRDA2LiveLinkSource::FLastVerdict::Describe() const
{
	if (!bSeen) { return FString(); }
	const auto Dropped = [](EDropReason Reason) {
		// The verdict's "%d" is filled in here: a format must be a literal, not text from a table.
		const FString Verdict = FString(UTF8_TO_TCHAR(DropReasons[static_cast<std::size_t>(Reason)].Verdict))
									.Replace(TEXT("%d"), *FString::Printf(TEXT("%d"), LensRecordFieldCount), ESearchCase::CaseSensitive);
		return FString::Printf(TEXT("dropped: %s"), *Verdict);
	};
	if (bBeforeClient) { return Dropped(EDropReason::BeforeClient); }
	if (const std::optional<EDropReason> Reason = DropReasonOf(Outcome)) { return Dropped(*Reason); }
	FString Text = Outcome == EDatagramOutcome::LensRecord ? TEXT("decoded as a lens record") : TEXT("decoded as a JSON object");
	// Sections are refused one by one while the rest of the datagram is published.
	const auto AddRefused = [&Text](uint64 Refused, EDropReason Reason) {
		if (Refused)
		{
			Text += FString::Printf(TEXT("; %llu %s dropped: %s"), static_cast<unsigned long long>(Refused), Refused == 1 ? TEXT("subject") : TEXT("subjects"),
				UTF8_TO_TCHAR(DropReasons[static_cast<std::size_t>(Reason)].Words));
		}
	};
	AddRefused(NameTooLong, EDropReason::NameTooLong);
	AddRefused(TooManySubjects, EDropReason::TooManySubjects);
	AddRefused(RoleClash, EDropReason::RoleClash);
	return Text;
}

FLiveLinkSourceDiagnostics FVIRDA2LiveLinkSource::GetDiagnostics() const
{
	FLiveLinkSourceDiagnostics Diagnostics;
	Diagnostics.Received = Received.load(std::memory_order_relaxed);
	Diagnostics.DecodedJson = DecodedJson;
	Diagnostics.DecodedLensRecords = DecodedLensRecords;
	for (std::size_t Index = 0; Index < DropReasonCount; ++Index) { Diagnostics.Dropped[Index] = Drops[Index].load(std::memory_order_relaxed); }
	// Counted where it happens rather than by the source.
	Diagnostics.DroppedBy(EDropReason::QueueOverflow) = Channel->Inbox.GetDroppedCount();
	Diagnostics.RefusedSections = RefusedSections;
	Diagnostics.bSubjectTableFull = SubjectAdmission.IsFull(FPlatformTime::Seconds());
	const auto Now = std::chrono::steady_clock::now();
	Diagnostics.RecentSenders = static_cast<uint32>(
		std::count_if(RecentSenders.begin(), RecentSenders.end(), [&Now](const FRecentSender& Known) { return Now - Known.LastHeard < RecentSenderWindow; }));
	Diagnostics.GroupInterface = GroupInterface;
	Diagnostics.LastDatagramTime = LastDatagramTime;
	Diagnostics.LastSender = LastSender ? LastSender->ToString() : FString();
	Diagnostics.LastOutcome = LastVerdict.Describe();
	Diagnostics.ReceiveBufferBytes = ReceiveBufferBytes;
	RefusedSenders.Describe(Diagnostics);
	return Diagnostics;
}

std::size_t FVIRDA2LiveLinkSource::GetPendingDatagramCount() const { return Channel->Inbox.Num(); }

std::size_t FVIRDA2LiveLinkSource::GetPendingDatagramBytes() const { return Channel->Inbox.NumBytes(); }
