#include "Editor/SVIRDA2LiveLinkSourceFactory.h"

#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	constexpr uint16 PanelPort = 60608;
	constexpr float PanelWidth = 250.0f;
}

FIPv4Endpoint SVIRDA2LiveLinkSourceFactory::DefaultEndpoint() { return FIPv4Endpoint(FIPv4Address(236, 12, 12, 12), PanelPort); }
FIPv4Endpoint SVIRDA2LiveLinkSourceFactory::FallbackEndpoint() { return FIPv4Endpoint(FIPv4Address::Any, PanelPort); }

void SVIRDA2LiveLinkSourceFactory::Construct(const FArguments& Args)
{
	OnEndpointAccepted = Args._OnEndpointAccepted;
	OnConnectionAccepted = Args._OnConnectionAccepted;

	// The handlers are bound to this panel through (this, &Method), which holds it weakly: a
	// notification after the panel is gone does nothing.
	// clang-format off
	ChildSlot
	[
		SNew(SBox)
		.WidthOverride(PanelWidth)
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot()
			.AutoHeight()
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot()
				.FillWidth(0.5f)
				.HAlign(HAlign_Left)
				[
					SNew(STextBlock)
					.Text(NSLOCTEXT("VIRDA2LiveLinkSourceEditor", "JSONPortNumber", "Port Number"))
				]
				+ SHorizontalBox::Slot()
				.FillWidth(0.5f)
				.HAlign(HAlign_Fill)
				[
					SAssignNew(EndpointTextBox, SEditableTextBox)
					.Text(FText::FromString(DefaultEndpoint().ToString()))
					.OnTextCommitted(this, &SVIRDA2LiveLinkSourceFactory::HandleEndpointCommitted)
				]
			]
			+ SVerticalBox::Slot()
			.AutoHeight()
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot()
				.FillWidth(0.5f)
				.HAlign(HAlign_Left)
				[
					SNew(STextBlock)
					.Text(NSLOCTEXT("VIRDA2LiveLinkSourceEditor", "MulticastCard", "Multicast Card"))
				]
				+ SHorizontalBox::Slot()
				.FillWidth(0.5f)
				.HAlign(HAlign_Fill)
				[
					SAssignNew(CardTextBox, SEditableTextBox)
				]
			]
			+ SVerticalBox::Slot()
			.AutoHeight()
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot()
				.FillWidth(0.5f)
				.HAlign(HAlign_Left)
				[
					SNew(STextBlock)
					.Text(NSLOCTEXT("VIRDA2LiveLinkSourceEditor", "TrustedSenders", "Trusted Senders"))
				]
				+ SHorizontalBox::Slot()
				.FillWidth(0.5f)
				.HAlign(HAlign_Fill)
				[
					SAssignNew(SendersTextBox, SEditableTextBox)
				]
			]
			+ SVerticalBox::Slot()
			.AutoHeight()
			.HAlign(HAlign_Right)
			[
				SNew(SButton)
				.OnClicked(this, &SVIRDA2LiveLinkSourceFactory::HandleOkButtonClicked)
				[
					SNew(STextBlock)
					.Text(NSLOCTEXT("VIRDA2LiveLinkSourceEditor", "Ok", "Ok"))
				]
			]
		]
	];
	// clang-format on
}

void SVIRDA2LiveLinkSourceFactory::HandleEndpointCommitted(const FText& CommittedText, ETextCommit::Type /*CommitType*/)
{
	const TSharedPtr<SEditableTextBox> TextBox = EndpointTextBox.Pin();
	if (!TextBox) { return; }

	FIPv4Endpoint Endpoint;
	if (FIPv4Endpoint::Parse(CommittedText.ToString(), Endpoint)) { return; } // kept exactly as typed
	TextBox->SetText(FText::FromString(FallbackEndpoint().ToString()));
}

bool SVIRDA2LiveLinkSourceFactory::ReadConnection(FVIRDA2ConnectionSettings& Out) const
{
	const TSharedPtr<SEditableTextBox> TextBox = EndpointTextBox.Pin();
	if (!TextBox) { return false; }
	FVIRDA2ConnectionSettings Settings;
	if (!FIPv4Endpoint::Parse(TextBox->GetText().ToString(), Settings.Endpoint)) { return false; }
	// The optional boxes: empty (or gone) is no choice; text that does not parse is refused.
	const TSharedPtr<SEditableTextBox> Card = CardTextBox.Pin();
	if (Card && !FVIRDA2ConnectionSettings::ParseCard(Card->GetText().ToString(), Settings.MulticastCard)) { return false; }
	const TSharedPtr<SEditableTextBox> Senders = SendersTextBox.Pin();
	if (Senders && !FVIRDA2ConnectionSettings::ParseSenders(Senders->GetText().ToString(), Settings.TrustedSenders)) { return false; }
	Out = MoveTemp(Settings);
	return true;
}

FReply SVIRDA2LiveLinkSourceFactory::HandleOkButtonClicked()
{
	// Read anew on every press: the texts may have changed without a commit.
	FVIRDA2ConnectionSettings Settings;
	if (ReadConnection(Settings))
	{
		OnEndpointAccepted.ExecuteIfBound(Settings.Endpoint);
		OnConnectionAccepted.ExecuteIfBound(Settings);
	}
	return FReply::Handled();
}
