/*
 * Keeps a health record for each subject of each source, fed one frame report at a time. OnFrame
 * turns a report into a health frame and adds it to the subject's record, which it finds through a
 * small ring of recent lookups before the map. The Forget calls drop records along with any ring
 * entries that point at them. Figures reads a record back: whole when arrival times are captured,
 * otherwise live against the given steady time.
 */
#include "Host/Health/HealthMonitor.h"

#include <algorithm>

int64_t FHealthMonitor::SteadyNs(std::chrono::steady_clock::time_point Time)
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(Time.time_since_epoch()).count();
}

FSubjectHealth& FHealthMonitor::FindOrAdd(const FGuid& Source, const FName& Subject)
{
	for (const FRecent& Entry : Recent)
	{
		// A hit here skips hashing the key; entries cleared by the Forget calls hold a null Health
		// and never match.
		if (Entry.Health && Entry.Subject == Subject && Entry.Source == Source) { return *Entry.Health; }
	}
	std::unique_ptr<FSubjectHealth>& Health = Subjects[FLiveLinkSubjectKey(Source, Subject)];
	if (!Health) { Health = std::make_unique<FSubjectHealth>(bCaptureTimes); }
	// The ring is overwritten round-robin, so a new subject evicts the oldest entry; the map still
	// keeps every record, and an evicted subject only costs a map lookup next time.
	Recent[NextRecent] = FRecent{Source, Subject, Health.get()};
	NextRecent = (NextRecent + 1) % Recent.size();
	return *Health;
}

void FHealthMonitor::OnFrame(const FGuid& Source, const FFrameReport& Report)
{
	FSubjectHealth& Health = FindOrAdd(Source, Report.Subject);
	FHealthFrame Frame;
	Frame.ArrivalNs =
		bCaptureTimes ? std::chrono::duration_cast<std::chrono::nanoseconds>(Report.Arrival.time_since_epoch()).count() : SteadyNs(Report.ArrivalSteady);
	Frame.bHasSceneTime = !(Report.Problems & EFrameProblem::NoTimecode);
	Frame.FrameNumber = Report.SceneTime.Time.FrameNumber.Value;
	Frame.RateNumerator = Report.SceneTime.Rate.Numerator;
	Frame.RateDenominator = Report.SceneTime.Rate.Denominator;
	// The module's problem bits and the tracker's are the same four.
	static_assert(int(EFrameProblem::MalformedTimecode) == int(EHealthProblem::MalformedTimecode)
		&& int(EFrameProblem::BadMember) == int(EHealthProblem::BadMember) && int(EFrameProblem::EmptyName) == int(EHealthProblem::EmptyName)
		&& int(EFrameProblem::NoTimecode) == int(EHealthProblem::NoTimecode));
	Frame.Problems = Report.Problems;
	if (!Report.Label.Text.IsEmpty())
	{
		Frame.Label = CountTimecodeLabel(std::u16string_view(Report.Label.Text.GetData(), static_cast<std::size_t>(Report.Label.Text.Len())),
			Frame.RateNumerator, Frame.RateDenominator, Report.Label.SenderDropFrame == 2);
	}
	Health.AddFrame(Frame);
}

void FHealthMonitor::ForgetSource(const FGuid& Source)
{
	// Every ring entry is cleared, not only this source's, before the erase, because the entries
	// hold raw pointers to records that the erase destroys.
	Recent.fill(FRecent{});
	std::erase_if(Subjects, [&Source](const auto& Entry) { return Entry.first.Source == Source; });
}

void FHealthMonitor::ForgetSubject(const FLiveLinkSubjectKey& Key)
{
	for (FRecent& Entry : Recent)
	{
		if (Entry.Health && Entry.Source == Key.Source && Entry.Subject == Key.SubjectName.Name) { Entry = FRecent{}; }
	}
	Subjects.erase(Key);
}

const FSubjectHealth* FHealthMonitor::Find(const FLiveLinkSubjectKey& Key) const
{
	const auto It = Subjects.find(Key);
	return It == Subjects.end() ? nullptr : It->second.get();
}

std::optional<FHealthFigures> FHealthMonitor::Figures(const FLiveLinkSubjectKey& Key, std::chrono::steady_clock::time_point Now) const
{
	const FSubjectHealth* Health = Find(Key);
	if (!Health) { return std::nullopt; }
	return bCaptureTimes ? Health->Whole() : Health->Live(SteadyNs(Now));
}
