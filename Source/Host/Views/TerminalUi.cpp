#include "Host/Views/TerminalUi.h"

#include "Host/Views/DatagramInspector.h"
#include "Host/Editor/EditorHost.h"
#include "Host/Output/HostLog.h"
#include "Host/Commands/ShutdownSignal.h"
#include "Host/Output/Statistics.h"
#include "Host/Output/SafeText.h"
#include "Host/Output/SubjectSummary.h"
#include "Host/Views/ValueHistory.h"
#include "Host/Views/ViewLayout.h"

#include "Seams/ILiveLinkSourceDiagnostics.h"
#include "Platform/Networking/IPv4Endpoint.h"
#include "Platform/Slate/Slate.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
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
			else if (Code >= 0xD800 && Code < 0xE000) { Code = 0xFFFD; }
			// Control characters would move the terminal's cursor; show them as a middle dot.
			if (Code < 0x20 || Code == 0x7F || (Code >= 0x80 && Code < 0xA0)) { Code = 0xB7; }
			Out.push_back(static_cast<wchar_t>(Code));
		}
		return Out;
	}
	std::wstring Wide(std::string_view Utf8) { return Wide(FString::FromUtf8(Utf8)); }
	std::wstring Wide(const std::string& Utf8) { return Wide(std::string_view(Utf8)); }
	std::wstring Wide(const char* Utf8) { return Wide(std::string_view(Utf8)); }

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
		case EWidgetKind::EditableTextBox:
			return std::max<int>(24, static_cast<int>(static_cast<const SEditableTextBox&>(Widget).GetText().ToString().Len()) + 2);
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
		case EWidgetKind::Button: break;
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
		// The host looks at a commit or a press before the panel gets it: false holds it back
		// (to say why a text will not do, or to ask first).
		std::function<bool(const std::string& Text)> BeforeCommit;
		std::function<bool()> BeforePress;
		// A line the host wants shown inside the panel, under its widgets.
		std::string Note;

		FPanelView(TSharedPtr<SWidget> InRoot, std::string InTitle) : Root(std::move(InRoot)), Title(std::move(InTitle))
		{
			CollectFocusable(Root, Focusables);
			MoveCursorToEnd();
		}

		// The text of the panel's first text box (the endpoint), as plain UTF-8.
		std::string FirstText() const
		{
			for (const TSharedPtr<SWidget>& Widget : Focusables)
			{
				if (Widget->GetWidgetKind() == EWidgetKind::EditableTextBox)
				{
					return static_cast<const SEditableTextBox&>(*Widget).GetText().ToString().ToUtf8();
				}
			}
			return {};
		}

		// Presses the focused button without asking again (the user said yes).
		void PressFocused()
		{
			if (const TSharedPtr<SWidget> Widget = Focused(); Widget && Widget->GetWidgetKind() == EWidgetKind::Button)
			{
				static_cast<SButton*>(Widget.get())->Click();
			}
		}

		// Draws the panel in a frame; returns the rows used. Sets CursorY/X when a text box has focus.
		int Draw(int Y, int X, int Width, std::optional<std::pair<int, int>>& Cursor)
		{
			std::vector<FPlacedWidget> Placed;
			const int Inner = std::max(10, Width - 4);
			int Height = Layout(Root, Y + 1, X + 2, Inner, Placed);
			if (!Note.empty())
			{
				Put(Y + 1 + Height, X + 2, Inner, Note, A_BOLD);
				++Height;
			}
			// The frame: a title on top, the keys below.
			Put(Y, X, Width, Fit("+- " + Title + " ", static_cast<std::size_t>(Width)), A_BOLD);
			for (int Row = 1; Row <= Height; ++Row) { Put(Y + Row, X, 1, L"|"); }
			Put(Y + Height + 1, X, Width, "+- Tab: next   Enter: commit / press   Ctrl-U: clear   Esc: close", A_DIM);
			for (const FPlacedWidget& P : Placed)
			{
				const bool bFocused = Focused() == P.Widget;
				switch (P.Widget->GetWidgetKind())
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

		// Feeds one key to the panel.
		void HandleKey(int Key)
		{
			const TSharedPtr<SWidget> Widget = Focused();
			if (!Widget) { return; }
			auto* TextBox = Widget->GetWidgetKind() == EWidgetKind::EditableTextBox ? static_cast<SEditableTextBox*>(Widget.get()) : nullptr;
			auto CommitHeld = [&] { return TextBox && BeforeCommit && !BeforeCommit(TextBox->GetText().ToString().ToUtf8()); };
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
					TextBox->CommitText(ETextCommit::OnEnter);
					MoveCursorToEnd();
				}
				else if (Widget->GetWidgetKind() == EWidgetKind::Button && (!BeforePress || BeforePress())) { static_cast<SButton*>(Widget.get())->Click(); }
				return;
			case ' ':
				if (Widget->GetWidgetKind() == EWidgetKind::Button)
				{
					if (!BeforePress || BeforePress()) { static_cast<SButton*>(Widget.get())->Click(); }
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

	bool bColour = false;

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

	// Text padded or cut to exactly Width columns.
	std::wstring Cell(std::wstring Text, int Width, bool bRight = false)
	{
		const auto W = static_cast<std::size_t>(std::max(Width, 0));
		if (Text.size() > W) { Text.resize(W); }
		if (bRight) { Text.insert(0, W - Text.size(), L' '); }
		else { Text.resize(W, L' '); }
		return Text;
	}

	double SteadySeconds(std::chrono::steady_clock::time_point Time) { return std::chrono::duration<double>(Time.time_since_epoch()).count(); }

	std::string ShortNumber(double Value)
	{
		if (!std::isfinite(Value)) { return fmt::format("{}", Value); }
		const double Magnitude = std::fabs(Value);
		return Magnitude >= 10000.0 ? fmt::format("{:.0f}", Value) : Magnitude >= 100.0 ? fmt::format("{:.1f}", Value) : fmt::format("{:.3g}", Value);
	}

	constexpr const char* ViewKeys = "a: add  d: remove  Tab: sources/subjects  Up/Down: select  s: settings  i: inspect  g: graph  ?: help  q: quit";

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
					{"g", "graph the selected subject's values"}, {"?", "this help"}, {"q", "quit"}}},
			{"States",
				{{"waiting", "no datagram yet"}, {"receiving", "datagrams within the last second"}, {"silent", "nothing for a second or more"},
					{"(other text)", "the source's own failure, such as Device Not Found"},
					{"live / stale", "a subject's frames within / not within the last second"}}},
			{"Creation panel",
				{{"Tab / Shift-Tab", "next / previous field (leaving the box commits it)"}, {"Enter", "commit the text, or press the button"},
					{"Ctrl-U", "clear the text box"}, {"Esc", "close the panel"}}},
			{"Graph", {{"Up / Down", "previous / next subject"}, {"+ / -", "longer / shorter time span"}, {"Esc / g", "back to the live view"}}},
			{"Inspector", {{"Up/Down/PgUp/PgDn", "scroll"}, {"Tab", "next source"}, {"f", "freeze / follow"}, {"Esc / i", "back"}}},
			{"Settings", {{"Up / Down", "field"}, {"Enter or digits", "edit"}, {"Enter", "apply"}, {"Esc", "back"}}},
		};
		return Sections;
	}

	class FTerminalUi
	{
	public:
		FTerminalUi(FEditorHost& InHost, FShutdownSignal& InShutdown) : Host(InHost), Shutdown(InShutdown) {}

		int Run(const std::vector<FString>& Connect)
		{
			const int Listener = Host.GetClient().AddListener([this](const FLiveLinkPushEvent& Event) {
				if (Event.Kind == FLiveLinkPushEvent::EKind::FrameData && Event.FrameData)
				{
					History.Add(Event.Subject.Key, *Event.FrameData, Event.Subject.StaticData, SteadySeconds(std::chrono::steady_clock::now()));
				}
			});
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
			Host.GetClient().RemoveListener(Listener);
			return 0;
		}

		void AddLogLine(std::string Line) { Log.Add(std::move(Line)); }

	private:
		struct FQuestion
		{
			std::string Text;
			std::function<void()> OnYes;
		};

		const FHostedSource* SourceWithConnection(const FString& Connection) const
		{
			for (const auto& Hosted : Host.GetSources())
			{
				if (Hosted->ConnectionString == Connection) { return Hosted.get(); }
			}
			return nullptr;
		}

		void AddFromConnectionString(const FString& Connection)
		{
			// Two sources on one endpoint show every subject twice; from the command line there is
			// no one to ask, so the second is not made.
			if (SourceWithConnection(Connection))
			{
				Status = "a source already receives on " + Connection.ToUtf8() + "; not added twice";
				return;
			}
			ULiveLinkSourceFactory* Factory = Host.GetDefaultFactory();
			if (!Factory || !Host.AddSourceFromConnectionString(*Factory, Connection))
			{
				Status = "no source could be made from \"" + Connection.ToUtf8() + "\"";
			}
			else { Status = "added source " + Connection.ToUtf8(); }
		}

		void OpenPanel()
		{
			ULiveLinkSourceFactory* Factory = Host.GetDefaultFactory();
			if (!Factory)
			{
				Status = "no source factory is registered";
				return;
			}
			// The panel stays until the source it makes arrives; closing it then is the host's
			// choice, deferred because the callback runs inside the button's click.
			TSharedPtr<SWidget> Widget = Factory->MakeCreationPanel(Host.MakeSourceCreatedCallback([this](FHostedSource& Added) {
				Status = "added source " + Added.ConnectionString.ToUtf8();
				SelectedSource = Host.GetSources().size() - 1;
				bClosePanel = true;
			}));
			if (!Widget)
			{
				Status = "the factory offers no creation panel";
				return;
			}
			Panel.emplace(
				std::move(Widget), "Add source: " + Factory->DisplayNameText().ToString().ToUtf8() + " - " + Factory->TooltipText().ToString().ToUtf8());
			// The panel puts a fallback in place of a text that is not an endpoint, without a word;
			// the first time, say why and let the user mend it.
			Panel->BeforeCommit = [this](const std::string& Text) {
				const std::string Why = WhyNotEndpoint(Text);
				if (Why.empty() || Text == HeldPanelText)
				{
					HeldPanelText.reset();
					Panel->Note.clear();
					return true;
				}
				HeldPanelText = Text;
				Panel->Note = "\"" + SafeText(Text, 40) + "\" is not ADDRESS:PORT: " + Why + ". Mend it, or commit again for 0.0.0.0:60608.";
				return false;
			};
			Panel->BeforePress = [this] {
				FIPv4Endpoint Endpoint;
				if (!FIPv4Endpoint::Parse(FString(Panel->FirstText()), Endpoint)) { return true; }
				const FString Connection = Endpoint.ToString();
				if (!SourceWithConnection(Connection)) { return true; }
				Question = FQuestion{"A source already receives on " + Connection.ToUtf8() + "; every subject would show twice. Add another? (y/n)", [this] {
										 if (Panel) { Panel->PressFocused(); }
									 }};
				return false;
			};
			HeldPanelText.reset();
			Mode = EMode::View;
		}

		void AskToRemoveSelected()
		{
			const auto& Sources = Host.GetSources();
			if (SelectedSource >= Sources.size())
			{
				Status = "no source to remove";
				return;
			}
			const FGuid Guid = Sources[SelectedSource]->Guid;
			const std::string Connection = Sources[SelectedSource]->ConnectionString.ToUtf8();
			Question = FQuestion{
				fmt::format("Remove source {} ({})? It stops receiving and its subjects go. (y/n)", SelectedSource + 1, Connection), [this, Guid, Connection] {
					History.ForgetSource(Guid);
					if (Host.RemoveSource(Guid)) { Status = "removed source " + Connection; }
					const std::size_t Count = Host.GetSources().size();
					if (SelectedSource >= Count) { SelectedSource = Count ? Count - 1 : 0; }
				}};
		}

		void HandleKey(int Key)
		{
			if (Key == KEY_RESIZE) { return; }
			if (Question)
			{
				// Only y says yes; any other key leaves things as they are.
				std::optional<FQuestion> Asked = std::move(Question);
				Question.reset();
				if (Key == 'y' || Key == 'Y') { Asked->OnYes(); }
				else { Status = "nothing changed"; }
				return;
			}
			if (Panel)
			{
				if (Key == KeyEscape)
				{
					Panel.reset();
					return;
				}
				Panel->HandleKey(Key);
				return;
			}
			switch (Mode)
			{
			case EMode::Settings: HandleSettingsKey(Key); return;
			case EMode::Inspector: HandleInspectorKey(Key); return;
			case EMode::Help:
				switch (Key)
				{
				case KEY_UP: HelpScroll = std::max(0, HelpScroll - 1); return;
				case KEY_DOWN: ++HelpScroll; return;
				case KEY_PPAGE: HelpScroll = std::max(0, HelpScroll - LINES / 2); return;
				case KEY_NPAGE: HelpScroll += LINES / 2; return;
				case 'q':
				case 'Q': bQuit = true; return;
				default: Mode = EMode::View; return; // any other key closes the help
				}
			case EMode::Graph: HandleGraphKey(Key); return;
			case EMode::View: break;
			}
			const std::size_t Count = Host.GetSources().size();
			const std::size_t SubjectCount = Host.GetClient().GetSubjects().size();
			switch (Key)
			{
			case 'q':
			case 'Q': bQuit = true; break;
			case '?':
			case 'h':
			case KEY_F(1):
				Mode = EMode::Help;
				HelpScroll = 0;
				break;
			case 'a':
			case 'A': OpenPanel(); break;
			case 'd':
			case 'D':
			case KEY_DC: AskToRemoveSelected(); break;
			case 'g':
			case 'G':
				if (SelectedSubject < SubjectCount) { Mode = EMode::Graph; }
				else { Status = "no subject to graph yet"; }
				break;
			case KeyTab:
			case KEY_BTAB: bSubjectFocus = !bSubjectFocus && SubjectCount > 0; break;
			case 'i':
			case 'I':
				if (SelectedSource < Count)
				{
					Mode = EMode::Inspector;
					InspectorScroll = 0;
					bInspectorFrozen = false;
				}
				else { Status = "no source yet: press a to add one"; }
				break;
			case 's':
			case 'S':
				if (SelectedSource < Count && !Host.GetSources()[SelectedSource]->SettingsFields.empty())
				{
					Mode = EMode::Settings;
					SelectedField = 0;
					Editing.reset();
				}
				else { Status = Count ? "this source has no editable settings" : "no source yet: press a to add one"; }
				break;
			case KEY_UP:
				if (bSubjectFocus) { SelectedSubject -= SelectedSubject > 0 ? 1 : 0; }
				else if (SelectedSource > 0) { --SelectedSource; }
				break;
			case KEY_DOWN:
				if (bSubjectFocus) { SelectedSubject += SelectedSubject + 1 < SubjectCount ? 1 : 0; }
				else if (SelectedSource + 1 < Count) { ++SelectedSource; }
				break;
			default: break;
			}
		}

		void HandleGraphKey(int Key)
		{
			const std::size_t SubjectCount = Host.GetClient().GetSubjects().size();
			switch (Key)
			{
			case KeyEscape:
			case 'g':
			case 'G': Mode = EMode::View; break;
			case 'q':
			case 'Q': bQuit = true; break;
			case '?':
				Mode = EMode::Help;
				HelpScroll = 0;
				break;
			case KEY_UP: SelectedSubject -= SelectedSubject > 0 ? 1 : 0; break;
			case KEY_DOWN: SelectedSubject += SelectedSubject + 1 < SubjectCount ? 1 : 0; break;
			case '+': GraphSeconds = std::min(30.0, GraphSeconds * 2.0); break;
			case '-': GraphSeconds = std::max(2.5, GraphSeconds / 2.0); break;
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
			case 'I': Mode = EMode::View; break;
			case 'q':
			case 'Q': bQuit = true; break;
			case 'f':
			case 'F': bInspectorFrozen = !bInspectorFrozen; break;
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
			Inspection = Inspected ? InspectDatagram(std::span<const uint8>(Inspected->GetData(), Inspected->size()), VerdictOf(Hosted))
								   : FDatagramInspection{"no datagram yet", {}};
			if (Inspected) { InspectedSender = SenderOf(Hosted); }
		}

		// What the decoder made of the source's last datagram, in its own words.
		static std::string VerdictOf(const FHostedSource& Hosted)
		{
			const auto* Diagnostics = dynamic_cast<const ILiveLinkSourceDiagnostics*>(Hosted.Source.get());
			return Diagnostics ? Diagnostics->GetDiagnostics().LastOutcome.ToUtf8() : std::string();
		}

		static std::string SenderOf(const FHostedSource& Hosted)
		{
			const auto* Diagnostics = dynamic_cast<const ILiveLinkSourceDiagnostics*>(Hosted.Source.get());
			return Diagnostics ? Diagnostics->GetDiagnostics().LastSender.ToUtf8() : std::string();
		}

		void DrawInspector(int& Row)
		{
			const auto& Sources = Host.GetSources();
			if (SelectedSource >= Sources.size())
			{
				Mode = EMode::View;
				return;
			}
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
			if (SelectedSource >= Host.GetSources().size())
			{
				Mode = EMode::View;
				return;
			}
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
			case 'S': Mode = EMode::View; break;
			case 'q':
			case 'Q': bQuit = true; break;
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
		}

		void Draw()
		{
			erase();
			std::optional<std::pair<int, int>> Cursor;
			const auto& Sources = Host.GetSources();
			const auto Subjects = Host.GetClient().GetSubjects();
			if (SelectedSubject >= Subjects.size()) { SelectedSubject = Subjects.empty() ? 0 : Subjects.size() - 1; }
			if (Subjects.empty()) { bSubjectFocus = false; }
			const auto Now = std::chrono::steady_clock::now();

			int Row = 0;
			Put(Row++, 0, COLS,
				fmt::format("VIRDA 2 Live Link  |  {} source{}, {} subject{}", Sources.size(), Sources.size() == 1 ? "" : "s", Subjects.size(),
					Subjects.size() == 1 ? "" : "s"),
				A_BOLD);
			const char* Keys = Panel       ? "Tab: next   Enter: commit / press   Esc: close the panel   ?: help"
				: Mode == EMode::Settings  ? "Up/Down: field   Enter or digits: edit   Enter: apply   Esc: back   q: quit"
				: Mode == EMode::Inspector ? "Up/Down/PgUp/PgDn: scroll   Tab: next source   f: freeze/follow   Esc or i: back   q: quit"
				: Mode == EMode::Graph     ? "Up/Down: subject   +/-: time span   Esc or g: back   ?: help   q: quit"
				: Mode == EMode::Help      ? "Up/Down/PgUp/PgDn: scroll   any other key: back   q: quit"
										   : ViewKeys;
			const FViewLayout Whole = LayoutView(COLS, LINES, static_cast<int>(Sources.size()), static_cast<int>(Subjects.size()), Keys);
			Put(Row++, 0, COLS, Whole.KeyLine, A_DIM);
			if (Question)
			{
				// A question takes the status row, or the key line when there is no status row.
				Put(Whole.bStatusRow ? Row : 1, 0, COLS, Fit(Question->Text, static_cast<std::size_t>(COLS)), A_BOLD | A_REVERSE);
			}
			else if (Whole.bStatusRow) { Put(Row, 0, COLS, Status); }
			if (Whole.bStatusRow) { ++Row; }

			if (Mode == EMode::Help)
			{
				DrawHelp(Row);
				FinishDraw(Cursor);
				return;
			}
			if (Mode == EMode::Graph && SelectedSubject < Subjects.size())
			{
				DrawGraph(Row, *Subjects[SelectedSubject], Now);
				FinishDraw(Cursor);
				return;
			}

			int Taken = 0; // rows the panel or the settings take from the tables
			if (Panel)
			{
				Taken = Panel->Draw(Row, 0, std::min(COLS, 80), Cursor) + 1;
				Row += Taken;
			}
			if (Mode == EMode::Settings && SelectedSource < Sources.size()) { Taken += static_cast<int>(Sources[SelectedSource]->SettingsFields.size()) + 2; }
			const FViewLayout L = Taken ? LayoutView(COLS, LINES - Taken, static_cast<int>(Sources.size()), static_cast<int>(Subjects.size()), Keys) : Whole;

			DrawSources(Row, L, Now);
			if (L.bGaps) { ++Row; }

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

			DrawSubjects(Row, L, Subjects, Now);

			if (L.LogRows > 0)
			{
				const int LogTop = LINES - L.LogRows - 1;
				if (LogTop >= Row)
				{
					Put(LogTop, 0, COLS, "Log", A_BOLD);
					const auto Lines = Log.Latest(static_cast<std::size_t>(L.LogRows));
					for (std::size_t I = 0; I < Lines.size(); ++I) { Put(LogTop + 1 + static_cast<int>(I), 2, COLS - 2, Lines[I], A_DIM); }
				}
			}
			FinishDraw(Cursor);
		}

		// The first row of a window of Shown rows that keeps Selected in sight.
		static std::size_t FirstShown(std::size_t Selected, std::size_t Count, int Shown)
		{
			if (Shown <= 0 || Count <= static_cast<std::size_t>(Shown)) { return 0; }
			const std::size_t Window = static_cast<std::size_t>(Shown);
			return std::min(Selected >= Window ? Selected - Window + 1 : 0, Count - Window);
		}

		void DrawSources(int& Row, const FViewLayout& L, std::chrono::steady_clock::time_point Now)
		{
			const auto& Sources = Host.GetSources();
			std::wstring Header;
			for (const auto& Column : L.SourceColumns) { Header += Cell(Wide(ColumnTitle(Column.Column)), Column.Width) + L" "; }
			Put(Row++, 0, COLS, Header, A_BOLD | A_UNDERLINE);
			if (Sources.empty()) { Put(Row++, 2, COLS - 2, "(none: press a to add one)", A_DIM); }
			const std::size_t First = FirstShown(SelectedSource, Sources.size(), L.SourceRows);
			for (std::size_t I = First; I < Sources.size() && I < First + static_cast<std::size_t>(L.SourceRows); ++I)
			{
				const FHostedSource& Hosted = *Sources[I];
				const ILiveLinkSource& Source = *Hosted.Source;
				const FSourceStatistics Stats = CollectSourceStatistics(Hosted, Now);
				const FStateWord State = SourceState(Source.IsSourceStillValid(), Stats.Status, Stats.Counts.has_value(), Stats.LastDatagramAge);
				const bool bSelected = I == SelectedSource;
				for (const auto& Column : L.SourceColumns)
				{
					std::wstring Text;
					attr_t Attributes = A_NORMAL;
					switch (Column.Column)
					{
					case ESourceColumn::Index:
						Text = Wide(fmt::format("{}{}", bSelected ? "> " : "  ", I + 1));
						Attributes = bSelected && !bSubjectFocus ? A_BOLD : A_NORMAL;
						break;
					case ESourceColumn::Type: Text = Wide(Source.GetSourceType().ToString()); break;
					case ESourceColumn::Machine: Text = Wide(Source.GetSourceMachineName().ToString()); break;
					case ESourceColumn::State:
						Text = Wide(State.Word);
						Attributes = ToneAttributes(State.Tone);
						break;
					case ESourceColumn::Connection: Text = Wide(Hosted.ConnectionString); break;
					case ESourceColumn::Last: Text = Wide(Stats.LastDatagramAge ? FormatAge(Stats.LastDatagramAge) : std::string("-")); break;
					case ESourceColumn::Figures:
						if (Stats.Counts)
						{
							const FLiveLinkSourceDiagnostics& C = *Stats.Counts;
							std::string Figures = fmt::format("{} received: {} JSON, {} lens", C.Received, C.DecodedJson, C.DecodedLensRecords);
							if (Stats.Dropped()) { Figures += fmt::format(", {} dropped", Stats.Dropped()); }
							// Narrow: the same figures in fewer letters rather than cut off.
							if (static_cast<int>(Figures.size()) > Column.Width)
							{
								Figures = fmt::format("{} in{} {} JSON {} lens", C.Received,
									Stats.Dropped() ? fmt::format(" {} drop", Stats.Dropped()) : std::string(), C.DecodedJson, C.DecodedLensRecords);
							}
							Text = Wide(Figures);
						}
						else { Text = L"-"; }
						Attributes = Stats.Dropped() ? ToneAttributes(ETone::Warn) : A_NORMAL;
						break;
					}
					Put(Row, Column.X, Column.Width, Cell(std::move(Text), Column.Width), Attributes);
				}
				++Row;
				if (L.bSourceDetailRows && Stats.Counts)
				{
					const std::string Sender = Stats.Counts->LastSender.IsEmpty() ? std::string() : " from " + Stats.Counts->LastSender.ToUtf8();
					const std::string Last = Stats.LastDatagramAge ? FormatAge(Stats.LastDatagramAge) + " ago" : std::string("-");
					const std::string Senders = FormatSendersAndCard(*Stats.Counts);
					std::string Detail = fmt::format("     {}   last {}{}   {}", FormatDrops(Stats), Last, Sender, Senders);
					// Narrow: who sent last and the drops first, the words that explain them after.
					if (static_cast<int>(Detail.size()) > COLS) { Detail = fmt::format("     last {}{}; {}; {}", Last, Sender, Senders, FormatDrops(Stats)); }
					// More than one sender on an endpoint is almost always a mistake: not dimmed then.
					Put(Row++, 0, COLS, Detail, Stats.Dropped() || Stats.Counts->RecentSenders > 1 ? A_NORMAL : A_DIM);
				}
			}
			if (L.HiddenSources > 0 && !Sources.empty())
			{
				Put(Row++, 2, COLS - 2,
					fmt::format("+{} more source{} (Up/Down scrolls; a taller window shows more)", L.HiddenSources, L.HiddenSources == 1 ? "" : "s"), A_DIM);
			}
		}

		void DrawSubjects(int& Row, const FViewLayout& L, const std::vector<const FLiveLinkSubjectRecord*>& Subjects, std::chrono::steady_clock::time_point Now)
		{
			const auto& Sources = Host.GetSources();
			std::wstring Header;
			for (const auto& Column : L.SubjectColumns)
			{
				const bool bRight = Column.Column == ESubjectColumn::Rate || Column.Column == ESubjectColumn::Frames;
				Header += Cell(Wide(ColumnTitle(Column.Column)), Column.Width, bRight) + L" ";
			}
			Put(Row++, 0, COLS, Header, A_BOLD | A_UNDERLINE);
			if (Subjects.empty()) { Put(Row++, 2, COLS - 2, "(none yet)", A_DIM); }
			const double To = SteadySeconds(Now);
			const std::size_t First = FirstShown(SelectedSubject, Subjects.size(), L.SubjectRows);
			for (std::size_t I = First; I < Subjects.size() && I < First + static_cast<std::size_t>(L.SubjectRows); ++I)
			{
				const FLiveLinkSubjectRecord& Subject = *Subjects[I];
				std::size_t SourceIndex = 0;
				for (std::size_t S = 0; S < Sources.size(); ++S)
				{
					if (Sources[S]->Guid == Subject.Key.Source) { SourceIndex = S + 1; }
				}
				const FSubjectStatistics Stats = SubjectStatisticsOf(Host, Subject, Now);
				const FStateWord State = SubjectState(Stats.bStale);
				const bool bSelected = I == SelectedSubject;
				// Nothing for a while: the figures are old, and shown dimmed.
				const attr_t RowAttributes = (Stats.bStale ? A_DIM : A_NORMAL) | (bSelected && bSubjectFocus ? A_REVERSE : A_NORMAL);
				for (const auto& Column : L.SubjectColumns)
				{
					std::wstring Text;
					attr_t Attributes = RowAttributes;
					bool bRight = false;
					switch (Column.Column)
					{
					case ESubjectColumn::Source: Text = Wide(fmt::format("{:>2}", SourceIndex)); break;
					case ESubjectColumn::Name: Text = Wide(Stats.Name); break;
					case ESubjectColumn::State:
						Text = Wide(State.Word);
						Attributes |= ToneAttributes(State.Tone);
						break;
					case ESubjectColumn::Values: Text = Wide(SummarizeLatestFrame(Subject)); break;
					case ESubjectColumn::Spark:
						if (const FValueHistory::FSubject* Samples = History.Find(Subject.Key); Samples && !Samples->Names.empty())
						{
							Text = Sparkline(FValueHistory::Bucketed(*Samples, 0, To - 10.0, To, Column.Width), Column.Width);
							if (bColour) { Attributes |= COLOR_PAIR(4); }
						}
						break;
					case ESubjectColumn::Rate:
						Text = Wide(fmt::format("{:.0f}/s", Stats.Rate));
						bRight = true;
						break;
					case ESubjectColumn::Timecode: Text = Wide(LatestTimecode(Subject)); break;
					case ESubjectColumn::Role: Text = Wide(Stats.Role); break;
					case ESubjectColumn::Last: Text = Wide(FormatAge(Stats.LastFrameAge)); break;
					case ESubjectColumn::Frames:
						Text = Wide(fmt::format("{}", Stats.Frames));
						bRight = true;
						break;
					}
					// The gap after a cell belongs to the row, so a selected row reads as one bar.
					Put(Row, Column.X, Column.Width + 1, Cell(std::move(Text), Column.Width, bRight) + L" ", Attributes);
				}
				++Row;
			}
			if (L.HiddenSubjects > 0 && !Subjects.empty())
			{
				Put(Row++, 2, COLS - 2,
					fmt::format(
						"+{} more subject{} (Tab, then Up/Down scrolls; a taller window shows more)", L.HiddenSubjects, L.HiddenSubjects == 1 ? "" : "s"),
					A_DIM);
			}
		}

		void DrawHelp(int Row)
		{
			struct FLine
			{
				std::string Key, What;
				bool bTitle = false;
			};
			std::vector<FLine> Lines;
			for (const FHelpSection& Section : HelpSections())
			{
				Lines.push_back({Section.Title, "", true});
				for (const auto& [Key, What] : Section.Keys) { Lines.push_back({Key, What}); }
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
				Put(Row, 2, 20, Line.Key, A_BOLD);
				Put(Row++, 22, COLS - 22, Line.What);
			}
			if (Total > Rows)
			{
				Put(LINES - 1, 0, COLS, fmt::format("lines {}-{} of {}; Up/Down/PgUp/PgDn scroll", HelpScroll + 1, std::min(Total, HelpScroll + Rows), Total),
					A_DIM);
			}
		}

		void DrawGraph(int Row, const FLiveLinkSubjectRecord& Subject, std::chrono::steady_clock::time_point Now)
		{
			const FSubjectStatistics Stats = SubjectStatisticsOf(Host, Subject, Now);
			Put(Row++, 0, COLS,
				fmt::format("Graph of {} ({}), the last {} s{}", Stats.Name, Stats.Role, ShortNumber(GraphSeconds), Stats.bStale ? "  [stale]" : ""), A_BOLD);
			const FValueHistory::FSubject* Samples = History.Find(Subject.Key);
			if (!Samples || Samples->Samples.empty() || Samples->Names.empty())
			{
				Put(Row, 2, COLS - 2, "no values to plot yet", A_DIM);
				return;
			}
			const double To = SteadySeconds(Now);
			const double From = To - GraphSeconds;
			constexpr int LabelWidth = 9;
			const int PathColumns = Samples->bPath && COLS >= 90 ? std::min(COLS / 3, 60) : 0;
			const int ChartX = LabelWidth + 1;
			const int ChartWidth = std::max(4, COLS - ChartX - (PathColumns ? PathColumns + 2 : 0));
			const int Top = Row;
			const int Avail = LINES - Row - 1; // the last row is the time axis
			const int Series = static_cast<int>(Samples->Names.size());
			const int Shown = std::clamp(Avail / 3, 0, Series);
			const int Per = Shown ? std::min(Avail / Shown, 8) : 0;
			const attr_t Plot = bColour ? COLOR_PAIR(4) : A_NORMAL;
			for (int S = 0; S < Shown; ++S)
			{
				std::vector<FPlotSample> Points;
				Points.reserve(Samples->Samples.size());
				for (const FValueHistory::FSample& Sample : Samples->Samples) { Points.push_back({Sample.Time, Sample.Values[static_cast<std::size_t>(S)]}); }
				double Low = 0.0, High = 0.0;
				const std::vector<std::wstring> Lines = StripChart(Points, From, To, ChartWidth, Per - 1, Low, High);
				const double Latest = Samples->Samples.back().Values[static_cast<std::size_t>(S)];
				Put(Row, 0, ChartX + ChartWidth,
					fmt::format("{}  now {}   scale {} .. {}", SafeText(Samples->Names[static_cast<std::size_t>(S)], 40), ShortNumber(Latest), ShortNumber(Low),
						ShortNumber(High)),
					A_BOLD);
				for (int R = 0; R < static_cast<int>(Lines.size()); ++R)
				{
					const std::string Label = R == 0 ? ShortNumber(High) : R + 1 == static_cast<int>(Lines.size()) ? ShortNumber(Low) : std::string();
					Put(Row + 1 + R, 0, LabelWidth, Cell(Wide(Label), LabelWidth, true), A_DIM);
					Put(Row + 1 + R, LabelWidth, 1, L"\u2502", A_DIM);
					Put(Row + 1 + R, ChartX, ChartWidth, Lines[static_cast<std::size_t>(R)], Plot);
				}
				Row += Per;
			}
			if (Shown < Series) { Put(Row++, 0, COLS, fmt::format("+{} more series (a taller window shows them)", Series - Shown), A_DIM); }
			const std::string Span = "-" + ShortNumber(GraphSeconds) + " s";
			Put(LINES - 1, ChartX, ChartWidth, Span, A_DIM);
			Put(LINES - 1, ChartX + ChartWidth - 3, 3, "now", A_DIM);

			if (PathColumns)
			{
				// From above: where the camera went, X to the right and Y up, at one scale.
				std::vector<std::pair<double, double>> Path;
				for (const FValueHistory::FSample& Sample : Samples->Samples)
				{
					if (Sample.Time >= From) { Path.emplace_back(Sample.Values[0], Sample.Values[1]); }
				}
				const int X0 = COLS - PathColumns;
				const int Rows = std::max(2, Avail - 2);
				double Width = 0.0;
				const std::vector<std::wstring> Lines = PathChart(Path, PathColumns, Rows, Width);
				Put(Top, X0, PathColumns, "From above: X right, Y up", A_BOLD);
				for (int R = 0; R < static_cast<int>(Lines.size()); ++R) { Put(Top + 1 + R, X0, PathColumns, Lines[static_cast<std::size_t>(R)], Plot); }
				Put(Top + 1 + Rows, X0, PathColumns, fmt::format("width shown {}", ShortNumber(Width)), A_DIM);
			}
		}
		void FinishDraw(const std::optional<std::pair<int, int>>& Cursor)
		{
			if (Cursor)
			{
				curs_set(1);
				move(Cursor->first, std::min(Cursor->second, COLS - 1));
			}
			else { curs_set(0); }
			refresh();
		}

		enum class EMode
		{
			View,
			Settings,
			Inspector,
			Help,
			Graph
		};

		FEditorHost& Host;
		FShutdownSignal& Shutdown;
		FLogRing Log;
		std::optional<FPanelView> Panel;
		bool bClosePanel = false;
		bool bQuit = false;
		EMode Mode = EMode::View;
		std::string Status;
		std::size_t SelectedSource = 0;
		std::size_t SelectedSubject = 0;
		bool bSubjectFocus = false; // Up/Down move through the subjects rather than the sources
		std::optional<FQuestion> Question;
		std::optional<std::string> HeldPanelText; // a text held back once because it is no endpoint
		FValueHistory History;
		double GraphSeconds = 10.0;
		int HelpScroll = 0;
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
