#include "Host/TerminalUi.h"

#include "Host/DatagramInspector.h"
#include "Host/EditorHost.h"
#include "Host/HostLog.h"
#include "Host/ShutdownSignal.h"
#include "Host/Statistics.h"
#include "Host/SubjectSummary.h"

#include "Platform/LiveLink/ILiveLinkSourceDiagnostics.h"
#include "Platform/Slate/Slate.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <curses.h>
#include <fmt/format.h>

namespace
{
	constexpr int KeyEscape = 27;
	constexpr int KeyTab = '\t';
	constexpr int KeyCtrlU = 21;
	// Widget widths are given in toolkit units; this many make one terminal column.
	constexpr float UnitsPerColumn = 5.0f;

	std::wstring Wide(const FString& Text)
	{
		std::wstring Out;
		Out.reserve(static_cast<std::size_t>(Text.Len()));
		const std::u16string_view View = Text.View();
		for (std::size_t I = 0; I < View.size(); ++I)
		{
			char32_t Code = View[I];
			if (Code >= 0xD800 && Code < 0xDC00 && I + 1 < View.size() && View[I + 1] >= 0xDC00 && View[I + 1] < 0xE000)
			{
				Code = 0x10000 + ((Code - 0xD800) << 10) + (View[I + 1] - 0xDC00);
				++I;
			}
			else if (Code >= 0xD800 && Code < 0xE000)
			{
				Code = 0xFFFD;
			}
			// Control characters would move the terminal's cursor; show them as a middle dot.
			if (Code < 0x20 || Code == 0x7F || (Code >= 0x80 && Code < 0xA0)) { Code = 0xB7; }
			Out.push_back(static_cast<wchar_t>(Code));
		}
		return Out;
	}
	std::wstring Wide(std::string_view Utf8) { return Wide(FString::FromUtf8(Utf8)); }

	// Text at Y, X, cut to MaxColumns.
	void Put(int Y, int X, int MaxColumns, const std::wstring& Text, attr_t Attributes = A_NORMAL)
	{
		if (MaxColumns <= 0 || Y < 0 || Y >= LINES || X >= COLS) { return; }
		MaxColumns = std::min(MaxColumns, COLS - X);
		attron(Attributes);
		mvaddnwstr(Y, X, Text.c_str(), std::min<int>(MaxColumns, static_cast<int>(Text.size())));
		attroff(Attributes);
	}
	void Put(int Y, int X, int MaxColumns, std::string_view Utf8, attr_t Attributes = A_NORMAL) { Put(Y, X, MaxColumns, Wide(Utf8), Attributes); }

	std::string Fit(std::string_view Text, std::size_t Width)
	{
		std::string Out(Text.substr(0, Width));
		Out.resize(Width, ' ');
		return Out;
	}

	// Log lines arrive from any thread; the view shows the latest ones.
	class FLogRing
	{
	public:
		void Add(std::string Line)
		{
			std::lock_guard Guard(Lock);
			Lines.push_back(std::move(Line));
			while (Lines.size() > 200) { Lines.pop_front(); }
		}
		std::vector<std::string> Latest(std::size_t Count) const
		{
			std::lock_guard Guard(Lock);
			const std::size_t From = Lines.size() > Count ? Lines.size() - Count : 0;
			return {Lines.begin() + static_cast<std::ptrdiff_t>(From), Lines.end()};
		}

	private:
		mutable std::mutex Lock;
		std::deque<std::string> Lines;
	};

	// ---- the creation panel, drawn from whatever widget tree the factory returns ----

	const STextBlock* FindTextBlock(const SWidget& Widget)
	{
		if (Widget.GetWidgetKind() == EWidgetKind::TextBlock) { return static_cast<const STextBlock*>(&Widget); }
		for (const TSharedPtr<SWidget>& Child : Widget.GetChildren())
		{
			if (Child)
			{
				if (const STextBlock* Found = FindTextBlock(*Child)) { return Found; }
			}
		}
		return nullptr;
	}

	std::wstring ButtonLabel(const SWidget& Button)
	{
		const STextBlock* Text = FindTextBlock(Button);
		return L"[ " + (Text ? Wide(Text->GetText().ToString()) : std::wstring(L"Button")) + L" ]";
	}

	int NaturalWidth(const SWidget& Widget)
	{
		switch (Widget.GetWidgetKind())
		{
		case EWidgetKind::TextBlock: return static_cast<int>(Wide(static_cast<const STextBlock&>(Widget).GetText().ToString()).size());
		case EWidgetKind::EditableTextBox: return std::max<int>(24, static_cast<int>(static_cast<const SEditableTextBox&>(Widget).GetText().ToString().Len()) + 2);
		case EWidgetKind::Button: return static_cast<int>(ButtonLabel(Widget).size());
		case EWidgetKind::Box:
			if (const auto Override = static_cast<const SBox&>(Widget).GetWidthOverride()) { return static_cast<int>(std::lround(*Override / UnitsPerColumn)); }
			break;
		case EWidgetKind::HorizontalBox:
		{
			int Sum = 0;
			for (const TSharedPtr<SWidget>& Child : Widget.GetChildren()) { Sum += (Sum ? 1 : 0) + NaturalWidth(*Child); }
			return Sum;
		}
		default: break;
		}
		int Widest = 0;
		for (const TSharedPtr<SWidget>& Child : Widget.GetChildren())
		{
			if (Child) { Widest = std::max(Widest, NaturalWidth(*Child)); }
		}
		return Widest;
	}

	struct FPlacedWidget
	{
		TSharedPtr<SWidget> Widget;
		int Y = 0, X = 0, Width = 0;
	};

	// Places Widget within Width columns and at most the alignment asks; returns its height.
	int Layout(const TSharedPtr<SWidget>& Widget, int Y, int X, int Width, std::vector<FPlacedWidget>& Out);

	int LayoutAligned(const TSharedPtr<SWidget>& Widget, EHorizontalAlignment Align, int Y, int X, int Width, std::vector<FPlacedWidget>& Out)
	{
		if (!Widget) { return 0; }
		if (Align == EHorizontalAlignment::Fill) { return Layout(Widget, Y, X, Width, Out); }
		const int Own = std::min(Width, NaturalWidth(*Widget));
		const int Offset = Align == EHorizontalAlignment::Right ? Width - Own : Align == EHorizontalAlignment::Center ? (Width - Own) / 2 : 0;
		return Layout(Widget, Y, X + Offset, Own, Out);
	}

	int Layout(const TSharedPtr<SWidget>& Widget, int Y, int X, int Width, std::vector<FPlacedWidget>& Out)
	{
		if (!Widget) { return 0; }
		switch (Widget->GetWidgetKind())
		{
		case EWidgetKind::Box:
		{
			const auto& Box = static_cast<const SBox&>(*Widget);
			const int Own = Box.GetWidthOverride() ? std::min(Width, NaturalWidth(Box)) : Width;
			return Layout(Box.GetContent(), Y, X, Own, Out);
		}
		case EWidgetKind::VerticalBox:
		{
			int Height = 0;
			for (const FBoxSlot& Slot : static_cast<const SBoxPanel&>(*Widget).GetSlots())
			{
				Height += LayoutAligned(Slot.GetWidget(), Slot.GetHAlign(), Y + Height, X, Width, Out);
			}
			return Height;
		}
		case EWidgetKind::HorizontalBox:
		{
			const TArray<FBoxSlot>& Slots = static_cast<const SBoxPanel&>(*Widget).GetSlots();
			const int Gaps = Slots.empty() ? 0 : static_cast<int>(Slots.size()) - 1;
			int Fixed = 0;
			float Weights = 0.0f;
			for (const FBoxSlot& Slot : Slots)
			{
				if (Slot.GetSizeRule() == ESizeRule::Auto) { Fixed += Slot.GetWidget() ? NaturalWidth(*Slot.GetWidget()) : 0; }
				else { Weights += std::max(Slot.GetFillWeight(), 0.0f); }
			}
			const int Free = std::max(0, Width - Gaps - Fixed);
			int Height = 0;
			int Cursor = X;
			for (std::size_t I = 0; I < Slots.size(); ++I)
			{
				const FBoxSlot& Slot = Slots[I];
				int Cell = 0;
				if (Slot.GetSizeRule() == ESizeRule::Auto) { Cell = Slot.GetWidget() ? NaturalWidth(*Slot.GetWidget()) : 0; }
				else if (Weights > 0.0f) { Cell = static_cast<int>(Free * std::max(Slot.GetFillWeight(), 0.0f) / Weights); }
				Cell = std::min(Cell, X + Width - Cursor);
				Height = std::max(Height, LayoutAligned(Slot.GetWidget(), Slot.GetHAlign(), Y, Cursor, Cell, Out));
				Cursor += Cell + 1;
			}
			return Height;
		}
		case EWidgetKind::Compound:
		case EWidgetKind::TextBlock:
		case EWidgetKind::EditableTextBox:
		case EWidgetKind::Button:
			break;
		}
		if (Widget->GetWidgetKind() == EWidgetKind::Compound)
		{
			int Height = 0;
			for (const TSharedPtr<SWidget>& Child : Widget->GetChildren()) { Height += Layout(Child, Y + Height, X, Width, Out); }
			return Height;
		}
		Out.push_back({Widget, Y, X, Width});
		return 1;
	}

	void CollectFocusable(const TSharedPtr<SWidget>& Widget, std::vector<TSharedPtr<SWidget>>& Out)
	{
		if (!Widget) { return; }
		const EWidgetKind Kind = Widget->GetWidgetKind();
		if (Kind == EWidgetKind::EditableTextBox || Kind == EWidgetKind::Button)
		{
			Out.push_back(Widget);
			return;
		}
		for (const TSharedPtr<SWidget>& Child : Widget->GetChildren()) { CollectFocusable(Child, Out); }
	}

	// Keyboard focus and editing for one panel: Tab moves on (committing a text box it leaves),
	// Enter commits a text box or presses a button, typing edits the focused text box.
	class FPanelView
	{
	public:
		FPanelView(TSharedPtr<SWidget> InRoot, std::string InTitle) : Root(std::move(InRoot)), Title(std::move(InTitle))
		{
			CollectFocusable(Root, Focusables);
			MoveCursorToEnd();
		}

		// Draws the panel in a frame; returns the rows used. Sets CursorY/X when a text box has focus.
		int Draw(int Y, int X, int Width, std::optional<std::pair<int, int>>& Cursor)
		{
			std::vector<FPlacedWidget> Placed;
			const int Inner = std::max(10, Width - 4);
			const int Height = Layout(Root, Y + 1, X + 2, Inner, Placed);
			// The frame: a title on top, the keys below.
			Put(Y, X, Width, Fit("+- " + Title + " ", static_cast<std::size_t>(Width)), A_BOLD);
			for (int Row = 1; Row <= Height; ++Row) { Put(Y + Row, X, 1, L"|"); }
			Put(Y + Height + 1, X, Width, "+- Tab: next   Enter: commit / press   Ctrl-U: clear   Esc: close", A_DIM);
			for (const FPlacedWidget& P : Placed)
			{
				const bool bFocused = Focused() == P.Widget;
				switch (P.Widget->GetWidgetKind())
				{
				case EWidgetKind::TextBlock:
					Put(P.Y, P.X, P.Width, Wide(static_cast<const STextBlock&>(*P.Widget).GetText().ToString()));
					break;
				case EWidgetKind::Button:
					Put(P.Y, P.X, P.Width, ButtonLabel(*P.Widget), bFocused ? A_REVERSE | A_BOLD : A_BOLD);
					break;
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

		// Feeds one key to the panel.
		void HandleKey(int Key)
		{
			const TSharedPtr<SWidget> Widget = Focused();
			if (!Widget) { return; }
			auto* TextBox = Widget->GetWidgetKind() == EWidgetKind::EditableTextBox ? static_cast<SEditableTextBox*>(Widget.get()) : nullptr;
			switch (Key)
			{
			case KeyTab:
			case KEY_DOWN:
				MoveFocus(+1);
				return;
			case KEY_BTAB:
			case KEY_UP:
				MoveFocus(-1);
				return;
			case '\n':
			case '\r':
			case KEY_ENTER:
				if (TextBox)
				{
					TextBox->CommitText(ETextCommit::OnEnter);
					MoveCursorToEnd();
				}
				else if (Widget->GetWidgetKind() == EWidgetKind::Button)
				{
					static_cast<SButton*>(Widget.get())->Click();
				}
				return;
			case ' ':
				if (Widget->GetWidgetKind() == EWidgetKind::Button)
				{
					static_cast<SButton*>(Widget.get())->Click();
					return;
				}
				break;
			default: break;
			}
			if (!TextBox) { return; }
			std::u16string Text(TextBox->GetText().ToString().View());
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
			TextBox->SetText(FText::FromString(FString(std::move(Text))));
		}

	private:
		TSharedPtr<SWidget> Focused() const { return Focusables.empty() ? nullptr : Focusables[FocusIndex % Focusables.size()]; }

		void MoveFocus(int Step)
		{
			if (Focusables.empty()) { return; }
			if (const TSharedPtr<SWidget> Leaving = Focused(); Leaving && Leaving->GetWidgetKind() == EWidgetKind::EditableTextBox)
			{
				static_cast<SEditableTextBox*>(Leaving.get())->CommitText(ETextCommit::OnUserMovedFocus);
			}
			const std::size_t Count = Focusables.size();
			FocusIndex = (FocusIndex + Count + static_cast<std::size_t>(Step + static_cast<int>(Count))) % Count;
			MoveCursorToEnd();
		}

		void MoveCursorToEnd()
		{
			const TSharedPtr<SWidget> Widget = Focused();
			CursorIndex = Widget && Widget->GetWidgetKind() == EWidgetKind::EditableTextBox
				? static_cast<const SEditableTextBox&>(*Widget).GetText().ToString().Len()
				: 0;
		}

		TSharedPtr<SWidget> Root;
		std::string Title;
		std::vector<TSharedPtr<SWidget>> Focusables;
		std::size_t FocusIndex = 0;
		int CursorIndex = 0;
	};

	// ---- the whole view ----

	class FTerminalUi
	{
	public:
		FTerminalUi(FEditorHost& InHost, FShutdownSignal& InShutdown) : Host(InHost), Shutdown(InShutdown) {}

		int Run(const std::vector<FString>& Connect)
		{
			for (const FString& Connection : Connect) { AddFromConnectionString(Connection); }
			if (Connect.empty()) { OpenPanel(); }

			using Clock = std::chrono::steady_clock;
			auto LastDraw = Clock::time_point();
			bool bDirty = true;
			while (!bQuit && !Shutdown.IsRequested())
			{
				Host.Tick(std::chrono::milliseconds(0));
				const int Key = getch();
				if (Key != ERR)
				{
					HandleKey(Key);
					bDirty = true;
				}
				if (bClosePanel)
				{
					Panel.reset();
					bClosePanel = false;
				}
				// Several refreshes a second; at once after a key.
				if (bDirty || Clock::now() - LastDraw >= std::chrono::milliseconds(100))
				{
					Draw();
					LastDraw = Clock::now();
					bDirty = false;
				}
			}
			return 0;
		}

		void AddLogLine(std::string Line) { Log.Add(std::move(Line)); }

	private:
		void AddFromConnectionString(const FString& Connection)
		{
			ULiveLinkSourceFactory* Factory = Host.GetDefaultFactory();
			if (!Factory || !Host.AddSourceFromConnectionString(*Factory, Connection))
			{
				Status = "no source could be made from \"" + Connection.ToUtf8() + "\"";
			}
			else
			{
				Status = "added source " + Connection.ToUtf8();
			}
		}

		void OpenPanel()
		{
			ULiveLinkSourceFactory* Factory = Host.GetDefaultFactory();
			if (!Factory) { Status = "no source factory is registered"; return; }
			// The panel stays until the source it makes arrives; closing it then is the host's
			// choice, deferred because the callback runs inside the button's click.
			TSharedPtr<SWidget> Widget = Factory->MakeCreationPanel(Host.MakeSourceCreatedCallback([this](FHostedSource& Added) {
				Status = "added source " + Added.ConnectionString.ToUtf8();
				SelectedSource = Host.GetSources().size() - 1;
				bClosePanel = true;
			}));
			if (!Widget) { Status = "the factory offers no creation panel"; return; }
			Panel.emplace(std::move(Widget), "Add source: " + Factory->DisplayNameText().ToString().ToUtf8() + " - " + Factory->TooltipText().ToString().ToUtf8());
			Mode = EMode::View;
		}

		void HandleKey(int Key)
		{
			if (Key == KEY_RESIZE) { return; }
			if (Panel)
			{
				if (Key == KeyEscape) { Panel.reset(); return; }
				Panel->HandleKey(Key);
				return;
			}
			if (Mode == EMode::Settings)
			{
				HandleSettingsKey(Key);
				return;
			}
			if (Mode == EMode::Inspector)
			{
				HandleInspectorKey(Key);
				return;
			}
			const std::size_t Count = Host.GetSources().size();
			switch (Key)
			{
			case 'q':
			case 'Q':
				bQuit = true;
				break;
			case 'a':
			case 'A':
				OpenPanel();
				break;
			case 'i':
			case 'I':
				if (SelectedSource < Count)
				{
					Mode = EMode::Inspector;
					InspectorScroll = 0;
					bInspectorFrozen = false;
				}
				else
				{
					Status = "no source yet: press a to add one";
				}
				break;
			case 's':
			case 'S':
				if (SelectedSource < Count && !Host.GetSources()[SelectedSource]->SettingsFields.empty())
				{
					Mode = EMode::Settings;
					SelectedField = 0;
					Editing.reset();
				}
				else
				{
					Status = Count ? "this source has no editable settings" : "no source yet: press a to add one";
				}
				break;
			case KEY_UP:
				if (SelectedSource > 0) { --SelectedSource; }
				break;
			case KEY_DOWN:
				if (SelectedSource + 1 < Count) { ++SelectedSource; }
				break;
			default: break;
			}
		}

		void HandleInspectorKey(int Key)
		{
			const std::size_t Count = Host.GetSources().size();
			const int Page = std::max(1, LINES / 2);
			switch (Key)
			{
			case KeyEscape:
			case 'i':
			case 'I':
				Mode = EMode::View;
				break;
			case 'q':
			case 'Q':
				bQuit = true;
				break;
			case 'f':
			case 'F':
				bInspectorFrozen = !bInspectorFrozen;
				break;
			case KEY_UP: InspectorScroll = std::max(0, InspectorScroll - 1); break;
			case KEY_DOWN: ++InspectorScroll; break;
			case KEY_PPAGE: InspectorScroll = std::max(0, InspectorScroll - Page); break;
			case KEY_NPAGE: InspectorScroll += Page; break;
			case KEY_HOME: InspectorScroll = 0; break;
			case KeyTab:
			case KEY_RIGHT:
			case KEY_LEFT:
				// Another source: its own last datagram, from the top.
				if (Count > 1)
				{
					SelectedSource = (SelectedSource + (Key == KEY_LEFT ? Count - 1 : 1)) % Count;
					InspectorScroll = 0;
					bInspectorFrozen = false;
				}
				break;
			default: break;
			}
		}

		// The datagram shown: the source's latest, or the one held while frozen.
		void RefreshInspected(const FHostedSource& Hosted)
		{
			TSharedPtr<const TArray<uint8>> Latest;
			if (const auto* Diagnostics = dynamic_cast<const ILiveLinkSourceDiagnostics*>(Hosted.Source.get())) { Latest = Diagnostics->GetLastDatagram(); }
			if (InspectedSource != Hosted.Guid)
			{
				InspectedSource = Hosted.Guid;
				Inspected.reset();
				Inspection.reset();
			}
			if (bInspectorFrozen && Inspection) { return; }
			if (Latest == Inspected && Inspection) { return; }
			Inspected = Latest;
			Inspection = Inspected ? InspectDatagram(std::span<const uint8>(Inspected->GetData(), Inspected->size())) : FDatagramInspection{"no datagram yet", {}};
			if (Inspected) { InspectedSender = SenderOf(Hosted); }
		}

		static std::string SenderOf(const FHostedSource& Hosted)
		{
			const auto* Diagnostics = dynamic_cast<const ILiveLinkSourceDiagnostics*>(Hosted.Source.get());
			return Diagnostics ? Diagnostics->GetDiagnostics().LastSender.ToUtf8() : std::string();
		}

		void DrawInspector(int& Row)
		{
			const auto& Sources = Host.GetSources();
			if (SelectedSource >= Sources.size()) { Mode = EMode::View; return; }
			const FHostedSource& Hosted = *Sources[SelectedSource];
			RefreshInspected(Hosted);
			Put(Row++, 0, COLS,
				fmt::format("Last datagram of source {} ({}){}{}", SelectedSource + 1, Hosted.ConnectionString.ToUtf8(),
					InspectedSender.empty() || !Inspected ? "" : ", from " + InspectedSender, bInspectorFrozen ? "  [frozen]" : "  [following]"),
				A_BOLD);
			Put(Row++, 0, COLS, Inspection->Summary, A_UNDERLINE);
			const int Rows = std::max(1, LINES - Row - 1);
			const int Total = static_cast<int>(Inspection->Lines.size());
			InspectorScroll = std::clamp(InspectorScroll, 0, std::max(0, Total - Rows));
			for (int I = 0; I < Rows && InspectorScroll + I < Total; ++I)
			{
				Put(Row++, 2, COLS - 2, Inspection->Lines[static_cast<std::size_t>(InspectorScroll + I)]);
			}
			if (Total > Rows)
			{
				Put(LINES - 1, 0, COLS, fmt::format("lines {}-{} of {}", InspectorScroll + 1, std::min(Total, InspectorScroll + Rows), Total), A_DIM);
			}
		}

		void HandleSettingsKey(int Key)
		{
			if (SelectedSource >= Host.GetSources().size()) { Mode = EMode::View; return; }
			FHostedSource& Hosted = *Host.GetSources()[SelectedSource];
			const std::size_t Count = Hosted.SettingsFields.size();
			if (Editing)
			{
				switch (Key)
				{
				case KeyEscape: Editing.reset(); return;
				case KEY_BACKSPACE:
				case 127:
				case 8:
					if (!Editing->empty()) { Editing->pop_back(); }
					return;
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
						Status = fmt::format("{} set to {}", Field.Label, FEditorHost::GetSettingsValue(Hosted, Field));
					}
					Editing.reset();
					return;
				}
				default:
					if ((Key >= '0' && Key <= '9') || Key == '.' || Key == '-' || Key == '+' || Key == 'e' || Key == 'E')
					{
						if (Editing->size() < 32) { Editing->push_back(static_cast<char>(Key)); }
					}
					return;
				}
			}
			switch (Key)
			{
			case KeyEscape:
			case 's':
			case 'S':
				Mode = EMode::View;
				break;
			case 'q':
			case 'Q':
				bQuit = true;
				break;
			case KEY_UP:
				if (SelectedField > 0) { --SelectedField; }
				break;
			case KEY_DOWN:
			case KeyTab:
				if (SelectedField + 1 < Count) { ++SelectedField; }
				break;
			case '\n':
			case '\r':
			case KEY_ENTER:
				Editing = fmt::format("{}", FEditorHost::GetSettingsValue(Hosted, Hosted.SettingsFields[SelectedField]));
				break;
			default:
				// Typing a digit starts a fresh value, as a property view's number box does.
				if ((Key >= '0' && Key <= '9') || Key == '-' || Key == '.') { Editing = std::string(1, static_cast<char>(Key)); }
				break;
			}
		}

		void Draw()
		{
			erase();
			std::optional<std::pair<int, int>> Cursor;
			const auto& Sources = Host.GetSources();
			const auto Subjects = Host.GetClient().GetSubjects();
			int Row = 0;
			Put(Row, 0, COLS, fmt::format("VIRDA 2 Live Link  |  {} source{}, {} subject{}", Sources.size(), Sources.size() == 1 ? "" : "s", Subjects.size(),
				Subjects.size() == 1 ? "" : "s"), A_BOLD);
			++Row;
			const char* Keys = Panel ? "Esc: close the panel"
				: Mode == EMode::Settings ? "Up/Down: field   Enter or digits: edit   Enter: apply   Esc: back   q: quit"
				: Mode == EMode::Inspector ? "Up/Down/PgUp/PgDn: scroll   Tab: next source   f: freeze/follow   Esc or i: back   q: quit"
				: "a: add source   Up/Down: select source   s: settings   i: inspect last datagram   q: quit";
			Put(Row++, 0, COLS, Keys, A_DIM);
			if (!Status.empty()) { Put(Row, 0, COLS, Status); }
			++Row;

			if (Panel)
			{
				Row += Panel->Draw(Row, 0, std::min(COLS, 80), Cursor) + 1;
			}

			Put(Row++, 0, COLS, "Sources", A_BOLD);
			Put(Row++, 0, COLS, "  #  Type               Machine     Status              Connection             Datagrams", A_UNDERLINE);
			if (Sources.empty()) { Put(Row++, 2, COLS, "(none: press a to add one)", A_DIM); }
			const auto Now = std::chrono::steady_clock::now();
			for (std::size_t I = 0; I < Sources.size(); ++I)
			{
				const FHostedSource& Hosted = *Sources[I];
				const ILiveLinkSource& Source = *Hosted.Source;
				const FSourceStatistics Stats = CollectSourceStatistics(Hosted, Now);
				const std::string Datagrams = Stats.Counts
					? fmt::format("{} received: {} JSON, {} lens", Stats.Counts->Received, Stats.Counts->DecodedJson, Stats.Counts->DecodedLensRecords)
					: std::string("-");
				const bool bSelected = I == SelectedSource;
				Put(Row++, 0, COLS,
					fmt::format("{}{:<3}{:<19}{:<12}{:<20}{:<23}{}", bSelected ? "> " : "  ", I + 1, Fit(Source.GetSourceType().ToString().ToUtf8(), 18),
						Fit(Source.GetSourceMachineName().ToString().ToUtf8(), 11), Fit(Stats.Status, 19), Fit(Hosted.ConnectionString.ToUtf8(), 22), Datagrams),
					bSelected && Mode != EMode::View ? A_BOLD : A_NORMAL);
				if (Stats.Counts)
				{
					Put(Row++, 0, COLS,
						fmt::format("     {}   last {}{}", FormatDrops(Stats), Stats.LastDatagramAge ? FormatAge(Stats.LastDatagramAge) + " ago" : std::string("-"),
							Stats.Counts->LastSender.IsEmpty() ? std::string() : " from " + Stats.Counts->LastSender.ToUtf8()),
						Stats.Dropped() ? A_NORMAL : A_DIM);
					// More than one sender on an endpoint is almost always a mistake: not dimmed then.
					Put(Row++, 0, COLS, "     " + FormatSendersAndCard(*Stats.Counts), Stats.Counts->RecentSenders > 1 ? A_NORMAL : A_DIM);
				}
			}
			++Row;

			if (Mode == EMode::Inspector)
			{
				DrawInspector(Row);
				FinishDraw(Cursor);
				return;
			}

			if (Mode == EMode::Settings && SelectedSource < Sources.size())
			{
				const FHostedSource& Hosted = *Sources[SelectedSource];
				Put(Row++, 0, COLS, fmt::format("Settings of source {} ({})", SelectedSource + 1, Hosted.ConnectionString.ToUtf8()), A_BOLD);
				for (std::size_t I = 0; I < Hosted.SettingsFields.size(); ++I)
				{
					const FSettingsField& Field = Hosted.SettingsFields[I];
					const bool bSelected = I == SelectedField;
					std::string Value = fmt::format("{}", FEditorHost::GetSettingsValue(Hosted, Field));
					if (bSelected && Editing) { Value = "[" + *Editing + "]"; }
					Put(Row, 0, COLS, fmt::format("{}{:<26}{}", bSelected ? "> " : "  ", Field.Label, Value), bSelected ? A_REVERSE : A_NORMAL);
					if (bSelected && Editing) { Cursor = std::make_pair(Row, 2 + 26 + 1 + static_cast<int>(Editing->size())); }
					++Row;
				}
				++Row;
			}

			Put(Row++, 0, COLS, "Subjects", A_BOLD);
			Put(Row++, 0, COLS, "  #  Subject                 Role       Frames    Rate  Last         Timecode     Values", A_UNDERLINE);
			if (Subjects.empty()) { Put(Row++, 2, COLS, "(none yet)", A_DIM); }
			const int LogRows = std::clamp(LINES / 5, 3, 8);
			for (const FLiveLinkSubjectRecord* Subject : Subjects)
			{
				if (Row >= LINES - LogRows - 1)
				{
					Put(Row++, 2, COLS, "...", A_DIM);
					break;
				}
				std::size_t SourceIndex = 0;
				for (std::size_t I = 0; I < Sources.size(); ++I)
				{
					if (Sources[I]->Guid == Subject->Key.Source) { SourceIndex = I + 1; }
				}
				const FSubjectStatistics Stats = SubjectStatisticsOf(Host, *Subject, Now);
				// Nothing for a while: the figures are old, and shown dimmed.
				Put(Row++, 0, COLS,
					fmt::format("  {:<3}{} {:<10} {:>7} {:>6.0f}  {:<12} {:<12} {}", SourceIndex, Fit(Stats.Name, 23), Stats.Role, Stats.Frames, Stats.Rate,
						FormatAge(Stats.LastFrameAge) + (Stats.bStale ? " stale" : ""), LatestTimecode(*Subject), SummarizeLatestFrame(*Subject)),
					Stats.bStale ? A_DIM : A_NORMAL);
			}

			const int LogTop = LINES - LogRows - 1;
			if (LogTop > Row)
			{
				Put(LogTop, 0, COLS, "Log", A_BOLD);
				const auto Lines = Log.Latest(static_cast<std::size_t>(LogRows));
				for (std::size_t I = 0; I < Lines.size(); ++I) { Put(LogTop + 1 + static_cast<int>(I), 2, COLS - 2, Lines[I], A_DIM); }
			}

			FinishDraw(Cursor);
		}

		void FinishDraw(const std::optional<std::pair<int, int>>& Cursor)
		{
			if (Cursor)
			{
				curs_set(1);
				move(Cursor->first, std::min(Cursor->second, COLS - 1));
			}
			else
			{
				curs_set(0);
			}
			refresh();
		}

		enum class EMode { View, Settings, Inspector };

		FEditorHost& Host;
		FShutdownSignal& Shutdown;
		FLogRing Log;
		std::optional<FPanelView> Panel;
		bool bClosePanel = false;
		bool bQuit = false;
		EMode Mode = EMode::View;
		std::string Status;
		std::size_t SelectedSource = 0;
		std::size_t SelectedField = 0;
		std::optional<std::string> Editing;
		// The inspector: which datagram it shows, laid out once per datagram.
		int InspectorScroll = 0;
		bool bInspectorFrozen = false;
		FGuid InspectedSource;
		TSharedPtr<const TArray<uint8>> Inspected;
		std::string InspectedSender;
		std::optional<FDatagramInspection> Inspection;
	};

	// ncurses owns the terminal between these two.
	struct FCursesSession
	{
		FCursesSession()
		{
			std::setlocale(LC_ALL, "");
			set_escdelay(25);
			initscr();
			cbreak();
			noecho();
			keypad(stdscr, TRUE);
			timeout(40);
			curs_set(0);
		}
		~FCursesSession() { endwin(); }
	};
}

int RunTerminalUi(FEditorHost& Host, FShutdownSignal& Shutdown, const std::vector<FString>& Connect)
{
	FTerminalUi View(Host, Shutdown);
	// Log lines would tear the full-screen view apart; the view shows them instead.
	const int Sink = FLogging::AddSink([&View](const FLogLine& Line) { View.AddLogLine(FLogging::Format(Line)); });
	FLogging::SetStderrEnabled(false);
	int Status = 0;
	{
		FCursesSession Session;
		Status = View.Run(Connect);
	}
	FLogging::SetStderrEnabled(true);
	FLogging::RemoveSink(Sink);
	return Status;
}
