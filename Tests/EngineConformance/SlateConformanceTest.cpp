// The Slate, SlateCore and delegate API the creation panel uses, as the engine's API reference
// gives it: each check names the page it was written from (the 5.0 page where the reference has
// one; where it says "later page", only a later version's page was found). SProbePanel declares
// its arguments and layout the way the panel does, so the macro-made members are checked too.

#include "Delegates/Delegate.h"
#include "Framework/SlateDelegates.h"
#include "Input/Reply.h"
#include "Misc/Attribute.h"
#include "Types/SlateEnums.h"
#include "Types/SlateStructs.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SCompoundWidget.h"
#include "Widgets/SWidget.h"
#include "Widgets/Text/STextBlock.h"

#include <gtest/gtest.h>

#include <concepts>
#include <type_traits>
#include <utility>

namespace
{
	class SProbePanel : public SCompoundWidget
	{
	public:
		DECLARE_DELEGATE_OneParam(FOnAccepted, int32);

		SLATE_BEGIN_ARGS(SProbePanel) {}
		SLATE_EVENT(FOnAccepted, OnAccepted)
		SLATE_END_ARGS()

		void Construct(const FArguments& InArgs)
		{
			OnAccepted = InArgs._OnAccepted;
			ChildSlot[SNew(SButton).OnClicked(this, &SProbePanel::HandleClicked)];
		}
		FReply HandleClicked() { return FReply::Handled(); }
		void HandleCommitted(const FText&, ETextCommit::Type) {}

		FOnAccepted OnAccepted;

		// ChildSlot is protected: its type is checked from inside.
		static constexpr bool bChildSlotIsTheOneChildSlot = std::is_same_v<decltype(ChildSlot), SCompoundWidget::FCompoundWidgetOneChildSlot>;
		static constexpr bool bChildSlotTakesAWidget = requires(FCompoundWidgetOneChildSlot & Slot, TSharedRef<SWidget> Widget) { Slot[Widget]; };
	};

	using FVSlotArguments = SVerticalBox::FSlot::FSlotArguments;
	using FHSlotArguments = SHorizontalBox::FSlot::FSlotArguments;
}

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/SWidget
static_assert(std::is_base_of_v<TSharedFromThis<SWidget>, SWidget> && std::has_virtual_destructor_v<SWidget> && !std::is_copy_constructible_v<SWidget>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/SlateCore/Widgets/SCompoundWidget/GetWidgetClass?application_version=5.0
static_assert(std::is_base_of_v<SWidget, SCompoundWidget> && !std::is_default_constructible_v<SCompoundWidget>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/SCompoundWidget/FCompoundWidgetOneChildSlot
// (ChildSlot [ Widget ] takes any widget; the engine's operator[] returns its slot type, not checked here)
static_assert(SProbePanel::bChildSlotIsTheOneChildSlot && SProbePanel::bChildSlotTakesAWidget);

// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Slate/Widgets/Input/SButton/FArguments?application_version=5.0
// (SLATE_BEGIN_ARGS: FArguments derives from TSlateBaseNamedArgs of the widget; WidgetArgsType is FArguments)
static_assert(
	std::is_base_of_v<TSlateBaseNamedArgs<SProbePanel>,
		SProbePanel::
			FArguments> && std::is_base_of_v<FSlateBaseNamedArgs, SProbePanel::FArguments> && std::is_same_v<SProbePanel::FArguments::WidgetArgsType, SProbePanel::FArguments> && std::is_default_constructible_v<SProbePanel::FArguments>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Developer/ToolWidgets/SPrimaryButton/FArguments/OnClicked?application_version=5.0
// (SLATE_EVENT: WidgetArgsType& Event(const Delegate&), stored in _Event)
static_assert(std::is_same_v<decltype(SProbePanel::FArguments::_OnAccepted),
				  SProbePanel::FOnAccepted> && requires(SProbePanel::FArguments Args, const SProbePanel::FOnAccepted& Handler) {
	{
		Args.OnAccepted(Handler)
		} -> std::same_as<SProbePanel::FArguments&>;
});
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Slate/Widgets/Input/SButton/FArguments?application_version=5.0
// (SLATE_EVENT also binds (UserObject, &Class::Method) of a shared-pointer-owned object, through CreateSP)
static_assert(requires(SButton::FArguments Args, SProbePanel* Panel) {
	{
		Args.OnClicked(Panel, &SProbePanel::HandleClicked)
		} -> std::same_as<SButton::FArguments&>;
});

// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/SlateCore/Widgets/TSlateDecl?application_version=5.1 (later page)
// (SNew(Type) ... is a TSharedRef to the new widget)
static_assert(std::is_same_v<decltype(SNew(SProbePanel)), TSharedRef<SProbePanel>>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/SlateCore/Widgets/TSlateDecl/Expose/1?application_version=5.3 (later page)
// (SAssignNew(Var, Type): Expose records the widget in a TSharedPtr, TSharedRef or TWeakPtr)
static_assert(requires(TWeakPtr<SEditableTextBox> Weak, TSharedPtr<SEditableTextBox> Shared) {
	{
		SAssignNew(Weak, SEditableTextBox)
		} -> std::same_as<TSharedRef<SEditableTextBox>>;
	{
		SAssignNew(Shared, SEditableTextBox)
		} -> std::same_as<TSharedRef<SEditableTextBox>>;
});
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/TSlateDecl
static_assert(std::is_same_v<decltype(&TSlateDecl<SBox, RequiredArgs::T0RequiredArgs>::operator<<=),
	TSharedRef<SBox> (TSlateDecl<SBox, RequiredArgs::T0RequiredArgs>::*)(const SBox::FArguments&)>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Slate/SBox/FArguments
static_assert(std::is_same_v<decltype(&SBox::FArguments::WidthOverride), SBox::FArguments& (SBox::FArguments::*)(const TAttribute<FOptionalSize>&)>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Slate/SBox/FArguments
// (SLATE_DEFAULT_SLOT: Content() and operator[] fill the same slot)
static_assert(std::is_same_v<decltype(&SBox::FArguments::operator[]),
				  SBox::FArguments& (SBox::FArguments::*)(const TSharedRef<
					  SWidget>&)> && std::is_same_v<decltype(&SBox::FArguments::Content), NamedSlotProperty<SBox::FArguments> (SBox::FArguments::*)()>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/NamedSlotProperty
static_assert(std::is_same_v<decltype(&NamedSlotProperty<SBox::FArguments>::operator[]),
	SBox::FArguments& (NamedSlotProperty<SBox::FArguments>::*)(const TSharedRef<SWidget>&)>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/TAlwaysValidWidget
static_assert(std::is_same_v<decltype(TAlwaysValidWidget::Widget), TSharedRef<SWidget>>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/FOptionalSize/__ctor
static_assert(std::is_convertible_v<float, FOptionalSize> && std::is_default_constructible_v<FOptionalSize>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/FOptionalSize
static_assert(std::is_same_v<decltype(&FOptionalSize::IsSet),
				  bool (FOptionalSize::*)() const> && std::is_same_v<decltype(&FOptionalSize::Get), float (FOptionalSize::*)() const>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/SVerticalBox
static_assert(std::is_base_of_v<SBoxPanel, SVerticalBox> && std::is_base_of_v<SPanel, SBoxPanel> && std::is_base_of_v<SBoxPanel, SHorizontalBox>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/SlateCore/Widgets/SVerticalBox?application_version=5.3 (later page)
static_assert(std::is_same_v<decltype(&SVerticalBox::Slot), FVSlotArguments (*)()>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/SlateCore/Widgets/SHorizontalBox/Slot?application_version=5.5 (later page)
static_assert(std::is_same_v<decltype(&SHorizontalBox::Slot), FHSlotArguments (*)()>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/SlateCore/Widgets/SVerticalBox/FSlot/FSlotArguments?application_version=5.3 (later page)
static_assert(
	std::is_same_v<decltype(&FVSlotArguments::AutoHeight),
		FVSlotArguments& (
			FVSlotArguments::*)()> && std::is_same_v<decltype(&FVSlotArguments::FillHeight), FVSlotArguments& (FVSlotArguments::*)(TAttribute<float>)>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/SHorizontalBox/FSlot/FSlotArguments
static_assert(
	std::is_same_v<decltype(&FHSlotArguments::AutoWidth),
		FHSlotArguments& (
			FHSlotArguments::*)()> && std::is_same_v<decltype(&FHSlotArguments::FillWidth), FHSlotArguments& (FHSlotArguments::*)(TAttribute<float>)>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/SlateCore/Layout/TAlignmentWidgetSlotMixin/FSlotArgumentsMixin/HAlign?application_version=5.5 (later page;
// the 5.0 page of TAlignmentSingleWidgetSlotMixin::FSlotArgumentsMixin::HAlign has the same form)
static_assert(
	std::is_same_v<decltype(&TAlignmentWidgetSlotMixin<SVerticalBox::FSlot>::FSlotArgumentsMixin::HAlign),
		FVSlotArguments& (TAlignmentWidgetSlotMixin<SVerticalBox::FSlot>::
				FSlotArgumentsMixin::*)(EHorizontalAlignment)> && std::is_same_v<decltype(std::declval<FHSlotArguments&>().HAlign(HAlign_Left)), FHSlotArguments&>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/TSlotBase/FSlotArguments/op_subscript
static_assert(
	std::is_same_v<decltype(std::declval<FVSlotArguments&>()[std::declval<TSharedRef<SWidget>>()]),
		FVSlotArguments&> && std::is_same_v<decltype(std::declval<FHSlotArguments&>()[std::declval<const TSharedRef<SWidget>&>()]), FHSlotArguments&>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/SlateCore/Widgets/SVerticalBox/FArguments?application_version=5.3 (later page)
static_assert(
	std::is_same_v<decltype(SVerticalBox::FArguments::_Slots),
		TArray<
			FVSlotArguments>> && std::is_same_v<decltype(std::declval<SVerticalBox::FArguments&>() + std::declval<FVSlotArguments&>()), SVerticalBox::FArguments&> && std::is_same_v<decltype(std::declval<SVerticalBox::FArguments&>() + std::declval<FVSlotArguments>()), SVerticalBox::FArguments&>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/SHorizontalBox/FArguments
static_assert(
	std::is_same_v<decltype(SHorizontalBox::FArguments::_Slots),
		TArray<
			FHSlotArguments>> && std::is_same_v<decltype(std::declval<SHorizontalBox::FArguments&>() + std::declval<FHSlotArguments&>()), SHorizontalBox::FArguments&>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/EHorizontalAlignment
static_assert(HAlign_Fill == 0 && HAlign_Left == 1 && HAlign_Center == 2 && HAlign_Right == 3 && std::is_convertible_v<EHorizontalAlignment, int>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/EVerticalAlignment
static_assert(VAlign_Fill == 0 && VAlign_Top == 1 && VAlign_Center == 2 && VAlign_Bottom == 3 && std::is_convertible_v<EVerticalAlignment, int>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Slate/STextBlock
static_assert(std::is_base_of_v<SLeafWidget, STextBlock>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Slate/STextBlock/FArguments
static_assert(std::is_same_v<decltype(&STextBlock::FArguments::Text), STextBlock::FArguments& (STextBlock::FArguments::*)(const TAttribute<FText>&)>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Slate/SEditableTextBox
static_assert(std::is_base_of_v<SBorder, SEditableTextBox> && std::is_base_of_v<SCompoundWidget, SBorder>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Slate/Widgets/Input/SEditableTextBox/FArguments?application_version=5.0
static_assert(
	std::is_same_v<decltype(&SEditableTextBox::FArguments::Text),
		SEditableTextBox::FArguments& (SEditableTextBox::FArguments::*)(const TAttribute<
			FText>&)> && std::is_same_v<decltype(SEditableTextBox::FArguments::_OnTextCommitted), FOnTextCommitted> && requires(SEditableTextBox::FArguments Args, const FOnTextCommitted& Handler, SProbePanel* Panel) {
		{
			Args.OnTextCommitted(Handler)
			} -> std::same_as<SEditableTextBox::FArguments&>;
		{
			Args.OnTextCommitted(Panel, &SProbePanel::HandleCommitted)
			} -> std::same_as<SEditableTextBox::FArguments&>;
	});
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Slate/Widgets/Input/SEditableTextBox/GetText?application_version=5.3 (later page)
static_assert(std::is_same_v<decltype(&SEditableTextBox::GetText), FText (SEditableTextBox::*)() const>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Slate/SEditableTextBox
// (SetText as the class page lists it; no page of its own was found)
static_assert(std::is_same_v<decltype(&SEditableTextBox::SetText), void (SEditableTextBox::*)(const TAttribute<FText>&)>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Slate/SButton/FArguments
static_assert(
	std::is_base_of_v<SBorder,
		SButton> && std::is_same_v<decltype(SButton::FArguments::_OnClicked), FOnClicked> && std::is_same_v<decltype(&SButton::FArguments::operator[]), SButton::FArguments& (SButton::FArguments::*)(const TSharedRef<SWidget>&)> && requires(SButton::FArguments Args, const FOnClicked& Handler) {
		{
			Args.OnClicked(Handler)
			} -> std::same_as<SButton::FArguments&>;
	});

// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/SlateCore/Input/FReply/Handled?application_version=5.3 (later page)
static_assert(std::is_same_v<decltype(&FReply::Handled), FReply (*)()> && std::is_same_v<decltype(&FReply::Unhandled), FReply (*)()>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/SlateCore/FReply
// (a reply is made only by Handled/Unhandled and copied: no default constructor)
static_assert(std::is_base_of_v<TReplyBase<FReply>, FReply> && !std::is_default_constructible_v<FReply> && std::is_copy_constructible_v<FReply>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/SlateCore/Input/FReplyBase/IsEventHandled?application_version=5.3 (later page)
static_assert(std::is_same_v<decltype(&FReplyBase::IsEventHandled), bool (FReplyBase::*)() const>);

// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Slate/Framework/FOnClicked?application_version=5.4 (later page)
static_assert(std::is_same_v<FOnClicked, TDelegate<FReply()>>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Slate/Framework/FOnTextCommitted?application_version=5.4 (later page)
static_assert(std::is_same_v<FOnTextCommitted, TDelegate<void(const FText&, ETextCommit::Type)>>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/python-api/class/TextCommit?application_version=5.0
// (the C++ enum is ETextCommit::Type in SlateCore's Types/SlateEnums.h)
static_assert(ETextCommit::Default == 0 && ETextCommit::OnEnter == 1 && ETextCommit::OnUserMovedFocus == 2 && ETextCommit::OnCleared == 3);

// https://dev.epicgames.com/documentation/zh-cn/unreal-engine/delegates-and-lambda-functions-in-unreal-engine
// (DECLARE_DELEGATE_OneParam(Name, Param1Type): void Function(Param1))
static_assert(std::is_same_v<SProbePanel::FOnAccepted, TDelegate<void(int32)>>);
namespace
{
	DECLARE_DELEGATE_RetVal(int32, FProbeRetVal);
	DECLARE_DELEGATE_TwoParams(FProbeTwoParams, int32, const FText&);
}
// https://dev.epicgames.com/documentation/zh-cn/unreal-engine/delegates-and-lambda-functions-in-unreal-engine
// (DECLARE_DELEGATE_RetVal(RetValType, Name) and DECLARE_DELEGATE_TwoParams(Name, Param1Type, Param2Type))
static_assert(std::is_same_v<FProbeRetVal, TDelegate<int32()>> && std::is_same_v<FProbeTwoParams, TDelegate<void(int32, const FText&)>>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Delegates/TDelegateRegistr-/ExecuteIfBound?application_version=5.5 (later page)
// (a template that exists only for delegates returning void, so it is checked by its call, not its address)
static_assert(std::is_same_v<decltype(std::declval<const SProbePanel::FOnAccepted&>().ExecuteIfBound(int32(0))), bool>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/TDelegateRegistration_InRetValTy-/BindSP (later page)
// (a shared-pointer binding from a raw pointer to an object that knows its shared owner)
static_assert(std::is_same_v<decltype(FOnClicked::CreateSP(std::declval<SProbePanel*>(), &SProbePanel::HandleClicked)), FOnClicked>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TAttribute/__ctor
// (constructed implicitly from an initial value, so a setter taking an attribute takes the value)
static_assert(std::is_convertible_v<FText,
				  TAttribute<FText>> && std::is_convertible_v<int, TAttribute<FOptionalSize>> && std::is_convertible_v<float, TAttribute<float>>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TAttribute/Get
static_assert(std::is_same_v<decltype(std::declval<const TAttribute<FText>&>().Get()),
				  const FText&> && std::is_same_v<decltype(&TAttribute<FText>::IsSet), bool (TAttribute<FText>::*)() const>);

// The macros put together as the panel does: construction runs once the widget is owned, so an
// event bound with (this, &Method) reaches it, and an unset event stays unbound.
TEST(SlateConformanceTest, DeclaredPanelConstructsOwnedAndBindsItsEventsToItself)
{
	int32 Accepted = 0;
	const TSharedRef<SProbePanel> Panel = SNew(SProbePanel).OnAccepted(SProbePanel::FOnAccepted::CreateLambda([&Accepted](int32 Value) { Accepted = Value; }));
	EXPECT_TRUE(Panel->DoesSharedInstanceExist());
	ASSERT_TRUE(Panel->OnAccepted.IsBound());
	Panel->OnAccepted.Execute(3);
	EXPECT_EQ(Accepted, 3);
	EXPECT_FALSE((SNew(SProbePanel))->OnAccepted.IsBound());

	TWeakPtr<SEditableTextBox> Recorded;
	const TSharedRef<SEditableTextBox> Box = SAssignNew(Recorded, SEditableTextBox).Text(FText::FromString(FString("x")));
	EXPECT_EQ(Recorded.Pin().Get(), &Box.Get());
	EXPECT_EQ(Box->GetText().ToString(), FString("x"));
}
