#pragma once
// The health trackers of every subject the host's sources push, fed by the sources' frame reports.
// Live, times are the receiver's steady clock and figures cover the last 10 seconds; reading a
// capture, times are the capture's own and figures cover all of it.

#include "Host/Health/SubjectHealth.h"

#include "ILiveLinkSourceDiagnostics.h"
#include "LiveLinkTypes.h"
#include "Misc/Guid.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>

class FHealthMonitor
{
public:
	// From now on (and for subjects made from now on), judge by the capture's own times, over
	// the whole stream.
	void SetCaptureTimes(bool bInCaptureTimes) { bCaptureTimes = bInCaptureTimes; }
	bool UsesCaptureTimes() const { return bCaptureTimes; }

	void OnFrame(const FGuid& Source, const FFrameReport& Report);
	void ForgetSource(const FGuid& Source);
	// The source gave the subject's place away: its figures go with it.
	void ForgetSubject(const FLiveLinkSubjectKey& Key);
	void Clear()
	{
		Recent.fill(FRecent{});
		Subjects.clear();
	}

	const FSubjectHealth* Find(const FLiveLinkSubjectKey& Key) const;
	// The subject's figures: the last 10 seconds before Now live, the whole stream for a capture;
	// empty for a subject without frames.
	std::optional<FHealthFigures> Figures(const FLiveLinkSubjectKey& Key, std::chrono::steady_clock::time_point Now) const;
	// Now on the clock Live() takes.
	static int64_t SteadyNs(std::chrono::steady_clock::time_point Time);

private:
	FSubjectHealth& FindOrAdd(const FGuid& Source, const FName& Subject);

	bool bCaptureTimes = false;
	std::unordered_map<FLiveLinkSubjectKey, std::unique_ptr<FSubjectHealth>> Subjects;
	// The same few subjects come datagram after datagram: the last ones found, tried before the map.
	struct FRecent
	{
		FGuid Source;
		FName Subject;
		FSubjectHealth* Health = nullptr;
	};
	std::array<FRecent, 8> Recent{};
	std::size_t NextRecent = 0;
};
