// opentrackio: the tracker's stream, live or from a capture, re-sent as OpenTrackIO samples (one
// per camera and datagram) on the OpenTrackIO group of a source number; and, with --listen, the
// consumer's side, which checks and prints what arrives.

#include "Host/Captures/CaptureFile.h"
#include "Host/Commands/CommandSupport.h"
#include "Host/Commands/Commands.h"
#include "Host/Commands/ShutdownSignal.h"
#include "Host/Gateway/OtrkPacket.h"
#include "Host/Gateway/SampleCheck.h"
#include "Host/Gateway/SampleMapping.h"
#include "Host/Output/HostLog.h"
#include "Host/Output/SafeText.h"
#include "Host/Output/StandardStreams.h"

#include "Common/UdpSocketBuilder.h"
#include "ILiveLinkSourceDiagnostics.h"
#include "Sockets.h"
#include "SocketSubsystem.h"
#include "StandIn/SocketExtras.h"
#include "StandIn/TextConversion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include <fmt/format.h>

using namespace CommandSupport;

namespace
{
	using Clock = std::chrono::steady_clock;
	const std::string Command = "opentrackio";
	constexpr uint16 OpenTrackIOPort = 55555;
	constexpr auto StatsEvery = std::chrono::seconds(1);
	// Latest a datagram of a capture is sent after the first (about 30 years): keeps the clock arithmetic in range.
	constexpr double MaxOffsetSeconds = 1e9;

	void Display(const std::string& Text) { UE_LOG(LogHost, Display, TEXT("%s"), UTF8_TO_TCHAR(Text.c_str())); }

	// 239.135.1.N: the group of source number N.
	FIPv4Address GroupOf(int SourceNumber) { return FIPv4Address(239, 135, 1, static_cast<uint8>(SourceNumber)); }

	bool CheckSourceNumber(int SourceNumber)
	{
		if (SourceNumber >= 1 && SourceNumber <= 200) { return true; }
		Fail(Command, fmt::format("--source-number must be from 1 to 200 (0 and 201-255 are reserved by OpenTrackIO); got {}", SourceNumber));
		return false;
	}

	// Reads the sensor and image size from the source's settings object, as the lens path does.
	class FSensorReader
	{
	public:
		explicit FSensorReader(const FHostedSource& InHosted) : Hosted(InHosted)
		{
			for (int I = 0; I < 4; ++I) { Fields[I] = FEditorHost::FindSettingsField(Hosted, Paths[I]); }
		}
		FGatewaySensor Read() const
		{
			FGatewaySensor Sensor;
			double* Out[4] = {&Sensor.SensorWidthMm, &Sensor.SensorHeightMm, &Sensor.ResolutionWidth, &Sensor.ResolutionHeight};
			for (int I = 0; I < 4; ++I)
			{
				if (Fields[I]) { *Out[I] = FEditorHost::GetSettingsValue(Hosted, *Fields[I]); }
			}
			return Sensor;
		}

	private:
		static constexpr const char* Paths[4] = {"SensorSize.SensorSize.X", "SensorSize.SensorSize.Y", "SensorSize.Resolution.X", "SensorSize.Resolution.Y"};
		const FHostedSource& Hosted;
		const FSettingsField* Fields[4] = {};
	};

	// Turns what the decoder pushes into samples and sends them, packet by packet.
	class FGateway
	{
	public:
		FGateway(const FOpenTrackIOOptions& Options, FSocket& InSocket, const FIPv4Endpoint& InTarget)
			: Mapper(static_cast<uint32>(Options.SourceNumber)), Socket(InSocket), Target(InTarget), bCbor(Options.bCbor)
		{}

		FSampleMapper Mapper;
		uint64 Datagrams = 0;
		uint64 Samples = 0;
		uint64 Packets = 0;
		uint64 Failed = 0;

		// Sends the samples of the datagram decoded last.
		void Flush()
		{
			Pending.clear();
			Mapper.FinishDatagram(Pending);
			for (const FOpenTrackIOSample& Sample : Pending)
			{
				std::vector<uint8> Cbor;
				std::string Json;
				std::span<const uint8> Payload;
				if (bCbor)
				{
					Cbor = OpenTrackIOCbor(Sample);
					Payload = Cbor;
				}
				else
				{
					Json = OpenTrackIOJson(Sample);
					Payload = std::span<const uint8>(reinterpret_cast<const uint8*>(Json.data()), Json.size());
				}
				bool bSent = true;
				for (const std::vector<uint8>& Packet :
					OtrkPacket::MakePackets(Payload, bCbor ? OtrkPacket::EEncoding::Cbor : OtrkPacket::EEncoding::Json, Sequence))
				{
					int32 BytesSent = 0;
					const int32 Count = static_cast<int32>(Packet.size());
					if (StandInSockets::SendTo(Socket, Packet.data(), Count, BytesSent, Target) && BytesSent == Count) { ++Packets; }
					else { bSent = false; }
				}
				if (bSent) { ++Samples; }
				else if (Failed++ % 1000 == 0)
				{
					UE_LOG(LogHost, Warning, TEXT("%s"),
						UTF8_TO_TCHAR(fmt::format("sending to {} failed ({} samples so far)", StandInText::ToUtf8(Target.ToString()), Failed).c_str()));
				}
			}
		}

		std::string StatsLine() const
		{
			std::string Line =
				fmt::format("opentrackio: datagrams {}, samples {}, packets {}, failed {}; left out of range:", Datagrams, Samples, Packets, Failed);
			const auto& LeftOut = Mapper.GetLeftOut();
			bool bAny = false;
			for (std::size_t I = 0; I < LeftOutCount; ++I)
			{
				if (LeftOut[I] == 0) { continue; }
				Line += fmt::format("{} {} {}", bAny ? "," : "", LeftOutField(static_cast<ELeftOut>(I)), LeftOut[I]);
				bAny = true;
			}
			return Line + (bAny ? "" : " none");
		}

	private:
		FSocket& Socket;
		FIPv4Endpoint Target;
		bool bCbor;
		uint16 Sequence = 0;
		std::vector<FOpenTrackIOSample> Pending;
	};

	// Hooks the gateway to the source: each datagram begins a sample set, each frame fills it.
	struct FHooks
	{
		FHooks(FEditorHost& InHost, ILiveLinkSourceDiagnostics& InDiagnostics, FGateway& Gateway, const FSensorReader& Sensor, const std::string* Endpoint)
			: Host(InHost), Diagnostics(InDiagnostics)
		{
			Diagnostics.SetDatagramObserver([&Gateway, &Sensor, Endpoint](
												const TArray<uint8>& Bytes, const FIPv4Endpoint&, std::chrono::system_clock::time_point Arrival) {
				// The game thread runs many datagrams per turn: the previous one is done now.
				Gateway.Flush();
				++Gateway.Datagrams;
				Gateway.Mapper.BeginDatagram(std::span<const uint8>(Bytes.GetData(), static_cast<std::size_t>(Bytes.Num())), *Endpoint, Arrival, Sensor.Read());
			});
			Diagnostics.SetFrameObserver([&Gateway](const FFrameReport& Report) { Gateway.Mapper.OnFrameReport(Report); });
			Listener = Host.GetClient().AddListener([&Gateway](const FLiveLinkPushEvent& Event) { Gateway.Mapper.OnPush(Event); });
		}
		~FHooks()
		{
			Diagnostics.SetDatagramObserver({});
			Diagnostics.SetFrameObserver({});
			Host.GetClient().RemoveListener(Listener);
		}
		FEditorHost& Host;
		ILiveLinkSourceDiagnostics& Diagnostics;
		int Listener = 0;
	};

	int RunListen(const FHostOptions& HostOptions, const FOpenTrackIOOptions& Options)
	{
		FIPv4Endpoint Endpoint(GroupOf(Options.SourceNumber), OpenTrackIOPort);
		if (!Options.Listen->empty() && !ParseEndpoint(Command, *Options.Listen, Endpoint)) { return 2; }
		if (!ApplyNetworkOptions(Command, HostOptions)) { return 2; }
		RaiseVerbosity(HostOptions);
		FUdpSocketBuilder Builder("VIRDA2 OpenTrackIO consumer");
		Builder.AsNonBlocking().AsReusable().BoundToPort(Endpoint.Port).WithReceiveBufferSize(4 << 20);
		if (Endpoint.Address.IsMulticastAddress()) { Builder.JoinedToGroup(Endpoint.Address); }
		else { Builder.BoundToAddress(Endpoint.Address); }
		StandInSockets::FSocketPtr Socket = StandInSockets::Own(Builder.Build());
		const std::string EndpointText = StandInText::ToUtf8(Endpoint.ToString());
		if (!Socket)
		{
			Fail(Command, "cannot receive on " + EndpointText);
			return 1;
		}
		Display(fmt::format("receiving OpenTrackIO on {}; Ctrl-C to stop", EndpointText));

		// One reassembler per sender: segments of different producers never mix.
		std::map<std::pair<uint32, uint16>, OtrkPacket::FReassembler> Senders;
		std::map<std::string, uint64> SchemaFaults;
		uint64 NotParsed = 0;
		uint64 Printed = 0;
		simdjson::dom::parser Parser;
		constexpr int32 SlotSize = 65536;
		std::vector<uint8> Buffer(static_cast<std::size_t>(SlotSize) * 16);
		std::array<FReceivedDatagram, 16> Received;
		auto NextStats = Clock::now() + StatsEvery;
		bool bOutputBroken = false;

		const auto Summary = [&] {
			std::array<uint64, OtrkPacket::FaultCount> Faults{};
			uint64 Packets = 0;
			for (const auto& [Sender, Reassembler] : Senders)
			{
				Packets += Reassembler.GetPackets();
				for (std::size_t I = 0; I < Faults.size(); ++I) { Faults[I] += Reassembler.GetFaults()[I]; }
			}
			std::string Line = fmt::format("opentrackio --listen: packets {}, samples {}; faults:", Packets, Printed);
			bool bAny = false;
			for (std::size_t I = 0; I < Faults.size(); ++I)
			{
				if (Faults[I] == 0) { continue; }
				Line += fmt::format("{} {} {}", bAny ? "," : "", OtrkPacket::FaultKey(static_cast<OtrkPacket::EFault>(I)), Faults[I]);
				bAny = true;
			}
			if (NotParsed)
			{
				Line += fmt::format("{} not_a_sample {}", bAny ? "," : "", NotParsed);
				bAny = true;
			}
			for (const auto& [Field, Count] : SchemaFaults)
			{
				Line += fmt::format("{} schema:{} {}", bAny ? "," : "", Field, Count);
				bAny = true;
			}
			return Line + (bAny ? "" : " none");
		};

		FShutdownSignal& Shutdown = FShutdownSignal::Get();
		while (!Shutdown.IsRequested() && !bOutputBroken)
		{
			if (Clock::now() >= NextStats)
			{
				NextStats = Clock::now() + StatsEvery;
				if (Options.bStats && !StandardStreams::WriteToStderr(Summary() + "\n")) { return StandardStreams::StderrFailureStatus(); }
			}
			if (!Socket->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromMilliseconds(100))) { continue; }
			const int32 Count = StandInSockets::RecvFromBatch(*Socket, Buffer, SlotSize, Received);
			for (int32 I = 0; I < Count && !bOutputBroken; ++I)
			{
				const FReceivedDatagram& Datagram = Received[static_cast<std::size_t>(I)];
				if (Datagram.bTruncated) { continue; }
				if (Senders.size() >= 256 && !Senders.contains({Datagram.Sender.Address.Value, Datagram.Sender.Port})) { Senders.clear(); }
				OtrkPacket::FReassembler& Reassembler = Senders[{Datagram.Sender.Address.Value, Datagram.Sender.Port}];
				std::optional<OtrkPacket::FReassembler::FPayload> Payload =
					Reassembler.Add(std::span<const uint8>(Buffer.data() + Datagram.Offset, static_cast<std::size_t>(Datagram.BytesRead)));
				if (!Payload) { continue; }
				const FSampleCheck Check = Payload->Encoding == static_cast<uint8>(OtrkPacket::EEncoding::Cbor) ? CheckCborSample(Payload->Bytes, Parser)
																												: CheckJsonSample(Payload->Bytes, Parser);
				if (!Check.bParsed)
				{
					++NotParsed;
					continue;
				}
				for (const std::string& Fault : Check.Faults) { ++SchemaFaults[Fault]; }
				// A sample that breaks the rules is counted and still shown, so the engineer sees what came.
				if (!WriteLine(Check.Line)) { bOutputBroken = true; }
				++Printed;
			}
		}
		if (bOutputBroken) { return StdoutFailureStatus(Command); }
		if (!StandardStreams::WriteToStderr(Summary() + "\n")) { return StandardStreams::StderrFailureStatus(); }
		return 0;
	}
}

int RunOpenTrackIOCommand(const FHostOptions& HostOptions, const FOpenTrackIOOptions& Options)
{
	if (!CheckSourceNumber(Options.SourceNumber)) { return 2; }
	if (Options.Listen) { return RunListen(HostOptions, Options); }

	FSensorOverrides Sensor;
	if (!ParseSensorOverrides(Command, Options.SensorSize, Options.Resolution, Sensor)) { return 2; }
	FIPv4Endpoint Source;
	if (!Options.From && !ParseEndpoint(Command, Options.Endpoint, Source)) { return 2; }
	FIPv4Endpoint Target(GroupOf(Options.SourceNumber), OpenTrackIOPort);
	if (Options.To && !ParseEndpoint(Command, *Options.To, Target)) { return 2; }
	if (!ApplyNetworkOptions(Command, HostOptions)) { return 2; }

	std::unique_ptr<FCaptureReader> Reader;
	if (Options.From)
	{
		std::string Error;
		Reader = FCaptureReader::Open(*Options.From, Error);
		if (!Reader)
		{
			// libpcap's message often starts with the path; it is said once.
			if (Error.starts_with(*Options.From + ": ")) { Error.erase(0, Options.From->size() + 2); }
			Fail(Command, fmt::format("cannot read {}: {}", SafeText(*Options.From), SafeText(Error.empty() ? "not a capture libpcap can read" : Error)));
			return 1;
		}
		if (Options.Port) { Reader->SetPortFilter(static_cast<uint16>(*Options.Port)); }
	}

	FSession Session;
	if (!Session.Start(Command, HostOptions)) { return 1; }
	FEditorHost& Host = *Session.Host;
	// From a capture, the source listens where nobody sends; the capture's payloads are handed
	// to its decoder in capture order, at the capture's pace.
	FHostedSource* Hosted = AddReceivingSource(Command, Host, Options.From ? FIPv4Endpoint(FIPv4Address::InternalLoopback, 0) : Source, Sensor);
	if (!Hosted) { return 1; }
	auto* Diagnostics = dynamic_cast<ILiveLinkSourceDiagnostics*>(Hosted->Source.Get());
	if (!Diagnostics)
	{
		Fail(Command, "the module's source tells nothing about its datagrams, so the gateway cannot follow them");
		return 1;
	}
	// Multicast loopback on, so a consumer on this machine hears the group too.
	StandInSockets::FSocketPtr Socket = StandInSockets::Own(FUdpSocketBuilder("VIRDA2 OpenTrackIO").AsBlocking().WithMulticastLoopback().Build());
	if (!Socket)
	{
		Fail(Command, "cannot open a UDP socket");
		return 1;
	}

	FGateway Gateway(Options, *Socket, Target);
	const FSensorReader SensorReader(*Hosted);
	// The stream's name in every source ID: the endpoint the tracker sends to.
	std::string StreamEndpoint = StandInText::ToUtf8(Hosted->ConnectionString);
	const FHooks Hooks(Host, *Diagnostics, Gateway, SensorReader, &StreamEndpoint);
	const std::string TargetText = StandInText::ToUtf8(Target.ToString());
	FShutdownSignal& Shutdown = FShutdownSignal::Get();
	auto NextStats = Clock::now() + StatsEvery;
	const auto Stats = [&] {
		if (Options.bStats && Clock::now() >= NextStats)
		{
			NextStats = Clock::now() + StatsEvery;
			StandardStreams::WriteToStderr(SafeText(Gateway.StatsLine()) + "\n");
		}
	};

	int Status = 0;
	if (!Reader)
	{
		Display(fmt::format("sending OpenTrackIO for {} to {} (source number {}); Ctrl-C to stop", StreamEndpoint, TargetText, Options.SourceNumber));
		while (!Shutdown.IsRequested())
		{
			Host.Tick(std::chrono::milliseconds(250));
			Gateway.Flush();
			Stats();
		}
	}
	else
	{
		Display(fmt::format("sending OpenTrackIO for {} to {} (source number {})", SafeText(*Options.From), TargetText, Options.SourceNumber));
		std::optional<std::chrono::system_clock::time_point> First;
		Clock::time_point Start, Previous;
		while (!Shutdown.IsRequested())
		{
			std::optional<FCapturedDatagram> Datagram = Reader->Next();
			if (!Datagram) { break; }
			if (Datagram->Payload.IsEmpty()) { continue; }
			if (!First)
			{
				First = Datagram->Time;
				Start = Previous = Clock::now();
			}
			// The capture's spacing; times that run backwards send at once, in capture order.
			const double Offset = std::clamp(std::chrono::duration<double>(Datagram->Time - *First).count(), 0.0, MaxOffsetSeconds);
			const Clock::time_point Due = std::max(Previous, Start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Offset)));
			Previous = Due;
			if (const auto Now = Clock::now(); Due > Now && Shutdown.WaitFor(Due - Now)) { break; }
			StreamEndpoint = StandInText::ToUtf8(Datagram->Destination.ToString());
			Diagnostics->InjectDatagram(Datagram->Payload, Datagram->Sender, Datagram->Time);
			Gateway.Flush();
			Stats();
		}
		if (!Reader->GetError().empty())
		{
			Fail(Command, fmt::format("{} is damaged or cut off after {} packets: {}", SafeText(*Options.From), Reader->GetPacketsRead(), Reader->GetError()));
			Status = 1;
		}
	}
	Gateway.Flush();
	if (Options.bStats) { StandardStreams::WriteToStderr(SafeText(Gateway.StatsLine()) + "\n"); }
	Display(fmt::format("sent {} OpenTrackIO sample{} for {} datagram{} to {}", Gateway.Samples, Gateway.Samples == 1 ? "" : "s", Gateway.Datagrams,
		Gateway.Datagrams == 1 ? "" : "s", TargetText));
	return Status;
}
