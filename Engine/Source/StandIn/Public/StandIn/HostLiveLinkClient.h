#pragma once
// The host's Live Link client: keeps, per subject key, its role, its current static data and
// its most recent frames, and tells every listener about every push, in push order, and about
// every subject removed.
// It is used on the game thread only.

#include "ILiveLinkClient.h"
#include "LiveLinkLensRole.h"
#include "LiveLinkLensTypes.h"
#include "Roles/LiveLinkBasicRole.h"
#include "Roles/LiveLinkCameraRole.h"
#include "Roles/LiveLinkCameraTypes.h"
#include "Roles/LiveLinkTransformRole.h"
#include "Roles/LiveLinkTransformTypes.h"

#include <array>
#include <memory>
#include <functional>
#include <unordered_map>
#include <vector>

// The most recent frames of one subject, oldest first, in a ring of fixed capacity: a push into
// a full ring replaces the oldest frame in place, so steady streaming moves no container memory.
// A frame kept stays at its address until it is replaced.
class FLiveLinkFrameHistory
{
public:
	explicit FLiveLinkFrameHistory(std::size_t InCapacity = 1) : Capacity(InCapacity ? InCapacity : 1) {}

	void Push(FLiveLinkFrameDataStruct&& Frame)
	{
		if (Slots.size() < Capacity)
		{
			Slots.push_back(std::make_unique<FLiveLinkFrameDataStruct>(std::move(Frame)));
			return;
		}
		*Slots[Head] = std::move(Frame);
		Head = Head + 1 == Capacity ? 0 : Head + 1;
	}

	std::size_t size() const { return Slots.size(); }
	bool empty() const { return Slots.empty(); }
	// 0 is the oldest frame kept.
	const FLiveLinkFrameDataStruct& operator[](std::size_t Index) const
	{
		const std::size_t At = Head + Index;
		return *Slots[At < Slots.size() ? At : At - Slots.size()];
	}
	const FLiveLinkFrameDataStruct& front() const { return (*this)[0]; }
	const FLiveLinkFrameDataStruct& back() const { return (*this)[Slots.size() - 1]; }

private:
	std::size_t Capacity;
	// Grows to Capacity, then is overwritten in turn; each frame in its own place, so growing
	// moves none of them.
	std::vector<std::unique_ptr<FLiveLinkFrameDataStruct>> Slots;
	std::size_t Head = 0; // the oldest, once full
};

struct FLiveLinkSubjectRecord
{
	FLiveLinkSubjectKey Key;
	const UClass* Role = nullptr;
	FLiveLinkStaticDataStruct StaticData;
	FLiveLinkFrameHistory Frames;
	uint64 FramesReceived = 0;
	uint64 StaticDataPushes = 0;
	uint64 FramesRefused = 0; // of a structure the subject's role does not take

	const FLiveLinkFrameDataStruct* LatestFrame() const { return Frames.empty() ? nullptr : &Frames.back(); }
};

struct FLiveLinkPushEvent
{
	enum class EKind
	{
		StaticData,
		FrameData
	};
	EKind Kind;
	const FLiveLinkSubjectRecord& Subject;
	// The data just pushed, as stored by the client.
	const FLiveLinkStaticDataStruct* StaticData = nullptr;
	const FLiveLinkFrameDataStruct* FrameData = nullptr;
};

class FHostLiveLinkClient : public ILiveLinkClient
{
public:
	using FListener = std::function<void(const FLiveLinkPushEvent&)>;
	// Told of a subject just before it goes.
	using FRemovalListener = std::function<void(const FLiveLinkSubjectKey&)>;

	explicit FHostLiveLinkClient(std::size_t InMaxFramesPerSubject = 8) : MaxFramesPerSubject(InMaxFramesPerSubject ? InMaxFramesPerSubject : 1) {}

	void PushSubjectStaticData_AnyThread(const FLiveLinkSubjectKey& Key, TSubclassOf<ULiveLinkRole> Role, FLiveLinkStaticDataStruct&& StaticData) override;
	void PushSubjectFrameData_AnyThread(const FLiveLinkSubjectKey& Key, FLiveLinkFrameDataStruct&& FrameData) override;
	void RemoveSubject_AnyThread(const FLiveLinkSubjectKey& SubjectName) override;

	int AddListener(FListener Listener);
	int AddRemovalListener(FRemovalListener Listener);
	// Either kind of listener.
	void RemoveListener(int Handle);

	const FLiveLinkSubjectRecord* FindSubject(const FLiveLinkSubjectKey& Key) const;
	// Subjects in the order they were first pushed.
	std::vector<const FLiveLinkSubjectRecord*> GetSubjects() const;
	// Forgets every subject of one source (the source was removed), telling the removal listeners.
	void RemoveSubjectsOfSource(const FGuid& Source);

private:
	FLiveLinkSubjectRecord& FindOrAdd(const FLiveLinkSubjectKey& Key);
	void Notify(const FLiveLinkPushEvent& Event);

	std::size_t MaxFramesPerSubject;
	std::unordered_map<FLiveLinkSubjectKey, std::unique_ptr<FLiveLinkSubjectRecord>> Subjects;
	// The same subjects are pushed over and over: a small table by name index answers most
	// lookups without hashing the whole key.
	std::array<FLiveLinkSubjectRecord*, 64> RecentSubjects{};
	std::vector<FLiveLinkSubjectRecord*> Order;
	std::vector<std::pair<int, FListener>> Listeners;
	std::vector<std::pair<int, FRemovalListener>> RemovalListeners;
	int NextListener = 1;
};
