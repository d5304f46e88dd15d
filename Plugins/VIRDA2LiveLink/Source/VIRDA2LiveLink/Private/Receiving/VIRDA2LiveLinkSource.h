#pragma once
// The Live Link source for one VIRDA 2 endpoint: its UDP socket, its receiver thread, and the
// decoding of every datagram on the game thread.
//
// Own it through a shared pointer (MakeShared, as the factory does): datagram tasks on the game
// thread reach the source only through it, so a task never touches a destroyed source, and a
// source that is not shared-owned decodes nothing.
//
// Its members are defined in files by job: VIRDA2LiveLinkSource.cpp (lifecycle, ILiveLinkSource),
// VIRDA2LiveLinkSourceReceiver.cpp (socket, thread, trusted senders, hand-off),
// VIRDA2LiveLinkSourceDecoding.cpp (decoder dispatch) and VIRDA2LiveLinkSourceDiagnostics.cpp
// (counters, the decoder's verdict, ILiveLinkSourceDiagnostics).

#include "Decoding/DatagramDecoder.h"
#include "Receiving/RefusedSenderTable.h"

#include "Misc/Guid.h"
#include "Containers/UnrealString.h"
#include "Misc/Timespan.h"
#include "Dom/JsonObject.h"
#include "ILiveLinkSource.h"
#include "ILiveLinkSourceDiagnostics.h"
#include "AllowedSenders.h"
#include "VIRDA2ConnectionSettings.h"
#include "Interfaces/IPv4/IPv4Endpoint.h"
#include "Common/UdpSocketBuilder.h"
#include "Sockets.h"
#include "SocketSubsystem.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "Templates/SubclassOf.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <unordered_set>

class ILiveLinkClient;
class UHelvaneSubjectSettings;
struct FVIRDA2ReceiveChannel;

class FVIRDA2LiveLinkSource : public ILiveLinkSource,
							  public FRunnable,
							  public ILiveLinkSourceDiagnostics,
							  public TSharedFromThis<FVIRDA2LiveLinkSource, ESPMode::ThreadSafe>
{
public:
	// Datagrams waiting for the game thread, at most, and their bytes (each counted with its
	// bookkeeping); beyond either bound the oldest are dropped. 64 MiB holds a second of a
	// heavy stream, and 65,536 large datagrams could otherwise hold 4 GiB.
	static constexpr int32 MaxPendingDatagrams = 65'536;
	static constexpr std::size_t MaxPendingBytes = 64u << 20;
	// A datagram waiting for the game thread costs its bytes and about this much besides.
	static constexpr std::size_t PendingDatagramOverhead = 128;
	// Senders heard within this long count as sending now.
	static constexpr std::chrono::seconds RecentSenderWindow{5};
	// The warning about a second sender comes at most this often per source.
	static constexpr std::chrono::seconds SecondSenderWarningInterval{60};
	static constexpr int32 ReceiveBufferSize = 1'048'576;
	static constexpr uint32 ReceiverStackSize = 128 * 1024;

	explicit FVIRDA2LiveLinkSource(const FIPv4Endpoint& InEndpoint);
	// With the card its group is joined on and the senders it takes, as the creation panel and
	// the connection string give them; trusted senders replace the host's process-wide list.
	explicit FVIRDA2LiveLinkSource(const FVIRDA2ConnectionSettings& InSettings);
	// As above with other bounds on the datagrams waiting for the game thread (tests).
	FVIRDA2LiveLinkSource(const FIPv4Endpoint& InEndpoint, int32 InMaxPendingDatagrams, std::size_t InMaxPendingBytes = MaxPendingBytes);
	FVIRDA2LiveLinkSource(const FVIRDA2ConnectionSettings& InSettings, int32 InMaxPendingDatagrams, std::size_t InMaxPendingBytes = MaxPendingBytes);
	~FVIRDA2LiveLinkSource() override;

	// ILiveLinkSource
	void ReceiveClient(ILiveLinkClient* InClient, FGuid InSourceGuid) override;
	void InitializeSettings(ULiveLinkSourceSettings* Settings) override;
	bool IsSourceStillValid() const override;
	bool RequestSourceShutdown() override;
	FText GetSourceType() const override { return SourceType; }
	FText GetSourceMachineName() const override { return SourceMachineName; }
	FText GetSourceStatus() const override { return SourceStatus; }
	TSubclassOf<ULiveLinkSourceSettings> GetSettingsClass() const override;
	void OnSettingsChanged(ULiveLinkSourceSettings* Settings, const FPropertyChangedEvent& PropertyChangedEvent) override;

	// FRunnable: the receive loop, on the receiver thread.
	bool Init() override { return true; }
	uint32 Run() override;
	void Stop() override;
	void Exit() override {}

	// Starts the receiver thread; the constructor calls it once the socket is usable.
	void Start();

	// Decodes one datagram (game thread).
	void HandleReceivedData(TSharedPtr<TArray<uint8>, ESPMode::ThreadSafe> ReceivedData);

	// ILiveLinkSourceDiagnostics (game thread)
	FLiveLinkSourceDiagnostics GetDiagnostics() const override;
	TSharedPtr<const TArray<uint8>> GetLastDatagram() const override { return LastDatagram; }
	void SetDatagramObserver(FDatagramObserver Observer) override { DatagramObserver = std::move(Observer); }
	void SetFrameObserver(FFrameObserver Observer) override { FrameObserver = std::move(Observer); }
	void InjectDatagram(const TArray<uint8>& Bytes, const FIPv4Endpoint& Sender, std::chrono::system_clock::time_point Arrival) override;

	// The socket options an endpoint leads to: the multicast column for a first octet of 224 to
	// 239, the unicast column otherwise. A multicast group is joined on Card when one is given.
	static FUdpSocketBuilder MakeSocketBuilder(const FIPv4Endpoint& Endpoint, const std::optional<FIPv4Address>& Card = std::nullopt);

	// For status views and tests.
	const FIPv4Endpoint& GetDeviceEndpoint() const { return DeviceEndpoint; }
	const FSocket* GetSocket() const { return Socket; }
	const FString& GetThreadName() const { return ThreadName; }
	const FRunnableThread* GetThread() const { return Thread; }
	const UHelvaneSubjectSettings* GetSettings() const { return SavedSourceSettings; }
	const TSet<FName>& GetPublishedSubjects() const { return PublishedSubjects; }
	// Wake-ups of the receiver that read at least one datagram (any thread).
	uint64 GetReadWakeUps() const { return ReadWakeUps.load(std::memory_order_relaxed); }
	// Datagrams read but not yet handed to the decoder, and their bytes as the bound counts
	// them (any thread).
	std::size_t GetPendingDatagramCount() const;
	std::size_t GetPendingDatagramBytes() const;

private:
	friend struct FVIRDA2ReceiveChannel;
	struct FPendingDatagram;

	// One datagram's bytes, as the receiver hands them to the game thread.
	using FDatagramBytes = TSharedPtr<TArray<uint8>, ESPMode::ThreadSafe>;
	// Game thread: one datagram out of the hand-off, to HandleReceivedData. Its bytes become the
	// last datagram's, and the ones they replace are left in Datagram.Bytes.
	void ProcessPendingDatagram(FPendingDatagram& Datagram);
	// Receiver thread: whether a sender may be heard; the first datagram of each refused one is
	// logged.
	bool AcceptSender(const FIPv4Endpoint& Sender);
	// Game thread: keeps the table of recent senders and warns when a second one starts.
	void NoteSender(const FIPv4Address& Sender, std::chrono::steady_clock::time_point When);

	UHelvaneSubjectSettings* SavedSourceSettings = nullptr;
	ILiveLinkClient* Client = nullptr;
	FGuid SourceGuid;
	FText SourceType;
	FText SourceMachineName;
	FText SourceStatus;
	FIPv4Endpoint DeviceEndpoint;
	// Owned; freed through the subsystem's DestroySocket, after the thread is gone.
	FSocket* Socket = nullptr;
	ISocketSubsystem* SocketSubsystem = nullptr;
	std::atomic<bool> Stopping{false};
	// Owned; stopped, waited for and deleted before the socket goes.
	FRunnableThread* Thread = nullptr;
	FString ThreadName;
	FTimespan WaitTime = FTimespan::FromMilliseconds(100);
	TSet<FName> PublishedSubjects;
	// Bounds the subjects this source publishes, whatever names a sender invents.
	FSubjectAdmission SubjectAdmission;
	TArray<uint8> RecvBuffer;

	// Reused by every datagram's decoding.
	FSubjectNameCache SubjectNames;
	// The hand-off to the game thread, shared with the tasks posted there; it outlives the
	// source while such tasks wait.
	TSharedPtr<FVIRDA2ReceiveChannel, ESPMode::ThreadSafe> Channel;

	// Fixed before the receiver starts.
	FAllowedSenders AllowedSenders;
	std::optional<FIPv4Address> MulticastCard; // as chosen; none: the system's or the host's pick
	std::optional<FIPv4Address> GroupInterface;

	// Written by the receiver thread.
	std::atomic<uint64> Received{0};
	// Refused senders and their counts, up to a bound: each logged once, the busiest named.
	FRefusedSenderTable RefusedSenders;
	std::atomic<uint64> ReadWakeUps{0};
	// The drops the source counts itself, by reason: the receiver thread counts some and the game
	// thread others, hence atomics. The hand-off counts its overflow, the subject bounds their refusals.
	std::array<std::atomic<uint64>, DropReasonCount> Drops{};
	void CountDrop(EDropReason Reason) { Drops[static_cast<std::size_t>(Reason)].fetch_add(1, std::memory_order_relaxed); }
	// Game thread only.
	std::array<uint64, DropReasonCount> RefusedSections{};
	uint64 DecodedJson = 0;
	uint64 DecodedLensRecords = 0;
	std::optional<std::chrono::steady_clock::time_point> LastDatagramTime;
	// Put in words only when the diagnostics are asked for, not for every datagram.
	std::optional<FIPv4Endpoint> LastSender;
	FDatagramBytes LastDatagram;
	// What the decoder made of the last datagram handed to it, and how many of its subjects were refused.
	struct FLastVerdict
	{
		bool bSeen = false;
		bool bBeforeClient = false;
		EDatagramOutcome Outcome = EDatagramOutcome::Json;
		uint64 NameTooLong = 0;
		uint64 TooManySubjects = 0;
		uint64 RoleClash = 0;
		// In the words of the drop reasons' list, so each reason is worded in one place.
		FString Describe() const;
	};
	FLastVerdict LastVerdict;
	FDatagramObserver DatagramObserver;
	FFrameObserver FrameObserver;
	// When the datagram being decoded was read, for the frame reports (game thread).
	std::chrono::system_clock::time_point DecodingArrival;
	std::chrono::steady_clock::time_point DecodingArrivalSteady;
	// Its FPlatformTime seconds, the world time of its frames; unset outside a datagram's decoding.
	std::optional<double> DecodingArrivalTime;
	uint64 ReceiveBufferBytes = 0;
	// Senders heard lately, with when each was last heard; a few entries on a stage.
	struct FRecentSender
	{
		FIPv4Address Address;
		std::chrono::steady_clock::time_point LastHeard;
	};
	TArray<FRecentSender> RecentSenders;
	// When the second-sender warning was last given, and the senders that began sending since.
	std::optional<std::chrono::steady_clock::time_point> LastSecondSenderWarning;
	uint64 SendersSinceWarning = 0;
};
