#pragma once
// Key codes the terminal screens share, and what a key on one screen asks of the live view.

inline constexpr int KeyEscape = 27;
inline constexpr int KeyTab = '\t';
inline constexpr int KeyCtrlU = 21;

// After a screen has handled a key: stay on it, go back to the live view, open the help, or quit.
enum class EScreenKey
{
	Stay,
	Back,
	Help,
	Quit
};
