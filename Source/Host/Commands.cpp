/*
 * Runs the program's three commands. listen parses its endpoint and sensor overrides, starts a
 * session, prints each Live Link push event as a text or JSON line, adds one receiving source and
 * ticks the host until shutdown is requested. send validates its options and hands them to the
 * demo sender; the interactive view checks for a terminal, validates endpoints and runs the
 * terminal UI over a session. Exit status is 2 for bad arguments, 1 when the module or source
 * cannot be set up, otherwise what the command returns.
 */
#include "Host/Commands.h"

#include "Host/DemoDatagrams.h"
#include "Host/EditorHost.h"
#include "Host/HostLog.h"
#include "Host/JsonLines.h"
#include "Host/ModuleLoader.h"
#include "Host/ShutdownSignal.h"
#include "Host/SubjectSummary.h"
#include "Host/TerminalUi.h"

#include "Platform/Networking/IPv4Endpoint.h"
#include "Platform/Threading/GameThread.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <fmt/format.h>

namespace
{
	constexpr const char* Program = "virda2-livelink";

	void Fail(const std::string& Command, const std::string& Message)
	{
		fmt::print(stderr, "{}{}{}: {}\n", Program, Command.empty() ? "" : " ", Command, Message);
	}

	bool ParseEndpoint(const std::string& Command, const std::string& Text, FIPv4Endpoint& Out)
	{
		if (FIPv4Endpoint::Parse(FString(Text), Out)) { return true; }
		Fail(Command, fmt::format("\"{}\" is not an endpoint; expected ADDRESS:PORT, for example 236.12.12.12:60608", Text));
		return false;
	}

	void RaiseVerbosity(const FHostOptions& Options)
	{
		if (!Options.bVerbose) { return; }
		for (const char* Name : {"ModuleLog", "LogTemp", "LogHost", "LogSockets"})
		{
			if (FLogCategoryBase* Category = FLogging::FindCategory(Name)) { Category->SetVerbosity(ELogVerbosity::VeryVerbose); }
		}
	}

	// The module loaded, its factories found, the game loop woken by a shutdown request.
	struct FSession
	{
		FModuleLoader Module;
		std::optional<FEditorHost> Host;

		// Returns false after printing why; Host stays empty if the module did not load.
		bool Start(const std::string& Command, const FHostOptions& Options)
		{
			const std::string Path = Options.ModulePath.empty() ? FModuleLoader::DefaultLibraryPath() : Options.ModulePath;
			std::string Error;
			if (!Module.Load(Path, Error))
			{
				Fail(Command, Error);
				return false;
			}
			RaiseVerbosity(Options);
			Host.emplace();
			if (!Host->FindFactories())
			{
				Fail(Command, Path + " registers no Live Link source factory");
				return false;
			}
			FShutdownSignal::Get().SetWakeHook([] { FGameThread::Get().Wake(); });
			return true;
		}

		// Sources first, then the module: the module's ShutdownModule, then its object.
		~FSession()
		{
			// Cleared before teardown so a late shutdown request no longer wakes the game thread.
			FShutdownSignal::Get().SetWakeHook({});
			Host.reset();
			Module.Unload();
		}
	};

	bool WriteLine(const std::string& Line)
	{
		// Each line is flushed so a program reading the pipe sees every event at once; a failure
		// is reported without saying why.
		if (std::fwrite(Line.data(), 1, Line.size(), stdout) != Line.size() || std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0)
		{
			return false;
		}
		return true;
	}
}

// Splits at the first comma; "36,24" gives 36 and 24, while "36,24,1" fails because parsing of
// "24,1" stops at the second comma before the end.
bool ParseNumberPair(const std::string& Text, double& OutFirst, double& OutSecond)
{
	const std::size_t Comma = Text.find(',');
	if (Comma == std::string::npos) { return false; }
	auto ParseOne = [](std::string_view Part, double& Out) {
		if (Part.empty()) { return false; }
		const auto Result = std::from_chars(Part.data(), Part.data() + Part.size(), Out);
		// from_chars accepts no leading space or '+', so " 36,24" fails; "inf,1" parses but
		// isfinite rejects it.
		return Result.ec == std::errc() && Result.ptr == Part.data() + Part.size() && std::isfinite(Out);
	};
	const std::string_view View(Text);
	return ParseOne(View.substr(0, Comma), OutFirst) && ParseOne(View.substr(Comma + 1), OutSecond);
}

int RunListenCommand(const FHostOptions& HostOptions, const FListenOptions& Options)
{
	const std::string Command = "listen";
	FIPv4Endpoint Endpoint;
	// Arguments are all checked before the module is loaded, so a typo costs no startup.
	if (!ParseEndpoint(Command, Options.Endpoint, Endpoint)) { return 2; }
	double Sensor[2] = {0, 0};
	double Resolution[2] = {0, 0};
	if (Options.SensorSize && !ParseNumberPair(*Options.SensorSize, Sensor[0], Sensor[1]))
	{
		Fail(Command, fmt::format("--sensor-size wants WIDTH,HEIGHT in millimetres, for example 36,24; got \"{}\"", *Options.SensorSize));
		return 2;
	}
	if (Options.Resolution && !ParseNumberPair(*Options.Resolution, Resolution[0], Resolution[1]))
	{
		Fail(Command, fmt::format("--resolution wants WIDTH,HEIGHT in pixels, for example 1920,1080; got \"{}\"", *Options.Resolution));
		return 2;
	}

	FSession Session;
	if (!Session.Start(Command, HostOptions)) { return 1; }
	FEditorHost& Host = *Session.Host;

	// Once set, later events are dropped, so a broken output requests shutdown only once.
	bool bOutputBroken = false;
	// Registered before the source is added, so no event from the new source can arrive unseen.
	const int Listener = Host.GetClient().AddListener([&](const FLiveLinkPushEvent& Event) {
		if (bOutputBroken) { return; }
		std::string Line;
		if (Options.bJsonLines) { Line = JsonLines::PushEventLine(Event); }
		else if (Event.Kind == FLiveLinkPushEvent::EKind::StaticData)
		{
			Line = fmt::format("static  {}  role {}", Event.Subject.Key.SubjectName.ToString().ToUtf8(), RoleDisplayName(Event.Subject.Role));
		}
		else
		{
			Line = fmt::format("frame   {}  {}  {}", Event.Subject.Key.SubjectName.ToString().ToUtf8(), LatestTimecode(Event.Subject), SummarizeLatestFrame(Event.Subject));
		}
		if (!WriteLine(Line))
		{
			// The reader has gone (or the disk is full): stop in order.
			bOutputBroken = true;
			FShutdownSignal::Get().Request();
		}
	});

	// The canonical text, the one the factory reports for a source made through its panel.
	const FString Connection = Endpoint.ToString();
	bool bSettingsApplied = true;
	FHostedSource* Hosted = nullptr;
	if (TSharedPtr<ILiveLinkSource> Source = Host.GetDefaultFactory()->MakeSourceFromConnectionString(Connection))
	{
		Hosted = Host.AddSource(std::move(Source), Connection, [&](FHostedSource& New) {
			// Applied before the hand-over, like a stored settings object the editor restores.
			auto Apply = [&](const char* Path, double Value) {
				const FSettingsField* Field = FEditorHost::FindSettingsField(New, Path);
				if (!Field || !FEditorHost::WriteSettingsValue(New, *Field, Value)) { bSettingsApplied = false; }
			};
			if (Options.SensorSize) { Apply("SensorSize.SensorSize.X", Sensor[0]); Apply("SensorSize.SensorSize.Y", Sensor[1]); }
			if (Options.Resolution) { Apply("SensorSize.Resolution.X", Resolution[0]); Apply("SensorSize.Resolution.Y", Resolution[1]); }
		});
	}
	if (!Hosted)
	{
		Fail(Command, "the source factory made no source for " + Connection.ToUtf8());
		// Each early return removes the listener, since it captures locals of this function.
		Host.GetClient().RemoveListener(Listener);
		return 1;
	}
	if (!bSettingsApplied)
	{
		Fail(Command, "the source's settings have no sensor size or resolution to set");
		Host.GetClient().RemoveListener(Listener);
		return 1;
	}
	if (!Hosted->Source->IsSourceStillValid())
	{
		Fail(Command, fmt::format("cannot receive on {}: {}", Connection.ToUtf8(), Hosted->Source->GetSourceStatus().ToString().ToUtf8()));
		Host.GetClient().RemoveListener(Listener);
		return 1;
	}

	// JSON mode announces the source as a JSON line so the whole output stays parseable.
	const bool bAnnounced = Options.bJsonLines
		? WriteLine(JsonLines::SourceLine(*Hosted->Source, Hosted->ConnectionString))
		: WriteLine(fmt::format("listening on {} ({}, {}); Ctrl-C to stop", Connection.ToUtf8(), Hosted->Source->GetSourceType().ToString().ToUtf8(),
			  Hosted->Source->GetSourceStatus().ToString().ToUtf8()));
	// A failed announcement ends the run before the first tick.
	if (!bAnnounced) { FShutdownSignal::Get().Request(); }

	while (!FShutdownSignal::Get().IsRequested())
	{
		// The loop rechecks the request between ticks; the wake hook set in Start lets a request
		// cut a tick short.
		Host.Tick(std::chrono::milliseconds(250));
	}
	Host.GetClient().RemoveListener(Listener);
	// 0 even when output broke: a closed reader ends listening normally.
	return 0;
}

int RunSendCommand(const FHostOptions& HostOptions, const FSendOptions& Options)
{
	const std::string Command = "send";
	FDemoSenderOptions Sender;
	if (!ParseEndpoint(Command, Options.Endpoint, Sender.Endpoint)) { return 2; }
	if (const std::string Problem = CheckDemoCameraName(Options.Camera); !Problem.empty())
	{
		Fail(Command, Problem);
		return 2;
	}
	// Written as !(Rate > 0.0) so NaN fails too; isfinite rejects infinity.
	if (!(Options.Rate > 0.0) || !std::isfinite(Options.Rate))
	{
		Fail(Command, "--rate must be a positive number");
		return 2;
	}
	// send loads no module, so only categories already registered can be raised.
	RaiseVerbosity(HostOptions);
	Sender.Rate = Options.Rate;
	Sender.Count = Options.Count;
	Sender.Camera = Options.Camera;
	return RunDemoSender(Sender, FShutdownSignal::Get());
}

int RunInteractiveCommand(const FHostOptions& HostOptions, const std::vector<std::string>& Connect)
{
	// Both ends must be terminals: the live view reads keys and draws the screen.
	if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
	{
		Fail("", "the live view needs a terminal; use \"listen --jsonl\" or \"send\" (see --help)");
		return 2;
	}
	std::vector<FString> Connections;
	for (const std::string& Text : Connect)
	{
		FIPv4Endpoint Endpoint;
		// Every endpoint is checked before any is used, and stored in its canonical text.
		if (!ParseEndpoint("", Text, Endpoint)) { return 2; }
		Connections.push_back(Endpoint.ToString());
	}
	FSession Session;
	if (!Session.Start("", HostOptions)) { return 1; }
	return RunTerminalUi(*Session.Host, FShutdownSignal::Get(), Connections);
}
