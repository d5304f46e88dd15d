// The Core API the plug-in uses, as the engine's API reference gives it: each check names the page
// it was written from.

#include "CoreMinimal.h"
#include "Containers/StringView.h"
#include "Misc/Timespan.h"
#include "Async/TaskGraphInterfaces.h"
#include "Containers/ArrayView.h"
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"

#include <gtest/gtest.h>

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

namespace
{
	struct FShared : TSharedFromThis<FShared, ESPMode::ThreadSafe>
	{};
}

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/FString
// (FString holds TCHAR text; TCHAR is 16-bit in the engine's own Linux build, so TEXT literals are too)
static_assert(sizeof(TCHAR) == 2 && std::is_same_v<decltype(TEXT("x")), const TCHAR (&)[2]>);

// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Math/TTransform/GetTranslation?application_version=5.1
// (the parts come by value; taking the address of one is refused, Tests/MustNotCompile)
static_assert(std::is_same_v<decltype(std::declval<const FTransform&>().GetTranslation()), FVector>);
static_assert(std::is_same_v<decltype(std::declval<const FTransform&>().GetRotation()), FQuat>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Misc/FScopeLock?application_version=5.3
// (FScopeLock(FCriticalSection* InSynchObject): a pointer, not a reference)
static_assert(std::is_constructible_v<FScopeLock, FCriticalSection*> && !std::is_constructible_v<FScopeLock, FCriticalSection&>);
static_assert(!std::is_copy_constructible_v<FCriticalSection>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/TIsTArrayView?application_version=5.0
// (Containers/ArrayView.h; a view of const elements made from an array, and its count as int32)
static_assert(std::is_constructible_v<TConstArrayView<uint8>, const TArray<uint8>&> && !std::is_constructible_v<TArrayView<uint8>, const TArray<uint8>&>);
static_assert(std::is_same_v<decltype(std::declval<TConstArrayView<uint8>>().Num()), int32>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Async/ENamedThreads__GetThreadIndex?application_version=5.0
// (ENamedThreads is declared in Async/TaskGraphInterfaces.h)
static_assert(std::is_enum_v<ENamedThreads::Type>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TArray/Num
static_assert(std::is_same_v<decltype(&TArray<int>::Num), int32 (TArray<int>::*)() const>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TArray/Add
static_assert(std::is_same_v<decltype(std::declval<TArray<int>&>().Add(1)), int32>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TArray/Last
static_assert(std::is_same_v<decltype(std::declval<TArray<int>&>().Last()), int&>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TArray/RemoveAt
// (5.0 still takes the count and bAllowShrinking as an int32 and a bool)
static_assert(std::is_same_v<decltype(std::declval<TArray<int>&>().RemoveAt(0, 1, true)), void>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TArray/IndexOfByPredicate
static_assert(std::is_same_v<decltype(std::declval<const TArray<int>&>().IndexOfByPredicate([](int) { return true; })), int32>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TArray/SetNumZeroed
static_assert(std::is_same_v<decltype(std::declval<TArray<int>&>().SetNumZeroed(1)), void>);
// The engine's TArray has none of the standard containers' members.
template <typename T>
concept HasStdMembers = requires(T Array)
{
	Array.size();
	Array.push_back(0);
};
static_assert(!HasStdMembers<TArray<int>>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TSet/Contains
static_assert(std::is_same_v<decltype(std::declval<const TSet<int>&>().Contains(1)), bool>);

// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TWeakPtr/Pin
static_assert(std::is_same_v<decltype(std::declval<const TWeakPtr<int>&>().Pin()), TSharedPtr<int, ESPMode::ThreadSafe>>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TSharedRef/__ctor
// ("TSharedRef has no default constructor as it does not support empty references"; later versions
// added one that makes a default object, 5.0 has none)
static_assert(!std::is_default_constructible_v<TSharedRef<int>>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Templates/TSharedRef/ToSharedPtr?application_version=5.2
// (MakeShared, in the same header, returns a shared reference; no page of its own was found)
static_assert(std::is_same_v<decltype(MakeShared<int>(1)), TSharedRef<int, ESPMode::ThreadSafe>>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TWeakPtr
// (the pointers' mode argument; ThreadSafe is the default mode since 5.0)
static_assert(std::is_same_v<TSharedPtr<int>, TSharedPtr<int, ESPMode::ThreadSafe>>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/TSharedFromThis/AsShared
static_assert(std::is_same_v<decltype(std::declval<FShared&>().AsShared()), TSharedRef<FShared, ESPMode::ThreadSafe>>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Templates/TSharedFromThis/DoesSharedInstanceExist?application_version=5.0
static_assert(std::is_same_v<decltype(&FShared::DoesSharedInstanceExist), bool (TSharedFromThis<FShared, ESPMode::ThreadSafe>::*)() const>);

// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/FString/Len?application_version=5.1
static_assert(std::is_same_v<decltype(&FString::Len), int32 (FString::*)() const>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/FString?application_version=5.3 (operator*)
static_assert(std::is_same_v<decltype(*std::declval<const FString&>()), const TCHAR*>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/FString?application_version=5.3 (constructors)
static_assert(std::is_constructible_v<FString, int32,
				  const TCHAR*> && std::is_constructible_v<FString, const TCHAR*> && std::is_constructible_v<FString, const ANSICHAR*>);
// Standard strings and UTF-8 are the host's (StandIn/TextConversion.h), not FString's.
template <typename T>
concept HasHostTextMembers = requires(const T Text)
{
	Text.ToUtf8();
}
|| requires(const T Text) { Text.View(); }
|| requires { T::FromUtf8(""); };
static_assert(!HasHostTextMembers<FString>);
static_assert(!std::is_constructible_v<FString,
				  std::string> && !std::is_constructible_v<FString, std::u16string> && !std::is_constructible_v<FString, std::u16string_view>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/FString/ParseIntoArray/1?application_version=5.1
// (the 5.0 overview lists the same two overloads; this one is the single-delimiter one)
static_assert(std::is_same_v<decltype(&FString::ParseIntoArray), int32 (FString::*)(TArray<FString>&, const TCHAR*, bool) const>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/FString/Append?application_version=5.0
static_assert(std::is_same_v<decltype(std::declval<FString&>().Append(TEXT("ab"), 1)), FString&>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/FString/AppendChar?application_version=5.3
static_assert(std::is_same_v<decltype(std::declval<FString&>().AppendChar(TEXT('a'))), FString&>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/FString/Printf?application_version=5.2
static_assert(std::is_same_v<decltype(FString::Printf(TEXT("%d"), 1)), FString>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/FText/IdenticalTo
// (texts compare through IdenticalTo or EqualTo, not ==; NSLOCTEXT, not a public constructor, gives
// one its namespace and key)
static_assert(!std::equality_comparable<FText> && !std::is_constructible_v<FText, FString, FString, FString>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Misc/FTimespan/GetTicks?application_version=5.4
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Misc/FTimespan/GetTotalMilliseconds?application_version=5.0
// (the ticks are read through GetTicks; the engine has no public member for them)
static_assert(std::is_same_v<decltype(&FTimespan::GetTicks), int64 (FTimespan::*)() const>);
static_assert(std::is_same_v<decltype(&FTimespan::GetTotalMilliseconds), double (FTimespan::*)() const>);
template <typename T>
concept HasPublicTicks = requires(T Span)
{
	Span.Ticks;
};
static_assert(!HasPublicTicks<FTimespan>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/FName/__ctor
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/EFindName
static_assert(std::is_constructible_v<FName, const TCHAR*, EFindName>);
// The NAME_INDEX page (5.5; no 5.0 page found) names GetTypeHash(FName) as the way to hash a name.
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/UObject/NAME_INDEX?application_version=5.5
static_assert(std::is_same_v<decltype(GetTypeHash(std::declval<FName>())), uint32>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/FName/ToString
static_assert(std::is_same_v<decltype(std::declval<const FName&>().ToString()), FString>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/TStringView/FindChar?application_version=5.4
static_assert(std::is_same_v<decltype(std::declval<const FStringView&>().FindChar(TEXT(','), std::declval<int32&>())), bool>);

// The frame types the timecode conversion makes (Misc/FrameNumber.h, Misc/FrameTime.h, Misc/FrameRate.h):
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/FFrameNumber
static_assert(std::is_same_v<decltype(FFrameNumber::Value), int32>);
static_assert(std::is_convertible_v<int32, FFrameNumber> && !std::is_convertible_v<float, FFrameNumber>, "implicit from signed integers only");
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/FFrameTime
static_assert(std::is_same_v<decltype(FFrameTime::FrameNumber), FFrameNumber>);
static_assert(std::is_convertible_v<int32, FFrameTime> && std::is_constructible_v<FFrameTime, FFrameNumber, float>);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Misc/FFrameTime/GetFrame?application_version=5.1
static_assert(std::is_same_v<decltype(&FFrameTime::GetFrame), FFrameNumber (FFrameTime::*)() const>);
// https://dev.epicgames.com/documentation/en-us/unreal-engine/API/Runtime/Core/FFrameRate/__ctor
static_assert(std::is_constructible_v<FFrameRate, uint32, uint32>);

// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/Containers/FString/Equals?application_version=5.3
// (ESearchCase: CaseSensitive = 0, IgnoreCase = 1, as the 5.0 Python page of SearchCase lists them)
static_assert(std::is_same_v<decltype(std::declval<const FString&>().Equals(std::declval<const FString&>(), ESearchCase::CaseSensitive)), bool>);
static_assert(ESearchCase::CaseSensitive == 0 && ESearchCase::IgnoreCase == 1);
// https://dev.epicgames.com/documentation/unreal-engine/API/Runtime/Core/UObject/FNameDebugVisualizer/MaxLength?application_version=5.5
// (a name takes at most NAME_SIZE characters with its terminating zero)
static_assert(NAME_SIZE == 1024);

TEST(CoreConformance, DefaultsAndFormatsAreTheEngines)
{
	// A qualified frame time counts at 24/1 until told otherwise:
	// https://dev.epicgames.com/documentation/en-us/unreal-engine/python-api/class/LiveLinkLensFrameData?application_version=5.0
	// lists meta_data's scene time as [[0], [24, 1], 0.0].
	const FQualifiedFrameTime Time;
	EXPECT_EQ(Time.Rate.Numerator, 24);
	EXPECT_EQ(Time.Rate.Denominator, 1);
	EXPECT_EQ(Time.Time.FrameNumber.Value, 0);
	// Equals says which comparison it means.
	EXPECT_TRUE(FString(TEXT("CamA")).Equals(FString(TEXT("CamA")), ESearchCase::CaseSensitive));
	EXPECT_FALSE(FString(TEXT("CamA")).Equals(FString(TEXT("cama")), ESearchCase::CaseSensitive));
	EXPECT_TRUE(FString(TEXT("CamA")).Equals(FString(TEXT("cama")), ESearchCase::IgnoreCase));
	EXPECT_FALSE(FString(TEXT("CamA")).Equals(FString(TEXT("CamB")), ESearchCase::IgnoreCase));

	// A frame rate alone counts 60000 frames every 1000 seconds (the FFrameRate page above).
	const FFrameRate Rate;
	EXPECT_EQ(Rate.Numerator, 60000);
	EXPECT_EQ(Rate.Denominator, 1000);

	// UE_LOG formats go through Printf: %s takes TCHAR text, the numbers their usual forms.
	EXPECT_EQ(FString::Printf(TEXT("%s got %d of %u, %.2f%%"), TEXT("KESTO"), -3, 7u, 1.5), FString(TEXT("KESTO got -3 of 7, 1.50%")));
	EXPECT_EQ(FString::Printf(TEXT("[%5s|%-3d]"), TEXT("ab"), 4), FString(TEXT("[   ab|4  ]")));
	// A sender's text is an argument, never a format: its percent signs stay as they are.
	EXPECT_EQ(FString::Printf(TEXT("TC %s"), TEXT("10:%s:%n")), FString(TEXT("TC 10:%s:%n")));

	// UTF-8 in and out, as the engine's conversion macros do it.
	EXPECT_EQ(FString(UTF8_TO_TCHAR("caf\xC3\xA9")), FString(TEXT("caf\u00e9")));
	EXPECT_STREQ(TCHAR_TO_UTF8(TEXT("caf\u00e9")), "caf\xC3\xA9");
}

TEST(CoreConformance, SharedFromThisFindsItsOwnerWhateverMadeIt)
{
	// The trap this guards: an object made by the engine's MakeShared must reach itself.
	const TSharedRef<FShared> Made = MakeShared<FShared>();
	EXPECT_TRUE(Made->DoesSharedInstanceExist());
	EXPECT_EQ(&Made->AsShared().Get(), &Made.Get());
	const TSharedPtr<FShared> Adopted(new FShared);
	EXPECT_TRUE(Adopted->DoesSharedInstanceExist());
	const TWeakPtr<FShared> Weak = Adopted;
	EXPECT_EQ(Weak.Pin().Get(), Adopted.Get());

	FShared Unowned;
	EXPECT_FALSE(Unowned.DoesSharedInstanceExist());
}
