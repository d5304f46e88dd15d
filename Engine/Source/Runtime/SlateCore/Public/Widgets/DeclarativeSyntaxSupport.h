#pragma once
// The toolkit's declarative syntax:
//
//   class SMyWidget : public SCompoundWidget
//   {
//   public:
//       SLATE_BEGIN_ARGS(SMyWidget) {}
//           SLATE_ARGUMENT(int32, Count)             // .Count(3)          -> _Count
//           SLATE_ATTRIBUTE(FText, Label)            // .Label(Text)       -> _Label (a TAttribute)
//           SLATE_EVENT(FOnClicked, OnClicked)       // .OnClicked(Delegate) or .OnClicked(this, &SMe::Handler)
//           SLATE_DEFAULT_SLOT(FArguments, Content)  // [ Widget ] or .Content() [ Widget ]
//       SLATE_END_ARGS()
//       void Construct(const FArguments& InArgs);
//   };
//
//   TSharedRef<SMyWidget> Widget = SNew(SMyWidget).Count(3) [ SNew(STextBlock) ];
//   SAssignNew(Member, SMyWidget) ...                // also records the widget in Member
//
// SNew makes the widget in a shared pointer first and then calls its Construct with the
// arguments, so Construct may bind handlers to the widget itself: an event set with
// (this, &SMe::Handler) holds the widget weakly (the delegate's CreateSP) and does nothing once
// the widget is gone. Panels take slots with +, e.g. SNew(SVerticalBox) + SVerticalBox::Slot() [ ... ].

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Delegates/Delegate.h"
#include "Misc/Attribute.h"
#include "Templates/SharedPointer.h"
#include "Templates/UnrealTemplate.h"
#include "Widgets/SNullWidget.h"
#include "Widgets/SWidget.h"

// The settings every widget's arguments share (none that this stand-in acts on).
struct FSlateBaseNamedArgs
{};

template <typename InWidgetType>
struct TSlateBaseNamedArgs : public FSlateBaseNamedArgs
{
	typedef InWidgetType WidgetType;
	typedef typename WidgetType::FArguments WidgetArgsType;
};

// A widget reference that is never null: the null widget until something is put in.
struct TAlwaysValidWidget
{
	TAlwaysValidWidget() : Widget(SNullWidget::NullWidget) {}

	TSharedRef<SWidget> Widget;
};

// What a named slot's setter returns, so that  .Content() [ Widget ]  fills the slot.
template <class DeclarationType>
struct NamedSlotProperty
{
	NamedSlotProperty(DeclarationType& InOwnerDeclaration, TAlwaysValidWidget& ContentToSet) : OwnerDeclaration(InOwnerDeclaration), SlotContent(ContentToSet)
	{}

	DeclarationType& operator[](const TSharedRef<SWidget>& InChild)
	{
		SlotContent.Widget = InChild;
		return OwnerDeclaration;
	}

	DeclarationType& OwnerDeclaration;
	TAlwaysValidWidget& SlotContent;
};

#define SLATE_BEGIN_ARGS(InWidgetType)                                                                                                                         \
public:                                                                                                                                                        \
	struct FArguments : public TSlateBaseNamedArgs<InWidgetType>                                                                                               \
	{                                                                                                                                                          \
		typedef FArguments WidgetArgsType;                                                                                                                     \
		FArguments()

#define SLATE_END_ARGS()                                                                                                                                       \
	}                                                                                                                                                          \
	;

#define SLATE_ARGUMENT(ArgType, ArgName)                                                                                                                       \
	ArgType _##ArgName;                                                                                                                                        \
	WidgetArgsType& ArgName(ArgType InArg)                                                                                                                     \
	{                                                                                                                                                          \
		_##ArgName = InArg;                                                                                                                                    \
		return static_cast<WidgetArgsType&>(*this);                                                                                                            \
	}

#define SLATE_ATTRIBUTE(AttrType, AttrName)                                                                                                                    \
	TAttribute<AttrType> _##AttrName;                                                                                                                          \
	WidgetArgsType& AttrName(const TAttribute<AttrType>& InAttribute)                                                                                          \
	{                                                                                                                                                          \
		_##AttrName = InAttribute;                                                                                                                             \
		return static_cast<WidgetArgsType&>(*this);                                                                                                            \
	}

// The handler setters: a delegate as it is, or a method of a shared-pointer-owned object (the
// widget under construction, as a rule), which the delegate then holds weakly.
#define SLATE_EVENT(DelegateName, EventName)                                                                                                                   \
	WidgetArgsType& EventName(const DelegateName& InDelegate)                                                                                                  \
	{                                                                                                                                                          \
		_##EventName = InDelegate;                                                                                                                             \
		return static_cast<WidgetArgsType&>(*this);                                                                                                            \
	}                                                                                                                                                          \
	template <class UserClass, typename... VarTypes>                                                                                                           \
	WidgetArgsType& EventName(UserClass* InUserObject, typename DelegateName::template TMethodPtr<UserClass, VarTypes...> InFunc, VarTypes... Vars)            \
	{                                                                                                                                                          \
		_##EventName = DelegateName::CreateSP(InUserObject, InFunc, Vars...);                                                                                  \
		return static_cast<WidgetArgsType&>(*this);                                                                                                            \
	}                                                                                                                                                          \
	template <class UserClass, typename... VarTypes>                                                                                                           \
	WidgetArgsType& EventName(const UserClass* InUserObject, typename DelegateName::template TConstMethodPtr<UserClass, VarTypes...> InFunc, VarTypes... Vars) \
	{                                                                                                                                                          \
		_##EventName = DelegateName::CreateSP(InUserObject, InFunc, Vars...);                                                                                  \
		return static_cast<WidgetArgsType&>(*this);                                                                                                            \
	}                                                                                                                                                          \
	DelegateName _##EventName;

#define SLATE_NAMED_SLOT(DeclarationType, SlotName)                                                                                                            \
	NamedSlotProperty<DeclarationType> SlotName() { return NamedSlotProperty<DeclarationType>(*this, _##SlotName); }                                           \
	TAlwaysValidWidget _##SlotName;

#define SLATE_DEFAULT_SLOT(DeclarationType, SlotName)                                                                                                          \
	SLATE_NAMED_SLOT(DeclarationType, SlotName)                                                                                                                \
	DeclarationType& operator[](const TSharedRef<SWidget>& InChild)                                                                                            \
	{                                                                                                                                                          \
		_##SlotName.Widget = InChild;                                                                                                                          \
		return static_cast<DeclarationType&>(*this);                                                                                                           \
	}

// The slots of a panel:  SNew(SVerticalBox) + SVerticalBox::Slot() [ ... ] + SVerticalBox::Slot() [ ... ]
#define SLATE_SLOT_ARGUMENT(DeclarationType, SlotName)                                                                                                         \
	TArray<typename DeclarationType::FSlotArguments> _##SlotName;                                                                                              \
	WidgetArgsType& operator+(typename DeclarationType::FSlotArguments& SlotToAdd)                                                                             \
	{                                                                                                                                                          \
		_##SlotName.Add(MoveTemp(SlotToAdd));                                                                                                                  \
		return static_cast<WidgetArgsType&>(*this);                                                                                                            \
	}                                                                                                                                                          \
	WidgetArgsType& operator+(typename DeclarationType::FSlotArguments&& SlotToAdd)                                                                            \
	{                                                                                                                                                          \
		_##SlotName.Add(MoveTemp(SlotToAdd));                                                                                                                  \
		return static_cast<WidgetArgsType&>(*this);                                                                                                            \
	}

namespace RequiredArgs
{
	// The arguments a widget's Construct takes besides its FArguments: none, for every widget here.
	struct T0RequiredArgs
	{
		T0RequiredArgs() {}

		template <class WidgetType>
		void CallConstruct(WidgetType* OnWidget, const typename WidgetType::FArguments& WithNamedArgs) const
		{
			OnWidget->Construct(WithNamedArgs);
		}
	};

	inline T0RequiredArgs MakeRequiredArgs() { return T0RequiredArgs(); }
}

// SNew and SAssignNew take the widget type and then its required arguments, which may be none.
// Without C++20's __VA_OPT__ an empty "..." is not portable, so the macros take everything as
// "..." and split it here: the first item is the type, what follows ends with a marker.
namespace StandInSlate
{
	struct FEndOfRequiredArgs
	{};
	inline RequiredArgs::T0RequiredArgs MakeRequiredArgs(FEndOfRequiredArgs) { return RequiredArgs::MakeRequiredArgs(); }
}
#define STANDIN_SLATE_WIDGET_TYPE(...) STANDIN_SLATE_WIDGET_TYPE_(__VA_ARGS__, )
#define STANDIN_SLATE_WIDGET_TYPE_(WidgetType, ...) WidgetType
#define STANDIN_SLATE_REQUIRED_ARGS(...) STANDIN_SLATE_REQUIRED_ARGS_(__VA_ARGS__, )
#define STANDIN_SLATE_REQUIRED_ARGS_(WidgetType, ...) StandInSlate::MakeRequiredArgs(__VA_ARGS__ StandInSlate::FEndOfRequiredArgs())

// Makes the widget, lets SAssignNew record it, and constructs it from the arguments that follow <<=.
template <class WidgetType, typename RequiredArgsPayloadType>
struct TSlateDecl
{
	TSlateDecl(const ANSICHAR* InType, const ANSICHAR* InFile, int32 OnLine, RequiredArgsPayloadType&& InRequiredArgs)
		: _RequiredArgs(InRequiredArgs), _Widget(MakeShared<WidgetType>())
	{
		(void)InType;
		(void)InFile;
		(void)OnLine;
	}

	template <class ExposeAsWidgetType>
	TSlateDecl&& Expose(TSharedPtr<ExposeAsWidgetType>& OutVarToInit)
	{
		OutVarToInit = _Widget;
		return MoveTemp(*this);
	}
	template <class ExposeAsWidgetType>
	TSlateDecl&& Expose(TSharedRef<ExposeAsWidgetType>& OutVarToInit)
	{
		OutVarToInit = _Widget.ToSharedRef();
		return MoveTemp(*this);
	}
	template <class ExposeAsWidgetType>
	TSlateDecl&& Expose(TWeakPtr<ExposeAsWidgetType>& OutVarToInit)
	{
		OutVarToInit = _Widget;
		return MoveTemp(*this);
	}

	TSharedRef<WidgetType> operator<<=(const typename WidgetType::FArguments& InArgs)
	{
		_RequiredArgs.CallConstruct(_Widget.Get(), InArgs);
		return _Widget.ToSharedRef();
	}

	RequiredArgsPayloadType& _RequiredArgs;
	TSharedPtr<WidgetType> _Widget;
};

template <typename WidgetType, typename RequiredArgsPayloadType>
TSlateDecl<WidgetType, RequiredArgsPayloadType> MakeTDecl(
	const ANSICHAR* InType, const ANSICHAR* InFile, int32 OnLine, RequiredArgsPayloadType&& InRequiredArgs)
{
	return TSlateDecl<WidgetType, RequiredArgsPayloadType>(InType, InFile, OnLine, Forward<RequiredArgsPayloadType>(InRequiredArgs));
}

#define SNew(...)                                                                                                                                              \
	MakeTDecl<STANDIN_SLATE_WIDGET_TYPE(__VA_ARGS__)>(STANDIN_SLATE_STRINGIFY(STANDIN_SLATE_WIDGET_TYPE(__VA_ARGS__)), __FILE__, __LINE__,                     \
		STANDIN_SLATE_REQUIRED_ARGS(__VA_ARGS__)) <<= typename STANDIN_SLATE_WIDGET_TYPE(__VA_ARGS__)::FArguments()

#define SAssignNew(ExposeAs, ...)                                                                                                                              \
	MakeTDecl<STANDIN_SLATE_WIDGET_TYPE(__VA_ARGS__)>(                                                                                                         \
		STANDIN_SLATE_STRINGIFY(STANDIN_SLATE_WIDGET_TYPE(__VA_ARGS__)), __FILE__, __LINE__, STANDIN_SLATE_REQUIRED_ARGS(__VA_ARGS__))                         \
		.Expose(ExposeAs) <<= typename STANDIN_SLATE_WIDGET_TYPE(__VA_ARGS__)::FArguments()
#define STANDIN_SLATE_STRINGIFY(Text) STANDIN_SLATE_STRINGIFY_(Text)
#define STANDIN_SLATE_STRINGIFY_(Text) #Text
