#pragma once
// The warning a sending command gives when the system refuses a datagram: the system's reason,
// and for a multicast group what to check, since a missing route is the usual cause.

#include "Interfaces/IPv4/IPv4Endpoint.h"

#include <cstdint>
#include <string>

// ErrorNumber is errno as the failed send left it (0 when the send was only partial).
std::string DescribeSendFailure(const FIPv4Endpoint& Target, int ErrorNumber, uint64_t Failures);
