#pragma once
// The health screen (key h): the health figures of the selected source's subjects, and for the
// subject picked among them the figures in words and its arrival intervals as a histogram.

#include "Host/Health/SubjectHealth.h"
#include "Host/Views/TerminalKeys.h"
#include "Host/Views/ViewLayout.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class FEditorHost;
struct FHostedSource;

// The word of a subject's health with its tone: ok is good; late, backwards and skips are bad;
// the rest are warnings.
FStateWord HealthState(EHealthWord Word);

// The arrival intervals (code, count) as up to Rows rows of "  20.00 ms |#### 12", the range from
// the shortest to the longest in equal steps, bars scaled to the fullest row in BarWidth columns.
std::vector<std::string> IntervalHistogram(const std::vector<std::pair<uint16_t, uint32_t>>& Runs, int Rows, int BarWidth);

// The health table's columns for a window Columns wide: every figure under its own name when all
// fit; otherwise short headers, the least important columns left out, and lines that say what each
// short header stands for and which figures were left out.
struct FHealthColumn
{
	int Figure = 0; // index into the table's figures, in the order they are drawn
	std::string Header;
	int Width = 0;
};
struct FHealthTableLayout
{
	int SubjectWidth = 24;
	std::vector<FHealthColumn> Columns; // after the subject and its health word
	std::string Key;                    // "decl = declared_rate, ..." for the short headers shown
	std::string LeftOut;                // "left out at this width: ..." or empty
};
FHealthTableLayout LayOutHealthTable(int Columns);

class FHealthScreen
{
public:
	void Open() { Selected = 0; }
	// Up/Down pick a subject of the source; Esc or h go back.
	EScreenKey HandleKey(int Key);
	void Draw(int Row, const FEditorHost& Host, const FHostedSource* Source, std::chrono::steady_clock::time_point Now);

private:
	std::size_t Selected = 0;
	std::size_t SubjectCount = 0;
};
