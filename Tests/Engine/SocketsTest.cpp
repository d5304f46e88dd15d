#include "Logging/LogMacros.h"
#include "Common/UdpSocketBuilder.h"
#include "Sockets.h"
#include "SocketSubsystem.h"
#include "StandIn/SocketExtras.h"
#include "StandIn/TextConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace
{
	const FTimespan GenerousWait = FTimespan::FromSeconds(5);

	struct FLogCapture
	{
		FLogCapture()
		{
			Handle = FLogging::AddSink([this](const FLogLine& Line) {
				Lines.push_back(Line.Category + ": " + ELogVerbosity::ToString(Line.Verbosity) + ": " + StandInText::ToUtf8(Line.Message));
			});
		}
		~FLogCapture() { FLogging::RemoveSink(Handle); }
		bool Contains(const std::string& Part) const
		{
			for (const std::string& Line : Lines)
			{
				if (Line.find(Part) != std::string::npos) { return true; }
			}
			return false;
		}
		std::vector<std::string> Lines;
		int Handle = 0;
	};

	ISocketSubsystem& Subsystem()
	{
		ISocketSubsystem* Platform = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		EXPECT_NE(Platform, nullptr);
		return *Platform;
	}

	StandInSockets::FSocketPtr MakeLoopbackReceiver()
	{
		return StandInSockets::Own(
			FUdpSocketBuilder(TEXT("Receiver")).AsNonBlocking().BoundToEndpoint(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0)).Build());
	}

	StandInSockets::FSocketPtr MakeSender()
	{
		return StandInSockets::Own(FUdpSocketBuilder(TEXT("Sender")).BoundToAddress(FIPv4Address::InternalLoopback).Build());
	}

	// Through the engine's own SendTo, with an address of the platform subsystem.
	bool Send(FSocket& Sender, const std::string& Bytes, const FIPv4Endpoint& To)
	{
		int32 Sent = -1;
		return Sender.SendTo(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size()), Sent, *To.ToInternetAddr())
			&& Sent == static_cast<int32>(Bytes.size());
	}

	FIPv4Endpoint EndpointOf(const FInternetAddr& Address)
	{
		uint32 Ip = 0;
		Address.GetIp(Ip);
		return FIPv4Endpoint(FIPv4Address(Ip), static_cast<uint16>(Address.GetPort()));
	}
}

TEST(Sockets, OnlyThePlatformSubsystemAnswersAndItMakesItsOwnAddresses)
{
	ISocketSubsystem* Platform = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	ASSERT_NE(Platform, nullptr);
	EXPECT_EQ(ISocketSubsystem::Get(), Platform) << "the default name is the platform's";
	EXPECT_EQ(ISocketSubsystem::Get(FName(TEXT("STEAM"))), nullptr);
	EXPECT_EQ(ISocketSubsystem::Get(FName(TEXT("WINDOWS"))), nullptr) << "another platform's subsystem is not on this one";

	// Each call a fresh address, Any:0, that keeps what it is given.
	const TSharedRef<FInternetAddr> First = Platform->CreateInternetAddr();
	const TSharedRef<FInternetAddr> Second = Platform->CreateInternetAddr();
	EXPECT_NE(&First.Get(), &Second.Get());
	EXPECT_EQ(EndpointOf(*First), FIPv4Endpoint::Any);
	First->SetIp(FIPv4Address(10, 0, 0, 5).Value);
	First->SetPort(60608);
	EXPECT_EQ(EndpointOf(*First), FIPv4Endpoint(FIPv4Address(10, 0, 0, 5), 60608));
	EXPECT_EQ(EndpointOf(*Second), FIPv4Endpoint::Any);
	EXPECT_EQ(First->ToString(true), FString(TEXT("10.0.0.5:60608")));

	// No multihome card unless one was chosen, and then that one.
	TSharedRef<FInternetAddr> Card = Platform->CreateInternetAddr();
	EXPECT_FALSE(Platform->GetMultihomeAddress(Card));
	StandInSockets::SetMultihomeAddress(FIPv4Address(10, 77, 0, 1));
	EXPECT_TRUE(Platform->GetMultihomeAddress(Card));
	StandInSockets::SetMultihomeAddress(std::nullopt);
	EXPECT_EQ(EndpointOf(*Card).Address, FIPv4Address(10, 77, 0, 1));
	EXPECT_FALSE(Platform->GetMultihomeAddress(Card));
}

TEST(Sockets, RecvFromReadsOneDatagramPerCallWithItsSenderAndNeverWaits)
{
	auto Receiver = MakeLoopbackReceiver();
	auto Sender = MakeSender();
	ASSERT_NE(Receiver, nullptr);
	ASSERT_NE(Sender, nullptr);
	const FIPv4Endpoint To = StandInSockets::GetLocalEndpoint(*Receiver);
	ASSERT_EQ(To.Address, FIPv4Address::InternalLoopback);
	ASSERT_NE(To.Port, 0);
	EXPECT_EQ(Receiver->GetPortNo(), To.Port);

	ASSERT_TRUE(Send(*Sender, "first", To));
	ASSERT_TRUE(Send(*Sender, "second!", To));
	ASSERT_TRUE(Receiver->Wait(ESocketWaitConditions::WaitForRead, GenerousWait));
	uint32 Pending = 0;
	EXPECT_TRUE(Receiver->HasPendingData(Pending));
	EXPECT_EQ(Pending, 5u) << "the size of the next datagram, not of the queue";

	std::array<uint8, 64> Buffer{};
	int32 Read = -1;
	const TSharedRef<FInternetAddr> From = Subsystem().CreateInternetAddr();
	ASSERT_TRUE(Receiver->RecvFrom(Buffer.data(), Buffer.size(), Read, *From));
	EXPECT_EQ(std::string(Buffer.begin(), Buffer.begin() + Read), "first");
	EXPECT_EQ(EndpointOf(*From), StandInSockets::GetLocalEndpoint(*Sender));
	// Peek leaves the datagram queued.
	ASSERT_TRUE(Receiver->RecvFrom(Buffer.data(), Buffer.size(), Read, *From, ESocketReceiveFlags::Peek));
	EXPECT_EQ(Read, 7);
	ASSERT_TRUE(Receiver->RecvFrom(Buffer.data(), Buffer.size(), Read, *From));
	EXPECT_EQ(std::string(Buffer.begin(), Buffer.begin() + Read), "second!");

	EXPECT_FALSE(Receiver->RecvFrom(Buffer.data(), Buffer.size(), Read, *From)) << "non-blocking: nothing queued is a failure, not a wait";
	EXPECT_EQ(Read, 0);
	EXPECT_FALSE(Receiver->HasPendingData(Pending));
	EXPECT_FALSE(Receiver->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromMilliseconds(10)));
}

// An empty datagram is queued data for Wait, but no data for HasPendingData: a reader that
// waits for HasPendingData before it receives never gets past it.
TEST(Sockets, AnEmptyDatagramMakesTheSocketReadableButHasNoPendingData)
{
	auto Receiver = MakeLoopbackReceiver();
	auto Sender = MakeSender();
	ASSERT_NE(Receiver, nullptr);
	ASSERT_NE(Sender, nullptr);
	const FIPv4Endpoint To = StandInSockets::GetLocalEndpoint(*Receiver);
	ASSERT_TRUE(Send(*Sender, "", To));
	ASSERT_TRUE(Send(*Sender, "x", To));
	ASSERT_TRUE(Receiver->Wait(ESocketWaitConditions::WaitForRead, GenerousWait));

	uint32 Pending = 99;
	EXPECT_FALSE(Receiver->HasPendingData(Pending));
	EXPECT_EQ(Pending, 0u);
	EXPECT_TRUE(Receiver->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromMilliseconds(1))) << "still readable";

	uint8 Byte = 0;
	int32 Read = -1;
	const TSharedRef<FInternetAddr> From = Subsystem().CreateInternetAddr();
	EXPECT_TRUE(Receiver->RecvFrom(&Byte, 1, Read, *From));
	EXPECT_EQ(Read, 0);
	EXPECT_EQ(EndpointOf(*From), StandInSockets::GetLocalEndpoint(*Sender));
	EXPECT_TRUE(Receiver->HasPendingData(Pending)) << "the one-byte datagram is next";
	EXPECT_EQ(Pending, 1u);
}

TEST(Sockets, ABurstIsReadInOneBatchedCallWithSizesAndSenders)
{
	auto Receiver = MakeLoopbackReceiver();
	auto Sender = MakeSender();
	ASSERT_NE(Receiver, nullptr);
	ASSERT_NE(Sender, nullptr);
	const FIPv4Endpoint To = StandInSockets::GetLocalEndpoint(*Receiver);

	const std::string Big(1000, 'x');
	ASSERT_TRUE(Send(*Sender, "", To));
	ASSERT_TRUE(Send(*Sender, "a", To));
	ASSERT_TRUE(Send(*Sender, Big, To));
	ASSERT_TRUE(Receiver->Wait(ESocketWaitConditions::WaitForRead, GenerousWait));

	std::vector<uint8> Buffer(4 * 65536);
	std::array<FReceivedDatagram, 4> Read{};
	// Loopback delivery is synchronous, so all three are queued once the sends returned.
	const int32 Count = StandInSockets::RecvFromBatch(*Receiver, Buffer, 65536, Read);
	ASSERT_EQ(Count, 3);
	EXPECT_EQ(Read[0].BytesRead, 0);
	EXPECT_EQ(Read[1].BytesRead, 1);
	EXPECT_EQ(Buffer[static_cast<std::size_t>(Read[1].Offset)], 'a');
	EXPECT_EQ(Read[2].BytesRead, 1000);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Buffer[static_cast<std::size_t>(Read[2].Offset)]), 1000), Big);
	for (int32 I = 0; I < Count; ++I)
	{
		EXPECT_EQ(Read[I].Sender, StandInSockets::GetLocalEndpoint(*Sender));
		EXPECT_FALSE(Read[I].bTruncated);
	}
	EXPECT_EQ(StandInSockets::RecvFromBatch(*Receiver, Buffer, 65536, Read), 0) << "nothing left, and no waiting";

	// A datagram larger than its slot is cut, and says so.
	ASSERT_TRUE(Send(*Sender, Big, To));
	ASSERT_EQ(StandInSockets::RecvFromBatch(*Receiver, Buffer, 100, Read), 1);
	EXPECT_EQ(Read[0].BytesRead, 100);
	EXPECT_TRUE(Read[0].bTruncated);
}

TEST(Sockets, BuilderAppliesAndRecordsItsOptions)
{
	FUdpSocketBuilder Builder(TEXT("Options"));
	Builder.AsNonBlocking()
		.AsReusable()
		.BoundToEndpoint(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0))
		.WithMulticastLoopback()
		.WithMulticastTtl(2)
		.WithReceiveBufferSize(256 * 1024);
	// What the builder will apply, read back before building.
	const FUdpSocketOptions Asked = FUdpSocketBuilderInspector::GetOptions(Builder);
	EXPECT_EQ(Asked.Description, FString(TEXT("Options")));
	EXPECT_TRUE(Asked.bReusable);
	EXPECT_FALSE(Asked.bBlocking);
	EXPECT_TRUE(Asked.bBound);
	EXPECT_EQ(Asked.BoundEndpoint, FIPv4Endpoint(FIPv4Address::InternalLoopback, 0));
	EXPECT_TRUE(Asked.bMulticastLoopback);
	EXPECT_EQ(Asked.MulticastTtl, 2);
	EXPECT_EQ(Asked.ReceiveBufferSize, 256 * 1024);
	EXPECT_FALSE(Asked.MulticastInterface.has_value());
	// BoundToAddress and BoundToPort each keep what the other set.
	const FUdpSocketOptions Split =
		FUdpSocketBuilderInspector::GetOptions(FUdpSocketBuilder(TEXT("Split")).BoundToPort(60608).BoundToAddress(FIPv4Address(10, 0, 0, 5)));
	EXPECT_EQ(Split.BoundEndpoint, FIPv4Endpoint(FIPv4Address(10, 0, 0, 5), 60608));

	auto Socket = StandInSockets::Own(Builder.Build());
	ASSERT_NE(Socket, nullptr);
	EXPECT_EQ(Socket->GetSocketType(), SOCKTYPE_Datagram);
	EXPECT_EQ(Socket->GetDescription(), FString(TEXT("Options")));
	const FUdpSocketOptions* Applied = StandInSockets::GetOptions(*Socket);
	ASSERT_NE(Applied, nullptr);
	EXPECT_TRUE(Applied->bReusable);
	EXPECT_FALSE(Applied->bBlocking);
	EXPECT_EQ(Applied->ReceiveBufferSize, 256 * 1024);

	const int Handle = StandInSockets::GetNativeHandle(*Socket);
	ASSERT_GE(Handle, 0);
	EXPECT_NE(fcntl(Handle, F_GETFL) & O_NONBLOCK, 0);
	int Reuse = 0;
	socklen_t Length = sizeof(Reuse);
	ASSERT_EQ(getsockopt(Handle, SOL_SOCKET, SO_REUSEADDR, &Reuse, &Length), 0);
	EXPECT_NE(Reuse, 0);
	bool bLoopback = false;
	uint8 Ttl = 0;
	ASSERT_TRUE(StandInSockets::GetMulticastLoopback(*Socket, bLoopback));
	ASSERT_TRUE(StandInSockets::GetMulticastTtl(*Socket, Ttl));
	EXPECT_TRUE(bLoopback);
	EXPECT_EQ(Ttl, 2);
	EXPECT_GT(StandInSockets::GetReceiveBufferSize(*Socket), 0);
	int32 Granted = 0;
	EXPECT_TRUE(Socket->SetReceiveBufferSize(128 * 1024, Granted));
	EXPECT_EQ(Granted, StandInSockets::GetReceiveBufferSize(*Socket));
}

TEST(Sockets, AFailedBindYieldsNoSocketAndSaysWhy)
{
	FLogCapture Log;
	// A documentation address: never one of this machine's, so binding fails and nothing is sent.
	FSocket* Socket = FUdpSocketBuilder(TEXT("Unbindable")).BoundToEndpoint(FIPv4Endpoint(FIPv4Address(203, 0, 113, 7), 40000)).Build();
	EXPECT_EQ(Socket, nullptr);
	EXPECT_TRUE(Log.Contains("LogSockets: Error: FUdpSocketBuilder: Unbindable: binding to 203.0.113.7:40000 failed"))
		<< (Log.Lines.empty() ? "" : Log.Lines.back());
}

TEST(Sockets, AReceiveBufferBeyondTheSystemLimitIsAWarningWithTheGrantedSize)
{
	FLogCapture Log;
	constexpr int32 Asked = 1 << 30; // above any stock net.core.rmem_max
	auto Socket = StandInSockets::Own(
		FUdpSocketBuilder(TEXT("Greedy")).BoundToEndpoint(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0)).WithReceiveBufferSize(Asked).Build());
	ASSERT_NE(Socket, nullptr) << "a refused size is not fatal";
	const int32 Granted = StandInSockets::GetReceiveBufferSize(*Socket);
	EXPECT_GT(Granted, 0);
	EXPECT_LT(Granted, Asked);
	EXPECT_TRUE(Log.Contains(
		"LogSockets: Warning: FUdpSocketBuilder: Greedy: asked for a receive buffer of 1073741824 bytes, the system granted " + std::to_string(Granted)));
}

TEST(Sockets, AClosedSocketRefusesEverything)
{
	auto Receiver = MakeLoopbackReceiver();
	ASSERT_NE(Receiver, nullptr);
	EXPECT_TRUE(Receiver->Close());
	EXPECT_FALSE(Receiver->Close());
	EXPECT_FALSE(Receiver->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromMilliseconds(1)));
	uint32 Pending = 0;
	EXPECT_FALSE(Receiver->HasPendingData(Pending));
	std::vector<uint8> Buffer(65536);
	std::array<FReceivedDatagram, 1> Read{};
	EXPECT_EQ(StandInSockets::RecvFromBatch(*Receiver, Buffer, 65536, Read), 0);
	int32 BytesRead = -1;
	const TSharedRef<FInternetAddr> From = Subsystem().CreateInternetAddr();
	EXPECT_FALSE(Receiver->RecvFrom(Buffer.data(), 65536, BytesRead, *From));
	int32 Sent = 0;
	const uint8 Byte = 1;
	EXPECT_FALSE(StandInSockets::SendTo(*Receiver, &Byte, 1, Sent, FIPv4Endpoint(FIPv4Address::InternalLoopback, 9)));
	EXPECT_EQ(StandInSockets::GetNativeHandle(*Receiver), -1);
	// The subsystem frees a closed socket as well as an open one.
	Subsystem().DestroySocket(Receiver.release());
}
