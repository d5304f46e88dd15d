// virda2-livelink: runs the VIRDA 2 Live Link source module outside the editor, with a live view
// in the terminal, a JSON-lines listener for scripts and a demonstration sender.

#include "Host/Commands.h"
#include "Host/ShutdownSignal.h"

#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv)
{
	CLI::App App{"VIRDA 2 Live Link: receives lens and camera tracking datagrams and shows them as Live Link subjects.\n"
				 "Without a subcommand, opens the live view in the terminal.",
		"virda2-livelink"};
	App.fallthrough();
	App.require_subcommand(0, 1);

	FHostOptions Host;
	std::vector<std::string> Connect;
	App.add_option("--module", Host.ModulePath, "Module library to load (default: libVIRDA2LiveLink.so beside this program)");
	App.add_flag("-v,--verbose", Host.bVerbose, "Log everything the module and the host have to say (on stderr)");
	App.add_option("--connect", Connect, "Live view: make a source from this ADDRESS:PORT at start (repeatable)");

	FListenOptions Listen;
	CLI::App* ListenCommand = App.add_subcommand("listen", "Receive on one endpoint and print every Live Link push on stdout");
	ListenCommand->add_option("endpoint", Listen.Endpoint, "ADDRESS:PORT to receive on (unicast or multicast group)")->capture_default_str();
	ListenCommand->add_flag("--jsonl", Listen.bJsonLines, "One JSON object per line (the source, then each static and frame push)");
	ListenCommand->add_option("--sensor-size", Listen.SensorSize, "Sensor WIDTH,HEIGHT in millimetres (default 26.4,14.85)");
	ListenCommand->add_option("--resolution", Listen.Resolution, "Image WIDTH,HEIGHT in pixels (default 3840,2160)");

	FSendOptions Send;
	CLI::App* SendCommand = App.add_subcommand("send", "Send demonstration datagrams: a lens record and a JSON datagram with all four sections per round");
	SendCommand->add_option("endpoint", Send.Endpoint, "ADDRESS:PORT to send to")->capture_default_str();
	SendCommand->add_option("--rate", Send.Rate, "Rounds per second")->capture_default_str()->check(CLI::Range(0.001, 100000.0));
	SendCommand->add_option("--count", Send.Count, "Rounds to send; 0 sends until interrupted")->capture_default_str();
	SendCommand->add_option("--camera", Send.Camera, "Camera name the subjects are named after")->capture_default_str();

	CLI11_PARSE(App, argc, argv);
	if (!Connect.empty() && (ListenCommand->parsed() || SendCommand->parsed()))
	{
		std::fprintf(stderr, "virda2-livelink: --connect belongs to the live view; listen and send take their endpoint as an argument\n");
		return 2;
	}

	// Before any thread starts, so every thread leaves the shutdown signals to the watcher.
	FShutdownSignal::Get().Install();
	int Status = 0;
	if (ListenCommand->parsed()) { Status = RunListenCommand(Host, Listen); }
	else if (SendCommand->parsed()) { Status = RunSendCommand(Host, Send); }
	else { Status = RunInteractiveCommand(Host, Connect); }
	FShutdownSignal::Get().Uninstall();
	return Status;
}
