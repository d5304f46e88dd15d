#include "Host/Views/ViewLayout.h"

#include "Containers/UnrealString.h"
#include "Interfaces/IPv4/IPv4Endpoint.h"
#include "StandIn/TextConversion.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

FStateWord SourceState(bool bStillValid, std::string_view StatusText, bool bHasCounts, const std::optional<double>& LastDatagramAge, bool bSubjectTableFull)
{
	if (!bStillValid) { return {std::string(StatusText.empty() ? "failed" : StatusText), ETone::Bad}; }
	if (!bHasCounts) { return {std::string(StatusText), ETone::Normal}; }
	// New subjects are refused: with thousands of rows, the state word is what the user sees.
	if (bSubjectTableFull) { return {"full", ETone::Bad}; }
	if (!LastDatagramAge) { return {"waiting", ETone::Warn}; }
	if (*LastDatagramAge >= SourceSilentAfterSeconds) { return {"silent", ETone::Warn}; }
	return {"receiving", ETone::Good};
}

FStateWord SubjectState(bool bStale) { return bStale ? FStateWord{"stale", ETone::Dim} : FStateWord{"live", ETone::Good}; }

namespace
{
	struct FColumnRule
	{
		int Min;      // narrowest it is any use at
		int Want;     // what an essential column starts with before the others are placed
		int Natural;  // widest useful
		int Priority; // 0: always shown; higher goes first when the window is narrow
		// An essential column's width it may give up room down to, for one of the most important
		// others (Priority up to ImportantPriority); 0: as wanted.
		int Keep = 0;
	};
	constexpr int ImportantPriority = 3;

	FColumnRule RuleOf(ESourceColumn Column)
	{
		switch (Column)
		{
		case ESourceColumn::Index: return {4, 4, 4, 0};
		case ESourceColumn::State: return {9, 12, 16, 0};
		case ESourceColumn::Connection: return {15, 21, 22, 0};
		case ESourceColumn::Figures: return {14, 30, 60, 1};
		case ESourceColumn::Last: return {8, 8, 8, 2};
		case ESourceColumn::Type: return {17, 17, 17, 5};
		case ESourceColumn::Machine: return {10, 10, 10, 6};
		}
		return {};
	}

	FColumnRule RuleOf(ESubjectColumn Column)
	{
		switch (Column)
		{
		case ESubjectColumn::Source: return {3, 3, 3, 6};
		case ESubjectColumn::Name: return {8, 16, 24, 0};
		case ESubjectColumn::State:
			return {5, 9, 13, 0}; // the health words, "rate≠declared" the longest
		// Down to the three lens values, "69.20 mm  f/5.00  390.9 cm", for the rate beside them.
		case ESubjectColumn::Values: return {10, 30, 70, 0, 26};
		case ESubjectColumn::Spark: return {8, 8, 12, 2}; // narrower first, so the health word fits beside it
		case ESubjectColumn::Rate: return {6, 6, 6, 3};
		case ESubjectColumn::Timecode: return {11, 11, 11, 4};
		case ESubjectColumn::Role: return {9, 9, 9, 5};
		case ESubjectColumn::Last: return {8, 8, 8, 7};
		case ESubjectColumn::Frames: return {7, 7, 7, 8};
		}
		return {};
	}

	// Columns in display order; the essential ones at their wanted width (shrunk toward their
	// least when the window is narrower), then the others by importance while they fit, then
	// what is left widens the columns that can use it, the last one taking the rest.
	template <typename TColumn>
	std::vector<TPlacedColumn<TColumn>> PlaceColumns(const std::vector<TColumn>& Order, int Columns)
	{
		const std::size_t Count = Order.size();
		std::vector<int> Width(Count, 0);
		std::vector<bool> Shown(Count, false);
		auto Used = [&] {
			int Sum = 0, Placed = 0;
			for (std::size_t I = 0; I < Count; ++I)
			{
				if (Shown[I])
				{
					Sum += Width[I];
					++Placed;
				}
			}
			return Sum + std::max(0, Placed - 1);
		};
		for (std::size_t I = 0; I < Count; ++I)
		{
			if (RuleOf(Order[I]).Priority == 0)
			{
				Shown[I] = true;
				Width[I] = RuleOf(Order[I]).Want;
			}
		}
		for (std::size_t I = Count; I-- > 0 && Used() > Columns;)
		{
			if (Shown[I]) { Width[I] = std::max(RuleOf(Order[I]).Min, Width[I] - (Used() - Columns)); }
		}
		std::vector<std::size_t> ByPriority(Count);
		std::iota(ByPriority.begin(), ByPriority.end(), 0);
		std::stable_sort(
			ByPriority.begin(), ByPriority.end(), [&](std::size_t A, std::size_t B) { return RuleOf(Order[A]).Priority < RuleOf(Order[B]).Priority; });
		for (const std::size_t I : ByPriority)
		{
			if (Shown[I]) { continue; }
			const FColumnRule Rule = RuleOf(Order[I]);
			const std::vector<int> Before = Width;
			Shown[I] = true;
			Width[I] = Rule.Want;
			// Narrower than it wants, down to its least, before a less important column takes the room.
			if (Used() > Columns) { Width[I] = std::max(Rule.Min, Rule.Want - (Used() - Columns)); }
			if (Used() > Columns && Rule.Priority <= ImportantPriority)
			{
				for (std::size_t J = Count; J-- > 0 && Used() > Columns;)
				{
					const FColumnRule Essential = RuleOf(Order[J]);
					if (J != I && Shown[J] && Essential.Priority == 0 && Essential.Keep > 0 && Width[J] > Essential.Keep)
					{
						Width[J] = std::max(Essential.Keep, Width[J] - (Used() - Columns));
					}
				}
			}
			if (Used() > Columns)
			{
				Shown[I] = false;
				Width = Before;
			}
		}
		std::size_t Last = Count;
		for (std::size_t I = 0; I < Count; ++I)
		{
			if (!Shown[I]) { continue; }
			const int Grow = std::min(RuleOf(Order[I]).Natural - Width[I], Columns - Used());
			if (Grow > 0) { Width[I] += Grow; }
			if (RuleOf(Order[I]).Natural > RuleOf(Order[I]).Want) { Last = I; }
		}
		if (Last < Count && Used() < Columns) { Width[Last] += Columns - Used(); }
		std::vector<TPlacedColumn<TColumn>> Out;
		int X = 0;
		for (std::size_t I = 0; I < Count; ++I)
		{
			if (!Shown[I]) { continue; }
			Out.push_back({Order[I], X, Width[I]});
			X += Width[I] + 1;
		}
		return Out;
	}
}

int NaturalWidth(ESourceColumn Column) { return RuleOf(Column).Natural; }
int NaturalWidth(ESubjectColumn Column) { return RuleOf(Column).Natural; }

const char* ColumnTitle(ESourceColumn Column)
{
	switch (Column)
	{
	case ESourceColumn::Index: return "Src";
	case ESourceColumn::State: return "Source state";
	case ESourceColumn::Connection: return "Connection";
	case ESourceColumn::Figures: return "Datagrams";
	case ESourceColumn::Last: return "Last";
	case ESourceColumn::Type: return "Type";
	case ESourceColumn::Machine: return "Machine";
	}
	return "";
}

const char* ColumnTitle(ESubjectColumn Column)
{
	switch (Column)
	{
	case ESubjectColumn::Source: return "Src";
	case ESubjectColumn::Name: return "Subject";
	case ESubjectColumn::State: return "State";
	case ESubjectColumn::Values: return "Values";
	case ESubjectColumn::Spark: return "Last 10 s";
	case ESubjectColumn::Rate: return "  Rate";
	case ESubjectColumn::Timecode: return "Timecode";
	case ESubjectColumn::Role: return "Role";
	case ESubjectColumn::Last: return "Last";
	case ESubjectColumn::Frames: return " Frames";
	}
	return "";
}

std::string FitKeyLine(std::string_view FullKeys, int Columns)
{
	if (static_cast<int>(FullKeys.size()) <= Columns) { return std::string(FullKeys); }
	constexpr std::string_view Short = "?: help   q: quit";
	if (static_cast<int>(Short.size()) <= Columns) { return std::string(Short); }
	return "? help";
}

FViewLayout LayoutView(int Columns, int Rows, int Sources, int Subjects, std::string_view FullKeys)
{
	FViewLayout Out;
	Columns = std::max(Columns, 1);
	Out.SourceColumns = PlaceColumns<ESourceColumn>({ESourceColumn::Index, ESourceColumn::Type, ESourceColumn::Machine, ESourceColumn::State,
														ESourceColumn::Connection, ESourceColumn::Last, ESourceColumn::Figures},
		Columns);
	Out.SubjectColumns =
		PlaceColumns<ESubjectColumn>({ESubjectColumn::Source, ESubjectColumn::Name, ESubjectColumn::State, ESubjectColumn::Role, ESubjectColumn::Frames,
										 ESubjectColumn::Rate, ESubjectColumn::Last, ESubjectColumn::Timecode, ESubjectColumn::Spark, ESubjectColumn::Values},
			Columns);
	Out.KeyLine = FitKeyLine(FullKeys, Columns);

	// Title and key line, then a heading row for each table.
	int Left = Rows - 2 - 2;
	Out.bStatusRow = Left >= 10;
	if (Out.bStatusRow) { --Left; }
	Left = std::max(Left, 0);
	const int SourcesWanted = std::max(Sources, 1);
	const int SubjectsWanted = std::max(Subjects, 1);
	// When rows are short the subjects, which carry the values, get two thirds.
	const int SourceRows = std::min(SourcesWanted, std::max(1, Left / 3));
	Out.SourceRows = SourceRows < SourcesWanted ? std::max(0, SourceRows - 1) : SourceRows;
	Out.HiddenSources = std::max(0, Sources - Out.SourceRows);
	Left -= SourceRows;
	const int SubjectRows = std::min(SubjectsWanted, std::max(0, Left));
	Out.SubjectRows = SubjectRows < SubjectsWanted ? std::max(0, SubjectRows - 1) : SubjectRows;
	Out.HiddenSubjects = std::max(0, Subjects - Out.SubjectRows);
	Left -= SubjectRows;
	if (Sources == 0) { Out.SourceRows = 0; }
	if (Subjects == 0) { Out.SubjectRows = 0; }
	if (Out.SourceRows > 0 && Left >= Out.SourceRows)
	{
		Out.bSourceDetailRows = true;
		Left -= Out.SourceRows;
	}
	if (Left >= 2)
	{
		Out.bGaps = true;
		Left -= 2;
	}
	if (Left >= 3) { Out.LogRows = std::min(8, Left - 1); }
	return Out;
}

std::string WhyNotEndpoint(std::string_view Text)
{
	FIPv4Endpoint Parsed;
	if (FIPv4Endpoint::Parse(StandInText::FromUtf8(Text), Parsed)) { return {}; }
	if (Text.empty()) { return "it is empty"; }
	const std::size_t Colon = Text.find(':');
	if (Colon == std::string_view::npos)
	{
		const bool bDigitsOnly = std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
		return bDigitsOnly ? "a port alone is not enough: the address comes first, as in 236.12.12.12:60608" : "no \":PORT\" after the address";
	}
	const std::string_view Address = Text.substr(0, Colon);
	const std::string_view Port = Text.substr(Colon + 1);
	FIPv4Address AddressOnly;
	if (!FIPv4Address::Parse(StandInText::FromUtf8(Address), AddressOnly)) { return "the address is not four numbers from 0 to 255 with dots between"; }
	if (Port.empty()) { return "no port after the \":\""; }
	if (!std::all_of(Port.begin(), Port.end(), [](char C) { return C >= '0' && C <= '9'; })) { return "the port is not a whole number"; }
	return "the port is not from 0 to 65535";
}

std::wstring Sparkline(const std::vector<double>& Values, int Width)
{
	if (Width <= 0) { return {}; }
	const std::size_t From = Values.size() > static_cast<std::size_t>(Width) ? Values.size() - static_cast<std::size_t>(Width) : 0;
	double Low = INFINITY, High = -INFINITY;
	for (std::size_t I = From; I < Values.size(); ++I)
	{
		if (!std::isfinite(Values[I])) { continue; }
		Low = std::min(Low, Values[I]);
		High = std::max(High, Values[I]);
	}
	std::wstring Out;
	for (std::size_t I = From; I < Values.size(); ++I)
	{
		const double V = Values[I];
		if (!std::isfinite(V))
		{
			Out.push_back(L' ');
			continue;
		} // nothing came in that stretch
		// A flat line sits in the middle, so it does not look like the lowest value ever.
		const int Level = High > Low ? static_cast<int>(std::lround((V - Low) / (High - Low) * 7.0)) : 3;
		Out.push_back(static_cast<wchar_t>(0x2581 + std::clamp(Level, 0, 7)));
	}
	Out.resize(static_cast<std::size_t>(Width), L' ');
	return Out;
}

FBrailleCanvas::FBrailleCanvas(int InColumns, int InRows)
	: Columns(std::max(InColumns, 0)), Rows(std::max(InRows, 0)), Cells(static_cast<std::size_t>(Columns) * static_cast<std::size_t>(Rows), 0)
{}

void FBrailleCanvas::Set(int X, int Y)
{
	if (X < 0 || Y < 0 || X >= DotsWide() || Y >= DotsHigh()) { return; }
	// The braille dot numbering: 1-3 and 7 down the left column, 4-6 and 8 down the right.
	static constexpr unsigned char Bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
	Cells[static_cast<std::size_t>(Y / 4) * static_cast<std::size_t>(Columns) + static_cast<std::size_t>(X / 2)] |= Bits[Y % 4][X % 2];
}

void FBrailleCanvas::Line(int X0, int Y0, int X1, int Y1)
{
	const int Steps = std::max(std::abs(X1 - X0), std::abs(Y1 - Y0));
	if (Steps > 4 * (DotsWide() + DotsHigh()))
	{
		Set(X0, Y0);
		Set(X1, Y1);
		return;
	} // far off the canvas: not worth drawing
	for (int I = 0; I <= Steps; ++I)
	{
		const double T = Steps ? static_cast<double>(I) / Steps : 0.0;
		Set(static_cast<int>(std::lround(X0 + (X1 - X0) * T)), static_cast<int>(std::lround(Y0 + (Y1 - Y0) * T)));
	}
}

std::vector<std::wstring> FBrailleCanvas::Lines() const
{
	std::vector<std::wstring> Out;
	for (int Row = 0; Row < Rows; ++Row)
	{
		std::wstring Line;
		for (int Column = 0; Column < Columns; ++Column)
		{
			Line.push_back(
				static_cast<wchar_t>(0x2800 + Cells[static_cast<std::size_t>(Row) * static_cast<std::size_t>(Columns) + static_cast<std::size_t>(Column)]));
		}
		Out.push_back(std::move(Line));
	}
	return Out;
}

std::vector<std::wstring> StripChart(const std::vector<FPlotSample>& Samples, double From, double To, int Columns, int Rows, double& Low, double& High)
{
	FBrailleCanvas Canvas(Columns, Rows);
	Low = INFINITY;
	High = -INFINITY;
	for (const FPlotSample& S : Samples)
	{
		if (S.Time >= From && S.Time <= To && std::isfinite(S.Value))
		{
			Low = std::min(Low, S.Value);
			High = std::max(High, S.Value);
		}
	}
	if (!(Low <= High)) { Low = High = 0.0; }
	if (High - Low < 1e-9 * std::max(1.0, std::fabs(High)))
	{
		const double Pad = std::max(1e-3, std::fabs(High) * 0.01);
		Low -= Pad;
		High += Pad;
	}
	const double Span = To > From ? To - From : 1.0;
	std::optional<std::pair<int, int>> Previous;
	for (const FPlotSample& S : Samples)
	{
		if (S.Time < From || S.Time > To || !std::isfinite(S.Value))
		{
			Previous.reset();
			continue;
		}
		const int X = static_cast<int>(std::lround((S.Time - From) / Span * (Canvas.DotsWide() - 1)));
		const int Y = static_cast<int>(std::lround((High - S.Value) / (High - Low) * (Canvas.DotsHigh() - 1)));
		if (Previous) { Canvas.Line(Previous->first, Previous->second, X, Y); }
		else { Canvas.Set(X, Y); }
		Previous = std::make_pair(X, Y);
	}
	return Canvas.Lines();
}

std::vector<std::wstring> PathChart(const std::vector<std::pair<double, double>>& Points, int Columns, int Rows, double& Span)
{
	FBrailleCanvas Canvas(Columns, Rows);
	double MinX = INFINITY, MaxX = -INFINITY, MinY = INFINITY, MaxY = -INFINITY;
	for (const auto& [X, Y] : Points)
	{
		if (!std::isfinite(X) || !std::isfinite(Y)) { continue; }
		MinX = std::min(MinX, X);
		MaxX = std::max(MaxX, X);
		MinY = std::min(MinY, Y);
		MaxY = std::max(MaxY, Y);
	}
	Span = 0.0;
	if (!(MinX <= MaxX) || Canvas.DotsWide() < 2 || Canvas.DotsHigh() < 2) { return Canvas.Lines(); }
	// One unit per dot on both axes: dots are about as far apart across as down.
	const double PerDot = std::max({(MaxX - MinX) / (Canvas.DotsWide() - 1), (MaxY - MinY) / (Canvas.DotsHigh() - 1), 1e-6});
	Span = PerDot * (Canvas.DotsWide() - 1);
	const double CenterX = (MinX + MaxX) / 2.0, CenterY = (MinY + MaxY) / 2.0;
	std::optional<std::pair<int, int>> Previous;
	for (const auto& [X, Y] : Points)
	{
		if (!std::isfinite(X) || !std::isfinite(Y))
		{
			Previous.reset();
			continue;
		}
		const int DotX = static_cast<int>(std::lround((X - CenterX) / PerDot + (Canvas.DotsWide() - 1) / 2.0));
		const int DotY = static_cast<int>(std::lround((CenterY - Y) / PerDot + (Canvas.DotsHigh() - 1) / 2.0));
		if (Previous) { Canvas.Line(Previous->first, Previous->second, DotX, DotY); }
		else { Canvas.Set(DotX, DotY); }
		Previous = std::make_pair(DotX, DotY);
	}
	return Canvas.Lines();
}
