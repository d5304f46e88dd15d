#include "Host/Views/HealthScreen.h"

#include "Host/Editor/EditorHost.h"
#include "Host/Health/HealthText.h"
#include "Host/Output/SafeText.h"
#include "Host/Views/TerminalDrawing.h"
#include "Host/Views/TerminalText.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

FStateWord HealthState(EHealthWord Word)
{
	const std::string Text(HealthWordText(Word));
	switch (Word)
	{
	case EHealthWord::Ok: return {Text, ETone::Good};
	case EHealthWord::Late:
	case EHealthWord::Backwards:
	case EHealthWord::Skips: return {Text, ETone::Bad};
	default: return {Text, ETone::Warn};
	}
}

std::vector<std::string> IntervalHistogram(const std::vector<std::pair<uint16_t, uint32_t>>& Runs, int Rows, int BarWidth)
{
	std::vector<std::string> Lines;
	if (Runs.empty() || Rows <= 0) { return Lines; }
	const double Low = IntervalCode::Decode(Runs.front().first) / 1e6;
	const double High = IntervalCode::Decode(Runs.back().first) / 1e6;
	// One row for a single value; otherwise equal steps over the range, each labelled by its start.
	const int Bins = Low == High ? 1 : Rows;
	const double Step = (High - Low) / Bins;
	std::vector<uint64_t> Counts(static_cast<std::size_t>(Bins), 0);
	for (const auto& [Code, Count] : Runs)
	{
		const double Ms = IntervalCode::Decode(Code) / 1e6;
		const int Bin = Step > 0.0 ? std::clamp(static_cast<int>((Ms - Low) / Step), 0, Bins - 1) : 0;
		Counts[static_cast<std::size_t>(Bin)] += Count;
	}
	const uint64_t Fullest = *std::max_element(Counts.begin(), Counts.end());
	for (int Bin = 0; Bin < Bins; ++Bin)
	{
		const uint64_t Count = Counts[static_cast<std::size_t>(Bin)];
		// Any count at all shows at least one block, so a lone outlier is seen.
		const int Length =
			Count ? std::max(1, static_cast<int>(std::lround(static_cast<double>(Count) * std::max(1, BarWidth) / static_cast<double>(Fullest)))) : 0;
		std::string Bar;
		for (int I = 0; I < Length; ++I) { Bar += "█"; }
		Lines.push_back(fmt::format("{:>10} │{} {}", FormatMs(Low + Step * Bin), Bar, Count));
	}
	return Lines;
}

namespace
{
	struct FFigureColumn
	{
		const char* Name;  // the figure's name in --stats, JSON and the decode summary
		const char* Short; // its header where the full name does not fit
		int Width;         // of the value, short header included
		int Priority;      // lower stays longer in a narrow window
	};
	// In drawing order.
	constexpr FFigureColumn FigureColumns[] = {
		{"rate", "rate", 6, 0},
		{"declared_rate", "decl", 6, 5},
		{"advanced", "adv", 6, 12},
		{"skipped", "skip", 5, 3},
		{"missing_frames", "miss", 5, 8},
		{"repeated", "rep", 4, 4},
		{"backwards", "back", 4, 2},
		{"unusable", "unus", 4, 9},
		{"p50", "p50", 9, 7},
		{"p99", "p99", 9, 1},
		{"max", "max", 9, 10},
		{"jitter_ms", "jit", 6, 6},
		{"bad_data", "bad", 4, 11},
	};
	constexpr int Indent = 2;
	constexpr int HealthWidth = 13;
	constexpr int MinSubjectWidth = 12;
	constexpr int MaxSubjectWidth = 24;

	std::vector<std::string> FigureTexts(const FHealthFigures& F)
	{
		const FTimecodeCounts& T = F.TotalTimecode;
		return {F.Rate ? fmt::format("{:.1f}", *F.Rate) : "-", FormatDeclaredRate(F), std::to_string(T.Advanced), std::to_string(T.Skipped),
			std::to_string(T.MissingFrames), std::to_string(T.Repeated), std::to_string(T.Backwards), std::to_string(T.Unusable), FormatMs(F.IntervalP50Ms),
			FormatMs(F.IntervalP99Ms), FormatMs(F.IntervalMaxMs), F.JitterMs ? fmt::format("{:.2f}", *F.JitterMs) : "-",
			std::to_string(F.TotalProblems.BadData)};
	}
}

FHealthTableLayout LayOutHealthTable(int Columns)
{
	FHealthTableLayout Layout;
	const int Fixed = Indent + MinSubjectWidth + 1 + HealthWidth;
	int Wide = Fixed;
	for (const FFigureColumn& C : FigureColumns) { Wide += 1 + std::max(C.Width, static_cast<int>(std::string_view(C.Name).size())); }
	const bool bFullNames = Wide <= Columns;
	std::vector<bool> Shown(std::size(FigureColumns), bFullNames);
	int Used = Fixed;
	if (bFullNames) { Used = Wide; }
	else
	{
		std::vector<int> ByPriority(std::size(FigureColumns));
		for (std::size_t I = 0; I < ByPriority.size(); ++I) { ByPriority[I] = static_cast<int>(I); }
		std::sort(ByPriority.begin(), ByPriority.end(), [](int A, int B) { return FigureColumns[A].Priority < FigureColumns[B].Priority; });
		// The most important that fit; a later, narrower one may still take a gap.
		for (const int I : ByPriority)
		{
			if (Used + 1 + FigureColumns[I].Width > Columns) { continue; }
			Used += 1 + FigureColumns[I].Width;
			Shown[static_cast<std::size_t>(I)] = true;
		}
	}
	Layout.SubjectWidth = std::min(MaxSubjectWidth, MinSubjectWidth + std::max(0, Columns - Used));
	std::vector<std::string> Shorts, Missing;
	for (std::size_t I = 0; I < std::size(FigureColumns); ++I)
	{
		const FFigureColumn& C = FigureColumns[I];
		if (!Shown[I])
		{
			Missing.emplace_back(C.Name);
			continue;
		}
		const std::string Header = bFullNames ? C.Name : C.Short;
		Layout.Columns.push_back({static_cast<int>(I), Header, bFullNames ? std::max(C.Width, static_cast<int>(Header.size())) : C.Width});
		if (Header != C.Name) { Shorts.push_back(fmt::format("{} = {}", C.Short, C.Name)); }
	}
	if (!Shorts.empty()) { Layout.Key = fmt::format("Key: {}", fmt::join(Shorts, ", ")); }
	if (!Missing.empty()) { Layout.LeftOut = fmt::format("Left out at this width (a wider window shows them): {}", fmt::join(Missing, ", ")); }
	return Layout;
}

EScreenKey FHealthScreen::HandleKey(int Key)
{
	switch (Key)
	{
	case 'q':
	case 'Q': return EScreenKey::Quit;
	case KeyEscape:
	case 'h':
	case 'H': return EScreenKey::Back;
	case '?': return EScreenKey::Help;
	case KEY_UP: Selected -= Selected > 0 ? 1 : 0; break;
	case KEY_DOWN: Selected += Selected + 1 < SubjectCount ? 1 : 0; break;
	default: break;
	}
	return EScreenKey::Stay;
}

void FHealthScreen::Draw(int Row, const FEditorHost& Host, const FHostedSource* Source, std::chrono::steady_clock::time_point Now)
{
	if (!Source)
	{
		Put(Row, 2, COLS - 2, "no source yet: press Esc, then a to add one", A_DIM);
		return;
	}
	std::vector<const FLiveLinkSubjectRecord*> Subjects;
	for (const FLiveLinkSubjectRecord* Subject : Host.GetClient().GetSubjects())
	{
		if (Subject->Key.Source == Source->Guid) { Subjects.push_back(Subject); }
	}
	SubjectCount = Subjects.size();
	if (Selected >= SubjectCount) { Selected = SubjectCount ? SubjectCount - 1 : 0; }
	Put(Row++, 0, COLS, fmt::format("Health of {}: last 10 s; counts since the source started", SafeText(Source->ConnectionString)), A_BOLD);
	if (Subjects.empty())
	{
		Put(Row, 2, COLS - 2, "(no subjects yet)", A_DIM);
		return;
	}
	const FHealthTableLayout Layout = LayOutHealthTable(COLS);
	std::string Header = fmt::format("{:<{}}{:<{}} {:<{}}", "", Indent, "subject", Layout.SubjectWidth, "health", HealthWidth);
	for (const FHealthColumn& C : Layout.Columns) { Header += fmt::format(" {:>{}}", C.Header, C.Width); }
	Put(Row++, 0, COLS, Header, A_BOLD | A_UNDERLINE);
	std::vector<std::string> Notes;
	for (const std::string* Note : {&Layout.Key, &Layout.LeftOut})
	{
		for (const std::string& Line : WrapWords(*Note, std::max(10, COLS - Indent))) { Notes.push_back(Line); }
	}
	// Room for the table, its notes and, under them, the chosen subject's details and histogram.
	const int TableRows = std::clamp(LINES - Row - 12 - static_cast<int>(Notes.size()), 1, static_cast<int>(Subjects.size()));
	const std::size_t First = Selected >= static_cast<std::size_t>(TableRows) ? Selected - static_cast<std::size_t>(TableRows) + 1 : 0;
	const int HealthX = Indent + Layout.SubjectWidth + 1;
	std::optional<FHealthFigures> Chosen;
	for (std::size_t I = First; I < Subjects.size() && I < First + static_cast<std::size_t>(TableRows); ++I)
	{
		const std::optional<FHealthFigures> F = Host.GetHealth().Figures(Subjects[I]->Key, Now);
		const bool bSelected = I == Selected;
		if (bSelected) { Chosen = F; }
		// Cut to its column by characters, so the health word beside it is never overwritten.
		std::wstring Name = Wide(SafeText(Subjects[I]->Key.SubjectName.ToString()));
		if (static_cast<int>(Name.size()) > Layout.SubjectWidth)
		{
			Name.resize(static_cast<std::size_t>(Layout.SubjectWidth - 1));
			Name += L'\u2026';
		}
		const std::wstring Start = (bSelected ? L">" : L" ") + std::wstring(Indent - 1, L' ') + Cell(Name, Layout.SubjectWidth);
		if (!F)
		{
			Put(Row++, 0, COLS, Start + L"  (no frames yet)", bSelected ? A_REVERSE : A_NORMAL);
			continue;
		}
		const FStateWord Word = HealthState(F->Health);
		const attr_t Attributes = bSelected ? A_REVERSE : A_NORMAL;
		Put(Row, 0, COLS, Start, Attributes);
		// The word in its colour; "≠" takes one column for its three bytes.
		Put(Row, HealthX, HealthWidth, Word.Word, Attributes | ToneAttributes(Word.Tone));
		const std::vector<std::string> Texts = FigureTexts(*F);
		std::string Figures;
		for (const FHealthColumn& C : Layout.Columns) { Figures += fmt::format(" {:>{}}", Texts[static_cast<std::size_t>(C.Figure)], C.Width); }
		Put(Row, HealthX + HealthWidth, COLS - HealthX - HealthWidth, Figures, Attributes);
		++Row;
	}
	for (const std::string& Note : Notes) { Put(Row++, Indent, COLS - Indent, Note, A_DIM); }
	++Row;
	if (!Chosen) { return; }
	const FHealthFigures& F = *Chosen;
	const std::string Name = SafeText(Subjects[Selected]->Key.SubjectName.ToString());
	for (const std::string& Line : WrapWords(fmt::format("\"{}\": {} frames, {} in the last 10 s; max {}; unusable {}", Name, F.TotalFrames, F.Frames,
												 FormatMs(F.IntervalMaxMs), F.TotalTimecode.Unusable),
			 std::max(10, COLS)))
	{
		Put(Row++, 0, COLS, Line);
	}
	for (const std::string& Problem : DescribeProblems(F)) { Put(Row++, 2, COLS - 2, Problem, ToneAttributes(ETone::Warn)); }
	const FSubjectHealth* Tracker = Host.GetHealth().Find(Subjects[Selected]->Key);
	std::vector<std::pair<uint16_t, uint32_t>> Runs;
	if (Tracker) { Runs = Tracker->WindowIntervalCodes(FHealthMonitor::SteadyNs(Now)); }
	Put(Row++, 0, COLS, "Arrival intervals, last 10 s:", A_BOLD);
	const int HistogramRows = std::max(0, LINES - Row - 1);
	if (Runs.empty())
	{
		Put(Row, 2, COLS - 2, "(none in the last 10 s)", A_DIM);
		return;
	}
	for (const std::string& Line : IntervalHistogram(Runs, std::min(HistogramRows, 10), std::max(10, COLS - 24)))
	{
		Put(Row++, 0, COLS, Line, PlotAttributes());
	}
}
