// The help screen: its text, scrolling and drawing.
#include "Host/Views/HelpScreen.h"

#include "Host/Views/TerminalDrawing.h"
#include "Host/Views/TerminalText.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace
{
	struct FHelpSection
	{
		const char* Title;
		std::vector<std::pair<const char*, const char*>> Keys;
	};

	const std::vector<FHelpSection>& HelpSections()
	{
		static const std::vector<FHelpSection> Sections = {
			{"Live view",
				{{"a", "add a source (the creation panel)"}, {"d / Delete", "remove the selected source (asks first)"},
					{"Tab", "move the selection between sources and subjects"}, {"Up / Down", "select a source or subject"},
					{"s", "edit the selected source's settings (sensor size, resolution)"}, {"i", "inspect the selected source's last datagram"},
					{"g", "graph the selected subject's values"}, {"h", "the health of the selected source's subjects"}, {"?", "this help"}, {"q", "quit"}}},
			{"States",
				{{"waiting", "no datagram yet"}, {"receiving", "datagrams within the last second"}, {"silent", "nothing for a second or more"},
					{"full", "4,096 subjects, all heard within 10 s: new subjects are refused"},
					{"(other text)", "the source's own failure, such as Device Not Found"},
					{"ok", "a subject's frames on time, in order, evenly spaced and well formed"}, {"late", "nothing for more than three frame periods"},
					{"backwards", "timecodes that went back, in the last 10 s"}, {"skips", "timecodes that skipped frames, in the last 10 s"},
					{"repeats", "timecodes repeated, in the last 10 s"}, {"rate≠declared", "frames arrive more than 2% off the rate the timecode declares"},
					{"jitter", "arrivals uneven by more than a quarter frame period"},
					{"no rate", "timecodes without a usable frame rate: their continuity is not judged"},
					{"bad data", "malformed timecodes, wrong values, empty names"}, {"stale", "a subject without frames"},
					{"~name", "a name that differs from another only by hidden characters (shown as \u25AF)"}}},
			{"Creation panel",
				{{"Tab / Shift-Tab", "next / previous field (leaving the box commits it)"},
					{"Enter", "in the text box: commit it, and add the source when it is an endpoint; on the button: press it"},
					{"Ctrl-U", "clear the text box"}, {"Esc", "close the panel"}}},
			{"Health", {{"Up / Down", "previous / next subject of the source"}, {"Esc / h", "back to the live view"}}},
			{"Graph", {{"Up / Down", "previous / next subject"}, {"+ / -", "longer / shorter time span"}, {"Esc / g", "back to the live view"}}},
			{"Inspector", {{"Up/Down/PgUp/PgDn", "scroll"}, {"Tab", "next source"}, {"f", "freeze / follow"}, {"Esc / i", "back"}}},
			{"Settings", {{"Up / Down", "field"}, {"Enter or digits", "edit"}, {"Enter", "apply"}, {"Esc", "back"}}},
		};
		return Sections;
	}
}

EScreenKey FHelpScreen::HandleKey(int Key)
{
	switch (Key)
	{
	case KEY_UP: HelpScroll = std::max(0, HelpScroll - 1); return EScreenKey::Stay;
	case KEY_DOWN: ++HelpScroll; return EScreenKey::Stay;
	case KEY_PPAGE: HelpScroll = std::max(0, HelpScroll - LINES / 2); return EScreenKey::Stay;
	case KEY_NPAGE: HelpScroll += LINES / 2; return EScreenKey::Stay;
	case 'q':
	case 'Q': return EScreenKey::Quit;
	default: return EScreenKey::Back; // any other key closes the help
	}
}

void FHelpScreen::Draw(int Row)
{
	struct FLine
	{
		std::string Key, What;
		bool bTitle = false;
	};
	// Keys in a column of their own where the window is wide enough; otherwise each key on its
	// line with what it does under it. Either way what a key does is wrapped, never cut.
	const bool bColumn = COLS >= 60;
	const int WhatX = bColumn ? 22 : 4;
	constexpr int KeyWidth = 19;
	std::vector<FLine> Lines;
	for (const FHelpSection& Section : HelpSections())
	{
		Lines.push_back({Section.Title, "", true});
		for (const auto& [Key, What] : Section.Keys)
		{
			const std::vector<std::string> Wrapped = WrapWords(What, std::max(1, COLS - WhatX));
			// A key too long for its column gets a line of its own, wrapped like the rest.
			const bool bKeyInColumn = bColumn && static_cast<int>(Wide(Key).size()) <= KeyWidth;
			if (!bKeyInColumn)
			{
				for (const std::string& Part : WrapWords(Key, std::max(1, COLS - 2))) { Lines.push_back({Part, ""}); }
			}
			for (std::size_t I = 0; I < Wrapped.size(); ++I) { Lines.push_back({bKeyInColumn && I == 0 ? Key : "", Wrapped[I]}); }
		}
	}
	Put(Row++, 0, COLS, "Help: every key", A_BOLD);
	const int Rows = std::max(1, LINES - Row - 1);
	const int Total = static_cast<int>(Lines.size());
	HelpScroll = std::clamp(HelpScroll, 0, std::max(0, Total - Rows));
	for (int I = 0; I < Rows && HelpScroll + I < Total; ++I)
	{
		const FLine& Line = Lines[static_cast<std::size_t>(HelpScroll + I)];
		if (Line.bTitle)
		{
			Put(Row++, 0, COLS, Line.Key, A_BOLD | A_UNDERLINE);
			continue;
		}
		if (!Line.Key.empty()) { Put(Row, 2, COLS - 2, Line.Key, A_BOLD); }
		if (!Line.What.empty()) { Put(Row, WhatX, COLS - WhatX, Line.What); }
		++Row;
	}
	if (Total > Rows)
	{
		const std::string Where = fmt::format("lines {}-{} of {}; Up/Down/PgUp/PgDn scroll", HelpScroll + 1, std::min(Total, HelpScroll + Rows), Total);
		Put(LINES - 1, 0, COLS,
			static_cast<int>(Where.size()) <= COLS ? Where : fmt::format("{}-{}/{} PgDn", HelpScroll + 1, std::min(Total, HelpScroll + Rows), Total), A_DIM);
	}
}
