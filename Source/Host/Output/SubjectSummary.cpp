#include "Host/Output/SubjectSummary.h"

#include "Host/Output/NumberText.h"
#include "Host/Output/Timecode.h"
#include "Host/Output/Units.h"
#include "StandIn/TextConversion.h"

#include <fmt/format.h>

std::string RoleDisplayName(const UClass* Role)
{
	if (!Role) { return "-"; }
	std::string Name = Role->GetName();
	if (Name.starts_with("LiveLink") && Name.size() > 8) { Name.erase(0, 8); }
	if (Name.ends_with("Role") && Name.size() > 4) { Name.erase(Name.size() - 4); }
	return Name;
}

namespace
{
	// Characters one value may take in the summary before it turns to the exponent form.
	constexpr std::size_t ValueWidth = 12;
}

std::string SummarizeLatestFrame(const FLiveLinkSubjectRecord& Subject, bool bCompact)
{
	const FLiveLinkFrameDataStruct* Frame = Subject.LatestFrame();
	if (!Frame || !Frame->IsValid()) { return {}; }
	std::string Out;
	auto Separate = [&Out] {
		if (!Out.empty()) { Out += "  "; }
	};
	if (const auto* Camera = Frame->Cast<FLiveLinkCameraFrameData>())
	{
		Out += fmt::format(fmt::runtime(bCompact ? "{} {}  f/{}  {} {}" : "FL {} {}  f/{}  Focus {} {}"), FitNumber(Camera->FocalLength, 2, ValueWidth),
			Units::Millimetres, FitNumber(Camera->Aperture, 2, ValueWidth), FitNumber(Camera->FocusDistance, 1, ValueWidth), Units::Centimetres);
	}
	else if (const auto* Transform = Frame->Cast<FLiveLinkTransformFrameData>())
	{
		// The rotation as a stage reads it; the quaternion as sent is in the inspector.
		const FTransform& T = Transform->Transform;
		const FYawPitchRoll R = YawPitchRoll(T.Rotation.X, T.Rotation.Y, T.Rotation.Z, T.Rotation.W);
		Out += fmt::format("T ({}, {}, {}) {}  YPR ({}, {}, {}) {}", FitNumber(T.Translation.X, 1, ValueWidth), FitNumber(T.Translation.Y, 1, ValueWidth),
			FitNumber(T.Translation.Z, 1, ValueWidth), Units::Centimetres, Fixed(R.Yaw, 1), Fixed(R.Pitch, 1), Fixed(R.Roll, 1), Units::Degrees);
	}
	const FLiveLinkBaseFrameData* Base = Frame->GetBaseData();
	const FLiveLinkBaseStaticData* Static = Subject.StaticData.GetBaseData();
	for (int32 I = 0; I < Base->PropertyValues.Num(); ++I)
	{
		Separate();
		const bool bNamed = Static && I < Static->PropertyNames.Num();
		Out +=
			fmt::format("{}={}", bNamed ? StandInText::ToUtf8(Static->PropertyNames[I].ToString()) : fmt::format("#{}", I), General(Base->PropertyValues[I]));
	}
	return Out;
}

std::string LatestTimecode(const FLiveLinkSubjectRecord& Subject)
{
	const FLiveLinkFrameDataStruct* Frame = Subject.LatestFrame();
	if (!Frame || !Frame->IsValid()) { return {}; }
	return FormatTimecode(Frame->GetBaseData()->MetaData.SceneTime);
}
