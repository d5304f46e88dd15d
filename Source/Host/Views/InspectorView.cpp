// The inspector screen: keys, which datagram it holds, and drawing it.
#include "Host/Views/InspectorView.h"

#include "Host/Editor/EditorHost.h"
#include "Host/Views/TerminalDrawing.h"

#include "ILiveLinkSourceDiagnostics.h"
#include "StandIn/TextConversion.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

EScreenKey FInspectorView::HandleKey(int Key, std::size_t& SelectedSource, std::size_t Count)
{
	const int Page = std::max(1, LINES / 2);
	switch (Key)
	{
	case KeyEscape:
	case 'i':
	case 'I': return EScreenKey::Back;
	case 'q':
	case 'Q': return EScreenKey::Quit;
	case 'f':
	case 'F': bInspectorFrozen = !bInspectorFrozen; break;
	case KEY_UP: InspectorScroll = std::max(0, InspectorScroll - 1); break;
	case KEY_DOWN: ++InspectorScroll; break;
	case KEY_PPAGE: InspectorScroll = std::max(0, InspectorScroll - Page); break;
	case KEY_NPAGE: InspectorScroll += Page; break;
	case KEY_HOME: InspectorScroll = 0; break;
	case KeyTab:
	case KEY_RIGHT:
	case KEY_LEFT:
		// Another source: its own last datagram, from the top.
		if (Count > 1)
		{
			SelectedSource = (SelectedSource + (Key == KEY_LEFT ? Count - 1 : 1)) % Count;
			InspectorScroll = 0;
			bInspectorFrozen = false;
		}
		break;
	default: break;
	}
	return EScreenKey::Stay;
}

// The datagram shown: the source's latest, or the one held while frozen, and the last one of
// the other kind under it.
void FInspectorView::RefreshInspected(const FHostedSource& Hosted, const FLastDatagrams& Kept)
{
	TSharedPtr<const TArray<uint8>> Latest;
	if (const auto* Diagnostics = dynamic_cast<const ILiveLinkSourceDiagnostics*>(Hosted.Source.Get())) { Latest = Diagnostics->GetLastDatagram(); }
	if (InspectedSource != Hosted.Guid)
	{
		InspectedSource = Hosted.Guid;
		Inspected.Reset();
		InspectedOther.Reset();
		Inspection.reset();
	}
	if (bInspectorFrozen && Inspection) { return; }
	auto View = [](const TArray<uint8>& Bytes) { return std::span<const uint8>(Bytes.GetData(), static_cast<std::size_t>(Bytes.Num())); };
	const EDatagramKind OtherKind =
		Latest && ClassifyDatagram(TConstArrayView<uint8>(*Latest)) == EDatagramKind::LensRecord ? EDatagramKind::JsonCandidate : EDatagramKind::LensRecord;
	const FLastDatagrams::FKept* Other = Latest ? Kept.Find(Hosted.Guid, OtherKind) : nullptr;
	const TSharedPtr<const TArray<uint8>> OtherBytes = Other ? Other->Bytes : TSharedPtr<const TArray<uint8>>();
	if (Latest == Inspected && OtherBytes == InspectedOther && Inspection) { return; }
	Inspected = Latest;
	InspectedOther = OtherBytes;
	Inspection = Inspected ? InspectDatagram(View(*Inspected), VerdictOf(Hosted)) : FDatagramInspection{"no datagram yet", {}, {}};
	if (Inspected) { InspectedSender = SenderOf(Hosted); }
	AddUnits(Inspection->Lines, Inspection->Units);
	if (Other)
	{
		FDatagramInspection Earlier = InspectDatagram(View(*Other->Bytes), Other->Verdict);
		Inspection->Lines.push_back("");
		Inspection->Lines.push_back(fmt::format(
			"Before it, the last {} from {}: {}", OtherKind == EDatagramKind::LensRecord ? "lens record" : "JSON datagram", Other->Sender, Earlier.Summary));
		Inspection->Lines.insert(Inspection->Lines.end(), Earlier.Lines.begin(), Earlier.Lines.end());
		AddUnits(Inspection->Lines, Earlier.Units);
	}
}

void FInspectorView::AddUnits(std::vector<std::string>& Lines, const std::vector<std::string>& Units)
{
	if (Units.empty()) { return; }
	Lines.push_back("Units:");
	for (const std::string& Unit : Units) { Lines.push_back("  " + Unit); }
}

// What the decoder made of the source's last datagram, in its own words.
std::string FInspectorView::VerdictOf(const FHostedSource& Hosted)
{
	const auto* Diagnostics = dynamic_cast<const ILiveLinkSourceDiagnostics*>(Hosted.Source.Get());
	return Diagnostics ? StandInText::ToUtf8(Diagnostics->GetDiagnostics().LastOutcome) : std::string();
}

std::string FInspectorView::SenderOf(const FHostedSource& Hosted)
{
	const auto* Diagnostics = dynamic_cast<const ILiveLinkSourceDiagnostics*>(Hosted.Source.Get());
	return Diagnostics ? StandInText::ToUtf8(Diagnostics->GetDiagnostics().LastSender) : std::string();
}

void FInspectorView::Draw(int& Row, const FHostedSource& Hosted, std::size_t SelectedSource, const FLastDatagrams& Kept)
{
	RefreshInspected(Hosted, Kept);
	Put(Row++, 0, COLS,
		fmt::format("Last datagram of source {} ({}){}{}", SelectedSource + 1, StandInText::ToUtf8(Hosted.ConnectionString),
			InspectedSender.empty() || !Inspected ? "" : ", from " + InspectedSender, bInspectorFrozen ? "  [frozen]" : "  [following]"),
		A_BOLD);
	Put(Row++, 0, COLS, Inspection->Summary, A_UNDERLINE);
	const int Rows = std::max(1, LINES - Row - 1);
	const int Total = static_cast<int>(Inspection->Lines.size());
	InspectorScroll = std::clamp(InspectorScroll, 0, std::max(0, Total - Rows));
	for (int I = 0; I < Rows && InspectorScroll + I < Total; ++I) { Put(Row++, 2, COLS - 2, Inspection->Lines[static_cast<std::size_t>(InspectorScroll + I)]); }
	if (Total > Rows) { Put(LINES - 1, 0, COLS, fmt::format("lines {}-{} of {}", InspectorScroll + 1, std::min(Total, InspectorScroll + Rows), Total), A_DIM); }
}
