#include "Receiving/VIRDA2LiveLinkSource.h"

#include "Editor/HelvaneSubjectSettings.h"
#include "Receiving/VIRDA2ReceiveChannel.h"

#include "ILiveLinkClient.h"
#include "HAL/PlatformTime.h"

#include <utility>

namespace
{
	// Hands the decoder's frames to the host's observer with the arrival of their datagram.
	class FFrameReporter final : public IDecodedFrameSink
	{
	public:
		FFrameReporter(const ILiveLinkSourceDiagnostics::FFrameObserver& InObserver, std::chrono::system_clock::time_point InArrival,
			std::chrono::steady_clock::time_point InArrivalSteady)
			: Observer(InObserver), Arrival(InArrival), ArrivalSteady(InArrivalSteady)
		{}
		void OnFrameDecoded(const FName& Subject, const FQualifiedFrameTime& SceneTime, uint8 Problems, const FFrameLabel& Label) override
		{
			Observer(FFrameReport{Subject, Arrival, ArrivalSteady, SceneTime, Problems, Label});
		}

	private:
		const ILiveLinkSourceDiagnostics::FFrameObserver& Observer;
		std::chrono::system_clock::time_point Arrival;
		std::chrono::steady_clock::time_point ArrivalSteady;
	};
}

void FVIRDA2LiveLinkSource::ProcessPendingDatagram(FPendingDatagram& Datagram)
{
	NoteSender(Datagram.Sender.Address, Datagram.ArrivalSteady);
	LastDatagramTime = Datagram.ArrivalSteady;
	LastSender = Datagram.Sender;
	DecodingArrival = Datagram.Arrival;
	DecodingArrivalSteady = Datagram.ArrivalSteady;
	DecodingArrivalTime = Datagram.ArrivalTime;
	FDatagramBytes Previous = std::move(LastDatagram);
	LastDatagram = Datagram.Bytes;
	if (DatagramObserver) { DatagramObserver(*Datagram.Bytes, Datagram.Sender, Datagram.Arrival); }
	HandleReceivedData(std::move(Datagram.Bytes));
	DecodingArrivalTime.reset();
	Datagram.Bytes = std::move(Previous);
}

void FVIRDA2LiveLinkSource::InjectDatagram(const TArray<uint8>& Bytes, const FIPv4Endpoint& Sender, std::chrono::system_clock::time_point Arrival)
{
	// The receiver's own rule: an empty datagram carries nothing and is not counted.
	if (Bytes.IsEmpty()) { return; }
	Received.fetch_add(1, std::memory_order_relaxed);
	FPendingDatagram Datagram{
		MakeShared<TArray<uint8>, ESPMode::ThreadSafe>(Bytes), Sender, Arrival, std::chrono::steady_clock::now(), FPlatformTime::Seconds()};
	ProcessPendingDatagram(Datagram);
}

void FVIRDA2LiveLinkSource::HandleReceivedData(TSharedPtr<TArray<uint8>, ESPMode::ThreadSafe> ReceivedData)
{
	if (!ReceivedData) { return; }
	// The decoder needs the client and the GUID that ReceiveClient brings.
	if (!Client)
	{
		CountDrop(EDropReason::BeforeClient);
		LastVerdict = FLastVerdict{true, true};
		return;
	}
	FDecodeContext Context{*Client, SourceGuid, SavedSourceSettings, PublishedSubjects, &SubjectNames, &SubjectAdmission};
	FFrameReporter Reporter(FrameObserver, DecodingArrival, DecodingArrivalSteady);
	if (FrameObserver) { Context.Frames = &Reporter; }
	Context.ArrivalTime = DecodingArrivalTime;
	const EDatagramOutcome Outcome = DecodeDatagram(TConstArrayView<uint8>(*ReceivedData), Context);
	// Each datagram lands in exactly one count: decoded as JSON, as a lens record, or dropped.
	if (const std::optional<EDropReason> Dropped = DropReasonOf(Outcome)) { CountDrop(*Dropped); }
	else if (Outcome == EDatagramOutcome::LensRecord) { ++DecodedLensRecords; }
	else { ++DecodedJson; }
	FLastVerdict Verdict{true, false, Outcome};
	// The refused sections of a decoded datagram are counted apart; a dropped one's are its drop.
	if (!DropReasonOf(Outcome))
	{
		for (std::size_t Index = 0; Index < DropReasonCount; ++Index) { RefusedSections[Index] += static_cast<uint64>(Context.Tally.Refused[Index]); }
		Verdict.NameTooLong = static_cast<uint64>(Context.Tally.Refused[static_cast<std::size_t>(EDropReason::NameTooLong)]);
		Verdict.TooManySubjects = static_cast<uint64>(Context.Tally.Refused[static_cast<std::size_t>(EDropReason::TooManySubjects)]);
		Verdict.RoleClash = static_cast<uint64>(Context.Tally.Refused[static_cast<std::size_t>(EDropReason::RoleClash)]);
	}
	// Kept as numbers: it is put in words only when the diagnostics are asked for.
	LastVerdict = Verdict;
}
