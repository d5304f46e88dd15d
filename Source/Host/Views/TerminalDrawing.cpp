// Drawing on the curses screen: Put, tones and colours, the curses session.
#include "Host/Views/TerminalDrawing.h"

#include "Host/Views/TerminalText.h"

#include <algorithm>
#include <clocale>

namespace
{
	bool bColour = false;
}

void Put(int Y, int X, int MaxColumns, const std::wstring& Text, attr_t Attributes)
{
	if (MaxColumns <= 0 || Y < 0 || Y >= LINES || X >= COLS) { return; }
	MaxColumns = std::min(MaxColumns, COLS - X);
	attron(Attributes);
	mvaddnwstr(Y, X, Text.c_str(), std::min<int>(MaxColumns, static_cast<int>(Text.size())));
	attroff(Attributes);
}
void Put(int Y, int X, int MaxColumns, std::string_view Utf8, attr_t Attributes) { Put(Y, X, MaxColumns, Wide(Utf8), Attributes); }

attr_t ToneAttributes(ETone Tone)
{
	// Without colour the word alone tells the state; emphasis only marks what needs a look.
	switch (Tone)
	{
	case ETone::Good: return bColour ? COLOR_PAIR(1) | A_BOLD : A_NORMAL;
	case ETone::Warn: return bColour ? COLOR_PAIR(2) | A_BOLD : A_BOLD;
	case ETone::Bad: return bColour ? COLOR_PAIR(3) | A_BOLD : A_BOLD | A_UNDERLINE;
	case ETone::Dim: return A_DIM;
	case ETone::Normal: break;
	}
	return A_NORMAL;
}

attr_t PlotAttributes() { return bColour ? COLOR_PAIR(4) : A_NORMAL; }

FCursesSession::FCursesSession()
{
	std::setlocale(LC_ALL, "");
	set_escdelay(25);
	initscr();
	cbreak();
	noecho();
	keypad(stdscr, TRUE);
	timeout(40);
	curs_set(0);
	// Colour only where the terminal has it; the state words say the same without it.
	bColour = has_colors();
	if (bColour)
	{
		start_color();
		use_default_colors();
		init_pair(1, COLOR_GREEN, -1);
		init_pair(2, COLOR_YELLOW, -1);
		init_pair(3, COLOR_RED, -1);
		init_pair(4, COLOR_CYAN, -1);
	}
}
FCursesSession::~FCursesSession() { endwin(); }
