#pragma once
#include "LiveLinkRole.h"
#include "LiveLinkTypes.h"
#include "Templates/SubclassOf.h"

// What a source may call on the host's Live Link client.
class ILiveLinkClient
{
public:
	virtual ~ILiveLinkClient() = default;
	// Registers the subject under Key with Role and this static data, replacing earlier static data.
	virtual void PushSubjectStaticData_AnyThread(const FLiveLinkSubjectKey& Key, TSubclassOf<ULiveLinkRole> Role, FLiveLinkStaticDataStruct&& StaticData) = 0;
	// Adds a frame to the subject.
	virtual void PushSubjectFrameData_AnyThread(const FLiveLinkSubjectKey& Key, FLiveLinkFrameDataStruct&& FrameData) = 0;
	// Clears the subject from the source it belongs to.
	virtual void RemoveSubject_AnyThread(const FLiveLinkSubjectKey& SubjectName) = 0;
};
