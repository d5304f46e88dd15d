#include "Host/Views/LastDatagrams.h"

#include "Host/Editor/EditorHost.h"

#include "ILiveLinkSourceDiagnostics.h"
#include "StandIn/TextConversion.h"

#include <span>

namespace
{
	std::size_t Slot(EDatagramKind Kind) { return Kind == EDatagramKind::LensRecord ? 0 : 1; }
}

FLastDatagrams::~FLastDatagrams() { StopAll(); }

void FLastDatagrams::Watch(FHostedSource& Hosted)
{
	auto* Diagnostics = dynamic_cast<ILiveLinkSourceDiagnostics*>(Hosted.Source.Get());
	if (!Diagnostics || Sources.contains(Hosted.Guid)) { return; }
	FPerSource& Entry = Sources[Hosted.Guid];
	Entry.Hosted = &Hosted;
	const FGuid Guid = Hosted.Guid;
	// Runs on the game thread, before the datagram is decoded: the previous one has been, so its
	// verdict is the source's last word now.
	Diagnostics->SetDatagramObserver([this, Guid, Diagnostics](const TArray<uint8>& Bytes, const FIPv4Endpoint& Sender, std::chrono::system_clock::time_point) {
		const auto Found = Sources.find(Guid);
		if (Found == Sources.end() || Bytes.IsEmpty()) { return; }
		std::array<FKept, 2>& Kinds = Found->second.Kinds;
		for (FKept& Kept : Kinds)
		{
			if (Kept.bLatest)
			{
				Kept.Verdict = StandInText::ToUtf8(Diagnostics->GetDiagnostics().LastOutcome);
				Kept.bLatest = false;
			}
		}
		FKept& Kept = Kinds[Slot(ClassifyDatagram(TConstArrayView<uint8>(Bytes)))];
		Kept.Bytes = MakeShared<const TArray<uint8>>(Bytes);
		Kept.Sender = StandInText::ToUtf8(Sender.ToString());
		Kept.Verdict.clear();
		Kept.bLatest = true;
	});
}

void FLastDatagrams::Forget(const FGuid& Source) { Sources.erase(Source); }

void FLastDatagrams::StopAll()
{
	for (auto& [Guid, Entry] : Sources)
	{
		if (auto* Diagnostics = dynamic_cast<ILiveLinkSourceDiagnostics*>(Entry.Hosted->Source.Get())) { Diagnostics->SetDatagramObserver({}); }
	}
	Sources.clear();
}

const FLastDatagrams::FKept* FLastDatagrams::Find(const FGuid& Source, EDatagramKind Kind) const
{
	const auto Found = Sources.find(Source);
	if (Found == Sources.end()) { return nullptr; }
	const FKept& Kept = Found->second.Kinds[Slot(Kind)];
	return Kept.Bytes ? &Kept : nullptr;
}
