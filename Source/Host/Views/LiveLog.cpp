#include "Host/Views/LiveLog.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

FLiveLog::FLiveLog() : Limiter([this](const std::string& Line) { Ring.Add(Line); }) {}

void FLiveLog::Add(const FLogLine& Line, FClock::time_point Now)
{
	std::lock_guard Guard(Lock);
	Limiter.Add(Line, Now);
	if (Line.Verbosity == ELogVerbosity::NoLogging || Line.Verbosity > ELogVerbosity::Warning) { return; }
	// The module says this at every start, at warning level; it is no fault, so it stays among
	// the latest lines rather than pinned as one to worry about.
	if (Line.Category == "ModuleLog" && Line.Message == FString("Setup socket")) { return; }
	// Pinned whether or not the limiter let it through: the last one of its kind is what counts.
	FLogRateLimiter::FShownLine Shown = FLogRateLimiter::Show(Line);
	auto Found = Pinned.find(Shown.Kind);
	if (Found == Pinned.end())
	{
		if (Pinned.size() >= MaxPinnedKinds)
		{
			Pinned.erase(std::min_element(Pinned.begin(), Pinned.end(), [](const auto& A, const auto& B) { return A.second.LastSeen < B.second.LastSeen; }));
		}
		Found = Pinned.emplace(std::move(Shown.Kind), FPinned{}).first;
	}
	FPinned& Kind = Found->second;
	Kind.Line = Shown.Heading + Shown.Message;
	Kind.Verbosity = Line.Verbosity;
	Kind.LastSeen = Now;
	++Kind.Times;
}

void FLiveLog::Flush(FClock::time_point Now)
{
	std::lock_guard Guard(Lock);
	Limiter.Flush(Now);
}

FLiveLog::FRows FLiveLog::Latest(std::size_t Rows, FClock::time_point Now) const
{
	FRows Out;
	std::vector<const FPinned*> Kinds;
	{
		std::lock_guard Guard(Lock);
		for (const auto& [Key, Kind] : Pinned) { Kinds.push_back(&Kind); }
		std::sort(Kinds.begin(), Kinds.end(),
			[](const FPinned* A, const FPinned* B) { return A->Verbosity != B->Verbosity ? A->Verbosity < B->Verbosity : A->LastSeen > B->LastSeen; });
		const std::size_t PinnedRows = std::min(Kinds.size(), Rows > 2 ? Rows - 2 : Rows);
		for (std::size_t Index = 0; Index < PinnedRows; ++Index)
		{
			const FPinned& Kind = *Kinds[Index];
			const auto Age = std::chrono::duration_cast<std::chrono::seconds>(Now - Kind.LastSeen).count();
			Out.Pinned.push_back(
				Kind.Times > 1 ? fmt::format("{}  ({} times, last {} s ago)", Kind.Line, Kind.Times, Age) : fmt::format("{}  ({} s ago)", Kind.Line, Age));
		}
	}
	Out.Recent = Ring.Latest(Rows - Out.Pinned.size());
	return Out;
}
