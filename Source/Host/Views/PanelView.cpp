// The creation panel on the terminal: drawing, focus and editing.
#include "Host/Views/PanelView.h"

#include "Host/Views/PanelLayout.h"
#include "Host/Views/TerminalDrawing.h"
#include "Host/Views/TerminalKeys.h"
#include "Host/Views/TerminalText.h"
#include "StandIn/TextConversion.h"
#include "StandIn/WidgetInspection.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Text/STextBlock.h"

#include <algorithm>

FPanelView::FPanelView(TSharedPtr<SWidget> InRoot, std::string InTitle) : Root(std::move(InRoot)), Title(std::move(InTitle))
{
	CollectFocusable(Root, Focusables);
	MoveCursorToEnd();
}

std::string FPanelView::FirstText() const
{
	for (const TSharedPtr<SWidget>& Widget : Focusables)
	{
		if (FWidgetInspection::KindOf(*Widget) == EWidgetKind::EditableTextBox)
		{
			return StandInText::ToUtf8(static_cast<const SEditableTextBox&>(*Widget).GetText().ToString());
		}
	}
	return {};
}

std::size_t FPanelView::TextBoxIndex(const SWidget& Widget) const
{
	std::size_t Index = 0;
	for (const TSharedPtr<SWidget>& Each : Focusables)
	{
		if (Each.Get() == &Widget) { break; }
		if (FWidgetInspection::KindOf(*Each) == EWidgetKind::EditableTextBox) { ++Index; }
	}
	return Index;
}

void FPanelView::PressButton()
{
	for (const TSharedPtr<SWidget>& Widget : Focusables)
	{
		if (FWidgetInspection::KindOf(*Widget) == EWidgetKind::Button)
		{
			FWidgetInspection::Click(static_cast<SButton&>(*Widget));
			return;
		}
	}
}

int FPanelView::Draw(int Y, int X, int Width, std::optional<std::pair<int, int>>& Cursor)
{
	std::vector<FPlacedWidget> Placed;
	const int Inner = std::max(10, Width - 4);
	int Height = Layout(Root, Y + 1, X + 2, Inner, Placed);
	// The note tells what to do next: wrapped, never cut.
	for (const std::string& Line : Note.empty() ? std::vector<std::string>() : WrapWords(Note, Inner))
	{
		Put(Y + 1 + Height, X + 2, Inner, Line, A_BOLD);
		++Height;
	}
	// The frame: a title on top, the keys below.
	Put(Y, X, Width, Fit("+- " + Title + " ", static_cast<std::size_t>(Width)), A_BOLD);
	for (int Row = 1; Row <= Height; ++Row) { Put(Y + Row, X, 1, L"|"); }
	const std::vector<std::string> Keys = WrapWords("Tab: next   Enter: add / press   Ctrl-U: clear   Esc: close", std::max(10, Width - 3));
	for (std::size_t I = 0; I < Keys.size(); ++I) { Put(Y + Height + 1 + static_cast<int>(I), X, Width, (I == 0 ? "+- " : "   ") + Keys[I], A_DIM); }
	Height += static_cast<int>(Keys.size()) - 1;
	for (const FPlacedWidget& P : Placed)
	{
		const bool bFocused = Focused() == P.Widget;
		switch (FWidgetInspection::KindOf(*P.Widget))
		{
		case EWidgetKind::TextBlock: Put(P.Y, P.X, P.Width, Wide(static_cast<const STextBlock&>(*P.Widget).GetText().ToString())); break;
		case EWidgetKind::Button: Put(P.Y, P.X, P.Width, ButtonLabel(*P.Widget), bFocused ? A_REVERSE | A_BOLD : A_BOLD); break;
		case EWidgetKind::EditableTextBox:
		{
			const std::wstring Text = Wide(static_cast<const SEditableTextBox&>(*P.Widget).GetText().ToString());
			const int Room = std::max(1, P.Width - 2);
			const int Caret = std::clamp(CursorIndex, 0, static_cast<int>(Text.size()));
			// Scroll so the caret stays visible in a box narrower than its text.
			const int First = bFocused ? std::max(0, Caret - Room + 1) : 0;
			std::wstring Shown = Text.substr(std::min<std::size_t>(static_cast<std::size_t>(First), Text.size()), static_cast<std::size_t>(Room));
			Shown.resize(static_cast<std::size_t>(Room), L' ');
			Put(P.Y, P.X, P.Width, L"[" + Shown + L"]", bFocused ? A_UNDERLINE | A_BOLD : A_UNDERLINE);
			if (bFocused) { Cursor = std::make_pair(P.Y, P.X + 1 + Caret - First); }
			break;
		}
		default: break;
		}
	}
	return Height + 2;
}

void FPanelView::HandleKey(int Key)
{
	const TSharedPtr<SWidget> Widget = Focused();
	if (!Widget) { return; }
	const EWidgetKind Kind = FWidgetInspection::KindOf(*Widget);
	auto* TextBox = Kind == EWidgetKind::EditableTextBox ? static_cast<SEditableTextBox*>(Widget.Get()) : nullptr;
	auto CommitHeld = [&] { return TextBox && BeforeCommit && !BeforeCommit(TextBoxIndex(*TextBox), StandInText::ToUtf8(TextBox->GetText().ToString())); };
	switch (Key)
	{
	case KeyTab:
	case KEY_DOWN:
		if (CommitHeld()) { return; }
		MoveFocus(+1);
		return;
	case KEY_BTAB:
	case KEY_UP:
		if (CommitHeld()) { return; }
		MoveFocus(-1);
		return;
	case '\n':
	case '\r':
	case KEY_ENTER:
		if (TextBox)
		{
			if (CommitHeld()) { return; }
			const FString Typed = TextBox->GetText().ToString();
			FWidgetInspection::CommitText(*TextBox, ETextCommit::OnEnter);
			MoveCursorToEnd();
			// A text the panel replaced on commit is shown first, not acted on.
			if (TextBox->GetText().ToString() == Typed && (!BeforePress || BeforePress())) { PressButton(); }
		}
		else if (Kind == EWidgetKind::Button && (!BeforePress || BeforePress())) { FWidgetInspection::Click(static_cast<SButton&>(*Widget)); }
		return;
	case ' ':
		if (Kind == EWidgetKind::Button)
		{
			if (!BeforePress || BeforePress()) { FWidgetInspection::Click(static_cast<SButton&>(*Widget)); }
			return;
		}
		break;
	default: break;
	}
	if (!TextBox) { return; }
	std::u16string Text(StandInText::View(TextBox->GetText().ToString()));
	CursorIndex = std::clamp(CursorIndex, 0, static_cast<int>(Text.size()));
	const auto At = static_cast<std::size_t>(CursorIndex);
	switch (Key)
	{
	case KEY_LEFT: CursorIndex = std::max(0, CursorIndex - 1); return;
	case KEY_RIGHT: CursorIndex = std::min(static_cast<int>(Text.size()), CursorIndex + 1); return;
	case KEY_HOME: CursorIndex = 0; return;
	case KEY_END: CursorIndex = static_cast<int>(Text.size()); return;
	case KEY_BACKSPACE:
	case 127:
	case 8:
		if (At == 0) { return; }
		Text.erase(At - 1, 1);
		--CursorIndex;
		break;
	case KEY_DC:
		if (At >= Text.size()) { return; }
		Text.erase(At, 1);
		break;
	case KeyCtrlU:
		Text.clear();
		CursorIndex = 0;
		break;
	default:
		// Endpoint texts are plain ASCII; other keys are not typed into the box.
		if (Key < 0x20 || Key > 0x7E) { return; }
		Text.insert(At, 1, static_cast<char16_t>(Key));
		++CursorIndex;
		break;
	}
	TextBox->SetText(FText::FromString(StandInText::FromUtf16(Text)));
}

void FPanelView::MoveFocus(int Step)
{
	if (Focusables.empty()) { return; }
	if (const TSharedPtr<SWidget> Leaving = Focused(); Leaving && FWidgetInspection::KindOf(*Leaving) == EWidgetKind::EditableTextBox)
	{
		FWidgetInspection::CommitText(static_cast<SEditableTextBox&>(*Leaving), ETextCommit::OnUserMovedFocus);
	}
	const std::size_t Count = Focusables.size();
	FocusIndex = (FocusIndex + Count + static_cast<std::size_t>(Step + static_cast<int>(Count))) % Count;
	MoveCursorToEnd();
}

void FPanelView::MoveCursorToEnd()
{
	const TSharedPtr<SWidget> Widget = Focused();
	CursorIndex = Widget && FWidgetInspection::KindOf(*Widget) == EWidgetKind::EditableTextBox
		? static_cast<const SEditableTextBox&>(*Widget).GetText().ToString().Len()
		: 0;
}
