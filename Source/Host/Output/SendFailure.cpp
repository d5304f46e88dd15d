#include "Host/Output/SendFailure.h"

#include "StandIn/TextConversion.h"

#include <fmt/format.h>

#include <cstring>

std::string DescribeSendFailure(const FIPv4Endpoint& Target, int ErrorNumber, uint64_t Failures)
{
	const std::string Where = StandInText::ToUtf8(Target.ToString());
	const std::string Reason = ErrorNumber ? std::string(std::strerror(ErrorNumber)) : std::string("the system took only part of the datagram");
	std::string Line = fmt::format("sending to {} failed: {} ({} failures so far)", Where, Reason, Failures);
	if (Target.Address.IsMulticastAddress())
	{
		Line += fmt::format("; for a multicast group, check that a route covers it (ip route get {}) or name the card with --interface",
			StandInText::ToUtf8(Target.Address.ToString()));
	}
	return Line;
}
