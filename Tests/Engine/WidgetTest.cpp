// The declarative widget syntax and the widgets the creation panel uses, read back through the
// host's inspection interface: what SNew/SAssignNew build, slot and box settings and their
// defaults, event setters that hold their widget weakly, and the two user actions.

#include "StandIn/TextConversion.h"
#include "StandIn/WidgetInspection.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SCompoundWidget.h"
#include "Widgets/Text/STextBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
	FText Plain(const char* Text) { return FText::FromString(FString(Text)); }

	// A compound widget of the kind a module writes: arguments of each sort, and a button whose
	// click goes to a method of this widget, bound the engine's way with (this, &Method).
	class STestPanel : public SCompoundWidget
	{
	public:
		DECLARE_DELEGATE_OneParam(FOnPressed, int32);

		SLATE_BEGIN_ARGS(STestPanel) : _Count(7) {}
		SLATE_ARGUMENT(int32, Count)
		SLATE_ATTRIBUTE(FText, Caption)
		SLATE_EVENT(FOnPressed, OnPressed)
		SLATE_DEFAULT_SLOT(FArguments, Extra)
		SLATE_END_ARGS()

		void Construct(const FArguments& InArgs)
		{
			Count = InArgs._Count;
			Caption = InArgs._Caption;
			OnPressed = InArgs._OnPressed;
			// clang-format off
			ChildSlot
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot()
				[
					SAssignNew(Button, SButton)
					.OnClicked(this, &STestPanel::HandleClicked)
				]
				+ SVerticalBox::Slot()
				[
					InArgs._Extra.Widget
				]
			];
			// clang-format on
		}

		FReply HandleClicked()
		{
			OnPressed.ExecuteIfBound(Count);
			return FReply::Handled();
		}

		int32 Count = 0;
		TAttribute<FText> Caption;
		FOnPressed OnPressed;
		TSharedPtr<SButton> Button;
	};
}

TEST(WidgetTest, DeclaredTreeReadsBackWithItsSlotSettingsAndDefaults)
{
	TSharedPtr<STextBlock> Label;
	TSharedPtr<SEditableTextBox> Field;
	// clang-format off
	const TSharedRef<SBox> Root = SNew(SBox)
		.WidthOverride(120)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot()
			.AutoWidth()
			.HAlign(HAlign_Right)
			[
				SAssignNew(Label, STextBlock).Text(Plain("L"))
			]
			+ SHorizontalBox::Slot()
			[
				SAssignNew(Field, SEditableTextBox)
			]
			+ SHorizontalBox::Slot()
			.FillWidth(0.25f)
			.VAlign(VAlign_Bottom)
		];
	// clang-format on

	EXPECT_EQ(FWidgetInspection::KindOf(*Root), EWidgetKind::Box);
	EXPECT_EQ(FWidgetInspection::WidthOverrideOf(*Root), 120.0f);
	const TArray<TSharedPtr<SWidget>> Content = FWidgetInspection::ChildrenOf(*Root);
	ASSERT_EQ(Content.Num(), 1);
	ASSERT_EQ(FWidgetInspection::KindOf(*Content[0]), EWidgetKind::HorizontalBox);

	// The slot nobody filled holds the null widget: no child, a null slot widget.
	EXPECT_EQ(FWidgetInspection::ChildrenOf(*Content[0]), (TArray<TSharedPtr<SWidget>>{Label, Field}));
	const TArray<FInspectedSlot> Slots = FWidgetInspection::SlotsOf(*Content[0]);
	ASSERT_EQ(Slots.Num(), 3);
	EXPECT_EQ(Slots[0].Sizing, ESlotSizing::Auto);
	EXPECT_EQ(Slots[0].HAlign, HAlign_Right);
	EXPECT_EQ(Slots[0].Widget, TSharedPtr<SWidget>(Label));
	// A slot nobody configured fills with weight 1 and fills both ways.
	EXPECT_EQ(Slots[1].Sizing, ESlotSizing::Fill);
	EXPECT_EQ(Slots[1].FillWeight, 1.0f);
	EXPECT_EQ(Slots[1].HAlign, HAlign_Fill);
	EXPECT_EQ(Slots[1].VAlign, VAlign_Fill);
	EXPECT_EQ(Slots[2].Sizing, ESlotSizing::Fill);
	EXPECT_EQ(Slots[2].FillWeight, 0.25f);
	EXPECT_EQ(Slots[2].VAlign, VAlign_Bottom);
	EXPECT_EQ(Slots[2].Widget, nullptr);

	EXPECT_EQ(StandInText::Localized(Label->GetText()), StandInText::Localized(Plain("L")));
	EXPECT_EQ(FWidgetInspection::KindOf(*Label), EWidgetKind::TextBlock);
	EXPECT_EQ(FWidgetInspection::KindOf(*Field), EWidgetKind::EditableTextBox);
	EXPECT_TRUE(FWidgetInspection::ChildrenOf(*Field).IsEmpty());

	// An empty box: no width override, no content; a later setting of a slot wins.
	const TSharedRef<SBox> Empty = SNew(SBox);
	EXPECT_FALSE(FWidgetInspection::WidthOverrideOf(*Empty).has_value());
	EXPECT_TRUE(FWidgetInspection::ChildrenOf(*Empty).IsEmpty());
	const TSharedRef<SVerticalBox> Column =
		SNew(SVerticalBox) + SVerticalBox::Slot().FillHeight(2.0f).AutoHeight() + SVerticalBox::Slot().AutoHeight().FillHeight(3.0f);
	const TArray<FInspectedSlot> Rows = FWidgetInspection::SlotsOf(*Column);
	ASSERT_EQ(Rows.Num(), 2);
	EXPECT_EQ(Rows[0].Sizing, ESlotSizing::Auto);
	EXPECT_EQ(Rows[1].Sizing, ESlotSizing::Fill);
	EXPECT_EQ(Rows[1].FillWeight, 3.0f);
	EXPECT_TRUE(FWidgetInspection::SlotsOf(*Root).IsEmpty()); // only box panels have slots
}

TEST(WidgetTest, AssignNewRecordsTheWidgetThatSNewReturns)
{
	TSharedPtr<STextBlock> Shared;
	TWeakPtr<STextBlock> Weak;
	TSharedRef<STextBlock> Ref = SNew(STextBlock);
	const TSharedRef<STextBlock> FromShared = SAssignNew(Shared, STextBlock).Text(Plain("a"));
	const TSharedRef<STextBlock> FromWeak = SAssignNew(Weak, STextBlock);
	const TSharedRef<STextBlock> FromRef = SAssignNew(Ref, STextBlock);
	EXPECT_EQ(Shared.Get(), &FromShared.Get());
	EXPECT_EQ(StandInText::Localized(Shared->GetText()), StandInText::Localized(Plain("a")));
	EXPECT_EQ(Weak.Pin().Get(), &FromWeak.Get());
	EXPECT_EQ(&Ref.Get(), &FromRef.Get());
	EXPECT_NE(&FromShared.Get(), &FromWeak.Get());
}

TEST(WidgetTest, ArgumentsReachConstructAndNamedSlotsFillLikeBrackets)
{
	const TSharedRef<STestPanel> Defaults = SNew(STestPanel);
	EXPECT_EQ(Defaults->Count, 7); // the default SLATE_BEGIN_ARGS gave
	EXPECT_FALSE(Defaults->Caption.IsSet());
	EXPECT_FALSE(Defaults->OnPressed.IsBound());

	const TSharedRef<STextBlock> ExtraA = SNew(STextBlock);
	const TSharedRef<STextBlock> ExtraB = SNew(STextBlock);
	const TSharedRef<STestPanel> ByBrackets = SNew(STestPanel).Count(3).Caption(Plain("c"))[ExtraA];
	const TSharedRef<STestPanel> ByName = SNew(STestPanel).Extra()[ExtraB];
	EXPECT_EQ(ByBrackets->Count, 3);
	EXPECT_EQ(StandInText::Localized(ByBrackets->Caption.Get()), StandInText::Localized(Plain("c")));
	for (const auto& [Panel, Extra] : {std::pair(ByBrackets, ExtraA), std::pair(ByName, ExtraB)})
	{
		const TArray<TSharedPtr<SWidget>> Children = FWidgetInspection::ChildrenOf(*Panel);
		ASSERT_EQ(Children.Num(), 1);
		EXPECT_EQ(FWidgetInspection::KindOf(*Panel), EWidgetKind::Compound);
		EXPECT_EQ(FWidgetInspection::ChildrenOf(*Children[0]), (TArray<TSharedPtr<SWidget>>{Panel->Button, TSharedPtr<SWidget>(Extra)}));
	}
}

TEST(WidgetTest, EventSetWithThisHoldsTheWidgetWeakly)
{
	std::vector<int32> Pressed;
	TSharedPtr<STestPanel> Panel =
		SNew(STestPanel).Count(5).OnPressed(STestPanel::FOnPressed::CreateLambda([&Pressed](int32 Count) { Pressed.push_back(Count); }));
	const TSharedPtr<SButton> Button = Panel->Button;
	ASSERT_NE(Button, nullptr);

	EXPECT_TRUE(FWidgetInspection::Click(*Button).IsEventHandled());
	EXPECT_EQ(Pressed, std::vector<int32>{5});

	// The button's handler does not keep the panel alive, and does nothing once it is gone.
	const TWeakPtr<STestPanel> Watch = Panel;
	Panel.Reset();
	EXPECT_FALSE(Watch.IsValid());
	EXPECT_FALSE(FWidgetInspection::Click(*Button).IsEventHandled());
	EXPECT_EQ(Pressed, std::vector<int32>{5});
}

TEST(WidgetTest, ButtonRepliesThroughItsHandlerAndShowsItsContent)
{
	EXPECT_FALSE(FWidgetInspection::Click(*(SNew(SButton))).IsEventHandled());
	EXPECT_TRUE(FWidgetInspection::ChildrenOf(*(SNew(SButton))).IsEmpty());

	int Clicks = 0;
	const TSharedRef<STextBlock> Content = SNew(STextBlock);
	// clang-format off
	const TSharedRef<SButton> Button = SNew(SButton)
		.OnClicked(FOnClicked::CreateLambda([&Clicks] {
			++Clicks;
			return Clicks == 1 ? FReply::Handled() : FReply::Unhandled();
		}))
		[
			Content
		];
	// clang-format on
	EXPECT_TRUE(FWidgetInspection::Click(*Button).IsEventHandled());
	EXPECT_FALSE(FWidgetInspection::Click(*Button).IsEventHandled()); // the handler's own reply
	EXPECT_EQ(Clicks, 2);
	EXPECT_EQ(FWidgetInspection::KindOf(*Button), EWidgetKind::Button);
	EXPECT_EQ(FWidgetInspection::ChildrenOf(*Button), (TArray<TSharedPtr<SWidget>>{Content}));
}

TEST(WidgetTest, CommitHandsTheCurrentTextAndKindAndSetTextDoesNotCommit)
{
	std::vector<std::pair<FString, ETextCommit::Type>> Commits;
	TSharedPtr<SEditableTextBox> Box;
	SAssignNew(Box, SEditableTextBox).Text(Plain("start")).OnTextCommitted(FOnTextCommitted::CreateLambda([&](const FText& Text, ETextCommit::Type Kind) {
		Commits.emplace_back(Text.ToString(), Kind);
		Box->SetText(Plain("rewritten")); // a handler may rewrite the text it was given
	}));
	EXPECT_EQ(StandInText::Localized(Box->GetText()), StandInText::Localized(Plain("start")));
	Box->SetText(Plain("typed"));
	EXPECT_TRUE(Commits.empty());

	FWidgetInspection::CommitText(*Box, ETextCommit::OnEnter);
	ASSERT_EQ(Commits.size(), 1u);
	EXPECT_EQ(Commits[0].first, FString("typed"));
	EXPECT_EQ(Commits[0].second, ETextCommit::OnEnter);
	EXPECT_EQ(StandInText::Localized(Box->GetText()), StandInText::Localized(Plain("rewritten")));

	// Without a handler a commit changes nothing.
	const TSharedRef<SEditableTextBox> Quiet = SNew(SEditableTextBox);
	EXPECT_TRUE(Quiet->GetText().IsEmpty());
	FWidgetInspection::CommitText(*Quiet, ETextCommit::Default);
	EXPECT_TRUE(Quiet->GetText().IsEmpty());
}

TEST(WidgetTest, WidgetsSurviveHandlersThatDropTheirLastOwner)
{
	bool bBoxAliveInHandler = false;
	TWeakPtr<SEditableTextBox> WatchBox;
	TSharedPtr<SEditableTextBox> Box;
	SAssignNew(Box, SEditableTextBox).OnTextCommitted(FOnTextCommitted::CreateLambda([&](const FText&, ETextCommit::Type) {
		Box.Reset();
		bBoxAliveInHandler = WatchBox.IsValid();
	}));
	WatchBox = Box;
	FWidgetInspection::CommitText(*Box, ETextCommit::Default);
	EXPECT_TRUE(bBoxAliveInHandler);
	EXPECT_FALSE(WatchBox.IsValid()); // released once the commit is over

	bool bButtonAliveInHandler = false;
	TWeakPtr<SButton> WatchButton;
	TSharedPtr<SButton> Button;
	SAssignNew(Button, SButton).OnClicked(FOnClicked::CreateLambda([&] {
		Button.Reset();
		bButtonAliveInHandler = WatchButton.IsValid();
		return FReply::Handled();
	}));
	WatchButton = Button;
	EXPECT_TRUE(FWidgetInspection::Click(*WatchButton.Pin()).IsEventHandled());
	EXPECT_TRUE(bButtonAliveInHandler);
	EXPECT_FALSE(WatchButton.IsValid());
}

TEST(WidgetTest, AttributesAndOptionalSizes)
{
	const TAttribute<FText> Unset;
	EXPECT_FALSE(Unset.IsSet());
	EXPECT_TRUE(Unset.Get().IsEmpty());
	EXPECT_EQ(StandInText::Localized(Unset.Get(Plain("fallback"))), StandInText::Localized(Plain("fallback")));
	TAttribute<FOptionalSize> Width = 250; // a plain value makes a set attribute
	EXPECT_TRUE(Width.IsSet());
	EXPECT_EQ(Width.Get().Get(), 250.0f);
	Width.Set(FOptionalSize());
	EXPECT_TRUE(Width.IsSet());
	EXPECT_FALSE(Width.Get().IsSet());
	EXPECT_EQ(Width.Get().Get(), -1.0f);
	EXPECT_TRUE(FOptionalSize(0.0f).IsSet());
	EXPECT_EQ(FOptionalSize(3.0f), FOptionalSize(3.0f));
}
