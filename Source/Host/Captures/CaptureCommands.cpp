// record, decode and replay: captures of the datagram stream in the pcap formats every network
// tool reads. Recording and decoding go through a real source made by the module's factory, so
// a capture is received and decoded by exactly the code that handles the live stream.

#include "Host/Captures/CaptureFile.h"
#include "Host/Commands/CommandSupport.h"
#include "Host/Commands/Commands.h"
#include "Host/Output/HostLog.h"
#include "Host/Output/JsonLines.h"
#include "Host/Views/ProgressBar.h"
#include "Host/Output/SafeText.h"
#include "Host/Output/Statistics.h"
#include "Host/Commands/ShutdownSignal.h"
#include "Host/Health/HealthText.h"
#include "Host/Output/SendFailure.h"
#include "Host/Output/StandardStreams.h"
#include "Host/Output/StatsJson.h"
#include "Host/Output/SubjectSummary.h"

#include "StandIn/HeldPlatformTime.h"
#include "ILiveLinkSourceDiagnostics.h"
#include "Common/UdpSocketBuilder.h"
#include "Sockets.h"
#include "SocketSubsystem.h"
#include "StandIn/SocketExtras.h"
#include "StandIn/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include <unistd.h>

#include <fmt/format.h>

using namespace CommandSupport;

namespace
{
	using Clock = std::chrono::steady_clock;

	// The receiver waits at most 100 ms at a time; after a stop request and this long, it has
	// posted everything it read.
	constexpr auto ReceiverSettle = std::chrono::milliseconds(300);
	// However the counts look, a stop never takes longer than this: with the last tick, well
	// inside the 2 s a stopping command is given.
	constexpr auto DrainLimit = std::chrono::milliseconds(1500);
	constexpr auto FlushEvery = std::chrono::seconds(1);
	// Latest a datagram is sent after its pass began (about 30 years), whatever the capture's
	// times and the speed say: it keeps the clock arithmetic in range.
	constexpr double MaxReplayOffsetSeconds = 1e9;

	ILiveLinkSourceDiagnostics* DiagnosticsOf(const std::string& Command, FHostedSource& Hosted)
	{
		auto* Diagnostics = dynamic_cast<ILiveLinkSourceDiagnostics*>(Hosted.Source.Get());
		if (!Diagnostics) { Fail(Command, "the module's source tells nothing about its datagrams, so it cannot record or decode captures"); }
		return Diagnostics;
	}

	// libpcap's messages often start with the path; it is said once.
	std::string CannotRead(const std::string& Path, std::string Error)
	{
		if (Error.starts_with(Path + ": ")) { Error.erase(0, Path.size() + 2); }
		return fmt::format("cannot read {}: {}", Path, Error.empty() ? "not a capture libpcap can read" : Error);
	}

	// Apart from the skipped packets: those were captured shorter than sent (a snapshot length),
	// this is the file itself ending inside its last packet.
	std::string CutShortText(uint64 BytesPresent)
	{
		return fmt::format("cut short: 1 (the file ends {} byte{} into its last packet, which was not decoded)", BytesPresent, BytesPresent == 1 ? "" : "s");
	}

	std::string SkipsText(const FCaptureSkips& Skips, uint64 Empty)
	{
		return fmt::format("{} (not IPv4 {}, not UDP {}, IPv4 fragments {}, truncated {}, other port {}, empty payloads {})", Skips.Total() + Empty,
			Skips.NotIPv4, Skips.NotUdp, Skips.Fragment, Skips.Truncated, Skips.OtherPort, Empty);
	}
}

int RunRecordCommand(const FHostOptions& HostOptions, const FRecordOptions& Options)
{
	const std::string Command = "record";
	FIPv4Endpoint Endpoint;
	if (!ParseEndpoint(Command, Options.Endpoint, Endpoint)) { return 2; }
	if (!ApplyNetworkOptions(Command, HostOptions)) { return 2; }

	FSession Session;
	if (!Session.Start(Command, HostOptions)) { return 1; }
	FEditorHost& Host = *Session.Host;
	FHostedSource* Hosted = AddReceivingSource(Command, Host, Endpoint, {});
	if (!Hosted) { return 1; }
	ILiveLinkSourceDiagnostics* Diagnostics = DiagnosticsOf(Command, *Hosted);
	if (!Diagnostics) { return 1; }

	std::string Error;
	// Shared with the forced-exit hook, which may still be running when this function lets go.
	std::shared_ptr<FCaptureWriter> Writer = FCaptureWriter::Create(Options.File, Error);
	if (!Writer)
	{
		Fail(Command, fmt::format("cannot write {}: {}", Options.File, Error));
		return 1;
	}
	FShutdownSignal::Get().SetForcedExitHook([Writer, Shown = SafeText(Options.File)] {
		const std::optional<FCaptureWriter::FWholePart> Whole = Writer->CutBackToWhole();
		const std::string Note = Whole
			? fmt::format("virda2-livelink record: {} was cut back to its last whole packet ({} packets, {} bytes)\n", Shown, Whole->Packets, Whole->Bytes)
			: fmt::format("virda2-livelink record: {} is not a regular file, so its last packet may be cut short\n", Shown);
		[[maybe_unused]] const ssize_t Written = write(STDERR_FILENO, Note.data(), Note.size());
	});

	// Every datagram the source hands to its decoder, before it is decoded, with the time and
	// sender the receiver saw. The receiver does not learn a datagram's destination address; the
	// endpoint it listens on stands for it.
	uint64 Observed = 0;
	uint64 NotWritten = 0;
	Diagnostics->SetDatagramObserver([&](const TArray<uint8>& Bytes, const FIPv4Endpoint& Sender, std::chrono::system_clock::time_point Arrival) {
		++Observed;
		FCapturedDatagram Datagram{Arrival, Sender, Endpoint, Bytes};
		if (!Writer->Write(Datagram))
		{
			++NotWritten;
			// Its reader gone, a pipe takes nothing more: stop rather than read on for nobody.
			if (Writer->GetErrorNumber() == EPIPE) { FShutdownSignal::Get().Request(); }
		}
	});
	UE_LOG(LogHost, Display, TEXT("%s"),
		UTF8_TO_TCHAR(std::string(fmt::format("recording datagrams to {} into {}; Ctrl-C to stop", StandInText::ToUtf8(Hosted->ConnectionString), Options.File))
						  .c_str()));

	bool bWriteFailed = false;
	auto NextFlush = Clock::now() + FlushEvery;
	while (!FShutdownSignal::Get().IsRequested())
	{
		Host.Tick(std::chrono::milliseconds(250));
		if (Clock::now() >= NextFlush)
		{
			NextFlush = Clock::now() + FlushEvery;
			// Flushed each second, so little is lost if the program is killed.
			if (!Writer->Flush())
			{
				bWriteFailed = true;
				break;
			}
		}
	}

	// Stop receiving, then hand every datagram already read to the observer: everything the
	// receiver took off the socket reaches the file or is counted as lost.
	Hosted->Source->RequestSourceShutdown();
	const auto Stopped = Clock::now();
	for (;;)
	{
		Host.Tick(std::chrono::milliseconds(20));
		FShutdownSignal::Get().NoteProgress();
		const FLiveLinkSourceDiagnostics Counts = Diagnostics->GetDiagnostics();
		const auto Since = Clock::now() - Stopped;
		if ((Since >= ReceiverSettle && Observed + Counts.DroppedBy(EDropReason::QueueOverflow) + Counts.DroppedBy(EDropReason::NotAllowed) >= Counts.Received)
			|| Since >= DrainLimit)
		{
			break;
		}
	}
	Diagnostics->SetDatagramObserver({});
	const FLiveLinkSourceDiagnostics Counts = Diagnostics->GetDiagnostics();
	if (!bWriteFailed && !Writer->Flush()) { bWriteFailed = true; }
	// Everything is handed to the file: closing it leaves nothing to cut back.
	FShutdownSignal::Get().SetForcedExitHook({});
	const uint64 Written = Writer->GetPacketsWritten();
	const std::string WriteError = Writer->GetError();
	const int WriteErrorNumber = Writer->GetErrorNumber();
	Writer.reset();
	// A closed pipe ("record - | head -c 100") ends quietly, like any filter whose reader has had enough.
	if (WriteErrorNumber == EPIPE) { return 0; }
	if (bWriteFailed)
	{
		// How much of it reached the file is not known, so no count is claimed.
		Fail(Command, fmt::format("cannot write {}: {}; the capture is incomplete", SafeText(Options.File), WriteError));
		return 1;
	}

	// Refused senders' datagrams are not meant to be recorded; they are not lost.
	const uint64 Accounted = Observed + Counts.DroppedBy(EDropReason::QueueOverflow) + Counts.DroppedBy(EDropReason::NotAllowed);
	const uint64 Lost = Counts.DroppedBy(EDropReason::QueueOverflow) + NotWritten + (Counts.Received > Accounted ? Counts.Received - Accounted : 0);
	UE_LOG(LogHost, Display, TEXT("%s"),
		UTF8_TO_TCHAR(std::string(fmt::format("recorded {} datagram{} from {} into {}{}", Written, Written == 1 ? "" : "s",
									  StandInText::ToUtf8(Hosted->ConnectionString), Options.File,
									  Lost ? fmt::format("; {} received but not recorded ({} dropped while the host was behind, {} not writable)", Lost,
										  Counts.DroppedBy(EDropReason::QueueOverflow), NotWritten)
										   : std::string()))
						  .c_str()));
	return 0;
}

int RunDecodeCommand(const FHostOptions& HostOptions, const FDecodeOptions& Options)
{
	const std::string Command = "decode";
	FSensorOverrides Sensor;
	if (!ParseSensorOverrides(Command, Options.SensorSize, Options.Resolution, Sensor)) { return 2; }
	if (Options.Port && (*Options.Port < 1 || *Options.Port > 65535))
	{
		Fail(Command, "--port must be a UDP port from 1 to 65535");
		return 2;
	}
	std::string Error;
	std::unique_ptr<FCaptureReader> Reader = FCaptureReader::Open(Options.File, Error);
	if (!Reader)
	{
		Fail(Command, CannotRead(Options.File, Error));
		return 1;
	}
	if (Options.Port) { Reader->SetPortFilter(static_cast<uint16>(*Options.Port)); }
	Reader->SetStopCheck([] { return FShutdownSignal::Get().IsRequested(); });

	FSession Session;
	if (!Session.Start(Command, HostOptions)) { return 1; }
	FEditorHost& Host = *Session.Host;
	// The capture's time stamps are exact: the health figures are judged by them, over the whole capture.
	Host.GetHealth().SetCaptureTimes(true);
	// A source like any other, on a port of its own that nobody sends to: the capture's payloads
	// are handed to its decoder directly, in capture order.
	FHostedSource* Hosted = AddReceivingSource(Command, Host, FIPv4Endpoint(FIPv4Address::InternalLoopback, 0), Sensor);
	if (!Hosted) { return 1; }
	ILiveLinkSourceDiagnostics* Diagnostics = DiagnosticsOf(Command, *Hosted);
	if (!Diagnostics) { return 1; }

	JsonLines::FFrameLineOptions LineOptions;
	LineOptions.bPropertyNames = Options.bPropertyNames;
	bool bOutputBroken = false;
	const int Listener = Host.GetClient().AddListener([&](const FLiveLinkPushEvent& Event) {
		if (!Options.bJsonLines || bOutputBroken) { return; }
		// Buffered: a capture can hold millions of pushes.
		if (!WriteLine(JsonLines::PushEventLine(Event, LineOptions), false)) { bOutputBroken = true; }
	});

	uint64 Empty = 0;
	{
		FProgressBar Progress;
		FHeldPlatformTime CaptureClock;
		while (!bOutputBroken && !FShutdownSignal::Get().IsRequested())
		{
			std::optional<FCapturedDatagram> Datagram = Reader->Next();
			if (!Datagram) { break; }
			// The receiver never hands an empty datagram on; counted with the skipped packets.
			if (Datagram->Payload.IsEmpty()) { ++Empty; }
			else
			{
				// The frames it makes carry the capture's time, as world time and as arrival.
				LineOptions.Arrival = Datagram->Time;
				CaptureClock.HoldAt(std::chrono::duration<double>(Datagram->Time.time_since_epoch()).count());
				Diagnostics->InjectDatagram(Datagram->Payload, Datagram->Sender, Datagram->Time);
			}
			Progress.Update(Reader->GetFilePosition(), Reader->GetFileSize());
		}
	}
	Host.GetClient().RemoveListener(Listener);
	if (bOutputBroken || !FlushStdout()) { return StdoutFailureStatus(Command); }

	const FLiveLinkSourceDiagnostics Counts = Diagnostics->GetDiagnostics();
	if (!Options.bJsonLines)
	{
		WriteLine(
			fmt::format("{}: {} packets read, {} UDP datagrams decoded in capture order", SafeText(Options.File), Reader->GetPacketsRead(), Counts.Received));
		WriteLine(FormatDecodedDatagrams(Counts));
		WriteLine("skipped packets: " + SkipsText(Reader->GetSkips(), Empty));
		if (Reader->GetCutTailBytes()) { WriteLine(CutShortText(*Reader->GetCutTailBytes())); }
		const auto Subjects = Host.GetClient().GetSubjects();
		WriteLine(fmt::format("subjects: {}", Subjects.size()));
		if (!Subjects.empty()) { WriteLine(fmt::format("  {:<28} {:<10} {:>8}  {:<12} {}", "Subject", "Role", "Frames", "Last time", "Values")); }
		for (const FLiveLinkSubjectRecord* Subject : Subjects)
		{
			WriteLine(fmt::format("  {:<28} {:<10} {:>8}  {:<12} {}", SafeText(Subject->Key.SubjectName.ToString()), RoleDisplayName(Subject->Role),
				Subject->FramesReceived, LatestTimecode(*Subject), SummarizeLatestFrame(*Subject)));
		}
		if (!Subjects.empty())
		{
			WriteLine("health, from the capture's time stamps (intervals between arrivals; counts over the whole capture):");
			WriteLine(HealthTableHeader());
		}
		for (const FLiveLinkSubjectRecord* Subject : Subjects)
		{
			const std::string Name = SafeText(Subject->Key.SubjectName.ToString());
			if (const std::optional<FHealthFigures> Figures = Host.GetHealth().Figures(Subject->Key, Clock::now()))
			{
				WriteLine(HealthTableRow(Name, *Figures));
			}
		}
		// A failed line leaves the stream's error mark; one check tells them all.
		if (!FlushStdout()) { return StdoutFailureStatus(Command); }
	}
	else if (Reader->GetSkips().Total() + Empty > 0)
	{
		// stdout carries only the lines; what was left out is said on stderr.
		UE_LOG(LogHost, Display, TEXT("%s"), UTF8_TO_TCHAR(std::string("skipped packets: " + SkipsText(Reader->GetSkips(), Empty)).c_str()));
	}
	if (Options.bJsonLines && Reader->GetCutTailBytes())
	{
		UE_LOG(LogHost, Display, TEXT("%s"), UTF8_TO_TCHAR(CutShortText(*Reader->GetCutTailBytes()).c_str()));
	}
	if (Options.bStatsJson)
	{
		// Every subject, however many: the capture is read once, and the line is written once.
		const auto Now = Clock::now();
		const bool bWritten =
			StandardStreams::WriteToStderr(FormatStatsJson(CollectSourceStatistics(*Hosted, Now), CollectSubjectStatistics(Host, Hosted->Guid, Now),
											   std::chrono::system_clock::now(), std::numeric_limits<std::size_t>::max())
				+ "\n");
		if (!bWritten) { return StandardStreams::StderrFailureStatus(); }
	}
	if (!Reader->GetError().empty())
	{
		Fail(Command, fmt::format("{} is damaged or cut off after {} packets: {}", Options.File, Reader->GetPacketsRead(), Reader->GetError()));
		return 1;
	}
	return 0;
}

int RunReplayCommand(const FHostOptions& HostOptions, const FReplayOptions& Options)
{
	const std::string Command = "replay";
	FIPv4Endpoint Target;
	if (!ParseRequiredEndpoint(Command, Options.Endpoint, " after the FILE", "a capture", Target)) { return 2; }
	if (!(Options.Speed > 0.0) || !std::isfinite(Options.Speed))
	{
		Fail(Command, "--speed must be a positive number (2 replays twice as fast)");
		return 2;
	}
	if (Options.Port && (*Options.Port < 1 || *Options.Port > 65535))
	{
		Fail(Command, "--port must be a UDP port from 1 to 65535");
		return 2;
	}
	RaiseVerbosity(HostOptions);
	if (!ApplyNetworkOptions(Command, HostOptions)) { return 2; }
	auto OpenCapture = [&](std::string& Error) {
		std::unique_ptr<FCaptureReader> Reader = FCaptureReader::Open(Options.File, Error);
		if (Reader && Options.Port) { Reader->SetPortFilter(static_cast<uint16>(*Options.Port)); }
		if (Reader)
		{
			Reader->SetStopCheck([] { return FShutdownSignal::Get().IsRequested(); });
		}
		return Reader;
	};
	std::string Error;
	std::unique_ptr<FCaptureReader> Reader = OpenCapture(Error);
	if (!Reader)
	{
		Fail(Command, CannotRead(Options.File, Error));
		return 1;
	}
	// Blocking, so a full send buffer slows the replay down instead of dropping datagrams;
	// multicast loopback on, so a receiver on this machine sees a group the replay feeds.
	StandInSockets::FSocketPtr Socket = StandInSockets::Own(FUdpSocketBuilder("VIRDA2 replay").AsBlocking().WithMulticastLoopback().Build());
	if (!Socket)
	{
		Fail(Command, "cannot open a UDP socket");
		return 1;
	}
	FShutdownSignal& Shutdown = FShutdownSignal::Get();
	const std::string TargetText = StandInText::ToUtf8(Target.ToString());
	UE_LOG(LogHost, Display, TEXT("%s"),
		UTF8_TO_TCHAR(std::string(
			fmt::format("replaying {} to {} at {}x speed{}", Options.File, TargetText, Options.Speed, Options.bLoop ? ", looping until stopped" : ""))
						  .c_str()));

	uint64 Sent = 0;
	uint64 Failed = 0;
	uint64 Passes = 0;
	int Status = 0;
	bool bStop = false;
	while (!bStop)
	{
		if (!Reader)
		{
			Reader = OpenCapture(Error);
			if (!Reader)
			{
				Fail(Command, CannotRead(Options.File, Error) + " (on starting again)");
				Status = 1;
				break;
			}
		}
		std::optional<std::chrono::system_clock::time_point> First;
		std::chrono::system_clock::time_point Last;
		Clock::time_point PassStart;
		Clock::time_point Previous;
		uint64 InPass = 0;
		while (!bStop)
		{
			std::optional<FCapturedDatagram> Datagram = Reader->Next();
			if (!Datagram)
			{
				bStop = Reader->WasStopped();
				break;
			}
			if (!First)
			{
				First = Datagram->Time;
				PassStart = Clock::now();
				Previous = PassStart;
			}
			// The original spacing, scaled; times that run backwards send at once, in capture order.
			const double Offset = std::clamp(std::chrono::duration<double>(Datagram->Time - *First).count() / Options.Speed, 0.0, MaxReplayOffsetSeconds);
			const Clock::time_point Due = std::max(Previous, PassStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Offset)));
			Previous = Due;
			Last = Datagram->Time;
			if (const auto Now = Clock::now(); Due > Now && Shutdown.WaitFor(Due - Now))
			{
				bStop = true;
				break;
			}
			if (Shutdown.IsRequested())
			{
				bStop = true;
				break;
			}
			int32 BytesSent = 0;
			const int32 Count = Datagram->Payload.Num();
			errno = 0;
			if (StandInSockets::SendTo(*Socket, Datagram->Payload.GetData(), Count, BytesSent, Target) && BytesSent == Count) { ++Sent; }
			else if (const int Error = errno; Failed++ % 1000 == 0)
			{
				UE_LOG(LogHost, Warning, TEXT("%s"), UTF8_TO_TCHAR(DescribeSendFailure(Target, Error, Failed).c_str()));
			}
			++InPass;
		}
		if (bStop) { break; }
		if (!Reader->GetError().empty())
		{
			Fail(Command, fmt::format("{} is damaged or cut off after {} packets: {}", Options.File, Reader->GetPacketsRead(), Reader->GetError()));
			Status = 1;
			break;
		}
		++Passes;
		if (InPass == 0)
		{
			// Nothing to send: looping would only spin.
			Fail(Command, fmt::format("{} holds no UDP datagrams{}", Options.File, Options.Port ? fmt::format(" to port {}", *Options.Port) : std::string()));
			Status = 1;
			break;
		}
		if (!Options.bLoop) { break; }
		Reader.reset();
		// Between passes, the capture's mean spacing, scaled, so looping never goes faster than
		// the stream went. A capture without a spacing of its own (a single datagram, or all at
		// one time) is sent once a second rather than as fast as the socket takes it.
		const double Span = std::chrono::duration<double>(Last - *First).count();
		const double Spacing = InPass > 1 && Span > 0.0 ? Span / static_cast<double>(InPass - 1) : 1.0;
		const double Gap = std::clamp(Spacing / Options.Speed, 0.0, MaxReplayOffsetSeconds);
		if (Shutdown.WaitFor(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Gap)))) { break; }
	}
	// After a failure that sent nothing, the failure is the last word.
	if (Status != 0 && Sent == 0 && Failed == 0) { return Status; }
	UE_LOG(LogHost, Display, TEXT("%s"),
		UTF8_TO_TCHAR(std::string(fmt::format("replayed {} datagram{} to {} ({} whole pass{}){}", Sent, Sent == 1 ? "" : "s", TargetText, Passes,
									  Passes == 1 ? "" : "es", Failed ? fmt::format(", {} failed", Failed) : std::string()))
						  .c_str()));
	if (Status == 0 && Sent == 0 && Failed > 0) { Status = 1; }
	return Status;
}
