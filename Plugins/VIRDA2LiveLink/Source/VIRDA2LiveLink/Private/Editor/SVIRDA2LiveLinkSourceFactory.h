#pragma once
#include "Delegates/Delegate.h"
#include "Input/Reply.h"
#include "Interfaces/IPv4/IPv4Endpoint.h"
#include "Types/SlateEnums.h"
#include "VIRDA2ConnectionSettings.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class SEditableTextBox;

// The creation panel: an endpoint text box, two optional ones (the card a multicast group is
// joined on, and the trusted senders) and an "Ok" button. It keeps the endpoint box's text an
// endpoint when an edit is committed, and when the button is pressed hands the parsed endpoint
// to OnEndpointAccepted and the whole choice to OnConnectionAccepted. A card or senders text that
// does not parse fires nothing: the source would otherwise listen on the wrong card, or to
// everyone. It neither makes sources nor closes itself.
class SVIRDA2LiveLinkSourceFactory : public SCompoundWidget
{
public:
	DECLARE_DELEGATE_OneParam(FOnEndpointAccepted, FIPv4Endpoint);
	DECLARE_DELEGATE_OneParam(FOnConnectionAccepted, FVIRDA2ConnectionSettings);

	SLATE_BEGIN_ARGS(SVIRDA2LiveLinkSourceFactory) {}
	SLATE_EVENT(FOnEndpointAccepted, OnEndpointAccepted)
	SLATE_EVENT(FOnConnectionAccepted, OnConnectionAccepted)
	SLATE_END_ARGS()

	void Construct(const FArguments& Args);

	void HandleEndpointCommitted(const FText& CommittedText, ETextCommit::Type CommitType);
	FReply HandleOkButtonClicked();
	// The panel's choice as it stands: false while a box holds text that does not parse.
	bool ReadConnection(FVIRDA2ConnectionSettings& Out) const;

	// The text box's initial endpoint, and the one written back over a committed non-endpoint.
	static FIPv4Endpoint DefaultEndpoint();
	static FIPv4Endpoint FallbackEndpoint();

private:
	TWeakPtr<SEditableTextBox> EndpointTextBox;
	FOnEndpointAccepted OnEndpointAccepted;
	TWeakPtr<SEditableTextBox> CardTextBox;
	TWeakPtr<SEditableTextBox> SendersTextBox;
	FOnConnectionAccepted OnConnectionAccepted;
};
