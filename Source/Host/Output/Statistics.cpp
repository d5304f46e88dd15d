#include "Host/Output/Statistics.h"

#include "Host/Health/HealthText.h"
#include "Host/Output/JsonLines.h"
#include "Host/Output/RefusedSenders.h"
#include "Host/Output/SafeText.h"
#include "Host/Output/SubjectSummary.h"

#include "StandIn/LocalAdapters.h"
#include "StandIn/TextConversion.h"

#include <fmt/format.h>

#include <algorithm>

namespace
{
	double SecondsBetween(std::chrono::steady_clock::time_point Earlier, std::chrono::steady_clock::time_point Later)
	{
		// A time taken just after Now reads as "just now", not as a negative age.
		return std::max(0.0, std::chrono::duration<double>(Later - Earlier).count());
	}
}

FSourceStatistics CollectSourceStatistics(const FHostedSource& Hosted, std::chrono::steady_clock::time_point Now)
{
	FSourceStatistics Out;
	Out.Connection = StandInText::ToUtf8(Hosted.ConnectionString);
	Out.Status = StandInText::ToUtf8(Hosted.Source->GetSourceStatus().ToString());
	if (const auto* Diagnostics = dynamic_cast<const ILiveLinkSourceDiagnostics*>(Hosted.Source.Get()))
	{
		Out.Counts = Diagnostics->GetDiagnostics();
		if (Out.Counts->LastDatagramTime) { Out.LastDatagramAge = SecondsBetween(*Out.Counts->LastDatagramTime, Now); }
	}
	return Out;
}

FSubjectStatistics SubjectStatisticsOf(const FEditorHost& Host, const FLiveLinkSubjectRecord& Subject, std::chrono::steady_clock::time_point Now)
{
	FSubjectStatistics S;
	S.Name = StandInText::ToUtf8(Subject.Key.SubjectName.ToString());
	S.Role = RoleDisplayName(Subject.Role);
	S.Frames = Subject.FramesReceived;
	S.Rate = Host.GetFrameRate(Subject.Key);
	if (const auto Last = Host.GetLastFrameTime(Subject.Key)) { S.LastFrameAge = SecondsBetween(*Last, Now); }
	// A subject known only from its static data has never sent a frame: stale as well.
	S.bStale = !S.LastFrameAge || *S.LastFrameAge >= std::chrono::duration<double>(SubjectStaleAfter).count();
	S.Health = Host.GetHealth().Figures(Subject.Key, Now);
	return S;
}

std::vector<FSubjectStatistics> CollectSubjectStatistics(const FEditorHost& Host, const FGuid& Source, std::chrono::steady_clock::time_point Now)
{
	std::vector<FSubjectStatistics> Out;
	for (const FLiveLinkSubjectRecord* Subject : Host.GetClient().GetSubjects())
	{
		if (Subject->Key.Source == Source) { Out.push_back(SubjectStatisticsOf(Host, *Subject, Now)); }
	}
	return Out;
}

std::string DescribeCard(const FIPv4Address& Address)
{
	const std::optional<FLocalAdapter> Adapter = FindLocalAdapterByAddress(Address);
	return Adapter ? fmt::format("{} ({})", SafeText(Adapter->Name, 32), StandInText::ToUtf8(Address.ToString())) : StandInText::ToUtf8(Address.ToString());
}

std::string FormatSendersAndCard(const FLiveLinkSourceDiagnostics& Counts)
{
	return fmt::format("senders {} in 5 s{}", Counts.RecentSenders, Counts.GroupInterface ? ", card " + DescribeCard(*Counts.GroupInterface) : std::string());
}

std::string FormatAge(const std::optional<double>& Seconds)
{
	if (!Seconds) { return "-"; }
	return *Seconds < 10.0 ? fmt::format("{:.2f} s", *Seconds) : fmt::format("{:.0f} s", *Seconds);
}

std::string FormatDrops(const FSourceStatistics& Source)
{
	if (!Source.Counts) { return "dropped -"; }
	std::string Out = fmt::format("dropped {}", Source.Dropped());
	const char* Separator = " (";
	for (const FDropReasonInfo& Reason : DropReasons)
	{
		// Only the reasons that happened, so the line fits a narrow window.
		const uint64 Count = Source.Counts->DroppedBy(Reason.Reason);
		if (!Count) { continue; }
		Out += fmt::format("{}{} {}", Separator, Reason.Words, Count);
		Separator = ", ";
	}
	return Source.Dropped() ? Out + ")" : Out;
}

std::string FormatDecodedDatagrams(const FLiveLinkSourceDiagnostics& Counts)
{
	std::string Out = fmt::format("datagrams: {} JSON, {} lens records; dropped:", Counts.DecodedJson, Counts.DecodedLensRecords);
	const char* Separator = " ";
	bool bSectionsDropped = false;
	for (const FDropReasonInfo& Reason : DropReasons)
	{
		const uint64 Count = Counts.DroppedBy(Reason.Reason);
		if (Reason.Kind == EDropKind::Section) { bSectionsDropped |= Count > 0 || Counts.RefusedSectionsBy(Reason.Reason) > 0; }
		if (Reason.Kind == EDropKind::Datagram || Count)
		{
			Out += fmt::format("{}{} {}", Separator, Reason.SummaryWords, Count);
			Separator = ", ";
		}
	}
	// Refused names are rare: said only when they happened.
	if (!bSectionsDropped) { return Out; }
	Separator = "; sections dropped: ";
	for (const FDropReasonInfo& Reason : DropReasons)
	{
		if (Reason.Kind != EDropKind::Section) { continue; }
		Out += fmt::format("{}{} {}", Separator, Reason.SummaryWords, Counts.RefusedSectionsBy(Reason.Reason));
		Separator = ", ";
	}
	return Out;
}

std::vector<FSubjectStatistics> BusiestSubjects(std::vector<FSubjectStatistics> Subjects, std::size_t Count)
{
	std::stable_sort(Subjects.begin(), Subjects.end(),
		[](const FSubjectStatistics& A, const FSubjectStatistics& B) { return A.Rate != B.Rate ? A.Rate > B.Rate : A.Frames > B.Frames; });
	if (Subjects.size() > Count) { Subjects.resize(Count); }
	return Subjects;
}

std::string FormatStatsLine(const FSourceStatistics& Source, const std::vector<FSubjectStatistics>& Subjects)
{
	std::string Line = "stats " + SafeText(Source.Connection);
	if (Source.Counts)
	{
		const FLiveLinkSourceDiagnostics& C = *Source.Counts;
		Line += fmt::format(" received={} json={} lens={}", C.Received, C.DecodedJson, C.DecodedLensRecords);
		for (const FDropReasonInfo& Reason : DropReasons) { Line += fmt::format(" {}={}", Reason.Key, C.DroppedBy(Reason.Reason)); }
		// Sections refused from datagrams counted as decoded.
		for (const FDropReasonInfo& Reason : DropReasons)
		{
			if (Reason.Kind == EDropKind::Section) { Line += fmt::format(" sections_{}={}", Reason.Key, C.RefusedSectionsBy(Reason.Reason)); }
		}
		Line += fmt::format(" senders={}", C.RecentSenders);
		Line += Source.LastDatagramAge ? fmt::format(" last={:.2f}s sender={}", *Source.LastDatagramAge, SafeText(C.LastSender)) : " last=- sender=-";
		if (const std::string Refused = FormatRefusedSenders(C); !Refused.empty())
		{
			JsonLines::AppendString(Line += " refused=", StandInText::FromUtf8(Refused));
		}
	}
	else { Line += " (the source gives no datagram counts)"; }
	Line += fmt::format(" subjects={} |", Subjects.size());
	if (Subjects.empty()) { Line += " no subjects"; }
	const std::vector<FSubjectStatistics> Shown = BusiestSubjects(Subjects, StatsLineSubjects);
	for (std::size_t I = 0; I < Shown.size(); ++I)
	{
		const FSubjectStatistics& S = Shown[I];
		Line += I ? "; " : " ";
		// Quoted, so a name with blanks or semicolons stays one token.
		JsonLines::AppendString(Line, StandInText::FromUtf8(SafeText(S.Name)));
		Line += fmt::format(" frames={} rate={:.0f}/s last={}", S.Frames, S.Rate, S.LastFrameAge ? fmt::format("{:.2f}s", *S.LastFrameAge) : "-");
		if (S.bStale) { Line += " stale"; }
		if (S.Health) { Line += " " + FormatHealthTokens(*S.Health); }
	}
	if (Subjects.size() > Shown.size()) { Line += fmt::format("; and {} more", Subjects.size() - Shown.size()); }
	return Line;
}
