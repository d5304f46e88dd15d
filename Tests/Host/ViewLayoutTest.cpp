// The live view's layout rules without a terminal: which columns a window shows, which rows it
// hides and says so, the state words, the key line, why a panel text is no endpoint, and the
// pictures.

#include "Host/Views/HealthScreen.h"
#include "Host/Views/ValueHistory.h"
#include "Host/Views/TerminalText.h"
#include "Host/Views/ViewLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
	constexpr const char* Keys = "a: add  d: remove  Tab: sources/subjects  Up/Down: select  s: settings  i: inspect  g: graph  ?: help  q: quit";

	template <typename TColumn>
	std::vector<TColumn> Shown(const std::vector<TPlacedColumn<TColumn>>& Placed)
	{
		std::vector<TColumn> Out;
		for (const auto& P : Placed) { Out.push_back(P.Column); }
		return Out;
	}

	template <typename TColumn>
	int Width(const std::vector<TPlacedColumn<TColumn>>& Placed, TColumn Column)
	{
		for (const auto& P : Placed)
		{
			if (P.Column == Column) { return P.Width; }
		}
		return 0;
	}
}

TEST(ViewLayout, ColumnsShownForEachWindowSize)
{
	using S = ESubjectColumn;
	using C = ESourceColumn;
	const struct
	{
		int Columns, Rows;
		std::vector<S> Subjects;
		std::vector<C> Sources;
	} Cases[] = {
		// The most common terminal: state and main values of everything, least important columns gone.
		{80, 24, {S::Source, S::Name, S::State, S::Rate, S::Spark, S::Values}, {C::Index, C::State, C::Connection, C::Last, C::Figures}},
		{100, 30, {S::Source, S::Name, S::State, S::Role, S::Rate, S::Timecode, S::Spark, S::Values},
			{C::Index, C::Type, C::State, C::Connection, C::Last, C::Figures}},
		{200, 50, {S::Source, S::Name, S::State, S::Role, S::Frames, S::Rate, S::Last, S::Timecode, S::Spark, S::Values},
			{C::Index, C::Type, C::Machine, C::State, C::Connection, C::Last, C::Figures}},
		// The rate and the datagram figures rather than a machine name that is always the same.
		{60, 20, {S::Name, S::State, S::Rate, S::Values}, {C::Index, C::State, C::Connection, C::Figures}},
		// Narrow: only what says what a subject is, its state and its values.
		{40, 10, {S::Name, S::State, S::Values}, {C::Index, C::State, C::Connection}},
		{20, 5, {S::Name, S::State, S::Values}, {C::Index, C::State, C::Connection}},
	};
	for (const auto& Case : Cases)
	{
		const FViewLayout L = LayoutView(Case.Columns, Case.Rows, 2, 6, Keys);
		EXPECT_EQ(Shown(L.SubjectColumns), Case.Subjects) << Case.Columns << "x" << Case.Rows;
		EXPECT_EQ(Shown(L.SourceColumns), Case.Sources) << Case.Columns << "x" << Case.Rows;
		// Never wider than the window, once it is wide enough for the essentials.
		if (Case.Columns >= 40)
		{
			EXPECT_LE(L.SubjectColumns.back().X + L.SubjectColumns.back().Width, Case.Columns) << Case.Columns;
			EXPECT_LE(L.SourceColumns.back().X + L.SourceColumns.back().Width, Case.Columns) << Case.Columns;
		}
	}
	// At 80 columns the main values of a lens, in their narrow form ("35.00 mm  f/2.80  120.0 cm"), are not cut.
	EXPECT_GE(Width(LayoutView(80, 24, 1, 6, Keys).SubjectColumns, S::Values), 29);
	// At 60 the values keep room for those three.
	EXPECT_GE(Width(LayoutView(60, 20, 1, 6, Keys).SubjectColumns, S::Values), 26);
	// Wide windows give the rest to the values.
	EXPECT_GE(Width(LayoutView(200, 50, 1, 6, Keys).SubjectColumns, S::Values), 70);
}

TEST(ViewLayout, RowsHiddenAreCountedAndTheLeastNeededGoFirst)
{
	const struct
	{
		int Columns, Rows, Sources, Subjects;
		int SourceRows, HiddenSources, SubjectRows, HiddenSubjects;
		bool bDetail, bStatus;
		int LogRows;
	} Cases[] = {
		// 80x24 with the demonstration's one source and six subjects: everything, and a log.
		{80, 24, 1, 6, 1, 0, 6, 0, true, true, 8},
		{200, 50, 2, 12, 2, 0, 12, 0, true, true, 8},
		// Many subjects: the log goes before any subject does.
		{80, 24, 1, 17, 1, 0, 17, 0, true, true, 0},
		{80, 24, 1, 30, 1, 0, 17, 13, false, true, 0},
		// 40x10: no status row, no log, no detail rows; hidden rows are counted.
		{40, 10, 1, 6, 1, 0, 4, 2, false, false, 0},
		{40, 10, 5, 6, 1, 4, 3, 3, false, false, 0},
		// Nothing yet: one row each for "(none)".
		{80, 24, 0, 0, 0, 0, 0, 0, false, true, 8},
	};
	for (const auto& Case : Cases)
	{
		const FViewLayout L = LayoutView(Case.Columns, Case.Rows, Case.Sources, Case.Subjects, Keys);
		const std::string At =
			std::to_string(Case.Columns) + "x" + std::to_string(Case.Rows) + " " + std::to_string(Case.Sources) + "/" + std::to_string(Case.Subjects);
		EXPECT_EQ(L.SourceRows, Case.SourceRows) << At;
		EXPECT_EQ(L.HiddenSources, Case.HiddenSources) << At;
		EXPECT_EQ(L.SubjectRows, Case.SubjectRows) << At;
		EXPECT_EQ(L.HiddenSubjects, Case.HiddenSubjects) << At;
		EXPECT_EQ(L.bSourceDetailRows, Case.bDetail) << At;
		EXPECT_EQ(L.bStatusRow, Case.bStatus) << At;
		EXPECT_EQ(L.LogRows, Case.LogRows) << At;
		// Every row it plans fits: title, keys, status, two headings, the rows, the markers, gaps, log.
		const int Used = 2 + L.bStatusRow + 2 + std::max(L.SourceRows, 1) * (L.bSourceDetailRows ? 2 : 1) + (L.HiddenSources ? 1 : 0)
			+ std::max(L.SubjectRows, 1) + (L.HiddenSubjects ? 1 : 0) + (L.bGaps ? 2 : 0) + (L.LogRows ? L.LogRows + 1 : 0);
		EXPECT_LE(Used, Case.Rows) << At;
	}
}

TEST(ViewLayout, KeyLineFitsOrLeadsToHelp)
{
	EXPECT_EQ(FitKeyLine(Keys, 200), Keys);
	EXPECT_EQ(FitKeyLine(Keys, 80), "?: help   q: quit");
	EXPECT_EQ(FitKeyLine(Keys, 12), "? help");
	// "q: quit" stays visible at 80 columns, as a new user looks for it first.
	EXPECT_NE(LayoutView(80, 24, 1, 1, Keys).KeyLine.find("q: quit"), std::string::npos);
}

TEST(ViewState, WordsForSourcesAndSubjects)
{
	const struct
	{
		bool bValid;
		const char* Status;
		bool bCounts;
		std::optional<double> Age;
		FStateWord Expected;
	} Cases[] = {
		{true, "Receiving", true, std::nullopt, {"waiting", ETone::Warn}}, {true, "Receiving", true, 0.2, {"receiving", ETone::Good}},
		{true, "Receiving", true, 0.999, {"receiving", ETone::Good}}, {true, "Receiving", true, 1.0, {"silent", ETone::Warn}},
		{true, "Receiving", true, 3600.0, {"silent", ETone::Warn}}, {false, "Device Not Found", true, std::nullopt, {"Device Not Found", ETone::Bad}},
		{false, "Device Not Found", true, 0.1, {"Device Not Found", ETone::Bad}}, // a failure wins over old figures
		{false, "", true, std::nullopt, {"failed", ETone::Bad}},
		{true, "Connected", false, std::nullopt, {"Connected", ETone::Normal}}, // a source that tells no figures
	};
	for (const auto& Case : Cases) { EXPECT_EQ(SourceState(Case.bValid, Case.Status, Case.bCounts, Case.Age), Case.Expected) << Case.Status; }
	// A full subject table is said over receiving or silent, but a failure still wins.
	EXPECT_EQ(SourceState(true, "Receiving", true, 0.2, true), (FStateWord{"full", ETone::Bad}));
	EXPECT_EQ(SourceState(true, "Receiving", true, 5.0, true), (FStateWord{"full", ETone::Bad}));
	EXPECT_EQ(SourceState(false, "Device Not Found", true, 0.2, true), (FStateWord{"Device Not Found", ETone::Bad}));
	EXPECT_EQ(SubjectState(false), (FStateWord{"live", ETone::Good}));
	EXPECT_EQ(SubjectState(true), (FStateWord{"stale", ETone::Dim}));
}

TEST(ViewPanel, WhyATextIsNoEndpoint)
{
	const struct
	{
		const char* Text;
		const char* Why;
	} Cases[] = {
		{"236.12.12.12:60608", ""},
		{"0.0.0.0:0", ""},
		{"", "it is empty"},
		{"7000", "a port alone is not enough: the address comes first, as in 236.12.12.12:60608"},
		{"localhost", "no \":PORT\" after the address"},
		{"stage:60608", "the address is not four numbers from 0 to 255 with dots between"},
		{"10.0.0.256:60608", "the address is not four numbers from 0 to 255 with dots between"},
		{"10.0.0.1:", "no port after the \":\""},
		{"10.0.0.1:6o608", "the port is not a whole number"},
		{"10.0.0.1:70000", "the port is not from 0 to 65535"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(WhyNotEndpoint(Case.Text), Case.Why) << Case.Text; }
}

TEST(ViewPictures, SparklineScalesToItsRangeAndShowsGaps)
{
	EXPECT_EQ(Sparkline({0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}, 8), L"\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588");
	// Only the last Width values; padded when there are fewer; a flat line sits mid-height.
	EXPECT_EQ(Sparkline({100.0, 0.0, 1.0}, 2), L"\u2581\u2588");
	EXPECT_EQ(Sparkline({5.0, 5.0}, 4), L"\u2584\u2584  ");
	EXPECT_EQ(Sparkline({0.0, std::nan(""), 1.0}, 3), L"\u2581 \u2588");
	EXPECT_EQ(Sparkline({}, 0), L"");
}

TEST(ViewPictures, BrailleDotsAndCharts)
{
	FBrailleCanvas Canvas(2, 1);
	Canvas.Set(0, 0);  // dot 1
	Canvas.Set(1, 3);  // dot 8
	Canvas.Set(2, 1);  // second cell, dot 2
	Canvas.Set(99, 0); // off the canvas: ignored
	EXPECT_EQ(Canvas.Lines(), (std::vector<std::wstring>{L"\u2881\u2802"}));

	// A rising line from the bottom left to the top right; its range is returned.
	double Low = 0.0, High = 0.0;
	const auto Rising = StripChart({{0.0, 10.0}, {1.0, 20.0}}, 0.0, 1.0, 2, 1, Low, High);
	EXPECT_EQ(Low, 10.0);
	EXPECT_EQ(High, 20.0);
	ASSERT_EQ(Rising.size(), 1u);
	EXPECT_EQ(Rising[0][0] & 0x40, 0x40); // bottom-left dot (7)
	EXPECT_EQ(Rising[0][1] & 0x08, 0x08); // top-right dot (4)
	// A constant value gets a range around it, not a division by zero.
	StripChart({{0.0, 5.0}, {1.0, 5.0}}, 0.0, 1.0, 4, 2, Low, High);
	EXPECT_LT(Low, 5.0);
	EXPECT_GT(High, 5.0);
	// Samples outside the time span are left out of the range.
	StripChart({{-5.0, 1000.0}, {0.5, 1.0}, {0.7, 2.0}}, 0.0, 1.0, 4, 2, Low, High);
	EXPECT_EQ(High, 2.0);

	// A path at one scale on both axes: a square path 10 wide stays as tall as it is wide.
	double Span = 0.0;
	const auto Square = PathChart({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 20, 5, Span);
	EXPECT_NEAR(Span, 10.0 * 39.0 / 19.0, 1e-9); // the height (20 dots) limits the scale
	std::size_t Lit = 0;
	for (const std::wstring& Line : Square)
	{
		Lit += static_cast<std::size_t>(std::count_if(Line.begin(), Line.end(), [](wchar_t C) { return C != 0x2800; }));
	}
	EXPECT_GT(Lit, 10u);
}

TEST(ViewHistory, ValuesPlottedPerKindAndKeptForTheirSpan)
{
	FLiveLinkFrameDataStruct Camera(FLiveLinkCameraFrameData::StaticStruct());
	Camera.Cast<FLiveLinkCameraFrameData>()->FocusDistance = 120.0f;
	Camera.Cast<FLiveLinkCameraFrameData>()->Aperture = 2.8f;
	Camera.Cast<FLiveLinkCameraFrameData>()->FocalLength = 35.0f;
	const FLiveLinkStaticDataStruct NoStatic;
	const FSeriesValues CameraValues = PlottedValues(Camera, NoStatic);
	EXPECT_EQ(CameraValues.Names, (std::vector<std::string>{"Focus", "Iris", "Zoom"}));
	EXPECT_EQ(CameraValues.Units, (std::vector<std::string>{"cm", "f-stop", "mm"}));
	EXPECT_EQ(CameraValues.Values[0], 120.0);
	EXPECT_FALSE(CameraValues.bPath);

	// A lens's FxFy: pixels from a lens record (whose static data names its values), normalised
	// from JSON (which names none).
	FLiveLinkFrameDataStruct Lens(FLiveLinkLensFrameData::StaticStruct());
	Lens.Cast<FLiveLinkLensFrameData>()->FxFy = FVector2D{7297.3, 7297.3};
	FLiveLinkStaticDataStruct RecordStatic(FLiveLinkLensStaticData::StaticStruct());
	RecordStatic.GetBaseData()->PropertyNames = {FName("entrance_pupil")};
	const FLiveLinkStaticDataStruct JsonStatic(FLiveLinkLensStaticData::StaticStruct());
	const FSeriesValues FromRecord = PlottedValues(Lens, RecordStatic);
	EXPECT_EQ(FromRecord.Names, (std::vector<std::string>{"Focus", "Iris", "Zoom", "Fx", "Fy"}));
	EXPECT_EQ(FromRecord.Units[3], "px");
	EXPECT_EQ(FromRecord.Values[3], 7297.3);
	EXPECT_EQ(PlottedValues(Lens, JsonStatic).Units[4], "normalised");

	FLiveLinkFrameDataStruct Transform(FLiveLinkTransformFrameData::StaticStruct());
	Transform.Cast<FLiveLinkTransformFrameData>()->Transform.SetTranslation(FVector{1.0, 2.0, 3.0});
	Transform.Cast<FLiveLinkTransformFrameData>()->Transform.SetRotation(FQuat{0.0, 0.0, std::sin(0.25 * M_PI), std::cos(0.25 * M_PI)}); // 90 degrees about Z
	const FSeriesValues Pose = PlottedValues(Transform, NoStatic);
	EXPECT_EQ(Pose.Names, (std::vector<std::string>{"X", "Y", "Z", "Yaw", "Pitch", "Roll"}));
	EXPECT_EQ(Pose.Units, (std::vector<std::string>{"cm", "cm", "cm", "deg", "deg", "deg"}));
	EXPECT_TRUE(Pose.bPath);
	EXPECT_NEAR(Pose.Values[3], 90.0, 1e-9);
	EXPECT_NEAR(Pose.Values[4], 0.0, 1e-9);

	FLiveLinkStaticDataStruct Names(FLiveLinkBaseStaticData::StaticStruct());
	Names.GetBaseData()->PropertyNames = {FName("touchpadX")};
	FLiveLinkFrameDataStruct Basic(FLiveLinkBaseFrameData::StaticStruct());
	Basic.GetBaseData()->PropertyValues = {0.5f, 1.0f};
	EXPECT_EQ(PlottedValues(Basic, Names).Names, (std::vector<std::string>{"touchpadX", "#1"})); // a value without a name gets its number

	FValueHistory History(10.0);
	const FLiveLinkSubjectKey Key(FGuid{1, 2, 3, 4}, FName("Cam"));
	for (int I = 0; I <= 20; ++I)
	{
		Camera.Cast<FLiveLinkCameraFrameData>()->FocusDistance = static_cast<float>(I);
		History.Add(Key, Camera, NoStatic, static_cast<double>(I));
	}
	const FValueHistory::FSubject* Kept = History.Find(Key);
	ASSERT_NE(Kept, nullptr);
	EXPECT_EQ(Kept->Samples.front().Time, 10.0); // older than ten seconds: gone
	// Two stretches of five seconds: the latest value of each; nothing before the first sample.
	const std::vector<double> Buckets = FValueHistory::Bucketed(*Kept, 0, 10.0, 20.0, 2);
	EXPECT_EQ(Buckets, (std::vector<double>{14.0, 20.0}));
	EXPECT_TRUE(std::isnan(FValueHistory::Bucketed(*Kept, 0, 0.0, 4.0, 1)[0]));
	// Silent since, the subject's samples go on time without waiting for its next frame.
	const FLiveLinkSubjectKey Other(FGuid{1, 2, 3, 4}, FName("Other"));
	History.Add(Other, Camera, NoStatic, 25.0);
	History.Expire(29.0);
	ASSERT_NE(History.Find(Key), nullptr);
	EXPECT_EQ(History.Find(Key)->Samples.front().Time, 19.0);
	History.Expire(30.5);
	EXPECT_EQ(History.Find(Key), nullptr);
	ASSERT_NE(History.Find(Other), nullptr);
	EXPECT_EQ(History.NumSubjects(), 1u);
	History.ForgetSource(Key.Source);
	EXPECT_EQ(History.Find(Other), nullptr);
}

TEST(ViewPictures, AsciiDrawingKeepsOneColumnForEachCharacter)
{
	// A sparkline's levels, a graph's dots and bar, a name with letters outside ASCII.
	const std::wstring Drawn = L"\u2581\u2584\u2588 \u2800\u28ff\u2502\u2500\u253c K\u00e4mera \u241b";
	const std::wstring Ascii = AsciiDrawing(Drawn);
	EXPECT_EQ(Ascii, L"_:#  #|-+ K?mera ?");
	EXPECT_EQ(Ascii.size(), Drawn.size());
}

// The health table at every width: each figure is either a column or named as left out, never
// dropped unsaid; every short header is in the key; the row fits the window down to its floor.
TEST(HealthTableLayout, EveryFigureIsShownOrNamedAsLeftOutAtEveryWidth)
{
	const std::vector<std::string> Figures = {
		"rate", "declared_rate", "advanced", "skipped", "missing_frames", "repeated", "backwards", "unusable", "p50", "p99", "max", "jitter_ms", "bad_data"};
	for (int Columns = 20; Columns <= 250; ++Columns)
	{
		SCOPED_TRACE(Columns);
		const FHealthTableLayout Layout = LayOutHealthTable(Columns);
		int Used = 2 + Layout.SubjectWidth + 1 + 13;
		std::vector<bool> Seen(Figures.size(), false);
		for (const FHealthColumn& Column : Layout.Columns)
		{
			Used += 1 + Column.Width;
			const std::string& Name = Figures.at(static_cast<std::size_t>(Column.Figure));
			Seen[static_cast<std::size_t>(Column.Figure)] = true;
			EXPECT_GE(Column.Width, static_cast<int>(Column.Header.size())) << Column.Header;
			if (Column.Header != Name) { EXPECT_NE(Layout.Key.find(Column.Header + " = " + Name), std::string::npos) << Layout.Key; }
		}
		if (Columns >= 80) { EXPECT_LE(Used, Columns); }
		for (std::size_t I = 0; I < Figures.size(); ++I)
		{
			if (!Seen[I]) { EXPECT_NE(Layout.LeftOut.find(Figures[I]), std::string::npos) << Figures[I] << " dropped unsaid"; }
		}
		EXPECT_EQ(Layout.LeftOut.empty(), Layout.Columns.size() == Figures.size());
	}
	// At 80 columns the figures that matter most stay.
	const FHealthTableLayout Eighty = LayOutHealthTable(80);
	std::vector<std::string> Headers;
	for (const FHealthColumn& Column : Eighty.Columns) { Headers.push_back(Column.Header); }
	for (const char* Kept : {"rate", "p99", "back", "skip", "rep"}) { EXPECT_NE(std::find(Headers.begin(), Headers.end(), Kept), Headers.end()) << Kept; }
	// Wide enough, every figure under its own name and no key.
	const FHealthTableLayout Wide = LayOutHealthTable(200);
	EXPECT_EQ(Wide.Columns.size(), Figures.size());
	EXPECT_EQ(Wide.Key, "");
	for (const FHealthColumn& Column : Wide.Columns) { EXPECT_EQ(Column.Header, Figures.at(static_cast<std::size_t>(Column.Figure))); }
}
