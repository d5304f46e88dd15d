#include "Editor/VIRDA2LiveLinkSourceFactory.h"

#include "Editor/SVIRDA2LiveLinkSourceFactory.h"
#include "Receiving/VIRDA2LiveLinkSource.h"

FText UVIRDA2LiveLinkSourceFactory::GetSourceDisplayName() const { return NSLOCTEXT("VIRDA2LiveLinkSourceFactory", "SourceDisplayName", "VIRDA 2 LiveLink"); }

FText UVIRDA2LiveLinkSourceFactory::GetSourceTooltip() const
{
	return NSLOCTEXT("VIRDA2LiveLinkSourceFactory", "SourceTooltip", "Creates a connection to a VIRDA 2 UDP Stream");
}

ULiveLinkSourceFactory::EMenuType UVIRDA2LiveLinkSourceFactory::GetMenuType() const { return EMenuType::SubPanel; }

TSharedPtr<SWidget> UVIRDA2LiveLinkSourceFactory::BuildCreationPanel(FOnLiveLinkSourceCreated OnLiveLinkSourceCreated) const
{
	// The panel may outlive this factory: it holds the factory weakly and its own copy of the
	// editor's delegate.
	return SNew(SVIRDA2LiveLinkSourceFactory)
		.OnConnectionAccepted(SVIRDA2LiveLinkSourceFactory::FOnConnectionAccepted::CreateUObject(
			this, &UVIRDA2LiveLinkSourceFactory::HandleConnectionAccepted, MoveTemp(OnLiveLinkSourceCreated)));
}

void UVIRDA2LiveLinkSourceFactory::HandleEndpointAccepted(FIPv4Endpoint Endpoint, FOnLiveLinkSourceCreated OnLiveLinkSourceCreated) const
{
	HandleConnectionAccepted(FVIRDA2ConnectionSettings{Endpoint, std::nullopt, {}}, MoveTemp(OnLiveLinkSourceCreated));
}

void UVIRDA2LiveLinkSourceFactory::HandleConnectionAccepted(FVIRDA2ConnectionSettings Settings, FOnLiveLinkSourceCreated OnLiveLinkSourceCreated) const
{
	// The endpoint alone when nothing else was chosen: the string every earlier version wrote.
	const FString ConnectionString = Settings.ToString();
	TSharedPtr<ILiveLinkSource> Source = MakeShared<FVIRDA2LiveLinkSource>(Settings);
	// Without a callback nobody takes the source, and it goes again right here.
	OnLiveLinkSourceCreated.ExecuteIfBound(std::move(Source), ConnectionString);
}

TSharedPtr<ILiveLinkSource> UVIRDA2LiveLinkSourceFactory::CreateSource(const FString& ConnectionString) const
{
	FVIRDA2ConnectionSettings Settings;
	if (!FVIRDA2ConnectionSettings::Parse(ConnectionString, Settings)) { return nullptr; }
	return MakeShared<FVIRDA2LiveLinkSource>(Settings);
}
