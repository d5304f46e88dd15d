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

namespace
{
	// Splits at the blanks outside double quotes, so a quoted name or list stays one token.
	std::vector<std::string> Tokens(const std::string& Text)
	{
		std::vector<std::string> Out;
		std::string Token;
		bool bQuoted = false;
		for (std::size_t I = 0; I < Text.size(); ++I)
		{
			const char C = Text[I];
			if (C == ' ' && !bQuoted)
			{
				if (!Token.empty()) { Out.push_back(std::move(Token)); }
				Token.clear();
				continue;
			}
			Token += C;
			if (C == '\\' && bQuoted && I + 1 < Text.size()) { Token += Text[++I]; }
			else if (C == '"') { bQuoted = !bQuoted; }
		}
		if (!Token.empty()) { Out.push_back(std::move(Token)); }
		return Out;
	}

	std::size_t Columns(const std::string& Utf8)
	{
		return static_cast<std::size_t>(std::count_if(Utf8.begin(), Utf8.end(), [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }));
	}

	// Words after Lead in lines of at most StatsWidth columns, the later lines indented by Indent;
	// a word longer than a line has one of its own.
	void AppendWrapped(std::string& Out, const std::string& Lead, const std::vector<std::string>& Words, std::size_t Indent)
	{
		std::string Line = Lead;
		bool bOnlyLead = true;
		for (const std::string& Word : Words)
		{
			if (!bOnlyLead && Columns(Line) + 1 + Columns(Word) > StatsWidth)
			{
				Out += Line + "\n";
				Line = std::string(Indent, ' ');
				bOnlyLead = true;
			}
			if (!Line.empty() && Line.back() != ' ') { Line += ' '; }
			Line += Word;
			bOnlyLead = false;
		}
		Out += Line + "\n";
	}
}

std::string FormatStatsBlock(const FSourceStatistics& Source, const std::vector<FSubjectStatistics>& Subjects)
{
	std::vector<std::string> Head;
	if (Source.Counts)
	{
		const FLiveLinkSourceDiagnostics& C = *Source.Counts;
		Head.push_back(fmt::format("received={}", C.Received));
		Head.push_back(fmt::format("json={}", C.DecodedJson));
		Head.push_back(fmt::format("lens={}", C.DecodedLensRecords));
		for (const FDropReasonInfo& Reason : DropReasons) { Head.push_back(fmt::format("{}={}", Reason.Key, C.DroppedBy(Reason.Reason))); }
		// Sections refused from datagrams counted as decoded.
		for (const FDropReasonInfo& Reason : DropReasons)
		{
			if (Reason.Kind == EDropKind::Section) { Head.push_back(fmt::format("sections_{}={}", Reason.Key, C.RefusedSectionsBy(Reason.Reason))); }
		}
		Head.push_back(fmt::format("senders={}", C.RecentSenders));
		Head.push_back(Source.LastDatagramAge ? fmt::format("last={:.2f}s", *Source.LastDatagramAge) : "last=-");
		Head.push_back(Source.LastDatagramAge ? fmt::format("sender={}", SafeText(C.LastSender)) : "sender=-");
		if (const std::string Refused = FormatRefusedSenders(C); !Refused.empty())
		{
			std::string Token = "refused=";
			JsonLines::AppendString(Token, StandInText::FromUtf8(Refused));
			Head.push_back(std::move(Token));
		}
	}
	else
	{
		for (const char* Word : {"(the", "source", "gives", "no", "datagram", "counts)"}) { Head.emplace_back(Word); }
	}
	Head.push_back(fmt::format("subjects={}", Subjects.size()));
	std::string Out;
	AppendWrapped(Out, fmt::format("stats {}", SafeText(Source.Connection)), Head, 2);
	for (const FSubjectStatistics& S : BusiestSubjects(Subjects, StatsLineSubjects))
	{
		std::vector<std::string> Words;
		// Quoted, so a name with blanks or semicolons stays one token.
		std::string Name;
		JsonLines::AppendString(Name, StandInText::FromUtf8(SafeText(S.Name)));
		Words.push_back(std::move(Name));
		Words.push_back(fmt::format("frames={}", S.Frames));
		// The health figures carry the measured rate themselves.
		if (!S.Health) { Words.push_back(fmt::format("rate={:.0f}/s", S.Rate)); }
		Words.push_back(S.LastFrameAge ? fmt::format("last={:.2f}s", *S.LastFrameAge) : "last=-");
		if (S.bStale) { Words.emplace_back("stale"); }
		if (S.Health)
		{
			for (std::string& Token : Tokens(FormatHealthTokens(*S.Health))) { Words.push_back(std::move(Token)); }
		}
		AppendWrapped(Out, "  ", Words, 4);
	}
	if (Subjects.size() > StatsLineSubjects) { Out += fmt::format("  and {} more subjects\n", Subjects.size() - StatsLineSubjects); }
	return Out;
}
