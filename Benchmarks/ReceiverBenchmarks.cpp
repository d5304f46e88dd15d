// End-to-end figures of one source on loopback: datagrams per second with nothing lost, the
// time from send to push, a bare poll + recvfrom loop for comparison, the idle cost of a
// source, its shutdown time, and a flood into a source whose game thread falls behind.
//
//   ReceiverBenchmarks [--quick] [--flood-datagrams N] [--rounds N]
//                      [--only throughput|latency|bare|idle|shutdown|flood|flood-large|ratio|gateway]
//
// "gateway" runs the OpenTrackIO gateway's part on the game thread (one sample per camera and
// datagram, made and sent as OTrk packets to 127.0.0.1) at the receiver's lossless rates, and
// times a sample's making against the datagram's decode.
//
// "ratio" runs only the bare loop and the unpaced end-to-end run, alternately, --rounds times
// (default 5), and prints the ratio of each round: two runs taken moments apart on a shared
// machine compare better than two taken minutes apart.
//
// The benchmark's main thread is the game thread: it drains the game-thread queue, as the
// host's main loop does. Every datagram goes to 127.0.0.1.

#include "LoopbackTraffic.h"

#include "Host/Gateway/OtrkPacket.h"
#include "Host/Gateway/SampleMapping.h"

#include "Receiving/VIRDA2LiveLinkSource.h"

#include "StandIn/GameThreadQueue.h"
#include "StandIn/SocketExtras.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

using namespace LoopbackTraffic;
using namespace std::chrono_literals;

namespace
{
	struct FOptions
	{
		bool bQuick = false;
		int64_t FloodDatagrams = 2'000'000;
		int Rounds = 5;
		std::string Only;
	};

	// "ratio" is asked for by name only: the full run already prints the ratio once.
	bool Wanted(const FOptions& Options, const char* Name) { return Options.Only.empty() ? std::string(Name) != "ratio" : Options.Only == Name; }

	double Seconds(FClock::duration Duration) { return std::chrono::duration<double>(Duration).count(); }

	int64_t Percentile(std::vector<int64_t> Values, double Fraction)
	{
		if (Values.empty()) { return 0; }
		const std::size_t Index = std::min(Values.size() - 1, static_cast<std::size_t>(Fraction * static_cast<double>(Values.size())));
		std::nth_element(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(Index), Values.end());
		return Values[Index];
	}

	// Resident and peak resident set of this process, in KiB.
	int64_t ReadStatusKiB(const char* Field)
	{
		std::ifstream Status("/proc/self/status");
		std::string Line;
		const std::string Prefix = std::string(Field) + ":";
		while (std::getline(Status, Line))
		{
			if (Line.rfind(Prefix, 0) == 0) { return std::strtoll(Line.c_str() + Prefix.size(), nullptr, 10); }
		}
		return 0;
	}

	double CpuSeconds(int Who)
	{
		rusage Usage{};
		getrusage(Who, &Usage);
		return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) + static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
	}

	void DrainFor(FClock::duration Duration)
	{
		const auto End = FClock::now() + Duration;
		while (FClock::now() < End) { FGameThread::Get().RunPending(1ms); }
	}

	// A source on 127.0.0.1 (port chosen by the system) with its own client and delivery counter.
	struct FSourceUnderTest
	{
		explicit FSourceUnderTest(int64_t Capacity, int32 MaxPending = FVIRDA2LiveLinkSource::MaxPendingDatagrams)
			: Source(MakeShared<FVIRDA2LiveLinkSource>(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0), MaxPending)), Counter(Client, Capacity)
		{
			Source->ReceiveClient(&Client, FGuid::NewGuid());
			if (!Source->GetSocket())
			{
				std::fprintf(stderr, "the source has no socket\n");
				std::exit(1);
			}
		}
		~FSourceUnderTest()
		{
			Source->RequestSourceShutdown();
			Source.Reset();
			while (FGameThread::Get().RunPending(0ms) > 0) {}
		}
		FIPv4Endpoint Endpoint() const { return StandInSockets::GetLocalEndpoint(*Source->GetSocket()); }

		FHostLiveLinkClient Client;
		TSharedPtr<FVIRDA2LiveLinkSource> Source;
		FDeliveryCounter Counter;
	};

	// What the opentrackio command adds on the game thread: the samples of each datagram, made
	// and sent as OTrk packets to a socket of its own on 127.0.0.1 that nobody reads.
	struct FGatewayUnderTest
	{
		FGatewayUnderTest()
		{
			Handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
			Sink.sin_family = AF_INET;
			Sink.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			Sink.sin_port = htons(9); // discard: nothing listens, nothing is read
		}
		~FGatewayUnderTest() { ::close(Handle); }

		void Attach(FVIRDA2LiveLinkSource& InSource, FHostLiveLinkClient& InClient)
		{
			Source = &InSource;
			Client = &InClient;
			Source->SetDatagramObserver([this](const TArray<uint8>& Bytes, const FIPv4Endpoint&, std::chrono::system_clock::time_point Arrival) {
				Flush();
				++Datagrams;
				Mapper.BeginDatagram(std::span<const uint8>(Bytes.GetData(), static_cast<std::size_t>(Bytes.Num())), Endpoint, Arrival, FGatewaySensor{});
			});
			Source->SetFrameObserver([this](const FFrameReport& Report) { Mapper.OnFrameReport(Report); });
			Listener = Client->AddListener([this](const FLiveLinkPushEvent& Event) { Mapper.OnPush(Event); });
		}
		void Detach()
		{
			Flush();
			Source->SetDatagramObserver({});
			Source->SetFrameObserver({});
			Client->RemoveListener(Listener);
		}
		void Flush()
		{
			Pending.clear();
			Mapper.FinishDatagram(Pending);
			for (const FOpenTrackIOSample& Sample : Pending)
			{
				const std::string Json = OpenTrackIOJson(Sample);
				for (const std::vector<uint8>& Packet : OtrkPacket::MakePackets(
						 std::span<const uint8>(reinterpret_cast<const uint8*>(Json.data()), Json.size()), OtrkPacket::EEncoding::Json, Sequence))
				{
					if (bSend) { ::sendto(Handle, Packet.data(), Packet.size(), 0, reinterpret_cast<const sockaddr*>(&Sink), sizeof(Sink)); }
				}
				++Samples;
			}
		}

		FSampleMapper Mapper{1};
		std::vector<FOpenTrackIOSample> Pending;
		std::string Endpoint = "127.0.0.1:60608";
		int Handle = -1;
		sockaddr_in Sink{};
		uint16 Sequence = 0;
		bool bSend = true;
		int64_t Datagrams = 0;
		int64_t Samples = 0;
		FVIRDA2LiveLinkSource* Source = nullptr;
		FHostLiveLinkClient* Client = nullptr;
		int Listener = 0;
	};

	struct FRunResult
	{
		int64_t Sent = 0;
		int64_t Delivered = 0;
		uint64 Received = 0;
		uint64 QueueDropped = 0;
		int64_t OutOfOrder = 0;
		double SendSeconds = 0;
		double DeliverSeconds = 0; // first send to last push
		std::vector<int64_t> LatenciesNs;
	};

	// Sends Count numbered datagrams at Rate per second (0: as fast as the sender can), drains the
	// game thread meanwhile, and waits until every datagram is in or nothing moved for 300 ms.
	FRunResult RunEndToEnd(int64_t Count, double Rate, bool bNoteSendTimes, FGatewayUnderTest* Gateway = nullptr)
	{
		FSourceUnderTest Test(Count);
		if (Gateway) { Gateway->Attach(*Test.Source, Test.Client); }
		FRunResult Result;
		const FNumberedDatagram Datagram;
		std::atomic<bool> bSenderDone{false};
		const auto Start = FClock::now();
		std::thread SenderThread([&] {
			prctl(PR_SET_TIMERSLACK, 1000UL); // microsecond sleeps for the paced rates
			// Timed runs: the sender must not take the cores from the threads it times. Rate
			// runs: it must keep its pace, as a device on the network would.
			std::optional<FBackgroundPriority> Background;
			if (bNoteSendTimes) { Background.emplace(); }
			FSender Sender(Test.Endpoint());
			if (Rate <= 0) { Result.Sent = Sender.SendNumbered(Datagram, 0, Count); }
			else
			{
				// Everything that is due goes out at once (one system call per 32), then the
				// sender sleeps until the next one is due: the average rate holds even when a
				// sleep overshoots.
				int64_t Next = 0;
				while (Next < Count)
				{
					const int64_t Due = std::min<int64_t>(Count, static_cast<int64_t>(Seconds(FClock::now() - Start) * Rate) + 1);
					if (Due <= Next)
					{
						std::this_thread::sleep_until(Start + std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(Next) * 1e9 / Rate)));
						continue;
					}
					if (bNoteSendTimes)
					{
						for (int64_t Sequence = Next; Sequence < Due; ++Sequence) { Test.Counter.NoteSend(Sequence); }
					}
					const int64_t Sent = Sender.SendNumbered(Datagram, Next, Due - Next);
					Result.Sent += Sent;
					Next += std::max<int64_t>(Sent, 1);
				}
			}
			Result.SendSeconds = Seconds(FClock::now() - Start);
			bSenderDone = true;
		});

		auto LastProgress = FClock::now();
		auto LastPush = Start;
		int64_t Seen = 0;
		for (;;)
		{
			FGameThread::Get().RunPending(1ms);
			if (Gateway) { Gateway->Flush(); }
			if (Test.Counter.Delivered != Seen)
			{
				Seen = Test.Counter.Delivered;
				LastProgress = LastPush = FClock::now();
			}
			if (bSenderDone && (Seen >= Result.Sent || FClock::now() - LastProgress > 300ms)) { break; }
		}
		SenderThread.join();
		if (Gateway) { Gateway->Detach(); }
		const FLiveLinkSourceDiagnostics Diagnostics = Test.Source->GetDiagnostics();
		Result.Delivered = Test.Counter.Delivered;
		Result.Received = Diagnostics.Received;
		Result.QueueDropped = Diagnostics.DroppedBy(EDropReason::QueueOverflow);
		Result.OutOfOrder = Test.Counter.OutOfOrder;
		Result.DeliverSeconds = Seconds(LastPush - Start);
		Result.LatenciesNs = std::move(Test.Counter.LatenciesNs);
		return Result;
	}

	void PrintRun(const char* Label, const FRunResult& R)
	{
		std::printf("  %-26s sent %8" PRId64 " (%7.0f/s)  read %8" PRIu64 "  pushed %8" PRId64 "  lost %7" PRId64 " (kernel %" PRId64 ", queue %" PRIu64
					")  %9.0f/s pushed\n",
			Label, R.Sent, R.SendSeconds > 0 ? static_cast<double>(R.Sent) / R.SendSeconds : 0.0, R.Received, R.Delivered, R.Sent - R.Delivered,
			R.Sent - static_cast<int64_t>(R.Received), R.QueueDropped, R.DeliverSeconds > 0 ? static_cast<double>(R.Delivered) / R.DeliverSeconds : 0.0);
		if (R.OutOfOrder) { std::printf("  !! %" PRId64 " frames out of order\n", R.OutOfOrder); }
	}

	// As many datagrams as the sender can send, as the bare loop gets them: datagrams pushed per
	// second, from the first send to the last push.
	double UnpacedEndToEnd(const FOptions& Options)
	{
		const FRunResult Unpaced = RunEndToEnd(Options.bQuick ? 200'000 : 1'000'000, 0, false);
		PrintRun("unpaced", Unpaced);
		return Unpaced.DeliverSeconds > 0 ? static_cast<double>(Unpaced.Delivered) / Unpaced.DeliverSeconds : 0;
	}

	// The highest paced rate at which every datagram arrived, and an unpaced run.
	double Throughput(const FOptions& Options)
	{
		std::printf("\nend to end, encoder-only datagrams (%zu bytes), source on 127.0.0.1:\n", FNumberedDatagram().Size());
		const double Duration = Options.bQuick ? 0.5 : 2.0;
		double BestLossless = 0;
		for (const double Rate : {100'000.0, 150'000.0, 200'000.0, 250'000.0, 300'000.0, 400'000.0})
		{
			const FRunResult R = RunEndToEnd(static_cast<int64_t>(Rate * Duration), Rate, false);
			char Label[64];
			std::snprintf(Label, sizeof(Label), "paced %.0f/s for %.1fs", Rate, Duration);
			PrintRun(Label, R);
			if (R.Delivered == R.Sent && R.Sent > 0) { BestLossless = std::max(BestLossless, Rate); }
		}
		const double Unpaced = UnpacedEndToEnd(Options);
		std::printf("  highest paced rate with nothing lost: %.0f/s (goal >= 200000/s)\n", BestLossless);
		return Unpaced;
	}

	double BareReceive(const FOptions& Options);

	// Nanoseconds per datagram for Count injections of Bytes into a source's decoder, with the
	// gateway's part or without.
	double InjectNs(const std::string& Bytes, int64_t Count, FGatewayUnderTest* Gateway)
	{
		FSourceUnderTest Test(1);
		if (Gateway) { Gateway->Attach(*Test.Source, Test.Client); }
		TArray<uint8> Datagram;
		Datagram.Append(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size()));
		const FIPv4Endpoint Sender(FIPv4Address::InternalLoopback, 40000);
		const auto Start = FClock::now();
		for (int64_t Index = 0; Index < Count; ++Index)
		{
			Test.Source->InjectDatagram(Datagram, Sender, std::chrono::system_clock::now());
			if (Gateway) { Gateway->Flush(); }
		}
		const double Ns = Seconds(FClock::now() - Start) * 1e9 / static_cast<double>(Count);
		if (Gateway) { Gateway->Detach(); }
		return Ns;
	}

	void Gateway(const FOptions& Options)
	{
		std::printf("\nOpenTrackIO gateway on the game thread, encoder-only datagrams (%zu bytes), one camera each:\n", FNumberedDatagram().Size());
		const double Duration = Options.bQuick ? 0.5 : 2.0;
		for (const double Rate : {100'000.0, 200'000.0})
		{
			FGatewayUnderTest Gateway;
			const FRunResult R = RunEndToEnd(static_cast<int64_t>(Rate * Duration), Rate, false, &Gateway);
			char Label[64];
			std::snprintf(Label, sizeof(Label), "paced %.0f/s for %.1fs", Rate, Duration);
			PrintRun(Label, R);
			std::printf("  %-26s datagrams in %" PRId64 ", samples out %" PRId64 ": in / out = %.4f\n", "", Gateway.Datagrams, Gateway.Samples,
				Gateway.Samples > 0 ? static_cast<double>(Gateway.Datagrams) / static_cast<double>(Gateway.Samples) : 0.0);
		}

		std::printf("\ncost per sample against the decode (datagrams injected into the decoder on this thread, medians of 5):\n");
		const int64_t Count = Options.bQuick ? 20'000 : 100'000;
		for (const auto& [Name, Bytes] : {std::pair<const char*, std::string>{"encoder_numbered.json", LoadSampleFile("encoder_numbered.json")},
				 std::pair<const char*, std::string>{"all_sections.json", LoadSampleFile("all_sections.json")},
				 std::pair<const char*, std::string>{"lens_record.txt", LoadSampleFile("lens_record.txt")}})
		{
			std::vector<double> Decode, Made, Sent;
			for (int Round = 0; Round < 5; ++Round)
			{
				Decode.push_back(InjectNs(Bytes, Count, nullptr));
				FGatewayUnderTest Quiet;
				Quiet.bSend = false;
				Made.push_back(InjectNs(Bytes, Count, &Quiet));
				FGatewayUnderTest Sending;
				Sent.push_back(InjectNs(Bytes, Count, &Sending));
			}
			for (auto* Values : {&Decode, &Made, &Sent}) { std::sort(Values->begin(), Values->end()); }
			const double DecodeNs = Decode[2], SampleNs = Made[2] - Decode[2], SendNs = Sent[2] - Made[2];
			std::printf("  %-22s decode %6.0f ns; sample made %6.0f ns (%.2f x the decode); its packet sent %6.0f ns (%.2f x)\n", Name, DecodeNs, SampleNs,
				SampleNs / DecodeNs, SendNs, SendNs / DecodeNs);
		}
	}

	// The bare loop and the unpaced end-to-end run, alternately (each round starts with the
	// other one than the round before), and the ratio of each round.
	void Ratios(const FOptions& Options)
	{
		std::vector<double> Each;
		for (int Round = 1; Round <= Options.Rounds; ++Round)
		{
			double Bare = 0, EndToEnd = 0;
			if (Round % 2) { Bare = BareReceive(Options); }
			std::printf("\nend to end, unpaced:\n");
			EndToEnd = UnpacedEndToEnd(Options);
			if (Round % 2 == 0) { Bare = BareReceive(Options); }
			Each.push_back(Bare > 0 ? EndToEnd / Bare : 0);
			std::printf("round %d: unpaced end to end / bare receive loop = %.0f / %.0f = %.2f\n", Round, EndToEnd, Bare, Each.back());
		}
		std::printf("\nratios:");
		for (const double Ratio : Each) { std::printf(" %.2f", Ratio); }
		std::vector<double> Sorted = Each;
		std::sort(Sorted.begin(), Sorted.end());
		std::printf("; median %.2f\n", Sorted[Sorted.size() / 2]);
	}

	void Latency(const FOptions& Options)
	{
		std::printf("\nsend-to-push latency (sender notes the time just before send; the push listener reads it):\n");
		for (const auto& [Rate, Duration] : {std::pair{1'000.0, 5.0}, std::pair{10'000.0, 3.0}})
		{
			const double Run = Options.bQuick ? Duration / 5 : Duration;
			const FRunResult R = RunEndToEnd(static_cast<int64_t>(Rate * Run), Rate, true);
			std::printf("  %6.0f/s for %.1fs: %zu samples, lost %" PRId64 ", median %.1f us, p99 %.1f us, p99.9 %.1f us, max %.1f us\n", Rate, Run,
				R.LatenciesNs.size(), R.Sent - R.Delivered, Percentile(R.LatenciesNs, 0.5) / 1e3, Percentile(R.LatenciesNs, 0.99) / 1e3,
				Percentile(R.LatenciesNs, 0.999) / 1e3, Percentile(R.LatenciesNs, 1.0) / 1e3);
		}
		std::printf("  goal: p99 < 100 us at 10000/s\n");
	}

	// A plain non-blocking socket on 127.0.0.1 with the receive buffer the source asks for.
	int OpenBareSocket(uint16& OutPort)
	{
		const int Handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
		int Size = FVIRDA2LiveLinkSource::ReceiveBufferSize;
		setsockopt(Handle, SOL_SOCKET, SO_RCVBUF, &Size, sizeof(Size));
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t Length = sizeof(Address);
		if (::bind(Handle, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0
			|| getsockname(Handle, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
		{
			std::fprintf(stderr, "bare socket: bind failed\n");
			std::exit(1);
		}
		OutPort = ntohs(Address.sin_port);
		return Handle;
	}

	// poll + recvfrom on a plain socket, nothing else: what the kernel gives one reader.
	double BareReceive(const FOptions& Options)
	{
		const int64_t Count = Options.bQuick ? 200'000 : 1'000'000;
		uint16 Port = 0;
		const int Handle = OpenBareSocket(Port);
		std::atomic<bool> bStop{false};
		std::atomic<int64_t> Received{0};
		FClock::time_point First{}, Last{};
		std::thread Reader([&] {
			std::vector<char> Buffer(65'536);
			pollfd Poll{Handle, POLLIN, 0};
			int64_t Local = 0;
			while (!bStop.load(std::memory_order_relaxed))
			{
				if (::poll(&Poll, 1, 100) <= 0) { continue; }
				for (;;)
				{
					sockaddr_in From{};
					socklen_t FromLength = sizeof(From);
					if (::recvfrom(Handle, Buffer.data(), Buffer.size(), 0, reinterpret_cast<sockaddr*>(&From), &FromLength) <= 0) { break; }
					if (Local++ == 0) { First = FClock::now(); }
					Last = FClock::now();
				}
				Received.store(Local, std::memory_order_relaxed);
			}
		});
		const auto Start = FClock::now();
		FSender Sender(FIPv4Endpoint(FIPv4Address::InternalLoopback, Port));
		const int64_t Sent = Sender.SendNumbered(FNumberedDatagram(), 0, Count);
		const double SendSeconds = Seconds(FClock::now() - Start);
		std::this_thread::sleep_for(300ms);
		bStop = true;
		Reader.join();
		::close(Handle);
		const int64_t Got = Received.load();
		const double Rate = Got > 1 ? static_cast<double>(Got) / Seconds(Last - First) : 0;
		std::printf("\nbare poll + recvfrom loop, same datagrams, unpaced:\n  sent %" PRId64 " in %.3fs, read %" PRId64 " (kernel lost %" PRId64
					"), %.0f/s read\n",
			Sent, SendSeconds, Got, Sent - Got, Rate);
		return Rate;
	}

	// The same paced sends into the bare loop: what the kernel and the scheduler alone add
	// between send and receive, the floor under the source's send-to-push time.
	void BareLatency(const FOptions& Options)
	{
		std::printf("\nsend-to-receive latency of the bare poll + recvfrom loop (kernel and scheduler only):\n");
		for (const auto& [Rate, Duration] : {std::pair{1'000.0, 5.0}, std::pair{10'000.0, 3.0}})
		{
			const double Run = Options.bQuick ? Duration / 5 : Duration;
			const int64_t Count = static_cast<int64_t>(Rate * Run);
			uint16 Port = 0;
			const int Handle = OpenBareSocket(Port);
			const FNumberedDatagram Datagram;
			std::unique_ptr<std::atomic<int64_t>[]> SendTimes(new std::atomic<int64_t>[static_cast<std::size_t>(Count)]);
			std::vector<int64_t> Latencies;
			Latencies.reserve(static_cast<std::size_t>(Count));
			std::atomic<bool> bStop{false};
			std::thread Reader([&] {
				std::vector<char> Buffer(65'536);
				pollfd Poll{Handle, POLLIN, 0};
				while (!bStop.load(std::memory_order_relaxed))
				{
					if (::poll(&Poll, 1, 100) <= 0) { continue; }
					for (;;)
					{
						const ssize_t Got = ::recv(Handle, Buffer.data(), Buffer.size(), 0);
						if (Got <= 0) { break; }
						const int64_t Sequence = Datagram.ReadSequence(Buffer.data(), static_cast<std::size_t>(Got));
						if (Sequence >= 0 && Sequence < Count)
						{
							Latencies.push_back(NowNs() - SendTimes[static_cast<std::size_t>(Sequence)].load(std::memory_order_acquire));
						}
					}
				}
			});
			{
				prctl(PR_SET_TIMERSLACK, 1000UL);
				const FBackgroundPriority Background;
				FSender Sender(FIPv4Endpoint(FIPv4Address::InternalLoopback, Port));
				std::vector<char> Bytes(Datagram.Size());
				const auto Start = FClock::now();
				for (int64_t Sequence = 0; Sequence < Count; ++Sequence)
				{
					std::this_thread::sleep_until(Start + std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(Sequence) * 1e9 / Rate)));
					Datagram.Write(Sequence, Bytes.data());
					SendTimes[static_cast<std::size_t>(Sequence)].store(NowNs(), std::memory_order_release);
					Sender.Send(Bytes.data(), Bytes.size());
				}
			}
			std::this_thread::sleep_for(200ms);
			bStop = true;
			Reader.join();
			::close(Handle);
			std::printf("  %6.0f/s for %.1fs: %zu samples, median %.1f us, p99 %.1f us, p99.9 %.1f us, max %.1f us\n", Rate, Run, Latencies.size(),
				Percentile(Latencies, 0.5) / 1e3, Percentile(Latencies, 0.99) / 1e3, Percentile(Latencies, 0.999) / 1e3, Percentile(Latencies, 1.0) / 1e3);
		}
	}

	void IdleCpu(const FOptions& Options)
	{
		const auto Duration = Options.bQuick ? 2s : 5s;
		FSourceUnderTest Test(1);
		std::this_thread::sleep_for(200ms);
		const double Before = CpuSeconds(RUSAGE_SELF);
		const auto Start = FClock::now();
		std::this_thread::sleep_for(Duration); // nothing arrives, nothing to drain
		const double Used = CpuSeconds(RUSAGE_SELF) - Before;
		const double Wall = Seconds(FClock::now() - Start);
		std::printf("\nidle source: %.2f ms of CPU in %.1f s = %.3f%% of one core (goal < 0.5%%), %" PRIu64 " wake-ups with data\n", Used * 1e3, Wall,
			100.0 * Used / Wall, Test.Source->GetReadWakeUps());
	}

	void Shutdown(const FOptions& Options)
	{
		std::vector<int64_t> TimesUs;
		const int Rounds = Options.bQuick ? 5 : 20;
		for (int Round = 0; Round < Rounds; ++Round)
		{
			TSharedPtr<FVIRDA2LiveLinkSource> Source = MakeShared<FVIRDA2LiveLinkSource>(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0));
			// Catch the receiver at different points of its 100 ms wait.
			std::this_thread::sleep_for(std::chrono::milliseconds(50 + 37 * Round % 100));
			const auto Start = FClock::now();
			Source->RequestSourceShutdown();
			Source.Reset(); // the destructor waits for the receiver thread
			TimesUs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(FClock::now() - Start).count());
		}
		std::printf("\nshutdown, RequestSourceShutdown to the receiver thread joined, %d rounds: median %.1f ms, max %.1f ms (goal < 150 ms)\n", Rounds,
			Percentile(TimesUs, 0.5) / 1e3, Percentile(TimesUs, 1.0) / 1e3);
	}

	// A burst into a source whose game thread turns its queue 60 times a second: the hand-off must drop
	// the oldest, count them, and keep memory bounded, while the game thread keeps ticking.
	// DatagramSize 0: the small encoder datagram, where the count bounds the hand-off; 60,000
	// bytes: large datagrams, where its byte bound does.
	void Flood(const FOptions& Options, std::size_t DatagramSize = 0)
	{
		const bool bLarge = DatagramSize > 0;
		const int64_t Count = bLarge ? (Options.bQuick ? 5'000 : 20'000) : std::min<int64_t>(Options.bQuick ? 200'000 : Options.FloodDatagrams, MaxSequence);
		// After the harness is made: its own bookkeeping (a send time per datagram, 8 bytes each,
		// and the sender's buffer of 32 datagrams) is not what the flood costs.
		FSourceUnderTest Test(Count);
		const FNumberedDatagram Datagram(DatagramSize);
		FSender Sender(Test.Endpoint());
		Sender.SendNumbered(Datagram, 0, 0);
		const int64_t BaselineKiB = ReadStatusKiB("VmRSS");
		// Several times what the 60 Hz game thread decodes, so the hand-off fills to its bound.
		constexpr int64_t LargeRate = 5'000;
		std::atomic<bool> bSenderDone{false};
		std::atomic<int64_t> Sent{0};
		std::atomic<std::size_t> MaxPending{0};
		std::atomic<std::size_t> MaxPendingBytes{0};
		std::atomic<int64_t> PeakKiB{0};
		std::atomic<int64_t> MaxPingUs{0};
		std::atomic<bool> bStopMonitor{false};

		std::thread SenderThread([&] {
			int64_t Done = 0;
			const auto SendStart = FClock::now();
			while (Done < Count)
			{
				// Large datagrams are paced: a socket buffer holds only a few of them, and
				// unpaced the kernel, not the hand-off, would drop nearly all.
				if (bLarge) { std::this_thread::sleep_until(SendStart + std::chrono::nanoseconds(Done * 1'000'000'000 / LargeRate)); }
				const int64_t Step = std::min<int64_t>(bLarge ? 8 : 4096, Count - Done);
				Done += Sender.SendNumbered(Datagram, Done, Step);
			}
			Sent = Done;
			bSenderDone = true;
		});
		// Samples the hand-off and memory, and asks the game thread for a ping every 20 ms.
		std::thread Monitor([&] {
			while (!bStopMonitor)
			{
				MaxPending = std::max(MaxPending.load(), Test.Source->GetPendingDatagramCount());
				MaxPendingBytes = std::max(MaxPendingBytes.load(), Test.Source->GetPendingDatagramBytes());
				PeakKiB = std::max(PeakKiB.load(), ReadStatusKiB("VmRSS"));
				const int64_t Posted = NowNs();
				AsyncTask(ENamedThreads::GameThread, [Posted, &MaxPingUs] { MaxPingUs = std::max(MaxPingUs.load(), (NowNs() - Posted) / 1000); });
				std::this_thread::sleep_for(20ms);
			}
		});

		const auto Start = FClock::now();
		FClock::duration LongestTick{};
		// The slow game thread: a 60 Hz frame loop that gives its task queue one turn per frame
		// (the tasks queued at that moment; a drain task decodes up to 1,024 datagrams).
		while (!bSenderDone || Test.Source->GetPendingDatagramCount() > 0)
		{
			std::this_thread::sleep_for(16ms);
			const auto TickStart = FClock::now();
			FGameThread::Get().RunPending(0ms);
			LongestTick = std::max(LongestTick, FClock::now() - TickStart);
			if (TickStart - Start > 600s) { break; }
		}
		bStopMonitor = true;
		Monitor.join();
		SenderThread.join();
		DrainFor(300ms); // the last pings and datagrams

		const FLiveLinkSourceDiagnostics D = Test.Source->GetDiagnostics();
		const int64_t Delivered = Test.Counter.Delivered;
		const int64_t HwmKiB = ReadStatusKiB("VmHWM");
		// What one waiting datagram holds: its bytes, the shared array around them, its inbox entry;
		// the byte bound caps the sum whatever the count. Besides the waiting ones, a source holds
		// its 1 MiB receive buffer, at most 1 MiB read but not yet handed over (16 slots of one
		// read) and at most 1 MiB in the game thread's current drain.
		const int64_t PerDatagram = static_cast<int64_t>(Datagram.Size()) + 256;
		constexpr int64_t FixedKiB = 3 * 1024;
		const int64_t BoundKiB = std::min<int64_t>(static_cast<int64_t>(FVIRDA2LiveLinkSource::MaxPendingDatagrams) * PerDatagram,
									 static_cast<int64_t>(FVIRDA2LiveLinkSource::MaxPendingBytes))
				/ 1024
			+ FixedKiB;
		std::printf("\nflood: %" PRId64 " datagrams of %zu bytes %s, game thread at 60 Hz:\n", Sent.load(), Datagram.Size(),
			bLarge ? "at 5000 a second (300 MB/s)" : "as fast as one sender can");
		std::printf("  read %" PRIu64 " (kernel lost %" PRId64 "), pushed %" PRId64 ", dropped by the hand-off %" PRIu64 " (counted in the diagnostics)\n",
			D.Received, Sent.load() - static_cast<int64_t>(D.Received), Delivered, D.DroppedBy(EDropReason::QueueOverflow));
		std::printf("  read == pushed + dropped: %s; frames out of order: %" PRId64 "\n",
			D.Received == static_cast<uint64>(Delivered) + D.DroppedBy(EDropReason::QueueOverflow) ? "yes" : "NO", Test.Counter.OutOfOrder);
		std::printf("  most datagrams waiting: %zu (bound %d), most bytes waiting: %zu KiB (bound %zu KiB)\n", MaxPending.load(),
			FVIRDA2LiveLinkSource::MaxPendingDatagrams, MaxPendingBytes.load() / 1024, FVIRDA2LiveLinkSource::MaxPendingBytes / 1024);
		std::printf("  memory: resident %" PRId64 " KiB before, peak %" PRId64 " KiB sampled / %" PRId64 " KiB high-water mark: growth %" PRId64
					" KiB, bound %" PRId64 " KiB (the smaller of %d x (%zu + 256) bytes and %zu MiB, + 3 MiB of buffers)%s\n",
			BaselineKiB, PeakKiB.load(), HwmKiB, HwmKiB - BaselineKiB, BoundKiB, FVIRDA2LiveLinkSource::MaxPendingDatagrams, Datagram.Size(),
			FVIRDA2LiveLinkSource::MaxPendingBytes >> 20, HwmKiB - BaselineKiB <= BoundKiB ? "" : "  !! over the bound");
		std::printf("  responsiveness: longest turn of the task queue in one frame %.1f ms, slowest ping task (posted every 20 ms) %.1f ms\n",
			Seconds(LongestTick) * 1e3, static_cast<double>(MaxPingUs.load()) / 1e3);
	}
}

int main(int argc, char** argv)
{
	FOptions Options;
	for (int Index = 1; Index < argc; ++Index)
	{
		const std::string Argument = argv[Index];
		if (Argument == "--quick") { Options.bQuick = true; }
		else if (Argument == "--flood-datagrams" && Index + 1 < argc) { Options.FloodDatagrams = std::strtoll(argv[++Index], nullptr, 10); }
		else if (Argument == "--only" && Index + 1 < argc) { Options.Only = argv[++Index]; }
		else if (Argument == "--rounds" && Index + 1 < argc) { Options.Rounds = std::max(1, std::atoi(argv[++Index])); }
		else
		{
			std::fprintf(stderr,
				"usage: %s [--quick] [--flood-datagrams N] [--rounds N] [--only throughput|latency|bare|idle|shutdown|flood|flood-large|ratio|gateway]\n",
				argv[0]);
			return 2;
		}
	}
	FLogging::SetStderrEnabled(false); // "Setup socket" for every source would drown the figures

	double Bare = 0, EndToEnd = 0;
	if (Wanted(Options, "bare")) { Bare = BareReceive(Options); }
	if (Wanted(Options, "throughput")) { EndToEnd = Throughput(Options); }
	if (Bare > 0 && EndToEnd > 0) { std::printf("\nunpaced end to end / bare receive loop = %.0f / %.0f = %.2f\n", EndToEnd, Bare, EndToEnd / Bare); }
	if (Wanted(Options, "latency"))
	{
		Latency(Options);
		BareLatency(Options);
	}
	if (Wanted(Options, "ratio")) { Ratios(Options); }
	if (Wanted(Options, "idle")) { IdleCpu(Options); }
	if (Wanted(Options, "shutdown")) { Shutdown(Options); }
	if (Wanted(Options, "flood")) { Flood(Options); }
	if (Wanted(Options, "flood-large")) { Flood(Options, 60'000); }
	if (Wanted(Options, "gateway")) { Gateway(Options); }
	return 0;
}
