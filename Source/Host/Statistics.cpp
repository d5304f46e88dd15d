#include "Host/Statistics.h"

#include "Host/JsonLines.h"
#include "Host/SafeText.h"
#include "Host/SubjectSummary.h"

#include "Platform/Networking/LocalAdapters.h"

#include <fmt/format.h>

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
	Out.Connection = Hosted.ConnectionString.ToUtf8();
	Out.Status = Hosted.Source->GetSourceStatus().ToString().ToUtf8();
	if (const auto* Diagnostics = dynamic_cast<const ILiveLinkSourceDiagnostics*>(Hosted.Source.get()))
	{
		Out.Counts = Diagnostics->GetDiagnostics();
		if (Out.Counts->LastDatagramTime) { Out.LastDatagramAge = SecondsBetween(*Out.Counts->LastDatagramTime, Now); }
	}
	return Out;
}

FSubjectStatistics SubjectStatisticsOf(const FEditorHost& Host, const FLiveLinkSubjectRecord& Subject, std::chrono::steady_clock::time_point Now)
{
	FSubjectStatistics S;
	S.Name = Subject.Key.SubjectName.ToString().ToUtf8();
	S.Role = RoleDisplayName(Subject.Role);
	S.Frames = Subject.FramesReceived;
	S.Rate = Host.GetFrameRate(Subject.Key);
	if (const auto Last = Host.GetLastFrameTime(Subject.Key)) { S.LastFrameAge = SecondsBetween(*Last, Now); }
	// A subject known only from its static data has never sent a frame: stale as well.
	S.bStale = !S.LastFrameAge || *S.LastFrameAge >= std::chrono::duration<double>(SubjectStaleAfter).count();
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
	return Adapter ? fmt::format("{} ({})", SafeText(Adapter->Name, 32), Address.ToString().ToUtf8()) : Address.ToString().ToUtf8();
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
	const FLiveLinkSourceDiagnostics& C = *Source.Counts;
	return fmt::format("dropped {} (not JSON {}, short lens {}, overflow {}, before client {}, not allowed {})", Source.Dropped(), C.DroppedNotJson,
		C.DroppedShortLensRecord, C.DroppedQueueOverflow, C.DroppedBeforeClient, C.DroppedNotAllowed);
}

std::string FormatStatsLine(const FSourceStatistics& Source, const std::vector<FSubjectStatistics>& Subjects)
{
	std::string Line = "stats " + Source.Connection;
	if (Source.Counts)
	{
		const FLiveLinkSourceDiagnostics& C = *Source.Counts;
		Line += fmt::format(" received={} json={} lens={} not_json={} short_lens={} overflow={} before_client={}", C.Received, C.DecodedJson,
			C.DecodedLensRecords, C.DroppedNotJson, C.DroppedShortLensRecord, C.DroppedQueueOverflow, C.DroppedBeforeClient);
		Line += fmt::format(" not_allowed={} senders={}", C.DroppedNotAllowed, C.RecentSenders);
		Line += Source.LastDatagramAge ? fmt::format(" last={:.2f}s sender={}", *Source.LastDatagramAge, C.LastSender.ToUtf8()) : " last=- sender=-";
	}
	else
	{
		Line += " (the source gives no datagram counts)";
	}
	Line += " |";
	if (Subjects.empty()) { Line += " no subjects"; }
	for (std::size_t I = 0; I < Subjects.size(); ++I)
	{
		const FSubjectStatistics& S = Subjects[I];
		Line += I ? "; " : " ";
		// Quoted as JSON, so a name with blanks, semicolons or control bytes stays one token.
		JsonLines::AppendString(Line, FString(S.Name));
		Line += fmt::format(" frames={} rate={:.0f}/s last={}", S.Frames, S.Rate, S.LastFrameAge ? fmt::format("{:.2f}s", *S.LastFrameAge) : "-");
		if (S.bStale) { Line += " stale"; }
	}
	return Line;
}
