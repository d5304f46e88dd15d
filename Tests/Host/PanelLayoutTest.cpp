// The creation panel's layout without a terminal: the module's own panel at a full and at narrow
// widths, alignment within a slot, fill weights beside fixed widths, and the order Tab visits.

#include "Host/Editor/EditorHost.h"
#include "Host/Editor/ModuleLoader.h"
#include "Host/Views/PanelLayout.h"
#include "Host/Views/TerminalText.h"
#include "StandIn/TextConversion.h"
#include "StandIn/WidgetInspection.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>
#include <string>
#include <vector>

namespace
{
	// What a placed widget is, in a form a failure message shows: "text Port Number", "box", "button [ Ok ]".
	std::string Describe(const SWidget& Widget)
	{
		switch (FWidgetInspection::KindOf(Widget))
		{
		case EWidgetKind::TextBlock: return "text " + StandInText::ToUtf8(static_cast<const STextBlock&>(Widget).GetText().ToString());
		case EWidgetKind::EditableTextBox: return "box " + StandInText::ToUtf8(static_cast<const SEditableTextBox&>(Widget).GetText().ToString());
		case EWidgetKind::Button:
		{
			const std::wstring Label = ButtonLabel(Widget);
			return "button " + std::string(Label.begin(), Label.end());
		}
		default: return "other";
		}
	}

	struct FPlace
	{
		std::string What;
		int Y = 0, X = 0, Width = 0;
		friend bool operator==(const FPlace&, const FPlace&) = default;
		friend std::ostream& operator<<(std::ostream& Out, const FPlace& P) { return Out << P.What << " @" << P.Y << "," << P.X << " w" << P.Width; }
	};

	std::vector<FPlace> Places(const TSharedPtr<SWidget>& Root, int Width, int* Height = nullptr)
	{
		std::vector<FPlacedWidget> Placed;
		const int Rows = Layout(Root, 0, 0, Width, Placed);
		if (Height) { *Height = Rows; }
		std::vector<FPlace> Out;
		for (const FPlacedWidget& P : Placed) { Out.push_back({Describe(*P.Widget), P.Y, P.X, P.Width}); }
		return Out;
	}

	TSharedRef<SWidget> Text(const char* Utf8) { return SNew(STextBlock).Text(FText::FromString(StandInText::FromUtf8(Utf8))); }
	TSharedRef<SWidget> TextBox(const char* Utf8) { return SNew(SEditableTextBox).Text(FText::FromString(StandInText::FromUtf8(Utf8))); }
	TSharedRef<SWidget> Button(const TSharedRef<SWidget>& Content) { return SNew(SButton)[Content]; }
}

// The panel the module's factory really makes: a 250-unit box (50 columns) holding three rows of a
// label and a box at half and half (the endpoint, the multicast card, the trusted senders), and
// the Ok button at the right.
TEST(PanelLayout, TheModulesPanelAtFullAndNarrowWidths)
{
	FModuleLoader Loader;
	std::string Error;
	ASSERT_TRUE(Loader.Load(VIRDA2_MODULE_LIBRARY, Error)) << Error;
	FEditorHost Host;
	ASSERT_TRUE(Host.FindFactories());
	ASSERT_NE(Host.GetDefaultFactory(), nullptr);
	const TSharedPtr<SWidget> Panel = Host.GetDefaultFactory()->BuildCreationPanel({});
	ASSERT_NE(Panel, nullptr);

	const auto Rows = [](int LabelWidth, int BoxColumn, int BoxWidth, int ButtonColumn) {
		return std::vector<FPlace>{{"text Port Number", 0, 0, std::min(LabelWidth, 11)}, {"box 236.12.12.12:60608", 0, BoxColumn, BoxWidth},
			{"text Multicast Card", 1, 0, std::min(LabelWidth, 14)}, {"box ", 1, BoxColumn, BoxWidth}, {"text Trusted Senders", 2, 0, std::min(LabelWidth, 15)},
			{"box ", 2, BoxColumn, BoxWidth}, {"button [ Ok ]", 3, ButtonColumn, 6}};
	};
	const struct
	{
		int Width;
		std::vector<FPlace> Expected;
	} Cases[] = {
		// Wider than the box: the box's own 50 columns, split 24 + gap + 24 (a column is lost to rounding).
		{76, Rows(24, 25, 24, 44)},
		{50, Rows(24, 25, 24, 44)},
		// Narrower than the box: everything shrinks to the width; the button stays at the right edge.
		{30, Rows(14, 15, 14, 24)},
		// The narrowest panel the view draws: the labels are cut to their half of the row.
		{10, Rows(4, 5, 4, 4)},
	};
	for (const auto& Case : Cases)
	{
		int Height = 0;
		EXPECT_EQ(Places(Panel, Case.Width, &Height), Case.Expected) << "width " << Case.Width;
		EXPECT_EQ(Height, 4) << "width " << Case.Width;
	}

	// Tab goes through the three boxes, then to the button; labels are not stops.
	std::vector<TSharedPtr<SWidget>> Focusable;
	CollectFocusable(Panel, Focusable);
	ASSERT_EQ(Focusable.size(), 4u);
	EXPECT_EQ(Describe(*Focusable[0]), "box 236.12.12.12:60608");
	EXPECT_EQ(Describe(*Focusable[1]), "box ");
	EXPECT_EQ(Describe(*Focusable[2]), "box ");
	EXPECT_EQ(Describe(*Focusable[3]), "button [ Ok ]");
}

TEST(PanelLayout, AlignmentWithinASlot)
{
	const struct
	{
		EHorizontalAlignment Align;
		int Width;
		FPlace Expected;
	} Cases[] = {
		{HAlign_Left, 20, {"text abcd", 0, 0, 4}},
		{HAlign_Center, 20, {"text abcd", 0, 8, 4}},
		{HAlign_Center, 21, {"text abcd", 0, 8, 4}}, // an odd remainder goes to the right
		{HAlign_Right, 20, {"text abcd", 0, 16, 4}},
		{HAlign_Fill, 20, {"text abcd", 0, 0, 20}},
		// Narrower than the text: cut to the slot, whatever the alignment.
		{HAlign_Right, 3, {"text abcd", 0, 0, 3}},
		{HAlign_Center, 3, {"text abcd", 0, 0, 3}},
	};
	for (const auto& Case : Cases)
	{
		const TSharedPtr<SWidget> Root = SNew(SVerticalBox) + SVerticalBox::Slot().HAlign(Case.Align)[Text("abcd")];
		EXPECT_EQ(Places(Root, Case.Width), std::vector<FPlace>{Case.Expected}) << "alignment " << static_cast<int>(Case.Align) << ", width " << Case.Width;
	}
}

TEST(PanelLayout, FixedSlotsFirstThenFillWeightsShareTheRest)
{
	// 40 columns: "Name:" takes 5, two gaps 2, and 33 are shared 1:3 (8 and 24, rounded down).
	// clang-format off
	const TSharedPtr<SWidget> Row = SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth()[Text("Name:")]
		+ SHorizontalBox::Slot().FillWidth(1.0f)[TextBox("x")]
		+ SHorizontalBox::Slot().FillWidth(3.0f)[Button(Text("Go"))];
	// clang-format on
	EXPECT_EQ(Places(Row, 40), (std::vector<FPlace>{{"text Name:", 0, 0, 5}, {"box x", 0, 6, 8}, {"button [ Go ]", 0, 15, 24}}));
	// Too narrow for the fixed slot and the gaps: the fill slots get no columns, never a negative width.
	EXPECT_EQ(Places(Row, 6), (std::vector<FPlace>{{"text Name:", 0, 0, 5}, {"box x", 0, 6, 0}, {"button [ Go ]", 0, 7, 0}}));

	// Rows of a vertical box stack; an empty slot takes no row; a row is as tall as its tallest cell.
	// clang-format off
	const TSharedPtr<SWidget> Column = SNew(SVerticalBox)
		+ SVerticalBox::Slot()
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot()[Text("a")]
			+ SHorizontalBox::Slot()
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot()[Text("b")]
				+ SVerticalBox::Slot()[Text("c")]
			]
		]
		+ SVerticalBox::Slot()
		+ SVerticalBox::Slot()[Text("d")];
	// clang-format on
	int Height = 0;
	EXPECT_EQ(Places(Column, 21, &Height), (std::vector<FPlace>{{"text a", 0, 0, 10}, {"text b", 0, 11, 10}, {"text c", 1, 11, 10}, {"text d", 2, 0, 21}}));
	EXPECT_EQ(Height, 3);
}

TEST(PanelLayout, NaturalWidths)
{
	const struct
	{
		const char* Name;
		TSharedPtr<SWidget> Widget;
		int Expected;
	} Cases[] = {
		{"text in columns, not bytes", Text("Brennweite \xC3\xBC"), 12},
		{"a short text box still offers room to type", TextBox("1.2.3.4:5"), 24},
		{"a long text box: its text and the brackets", TextBox("255.255.255.255:65535 and more"), 32},
		{"a button: its first text in brackets", Button(SNew(SBox)[Text("Ok")]), 6},
		{"a button without text", SNew(SButton), 10},
		{"a box's width override, rounded to columns", SNew(SBox).WidthOverride(248.0f)[Text("x")], 50},
		{"an empty box", SNew(SBox), 0},
		{"a row: its cells and the gaps", SNew(SHorizontalBox) + SHorizontalBox::Slot()[Text("abc")] + SHorizontalBox::Slot()[Text("de")], 6},
		{"a column: its widest row", SNew(SVerticalBox) + SVerticalBox::Slot()[Text("abc")] + SVerticalBox::Slot()[Text("abcdefg")], 7},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(NaturalWidth(*Case.Widget), Case.Expected) << Case.Name; }
}

TEST(PanelLayout, TabVisitsTextBoxesAndButtonsDepthFirst)
{
	// clang-format off
	const TSharedPtr<SWidget> Root = SNew(SVerticalBox)
		+ SVerticalBox::Slot()
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot()[Button(Text("First"))]
			+ SHorizontalBox::Slot()[TextBox("second")]
		]
		+ SVerticalBox::Slot()[Text("not a stop")]
		+ SVerticalBox::Slot()[SNew(SBox)[TextBox("third")]];
	// clang-format on
	std::vector<TSharedPtr<SWidget>> Focusable;
	CollectFocusable(Root, Focusable);
	std::vector<std::string> Order;
	for (const auto& Widget : Focusable) { Order.push_back(Describe(*Widget)); }
	EXPECT_EQ(Order, (std::vector<std::string>{"button [ First ]", "box second", "box third"}));
}

// Outside text reaches the terminal as wide characters with nothing that moves the cursor.
TEST(TerminalText, WideShowsControlsAndFormatCharactersVisiblyAndMendsSurrogates)
{
	const struct
	{
		const char* Name;
		std::u16string Text;
		std::wstring Expected;
	} Cases[] = {
		{"plain", u"Zoom 35", L"Zoom 35"},
		{"C0, DEL and C1 controls, as the safe text shows them", u"a\x1B[2Jb\x7F\x85", L"a\x241B[2Jb\x2421\x25AF"},
		{"zero-width and right-to-left override",
			u"a\x200B"
			u"b\x202E"
			u"c",
			L"a\x25AF"
			L"b\x25AF"
			L"c"},
		{"a surrogate pair is one character", u"\xD83C\xDFA5", L"\U0001F3A5"},
		{"a lone high or low surrogate",
			u"a\xD83C"
			u"b\xDFA5",
			L"a\xFFFD"
			L"b\xFFFD"},
		{"a high surrogate at the end", u"x\xD83C", L"x\xFFFD"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Wide(StandInText::FromUtf16(Case.Text)), Case.Expected) << Case.Name; }

	EXPECT_EQ(Cell(L"abcdef", 4), L"abcd");
	EXPECT_EQ(Cell(L"ab", 4), L"ab  ");
	EXPECT_EQ(Cell(L"ab", 4, true), L"  ab");
	EXPECT_EQ(Cell(L"ab", -1), L"");
	EXPECT_EQ(Fit("abcdef", 3), "abc");
	EXPECT_EQ(Fit("ab", 4), "ab  ");
}

// Wrapping loses nothing: every word in order, lines within the width, spaces kept inside a line.
TEST(TerminalText, WrapWordsKeepsEveryWordWithinTheWidth)
{
	using V = std::vector<std::string>;
	struct FCase
	{
		std::string Text;
		int Width;
		V Lines;
	};
	const FCase Cases[] = {
		{"Remove source 1 (255.255.255.255:65535)? It stops receiving. (y/n)", 40, V{"Remove source 1 (255.255.255.255:65535)?", "It stops receiving. (y/n)"}},
		{"Tab: next   Enter: add", 80, V{"Tab: next   Enter: add"}},           // the gaps a key line is read by
		{"Tab: next   Enter: add", 12, V{"Tab: next", "Enter: add"}},          // and none at a break
		{"abcdefghij k", 4, V{"abcd", "efgh", "ij k"}},                        // a word longer than a line is split
		{"\xC2\xB0\xC2\xB0\xC2\xB0 x", 3, V{"\xC2\xB0\xC2\xB0\xC2\xB0", "x"}}, // columns, not bytes
		{"", 10, V{""}},
		{"a b", 0, V{"a", "b"}},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(WrapWords(Case.Text, Case.Width), Case.Lines) << Case.Text << " at " << Case.Width; }
}
