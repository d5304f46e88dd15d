#pragma once
// Live Link's common types: subject names and keys, the base static and frame data every role
// extends, and the owning containers that carry one structure instance to the client.

#include "Misc/QualifiedFrameTime.h"
#include "Misc/Guid.h"
#include "Math/UnrealMath.h"
#include "HAL/PlatformTime.h"
#include "Speed/RecyclingAllocator.h"
#include "Containers/UnrealString.h"
#include "UObject/Object.h"

#include <type_traits>

// A subject's name: an FName that converts to and from FName freely.
struct FLiveLinkSubjectName
{
	FName Name;

	FLiveLinkSubjectName() = default;
	FLiveLinkSubjectName(FName InName) : Name(InName) {}
	bool IsNone() const { return Name.IsNone(); }
	FString ToString() const { return Name.ToString(); }
	operator FName&() { return Name; }
	operator const FName&() const { return Name; }
	bool operator==(const FLiveLinkSubjectName& Other) const { return Name == Other.Name; }
	bool operator==(const FName Other) const { return Name == Other; }
};

struct FLiveLinkSubjectKey
{
	FGuid Source;
	FLiveLinkSubjectName SubjectName;

	FLiveLinkSubjectKey() = default;
	FLiveLinkSubjectKey(FGuid InSource, FName InSubjectName) : Source(InSource), SubjectName(InSubjectName) {}
	bool operator==(const FLiveLinkSubjectKey& Other) const { return Source == Other.Source && SubjectName == Other.SubjectName; }
};

template <>
struct std::hash<FLiveLinkSubjectKey>
{
	std::size_t operator()(const FLiveLinkSubjectKey& Key) const noexcept
	{
		return std::hash<FGuid>()(Key.Source) ^ (std::hash<FName>()(Key.SubjectName.Name) * 0x9E3779B97F4A7C15ull);
	}
};

// ---- static data ----

struct FLiveLinkBaseStaticData
{
	static const UScriptStruct* StaticStruct();
	virtual ~FLiveLinkBaseStaticData() = default;
	TArray<FName> PropertyNames;
};

// ---- frame data ----

struct FLiveLinkWorldTime
{
	// Seconds on the platform clock when the frame was made, as the engine's frames default it.
	FLiveLinkWorldTime() : Time(FPlatformTime::Seconds()) {}
	explicit FLiveLinkWorldTime(const double InTime) : Time(InTime) {}
	FLiveLinkWorldTime(const double InTime, const double InOffset) : Time(InTime), Offset(InOffset) {}

	double GetOffset() const { return Offset; }
	double GetSourceTime() const { return Time; }
	double GetOffsettedTime() const { return Time + Offset; }

protected:
	double Time;
	double Offset = 0.0;
};

struct FLiveLinkMetaData
{
	FQualifiedFrameTime SceneTime;
};

struct FLiveLinkBaseFrameData
{
	static const UScriptStruct* StaticStruct();
	virtual ~FLiveLinkBaseFrameData() = default;
	VIRDA2_RECYCLED_ALLOCATION
	FLiveLinkWorldTime WorldTime;
	FLiveLinkMetaData MetaData;
	TArray<float> PropertyValues;
};

// ---- containers ----

// Owns one instance of a static- or frame-data structure made from its StaticStruct(), holding
// that type's defaults. Cast<T>() is the typed view: empty unless the instance is a T.
template <typename BaseType>
class FLiveLinkBaseDataStruct
{
	using TBase = BaseType;

public:
	FLiveLinkBaseDataStruct() = default;
	explicit FLiveLinkBaseDataStruct(const UScriptStruct* InType) { InitializeWith(InType, nullptr); }
	FLiveLinkBaseDataStruct(FLiveLinkBaseDataStruct&&) noexcept = default;
	FLiveLinkBaseDataStruct& operator=(FLiveLinkBaseDataStruct&&) noexcept = default;

	// A new instance of InOtherStruct with the type's defaults (the engine copies InData into it
	// when given; nothing here gives one).
	void InitializeWith(const UScriptStruct* InOtherStruct, const BaseType* InData)
	{
		(void)InData;
		Data.reset();
		Struct = nullptr;
		if (InOtherStruct && InOtherStruct->IsChildOf(TBase::StaticStruct()))
		{
			Struct = InOtherStruct;
			Data.reset(static_cast<TBase*>(InOtherStruct->NewInstance()));
		}
	}
	void Reset()
	{
		Data.reset();
		Struct = nullptr;
	}

	bool IsValid() const { return Data != nullptr; }
	const UScriptStruct* GetStruct() const { return Struct; }
	TBase* GetBaseData() { return Data.get(); }
	const TBase* GetBaseData() const { return Data.get(); }

	template <typename T>
	T* Cast()
	{
		return (Struct && Struct->IsChildOf(T::StaticStruct())) ? static_cast<T*>(Data.get()) : nullptr;
	}
	template <typename T>
	const T* Cast() const
	{
		return (Struct && Struct->IsChildOf(T::StaticStruct())) ? static_cast<const T*>(Data.get()) : nullptr;
	}

private:
	const UScriptStruct* Struct = nullptr;
	std::unique_ptr<TBase> Data;
};

struct FLiveLinkStaticDataStruct : public FLiveLinkBaseDataStruct<FLiveLinkBaseStaticData>
{
	using FLiveLinkBaseDataStruct::FLiveLinkBaseDataStruct;
};
struct FLiveLinkFrameDataStruct : public FLiveLinkBaseDataStruct<FLiveLinkBaseFrameData>
{
	using FLiveLinkBaseDataStruct::FLiveLinkBaseDataStruct;
};
