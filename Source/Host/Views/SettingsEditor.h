#pragma once
// The settings editing screen: a source's numeric settings listed under the sources, one
// selected, edited in place and applied through the editor host.

#include "Host/Views/TerminalKeys.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

class FEditorHost;
struct FHostedSource;

class FSettingsEditor
{
public:
	// On the first field, nothing being typed.
	void Open()
	{
		SelectedField = 0;
		Editing.reset();
	}
	// Applies an edited value to Hosted through Host; what came of it goes to Status.
	EScreenKey HandleKey(int Key, FEditorHost& Host, FHostedSource& Hosted, std::string& Status);
	// The rows Draw takes.
	static int Height(const FHostedSource& Hosted);
	// Draws the settings of source number SourceIndex (Hosted); sets Cursor while a value is typed.
	void Draw(int& Row, const FHostedSource& Hosted, std::size_t SourceIndex, std::optional<std::pair<int, int>>& Cursor) const;

private:
	std::size_t SelectedField = 0;
	std::optional<std::string> Editing;
};
