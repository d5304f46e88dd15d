#include "Editor/SVIRDA2LiveLinkSourceFactory.h"
#include "StandIn/TextConversion.h"
#include "StandIn/WidgetInspection.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"
#include "WidgetCasts.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace
{
	// Make can be called again from a test to rebuild the panel with another handler, replacing
	// Panel, TextBox and Button.
	struct FPanelFixture : ::testing::Test
	{
		std::vector<FIPv4Endpoint> Accepted;
		TSharedPtr<SVIRDA2LiveLinkSourceFactory> Panel;
		TSharedPtr<SEditableTextBox> TextBox;
		TSharedPtr<SButton> Button;

		void SetUp() override
		{
			Make(SVIRDA2LiveLinkSourceFactory::FOnEndpointAccepted::CreateLambda([this](FIPv4Endpoint Endpoint) { Accepted.push_back(Endpoint); }));
		}

		void Make(SVIRDA2LiveLinkSourceFactory::FOnEndpointAccepted Handler)
		{
			Panel = SNew(SVIRDA2LiveLinkSourceFactory).OnEndpointAccepted(std::move(Handler));
			TextBox = FindWidget<SEditableTextBox>(Panel);
			Button = FindWidget<SButton>(Panel);
			// A fatal failure here returns only from Make; gtest then skips the test body because
			// SetUp has failed.
			ASSERT_NE(TextBox, nullptr);
			ASSERT_NE(Button, nullptr);
		}

		void Commit(const char* Text, ETextCommit::Type Kind = ETextCommit::OnEnter)
		{
			TextBox->SetText(FText::FromString(Text));
			FWidgetInspection::CommitText(*TextBox, Kind);
		}

		// False when no handler answers the click, as after the panel is gone.
		bool Press() { return FWidgetInspection::Click(*Button).IsEventHandled(); }
	};

	// A failed cast is recorded as a non-fatal failure and yields null; callers then ASSERT on the
	// result to stop.
	template <typename T>
	TSharedPtr<T> As(const TSharedPtr<SWidget>& Widget)
	{
		auto Typed = DynamicCastShared<T>(Widget);
		EXPECT_NE(Typed, nullptr);
		return Typed;
	}
}

TEST_F(FPanelFixture, LayoutTree)
{
	EXPECT_EQ(FWidgetInspection::KindOf(*Panel), EWidgetKind::Compound);
	const TArray<TSharedPtr<SWidget>> Content = FWidgetInspection::ChildrenOf(*Panel);
	ASSERT_EQ(Content.Num(), 1);
	const auto Box = As<SBox>(Content[0]);
	ASSERT_NE(Box, nullptr);
	EXPECT_EQ(FWidgetInspection::WidthOverrideOf(*Box), 250.f);

	const TArray<TSharedPtr<SWidget>> BoxContent = FWidgetInspection::ChildrenOf(*Box);
	ASSERT_EQ(BoxContent.Num(), 1);
	const auto Rows = As<SVerticalBox>(BoxContent[0]);
	ASSERT_NE(Rows, nullptr);
	const TArray<FInspectedSlot> RowSlots = FWidgetInspection::SlotsOf(*Rows);
	// The endpoint, the two optional boxes (card, trusted senders), then the button.
	ASSERT_EQ(RowSlots.Num(), 4);
	const FInspectedSlot& RowOne = RowSlots[0];
	// Slot 3 is the button row, called RowTwo here because slots 1 and 2 are checked separately in
	// the loop.
	const FInspectedSlot& RowTwo = RowSlots[3];
	const std::pair<const char*, const char*> OptionalRows[] = {{"MulticastCard", "Multicast Card"}, {"TrustedSenders", "Trusted Senders"}};
	// Index 0 checks slot 1 (card) and Index 1 checks slot 2 (trusted senders) against
	// OptionalRows.
	for (int32 Index = 0; Index < 2; ++Index)
	{
		EXPECT_EQ(RowSlots[Index + 1].Sizing, ESlotSizing::Auto);
		const auto Row = As<SHorizontalBox>(RowSlots[Index + 1].Widget);
		ASSERT_NE(Row, nullptr);
		const TArray<FInspectedSlot> Cells = FWidgetInspection::SlotsOf(*Row);
		ASSERT_EQ(Cells.Num(), 2);
		const auto Label = As<STextBlock>(Cells[0].Widget);
		ASSERT_NE(Label, nullptr);
		EXPECT_EQ(StandInText::Localized(Label->GetText()),
			(StandInText::FLocalized{"VIRDA2LiveLinkSourceEditor", OptionalRows[Index].first, OptionalRows[Index].second}));
		const auto Box = As<SEditableTextBox>(Cells[1].Widget);
		ASSERT_NE(Box, nullptr);
		EXPECT_TRUE(Box->GetText().IsEmpty()) << "optional: empty until the user chooses";
	}
	EXPECT_EQ(RowOne.Sizing, ESlotSizing::Auto);
	EXPECT_EQ(RowOne.HAlign, HAlign_Fill);
	EXPECT_EQ(RowTwo.Sizing, ESlotSizing::Auto);
	EXPECT_EQ(RowTwo.HAlign, HAlign_Right);
	for (const FInspectedSlot& Row : RowSlots) { EXPECT_EQ(Row.VAlign, VAlign_Fill); }

	const auto Cells = As<SHorizontalBox>(RowOne.Widget);
	ASSERT_NE(Cells, nullptr);
	const TArray<FInspectedSlot> CellSlots = FWidgetInspection::SlotsOf(*Cells);
	ASSERT_EQ(CellSlots.Num(), 2);
	for (const FInspectedSlot& Cell : CellSlots)
	{
		EXPECT_EQ(Cell.Sizing, ESlotSizing::Fill);
		// Two Fill cells with weight 0.5 each split the row's width equally between the label and
		// the box.
		EXPECT_EQ(Cell.FillWeight, 0.5f);
		EXPECT_EQ(Cell.VAlign, VAlign_Fill);
	}
	EXPECT_EQ(CellSlots[0].HAlign, HAlign_Left);
	EXPECT_EQ(CellSlots[1].HAlign, HAlign_Fill);
	const auto Label = As<STextBlock>(CellSlots[0].Widget);
	ASSERT_NE(Label, nullptr);
	EXPECT_EQ(StandInText::Localized(Label->GetText()), (StandInText::FLocalized{"VIRDA2LiveLinkSourceEditor", "JSONPortNumber", "Port Number"}));
	// Confirms that the box FindWidget returned in the fixture is the endpoint box in the first
	// row.
	EXPECT_EQ(CellSlots[1].Widget, TSharedPtr<SWidget>(TextBox));
	// The endpoint text is plain, not localisable.
	EXPECT_EQ(StandInText::Localized(TextBox->GetText()), (StandInText::FLocalized{"", "", "236.12.12.12:60608"}));

	const auto OkButton = As<SButton>(RowTwo.Widget);
	ASSERT_NE(OkButton, nullptr);
	const TArray<TSharedPtr<SWidget>> ButtonContent = FWidgetInspection::ChildrenOf(*OkButton);
	ASSERT_EQ(ButtonContent.Num(), 1);
	const auto Caption = As<STextBlock>(ButtonContent[0]);
	ASSERT_NE(Caption, nullptr);
	EXPECT_EQ(StandInText::Localized(Caption->GetText()), (StandInText::FLocalized{"VIRDA2LiveLinkSourceEditor", "Ok", "Ok"}));
}

TEST_F(FPanelFixture, NewPanelAcceptsTheDefaultEndpoint)
{
	EXPECT_TRUE(Press());
	ASSERT_EQ(Accepted.size(), 1u);
	EXPECT_EQ(Accepted[0], FIPv4Endpoint(FIPv4Address(236, 12, 12, 12), 60608));
	EXPECT_TRUE(Accepted[0].Address.IsMulticastAddress());
}

TEST_F(FPanelFixture, CommitKeepsEndpointsAndReplacesEverythingElseWithTheFallback)
{
	struct FCase
	{
		const char* Typed;
		const char* Shown;
	};
	const FCase Cases[] = {
		{"7000", "0.0.0.0:60608"}, // a port alone is no endpoint
		{"", "0.0.0.0:60608"},
		{"192.168.1.20", "0.0.0.0:60608"},
		{"192.168.1.20:", "0.0.0.0:60608"},
		{"256.1.1.1:60608", "0.0.0.0:60608"},
		{"10.0.0.1:65536", "0.0.0.0:60608"},
		{" 10.0.0.1:5000", "0.0.0.0:60608"},
		{"192.168.1.20:60608", "192.168.1.20:60608"},
		{"127.0.0.1:0", "127.0.0.1:0"},
		{"239.255.255.255:65535", "239.255.255.255:65535"},
	};
	for (const FCase& Case : Cases)
	{
		// All four commit kinds give the same result for every typed text.
		for (const ETextCommit::Type Kind : {ETextCommit::Default, ETextCommit::OnEnter, ETextCommit::OnUserMovedFocus, ETextCommit::OnCleared})
		{
			Commit(Case.Typed, Kind);
			EXPECT_EQ(TextBox->GetText().ToString(), FString(Case.Shown)) << Case.Typed << " commit kind " << int(Kind);
		}
	}
	EXPECT_TRUE(Accepted.empty()); // committing never fires the event
}

TEST_F(FPanelFixture, ButtonFiresWithWhatTheBoxHoldsNow)
{
	Commit("192.168.1.20:60608");
	EXPECT_TRUE(Press());
	Commit("7000");
	EXPECT_TRUE(Press());
	ASSERT_EQ(Accepted.size(), 2u);
	EXPECT_EQ(Accepted[0], FIPv4Endpoint(FIPv4Address(192, 168, 1, 20), 60608));
	EXPECT_EQ(Accepted[1], FIPv4Endpoint(FIPv4Address::Any, 60608));

	// Typed but not committed: parsed anew on the press.
	TextBox->SetText(FText::FromString("10.1.2.3:4000"));
	Press();
	ASSERT_EQ(Accepted.size(), 3u);
	EXPECT_EQ(Accepted[2], FIPv4Endpoint(FIPv4Address(10, 1, 2, 3), 4000));
}

TEST_F(FPanelFixture, UncommittedInvalidTextFiresNothing)
{
	for (const char* Text : {"7000", "", "not an endpoint", "1.2.3.4:99999"})
	{
		TextBox->SetText(FText::FromString(Text));
		// The press still answers handled even though nothing fires.
		EXPECT_TRUE(Press()) << Text;
		EXPECT_EQ(TextBox->GetText().ToString(), FString(Text)); // left for the user to fix
	}
	EXPECT_TRUE(Accepted.empty());
}

TEST_F(FPanelFixture, UnboundEventStillAnswersHandled)
{
	// Built with an unbound delegate; the press answers handled and a commit still rewrites bad
	// text to the fallback.
	Make(SVIRDA2LiveLinkSourceFactory::FOnEndpointAccepted());
	EXPECT_TRUE(Press());
	Commit("bad");
	EXPECT_EQ(TextBox->GetText().ToString(), FString("0.0.0.0:60608"));
}

TEST_F(FPanelFixture, NotificationsAfterThePanelIsGoneDoNothing)
{
	const TWeakPtr<SVIRDA2LiveLinkSourceFactory> Watch = Panel;
	Panel.Reset();
	ASSERT_FALSE(Watch.IsValid()); // the handlers do not keep their panel alive
	// TextBox and Button outlive the panel through the fixture's own pointers, so both can still
	// be driven here.
	Commit("bad");
	EXPECT_EQ(TextBox->GetText().ToString(), FString("bad"));
	EXPECT_FALSE(Press()); // no handler left to answer
	EXPECT_TRUE(Accepted.empty());
}
