#include "ChildProcess.h"
#include "Host/Output/JsonLines.h"
#include "Host/Output/Statistics.h"
#include "Host/Output/StatsJson.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <set>
#include <string>

namespace
{
	// A source with every figure set, each drop reason to its own number.
	FSourceStatistics BusySource()
	{
		FSourceStatistics Source;
		Source.Connection = "127.0.0.1:60608";
		Source.Status = "Receiving";
		FLiveLinkSourceDiagnostics C;
		C.Received = 1000;
		C.DecodedJson = 2;
		C.DecodedLensRecords = 3;
		C.DroppedBy(EDropReason::NotJson) = 11;
		C.DroppedBy(EDropReason::ShortLensRecord) = 12;
		C.DroppedBy(EDropReason::QueueOverflow) = 13;
		C.DroppedBy(EDropReason::BeforeClient) = 14;
		C.DroppedBy(EDropReason::NotAllowed) = 15;
		C.DroppedBy(EDropReason::NameTooLong) = 16;
		C.DroppedBy(EDropReason::TooManySubjects) = 17;
		C.RefusedSections[static_cast<std::size_t>(EDropReason::NameTooLong)] = 18;
		C.RefusedSections[static_cast<std::size_t>(EDropReason::TooManySubjects)] = 19;
		C.RecentSenders = 2;
		C.LastSender = FString("10.0.0.1:5000");
		C.BusiestRefusedSenders.Add(FRefusedSender{FIPv4Address(10, 0, 0, 7), 12});
		C.BusiestRefusedSenders.Add(FRefusedSender{FIPv4Address(10, 0, 0, 8), 3});
		C.OtherRefusedSenders = 4;
		Source.Counts = C;
		Source.LastDatagramAge = 0.25;
		return Source;
	}

	const std::vector<FSubjectStatistics> OneSubject{{"Cam", "Camera", 5, 25.0, 0.04, false, {}}};
}

// The printers' exact text, as scripts and the stage's notes read it.
TEST(Statistics, PrintersKeepTheirText)
{
	const FSourceStatistics Source = BusySource();
	EXPECT_EQ(FormatStatsBlock(Source, OneSubject),
		"stats 127.0.0.1:60608 received=1000 json=2 lens=3 not_json=11 short_lens=12\n"
		"  overflow=13 before_client=14 not_allowed=15 name_too_long=16\n"
		"  too_many_subjects=17 role_clash=0 sections_name_too_long=18\n"
		"  sections_too_many_subjects=19 sections_role_clash=0 senders=2 last=0.25s\n"
		"  sender=10.0.0.1:5000 refused=\"10.0.0.7 (12), 10.0.0.8 (3) and 4 more\"\n"
		"  subjects=1\n"
		"  \"Cam\" frames=5 rate=25/s last=0.04s\n");
	EXPECT_EQ(
		FormatDrops(Source), "dropped 98 (not JSON 11, short lens 12, overflow 13, before client 14, not allowed 15, name too long 16, too many subjects 17)");

	const auto Now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
	EXPECT_EQ(FormatStatsJson(Source, OneSubject, Now),
		"{\"event\":\"stats\",\"time\":\"" + JsonLines::FormatWallClock(Now)
			+ "\",\"source\":{\"connection\":\"127.0.0.1:60608\",\"status\":\"Receiving\",\"received\":1000,\"json\":2,\"lens\":3,\"dropped\":98,"
			  "\"not_json\":11,\"short_lens\":12,\"overflow\":13,\"before_client\":14,\"not_allowed\":15,\"name_too_long\":16,\"too_many_subjects\":17,"
			  "\"role_clash\":0,\"sections_name_too_long\":18,\"sections_too_many_subjects\":19,\"sections_role_clash\":0,\"subjects_full\":false,\"senders\":"
			  "2,\"last_age\":0.25,"
			  "\"sender\":\"10.0.0.1:5000\",\"refused_senders\":[{\"address\":\"10.0.0.7\",\"datagrams\":12},"
			  "{\"address\":\"10.0.0.8\",\"datagrams\":3}],\"more_refused_senders\":4,\"refused_counts_at_most\":false},\"subjects\":[{\"subject\":\"Cam\","
			  "\"name\":\"Cam\",\"role\":\"Camera\",\"frames\":5,\"rate\":25,"
			  "\"last_age\":0.04,\"stale\":false}],\"more_subjects\":0}");
}

TEST(Statistics, DropsTextNamesOnlyTheReasonsThatHappened)
{
	FSourceStatistics Source = BusySource();
	Source.Counts = FLiveLinkSourceDiagnostics{};
	EXPECT_EQ(FormatDrops(Source), "dropped 0");
	Source.Counts->DroppedBy(EDropReason::NotJson) = 1;
	Source.Counts->DroppedBy(EDropReason::TooManySubjects) = 2;
	EXPECT_EQ(FormatDrops(Source), "dropped 3 (not JSON 1, too many subjects 2)");
	Source.Counts.reset();
	EXPECT_EQ(FormatDrops(Source), "dropped -");
	EXPECT_EQ(Source.Dropped(), 0u);
}

TEST(Statistics, DecodedCaptureSummaryNamesDecoderDropsAlwaysAndTheRestWhenTheyHappened)
{
	FLiveLinkSourceDiagnostics C;
	C.DecodedJson = 1;
	EXPECT_EQ(FormatDecodedDatagrams(C), "datagrams: 1 JSON, 0 lens records; dropped: not JSON 0, short lens record 0");
	// Whole datagrams refused for their subjects are drops; sections refused beside a published one are said apart.
	C.DroppedBy(EDropReason::TooManySubjects) = 2;
	EXPECT_EQ(FormatDecodedDatagrams(C),
		"datagrams: 1 JSON, 0 lens records; dropped: not JSON 0, short lens record 0, too many subjects 2; sections dropped: name too long 0,"
		" too many subjects 0, role clash 0");
	C.DroppedBy(EDropReason::BeforeClient) = 3;
	C.DroppedBy(EDropReason::ShortLensRecord) = 4;
	C.RefusedSections[static_cast<std::size_t>(EDropReason::NameTooLong)] = 5;
	EXPECT_EQ(FormatDecodedDatagrams(C),
		"datagrams: 1 JSON, 0 lens records; dropped: not JSON 0, short lens record 4, before client 3, too many subjects 2; sections dropped:"
		" name too long 5, too many subjects 0, role clash 0");
}

// Every reason in the list reaches every printer under its own key and words, with its own count.
TEST(Statistics, EveryDropReasonReachesEveryPrinter)
{
	FSourceStatistics Source = BusySource();
	std::set<std::string> Keys, Words, SummaryWords;
	uint64 Total = 0;
	for (std::size_t Index = 0; Index < DropReasons.size(); ++Index)
	{
		Source.Counts->Dropped[Index] = 101 + Index;
		Total += 101 + Index;
		EXPECT_TRUE(Keys.insert(DropReasons[Index].Key).second) << DropReasons[Index].Key;
		EXPECT_TRUE(Words.insert(DropReasons[Index].Words).second) << DropReasons[Index].Words;
		EXPECT_TRUE(SummaryWords.insert(DropReasons[Index].SummaryWords).second) << DropReasons[Index].SummaryWords;
		EXPECT_NE(std::string(DropReasons[Index].Meaning), "");
	}
	EXPECT_EQ(Source.Dropped(), Total);

	std::string Line = FormatStatsBlock(Source, OneSubject);
	std::replace(Line.begin(), Line.end(), '\n', ' ');
	const std::string Drops = FormatDrops(Source);
	const std::string Summary = FormatDecodedDatagrams(*Source.Counts);
	const std::string Json = FormatStatsJson(Source, OneSubject, std::chrono::system_clock::now());
	simdjson::dom::parser Parser;
	simdjson::dom::element Parsed;
	ASSERT_EQ(Parser.parse(Json).get(Parsed), simdjson::SUCCESS) << Json;
	uint64_t JsonTotal = 0;
	EXPECT_EQ(Parsed["source"]["dropped"].get_uint64().get(JsonTotal), simdjson::SUCCESS);
	EXPECT_EQ(JsonTotal, Total);
	for (const FDropReasonInfo& Reason : DropReasons)
	{
		SCOPED_TRACE(Reason.Key);
		const uint64 Count = Source.Counts->DroppedBy(Reason.Reason);
		EXPECT_NE(Line.find(" " + std::string(Reason.Key) + "=" + std::to_string(Count) + " "), std::string::npos) << Line;
		uint64_t InJson = 0;
		EXPECT_EQ(Parsed["source"][Reason.Key].get_uint64().get(InJson), simdjson::SUCCESS) << Json;
		EXPECT_EQ(InJson, Count);
		EXPECT_NE(Drops.find(std::string(Reason.Words) + " " + std::to_string(Count)), std::string::npos) << Drops;
		EXPECT_NE(Summary.find(std::string(Reason.SummaryWords) + " " + std::to_string(Count)), std::string::npos) << Summary;
	}
}

// Each second's figures fit an 80-column terminal, every health figure under the name the JSON
// gives it; past the busiest subjects, a count of the rest.
TEST(Statistics, StatsBlockFitsEightyColumnsAndNamesEveryHealthFigure)
{
	FHealthFigures Health;
	Health.Rate = 29.1;
	Health.DeclaredRate = std::array<int32_t, 2>{30000, 1001};
	Health.TotalTimecode = {1000, 2, 5, 3, 4, 6};
	Health.IntervalP50Ms = 33.37;
	Health.IntervalP99Ms = 45.5;
	Health.IntervalMaxMs = 45.68;
	Health.JitterMs = 12.3;
	Health.TotalProblems.BadData = 7;
	Health.Health = EHealthWord::RateOff;
	std::vector<FSubjectStatistics> Subjects;
	for (int I = 0; I < 9; ++I) { Subjects.push_back({"Camera " + std::to_string(I) + " Encoders", "Camera", 1000, 29.0, 0.01, false, Health}); }
	const std::string Block = FormatStatsBlock(BusySource(), Subjects);
	for (const std::string& Line : SplitLines(Block))
	{
		EXPECT_LE(std::count_if(Line.begin(), Line.end(), [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }), 80) << Line;
		EXPECT_TRUE(Line.starts_with("stats ") || Line.starts_with("  ")) << Line;
	}
	std::string Joined = Block;
	std::replace(Joined.begin(), Joined.end(), '\n', ' ');
	for (const char* Figure : {"health=\"rate\u2260declared\"", "rate=29.1/s", "declared_rate=29.97", "advanced=1000", "skipped=2", "missing_frames=5",
			 "repeated=3", "backwards=4", "unusable=6", "p50=33.37ms", "p99=45.50ms", "max=45.68ms", "jitter_ms=12.30", "bad_data=7"})
	{
		EXPECT_NE(Joined.find(std::string(" ") + Figure + " "), std::string::npos) << Figure << "\n" << Block;
	}
	// The measured rate once per subject, from the health figures.
	EXPECT_EQ(Joined.find("rate=29/s"), std::string::npos) << Block;
	EXPECT_TRUE(Block.ends_with("\n  and 1 more subjects\n")) << Block;
}
