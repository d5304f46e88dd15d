#pragma once
// The creation panel on the terminal: its frame and widgets drawn, keyboard focus, and editing.

#include "Templates/SharedPointer.h"
#include "Widgets/SWidget.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Keyboard focus and editing for one panel: Tab moves on (committing a text box it leaves),
// Enter commits a text box or presses a button, typing edits the focused text box. Enter in a
// text box whose text the commit kept also presses the button, as Enter in a one-field form
// does: the user means "add it".
class FPanelView
{
public:
	// The host looks at a commit or a press before the panel gets it: false holds it back
	// (to say why a text will not do, or to ask first). BoxIndex counts the panel's text boxes
	// from 0 (the endpoint).
	std::function<bool(std::size_t BoxIndex, const std::string& Text)> BeforeCommit;
	std::function<bool()> BeforePress;
	// A line the host wants shown inside the panel, under its widgets.
	std::string Note;

	FPanelView(TSharedPtr<SWidget> InRoot, std::string InTitle);

	// The text of the panel's first text box (the endpoint), as plain UTF-8.
	std::string FirstText() const;

	// Presses the panel's button without asking again (the user said yes).
	void PressButton();

	// Draws the panel in a frame; returns the rows used. Sets CursorY/X when a text box has focus.
	int Draw(int Y, int X, int Width, std::optional<std::pair<int, int>>& Cursor);

	// Feeds one key to the panel.
	void HandleKey(int Key);

private:
	TSharedPtr<SWidget> Focused() const { return Focusables.empty() ? nullptr : Focusables[FocusIndex % Focusables.size()]; }

	void MoveFocus(int Step);
	// Which of the panel's text boxes Widget is, counted from 0.
	std::size_t TextBoxIndex(const SWidget& Widget) const;
	void MoveCursorToEnd();

	TSharedPtr<SWidget> Root;
	std::string Title;
	std::vector<TSharedPtr<SWidget>> Focusables;
	std::size_t FocusIndex = 0;
	int CursorIndex = 0;
};
