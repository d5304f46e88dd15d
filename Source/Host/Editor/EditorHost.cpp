#include "Host/Editor/EditorHost.h"

#include <algorithm>
#include "Host/Output/HostLog.h"
#include "Host/Output/SafeText.h"
#include "Host/Output/Statistics.h"

#include "ILiveLinkSourceDiagnostics.h"

#include "StandIn/GameThreadQueue.h"
#include "UObject/Object.h"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>

FEditorHost::FEditorHost()
{
	ListenerHandle = Client.AddListener([this](const FLiveLinkPushEvent& Event) { OnPush(Event); });
	// What a source forgets, the host forgets: a sender inventing names must not grow it.
	RemovalHandle = Client.AddRemovalListener([this](const FLiveLinkSubjectKey& Key) {
		Health.ForgetSubject(Key);
		FrameTimes.erase(Key);
	});
}

FEditorHost::~FEditorHost()
{
	Shutdown();
	Client.RemoveListener(ListenerHandle);
	Client.RemoveListener(RemovalHandle);
}

bool FEditorHost::FindFactories()
{
	Factories.clear();
	FactoryViews.clear();
	for (const UClass* Class : FReflectionRegistry::Get().GetDerivedClasses(ULiveLinkSourceFactory::StaticClass()))
	{
		if (Class == ULiveLinkSourceFactory::StaticClass() || Class->HasAnyClassFlags(EClassFlags::Abstract)) { continue; }
		std::unique_ptr<UObject> Object = Class->CreateObject();
		auto* Factory = Cast<ULiveLinkSourceFactory>(Object.get());
		if (!Factory) { continue; }
		FactoryViews.push_back(Factory);
		Factories.push_back(std::move(Object));
	}
	return !FactoryViews.empty();
}

ULiveLinkSourceFactory* FEditorHost::GetDefaultFactory() const
{
	for (ULiveLinkSourceFactory* Factory : FactoryViews)
	{
		if (Factory->GetMenuType() == ULiveLinkSourceFactory::EMenuType::SubPanel) { return Factory; }
	}
	return FactoryViews.empty() ? nullptr : FactoryViews.front();
}

FHostedSource* FEditorHost::AddSourceFromConnectionString(ULiveLinkSourceFactory& Factory, const FString& ConnectionString)
{
	TSharedPtr<ILiveLinkSource> Source = Factory.CreateSource(ConnectionString);
	if (!Source) { return nullptr; }
	return AddSource(std::move(Source), ConnectionString);
}

FHostedSource* FEditorHost::AddSource(TSharedPtr<ILiveLinkSource> Source, FString ConnectionString, const std::function<void(FHostedSource&)>& BeforeSettings)
{
	if (!Source) { return nullptr; }
	auto Hosted = std::make_unique<FHostedSource>();
	Hosted->Source = std::move(Source);
	Hosted->Guid = FGuid::NewGuid();
	Hosted->ConnectionString = std::move(ConnectionString);
	Hosted->Source->ReceiveClient(&Client, Hosted->Guid);

	// The settings object is of the class the source names; a class the registry cannot make
	// (or none) leaves the source without one, which it must cope with.
	if (const UClass* SettingsClass = Hosted->Source->GetCustomSettingsClass()) { Hosted->Settings = SettingsClass->CreateObject(); }
	if (auto* Settings = Cast<ULiveLinkSourceSettings>(Hosted->Settings.get()))
	{
		Settings->ConnectionString = Hosted->ConnectionString;
		Hosted->SettingsFields = FindEditableFields(*Settings);
		if (BeforeSettings) { BeforeSettings(*Hosted); }
		Hosted->Source->InitializeSettings(Settings);
	}
	else
	{
		Hosted->Settings.reset();
		if (BeforeSettings) { BeforeSettings(*Hosted); }
	}
	if (auto* Reporting = dynamic_cast<ILiveLinkSourceDiagnostics*>(Hosted->Source.Get()))
	{
		Reporting->SetFrameObserver([this, Guid = Hosted->Guid, Connection = SafeText(Hosted->ConnectionString)](const FFrameReport& Report) {
			Health.OnFrame(Guid, Report);
			// The module's timecode warnings name neither source nor subject, and a stage has many
			// of both: the line after them says which.
			if (Report.Problems & EFrameProblem::MalformedTimecode)
			{
				const std::string Line =
					fmt::format("a timecode that is not HH:MM:SS:FF: source {}, subject \"{}\"", Connection, SafeText(Report.Subject.ToString()));
				UE_LOG(LogHost, Warning, TEXT("%s"), UTF8_TO_TCHAR(Line.c_str()));
			}
		});
	}
	// On a machine with several cards, which one hears the group is the first thing to check.
	if (const auto* Diagnostics = dynamic_cast<const ILiveLinkSourceDiagnostics*>(Hosted->Source.Get()))
	{
		if (const std::optional<FIPv4Address> Card = Diagnostics->GetDiagnostics().GroupInterface)
		{
			UE_LOG(LogHost, Display, TEXT("%s"),
				UTF8_TO_TCHAR(std::string("source " + SafeText(Hosted->ConnectionString) + " joined its group on card " + DescribeCard(*Card)).c_str()));
		}
	}
	Sources.push_back(std::move(Hosted));
	return Sources.back().get();
}

ULiveLinkSourceFactory::FOnLiveLinkSourceCreated FEditorHost::MakeSourceCreatedCallback(std::function<void(FHostedSource&)> OnAdded)
{
	return ULiveLinkSourceFactory::FOnLiveLinkSourceCreated::CreateLambda(
		[this, OnAdded = std::move(OnAdded)](TSharedPtr<ILiveLinkSource> Source, FString ConnectionString) {
			if (FHostedSource* Hosted = AddSource(std::move(Source), std::move(ConnectionString)); Hosted && OnAdded) { OnAdded(*Hosted); }
		});
}

const FHostedSource* FEditorHost::FindSource(const FGuid& Guid) const
{
	for (const auto& Hosted : Sources)
	{
		if (Hosted->Guid == Guid) { return Hosted.get(); }
	}
	return nullptr;
}

namespace
{
	void CollectFields(const UStruct& Owner, std::size_t BaseOffset, const FProperty* Member, const std::string& PathPrefix, std::vector<FSettingsField>& Out)
	{
		// Own properties of every class from the root down, so the order is the declaration order.
		std::vector<const UStruct*> Chain;
		for (const UStruct* S = &Owner; S; S = S->GetSuperStruct()) { Chain.insert(Chain.begin(), S); }
		for (const UStruct* S : Chain)
		{
			for (const FProperty& P : S->Properties)
			{
				if (!P.HasAnyPropertyFlags(EPropertyFlags::Edit)) { continue; }
				const FProperty* MemberProperty = Member ? Member : &P;
				const std::size_t Offset = BaseOffset + P.Offset;
				const std::string Path = PathPrefix + P.Name;
				const auto Category = P.MetaData.find("Category");
				const std::string Name = Category != P.MetaData.end() && !Category->second.empty() ? Category->second : P.Name;
				if (P.Struct) { CollectFields(*P.Struct, Offset, MemberProperty, Path + ".", Out); }
				else if (P.CppType == "FVector2D")
				{
					Out.push_back({Path + ".X", Name + " width", MemberProperty, &P, Offset + offsetof(FVector2D, X), false});
					Out.push_back({Path + ".Y", Name + " height", MemberProperty, &P, Offset + offsetof(FVector2D, Y), false});
				}
				else if (P.CppType == "double" || P.CppType == "float") { Out.push_back({Path, Name, MemberProperty, &P, Offset, P.CppType == "float"}); }
			}
		}
	}
}

std::vector<FSettingsField> FEditorHost::FindEditableFields(const UObject& Settings)
{
	std::vector<FSettingsField> Fields;
	CollectFields(*Settings.GetClass(), 0, nullptr, "", Fields);
	return Fields;
}

const FSettingsField* FEditorHost::FindSettingsField(const FHostedSource& Hosted, const std::string& Path)
{
	for (const FSettingsField& Field : Hosted.SettingsFields)
	{
		if (Field.Path == Path) { return &Field; }
	}
	return nullptr;
}

double FEditorHost::GetSettingsValue(const FHostedSource& Hosted, const FSettingsField& Field)
{
	if (!Hosted.Settings) { return 0.0; }
	// Offsets are taken from the start of the most derived object, which is where the object
	// pointer points (single inheritance throughout).
	const char* Base = reinterpret_cast<const char*>(Hosted.Settings.get());
	return Field.bIsFloat ? *reinterpret_cast<const float*>(Base + Field.Offset) : *reinterpret_cast<const double*>(Base + Field.Offset);
}

bool FEditorHost::WriteSettingsValue(FHostedSource& Hosted, const FSettingsField& Field, double Value)
{
	if (!Hosted.Settings || !std::isfinite(Value)) { return false; }
	char* Base = reinterpret_cast<char*>(Hosted.Settings.get());
	if (Field.bIsFloat) { *reinterpret_cast<float*>(Base + Field.Offset) = static_cast<float>(Value); }
	else { *reinterpret_cast<double*>(Base + Field.Offset) = Value; }
	return true;
}

bool FEditorHost::SetSettingsValue(FHostedSource& Hosted, const FSettingsField& Field, double Value)
{
	auto* Settings = Cast<ULiveLinkSourceSettings>(Hosted.Settings.get());
	if (!Settings || !WriteSettingsValue(Hosted, Field, Value)) { return false; }
	FPropertyChangedEvent Event;
	// The engine hands the edited properties over as FProperty*; nothing changes them through it.
	Event.Property = const_cast<FProperty*>(Field.Property);
	Event.MemberProperty = const_cast<FProperty*>(Field.MemberProperty);
	Event.ChangeType = EPropertyChangeType::ValueSet;
	Hosted.Source->OnSettingsChanged(Settings, Event);
	return true;
}

std::size_t FEditorHost::Tick(std::chrono::milliseconds Wait, std::size_t MaxTasks)
{
	const std::size_t Ran = FGameThread::Get().RunPending(Wait, MaxTasks);
	for (const auto& Hosted : Sources) { Hosted->Source->Update(); }
	return Ran;
}

bool FEditorHost::RemoveSource(const FGuid& Guid)
{
	const auto It = std::find_if(Sources.begin(), Sources.end(), [&](const auto& Hosted) { return Hosted->Guid == Guid; });
	if (It == Sources.end()) { return false; }
	std::unique_ptr<FHostedSource> Hosted = std::move(*It);
	Sources.erase(It);
	Hosted->Source->RequestSourceShutdown();
	// The source first: it holds its settings object by a plain pointer.
	Hosted->Source.Reset();
	Hosted->Settings.reset();
	Client.RemoveSubjectsOfSource(Guid);
	Health.ForgetSource(Guid);
	for (auto Rate = FrameTimes.begin(); Rate != FrameTimes.end();) { Rate = Rate->first.Source == Guid ? FrameTimes.erase(Rate) : std::next(Rate); }
	return true;
}

void FEditorHost::Shutdown()
{
	for (const auto& Hosted : Sources) { Hosted->Source->RequestSourceShutdown(); }
	// Destroying a source waits for its receiver thread; the settings object outlives the
	// source, which holds it by a plain pointer.
	for (auto& Hosted : Sources)
	{
		Hosted->Source.Reset();
		Hosted->Settings.reset();
		Client.RemoveSubjectsOfSource(Hosted->Guid);
	}
	Sources.clear();
	// Tasks the receivers posted before they stopped find their source gone and drop their data.
	while (FGameThread::Get().RunPending(std::chrono::milliseconds(0)) > 0) {}
	FactoryViews.clear();
	Factories.clear();
	FrameTimes.clear();
	Health.Clear();
}

namespace
{
	int64 CurrentTenth()
	{
		using namespace std::chrono;
		return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 100;
	}
}

void FEditorHost::OnPush(const FLiveLinkPushEvent& Event)
{
	if (Event.Kind != FLiveLinkPushEvent::EKind::FrameData) { return; }
	const int64 Tenth = CurrentTenth();
	FRateBuckets& Buckets = FrameTimes[Event.Subject.Key];
	const std::size_t Slot = static_cast<std::size_t>(Tenth % 11);
	if (Buckets.Tenth[Slot] != Tenth)
	{
		Buckets.Tenth[Slot] = Tenth;
		Buckets.Count[Slot] = 0;
	}
	++Buckets.Count[Slot];
	Buckets.LastFrame = std::chrono::steady_clock::now();
}

std::optional<std::chrono::steady_clock::time_point> FEditorHost::GetLastFrameTime(const FLiveLinkSubjectKey& Key) const
{
	const auto It = FrameTimes.find(Key);
	if (It == FrameTimes.end()) { return std::nullopt; }
	return It->second.LastFrame;
}

double FEditorHost::GetFrameRate(const FLiveLinkSubjectKey& Key) const
{
	const auto It = FrameTimes.find(Key);
	if (It == FrameTimes.end()) { return 0.0; }
	const int64 Now = CurrentTenth();
	uint64 Count = 0;
	for (std::size_t Slot = 0; Slot < 11; ++Slot)
	{
		const int64 Tenth = It->second.Tenth[Slot];
		if (Tenth >= Now - 10 && Tenth < Now) { Count += It->second.Count[Slot]; }
	}
	return static_cast<double>(Count);
}
