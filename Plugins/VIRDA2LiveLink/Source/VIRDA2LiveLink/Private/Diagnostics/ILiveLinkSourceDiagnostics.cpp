#include "ILiveLinkSourceDiagnostics.h"

#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"

// Defined here, so the interface's type information lives in the Platform library alone and a
// dynamic_cast from the host finds the module's sources.
ILiveLinkSourceDiagnostics::~ILiveLinkSourceDiagnostics() = default;

namespace
{
	// Set once by the host at start-up, before any source exists; read as sources are made.
	FCriticalSection ResolverMutex;
	FGroupCardResolver& Resolver()
	{
		static FGroupCardResolver Instance;
		return Instance;
	}
}

void SetGroupCardResolver(FGroupCardResolver InResolver)
{
	FScopeLock Lock(&ResolverMutex);
	Resolver() = std::move(InResolver);
}

std::optional<FIPv4Address> ResolveGroupCard(const FIPv4Address& Group)
{
	FScopeLock Lock(&ResolverMutex);
	return Resolver() ? Resolver()(Group) : std::nullopt;
}
