#pragma once
// The figures a stage engineer reads to see whether a stream is healthy: per source, what became
// of its datagrams and when the last one came from whom; per subject, frames, rate and the age
// of its last frame. The live view shows them, and `listen --stats` prints them each second.

#include "Host/Editor/EditorHost.h"
#include "Host/Health/SubjectHealth.h"

#include "ILiveLinkSourceDiagnostics.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A subject that has sent nothing for this long is stale.
inline constexpr std::chrono::seconds SubjectStaleAfter{1};

struct FSourceStatistics
{
	std::string Connection;
	std::string Status;                               // the source's own status text
	std::optional<FLiveLinkSourceDiagnostics> Counts; // empty when the source tells nothing
	std::optional<double> LastDatagramAge;            // seconds
	uint64 Dropped() const { return Counts ? Counts->DroppedTotal() : 0; }
};

struct FSubjectStatistics
{
	std::string Name; // UTF-8
	std::string Role;
	uint64 Frames = 0;
	double Rate = 0.0;                  // frames in the last second
	std::optional<double> LastFrameAge; // seconds
	bool bStale = false;
	std::optional<FHealthFigures> Health; // empty before its first frame
};

FSourceStatistics CollectSourceStatistics(const FHostedSource& Hosted, std::chrono::steady_clock::time_point Now);
FSubjectStatistics SubjectStatisticsOf(const FEditorHost& Host, const FLiveLinkSubjectRecord& Subject, std::chrono::steady_clock::time_point Now);
// The subjects of one source, in the order they first appeared.
std::vector<FSubjectStatistics> CollectSubjectStatistics(const FEditorHost& Host, const FGuid& Source, std::chrono::steady_clock::time_point Now);

// "eth1 (10.0.0.5)": the card that has Address, its name made safe; the address alone when no
// card has it.
std::string DescribeCard(const FIPv4Address& Address);

// "senders 1 in 5 s, card eth1 (10.0.0.5)": distinct senders heard lately and, for a
// multicast source, the card it joined its group on.
std::string FormatSendersAndCard(const FLiveLinkSourceDiagnostics& Counts);

// "0.25 s", or "-" when there is no time yet.
std::string FormatAge(const std::optional<double>& Seconds);
// "dropped 3 (not JSON 1, short lens 2)": the reasons that happened; "dropped 0" when none did.
std::string FormatDrops(const FSourceStatistics& Source);
// "datagrams: 1 JSON, 2 lens records; dropped: not JSON 0, short lens record 1": what a decoded
// capture's datagrams became. Drops made before decoding are named only when they happened, and
// refused sections only when there were any.
std::string FormatDecodedDatagrams(const FLiveLinkSourceDiagnostics& Counts);

// How many subjects a statistics line names: the busiest, so a line stays short however many
// subjects a sender invents.
inline constexpr std::size_t StatsLineSubjects = 8;
// The Count busiest subjects (highest rate, then most frames; first seen first on a tie).
std::vector<FSubjectStatistics> BusiestSubjects(std::vector<FSubjectStatistics> Subjects, std::size_t Count);

// What `listen --stats` prints per source each second, in lines of at most StatsWidth columns
// (a token longer than that, such as a long name, has a line of its own):
// stats 127.0.0.1:60608 received=.. json=.. lens=.. not_json=.. short_lens=.. (every drop reason's
//   key, in the order of DropReasons) senders=.. last=0.02s sender=a.b.c.d:p
//   [refused="10.0.0.7 (120) and 3 more"] subjects=N
//   "Subject" frames=.. [rate=../s] last=..s[ stale][ health="ok" rate=.. and the other
//     health figures]
//   [and N more subjects]
// The first line starts with "stats ", every other with blanks. Subjects are the busiest first
// (rate, then frames); names are shown safely and quoted. Ends with a line break.
inline constexpr std::size_t StatsWidth = 80;
std::string FormatStatsBlock(const FSourceStatistics& Source, const std::vector<FSubjectStatistics>& Subjects);
