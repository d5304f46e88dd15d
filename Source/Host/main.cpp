// virda2-livelink: runs the VIRDA 2 Live Link source module outside the editor, with a live view
// in the terminal, a JSON-lines listener for scripts, a demonstration sender, and recording,
// decoding and replaying of captures.

#include "ILiveLinkSourceDiagnostics.h"
#include "StandIn/LocalAdapters.h"
#include "Host/Commands/CommandSupport.h"
#include "Host/Commands/Commands.h"
#include "Host/Output/HostLog.h"
#include "Host/Editor/ModuleLoader.h"
#include "Host/Output/SafeText.h"
#include "Host/Output/StandardStreams.h"
#include "Host/Commands/ShutdownSignal.h"
#include "Host/Commands/Version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <sstream>

#include <fmt/format.h>

namespace
{
	// The settings a source's lens path converts with, for the commands that make a source.
	void AddSensorOptions(CLI::App& Command, std::optional<std::string>& SensorSize, std::optional<std::string>& Resolution)
	{
		Command.add_option("--sensor-size", SensorSize, "Sensor WIDTH,HEIGHT in millimetres (default 26.4,14.85)")->type_name("W,H");
		Command.add_option("--resolution", Resolution, "Image WIDTH,HEIGHT in pixels (default 3840,2160)")->type_name("W,H");
	}

	// The parser reads "-1" into an unsigned count as its two's complement and a count too large
	// as the largest there is, so the text is checked before the conversion.
	const CLI::Validator WholeCount(
		[](std::string& Text) {
			const std::size_t First = Text.find_first_not_of(" \t");
			if (First != std::string::npos && Text[First] == '-') { return std::string("must not be negative"); }
			uint64 Value = 0;
			const char* End = Text.data() + Text.size();
			const auto Result = std::from_chars(Text.data() + (First == std::string::npos ? 0 : First), End, Value);
			return Result.ec == std::errc() && Result.ptr == End ? std::string()
																 : fmt::format("must be a whole number from 0 to {}", std::numeric_limits<uint64>::max());
		},
		"", "whole count");

	// Decimal digits only: the parser alone would take "0x10" as 16 and " 5" as 5.
	const CLI::Validator UdpPort(
		[](std::string& Text) {
			int Value = 0;
			const char* End = Text.data() + Text.size();
			const auto Result = std::from_chars(Text.data(), End, Value);
			const bool bDigits = !Text.empty() && Text.find_first_not_of("0123456789") == std::string::npos;
			return bDigits && Result.ec == std::errc() && Result.ptr == End && Value >= 1 && Value <= 65535 ? std::string()
																											: std::string("must be a UDP port from 1 to 65535");
		},
		"", "UDP port");

	// The parser's own option column names validators ("FLOAT:FLOAT in [0.001 - 100000]") and
	// dependencies ("Needs: --jsonl"), which read as noise in --help and in the manual page made
	// from it: the value's name and its default stay; the description says the rest.
	class FHelpFormatter : public CLI::Formatter
	{
	public:
		std::string make_option_opts(const CLI::Option* Option) const override
		{
			if (!Option->get_option_text().empty()) { return " " + Option->get_option_text(); }
			if (Option->get_type_size() == 0) { return ""; }
			const std::string Type = Option->get_type_name();
			std::string Out = " " + Type.substr(0, Type.find(':'));
			if (!Option->get_default_str().empty()) { Out += " (default " + Option->get_default_str() + ")"; }
			if (Option->get_expected_max() == CLI::detail::expected_max_vector_size) { Out += " ..."; }
			if (Option->get_required()) { Out += " (required)"; }
			return Out;
		}
	};

	// What the parser ends with: help and version on stdout (status 0, or 1 when stdout cannot
	// take them); anything else is a usage error, one line on stderr and status 2, like the
	// program's own checks.
	int FinishParse(const CLI::App& App, const CLI::ParseError& Error)
	{
		if (Error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
		{
			std::ostringstream Out;
			App.exit(Error, Out, Out);
			return CommandSupport::WriteText(Out.str()) ? 0 : CommandSupport::StdoutFailureStatus("");
		}
		std::string Message = Error.what();
		std::replace(Message.begin(), Message.end(), '\n', ' ');
		CommandSupport::Fail("", SafeText(Message) + " (see --help)");
		return 2;
	}
}

int main(int argc, char** argv)
{
	// First, so no file or socket the program opens can take the number of a closed stream.
	StandardStreams::ReserveClosedDescriptors();
	// Sources report the card the system picks for their group; only the host can ask.
	SetGroupCardResolver([](const FIPv4Address& Group) { return RouteSourceAddress(Group); });
	CLI::App App{"VIRDA 2 Live Link: receives lens and camera tracking datagrams and shows them as Live Link subjects.\n"
				 "Without a subcommand, opens the live view in the terminal.",
		"virda2-livelink"};
	// Before the subcommands, which take the formatter their parent has when they are made.
	App.formatter(std::make_shared<FHelpFormatter>());
	App.fallthrough();
	// A flag is there or not: "--stats=no" would otherwise quietly mean the flag's absence.
	App.option_defaults()->disable_flag_override();
	App.require_subcommand(0, 1);

	FHostOptions Host;
	std::vector<std::string> Connect;
	App.add_option(
		"--module", Host.ModulePath, "Module library to load (default: libVIRDA2LiveLink.so beside this program, or in its library folder once installed)");
	CLI::Option* Verbose = App.add_flag("-v,--verbose", Host.bVerbose, "Log everything the module and the host have to say (on stderr)");
	std::string LogLevel;
	bool bQuiet = false;
	CLI::Option* LevelOption = App.add_option(
		"--log-level", LogLevel, "Log only lines at least this important: off, fatal, error, warning, display, log, verbose, veryverbose (or 0-7)");
	CLI::Option* Quiet = App.add_flag("-q,--quiet", bQuiet, "Log nothing (errors that end the command are still said)");
	Verbose->excludes(LevelOption)->excludes(Quiet);
	LevelOption->excludes(Quiet);
	App.add_option("--connect", Connect, "Live view: make a source from this ADDRESS:PORT at start (repeatable)");
	App.set_version_flag(
		"--version", [] { return VersionText(FModuleLoader::DefaultLibraryPath()); }, "Print the program's version and that of the module it would load");
	// One place for the stage-network options; the commands that have no use for them refuse them below.
	App.add_option("--interface", Host.Interface,
		"Network card (NAME such as eth1, or its IPv4 ADDRESS) that multicast groups are joined on and multicast is sent from "
		"(live view, listen, record, send, replay); default: the card the routing table picks");
	App.add_option("--allow-sender", Host.AllowSenders,
		   "Take datagrams only from this ADDRESS or ADDRESS/PREFIX (repeatable; live view, listen, record); others are dropped and counted")
		->allow_extra_args(false);

	FListenOptions Listen;
	CLI::App* ListenCommand = App.add_subcommand("listen", "Receive on one endpoint and print every Live Link push on stdout");
	ListenCommand->add_option("endpoint", Listen.Endpoint, "ADDRESS:PORT to receive on (unicast or multicast group)")->capture_default_str();
	CLI::Option* ListenJsonLines =
		ListenCommand->add_flag("--jsonl", Listen.bJsonLines, "One JSON object per line (the source, then each static and frame push)");
	AddSensorOptions(*ListenCommand, Listen.SensorSize, Listen.Resolution);
	ListenCommand->add_flag("--names", Listen.bPropertyNames, "With --jsonl: frame lines carry the property names beside the values")->needs(ListenJsonLines);
	ListenCommand->add_flag("--stats-json", Listen.bStatsJson, "Each second, the --stats figures as one JSON object on stderr (the pushes as with --stats)");
	ListenCommand->add_flag("--stats", Listen.bStats,
		"Each second, the figures on stderr instead of the pushes on stdout (which --jsonl keeps), in lines that fit 80 columns: "
		"datagrams received, decoded and dropped (and why), the last one's age and sender; per subject its frames, the age of its last "
		"frame and its health figures");

	FSendOptions Send;
	CLI::App* SendCommand = App.add_subcommand("send", "Send demonstration datagrams: a lens record and a JSON datagram with all four sections per round");
	SendCommand->add_option("endpoint", Send.Endpoint, "ADDRESS:PORT to send to (required: there is no default)");
	SendCommand->add_option("--rate", Send.Rate, "Rounds per second")->type_name("HZ")->capture_default_str()->check(CLI::Range(0.001, 100000.0));
	SendCommand->add_option("--count", Send.Count, "Rounds to send; 0 sends until interrupted")->type_name("N")->capture_default_str()->check(WholeCount);
	SendCommand->add_option("--camera", Send.Camera, "Camera name the subjects are named after")->type_name("NAME")->capture_default_str();
	SendCommand
		->add_option("--faults", Send.Faults,
			"Share of datagrams (0 to 1) replaced by malformed ones of every kind in turn: broken JSON, short lens records, wrong member types, "
			"bad timecodes, a top level that is not an object")
		->type_name("SHARE")
		->check(CLI::Range(0.0, 1.0));
	// Timing faults, so every health figure can be seen at work.
	SendCommand->add_option("--jitter", Send.Timing.JitterMs, "Send each round up to this many milliseconds early or late")
		->type_name("MS")
		->check(CLI::Range(0.0, 1e6));
	// A whole count of rounds, 0 (the default) for none.
	const auto AddRoundCount = [&](const char* Name, uint32& Value, const char* Description) {
		SendCommand->add_option(Name, Value, Description)->type_name("N")->check(WholeCount)->check(CLI::Range(0u, 1000000u));
	};
	AddRoundCount("--burst", Send.Timing.Burst, "Send rounds in bursts of this many, then pause as long (the average rate stays)");
	AddRoundCount("--drop-every", Send.Timing.DropEvery, "Leave out every Nth round (its timecode passes unseen: a skip)");
	AddRoundCount("--repeat-every", Send.Timing.RepeatEvery, "Give every Nth round the previous round's timecode again");
	AddRoundCount("--backwards-every", Send.Timing.BackwardsEvery, "Step every Nth round's timecode 5 frames back");
	SendCommand
		->add_option("--declared-rate", Send.Timing.DeclaredRate,
			"Frame rate the timecodes count and declare (default: the --rate); another one than --rate makes the measured rate differ")
		->type_name("FPS");

	FRecordOptions Record;
	CLI::App* RecordCommand =
		App.add_subcommand("record", "Receive on one endpoint as a source does and write every datagram to a pcap capture (Ctrl-C stops)");
	RecordCommand->add_option("file", Record.File, "Capture file to write (pcap; Wireshark, tshark and tcpdump read it)")->required();
	RecordCommand->add_option("endpoint", Record.Endpoint, "ADDRESS:PORT to receive on (unicast or multicast group)")->capture_default_str();

	FDecodeOptions Decode;
	CLI::App* DecodeCommand = App.add_subcommand("decode", "Decode every UDP datagram of a pcap or pcapng capture, in order, as a source would");
	DecodeCommand->add_option("file", Decode.File, "Capture file to read (pcap or pcapng)")->required();
	DecodeCommand->add_option("--port", Decode.Port, "Only datagrams sent to this UDP port")->type_name("PORT")->check(UdpPort);
	CLI::Option* DecodeJsonLines =
		DecodeCommand->add_flag("--jsonl", Decode.bJsonLines, "Every static and frame push as a JSON line, as \"listen --jsonl\" prints them");
	AddSensorOptions(*DecodeCommand, Decode.SensorSize, Decode.Resolution);
	DecodeCommand->add_flag("--names", Decode.bPropertyNames, "With --jsonl: frame lines carry the property names beside the values")->needs(DecodeJsonLines);
	DecodeCommand->add_flag("--stats-json", Decode.bStatsJson,
		"At the end, the statistics of the whole capture (every subject, with its health figures from the capture's time stamps) as one JSON "
		"line on stderr");

	FReplayOptions Replay;
	CLI::App* ReplayCommand = App.add_subcommand("replay", "Send the UDP payloads of a capture to an endpoint with their original spacing");
	ReplayCommand->add_option("file", Replay.File, "Capture file to read (pcap or pcapng)")->required();
	ReplayCommand->add_option("endpoint", Replay.Endpoint, "ADDRESS:PORT to send to (required: there is no default)");
	ReplayCommand->add_option("--speed", Replay.Speed, "Speed factor: 2 replays twice as fast; a large one sends as fast as possible")
		->type_name("X")
		->capture_default_str();
	ReplayCommand->add_flag("--loop", Replay.bLoop, "Start again at the end until interrupted");
	ReplayCommand->add_option("--port", Replay.Port, "Only datagrams sent to this UDP port")->type_name("PORT")->check(UdpPort);

	FOpenTrackIOOptions OpenTrackIO;
	CLI::App* OpenTrackIOCommand = App.add_subcommand(
		"opentrackio", "Re-send the tracker's stream, live or from a capture, as OpenTrackIO samples (one per camera and datagram) on the OpenTrackIO group");
	OpenTrackIOCommand->add_option("endpoint", OpenTrackIO.Endpoint, "ADDRESS:PORT the tracker sends to (unicast or multicast group)")->capture_default_str();
	CLI::Option* OpenTrackIOFrom =
		OpenTrackIOCommand->add_option("--from", OpenTrackIO.From, "Read this pcap or pcapng capture instead, with its original spacing");
	OpenTrackIOCommand->add_option("--port", OpenTrackIO.Port, "With --from: only datagrams sent to this UDP port")->check(UdpPort)->needs(OpenTrackIOFrom);
	OpenTrackIOCommand->add_option("--to", OpenTrackIO.To, "ADDRESS:PORT to send the samples to (default: 239.135.1.N:55555, N the source number)");
	OpenTrackIOCommand->add_option("--source-number", OpenTrackIO.SourceNumber, "OpenTrackIO source number, 1 to 200")->capture_default_str();
	OpenTrackIOCommand->add_flag("--cbor", OpenTrackIO.bCbor, "Send CBOR payloads instead of JSON");
	AddSensorOptions(*OpenTrackIOCommand, OpenTrackIO.SensorSize, OpenTrackIO.Resolution);
	OpenTrackIOCommand->add_flag("--stats", OpenTrackIO.bStats,
		"Each second and at the end, one line on stderr: datagrams, samples and packets sent, and the values left out for being outside "
		"OpenTrackIO's ranges, by field (with --listen: packets, samples and faults by name)");
	OpenTrackIOCommand
		->add_option("--listen", OpenTrackIO.Listen,
			"Be the consumer instead: receive OpenTrackIO on GROUP:PORT (default: the source number's group, port 55555), check header, "
			"checksum, sequence, reassembly and the schema's rules, and print each sample as a JSON line")
		->expected(0, 1)
		->excludes(OpenTrackIOFrom);

	try
	{
		App.parse(argc, argv);
	}
	catch (const CLI::ParseError& Error)
	{
		return FinishParse(App, Error);
	}
	const bool bSubcommand = App.get_subcommands().size() > 0;
	if (!Connect.empty() && bSubcommand)
	{
		CommandSupport::Fail("", "--connect belongs to the live view; the other commands take their endpoint as an argument");
		return 2;
	}
	if (Host.Interface && DecodeCommand->parsed())
	{
		CommandSupport::Fail("decode", "--interface belongs to the commands that use the network (live view, listen, record, send, replay)");
		return 2;
	}
	if (!Host.AllowSenders.empty() && (SendCommand->parsed() || ReplayCommand->parsed() || DecodeCommand->parsed()))
	{
		CommandSupport::Fail(App.get_subcommands().front()->get_name(), "--allow-sender belongs to the commands that receive (live view, listen, record)");
		return 2;
	}

	if (!Host.AllowSenders.empty() && OpenTrackIOCommand->parsed() && (OpenTrackIO.From || OpenTrackIO.Listen))
	{
		CommandSupport::Fail("opentrackio", "--allow-sender belongs to the gateway receiving live (not --from, not --listen)");
		return 2;
	}

	if (bQuiet) { Host.LogLevel = 0; }
	if (LevelOption->count() > 0)
	{
		Host.LogLevel = ParseLogLevel(LogLevel);
		if (!Host.LogLevel)
		{
			CommandSupport::Fail("", "--log-level wants off, fatal, error, warning, display, log, verbose, veryverbose or 0-7");
			return 2;
		}
	}

	// Before any thread starts, so every thread leaves the shutdown signals to the watcher.
	FShutdownSignal::Get().Install();
	HostLog::Install();
	int Status = 0;
	// A last guard: whatever a command throws ends it with one line and status 1, not an abort.
	try
	{
		if (ListenCommand->parsed()) { Status = RunListenCommand(Host, Listen); }
		else if (SendCommand->parsed()) { Status = RunSendCommand(Host, Send); }
		else if (RecordCommand->parsed()) { Status = RunRecordCommand(Host, Record); }
		else if (DecodeCommand->parsed()) { Status = RunDecodeCommand(Host, Decode); }
		else if (ReplayCommand->parsed()) { Status = RunReplayCommand(Host, Replay); }
		else if (OpenTrackIOCommand->parsed()) { Status = RunOpenTrackIOCommand(Host, OpenTrackIO); }
		else { Status = RunInteractiveCommand(Host, Connect); }
	}
	catch (const std::exception& Error)
	{
		CommandSupport::Fail("", std::string("stopped by an unexpected error: ") + Error.what());
		Status = 1;
	}
	HostLog::Uninstall();
	FShutdownSignal::Get().Uninstall();
	return Status;
}
