// A sender that invents a new camera name for every datagram, a million times: how much memory a
// source holds afterwards. The datagrams go through the source's own intake (InjectDatagram runs
// exactly what a received datagram runs), into a storing Live Link client as the host keeps one.
// Then a sender rotating rounds of 4,096 invented names every 11.5 s of the source's clock, 20
// rounds: what the source and the client hold after each round, and the time per datagram.
//   NameFloodBenchmark [COUNT]     (default 1,000,000 datagrams per run)

#include "Receiving/VIRDA2LiveLinkSource.h"

#include "Logging/LogMacros.h"
#include "StandIn/HeldPlatformTime.h"
#include "StandIn/HostLiveLinkClient.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
	int64_t ResidentKiB()
	{
		std::ifstream Status("/proc/self/status");
		std::string Line;
		while (std::getline(Status, Line))
		{
			if (Line.rfind("VmRSS:", 0) == 0) { return std::strtoll(Line.c_str() + 6, nullptr, 10); }
		}
		return 0;
	}

	// All four sections, each naming Name: five subjects a datagram.
	std::string Datagram(const std::string& Name)
	{
		const std::string Common = "\"cameraName\":\"" + Name + "\",\"frameRate\":25,\"timecode\":\"10:00:00:00\"";
		return "{\"encoder_data\":{" + Common + ",\"focalLengthMapped\":35,\"irisMapped\":2.8,\"focusMapped\":120},\"distortion_data\":{" + Common
			+ ",\"fXfY\":[1,1],\"principalPoint\":[0.5,0.5],\"distortionParameters\":[0.1,0.2,0.3]},\"camera_transform_data\":{" + Common
			+ ",\"position\":[1,2,3],\"orientation\":[0,0,0,1],\"whiteBalance\":5600,\"tint\":0,\"ISO\":800,\"shutter\":180},\"controller_data\":{"
			  "\"controllerName\":\""
			+ Name + "\",\"button1\":1,\"frameRate\":25,\"timecode\":\"10:00:00:00\"}}";
	}

	void Run(const char* What, int64_t Count, std::size_t NameLength)
	{
		FHostLiveLinkClient Client;
		auto Source = MakeShared<FVIRDA2LiveLinkSource>(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0));
		Source->ReceiveClient(&Client, FGuid::NewGuid());
		const int64_t Before = ResidentKiB();
		int64_t Peak = Before;
		const FIPv4Endpoint Sender(FIPv4Address::InternalLoopback, 40000);
		for (int64_t I = 0; I < Count; ++I)
		{
			std::string Name = std::to_string(I);
			if (Name.size() < NameLength) { Name.insert(0, NameLength - Name.size(), 'n'); }
			const std::string Text = Datagram(Name);
			Source->InjectDatagram(
				TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size())), Sender, std::chrono::system_clock::now());
			if (I % 50000 == 0) { Peak = std::max(Peak, ResidentKiB()); }
		}
		Peak = std::max(Peak, ResidentKiB());
		const FLiveLinkSourceDiagnostics Counts = Source->GetDiagnostics();
		std::printf("%-34s %8" PRId64 " datagrams  subjects %5zu  refused: too many %8" PRIu64 ", too long %8" PRIu64 "  resident growth %7.1f MiB (peak)\n",
			What, Count, Client.GetSubjects().size(), Counts.DroppedBy(EDropReason::TooManySubjects), Counts.DroppedBy(EDropReason::NameTooLong),
			(Peak - Before) / 1024.0);
		Source->RequestSourceShutdown();
	}

	void Rotate(int Rounds, int NamesPerRound, std::size_t NameLength)
	{
		FHeldPlatformTime Clock(1000.0);
		FHostLiveLinkClient Client;
		auto Source = MakeShared<FVIRDA2LiveLinkSource>(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0));
		Source->ReceiveClient(&Client, FGuid::NewGuid());
		const FIPv4Endpoint Sender(FIPv4Address::InternalLoopback, 40000);
		const int64_t Before = ResidentKiB();
		std::printf("rotation: %d rounds of %d names of %zu characters, a round every 11.5 s\n", Rounds, NamesPerRound, NameLength);
		for (int Round = 0; Round < Rounds; ++Round)
		{
			const auto Start = std::chrono::steady_clock::now();
			for (int I = 0; I < NamesPerRound; ++I)
			{
				// Spread over the round's 11.5 s, as a sender at about 356 datagrams a second.
				Clock.HoldAt(1000.0 + Round * 11.5 + I * (11.5 / NamesPerRound));
				std::string Name = std::to_string(Round) + "-" + std::to_string(I);
				if (Name.size() < NameLength) { Name.insert(0, NameLength - Name.size(), 'n'); }
				const std::string Text = Datagram(Name);
				Source->InjectDatagram(
					TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size())), Sender, std::chrono::system_clock::now());
			}
			const double Micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - Start).count() / NamesPerRound;
			const FLiveLinkSourceDiagnostics Counts = Source->GetDiagnostics();
			std::printf("  round %2d  client subjects %5zu  published %5d  refused %7" PRIu64 "  %6.1f us/datagram  resident growth %7.1f MiB\n", Round + 1,
				Client.GetSubjects().size(), Source->GetPublishedSubjects().Num(), Counts.DroppedBy(EDropReason::TooManySubjects), Micros,
				(ResidentKiB() - Before) / 1024.0);
		}
		Source->RequestSourceShutdown();
	}
}

int main(int Argc, char** Argv)
{
	const int64_t Count = Argc > 1 ? std::strtoll(Argv[1], nullptr, 10) : 1000000;
	FLogging::SetStderrEnabled(false); // one warning per source, but the timecodes are fine anyway
	// " Controller" is the longest suffix (11): names of 1012 characters make 1023-character subjects.
	Run("short names (7 characters)", Count, 7);
	Run("longest names (1,012 characters)", Count, 1012);
	Run("too long names (1,100 characters)", Count / 10, 1100);
	Rotate(20, 4096, 1000);
	return 0;
}
