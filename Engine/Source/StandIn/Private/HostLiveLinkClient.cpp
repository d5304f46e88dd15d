#include "StandIn/HostLiveLinkClient.h"

#include "Logging/LogMacros.h"
#include "StandIn/TextConversion.h"

#include <algorithm>

// The client's own category, as the editor's Live Link client logs under.
DECLARE_LOG_CATEGORY_EXTERN(LogLiveLink, Log, All);
DEFINE_LOG_CATEGORY(LogLiveLink);

namespace
{
	// The frame structure each role takes, most derived role first. Only that structure is
	// taken: a lens frame is a camera frame by descent, but a camera subject does not take it.
	const UScriptStruct* FrameStructOfRole(const UClass* Role)
	{
		if (!Role) { return nullptr; }
		if (Role->IsChildOf(ULiveLinkLensRole::StaticClass())) { return FLiveLinkLensFrameData::StaticStruct(); }
		if (Role->IsChildOf(ULiveLinkCameraRole::StaticClass())) { return FLiveLinkCameraFrameData::StaticStruct(); }
		if (Role->IsChildOf(ULiveLinkTransformRole::StaticClass())) { return FLiveLinkTransformFrameData::StaticStruct(); }
		if (Role->IsChildOf(ULiveLinkBasicRole::StaticClass())) { return FLiveLinkBaseFrameData::StaticStruct(); }
		return nullptr;
	}

	FString NameOf(const UStruct* Type) { return Type ? StandInText::FromUtf8(Type->GetName()) : FString(TEXT("none")); }
}

FLiveLinkSubjectRecord& FHostLiveLinkClient::FindOrAdd(const FLiveLinkSubjectKey& Key)
{
	FLiveLinkSubjectRecord*& Recent = RecentSubjects[Key.SubjectName.Name.GetComparisonIndex() % RecentSubjects.size()];
	if (Recent && Recent->Key == Key) { return *Recent; }
	auto [It, bInserted] = Subjects.try_emplace(Key);
	if (bInserted)
	{
		It->second = std::make_unique<FLiveLinkSubjectRecord>();
		It->second->Key = Key;
		It->second->Frames = FLiveLinkFrameHistory(MaxFramesPerSubject);
		Order.push_back(It->second.get());
	}
	Recent = It->second.get();
	return *It->second;
}

void FHostLiveLinkClient::Notify(const FLiveLinkPushEvent& Event)
{
	if (Listeners.empty()) { return; }
	for (auto& [Handle, Listener] : Listeners) { Listener(Event); }
}

void FHostLiveLinkClient::PushSubjectStaticData_AnyThread(
	const FLiveLinkSubjectKey& Key, TSubclassOf<ULiveLinkRole> Role, FLiveLinkStaticDataStruct&& StaticData)
{
	FLiveLinkSubjectRecord& Subject = FindOrAdd(Key);
	Subject.Role = Role.Get();
	Subject.StaticData = std::move(StaticData);
	++Subject.StaticDataPushes;
	Notify({FLiveLinkPushEvent::EKind::StaticData, Subject, &Subject.StaticData, nullptr});
}

void FHostLiveLinkClient::PushSubjectFrameData_AnyThread(const FLiveLinkSubjectKey& Key, FLiveLinkFrameDataStruct&& FrameData)
{
	FLiveLinkSubjectRecord& Subject = FindOrAdd(Key);
	// A subject with a role takes only that role's frames, as the editor's client checks them.
	if (const UScriptStruct* Expected = FrameStructOfRole(Subject.Role); Expected && FrameData.GetStruct() != Expected)
	{
		++Subject.FramesRefused;
		UE_LOG(LogLiveLink, Warning, TEXT("Frame data of type '%s' for subject '%s' was refused: its role '%s' takes '%s'"), *NameOf(FrameData.GetStruct()),
			*Key.SubjectName.ToString(), *NameOf(Subject.Role), *NameOf(Expected));
		return;
	}
	Subject.Frames.Push(std::move(FrameData));
	++Subject.FramesReceived;
	Notify({FLiveLinkPushEvent::EKind::FrameData, Subject, nullptr, &Subject.Frames.back()});
}

void FHostLiveLinkClient::RemoveSubject_AnyThread(const FLiveLinkSubjectKey& SubjectName)
{
	const auto It = Subjects.find(SubjectName);
	if (It == Subjects.end()) { return; }
	for (auto& [Handle, Listener] : RemovalListeners) { Listener(SubjectName); }
	FLiveLinkSubjectRecord* Record = It->second.get();
	for (FLiveLinkSubjectRecord*& Recent : RecentSubjects)
	{
		if (Recent == Record) { Recent = nullptr; }
	}
	std::erase(Order, Record);
	Subjects.erase(It);
}

int FHostLiveLinkClient::AddListener(FListener Listener)
{
	Listeners.emplace_back(NextListener, std::move(Listener));
	return NextListener++;
}

int FHostLiveLinkClient::AddRemovalListener(FRemovalListener Listener)
{
	RemovalListeners.emplace_back(NextListener, std::move(Listener));
	return NextListener++;
}

void FHostLiveLinkClient::RemoveListener(int Handle)
{
	std::erase_if(Listeners, [Handle](const auto& Entry) { return Entry.first == Handle; });
	std::erase_if(RemovalListeners, [Handle](const auto& Entry) { return Entry.first == Handle; });
}

const FLiveLinkSubjectRecord* FHostLiveLinkClient::FindSubject(const FLiveLinkSubjectKey& Key) const
{
	auto It = Subjects.find(Key);
	return It == Subjects.end() ? nullptr : It->second.get();
}

std::vector<const FLiveLinkSubjectRecord*> FHostLiveLinkClient::GetSubjects() const { return {Order.begin(), Order.end()}; }

void FHostLiveLinkClient::RemoveSubjectsOfSource(const FGuid& Source)
{
	if (!RemovalListeners.empty())
	{
		for (const FLiveLinkSubjectRecord* Record : Order)
		{
			if (Record->Key.Source != Source) { continue; }
			for (auto& [Handle, Listener] : RemovalListeners) { Listener(Record->Key); }
		}
	}
	RecentSubjects.fill(nullptr);
	std::erase_if(Order, [&Source](const FLiveLinkSubjectRecord* R) { return R->Key.Source == Source; });
	std::erase_if(Subjects, [&Source](const auto& Entry) { return Entry.first.Source == Source; });
}
