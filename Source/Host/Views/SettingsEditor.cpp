// The settings editing screen: keys, typing a value, applying it, and drawing the fields.
#include "Host/Views/SettingsEditor.h"

#include "Host/Editor/EditorHost.h"
#include "Host/Output/Units.h"
#include "Host/Views/TerminalDrawing.h"
#include "StandIn/TextConversion.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace
{
	// A field's unit from its property's Units metadata, as the editor's details panel takes it;
	// the engine has no unit for pixels, so the image size is known by its place.
	std::string UnitOf(const FSettingsField& Field)
	{
		if (Field.Property)
		{
			const auto Unit = Field.Property->MetaData.find("Units");
			if (Unit != Field.Property->MetaData.end() && Unit->second == "Millimeters") { return std::string(" ") + Units::Millimetres; }
		}
		if (Field.Path.find(".Resolution.") != std::string::npos) { return std::string(" ") + Units::Pixels; }
		return {};
	}
}

EScreenKey FSettingsEditor::HandleKey(int Key, FEditorHost& Host, FHostedSource& Hosted, std::string& Status)
{
	const std::size_t Count = Hosted.SettingsFields.size();
	if (Editing)
	{
		switch (Key)
		{
		case KeyEscape: Editing.reset(); return EScreenKey::Stay;
		case KEY_BACKSPACE:
		case 127:
		case 8:
			if (!Editing->empty()) { Editing->pop_back(); }
			return EScreenKey::Stay;
		case '\n':
		case '\r':
		case KEY_ENTER:
		{
			const FSettingsField& Field = Hosted.SettingsFields[SelectedField];
			char* End = nullptr;
			const double Value = std::strtod(Editing->c_str(), &End);
			if (Editing->empty() || End != Editing->c_str() + Editing->size() || !std::isfinite(Value))
			{
				Status = "\"" + *Editing + "\" is not a number; " + Field.Label + " unchanged";
			}
			else if (Host.SetSettingsValue(Hosted, Field, Value))
			{
				Status = fmt::format("{} set to {}{}", Field.Label, FEditorHost::GetSettingsValue(Hosted, Field), UnitOf(Field));
			}
			Editing.reset();
			return EScreenKey::Stay;
		}
		default:
			if ((Key >= '0' && Key <= '9') || Key == '.' || Key == '-' || Key == '+' || Key == 'e' || Key == 'E')
			{
				if (Editing->size() < 32) { Editing->push_back(static_cast<char>(Key)); }
			}
			return EScreenKey::Stay;
		}
	}
	switch (Key)
	{
	case KeyEscape:
	case 's':
	case 'S': return EScreenKey::Back;
	case 'q':
	case 'Q': return EScreenKey::Quit;
	case KEY_UP:
		if (SelectedField > 0) { --SelectedField; }
		break;
	case KEY_DOWN:
	case KeyTab:
		if (SelectedField + 1 < Count) { ++SelectedField; }
		break;
	case '\n':
	case '\r':
	case KEY_ENTER: Editing = fmt::format("{}", FEditorHost::GetSettingsValue(Hosted, Hosted.SettingsFields[SelectedField])); break;
	default:
		// Typing a digit starts a fresh value, as a property view's number box does.
		if ((Key >= '0' && Key <= '9') || Key == '-' || Key == '.') { Editing = std::string(1, static_cast<char>(Key)); }
		break;
	}
	return EScreenKey::Stay;
}

int FSettingsEditor::Height(const FHostedSource& Hosted) { return static_cast<int>(Hosted.SettingsFields.size()) + 2; }

void FSettingsEditor::Draw(int& Row, const FHostedSource& Hosted, std::size_t SourceIndex, std::optional<std::pair<int, int>>& Cursor) const
{
	Put(Row++, 0, COLS, fmt::format("Settings of source {} ({})", SourceIndex + 1, StandInText::ToUtf8(Hosted.ConnectionString)), A_BOLD);
	for (std::size_t I = 0; I < Hosted.SettingsFields.size(); ++I)
	{
		const FSettingsField& Field = Hosted.SettingsFields[I];
		const bool bSelected = I == SelectedField;
		std::string Value = fmt::format("{}", FEditorHost::GetSettingsValue(Hosted, Field));
		if (bSelected && Editing) { Value = "[" + *Editing + "]"; }
		Value += UnitOf(Field);
		Put(Row, 0, COLS, fmt::format("{}{:<26}{}", bSelected ? "> " : "  ", Field.Label, Value), bSelected ? A_REVERSE : A_NORMAL);
		if (bSelected && Editing) { Cursor = std::make_pair(Row, 2 + 26 + 1 + static_cast<int>(Editing->size())); }
		++Row;
	}
	++Row;
}
