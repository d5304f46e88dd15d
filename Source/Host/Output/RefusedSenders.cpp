#include "Host/Output/RefusedSenders.h"

#include "StandIn/TextConversion.h"

#include <fmt/format.h>

std::string FormatRefusedSenders(const FLiveLinkSourceDiagnostics& Counts)
{
	std::string Out;
	for (const FRefusedSender& Sender : Counts.BusiestRefusedSenders)
	{
		Out += fmt::format("{}{} ({})", Out.empty() ? "" : ", ", StandInText::ToUtf8(Sender.Address.ToString()), Sender.Datagrams);
	}
	if (Counts.OtherRefusedSenders > 0) { Out += fmt::format(" and {} more", Counts.OtherRefusedSenders); }
	// Past the source's bound a new address takes the quietest one's place and count.
	if (Counts.bRefusedSenderCountsAtMost) { Out += " (too many to keep apart: counts are upper bounds)"; }
	return Out;
}

void AppendRefusedSendersJson(std::string& Out, const FLiveLinkSourceDiagnostics& Counts)
{
	Out += ",\"refused_senders\":[";
	bool bFirst = true;
	for (const FRefusedSender& Sender : Counts.BusiestRefusedSenders)
	{
		Out += fmt::format("{}{{\"address\":\"{}\",\"datagrams\":{}}}", bFirst ? "" : ",", StandInText::ToUtf8(Sender.Address.ToString()), Sender.Datagrams);
		bFirst = false;
	}
	Out += fmt::format("],\"more_refused_senders\":{},\"refused_counts_at_most\":{}", Counts.OtherRefusedSenders, Counts.bRefusedSenderCountsAtMost);
}
