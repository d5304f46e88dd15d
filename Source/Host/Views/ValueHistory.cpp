#include "Host/Views/ValueHistory.h"

#include "Host/Output/Units.h"
#include "LiveLinkLensTypes.h"
#include "StandIn/TextConversion.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

FSeriesValues PlottedValues(const FLiveLinkFrameDataStruct& Frame, const FLiveLinkStaticDataStruct& Static)
{
	FSeriesValues Out;
	auto Add = [&Out](std::string Name, double Value, const char* Unit = "") {
		if (Out.Count >= MaxPlottedSeries) { return; }
		Out.Names.push_back(std::move(Name));
		Out.Units.emplace_back(Unit);
		Out.Values[Out.Count++] = Value;
	};
	if (const auto* Camera = Frame.Cast<FLiveLinkCameraFrameData>())
	{
		Add("Focus", Camera->FocusDistance, Units::Centimetres);
		Add("Iris", Camera->Aperture, Units::FStop);
		Add("Zoom", Camera->FocalLength, Units::Millimetres);
		if (const auto* Lens = Frame.Cast<FLiveLinkLensFrameData>())
		{
			const FLiveLinkBaseStaticData* Names = Static.GetBaseData();
			const char* Unit = Units::FxFyUnit(Names && Names->PropertyNames.Num() > 0);
			Add("Fx", Lens->FxFy.X, Unit);
			Add("Fy", Lens->FxFy.Y, Unit);
		}
		return Out;
	}
	if (const auto* Transform = Frame.Cast<FLiveLinkTransformFrameData>())
	{
		const FVector& T = Transform->Transform.Translation;
		const FQuat& Q = Transform->Transform.Rotation;
		const FYawPitchRoll R = YawPitchRoll(Q.X, Q.Y, Q.Z, Q.W);
		Add("X", T.X, Units::Centimetres);
		Add("Y", T.Y, Units::Centimetres);
		Add("Z", T.Z, Units::Centimetres);
		Add("Yaw", R.Yaw, Units::Degrees);
		Add("Pitch", R.Pitch, Units::Degrees);
		Add("Roll", R.Roll, Units::Degrees);
		Out.bPath = true;
		return Out;
	}
	const FLiveLinkBaseFrameData* Base = Frame.GetBaseData();
	const FLiveLinkBaseStaticData* Names = Static.GetBaseData();
	if (!Base) { return Out; }
	for (int32 I = 0; I < Base->PropertyValues.Num() && Out.Count < MaxPlottedSeries; ++I)
	{
		// fmt rather than "#" + ...: GCC 12 at -O3 warns (-Wrestrict) about that, wrongly.
		Add(Names && I < Names->PropertyNames.Num() ? StandInText::ToUtf8(Names->PropertyNames[I].ToString()) : fmt::format("#{}", I), Base->PropertyValues[I]);
	}
	return Out;
}

void FValueHistory::Add(const FLiveLinkSubjectKey& Key, const FLiveLinkFrameDataStruct& Frame, const FLiveLinkStaticDataStruct& Static, double Now)
{
	FSeriesValues Values = PlottedValues(Frame, Static);
	FSubject& Subject = Subjects[Key];
	// New names (static data came again, with other properties): the old samples meant something else.
	if (Subject.Names != Values.Names || Subject.Units != Values.Units)
	{
		Subject.Samples.clear();
		Subject.Names = std::move(Values.Names);
		Subject.Units = std::move(Values.Units);
		Subject.bPath = Values.bPath;
	}
	Subject.Samples.push_back({Now, Values.Values});
	while (!Subject.Samples.empty() && (Subject.Samples.size() > MaxSamples || Subject.Samples.front().Time < Now - KeepSeconds))
	{
		Subject.Samples.pop_front();
	}
}

void FValueHistory::Expire(double Now)
{
	if (Now - LastExpired < 1.0) { return; }
	LastExpired = Now;
	for (auto It = Subjects.begin(); It != Subjects.end();)
	{
		std::deque<FSample>& Samples = It->second.Samples;
		while (!Samples.empty() && Samples.front().Time < Now - KeepSeconds) { Samples.pop_front(); }
		if (Samples.empty()) { It = Subjects.erase(It); }
		else
		{
			// A deque keeps the blocks it grew to; a subject that sent much and little now gives them back.
			if (Samples.size() < 64) { Samples.shrink_to_fit(); }
			++It;
		}
	}
}

const FValueHistory::FSubject* FValueHistory::Find(const FLiveLinkSubjectKey& Key) const
{
	const auto It = Subjects.find(Key);
	return It == Subjects.end() ? nullptr : &It->second;
}

void FValueHistory::ForgetSource(const FGuid& Source)
{
	std::erase_if(Subjects, [&](const auto& Entry) { return Entry.first.Source == Source; });
}

std::vector<double> FValueHistory::Bucketed(const FSubject& Subject, std::size_t Index, double From, double To, int Cells)
{
	std::vector<double> Out(static_cast<std::size_t>(std::max(Cells, 0)), std::nan(""));
	if (Index >= MaxPlottedSeries || Cells <= 0 || !(To > From)) { return Out; }
	for (const FSample& Sample : Subject.Samples)
	{
		if (Sample.Time < From || Sample.Time > To) { continue; }
		const auto Cell = std::min<std::size_t>(Out.size() - 1, static_cast<std::size_t>((Sample.Time - From) / (To - From) * Cells));
		Out[Cell] = Sample.Values[Index];
	}
	return Out;
}
