// The speed helpers behind the Json reader and the platform clock, against plain definitions;
// the platform clock held at chosen times.
#include "HAL/PlatformTime.h"
#include "Speed/SteadyClock.h"
#include "Speed/WideText.h"
#include "StandIn/HeldPlatformTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
	// What NameEqual/NameDiffers/NameNotAscii mean, one byte at a time.
	ENameMatch ReferenceMatch(const std::string& Name, const std::u16string& Key)
	{
		for (const char Byte : Name)
		{
			if (static_cast<unsigned char>(Byte) >= 0x80) { return ENameMatch::NameNotAscii; }
		}
		for (std::size_t At = 0; At < Name.size(); ++At)
		{
			if (static_cast<unsigned char>(Name[At]) != Key[At]) { return ENameMatch::NameDiffers; }
		}
		return ENameMatch::NameEqual;
	}
}

TEST(WideText, NarrowingFindsAWideUnitAtEveryPlaceAndCopiesAsciiWhole)
{
	// Lengths around the 16- and 32-unit rounds; a unit of 0x80 or more, or one whose low byte
	// alone would look ASCII (0x141), at every place.
	for (std::size_t Length = 0; Length <= 70; ++Length)
	{
		std::u16string Units(Length, u'a');
		for (std::size_t At = 0; At < Length; ++At) { Units[At] = static_cast<char16_t>(u'!' + At % 90); }
		std::vector<std::uint8_t> Narrow(Length + 1, 0xEE);
		ASSERT_TRUE(NarrowIfAscii(Units.data(), Length, Narrow.data())) << Length;
		for (std::size_t At = 0; At < Length; ++At) { ASSERT_EQ(Narrow[At], Units[At]) << Length << " " << At; }
		EXPECT_EQ(Narrow[Length], 0xEE) << "written past the end at " << Length;
		for (std::size_t At = 0; At < Length; ++At)
		{
			for (const char16_t Wide : {u'\u0080', u'\u00e9', u'\u0141', u'\uffff'})
			{
				std::u16string Changed = Units;
				Changed[At] = Wide;
				EXPECT_FALSE(NarrowIfAscii(Changed.data(), Length, Narrow.data())) << Length << " " << At;
			}
		}
	}
}

TEST(WideText, NamesMatchKeysUnitForByte)
{
	// Every length a member name has, the difference or the high byte at every place, and a key
	// unit whose low byte equals the name's byte.
	for (std::size_t Length = 0; Length <= 40; ++Length)
	{
		std::string Name(Length, 'a');
		for (std::size_t At = 0; At < Length; ++At) { Name[At] = static_cast<char>('A' + (At * 7) % 58); }
		const std::u16string Key(Name.begin(), Name.end());
		EXPECT_EQ(MatchAsciiName(Name.data(), Key.data(), Length), ENameMatch::NameEqual) << Length;
		for (std::size_t At = 0; At < Length; ++At)
		{
			std::u16string OtherKey = Key;
			OtherKey[At] = static_cast<char16_t>(Key[At] + 1);
			EXPECT_EQ(MatchAsciiName(Name.data(), OtherKey.data(), Length), ENameMatch::NameDiffers) << Length << " " << At;
			OtherKey[At] = static_cast<char16_t>(Key[At] | 0x100);
			EXPECT_EQ(MatchAsciiName(Name.data(), OtherKey.data(), Length), ENameMatch::NameDiffers) << Length << " " << At;

			std::string OtherName = Name;
			OtherName[At] = static_cast<char>(0xC3);
			std::u16string SameBytes = Key;
			SameBytes[At] = u'\u00c3';
			EXPECT_EQ(MatchAsciiName(OtherName.data(), SameBytes.data(), Length), ENameMatch::NameNotAscii) << Length << " " << At;
			EXPECT_EQ(MatchAsciiName(OtherName.data(), Key.data(), Length), ReferenceMatch(OtherName, Key)) << Length << " " << At;
		}
	}
}

TEST(SteadyClock, FollowsTheSteadyClockAndNeverGoesBack)
{
	// Read between two readings of the library's clock, across pauses that make it rescale.
	const auto Library = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
	double Last = SteadyClockSeconds();
	double Worst = 0.0;
	for (int Round = 0; Round < 8; ++Round)
	{
		for (int I = 0; I < 20000; ++I)
		{
			const double Before = Library();
			const double Now = SteadyClockSeconds();
			const double After = Library();
			ASSERT_GE(Now, Last);
			Last = Now;
			Worst = std::max(Worst, std::max(Before - Now, Now - After));
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(15));
	}
	// Microseconds at most, against the tens of milliseconds between frames.
	EXPECT_LT(Worst, 50e-6);
}

TEST(HeldPlatformTime, EveryThreadReadsTheHeldTimeAndEachHoldPutsBackWhatItFound)
{
	const auto ReadOnAnotherThread = [] {
		double Seen = 0.0;
		std::thread([&Seen] { Seen = FPlatformTime::Seconds(); }).join();
		return Seen;
	};
	const double Start = FPlatformTime::Seconds();
	{
		FHeldPlatformTime Capture(12.5);
		EXPECT_EQ(FPlatformTime::Seconds(), 12.5);
		EXPECT_EQ(ReadOnAnotherThread(), 12.5);
		{
			FHeldPlatformTime Test(40.0);
			EXPECT_EQ(FPlatformTime::Seconds(), 40.0);
			// A NaN is no time: the clock runs while it is "held".
			Test.HoldAt(std::nan(""));
			EXPECT_GE(FPlatformTime::Seconds(), Start);
		}
		EXPECT_EQ(ReadOnAnotherThread(), 12.5) << "the inner hold put the outer one back";
		Capture.HoldAt(13.0);
		EXPECT_EQ(FPlatformTime::Seconds(), 13.0);
	}
	const double Released = FPlatformTime::Seconds();
	EXPECT_GE(Released, Start);
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	EXPECT_GT(FPlatformTime::Seconds(), Released) << "the clock runs again";
}
