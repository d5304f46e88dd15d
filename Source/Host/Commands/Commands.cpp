#include "Host/Commands/Commands.h"

#include "Host/Output/SafeText.h"
#include "Host/Output/StandardStreams.h"

#include "Host/Commands/CommandSupport.h"
#include "Host/Demo/DemoDatagrams.h"
#include "Host/Editor/EditorHost.h"
#include "Host/Output/HostLog.h"
#include "Host/Output/JsonLines.h"
#include "Host/Editor/ModuleLoader.h"
#include "Host/Commands/ShutdownSignal.h"
#include "Host/Output/Statistics.h"
#include "Host/Output/StatsJson.h"
#include "Host/Output/SubjectSummary.h"
#include "Host/Views/TerminalUi.h"

#include "ILiveLinkSourceDiagnostics.h"
#include "Interfaces/IPv4/IPv4Endpoint.h"
#include "Async/Async.h"
#include "StandIn/TextConversion.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <fmt/format.h>

using namespace CommandSupport;

std::optional<int> ParseLogLevel(const std::string& Text)
{
	static constexpr std::pair<const char*, int> Names[] = {{"off", 0}, {"nologging", 0}, {"none", 0}, {"fatal", 1}, {"error", 2}, {"warning", 3},
		{"display", 4}, {"log", 5}, {"verbose", 6}, {"veryverbose", 7}, {"all", 7}};
	std::string Folded;
	for (const char C : Text) { Folded.push_back(static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C)); }
	if (Folded.size() == 1 && Folded[0] >= '0' && Folded[0] <= '7') { return Folded[0] - '0'; }
	for (const auto& [Name, Level] : Names)
	{
		if (Folded == Name) { return Level; }
	}
	return std::nullopt;
}

bool ParseNumberPair(const std::string& Text, double& OutFirst, double& OutSecond)
{
	const std::size_t Comma = Text.find(',');
	if (Comma == std::string::npos) { return false; }
	auto ParseOne = [](std::string_view Part, double& Out) {
		if (Part.empty()) { return false; }
		const auto Result = std::from_chars(Part.data(), Part.data() + Part.size(), Out);
		return Result.ec == std::errc() && Result.ptr == Part.data() + Part.size() && std::isfinite(Out);
	};
	const std::string_view View(Text);
	return ParseOne(View.substr(0, Comma), OutFirst) && ParseOne(View.substr(Comma + 1), OutSecond);
}

int RunListenCommand(const FHostOptions& HostOptions, const FListenOptions& Options)
{
	const std::string Command = "listen";
	FIPv4Endpoint Endpoint;
	if (!ParseEndpoint(Command, Options.Endpoint, Endpoint)) { return 2; }
	FSensorOverrides Sensor;
	if (!ParseSensorOverrides(Command, Options.SensorSize, Options.Resolution, Sensor)) { return 2; }
	if (!ApplyNetworkOptions(Command, HostOptions)) { return 2; }

	FSession Session;
	if (!Session.Start(Command, HostOptions)) { return 1; }
	FEditorHost& Host = *Session.Host;
	FHostedSource* Hosted = AddReceivingSource(Command, Host, Endpoint, Sensor);
	if (!Hosted) { return 1; }

	// The wall-clock arrival of the datagram being decoded: the source tells its observer just
	// before it decodes, on the same thread, so every push of that datagram carries it.
	JsonLines::FFrameLineOptions LineOptions;
	LineOptions.bPropertyNames = Options.bPropertyNames;
	auto* Diagnostics = dynamic_cast<ILiveLinkSourceDiagnostics*>(Hosted->Source.Get());
	if (Diagnostics && Options.bJsonLines)
	{
		Diagnostics->SetDatagramObserver(
			[&LineOptions](const TArray<uint8>&, const FIPv4Endpoint&, std::chrono::system_clock::time_point Arrival) { LineOptions.Arrival = Arrival; });
	}

	bool bOutputBroken = false;
	const int Listener = Host.GetClient().AddListener([&](const FLiveLinkPushEvent& Event) {
		if (bOutputBroken) { return; }
		// With the figures asked for, every frame on stdout would only bury them.
		if (!Options.bJsonLines && (Options.bStats || Options.bStatsJson)) { return; }
		std::string Line;
		if (Options.bJsonLines) { Line = JsonLines::PushEventLine(Event, LineOptions); }
		else if (Event.Kind == FLiveLinkPushEvent::EKind::StaticData)
		{
			Line = fmt::format("static  {}  role {}", SafeText(Event.Subject.Key.SubjectName.ToString()), RoleDisplayName(Event.Subject.Role));
		}
		else
		{
			Line = fmt::format(
				"frame   {}  {}  {}", SafeText(Event.Subject.Key.SubjectName.ToString()), LatestTimecode(Event.Subject), SummarizeLatestFrame(Event.Subject));
		}
		if (!WriteLine(Line))
		{
			// The reader has gone (or the disk is full): stop in order.
			bOutputBroken = true;
			FShutdownSignal::Get().Request();
		}
	});

	const bool bAnnounced = Options.bJsonLines
		? WriteLine(JsonLines::SourceLine(*Hosted->Source, Hosted->ConnectionString))
		: WriteLine(fmt::format("listening on {} ({}, {}); Ctrl-C to stop", StandInText::ToUtf8(Hosted->ConnectionString),
			StandInText::ToUtf8(Hosted->Source->GetSourceType().ToString()), StandInText::ToUtf8(Hosted->Source->GetSourceStatus().ToString())));
	if (!bAnnounced)
	{
		bOutputBroken = true;
		FShutdownSignal::Get().Request();
	}

	using Clock = std::chrono::steady_clock;
	constexpr auto StatsPeriod = std::chrono::seconds(1);
	auto NextStats = Clock::now() + StatsPeriod;
	bool bStatsBroken = false;
	while (!FShutdownSignal::Get().IsRequested())
	{
		auto Wait = std::chrono::milliseconds(250);
		if (Options.bStats || Options.bStatsJson)
		{
			const auto Now = Clock::now();
			if (Now >= NextStats)
			{
				const FSourceStatistics SourceStats = CollectSourceStatistics(*Hosted, Now);
				const std::vector<FSubjectStatistics> SubjectStats = CollectSubjectStatistics(Host, Hosted->Guid, Now);
				std::string Lines;
				if (Options.bStats) { Lines += FormatStatsBlock(SourceStats, SubjectStats); }
				if (Options.bStatsJson) { Lines += FormatStatsJson(SourceStats, SubjectStats, std::chrono::system_clock::now()) + "\n"; }
				if (!StandardStreams::WriteToStderr(Lines))
				{
					// The figures were asked for, so nobody reading them ends the command as a
					// closed stdout would.
					bStatsBroken = true;
					break;
				}
				// On the second's grid; after a long stall, from now rather than in a burst.
				NextStats = std::max(NextStats + StatsPeriod, Now + std::chrono::milliseconds(500));
			}
			Wait = std::min(Wait, std::chrono::ceil<std::chrono::milliseconds>(NextStats - Clock::now()));
		}
		Host.Tick(std::max(Wait, std::chrono::milliseconds(0)));
	}
	Host.GetClient().RemoveListener(Listener);
	if (Diagnostics && Options.bJsonLines) { Diagnostics->SetDatagramObserver({}); }
	if (bOutputBroken) { return StdoutFailureStatus(Command); }
	return bStatsBroken ? StandardStreams::StderrFailureStatus() : 0;
}

int RunSendCommand(const FHostOptions& HostOptions, const FSendOptions& Options)
{
	const std::string Command = "send";
	FDemoSenderOptions Sender;
	if (!ParseRequiredEndpoint(Command, Options.Endpoint, "", "demonstration data", Sender.Endpoint)) { return 2; }
	if (const std::string Problem = CheckDemoCameraName(Options.Camera); !Problem.empty())
	{
		Fail(Command, Problem);
		return 2;
	}
	if (!(Options.Rate > 0.0) || !std::isfinite(Options.Rate))
	{
		Fail(Command, "--rate must be a positive number");
		return 2;
	}
	RaiseVerbosity(HostOptions);
	Sender.Rate = Options.Rate;
	Sender.Count = Options.Count;
	Sender.Camera = Options.Camera;
	if (!(Options.Faults >= 0.0 && Options.Faults <= 1.0))
	{
		Fail(Command, "--faults must be a share between 0 and 1");
		return 2;
	}
	Sender.FaultRatio = Options.Faults;
	if (!(Options.Timing.JitterMs >= 0.0 && std::isfinite(Options.Timing.JitterMs)))
	{
		Fail(Command, "--jitter must be a number of milliseconds, 0 or more");
		return 2;
	}
	if (Options.Timing.DeclaredRate && !(*Options.Timing.DeclaredRate >= 1.0 && std::isfinite(*Options.Timing.DeclaredRate)))
	{
		Fail(Command, "--declared-rate must be a frame rate of 1 or more (such as 25 or 29.97)");
		return 2;
	}
	Sender.Timing = Options.Timing;
	if (!ApplyNetworkOptions(Command, HostOptions)) { return 2; }
	return RunDemoSender(Sender, FShutdownSignal::Get());
}

int RunInteractiveCommand(const FHostOptions& HostOptions, const std::vector<std::string>& Connect)
{
	if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
	{
		Fail("", "the live view needs a terminal; use \"listen --jsonl\" or \"send\" (see --help)");
		return 2;
	}
	std::vector<FString> Connections;
	for (const std::string& Text : Connect)
	{
		FIPv4Endpoint Endpoint;
		if (!ParseEndpoint("", Text, Endpoint)) { return 2; }
		Connections.push_back(Endpoint.ToString());
	}
	if (!ApplyNetworkOptions("", HostOptions)) { return 2; }
	FSession Session;
	if (!Session.Start("", HostOptions)) { return 1; }
	return RunTerminalUi(*Session.Host, FShutdownSignal::Get(), Connections);
}
