#pragma once
// The host plays the editor for the module: it owns the Live Link client, the sources and their
// settings objects, finds the source factories through the reflection registry, runs the game
// thread's queue, and forwards settings edits to the sources.

#include "Host/Health/HealthMonitor.h"

#include "Misc/Guid.h"
#include "ILiveLinkSource.h"
#include "StandIn/HostLiveLinkClient.h"
#include "LiveLinkSourceFactory.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One number of a settings object that a user may edit, found through reflection.
struct FSettingsField
{
	std::string Path;                          // "SensorSize.Resolution.X"
	std::string Label;                         // "Image Resolution width"
	const FProperty* MemberProperty = nullptr; // the settings class's own property that holds it
	const FProperty* Property = nullptr;       // the innermost reflected property that holds it
	std::size_t Offset = 0;                    // of the value from the start of the object
	bool bIsFloat = false;                     // 32-bit; otherwise 64-bit
};

struct FHostedSource
{
	TSharedPtr<ILiveLinkSource> Source;
	FGuid Guid;
	FString ConnectionString;
	std::unique_ptr<UObject> Settings; // made from the source's settings class, owned here
	std::vector<FSettingsField> SettingsFields;
};

class FEditorHost
{
public:
	FEditorHost();
	~FEditorHost();
	FEditorHost(const FEditorHost&) = delete;
	FEditorHost& operator=(const FEditorHost&) = delete;

	// Makes one object of every concrete factory class the registry knows. False when there is none.
	bool FindFactories();
	const std::vector<ULiveLinkSourceFactory*>& GetFactories() const { return FactoryViews; }
	// The first factory that offers a creation panel, or the first one; nullptr when there is none.
	ULiveLinkSourceFactory* GetDefaultFactory() const;

	// Remakes a source from a connection string through a factory; nullptr when it makes none.
	FHostedSource* AddSourceFromConnectionString(ULiveLinkSourceFactory& Factory, const FString& ConnectionString);
	// Takes over a new source: gives it the client and a new GUID, makes its settings object
	// and hands that over. BeforeSettings may change the settings object before the hand-over.
	FHostedSource* AddSource(TSharedPtr<ILiveLinkSource> Source, FString ConnectionString, const std::function<void(FHostedSource&)>& BeforeSettings = {});
	// The callback a creation panel hands new sources to.
	ULiveLinkSourceFactory::FOnLiveLinkSourceCreated MakeSourceCreatedCallback(std::function<void(FHostedSource&)> OnAdded = {});

	const std::vector<std::unique_ptr<FHostedSource>>& GetSources() const { return Sources; }
	const FHostedSource* FindSource(const FGuid& Guid) const;

	// Writes one settings value and tells the source, as a property view does after an edit.
	bool SetSettingsValue(FHostedSource& Hosted, const FSettingsField& Field, double Value);
	static double GetSettingsValue(const FHostedSource& Hosted, const FSettingsField& Field);
	// Writes the value without telling the source (for a settings object not yet handed over).
	static bool WriteSettingsValue(FHostedSource& Hosted, const FSettingsField& Field, double Value);
	static const FSettingsField* FindSettingsField(const FHostedSource& Hosted, const std::string& Path);

	// One turn of the game loop: runs queued game-thread tasks (waiting up to Wait for the first)
	// and lets every source update. Returns how many tasks ran.
	std::size_t Tick(std::chrono::milliseconds Wait, std::size_t MaxTasks = 20000);

	// Removes one source as the editor does: asks it to shut down, then destroys it and its
	// settings object and forgets its subjects. False when no source has that GUID.
	bool RemoveSource(const FGuid& Guid);

	// Asks every source to shut down, destroys them and their settings objects, and runs what
	// they left queued. The factories go too.
	void Shutdown();

	// Every subject's health, from its source's frame reports.
	FHealthMonitor& GetHealth() { return Health; }
	const FHealthMonitor& GetHealth() const { return Health; }

	FHostLiveLinkClient& GetClient() { return Client; }
	const FHostLiveLinkClient& GetClient() const { return Client; }

	// Frames a subject received in the last whole second (ten whole tenths).
	double GetFrameRate(const FLiveLinkSubjectKey& Key) const;
	// When the subject's latest frame was pushed; empty before its first.
	std::optional<std::chrono::steady_clock::time_point> GetLastFrameTime(const FLiveLinkSubjectKey& Key) const;

	// Every editable number of a settings object, in property order.
	static std::vector<FSettingsField> FindEditableFields(const UObject& Settings);

private:
	void OnPush(const FLiveLinkPushEvent& Event);

	FHostLiveLinkClient Client;
	FHealthMonitor Health;
	int ListenerHandle = 0;
	int RemovalHandle = 0;
	std::vector<std::unique_ptr<UObject>> Factories;
	std::vector<ULiveLinkSourceFactory*> FactoryViews;
	std::vector<std::unique_ptr<FHostedSource>> Sources;
	// Frames per tenth of a second: the ten tenths before the current one make the last second,
	// so the rate costs the same at any speed and does not dip while a tenth fills.
	struct FRateBuckets
	{
		int64 Tenth[11] = {};
		uint64 Count[11] = {};
		std::chrono::steady_clock::time_point LastFrame;
	};
	std::unordered_map<FLiveLinkSubjectKey, FRateBuckets> FrameTimes;
};
