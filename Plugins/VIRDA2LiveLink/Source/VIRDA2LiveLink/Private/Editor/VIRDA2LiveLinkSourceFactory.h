#pragma once
#include "Interfaces/IPv4/IPv4Endpoint.h"
#include "LiveLinkSourceFactory.h"
#include "VIRDA2ConnectionSettings.h"

#include "VIRDA2LiveLinkSourceFactory.generated.h"

// Makes VIRDA 2 sources: from the endpoint (and, when chosen, the multicast card and trusted
// senders) confirmed in the creation panel, or from a connection string the editor kept
// ("a.b.c.d:port", optionally ";card=...;senders=...", see VIRDA2ConnectionSettings.h). Stateless.
UCLASS()
class UVIRDA2LiveLinkSourceFactory : public ULiveLinkSourceFactory
{
	GENERATED_BODY()

public:
	FText GetSourceDisplayName() const override;
	FText GetSourceTooltip() const override;
	EMenuType GetMenuType() const override;
	TSharedPtr<SWidget> BuildCreationPanel(FOnLiveLinkSourceCreated OnLiveLinkSourceCreated) const override;
	TSharedPtr<ILiveLinkSource> CreateSource(const FString& ConnectionString) const override;

	// The panel's event: makes a source on Endpoint and hands it to the editor's delegate.
	void HandleEndpointAccepted(FIPv4Endpoint Endpoint, FOnLiveLinkSourceCreated OnLiveLinkSourceCreated) const;
	// The same with the card and senders chosen; the connection string carries them.
	void HandleConnectionAccepted(FVIRDA2ConnectionSettings Settings, FOnLiveLinkSourceCreated OnLiveLinkSourceCreated) const;
};
