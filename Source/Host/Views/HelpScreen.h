#pragma once
// The help screen: every key of every screen, and what the state words mean.

#include "Host/Views/TerminalKeys.h"

class FHelpScreen
{
public:
	// From the top.
	void Open() { HelpScroll = 0; }
	// Up/Down/PgUp/PgDn scroll, q quits, any other key goes back.
	EScreenKey HandleKey(int Key);
	void Draw(int Row);

private:
	int HelpScroll = 0;
};
