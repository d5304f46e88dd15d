/*
 * Tests of the log's rate limiter and of the live view's log, both driven with hand-made times so
 * that every outcome is exact. FLimited wraps a limiter whose written lines land in a vector. The
 * tests add lines at chosen seconds, then flush or read rows at a later time.
 */
#include "Host/Output/HostLog.h"
#include "Host/Output/SafeText.h"
#include "Host/Views/LiveLog.h"
#include "StandIn/TextConversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

using ::testing::ElementsAre;

namespace
{
	struct FLimited
	{
		std::vector<std::string> Written;
		// The sink captures this, so an FLimited must stay where it was made; a copy would still
		// write into the first one's vector.
		FLogRateLimiter Limiter{[this](const std::string& Line) { Written.push_back(Line); }};
		FLogRateLimiter::FClock::time_point Start{};
		void Add(const char* Category, const std::string& Message, double AtSeconds)
		{
			Limiter.Add(FLogLine{Category, ELogVerbosity::Warning, StandInText::FromUtf8(Message)}, At(AtSeconds));
		}
		FLogRateLimiter::FClock::time_point At(double Seconds) const
		{
			// Seconds as a double are cast to the clock's own duration and added to the default
			// time point, so At(0) is Start.
			return Start + std::chrono::duration_cast<FLogRateLimiter::FClock::duration>(std::chrono::duration<double>(Seconds));
		}
	};
}

TEST(HostLog, RepeatsCollapseAndFloodsAreCountedOncePerSecond)
{
	FLimited Log;
	for (int I = 0; I < 100; ++I) { Log.Add("LogTemp", "KESTO|Timecode Malformed", 0.001 * I); }
	// One kind, many texts (the sender's own): a few lines, then a count.
	for (int I = 0; I < 100; ++I) { Log.Add("LogTemp", "TC Packet " + std::to_string(I), 0.2 + 0.001 * I); }
	Log.Add("ModuleLog", "Setup socket", 0.5);
	// Flush at 1.5 s closes the first second's window and writes the held-back counts after the
	// lines already shown.
	Log.Limiter.Flush(Log.At(1.5));
	// Identical text gives one line, then a count of the other 99. Different texts of one category
	// give the first five, then a count of the other 95 with the first as an example. A line of
	// another category passes in between.
	EXPECT_THAT(Log.Written,
		ElementsAre("LogTemp: Warning: KESTO|Timecode Malformed", "LogTemp: Warning: TC Packet 0", "LogTemp: Warning: TC Packet 1",
			"LogTemp: Warning: TC Packet 2", "LogTemp: Warning: TC Packet 3", "LogTemp: Warning: TC Packet 4", "ModuleLog: Warning: Setup socket",
			"LogTemp: Warning: KESTO|Timecode Malformed ... repeated 99 times in the last second",
			"LogTemp: Warning: 95 more messages like this suppressed in the last second (like \"TC Packet 0\")"));

	// A second later the kind starts afresh.
	Log.Written.clear();
	Log.Add("LogTemp", "KESTO|Timecode Malformed", 2.0);
	EXPECT_THAT(Log.Written, ElementsAre("LogTemp: Warning: KESTO|Timecode Malformed"));
}

TEST(HostLog, EveryLineIsShownSafelyAndCut)
{
	FLimited Log;
	// An escape, a bell and a C1 byte come ahead of 5000 letters and a newline.
	Log.Add("LogTemp", "TC Packet \x1b]0;PWNED\x07\xc2\x9b" + std::string(5000, 'x') + " \n", 0);
	ASSERT_EQ(Log.Written.size(), 1u);
	EXPECT_TRUE(IsSafeForTerminal(Log.Written[0]));
	// The escape is replaced by a visible sign, and the text after it is kept.
	EXPECT_TRUE(Log.Written[0].starts_with("LogTemp: Warning: TC Packet \xE2\x90\x9B]0;PWNED"));
	EXPECT_LT(Log.Written[0].size(), 1000u);
}

TEST(HostLog, TheLiveViewsLogIsLimitedAndKeepsTheLastWarningOfEachKindInSight)
{
	FLiveLog Log;
	const FLiveLog::FClock::time_point Start{};
	auto At = [&Start](double Seconds) { return Start + std::chrono::duration_cast<FLiveLog::FClock::duration>(std::chrono::duration<double>(Seconds)); };
	Log.Add(FLogLine{"ModuleLog", ELogVerbosity::Warning, FString("a second sender, 127.0.0.9:5000, sends to 127.0.0.1:60608 while ...")}, At(0));
	Log.Add(FLogLine{"LogHost", ELogVerbosity::Display, FString("added source 127.0.0.1:60608")}, At(0));
	// Said at every start: shown among the latest lines, never pinned.
	Log.Add(FLogLine{"ModuleLog", ELogVerbosity::Warning, FString("Setup socket")}, At(0));
	// A malformed timecode in every one of a burst of datagrams.
	for (int I = 0; I < 1000; ++I)
	{
		Log.Add(FLogLine{"LogTemp", ELogVerbosity::Warning, StandInText::FromUtf8("TC Packet " + std::to_string(I))}, At(0.1 + 0.0005 * I));
	}
	Log.Flush(At(3.5));

	const FLiveLog::FRows Rows = Log.Latest(6, At(3.5));
	ASSERT_EQ(Rows.Pinned.size(), 2u);
	// Ages round down: the last packet came at 0.5995 s, 2.9 s before 3.5, and the sender warning
	// came at 0, 3.5 s before.
	EXPECT_EQ(Rows.Pinned[0], "LogTemp: Warning: TC Packet 999  (1000 times, last 2 s ago)");
	EXPECT_EQ(Rows.Pinned[1], "ModuleLog: Warning: a second sender, 127.0.0.9:5000, sends to 127.0.0.1:60608 while ...  (3 s ago)");
	ASSERT_EQ(Rows.Recent.size(), 4u);
	// Recent lists lines oldest first, so the three lines added at 0 come first and Setup socket
	// is the third.
	EXPECT_EQ(Log.Latest(40, At(3.5)).Recent[2], "ModuleLog: Warning: Setup socket");
	// The flood reached the ring as the other commands print it: a few lines and a count a second.
	EXPECT_EQ(Rows.Recent.back(), "LogTemp: Warning: 995 more messages like this suppressed in the last second (like \"TC Packet 0\")");

	// Every row but two goes to pinned warnings when there are many kinds; errors come first.
	for (int Kind = 0; Kind < 40; ++Kind)
	{
		Log.Add(FLogLine{"LogTemp", ELogVerbosity::Warning, StandInText::FromUtf8(fmt::format("kind {:02} of warning", Kind))}, At(4));
	}
	Log.Add(FLogLine{"ModuleLog", ELogVerbosity::Error, FString("cannot receive")}, At(4));
	const FLiveLog::FRows Many = Log.Latest(8, At(4));
	// Of eight rows, six are pinned and two are recent, with the error ahead of the forty warning
	// kinds.
	ASSERT_EQ(Many.Pinned.size(), 6u);
	EXPECT_EQ(Many.Pinned[0], "ModuleLog: Error: cannot receive  (0 s ago)");
	EXPECT_EQ(Many.Recent.size(), 2u);
}
