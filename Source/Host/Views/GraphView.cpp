// The graph screen: its keys, strip charts and path from above.
#include "Host/Views/GraphView.h"

#include "Host/Editor/EditorHost.h"
#include "Host/Output/NumberText.h"
#include "Host/Output/SafeText.h"
#include "Host/Output/Statistics.h"
#include "Host/Output/Units.h"
#include "Host/Views/TerminalDrawing.h"
#include "Host/Views/TerminalText.h"
#include "Host/Views/ValueHistory.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace
{
	std::string ShortNumber(double Value)
	{
		if (!std::isfinite(Value)) { return fmt::format("{}", Value); }
		const double Magnitude = std::fabs(Value);
		// Nine characters: the axis labels' room.
		if (Magnitude >= 10000.0) { return FitNumber(Value, 0, 9); }
		if (Magnitude >= 100.0) { return Fixed(Value, 1); }
		return General(Value, 3);
	}

	std::string WithUnit(const std::string& Number, const std::string& Unit) { return Unit.empty() ? Number : Number + " " + Unit; }
}

EScreenKey FGraphView::HandleKey(int Key, std::size_t& SelectedSubject, std::size_t SubjectCount)
{
	switch (Key)
	{
	case KeyEscape:
	case 'g':
	case 'G': return EScreenKey::Back;
	case 'q':
	case 'Q': return EScreenKey::Quit;
	case '?': return EScreenKey::Help;
	case KEY_UP: SelectedSubject -= SelectedSubject > 0 ? 1 : 0; break;
	case KEY_DOWN: SelectedSubject += SelectedSubject + 1 < SubjectCount ? 1 : 0; break;
	case '+': GraphSeconds = std::min(30.0, GraphSeconds * 2.0); break;
	case '-': GraphSeconds = std::max(2.5, GraphSeconds / 2.0); break;
	default: break;
	}
	return EScreenKey::Stay;
}

void FGraphView::Draw(
	int Row, const FEditorHost& Host, const FLiveLinkSubjectRecord& Subject, const FValueHistory& History, std::chrono::steady_clock::time_point Now) const
{
	const FSubjectStatistics Stats = SubjectStatisticsOf(Host, Subject, Now);
	Put(Row++, 0, COLS, fmt::format("Graph of {} ({}), the last {} s{}", Stats.Name, Stats.Role, ShortNumber(GraphSeconds), Stats.bStale ? "  [stale]" : ""),
		A_BOLD);
	const FValueHistory::FSubject* Samples = History.Find(Subject.Key);
	if (!Samples || Samples->Samples.empty() || Samples->Names.empty())
	{
		Put(Row, 2, COLS - 2, "no values to plot yet", A_DIM);
		return;
	}
	const double To = SteadySeconds(Now);
	const double From = To - GraphSeconds;
	constexpr int LabelWidth = 9;
	const int PathColumns = Samples->bPath && COLS >= 90 ? std::min(COLS / 3, 60) : 0;
	const int ChartX = LabelWidth + 1;
	const int ChartWidth = std::max(4, COLS - ChartX - (PathColumns ? PathColumns + 2 : 0));
	const int Top = Row;
	const int Avail = LINES - Row - 1; // the last row is the time axis
	const int Series = static_cast<int>(Samples->Names.size());
	const int Shown = std::clamp(Avail / 3, 0, Series);
	const int Per = Shown ? std::min(Avail / Shown, 8) : 0;
	const attr_t Plot = PlotAttributes();
	for (int S = 0; S < Shown; ++S)
	{
		std::vector<FPlotSample> Points;
		Points.reserve(Samples->Samples.size());
		for (const FValueHistory::FSample& Sample : Samples->Samples) { Points.push_back({Sample.Time, Sample.Values[static_cast<std::size_t>(S)]}); }
		double Low = 0.0, High = 0.0;
		const std::vector<std::wstring> Lines = StripChart(Points, From, To, ChartWidth, Per - 1, Low, High);
		const double Latest = Samples->Samples.back().Values[static_cast<std::size_t>(S)];
		const std::string Unit = static_cast<std::size_t>(S) < Samples->Units.size() ? Samples->Units[static_cast<std::size_t>(S)] : std::string();
		Put(Row, 0, ChartX + ChartWidth,
			fmt::format("{}  now {}   scale {} .. {}", SafeText(Samples->Names[static_cast<std::size_t>(S)], 40), WithUnit(ShortNumber(Latest), Unit),
				ShortNumber(Low), WithUnit(ShortNumber(High), Unit)),
			A_BOLD);
		for (int R = 0; R < static_cast<int>(Lines.size()); ++R)
		{
			const std::string Label = R == 0 ? ShortNumber(High) : R + 1 == static_cast<int>(Lines.size()) ? ShortNumber(Low) : std::string();
			Put(Row + 1 + R, 0, LabelWidth, Cell(Wide(Label), LabelWidth, true), A_DIM);
			Put(Row + 1 + R, LabelWidth, 1, L"\u2502", A_DIM);
			Put(Row + 1 + R, ChartX, ChartWidth, Lines[static_cast<std::size_t>(R)], Plot);
		}
		Row += Per;
	}
	if (Shown < Series) { Put(Row++, 0, COLS, fmt::format("+{} more series (a taller window shows them)", Series - Shown), A_DIM); }
	// fmt rather than "-" + ...: GCC 12 at -O3 warns (-Wrestrict) about that, wrongly.
	const std::string Span = fmt::format("-{} s", ShortNumber(GraphSeconds));
	Put(LINES - 1, ChartX, ChartWidth, Span, A_DIM);
	Put(LINES - 1, ChartX + ChartWidth - 3, 3, "now", A_DIM);

	if (PathColumns)
	{
		// From above: where the camera went, X to the right and Y up, at one scale.
		std::vector<std::pair<double, double>> Path;
		for (const FValueHistory::FSample& Sample : Samples->Samples)
		{
			if (Sample.Time >= From) { Path.emplace_back(Sample.Values[0], Sample.Values[1]); }
		}
		const int X0 = COLS - PathColumns;
		const int Rows = std::max(2, Avail - 2);
		double Width = 0.0;
		const std::vector<std::wstring> Lines = PathChart(Path, PathColumns, Rows, Width);
		Put(Top, X0, PathColumns, "From above: X right, Y up", A_BOLD);
		for (int R = 0; R < static_cast<int>(Lines.size()); ++R) { Put(Top + 1 + R, X0, PathColumns, Lines[static_cast<std::size_t>(R)], Plot); }
		Put(Top + 1 + Rows, X0, PathColumns, fmt::format("width shown {}", WithUnit(ShortNumber(Width), Samples->Units.empty() ? "" : Samples->Units[0])),
			A_DIM);
	}
}
