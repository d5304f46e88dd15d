#include "Host/Demo/DemoSender.h"

#include "Host/Demo/DemoDatagrams.h"
#include "Host/Demo/FaultDatagrams.h"
#include "Host/Output/HostLog.h"
#include "Host/Output/SendFailure.h"
#include "Host/Output/StandardStreams.h"
#include "Host/Commands/ShutdownSignal.h"
#include "Host/Output/Timecode.h"

#include "Common/UdpSocketBuilder.h"
#include "Sockets.h"
#include "SocketSubsystem.h"
#include "StandIn/SocketExtras.h"
#include "StandIn/TextConversion.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>
#include <ctime>

#include <fmt/format.h>

namespace
{
	// The running timecode starts at the local time of day, as a stage's master clock would.
	int64 TimeOfDayFrames(double FramesPerSecond)
	{
		const auto Now = std::chrono::system_clock::now();
		const std::time_t Seconds = std::chrono::system_clock::to_time_t(Now);
		std::tm Local{};
		localtime_r(&Seconds, &Local);
		const auto Millis = std::chrono::duration_cast<std::chrono::milliseconds>(Now.time_since_epoch()).count() % 1000;
		return static_cast<int64>(std::floor((double(Local.tm_hour) * 3600 + Local.tm_min * 60 + Local.tm_sec + Millis / 1000.0) * FramesPerSecond));
	}
}

int RunDemoSender(const FDemoSenderOptions& Options, FShutdownSignal& Shutdown)
{
	// Blocking, so a full send buffer slows the sender down instead of dropping datagrams;
	// multicast loopback on, so a receiver on this machine sees a group the sender feeds.
	StandInSockets::FSocketPtr Socket = StandInSockets::Own(FUdpSocketBuilder("VIRDA2 demo sender").AsBlocking().WithMulticastLoopback().Build());
	if (!Socket)
	{
		StandardStreams::WriteToStderr("virda2-livelink send: cannot open a UDP socket\n");
		return 1;
	}
	const FString Target = Options.Endpoint.ToString();
	const double Declared = DeclaredDemoRate(Options.Timing, Options.Rate);
	const std::string Timing = DescribeTimingFaults(Options.Timing, Options.Rate);
	UE_LOG(LogHost, Display, TEXT("%s"),
		UTF8_TO_TCHAR(std::string(
			fmt::format("sending a lens record and a JSON datagram for camera \"{}\" to {} {} times a second{}{}", Options.Camera, StandInText::ToUtf8(Target),
				Options.Rate, Options.Count ? fmt::format(", {} times", Options.Count) : std::string(", until stopped"),
				Timing.empty() ? std::string() : "; timing faults: " + Timing))
						  .c_str()));

	const int64 StartFrames = TimeOfDayFrames(Declared);
	FTimingPlan Plan(Options.Timing, Options.Rate);
	uint64 DroppedRounds = 0;
	const auto Start = std::chrono::steady_clock::now();
	uint64 Sent = 0;
	uint64 Failed = 0;
	uint64 Faults = 0;
	FFaultSchedule Schedule(Options.FaultRatio);
	auto Send = [&](const std::string& Datagram) {
		int32 BytesSent = 0;
		errno = 0;
		if (StandInSockets::SendTo(*Socket, reinterpret_cast<const uint8*>(Datagram.data()), static_cast<int32>(Datagram.size()), BytesSent, Options.Endpoint)
			&& BytesSent == static_cast<int32>(Datagram.size()))
		{
			++Sent;
			return;
		}
		const int Error = errno;
		// Say it once, then now and then, rather than once per datagram.
		if (Failed++ % 1000 == 0) { UE_LOG(LogHost, Warning, TEXT("%s"), UTF8_TO_TCHAR(DescribeSendFailure(Options.Endpoint, Error, Failed).c_str())); }
	};

	for (uint64 Round = 0; Options.Count == 0 || Round < Options.Count; ++Round)
	{
		if (Shutdown.IsRequested()) { break; }
		// Each round when it is due, carrying its own timecode: one frame a round at the declared
		// rate, unless a timing fault says otherwise.
		const FTimedRound Timed = Plan.Next();
		const auto Due = Start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(Timed.DueSeconds));
		if (const auto Now = std::chrono::steady_clock::now(); Due > Now && Shutdown.WaitFor(Due - Now)) { break; }
		if (!Timed.bSend)
		{
			++DroppedRounds;
			continue;
		}
		FDemoFrame Frame;
		Frame.Seconds = static_cast<double>(Round) / Options.Rate;
		Frame.Timecode = DemoTimecodeText(StartFrames + Timed.TimecodeFrame, Declared);
		Frame.FrameRate = DemoRateText(Declared);
		// Faults take the place of good datagrams, so the share holds whatever the rate. A round
		// with one fault replaces the lens record and the JSON datagram in turn, so both formats
		// keep arriving at any share below one.
		EDemoFault Fault[2] = {};
		bool bFault[2] = {Schedule.Next(Fault[0]), Schedule.Next(Fault[1])};
		if (bFault[0] != bFault[1] && Round % 2 == 1)
		{
			std::swap(bFault[0], bFault[1]);
			std::swap(Fault[0], Fault[1]);
		}
		for (int Slot = 0; Slot < 2; ++Slot)
		{
			if (bFault[Slot])
			{
				++Faults;
				Send(MakeFaultDatagram(Fault[Slot], Options.Camera, Frame));
			}
			else { Send(Slot == 0 ? MakeDemoLensRecord(Options.Camera, Frame) : MakeDemoJsonDatagram(Options.Camera, Frame)); }
		}
	}
	UE_LOG(LogHost, Display, TEXT("%s"),
		UTF8_TO_TCHAR(std::string(fmt::format("sent {} datagrams to {}{}{}{}", Sent, StandInText::ToUtf8(Target),
									  Faults ? fmt::format(" ({} of them malformed)", Faults) : std::string(),
									  DroppedRounds ? fmt::format("; {} rounds left out on purpose", DroppedRounds) : std::string(),
									  Failed ? fmt::format(", {} failed", Failed) : std::string()))
						  .c_str()));
	return Sent == 0 && Failed > 0 ? 1 : 0;
}
