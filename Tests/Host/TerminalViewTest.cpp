// The live view tried as a new user would: in a real terminal (tmux), typing into the creation
// panel, pressing its button, watching subjects arrive, quitting.

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <fstream>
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

	// A port alone is not an endpoint: leaving the box puts the fallback in.
	Tmux.Keys("C-u 7000 Tab");
	ASSERT_TRUE(Tmux.WaitFor({"[0.0.0.0:60608"})) << Tmux.Screen();

	Tmux.Keys("BTab C-u " + Endpoint + " Tab Enter");
	ASSERT_TRUE(Tmux.WaitFor({"Receiving", Endpoint, "added source"})) << Tmux.Screen();

	FChildProcess Send(Host, {"send", Endpoint, "--count", "10", "--rate", "50"});
	EXPECT_EQ(Send.Wait(20s), 0);
	EXPECT_TRUE(Tmux.WaitFor({"DemoCam Encoders", "DemoCam Lens", "DemoCam Transform", "DemoCam Data", "DemoCam Controller", " Lens ", " Camera ",
		" Transform ", " Basic "}))
		<< Tmux.Screen();
	EXPECT_TRUE(Tmux.WaitFor({"ModuleLog: Warning: Setup socket"})) << Tmux.Screen();

	// Beside the source's own status, what became of its datagrams; a second after the sender
	// stopped, its subjects are stale.
	EXPECT_TRUE(Tmux.WaitFor({"Receiving", "20 received: 10 JSON, 10 lens", "dropped 0 (not JSON 0, short lens 0, overflow 0, before client 0, not allowed 0)",
		" ago from 127.0.0.1:", "senders 1 in 5 s", " stale "}))
		<< Tmux.Screen();
	// The inspector shows the last datagram, the JSON one of the last round, laid out.
	Tmux.Keys("i");
	EXPECT_TRUE(Tmux.WaitFor({"Last datagram of source 1 (" + Endpoint + "), from 127.0.0.1:", "JSON object, ", "  \"encoder_data\": {",
		"    \"cameraName\": \"DemoCam\","}))
		<< Tmux.Screen();
	Tmux.Keys("Escape");
	EXPECT_TRUE(Tmux.WaitFor({"i: inspect last datagram"})) << Tmux.Screen();

	// The settings go through the reflected properties.
	Tmux.Keys("s");
	ASSERT_TRUE(Tmux.WaitFor({"Sensor Size width", "Sensor Size height", "Image Resolution width", "Image Resolution height", "3840"})) << Tmux.Screen();
	Tmux.Keys("Down Down 1 9 2 0 Enter");
	EXPECT_TRUE(Tmux.WaitFor({"Image Resolution width set to 1920"})) << Tmux.Screen();

	Tmux.Keys("Escape q");
	const auto Deadline = std::chrono::steady_clock::now() + 10s;
	while (ReadFile(ExitFile).empty() && std::chrono::steady_clock::now() < Deadline) { std::this_thread::sleep_for(100ms); }
	EXPECT_EQ(ReadFile(ExitFile), "EXIT:0\n");
	std::remove(ExitFile.c_str());
}
