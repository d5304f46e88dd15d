#include "Receiving/VIRDA2LiveLinkSource.h"

#include "Editor/HelvaneSubjectSettings.h"
#include "Editor/VIRDA2LiveLinkModule.h"
#include "Receiving/VIRDA2ReceiveChannel.h"

#include "UObject/UnrealType.h"

#include <algorithm>

#define LOCTEXT_NAMESPACE "VIRDA2LiveLinkSource"

FVIRDA2LiveLinkSource::FVIRDA2LiveLinkSource(const FIPv4Endpoint& InEndpoint) : FVIRDA2LiveLinkSource(InEndpoint, MaxPendingDatagrams) {}

FVIRDA2LiveLinkSource::FVIRDA2LiveLinkSource(const FVIRDA2ConnectionSettings& InSettings) : FVIRDA2LiveLinkSource(InSettings, MaxPendingDatagrams) {}

FVIRDA2LiveLinkSource::FVIRDA2LiveLinkSource(const FIPv4Endpoint& InEndpoint, int32 InMaxPendingDatagrams, std::size_t InMaxPendingBytes)
	: FVIRDA2LiveLinkSource(FVIRDA2ConnectionSettings{InEndpoint, std::nullopt, {}}, InMaxPendingDatagrams, InMaxPendingBytes)
{}

FVIRDA2LiveLinkSource::FVIRDA2LiveLinkSource(const FVIRDA2ConnectionSettings& InSettings, int32 InMaxPendingDatagrams, std::size_t InMaxPendingBytes)
	: DeviceEndpoint(InSettings.Endpoint),
	  AllowedSenders(InSettings.TrustedSenders.IsEmpty() ? FAllowedSenders::GetProcessDefault() : FAllowedSenders(InSettings.TrustedSenders)),
	  MulticastCard(InSettings.MulticastCard)
{
	// Made before the thread starts, so the first datagram already has its way to the game thread.
	Channel = MakeShared<FVIRDA2ReceiveChannel, ESPMode::ThreadSafe>(this, static_cast<std::size_t>(std::max(InMaxPendingDatagrams, 1)), InMaxPendingBytes);

	SourceStatus = NSLOCTEXT(LOCTEXT_NAMESPACE, "SourceStatus_DeviceNotFound", "Device Not Found");
	SourceType = NSLOCTEXT(LOCTEXT_NAMESPACE, "VIRDA2LiveLinkSourceType", "VIRDA 2 LiveLink");
	SourceMachineName = NSLOCTEXT(LOCTEXT_NAMESPACE, "VIRDA2LiveLinkSourceMachineName", "localhost");

	UE_LOG(ModuleLog, Warning, TEXT("Setup socket"));
	Socket = MakeSocketBuilder(DeviceEndpoint, MulticastCard).Build();
	if (!Socket)
	{
		// Asked at once, before anything else can overwrite the failed step's error.
		ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		if (Subsystem && Subsystem->GetLastErrorCode() == SE_EADDRINUSE)
		{
			SourceStatus = NSLOCTEXT(LOCTEXT_NAMESPACE, "SourceStatus_PortInUse", "Port Already In Use");
		}
	}

	RecvBuffer.SetNumUninitialized(ReceiveBufferSize);

	if (Socket && Socket->GetSocketType() == SOCKTYPE_Datagram)
	{
		SocketSubsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		// Asked again, only to learn what the system granted: the builder set the same size.
		int32 GrantedSize = 0;
		Socket->SetReceiveBufferSize(ReceiveBufferSize, GrantedSize);
		ReceiveBufferBytes = static_cast<uint64>(std::max(GrantedSize, 0));
		// The card the group was joined on: the source's own when one was chosen, else the
		// multihome card when the host chose one, else the one the system picks for the group.
		if (DeviceEndpoint.Address.IsMulticastAddress() && MulticastCard) { GroupInterface = MulticastCard; }
		else if (DeviceEndpoint.Address.IsMulticastAddress() && SocketSubsystem)
		{
			TSharedRef<FInternetAddr> Multihome = SocketSubsystem->CreateInternetAddr();
			if (SocketSubsystem->GetMultihomeAddress(Multihome))
			{
				uint32 Card = 0;
				Multihome->GetIp(Card);
				GroupInterface = FIPv4Address(Card);
			}
			else { GroupInterface = ResolveGroupCard(DeviceEndpoint.Address); }
		}
		Start();
		// Only a running receiver receives; without a thread the device stays not found.
		if (Thread) { SourceStatus = NSLOCTEXT(LOCTEXT_NAMESPACE, "SourceStatus_Receiving", "Receiving"); }
	}
}

FVIRDA2LiveLinkSource::~FVIRDA2LiveLinkSource()
{
	// Tasks still waiting on the game thread drop their datagrams from here on.
	Channel->ForgetOwner();

	Stopping.exchange(true);
	// The thread first: it reads the socket until it ends.
	if (Thread)
	{
		Thread->WaitForCompletion();
		delete Thread;
		Thread = nullptr;
	}
	if (Socket)
	{
		Socket->Close();
		if (ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM)) { Subsystem->DestroySocket(Socket); }
		Socket = nullptr;
	}
}

void FVIRDA2LiveLinkSource::ReceiveClient(ILiveLinkClient* InClient, FGuid InSourceGuid)
{
	Client = InClient;
	SourceGuid = InSourceGuid;
	// The engine's client holds its sources in shared pointers; a source held any other way
	// would read datagrams that never reach the decoder. Say so now, not at the first datagram.
	if (!DoesSharedInstanceExist())
	{
		UE_LOG(ModuleLog, Error,
			TEXT("the source for %s is not owned by a shared pointer (make it with MakeShared, as the factory does): it will publish nothing"),
			*DeviceEndpoint.ToString());
	}
}

void FVIRDA2LiveLinkSource::InitializeSettings(ULiveLinkSourceSettings* Settings) { SavedSourceSettings = Cast<UHelvaneSubjectSettings>(Settings); }

bool FVIRDA2LiveLinkSource::IsSourceStillValid() const { return !Stopping.load() && Thread != nullptr && Socket != nullptr; }

bool FVIRDA2LiveLinkSource::RequestSourceShutdown()
{
	static_cast<FRunnable*>(this)->Stop();
	return true;
}

TSubclassOf<ULiveLinkSourceSettings> FVIRDA2LiveLinkSource::GetSettingsClass() const { return UHelvaneSubjectSettings::StaticClass(); }

void FVIRDA2LiveLinkSource::OnSettingsChanged(ULiveLinkSourceSettings* Settings, const FPropertyChangedEvent& PropertyChangedEvent)
{
	// Still being dragged or typed: wait for the committed value.
	if (!PropertyChangedEvent.Property || !PropertyChangedEvent.MemberProperty || PropertyChangedEvent.ChangeType == EPropertyChangeType::Interactive)
	{
		return;
	}
	const UHelvaneSubjectSettings* Changed = Cast<UHelvaneSubjectSettings>(Settings);
	if (!Changed || Changed != SavedSourceSettings) { return; }
	// Every subject sends its static data again, with the new sensor.
	PublishedSubjects.Empty();
}

#undef LOCTEXT_NAMESPACE
