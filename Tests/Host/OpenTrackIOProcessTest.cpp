// The opentrackio command as a stage engineer runs it: its usage errors, its end on a signal,
// and a round trip from the demonstration sender through the gateway to the consumer's side,
// compared value by value with what the decoder made of the same datagrams. Multicast runs only
// inside a private network namespace the test makes.

#include "ChildProcess.h"

#include "Host/Gateway/SampleMapping.h"

#include <gtest/gtest.h>

#include <simdjson.h>

#include <fmt/format.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <numbers>

using namespace std::chrono_literals;

namespace
{
	const std::string Host = VIRDA2_HOST_BINARY;

	bool CanMakeNamespaces()
	{
		int Status = 0;
		RunShell("unshare -n true 2>/dev/null", Status);
		return Status == 0;
	}

	// Script with sh in a new network namespace whose loopback is up and carries multicast.
	std::string RunInNamespace(const std::string& Script, int& Status)
	{
		char Directory[] = "/tmp/virda2-otio-XXXXXX";
		if (!mkdtemp(Directory))
		{
			Status = -1;
			return "";
		}
		const std::string Path = std::string(Directory) + "/run.sh";
		std::ofstream(Path) << "cd '" << Directory << "' || exit 93\nip link set lo up && ip route add 224.0.0.0/4 dev lo || exit 90\n" << Script;
		const std::string Output = RunShell("unshare -n sh '" + Path + "'", Status);
		int Ignored = 0;
		RunShell("rm -rf '" + std::string(Directory) + "'", Ignored);
		return Output;
	}

	double Number(simdjson::dom::element Element, const char* Pointer)
	{
		double Value = std::nan("");
		[[maybe_unused]] const auto Error = Element.at_pointer(Pointer).get_double().get(Value);
		return Value;
	}

	// The angle difference, wrapped into -180..180.
	double AngleBetween(double A, double B) { return std::remainder(A - B, 360.0); }
}

TEST(OpenTrackIOProcess, SourceNumbersOutsideOneToTwoHundredAreUsageErrors)
{
	for (const std::string Number : {"0", "201", "255", "256", "-1"})
	{
		for (const bool bListen : {false, true})
		{
			std::vector<std::string> Arguments = {"opentrackio", "127.0.0.1:9", "--source-number", Number};
			if (bListen) { Arguments = {"opentrackio", "--listen", "--source-number", Number}; }
			FChildProcess Process(Host, Arguments);
			EXPECT_EQ(Process.Wait(10s), 2) << Number;
			EXPECT_EQ(Process.GetRestOfStdout(), "");
			const auto Lines = SplitLines(Process.GetStderr());
			ASSERT_EQ(Lines.size(), 1u) << Process.GetStderr();
			EXPECT_EQ(
				Lines[0], "virda2-livelink opentrackio: --source-number must be from 1 to 200 (0 and 201-255 are reserved by OpenTrackIO); got " + Number);
		}
	}
	// The gateway reading a capture takes no sender list: it would filter nothing.
	FChildProcess Process(Host, {"opentrackio", "--from", "/nonexistent.pcap", "--allow-sender", "127.0.0.1"});
	EXPECT_EQ(Process.Wait(10s), 2);
}

TEST(OpenTrackIOProcess, ASignalEndsEachModeWithStatusZero)
{
	const std::string Target = "127.0.0.1:" + std::to_string(FindFreeUdpPort());
	const std::vector<std::vector<std::string>> Modes = {
		{"opentrackio", "127.0.0.1:" + std::to_string(FindFreeUdpPort()), "--to", Target},
		{"opentrackio", "--listen", "127.0.0.1:" + std::to_string(FindFreeUdpPort())},
	};
	for (const auto& Arguments : Modes)
	{
		for (const int Signal : {SIGINT, SIGTERM})
		{
			FChildProcess Process(Host, Arguments);
			// Started once it says where it works.
			for (int Turn = 0; Turn < 200 && Process.GetStderr().find("LogHost: Display: ") == std::string::npos; ++Turn) { Process.KeepReading(100ms); }
			ASSERT_NE(Process.GetStderr().find("LogHost: Display: "), std::string::npos) << Arguments[1];
			const auto Sent = std::chrono::steady_clock::now();
			Process.Signal(Signal);
			EXPECT_EQ(Process.Wait(10s), 0) << Arguments[1] << " " << Process.GetStderr();
			std::printf("%s ended %.0f ms after signal %d\n", Arguments[1].c_str(),
				std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Sent).count(), Signal);
		}
	}
}

TEST(OpenTrackIOProcess, DemoThroughGatewayToConsumerKeepsEveryValueAfterConversion)
{
	if (!CanMakeNamespaces()) { GTEST_SKIP() << "no private network namespace here (unshare -n)"; }
	const std::string H = "'" + Host + "'";
	// The gateway and a Live Link listener hear the same tracker group; the consumer hears the
	// gateway's group of source number 7. Each is waited for until it says it is ready.
	const std::string Script = H + " opentrackio --listen --source-number 7 >otio.jsonl 2>otio.err & C=$!\n" + H
		+ " listen 236.12.12.12:60608 --jsonl >ll.jsonl 2>ll.err & L=$!\n" + H
		+ " opentrackio 236.12.12.12:60608 --source-number 7 --stats >gw.out 2>gw.err & G=$!\n"
		  "i=0; until grep -q 'receiving OpenTrackIO' otio.err && grep -q 'sending OpenTrackIO' gw.err && [ -s ll.jsonl ]; do i=$((i+1)); [ $i -gt 600 ] "
		  "&& break; sleep 0.05; done\n"
		+ H
		+ " send 236.12.12.12:60608 --count 10 --rate 50 --camera RoundTrip 2>send.err\n"
		  "i=0; until [ \"$(wc -l < otio.jsonl)\" -ge 20 ] && [ \"$(grep -c '\"event\":\"frame\"' ll.jsonl)\" -ge 60 ]; do i=$((i+1)); [ $i -gt 600 ] && "
		  "break; "
		  "sleep 0.05; done\n"
		  "kill -TERM $G; wait $G; echo \"gateway $?\"\nkill -TERM $C; wait $C; echo \"consumer $?\"\nkill -TERM $L; wait $L\n"
		  "echo '--- samples'; cat otio.jsonl; echo '--- frames'; grep '\"event\":\"frame\"' ll.jsonl; echo '--- consumer'; cat otio.err; echo '--- gateway'; "
		  "cat gw.err\n";
	int Status = 0;
	const auto Lines = SplitLines(RunInNamespace(Script, Status));
	ASSERT_EQ(Status, 0);
	std::vector<std::string> Samples, Frames, Consumer, Gateway, Ends;
	std::vector<std::string>* Into = &Ends;
	for (const std::string& Line : Lines)
	{
		if (Line == "--- samples") { Into = &Samples; }
		else if (Line == "--- frames") { Into = &Frames; }
		else if (Line == "--- consumer") { Into = &Consumer; }
		else if (Line == "--- gateway") { Into = &Gateway; }
		else { Into->push_back(Line); }
	}
	EXPECT_EQ(Ends, (std::vector<std::string>{"gateway 0", "consumer 0"}));
	// Ten rounds of a lens record and a JSON datagram: twenty samples, sixty frames.
	ASSERT_EQ(Samples.size(), 20u);
	ASSERT_EQ(Frames.size(), 60u);
	ASSERT_FALSE(Consumer.empty());
	EXPECT_EQ(Consumer.back(), "opentrackio --listen: packets 20, samples 20; faults: none");
	ASSERT_FALSE(Gateway.empty());
	EXPECT_NE(Gateway.back().find("sent 20 OpenTrackIO samples for 20 datagrams to 239.135.1.7:55555"), std::string::npos) << Gateway.back();
	bool bStats = false;
	for (const std::string& Line : Gateway) { bStats |= Line == "opentrackio: datagrams 20, samples 20, packets 20, failed 0; left out of range: none"; }
	EXPECT_TRUE(bStats);

	// Each sample beside the frames of the datagram behind it, in order: the lens record's frame,
	// then the JSON datagram's encoder, lens, transform, data and controller frames.
	simdjson::dom::parser SampleParser, FrameParser;
	const std::string SourceId = StableSourceId("RoundTrip", "236.12.12.12:60608");
	for (std::size_t Round = 0; Round < 10; ++Round)
	{
		for (const bool bJson : {false, true})
		{
			const std::string& SampleLine = Samples[Round * 2 + (bJson ? 1 : 0)];
			simdjson::dom::element Sample;
			ASSERT_EQ(SampleParser.parse(SampleLine).get(Sample), simdjson::SUCCESS) << SampleLine;
			std::string_view Text;
			ASSERT_EQ(Sample["sourceId"].get_string().get(Text), simdjson::SUCCESS);
			EXPECT_EQ(Text, SourceId);
			int64_t SourceNumber = 0;
			ASSERT_EQ(Sample["sourceNumber"].get_int64().get(SourceNumber), simdjson::SUCCESS);
			EXPECT_EQ(SourceNumber, 7);

			// The lens readings: the lens record's own frame, or the JSON datagram's encoder frame.
			const std::string& ReadingsLine = Frames[Round * 6 + (bJson ? 1 : 0)];
			simdjson::dom::element Readings;
			ASSERT_EQ(FrameParser.parse(ReadingsLine).get(Readings), simdjson::SUCCESS);
			EXPECT_NEAR(Number(Sample, "/lens/fStop"), Number(Readings, "/data/Aperture"), 1e-5) << SampleLine;
			EXPECT_NEAR(Number(Sample, "/lens/focusDistance"), Number(Readings, "/data/FocusDistance") / 100.0, 1e-6) << SampleLine;
			EXPECT_NEAR(Number(Sample, "/lens/pinholeFocalLength"), Number(Readings, "/data/FocalLength"), 1e-3) << SampleLine;
			// The timecode as the listener shows the frame's scene time, with its rate.
			EXPECT_EQ(Number(Sample, "/timing/timecode/frameRate/num"), Number(Readings, "/data/SceneTime/Rate/0"));
			EXPECT_EQ(Number(Sample, "/timing/timecode/frameRate/denom"), Number(Readings, "/data/SceneTime/Rate/1"));
			std::string_view Timecode;
			ASSERT_EQ(Readings["timecode"].get_string().get(Timecode), simdjson::SUCCESS);
			EXPECT_EQ(Timecode,
				fmt::format("{:02}:{:02}:{:02}:{:02}", Number(Sample, "/timing/timecode/hours"), Number(Sample, "/timing/timecode/minutes"),
					Number(Sample, "/timing/timecode/seconds"), Number(Sample, "/timing/timecode/frames")));

			simdjson::dom::element Transforms;
			const bool bHasTransforms = Sample["transforms"].get(Transforms) == simdjson::SUCCESS;
			EXPECT_EQ(bHasTransforms, bJson) << "a lens record carries no pose: " << SampleLine;
			if (!bJson) { continue; }
			simdjson::dom::element Pose;
			ASSERT_EQ(FrameParser.parse(Frames[Round * 6 + 3]).get(Pose), simdjson::SUCCESS);
			EXPECT_NEAR(Number(Sample, "/transforms/0/translation/x"), Number(Pose, "/data/Transform/Translation/1") / 100.0, 1e-9);
			EXPECT_NEAR(Number(Sample, "/transforms/0/translation/y"), Number(Pose, "/data/Transform/Translation/0") / 100.0, 1e-9);
			EXPECT_NEAR(Number(Sample, "/transforms/0/translation/z"), Number(Pose, "/data/Transform/Translation/2") / 100.0, 1e-9);
			// The demonstration only turns about the vertical: its yaw, to the right, is a negative pan.
			const double Z = Number(Pose, "/data/Transform/Rotation/2");
			const double W = Number(Pose, "/data/Transform/Rotation/3");
			const double Yaw = 2.0 * std::atan2(Z, W) * 180.0 / std::numbers::pi;
			EXPECT_NEAR(AngleBetween(Number(Sample, "/transforms/0/rotation/pan"), -Yaw), 0.0, 1e-6);
			EXPECT_NEAR(Number(Sample, "/transforms/0/rotation/tilt"), 0.0, 1e-6);
			EXPECT_NEAR(Number(Sample, "/transforms/0/rotation/roll"), 0.0, 1e-6);
		}
	}
}
