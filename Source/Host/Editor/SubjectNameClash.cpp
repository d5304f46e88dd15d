#include "Host/Editor/SubjectNameClash.h"

#include "Host/Editor/EditorHost.h"
#include "Host/Output/HostLog.h"
#include "Host/Output/SafeText.h"
#include "StandIn/TextConversion.h"

#include <algorithm>

#include <fmt/format.h>

namespace
{
	std::string ConnectionOf(const FEditorHost& Host, const FGuid& Source)
	{
		for (const auto& Hosted : Host.GetSources())
		{
			if (Hosted->Guid == Source) { return StandInText::ToUtf8(Hosted->ConnectionString); }
		}
		return "a removed source";
	}
}

FSubjectNameClash::FSubjectNameClash(FEditorHost& InHost) : Host(InHost)
{
	// Static data comes first for every subject, and again only when a source starts over: the
	// moment to look, and a rare one.
	Listener = Host.GetClient().AddListener([this](const FLiveLinkPushEvent& Event) {
		if (Event.Kind != FLiveLinkPushEvent::EKind::StaticData) { return; }
		const FLiveLinkSubjectKey& Key = Event.Subject.Key;
		const std::uint32_t Name = Key.SubjectName.Name.GetComparisonIndex();
		std::vector<FGuid>& Sources = SourcesByName[Name];
		if (std::find(Sources.begin(), Sources.end(), Key.Source) == Sources.end()) { Sources.push_back(Key.Source); }
		for (const FGuid& Other : Sources)
		{
			if (Other == Key.Source) { continue; }
			const auto [Low, High] = std::minmax(Other, Key.Source);
			if (!Said.emplace(Name, Low, High).second) { continue; }
			UE_LOG(LogHost, Warning, TEXT("%s"),
				UTF8_TO_TCHAR(fmt::format("subject \"{}\" is published by two sources, {} and {}: a camera bound to that name follows only one of them",
					SafeText(Key.SubjectName.ToString()), ConnectionOf(Host, Other), ConnectionOf(Host, Key.Source))
								  .c_str()));
		}
	});
	RemovalListener = Host.GetClient().AddRemovalListener([this](const FLiveLinkSubjectKey& Key) {
		const auto It = SourcesByName.find(Key.SubjectName.Name.GetComparisonIndex());
		if (It == SourcesByName.end()) { return; }
		std::erase(It->second, Key.Source);
		if (It->second.empty()) { SourcesByName.erase(It); }
	});
}

FSubjectNameClash::~FSubjectNameClash()
{
	Host.GetClient().RemoveListener(Listener);
	Host.GetClient().RemoveListener(RemovalListener);
}
