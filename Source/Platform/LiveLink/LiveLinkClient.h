#pragma once
// The host's Live Link client: keeps, per subject key, its role, its current static data and
// its most recent frames, and tells every listener about every push, in push order.
// It is used on the game thread only.

#include "Platform/LiveLink/ILiveLinkClient.h"

#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

struct FLiveLinkSubjectRecord
{
	FLiveLinkSubjectKey Key;
	const UClass* Role = nullptr;
	FLiveLinkStaticDataStruct StaticData;
	std::deque<FLiveLinkFrameDataStruct> Frames; // oldest first
	uint64 FramesReceived = 0;
	uint64 StaticDataPushes = 0;

	const FLiveLinkFrameDataStruct* LatestFrame() const { return Frames.empty() ? nullptr : &Frames.back(); }
};

struct FLiveLinkPushEvent
{
	enum class EKind { StaticData, FrameData };
	EKind Kind;
	const FLiveLinkSubjectRecord& Subject;
	// The data just pushed, as stored by the client.
	const FLiveLinkStaticDataStruct* StaticData = nullptr;
	const FLiveLinkFrameDataStruct* FrameData = nullptr;
};

class FLiveLinkClient : public ILiveLinkClient
{
public:
	using FListener = std::function<void(const FLiveLinkPushEvent&)>;

	explicit FLiveLinkClient(std::size_t InMaxFramesPerSubject = 8) : MaxFramesPerSubject(InMaxFramesPerSubject ? InMaxFramesPerSubject : 1) {}

	void PushSubjectStaticData_AnyThread(const FLiveLinkSubjectKey& Key, TSubclassOf<ULiveLinkRole> Role, FLiveLinkStaticDataStruct&& StaticData) override;
	void PushSubjectFrameData_AnyThread(const FLiveLinkSubjectKey& Key, FLiveLinkFrameDataStruct&& FrameData) override;

	int AddListener(FListener Listener);
	void RemoveListener(int Handle);

	const FLiveLinkSubjectRecord* FindSubject(const FLiveLinkSubjectKey& Key) const;
	// Subjects in the order they were first pushed.
	std::vector<const FLiveLinkSubjectRecord*> GetSubjects() const;
	// Forgets every subject of one source (the source was removed).
	void RemoveSubjectsOfSource(const FGuid& Source);

private:
	FLiveLinkSubjectRecord& FindOrAdd(const FLiveLinkSubjectKey& Key);
	void Notify(const FLiveLinkPushEvent& Event);

	std::size_t MaxFramesPerSubject;
	std::unordered_map<FLiveLinkSubjectKey, std::unique_ptr<FLiveLinkSubjectRecord>> Subjects;
	std::vector<FLiveLinkSubjectRecord*> Order;
	std::vector<std::pair<int, FListener>> Listeners;
	int NextListener = 1;
};
