#include "Host/Output/StatsJson.h"

#include "Host/Health/HealthText.h"
#include "Host/Output/JsonLines.h"
#include "Host/Output/RefusedSenders.h"
#include "StandIn/TextConversion.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace
{
	void AppendAge(std::string& Out, const std::optional<double>& Seconds)
	{
		if (Seconds) { JsonLines::AppendDouble(Out, std::round(*Seconds * 1000.0) / 1000.0); }
		else { Out += "null"; }
	}
}

std::string FormatStatsJson(
	const FSourceStatistics& Source, const std::vector<FSubjectStatistics>& Subjects, std::chrono::system_clock::time_point Now, std::size_t MaxSubjects)
{
	std::string Out = "{\"event\":\"stats\",\"time\":";
	JsonLines::AppendString(Out, StandInText::FromUtf8(JsonLines::FormatWallClock(Now)));
	Out += ",\"source\":{\"connection\":";
	JsonLines::AppendString(Out, StandInText::FromUtf8(Source.Connection));
	Out += ",\"status\":";
	JsonLines::AppendString(Out, StandInText::FromUtf8(Source.Status));
	if (Source.Counts)
	{
		const FLiveLinkSourceDiagnostics& C = *Source.Counts;
		Out += fmt::format(",\"received\":{},\"json\":{},\"lens\":{},\"dropped\":{}", C.Received, C.DecodedJson, C.DecodedLensRecords, Source.Dropped());
		for (const FDropReasonInfo& Reason : DropReasons) { Out += fmt::format(",\"{}\":{}", Reason.Key, C.DroppedBy(Reason.Reason)); }
		// Sections refused from datagrams counted as decoded, apart from the datagrams' own drops.
		for (const FDropReasonInfo& Reason : DropReasons)
		{
			if (Reason.Kind == EDropKind::Section) { Out += fmt::format(",\"sections_{}\":{}", Reason.Key, C.RefusedSectionsBy(Reason.Reason)); }
		}
		Out += fmt::format(",\"subjects_full\":{}", C.bSubjectTableFull ? "true" : "false");
		Out += fmt::format(",\"senders\":{}", C.RecentSenders);
		Out += ",\"last_age\":";
		AppendAge(Out, Source.LastDatagramAge);
		Out += ",\"sender\":";
		if (Source.LastDatagramAge) { JsonLines::AppendString(Out, C.LastSender); }
		else { Out += "null"; }
		AppendRefusedSendersJson(Out, C);
	}
	Out += "},\"subjects\":[";
	const std::vector<FSubjectStatistics> Shown = BusiestSubjects(Subjects, MaxSubjects);
	for (std::size_t I = 0; I < Shown.size(); ++I)
	{
		const FSubjectStatistics& S = Shown[I];
		// "name" stays beside "subject" for the scripts that read it.
		Out += I ? ",{\"subject\":" : "{\"subject\":";
		JsonLines::AppendString(Out, StandInText::FromUtf8(S.Name));
		Out += ",\"name\":";
		JsonLines::AppendString(Out, StandInText::FromUtf8(S.Name));
		Out += ",\"role\":";
		JsonLines::AppendString(Out, StandInText::FromUtf8(S.Role));
		Out += fmt::format(",\"frames\":{},\"rate\":", S.Frames);
		// Measured over the health window when there is one; no interval in it reads as 0.
		JsonLines::AppendDouble(Out, S.Health ? std::round(S.Health->Rate.value_or(0.0) * 1000.0) / 1000.0 : S.Rate);
		Out += ",\"last_age\":";
		AppendAge(Out, S.LastFrameAge);
		Out += S.bStale ? ",\"stale\":true" : ",\"stale\":false";
		if (S.Health) { AppendHealthJson(Out, *S.Health); }
		Out += '}';
	}
	Out += fmt::format("],\"more_subjects\":{}}}", Subjects.size() - Shown.size());
	return Out;
}
