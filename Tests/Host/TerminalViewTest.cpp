// The live view tried as a new user would: in a real terminal (tmux), typing into the creation
// panel, pressing its button, watching subjects arrive, quitting.

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
	class FTmux
	{
	public:
		FTmux() : Socket("virda2-test-" + std::to_string(getpid())) {}
		~FTmux() { Run("kill-server"); }

		std::string Run(const std::string& Arguments)
		{
			int Status = 0;
			return RunShell("tmux -L " + Socket + " " + Arguments + " 2>/dev/null", Status);
		}
		std::string Screen() { return Run("capture-pane -p -t ui"); }
		void Keys(const std::string& Keys) { Run("send-keys -t ui " + Keys); }

		// Polls the screen until every text is on it, or Timeout passes.
		bool WaitFor(std::initializer_list<std::string> Texts, std::chrono::milliseconds Timeout = 10s)
		{
			const auto Deadline = std::chrono::steady_clock::now() + Timeout;
			while (std::chrono::steady_clock::now() < Deadline)
			{
				const std::string Shown = Screen();
				if (std::all_of(Texts.begin(), Texts.end(), [&](const std::string& T) { return Shown.find(T) != std::string::npos; })) { return true; }
				std::this_thread::sleep_for(100ms);
			}
			return false;
		}

	private:
		std::string Socket;
	};

	std::string ReadFile(const std::string& Path)
	{
		std::ifstream File(Path);
		return std::string(std::istreambuf_iterator<char>(File), {});
	}
}

TEST(TerminalView, PanelSourceSubjectsSettingsAndQuit)
{
	int Status = 0;
	RunShell("command -v tmux >/dev/null", Status);
	if (Status != 0) { GTEST_SKIP() << "tmux is not installed"; }

	const std::string Host = VIRDA2_HOST_BINARY;
	const int Port = FindFreeUdpPort();
	const std::string Endpoint = "127.0.0.1:" + std::to_string(Port);
	const std::string ExitFile = "/tmp/virda2-view-exit-" + std::to_string(getpid());
	std::remove(ExitFile.c_str());

	FTmux Tmux;
	Tmux.Run("new-session -d -s ui -x 120 -y 40 \"'" + Host + "'; echo EXIT:\\$? > " + ExitFile + "\"");
	ASSERT_TRUE(Tmux.WaitFor({"Port Number", "[236.12.12.12:60608", "[ Ok ]"})) << Tmux.Screen();

	// A port alone is not an endpoint: the panel says why first, and the fallback comes in only
	// when the text is committed again.
	Tmux.Keys("C-u 7000 Tab");
	ASSERT_TRUE(Tmux.WaitFor({"\"7000\" is not ADDRESS:PORT: a port alone is not enough"})) << Tmux.Screen();
	EXPECT_EQ(Tmux.Screen().find("[0.0.0.0:60608"), std::string::npos) << Tmux.Screen();
	Tmux.Keys("Tab");
	ASSERT_TRUE(Tmux.WaitFor({"[0.0.0.0:60608"})) << Tmux.Screen();

	Tmux.Keys("BTab C-u " + Endpoint + " Tab Enter");
	ASSERT_TRUE(Tmux.WaitFor({"waiting", Endpoint, "added source"})) << Tmux.Screen();

	FChildProcess Send(Host, {"send", Endpoint, "--count", "10", "--rate", "50"});
	EXPECT_EQ(Send.Wait(20s), 0);
	EXPECT_TRUE(Tmux.WaitFor(
		{"DemoCam Encoders", "DemoCam Lens", "DemoCam Transform", "DemoCam Data", "DemoCam Controller", " Lens ", " Camera ", " Transform ", " Basic "}))
		<< Tmux.Screen();
	EXPECT_TRUE(Tmux.WaitFor({"ModuleLog: Warning: Setup socket"})) << Tmux.Screen();

	// Beside the source's state, what became of its datagrams and who sent them; a second after the
	// sender stopped, the source is silent and its subjects are late.
	EXPECT_TRUE(Tmux.WaitFor({"silent", "20 received: 10 JSON, 10 lens", "dropped 0   last ", " ago from 127.0.0.1:", "senders 1 in 5 s", " late "}))
		<< Tmux.Screen();
	// The inspector shows the last datagram, the JSON one of the last round, laid out.
	Tmux.Keys("i");
	EXPECT_TRUE(
		Tmux.WaitFor({"Last datagram of source 1 (" + Endpoint + "), from 127.0.0.1:", "JSON, ", "  \"encoder_data\": {", "    \"cameraName\": \"DemoCam\","}))
		<< Tmux.Screen();
	// Under it, the round's lens record, which came just before; both with their units.
	std::string Scrolled;
	for (int Page = 0; Page < 10; ++Page)
	{
		Tmux.Keys("NPage");
		std::this_thread::sleep_for(200ms);
		Scrolled += Tmux.Screen();
	}
	for (const char* Text : {"fXfY is normalised", "orientation is the quaternion (x, y, z, w) as sent; yaw ",
			 "Before it, the last lens record from 127.0.0.1:", "lens record, ", "  4  focal length", "FxFy is in pixels"})
	{
		EXPECT_NE(Scrolled.find(Text), std::string::npos) << Text << "\n" << Scrolled;
	}
	Tmux.Keys("Escape");
	EXPECT_TRUE(Tmux.WaitFor({"i: inspect"})) << Tmux.Screen();

	// The settings go through the reflected properties, each with its unit.
	Tmux.Keys("s");
	ASSERT_TRUE(Tmux.WaitFor({"Sensor Size width", "Sensor Size height", "Image Resolution width", "Image Resolution height", "3840 px", "26.4 mm"}))
		<< Tmux.Screen();
	Tmux.Keys("Down Down 1 9 2 0 Enter");
	EXPECT_TRUE(Tmux.WaitFor({"Image Resolution width set to 1920 px"})) << Tmux.Screen();

	Tmux.Keys("Escape q");
	const auto Deadline = std::chrono::steady_clock::now() + 10s;
	while (ReadFile(ExitFile).empty() && std::chrono::steady_clock::now() < Deadline) { std::this_thread::sleep_for(100ms); }
	EXPECT_EQ(ReadFile(ExitFile), "EXIT:0\n");
	std::remove(ExitFile.c_str());
}

namespace
{
	bool HaveTmux()
	{
		int Status = 0;
		RunShell("command -v tmux >/dev/null", Status);
		return Status == 0;
	}

	// The screen's lines that hold Text.
	std::vector<std::string> LinesWith(const std::string& Screen, const std::string& Text)
	{
		std::vector<std::string> Out;
		std::size_t From = 0;
		while (From < Screen.size())
		{
			const std::size_t End = std::min(Screen.find('\n', From), Screen.size());
			const std::string Line = Screen.substr(From, End - From);
			if (Line.find(Text) != std::string::npos) { Out.push_back(Line); }
			From = End + 1;
		}
		return Out;
	}

	// Braille cells with at least one dot.
	std::size_t BrailleDots(const std::string& Screen)
	{
		std::size_t Count = 0;
		for (std::size_t I = 0; I + 2 < Screen.size(); ++I)
		{
			// U+2801-U+28FF in UTF-8: E2 A0 81 .. E2 A3 BF
			const auto B0 = static_cast<unsigned char>(Screen[I]), B1 = static_cast<unsigned char>(Screen[I + 1]),
					   B2 = static_cast<unsigned char>(Screen[I + 2]);
			if (B0 == 0xE2 && B1 >= 0xA0 && B1 <= 0xA3 && !(B1 == 0xA0 && B2 == 0x80)) { ++Count; }
		}
		return Count;
	}

	void QuitAndExpectZero(FTmux& Tmux, const std::string& ExitFile)
	{
		Tmux.Keys("q");
		const auto Deadline = std::chrono::steady_clock::now() + 10s;
		while (ReadFile(ExitFile).empty() && std::chrono::steady_clock::now() < Deadline) { std::this_thread::sleep_for(100ms); }
		EXPECT_EQ(ReadFile(ExitFile), "EXIT:0\n");
		std::remove(ExitFile.c_str());
	}
}

TEST(TerminalView, At80x24EverythingThatMattersIsVisible)
{
	if (!HaveTmux()) { GTEST_SKIP() << "tmux is not installed"; }
	const std::string Host = VIRDA2_HOST_BINARY;
	const std::string Endpoint = "127.0.0.1:" + std::to_string(FindFreeUdpPort());
	const std::string ExitFile = "/tmp/virda2-view80-exit-" + std::to_string(getpid());
	std::remove(ExitFile.c_str());
	FTmux Tmux;
	Tmux.Run("new-session -d -s ui -x 80 -y 24 \"TERM=xterm-256color '" + Host + "' --connect " + Endpoint + "; echo EXIT:\\$? > " + ExitFile + "\"");
	ASSERT_TRUE(Tmux.WaitFor({"waiting", Endpoint, "?: help   q: quit"})) << Tmux.Screen();

	{
		FChildProcess Send(Host, {"send", Endpoint, "--count", "75", "--rate", "25"});
		// Every subject's state and main values at 80 columns, the source's state and figures.
		ASSERT_TRUE(Tmux.WaitFor({"receiving", " received: ", "DemoCam Encoders", "DemoCam Transform", "DemoCam Controller"})) << Tmux.Screen();
		const std::string Screen = Tmux.Screen();
		const auto Encoders = LinesWith(Screen, "DemoCam Encoders");
		ASSERT_EQ(Encoders.size(), 1u) << Screen;
		// A health word; which one depends on how evenly a loaded machine let the frames arrive.
		EXPECT_TRUE(std::regex_search(Encoders[0], std::regex(" (ok|late|backwards|skips|repeats|rate\u2260declared|jitter|bad data) "))) << Screen;
		// Focal length, aperture and focus with their units, whole at 80 columns.
		EXPECT_TRUE(std::regex_search(Encoders[0], std::regex(R"([0-9.]+ mm  f/[0-9.]+  [0-9.]+ cm)"))) << Screen;
		EXPECT_NE(LinesWith(Screen, "DemoCam Transform")[0].find("T ("), std::string::npos) << Screen;
		EXPECT_NE(LinesWith(Screen, "DemoCam Transform")[0].find(") cm"), std::string::npos) << Screen;

		// A graph of the selected subject, its values moving.
		Tmux.Keys("Tab Down g");
		ASSERT_TRUE(Tmux.WaitFor({"Graph of DemoCam", "now ", "scale "})) << Tmux.Screen();
		EXPECT_TRUE(Tmux.WaitFor({"Focus  now ", " cm   scale ", "Iris  now ", " f-stop", "Zoom  now ", " mm"})) << Tmux.Screen();
		EXPECT_EQ(Tmux.Screen().find("-0 "), std::string::npos) << Tmux.Screen();
		const std::string Before = Tmux.Screen();
		std::string After = Before;
		for (const auto Deadline = std::chrono::steady_clock::now() + 20s; After == Before && std::chrono::steady_clock::now() < Deadline;)
		{
			std::this_thread::sleep_for(100ms);
			After = Tmux.Screen();
		}
		EXPECT_GT(BrailleDots(After), 10u) << After;
		EXPECT_NE(Before, After) << "the graph did not move:\n" << After;
		Tmux.Keys("Escape");

		// The help screen lists every key.
		Tmux.Keys("?");
		EXPECT_TRUE(Tmux.WaitFor({"Help: every key", "remove the selected source", "graph the selected subject", "lines 1-"})) << Tmux.Screen();
		Tmux.Keys("NPage");
		EXPECT_TRUE(Tmux.WaitFor({"nothing for a second or more", "Device Not Found", "rate≠declared"})) << Tmux.Screen();
		Tmux.Keys("Escape");
		EXPECT_TRUE(Tmux.WaitFor({"DemoCam Encoders"})) << Tmux.Screen();
		EXPECT_EQ(Send.Wait(20s), 0);
	}
	// The sender stopped: a second later the source is silent and the subjects late; it comes back,
	// its timecode on from where the first run's stopped: a skip.
	EXPECT_TRUE(Tmux.WaitFor({"silent", " late "})) << Tmux.Screen();
	{
		FChildProcess Send(Host, {"send", Endpoint, "--count", "25", "--rate", "25"});
		EXPECT_TRUE(Tmux.WaitFor({"receiving", " skips "})) << Tmux.Screen();
		EXPECT_EQ(Send.Wait(20s), 0);
	}

	// 40x10: rows that do not fit are counted, the key line still leads to help.
	Tmux.Run("resize-window -t ui -x 40 -y 10");
	EXPECT_TRUE(Tmux.WaitFor({"more subjects", "?: help"})) << Tmux.Screen();
	Tmux.Run("resize-window -t ui -x 80 -y 24");

	// The same endpoint again: asked first, and no answers no.
	Tmux.Keys("a");
	ASSERT_TRUE(Tmux.WaitFor({"Port Number"})) << Tmux.Screen();
	Tmux.Keys("C-u " + Endpoint + " Tab Enter");
	EXPECT_TRUE(Tmux.WaitFor({"already receives on " + Endpoint})) << Tmux.Screen();
	Tmux.Keys("n");
	EXPECT_TRUE(Tmux.WaitFor({"nothing changed", "1 source,"})) << Tmux.Screen();
	Tmux.Keys("Escape");

	// Removed: asked first; then the source and its subjects are gone.
	Tmux.Keys("BTab d");
	EXPECT_TRUE(Tmux.WaitFor({"Remove source 1 (" + Endpoint + ")?"})) << Tmux.Screen();
	Tmux.Keys("y");
	EXPECT_TRUE(Tmux.WaitFor({"removed source " + Endpoint, "0 sources, 0 subjects", "(none: press a to add one)"})) << Tmux.Screen();
	QuitAndExpectZero(Tmux, ExitFile);
}

TEST(TerminalView, At200x50EveryColumnAndThePathFromAbove)
{
	if (!HaveTmux()) { GTEST_SKIP() << "tmux is not installed"; }
	const std::string Host = VIRDA2_HOST_BINARY;
	const std::string Endpoint = "127.0.0.1:" + std::to_string(FindFreeUdpPort());
	const std::string ExitFile = "/tmp/virda2-view200-exit-" + std::to_string(getpid());
	std::remove(ExitFile.c_str());
	FTmux Tmux;
	Tmux.Run("new-session -d -s ui -x 200 -y 50 \"'" + Host + "' --connect " + Endpoint + "; echo EXIT:\\$? > " + ExitFile + "\"");
	ASSERT_TRUE(Tmux.WaitFor({"waiting", "d: remove", "g: graph", "?: help", "q: quit"})) << Tmux.Screen();
	FChildProcess Send(Host, {"send", Endpoint, "--count", "100", "--rate", "25"});
	ASSERT_TRUE(Tmux.WaitFor({"receiving", "Type", "Machine", "Frames", "Timecode", "Role", "DemoCam Transform", "VIRDA 2 LiveLink", "localhost"}))
		<< Tmux.Screen();

	// The transform subject, graphed: its position and rotation against time, and from above.
	Tmux.Keys("Tab");
	bool bFound = false;
	for (int I = 0; I < 8 && !bFound; ++I)
	{
		// Each step waits for the screen it leads to, however slowly it comes on a loaded machine.
		Tmux.Keys("Down g");
		ASSERT_TRUE(Tmux.WaitFor({"Graph of ", "Esc or g: back"})) << Tmux.Screen();
		bFound = Tmux.Screen().find("Graph of DemoCam Transform") != std::string::npos;
		if (!bFound)
		{
			Tmux.Keys("Escape");
			ASSERT_TRUE(Tmux.WaitFor({"g: graph"})) << Tmux.Screen();
		}
	}
	ASSERT_TRUE(bFound) << Tmux.Screen();
	EXPECT_TRUE(Tmux.WaitFor({"From above: X right, Y up", "width shown", "Yaw  now", "X  now", " deg", " cm"})) << Tmux.Screen();
	EXPECT_TRUE(std::regex_search(Tmux.Screen(), std::regex(R"(width shown [0-9.]+ cm)"))) << Tmux.Screen();
	EXPECT_GT(BrailleDots(Tmux.Screen()), 20u) << Tmux.Screen();
	Tmux.Keys("Escape");
	EXPECT_EQ(Send.Wait(20s), 0);
	QuitAndExpectZero(Tmux, ExitFile);
}

TEST(TerminalView, InACLocaleNamesKeepTheirColumnsAndSparklinesShow)
{
	if (!HaveTmux()) { GTEST_SKIP() << "tmux is not installed"; }
	const std::string Host = VIRDA2_HOST_BINARY;
	const int Port = FindFreeUdpPort();
	const std::string Endpoint = "127.0.0.1:" + std::to_string(Port);
	const std::string ExitFile = "/tmp/virda2-viewC-exit-" + std::to_string(getpid());
	std::remove(ExitFile.c_str());
	FTmux Tmux;
	Tmux.Run("new-session -d -s ui -x 160 -y 30 \"LC_ALL=C LANG=C TERM=xterm-256color '" + Host + "' --connect " + Endpoint + "; echo EXIT:\\$? > " + ExitFile
		+ "\"");
	ASSERT_TRUE(Tmux.WaitFor({"waiting", Endpoint})) << Tmux.Screen();

	std::atomic<bool> bStop{false};
	std::thread Feeder([&] {
		for (int Frame = 0; !bStop && Frame < 500; ++Frame)
		{
			for (const char* Name : {"K\\u00e4mera \\u00c5ngstr\\u00f6m", "Plain"})
			{
				SendDatagramToLoopback(Port,
					std::string(R"({"encoder_data":{"cameraName":")") + Name + R"(","focalLengthMapped":)" + std::to_string(20 + Frame % 30)
						+ R"(,"irisMapped":2.8,"focusMapped":120,"frameRate":25,"timecode":"10:00:00:00"}})");
			}
			std::this_thread::sleep_for(40ms);
		}
	});
	const bool bShown = Tmux.WaitFor({"K\xC3\xA4mera \xC3\x85ngstr\xC3\xB6m Encoders", "Plain Encoders", "/s "});
	std::this_thread::sleep_for(1500ms);
	const std::string Screen = Tmux.Screen();
	bStop = true;
	Feeder.join();
	ASSERT_TRUE(bShown) << Screen;

	// The rate column starts at the same character on both rows: the name's letters take one
	// column each, as they do on the screen.
	auto RateColumn = [](const std::string& Line) {
		const std::size_t Slash = Line.find("/s ");
		std::size_t Characters = 0;
		for (std::size_t I = 0; I < Slash && I < Line.size(); ++I) { Characters += (static_cast<unsigned char>(Line[I]) & 0xC0) != 0x80; }
		return Slash == std::string::npos ? std::string::npos : Characters;
	};
	const auto Named = LinesWith(Screen, "ngstr\xC3\xB6m Encoders");
	const auto Plain = LinesWith(Screen, "Plain Encoders");
	ASSERT_EQ(Named.size(), 1u) << Screen;
	ASSERT_EQ(Plain.size(), 1u) << Screen;
	EXPECT_NE(RateColumn(Named[0]), std::string::npos) << Screen;
	EXPECT_EQ(RateColumn(Named[0]), RateColumn(Plain[0])) << Screen;
	// Sparkline blocks (U+2581-U+2588) beside the subjects.
	EXPECT_NE(Plain[0].find("\xE2\x96"), std::string::npos) << Screen;
	QuitAndExpectZero(Tmux, ExitFile);
}

namespace
{
	// The screen as one line of words, without the panel's frame: a text wrapped over several
	// rows reads whole in it.
	std::string Flowed(const std::string& Screen)
	{
		std::string Out;
		bool bSpace = false;
		bool bLineStart = true;
		for (const char C : Screen)
		{
			if (C == '\n') { bLineStart = true; }
			if (C == ' ' || C == '\n' || (C == '|' && bLineStart))
			{
				bSpace = !Out.empty();
				continue;
			}
			bLineStart = false;
			if (bSpace) { Out += ' '; }
			bSpace = false;
			Out += C;
		}
		return Out;
	}

	bool WaitForFlowed(FTmux& Tmux, const std::vector<std::string>& Texts, std::chrono::milliseconds Timeout = 10s)
	{
		const auto Deadline = std::chrono::steady_clock::now() + Timeout;
		while (std::chrono::steady_clock::now() < Deadline)
		{
			const std::string Shown = Flowed(Tmux.Screen());
			if (std::all_of(Texts.begin(), Texts.end(), [&](const std::string& T) { return Shown.find(T) != std::string::npos; })) { return true; }
			std::this_thread::sleep_for(100ms);
		}
		return false;
	}
}

// Every question with its answer keys, the panel's note and every help line, whole at 80x24
// and at 40x12 (the panel's four rows and its note), with the longest endpoint text there is.
TEST(TerminalView, PromptsAndHelpAreWholeInSmallWindows)
{
	if (!HaveTmux()) { GTEST_SKIP() << "tmux is not installed"; }
	const std::string Host = VIRDA2_HOST_BINARY;
	// Nothing is sent to it: a source only listens there.
	const std::string Longest = "255.255.255.255:65535";
	const std::vector<std::string> HelpLines = {"edit the selected source's settings (sensor size, resolution)",
		"in the text box: commit it, and add the source when it is an endpoint; on the button: press it", "next / previous field (leaving the box commits it)",
		"the source's own failure, such as Device Not Found", "timecodes repeated, in the last 10 s"};
	for (const auto& [Width, Height] : std::vector<std::pair<int, int>>{{80, 24}, {40, 12}})
	{
		const std::string Size = std::to_string(Width) + "x" + std::to_string(Height);
		SCOPED_TRACE(Size);
		const std::string Endpoint = "127.0.0.1:" + std::to_string(FindFreeUdpPort());
		const std::string ExitFile = "/tmp/virda2-prompts-exit-" + std::to_string(getpid()) + "-" + Size;
		std::remove(ExitFile.c_str());
		FTmux Tmux;
		Tmux.Run("new-session -d -s ui -x " + std::to_string(Width) + " -y " + std::to_string(Height) + " \"'" + Host + "' --connect " + Longest
			+ "; echo EXIT:\\$? > " + ExitFile + "\"");
		ASSERT_TRUE(Tmux.WaitFor({"1 source", "q: quit"})) << Tmux.Screen();

		Tmux.Keys("d");
		EXPECT_TRUE(WaitForFlowed(Tmux, {"Remove source 1 (" + Longest + ")? It stops receiving and its subjects go. (y/n)"})) << Tmux.Screen();
		Tmux.Keys("n");
		EXPECT_TRUE(Tmux.WaitFor({"1 source"})) << Tmux.Screen();

		// Enter on a valid endpoint presses Ok at once: here it asks first, whole.
		Tmux.Keys("a");
		ASSERT_TRUE(Tmux.WaitFor({"Port Number"})) << Tmux.Screen();
		Tmux.Keys("C-u " + Longest + " Enter");
		EXPECT_TRUE(WaitForFlowed(Tmux, {"A source already receives on " + Longest + "; every subject would show twice. Add another? (y/n)"})) << Tmux.Screen();
		Tmux.Keys("n");
		EXPECT_TRUE(WaitForFlowed(Tmux, {"1 source", "Port Number"})) << Tmux.Screen();

		// A text that is no endpoint is held once, with the way on said whole; the second Enter
		// puts the fallback in and adds nothing.
		Tmux.Keys("C-u 7000 Enter");
		EXPECT_TRUE(WaitForFlowed(Tmux,
			{"\"7000\" is not ADDRESS:PORT: a port alone is not enough: the address comes first, as in 236.12.12.12:60608. Mend it, or commit again for "
			 "0.0.0.0:60608."}))
			<< Tmux.Screen();
		Tmux.Keys("Enter");
		std::this_thread::sleep_for(300ms);
		EXPECT_TRUE(WaitForFlowed(Tmux, {"1 source", "Port Number"})) << Tmux.Screen();

		// A new endpoint and Enter: added at once, the panel gone.
		Tmux.Keys("C-u " + Endpoint + " Enter");
		EXPECT_TRUE(Tmux.WaitFor({"2 sources"})) << Tmux.Screen();
		EXPECT_EQ(Tmux.Screen().find("Port Number"), std::string::npos) << Tmux.Screen();

		// The smaller window has no room for the log, and says so.
		if (Height < 24) { EXPECT_TRUE(Tmux.WaitFor({"log hidden"})) << Tmux.Screen(); }
		else { EXPECT_TRUE(Tmux.WaitFor({"Log"})) << Tmux.Screen(); }

		// Help, page by page: every line whole somewhere on the way down.
		Tmux.Keys("?");
		ASSERT_TRUE(Tmux.WaitFor({"Help: every key"})) << Tmux.Screen();
		std::string Seen;
		for (int Page = 0; Page < 45; ++Page)
		{
			std::this_thread::sleep_for(150ms);
			Seen += Flowed(Tmux.Screen()) + " | ";
			Tmux.Keys("Down Down Down");
		}
		for (const std::string& Line : HelpLines) { EXPECT_NE(Seen.find(Line), std::string::npos) << Line << "\n" << Seen; }
		Tmux.Keys("Escape");
		EXPECT_TRUE(Tmux.WaitFor({"2 sources"})) << Tmux.Screen();
		QuitAndExpectZero(Tmux, ExitFile);
	}
}

// The health screen (h): the timing faults a sender makes, in words and figures, with the arrival
// intervals drawn; the subjects table names the worst of them.
TEST(TerminalView, HealthScreenShowsTheSendersTimingFaults)
{
	if (!HaveTmux()) { GTEST_SKIP() << "tmux is not installed"; }
	const std::string Host = VIRDA2_HOST_BINARY;
	const std::string Endpoint = "127.0.0.1:" + std::to_string(FindFreeUdpPort());
	const std::string ExitFile = "/tmp/virda2-viewhealth-exit-" + std::to_string(getpid());
	std::remove(ExitFile.c_str());
	FTmux Tmux;
	Tmux.Run("new-session -d -s ui -x 120 -y 40 \"TERM=xterm-256color '" + Host + "' --connect " + Endpoint + "; echo EXIT:\\$? > " + ExitFile + "\"");
	ASSERT_TRUE(Tmux.WaitFor({"waiting", "h: health"})) << Tmux.Screen();

	FChildProcess Send(Host, {"send", Endpoint, "--count", "250", "--rate", "50", "--backwards-every", "40", "--jitter", "8"});
	ASSERT_TRUE(Tmux.WaitFor({"receiving", "DemoCam Encoders", " backwards "})) << Tmux.Screen();
	Tmux.Keys("h");
	ASSERT_TRUE(Tmux.WaitFor({"Health of " + Endpoint, " p99 ", "Key: ", "jit = jitter_ms", "backwards", "Arrival intervals, last 10 s:", " ms │█"}))
		<< Tmux.Screen();
	// At 80 columns the table says which figures it left out; wide enough, every figure is under
	// its own name and no key is needed.
	Tmux.Run("resize-window -t ui -x 80 -y 24");
	EXPECT_TRUE(Tmux.WaitFor({"Left out at this width", "Key: "})) << Tmux.Screen();
	Tmux.Run("resize-window -t ui -x 200 -y 50");
	std::string WideScreen = Tmux.Screen();
	for (const auto Deadline = std::chrono::steady_clock::now() + 10s;
		 WideScreen.find("Key: ") != std::string::npos && std::chrono::steady_clock::now() < Deadline;)
	{
		std::this_thread::sleep_for(100ms);
		WideScreen = Tmux.Screen();
	}
	EXPECT_EQ(WideScreen.find("Key: "), std::string::npos) << WideScreen;
	const auto Headers = LinesWith(WideScreen, " health ");
	ASSERT_FALSE(Headers.empty()) << WideScreen;
	for (const char* Name : {"declared_rate", "advanced", "missing_frames", "unusable", " p50 ", " max ", "jitter_ms", "bad_data"})
	{
		EXPECT_NE(Headers[0].find(Name), std::string::npos) << Name << "\n" << WideScreen;
	}
	Tmux.Run("resize-window -t ui -x 120 -y 40");
	// Another subject of the source, then back to the tables.
	Tmux.Keys("Down");
	EXPECT_TRUE(Tmux.WaitFor({"Arrival intervals, last 10 s:", " ms │█"})) << Tmux.Screen();
	Tmux.Keys("h");
	EXPECT_TRUE(Tmux.WaitFor({"g: graph", "DemoCam Encoders"})) << Tmux.Screen();
	EXPECT_EQ(Send.Wait(20s), 0);
	QuitAndExpectZero(Tmux, ExitFile);
}
