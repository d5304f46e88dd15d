#pragma once
#include "Misc/Guid.h"
#include "Containers/UnrealString.h"
#include "LiveLinkSourceSettings.h"
#include "Templates/SubclassOf.h"

class ILiveLinkClient;

// A source as the host's Live Link client holds it. Operations are in the interface's slot order.
class ILiveLinkSource
{
public:
	virtual ~ILiveLinkSource() = default;
	virtual void ReceiveClient(ILiveLinkClient* InClient, FGuid InSourceGuid) = 0;
	virtual void InitializeSettings(ULiveLinkSourceSettings* /*Settings*/) {}
	virtual void Update() {}
	virtual bool CanBeDisplayedInUI() const { return true; }
	virtual bool IsSourceStillValid() const = 0;
	virtual bool RequestSourceShutdown() = 0;
	virtual FText GetSourceType() const = 0;
	virtual FText GetSourceMachineName() const = 0;
	virtual FText GetSourceStatus() const = 0;
	virtual TSubclassOf<ULiveLinkSourceSettings> GetSettingsClass() const { return ULiveLinkSourceSettings::StaticClass(); }
	virtual const UClass* GetCustomSettingsClass() const
	{
		const UClass* Class = GetSettingsClass().Get();
		return (Class && Class->IsChildOf(ULiveLinkSourceSettings::StaticClass())) ? Class : nullptr;
	}
	virtual void OnSettingsChanged(ULiveLinkSourceSettings* /*Settings*/, const FPropertyChangedEvent& /*Event*/) {}
};
