#pragma once
// What a source can tell about its datagrams, for the host's status views and captures. The
// host sees sources only as ILiveLinkSource and reaches this through dynamic_cast.
// Every operation is called on the game thread.

#include "Containers/Array.h"
#include "Containers/StringView.h"
#include "Containers/UnrealString.h"
#include "Interfaces/IPv4/IPv4Endpoint.h"
#include "Misc/QualifiedFrameTime.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <numeric>
#include <optional>

// Why a source dropped a datagram, or one section of one. Every reason has its row in DropReasons,
// in this order, and the host's figures go through that list: a new reason is a value here, its
// row there, and the place in the module that counts it.
enum class EDropReason : uint8
{
	NotJson,
	ShortLensRecord,
	QueueOverflow,
	BeforeClient,
	NotAllowed,
	NameTooLong,
	TooManySubjects,
	RoleClash,
	Count
};

inline constexpr std::size_t DropReasonCount = static_cast<std::size_t>(EDropReason::Count);

enum class EDropKind : uint8
{
	Received, // dropped before decoding: a capture decoded offline never meets these
	Datagram, // the decoder dropped the whole datagram
	Section,  // the decoder refused a subject: the whole datagram when nothing of it was published,
			  // else one section, counted apart (RefusedSections) while the datagram counts as decoded
};

struct FDropReasonInfo
{
	EDropReason Reason;
	EDropKind Kind;
	const char* Key;          // in `listen --stats` and `--stats-json`
	const char* Words;        // in the drops text under a source, kept short for narrow windows
	const char* SummaryWords; // in the summary of a decoded capture
	const char* Meaning;      // what happened, in one line
	// After "dropped: " in the verdict on the last datagram (the whole-datagram reasons; a "%d"
	// stands for the fields a lens record needs); empty for reasons that never reach the decoder.
	const char* Verdict;
};

inline constexpr std::array<FDropReasonInfo, DropReasonCount> DropReasons{{
	{EDropReason::NotJson, EDropKind::Datagram, "not_json", "not JSON", "not JSON", "no lens marker and not a JSON object",
		"no lens marker, and not one JSON object"},
	{EDropReason::ShortLensRecord, EDropKind::Datagram, "short_lens", "short lens", "short lens record", "a lens marker, but too few fields",
		"a lens record of fewer than %d fields"},
	{EDropReason::QueueOverflow, EDropKind::Received, "overflow", "overflow", "overflow", "the game thread fell behind; the oldest were dropped", ""},
	{EDropReason::BeforeClient, EDropKind::Received, "before_client", "before client", "before client", "arrived before the source had its Live Link client",
		"it came before the source had its Live Link client"},
	{EDropReason::NotAllowed, EDropKind::Received, "not_allowed", "not allowed", "not allowed", "from a sender outside the allowed ones; never decoded", ""},
	{EDropReason::NameTooLong, EDropKind::Section, "name_too_long", "name too long", "name too long", "a subject name longer than a name can be",
		"a subject name longer than a name can be"},
	{EDropReason::TooManySubjects, EDropKind::Section, "too_many_subjects", "too many subjects", "too many subjects",
		"a new subject while every place of the source's subject table holds a live one, or beyond the new subjects it takes in a while",
		"a new subject while the source's subject table is full or its budget of new subjects is spent"},
	{EDropReason::RoleClash, EDropKind::Section, "role_clash", "role clash", "role clash", "a frame for a subject this source publishes under another role",
		"a frame for a subject this source publishes under another role"},
}};

// Each row sits at its reason's place, so the list can be indexed by reason; a missing row fails here.
static_assert([] {
	for (std::size_t Index = 0; Index < DropReasons.size(); ++Index)
	{
		if (static_cast<std::size_t>(DropReasons[Index].Reason) != Index) { return false; }
	}
	return true;
}());

// A sender refused for not being an allowed one, with the datagrams it sent.
struct FRefusedSender
{
	FIPv4Address Address;
	uint64 Datagrams = 0;
};

// How many refused senders the diagnostics name, the busiest.
inline constexpr std::size_t RefusedSendersNamed = 8;

struct FLiveLinkSourceDiagnostics
{
	uint64 Received = 0;                                                   // non-empty datagrams read from the socket
	uint64 DecodedJson = 0;                                                // parsed as a JSON object
	uint64 DecodedLensRecords = 0;                                         // published as a lens record
	std::array<uint64, DropReasonCount> Dropped{};                         // by reason, in the order of DropReasons
	uint32 RecentSenders = 0;                                              // distinct sender addresses heard in the last 5 seconds
	std::optional<FIPv4Address> GroupInterface;                            // the card a multicast source joined its group on
	std::optional<std::chrono::steady_clock::time_point> LastDatagramTime; // when the last one was read
	FString LastSender;                                                    // "a.b.c.d:port" of the last one; empty before any
	FString LastOutcome;                          // what the decoder made of the last datagram handed to it (GetLastDatagram); empty before any
	uint64 ReceiveBufferBytes = 0;                // the socket's receive buffer as the system granted it
	TArray<FRefusedSender> BusiestRefusedSenders; // at most RefusedSendersNamed, most datagrams first
	uint64 OtherRefusedSenders = 0;               // refused senders beyond those named
	bool bRefusedSenderCountsAtMost = false;      // more were refused than the source keeps apart: counts are upper bounds
	// Sections refused from datagrams that published others (those datagrams count as decoded), by
	// reason; only the EDropKind::Section reasons are ever counted here.
	std::array<uint64, DropReasonCount> RefusedSections{};
	// Every place of the subject table holds a subject heard lately: a new subject is refused
	// until one falls silent.
	bool bSubjectTableFull = false;

	uint64& DroppedBy(EDropReason Reason) { return Dropped[static_cast<std::size_t>(Reason)]; }
	uint64 DroppedBy(EDropReason Reason) const { return Dropped[static_cast<std::size_t>(Reason)]; }
	// With DecodedJson and DecodedLensRecords, every datagram received and handed on: each is in
	// exactly one of them.
	uint64 DroppedTotal() const { return std::accumulate(Dropped.begin(), Dropped.end(), uint64(0)); }
	uint64 RefusedSectionsBy(EDropReason Reason) const { return RefusedSections[static_cast<std::size_t>(Reason)]; }
};

// The card the system picks for a group joined on "any card". The module cannot ask the routing
// table through the engine's API, so the host, which can, sets this; unset, a source reports a
// card only when one was chosen (the multihome address).
using FGroupCardResolver = std::function<std::optional<FIPv4Address>(const FIPv4Address& Group)>;
void SetGroupCardResolver(FGroupCardResolver Resolver);
std::optional<FIPv4Address> ResolveGroupCard(const FIPv4Address& Group);

// What the decoder found wrong in the section behind one frame, for the host's health figures.
// The frame is published all the same; any of these may combine.
namespace EFrameProblem
{
	enum : uint8
	{
		None = 0,
		MalformedTimecode = 1 << 0, // a timecode that does not read as hours, minutes, seconds and frames
		BadMember = 1 << 1,         // a member that does not convert to its type, or an array too short
		EmptyName = 1 << 2,         // the camera or controller name is empty or missing
		NoTimecode = 1 << 3,        // no timecode at all: the frame's scene time tells nothing
	};
}

// The timecode label behind a frame, as it was sent: the host's continuity figures read labels
// as a stage does, while the scene time keeps the product's own conversion.
struct FFrameLabel
{
	FStringView Text;          // valid only while the report is handled; empty without a timecode
	uint8 SenderDropFrame = 0; // what the section's "dropFrame" said: 0 nothing, 1 false, 2 true
};

// One frame a source pushed, as its decoder made it.
struct FFrameReport
{
	FName Subject;
	// When the receiver thread read the datagram behind it. For an injected datagram, Arrival is
	// the one it was given (a capture's time) and ArrivalSteady the moment it was injected.
	std::chrono::system_clock::time_point Arrival;
	std::chrono::steady_clock::time_point ArrivalSteady;
	FQualifiedFrameTime SceneTime; // as pushed; meaningless when the problems say there was no usable timecode
	uint8 Problems = EFrameProblem::None;
	FFrameLabel Label;
};

class ILiveLinkSourceDiagnostics
{
public:
	using FFrameObserver = std::function<void(const FFrameReport& Frame)>;
	using FDatagramObserver = std::function<void(const TArray<uint8>& Bytes, const FIPv4Endpoint& Sender, std::chrono::system_clock::time_point Arrival)>;

	virtual ~ILiveLinkSourceDiagnostics();
	virtual FLiveLinkSourceDiagnostics GetDiagnostics() const = 0;
	// The bytes of the last datagram handed to the decoder; empty before any.
	virtual TSharedPtr<const TArray<uint8>> GetLastDatagram() const = 0;
	// Called for every datagram, before it is decoded; an empty function removes the observer.
	virtual void SetDatagramObserver(FDatagramObserver Observer) = 0;
	// Called for every frame the decoder pushes, just before the push; an empty function removes
	// the observer.
	virtual void SetFrameObserver(FFrameObserver Observer) = 0;
	// Decodes one datagram as if it had just been received from Sender at Arrival, at once and
	// on this (the game) thread, counted like a received one; an empty one is ignored, as the
	// receiver ignores it. Offline decoding of captures goes through this, so a capture is read
	// by exactly the code that reads the network.
	virtual void InjectDatagram(const TArray<uint8>& Bytes, const FIPv4Endpoint& Sender, std::chrono::system_clock::time_point Arrival) = 0;
};
