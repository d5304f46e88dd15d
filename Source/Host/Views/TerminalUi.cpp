// The live view: the sources and subjects tables, the log, questions, and which screen a key goes to.
#include "Host/Views/TerminalUi.h"
#include "Host/Views/LookAlikeNames.h"

#include "Host/Commands/ShutdownSignal.h"
#include "Host/Editor/EditorHost.h"
#include "Host/Output/HostLog.h"
#include "Host/Output/RefusedSenders.h"
#include "Host/Output/SafeText.h"
#include "Host/Output/Statistics.h"
#include "Host/Output/SubjectSummary.h"
#include "Host/Views/GraphView.h"
#include "Host/Views/HealthScreen.h"
#include "Host/Views/HelpScreen.h"
#include "Host/Views/InspectorView.h"
#include "Host/Views/LastDatagrams.h"
#include "Host/Views/LiveLog.h"
#include "Host/Views/PanelView.h"
#include "Host/Views/SettingsEditor.h"
#include "Host/Views/TerminalDrawing.h"
#include "Host/Views/TerminalKeys.h"
#include "Host/Views/TerminalText.h"
#include "Host/Views/ValueHistory.h"
#include "Host/Views/ViewLayout.h"

#include "Interfaces/IPv4/IPv4Endpoint.h"
#include "StandIn/TextConversion.h"
#include "VIRDA2ConnectionSettings.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace
{
	constexpr const char* ViewKeys = "a: add  d: remove  Tab: sources/subjects  Up/Down: pick  s: settings  i: inspect  g: graph  h: health  ?: help  q: quit";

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
			const int Removals = Host.GetClient().AddRemovalListener([this](const FLiveLinkSubjectKey& Key) { History.ForgetSubject(Key); });
			for (const FString& Connection : Connect) { AddFromConnectionString(Connection); }
			if (Connect.empty()) { OpenPanel(); }

			using Clock = std::chrono::steady_clock;
			auto LastDraw = Clock::time_point();
			bool bDirty = true;
			while (!bQuit && !Shutdown.IsRequested())
			{
				for (const auto& Hosted : Host.GetSources()) { Kept.Watch(*Hosted); }
				Host.Tick(std::chrono::milliseconds(0));
				History.Expire(SteadySeconds(Clock::now()));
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
			Host.GetClient().RemoveListener(Removals);
			Kept.StopAll();
			return 0;
		}

		void AddLogLine(const FLogLine& Line) { Log.Add(Line, std::chrono::steady_clock::now()); }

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
				Status = "a source already receives on " + StandInText::ToUtf8(Connection) + "; not added twice";
				return;
			}
			ULiveLinkSourceFactory* Factory = Host.GetDefaultFactory();
			if (!Factory || !Host.AddSourceFromConnectionString(*Factory, Connection))
			{
				Status = "no source could be made from \"" + StandInText::ToUtf8(Connection) + "\"";
			}
			else { Status = "added source " + StandInText::ToUtf8(Connection); }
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
			TSharedPtr<SWidget> Widget = Factory->BuildCreationPanel(Host.MakeSourceCreatedCallback([this](FHostedSource& Added) {
				Status = "added source " + StandInText::ToUtf8(Added.ConnectionString);
				SelectedSource = Host.GetSources().size() - 1;
				bClosePanel = true;
			}));
			if (!Widget)
			{
				Status = "the factory offers no creation panel";
				return;
			}
			Panel.emplace(std::move(Widget),
				"Add source: " + StandInText::ToUtf8(Factory->GetSourceDisplayName().ToString()) + " - "
					+ StandInText::ToUtf8(Factory->GetSourceTooltip().ToString()));
			// The panel puts a fallback in place of a text that is not an endpoint, without a word;
			// the first time, say why and let the user mend it.
			Panel->BeforeCommit = [this](std::size_t BoxIndex, const std::string& Text) {
				// The card and senders boxes: the panel refuses what does not parse when "Ok" is
				// pressed; say so at the commit, and hold nothing.
				if (BoxIndex > 0)
				{
					const FString Typed = StandInText::FromUtf8(Text);
					std::optional<FIPv4Address> Card;
					TArray<FAllowedSubnet> Senders;
					const bool bParses =
						BoxIndex == 1 ? FVIRDA2ConnectionSettings::ParseCard(Typed, Card) : FVIRDA2ConnectionSettings::ParseSenders(Typed, Senders);
					Panel->Note = bParses ? std::string()
										  : "\"" + SafeText(Text, 40) + "\" is not "
							+ (BoxIndex == 1 ? "an IPv4 address of a card (or empty for the system's pick)"
											 : "ADDRESS or ADDRESS/PREFIX, separated by commas (or empty for every sender)")
							+ ": \"Ok\" adds nothing until it is mended.";
					return true;
				}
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
				if (!FIPv4Endpoint::Parse(StandInText::FromUtf8(Panel->FirstText()), Endpoint)) { return true; }
				const FString Connection = Endpoint.ToString();
				if (!SourceWithConnection(Connection)) { return true; }
				Question = FQuestion{
					"A source already receives on " + StandInText::ToUtf8(Connection) + "; every subject would show twice. Add another? (y/n)", [this] {
						if (Panel) { Panel->PressButton(); }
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
			const std::string Connection = StandInText::ToUtf8(Sources[SelectedSource]->ConnectionString);
			Question = FQuestion{
				fmt::format("Remove source {} ({})? It stops receiving and its subjects go. (y/n)", SelectedSource + 1, Connection), [this, Guid, Connection] {
					History.ForgetSource(Guid);
					Kept.Forget(Guid);
					if (Host.RemoveSource(Guid)) { Status = "removed source " + Connection; }
					const std::size_t Count = Host.GetSources().size();
					if (SelectedSource >= Count) { SelectedSource = Count ? Count - 1 : 0; }
				}};
		}

		// What a screen's key asks of the view.
		void Follow(EScreenKey Next)
		{
			switch (Next)
			{
			case EScreenKey::Stay: break;
			case EScreenKey::Back: Mode = EMode::View; break;
			case EScreenKey::Help:
				Mode = EMode::Help;
				Help.Open();
				break;
			case EScreenKey::Quit: bQuit = true; break;
			}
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
			case EMode::Settings:
				if (SelectedSource >= Host.GetSources().size())
				{
					Mode = EMode::View;
					return;
				}
				Follow(Settings.HandleKey(Key, Host, *Host.GetSources()[SelectedSource], Status));
				return;
			case EMode::Inspector: Follow(Inspector.HandleKey(Key, SelectedSource, Host.GetSources().size())); return;
			case EMode::Help: Follow(Help.HandleKey(Key)); return;
			case EMode::Graph: Follow(Graph.HandleKey(Key, SelectedSubject, Host.GetClient().GetSubjects().size())); return;
			case EMode::Health: Follow(HealthView.HandleKey(Key)); return;
			case EMode::View: break;
			}
			const std::size_t Count = Host.GetSources().size();
			const std::size_t SubjectCount = Host.GetClient().GetSubjects().size();
			switch (Key)
			{
			case 'q':
			case 'Q': bQuit = true; break;
			case '?':
			case KEY_F(1):
				Mode = EMode::Help;
				Help.Open();
				break;
			case 'h':
			case 'H':
				Mode = EMode::Health;
				HealthView.Open();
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
					Inspector.Open();
				}
				else { Status = "no source yet: press a to add one"; }
				break;
			case 's':
			case 'S':
				if (SelectedSource < Count && !Host.GetSources()[SelectedSource]->SettingsFields.empty())
				{
					Mode = EMode::Settings;
					Settings.Open();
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
			const int TitleRow = Row++;
			const char* Keys = Panel       ? "Tab: next   Enter: add / press   Esc: close the panel   ?: help"
				: Mode == EMode::Settings  ? "Up/Down: field   Enter or digits: edit   Enter: apply   Esc: back   q: quit"
				: Mode == EMode::Inspector ? "Up/Down/PgUp/PgDn: scroll   Tab: next source   f: freeze/follow   Esc or i: back   q: quit"
				: Mode == EMode::Graph     ? "Up/Down: subject   +/-: time span   Esc or g: back   ?: help   q: quit"
				: Mode == EMode::Health    ? "Up/Down: subject   Esc or h: back   ?: help   q: quit"
				: Mode == EMode::Help      ? "Up/Down/PgUp/PgDn: scroll   any other key: back   q: quit"
										   : ViewKeys;
			const FViewLayout Whole = LayoutView(COLS, LINES, static_cast<int>(Sources.size()), static_cast<int>(Subjects.size()), Keys);
			Put(Row++, 0, COLS, Whole.KeyLine, A_DIM);
			// A question takes the status row, or the key line when there is no status row; it is
			// drawn last, over what follows, as many rows as it needs.
			QuestionRow = Whole.bStatusRow ? Row : 1;
			if (!Question && Whole.bStatusRow) { Put(Row, 0, COLS, Status); }
			if (Whole.bStatusRow) { ++Row; }
			DrawTitle(TitleRow, Sources.size(), Subjects.size(), std::nullopt);

			if (Mode == EMode::Help)
			{
				Help.Draw(Row);
				FinishDraw(Cursor);
				return;
			}
			if (Mode == EMode::Health)
			{
				HealthView.Draw(Row, Host, SelectedSource < Sources.size() ? Sources[SelectedSource].get() : nullptr, Now);
				FinishDraw(Cursor);
				return;
			}
			if (Mode == EMode::Graph && SelectedSubject < Subjects.size())
			{
				Graph.Draw(Row, Host, *Subjects[SelectedSubject], History, Now);
				FinishDraw(Cursor);
				return;
			}

			int Taken = 0; // rows the panel or the settings take from the tables
			if (Panel)
			{
				Taken = Panel->Draw(Row, 0, std::min(COLS, 80), Cursor) + 1;
				Row += Taken;
			}
			if (Mode == EMode::Settings && SelectedSource < Sources.size()) { Taken += FSettingsEditor::Height(*Sources[SelectedSource]); }
			const FViewLayout L = Taken ? LayoutView(COLS, LINES - Taken, static_cast<int>(Sources.size()), static_cast<int>(Subjects.size()), Keys) : Whole;
			if (Mode != EMode::Inspector) { DrawTitle(TitleRow, Sources.size(), Subjects.size(), L.LogRows == 0); }

			DrawSources(Row, L, Now);
			if (L.bGaps) { ++Row; }

			if (Mode == EMode::Inspector)
			{
				if (SelectedSource < Sources.size()) { Inspector.Draw(Row, *Sources[SelectedSource], SelectedSource, Kept); }
				else { Mode = EMode::View; }
				FinishDraw(Cursor);
				return;
			}

			if (Mode == EMode::Settings && SelectedSource < Sources.size()) { Settings.Draw(Row, *Sources[SelectedSource], SelectedSource, Cursor); }

			DrawSubjects(Row, L, Subjects, Now);

			if (L.LogRows > 0)
			{
				const int LogTop = LINES - L.LogRows - 1;
				if (LogTop >= Row)
				{
					Put(LogTop, 0, COLS, "Log", A_BOLD);
					Log.Flush(Now);
					const FLiveLog::FRows Lines = Log.Latest(static_cast<std::size_t>(L.LogRows), Now);
					int LogRow = LogTop + 1;
					for (const std::string& Line : Lines.Pinned) { Put(LogRow++, 2, COLS - 2, Line, ToneAttributes(ETone::Warn)); }
					for (const std::string& Line : Lines.Recent) { Put(LogRow++, 2, COLS - 2, Line, A_DIM); }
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
				const FStateWord State = SourceState(Source.IsSourceStillValid(), Stats.Status, Stats.Counts.has_value(), Stats.LastDatagramAge,
					Stats.Counts && Stats.Counts->bSubjectTableFull);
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
					const std::string Sender = Stats.Counts->LastSender.IsEmpty() ? std::string() : " from " + StandInText::ToUtf8(Stats.Counts->LastSender);
					const std::string Last = Stats.LastDatagramAge ? FormatAge(Stats.LastDatagramAge) + " ago" : std::string("-");
					const std::string Senders = FormatSendersAndCard(*Stats.Counts);
					std::string Detail = fmt::format("     {}   last {}{}   {}", FormatDrops(Stats), Last, Sender, Senders);
					// Narrow: who sent last and the drops first, the words that explain them after.
					if (static_cast<int>(Detail.size()) > COLS) { Detail = fmt::format("     last {}{}; {}; {}", Last, Sender, Senders, FormatDrops(Stats)); }
					// Busiest first, so a narrow window cuts off the least of them.
					if (const std::string Refused = FormatRefusedSenders(*Stats.Counts); !Refused.empty()) { Detail += "   refused " + Refused; }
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
			std::vector<std::string> Names;
			Names.reserve(Subjects.size());
			for (const FLiveLinkSubjectRecord* Subject : Subjects) { Names.push_back(StandInText::ToUtf8(Subject->Key.SubjectName.ToString())); }
			const std::unordered_set<std::string> LookAlikes = FindLookAlikeNames(Names);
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
				// The worst of the last 10 s; a subject without frames is stale.
				const FStateWord State = Stats.Health ? HealthState(Stats.Health->Health) : SubjectState(Stats.bStale);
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
					case ESubjectColumn::Name:
						// Another name differs from this one only by hidden characters: marked, so two rows never look alike.
						if (LookAlikes.contains(Stats.Name))
						{
							Text = Wide(std::string(LookAlikeMark) + Stats.Name);
							Attributes |= ToneAttributes(ETone::Warn);
						}
						else { Text = Wide(Stats.Name); }
						break;
					case ESubjectColumn::State:
						Text = Wide(State.Word);
						Attributes |= ToneAttributes(State.Tone);
						break;
					case ESubjectColumn::Values:
					{
						// Narrow: the same values with their units, without the words, rather than cut off.
						std::string Values = SummarizeLatestFrame(Subject);
						if (static_cast<int>(Values.size()) > Column.Width) { Values = SummarizeLatestFrame(Subject, true); }
						Text = Wide(Values);
						break;
					}
					case ESubjectColumn::Spark:
						if (const FValueHistory::FSubject* Samples = History.Find(Subject.Key); Samples && !Samples->Names.empty())
						{
							Text = Sparkline(FValueHistory::Bucketed(*Samples, 0, To - 10.0, To, Column.Width), Column.Width);
							Attributes |= PlotAttributes();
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

		// The counts, and whether the log had to give way: a pane that is not there is said so.
		void DrawTitle(int Row, std::size_t Sources, std::size_t Subjects, std::optional<bool> bLogHidden)
		{
			const std::string Counts = fmt::format("{} source{}, {} subject{}", Sources, Sources == 1 ? "" : "s", Subjects, Subjects == 1 ? "" : "s");
			const std::string Note = bLogHidden.value_or(false) ? "  |  log hidden (a taller window shows it)" : "";
			std::string Title = "VIRDA 2 Live Link  |  " + Counts + Note;
			if (static_cast<int>(Title.size()) > COLS) { Title = Counts + Note; }
			if (static_cast<int>(Title.size()) > COLS && !Note.empty()) { Title = Counts + "  |  log hidden"; }
			Put(Row, 0, COLS, Fit(Title, static_cast<std::size_t>(std::max(COLS, 0))), A_BOLD);
		}

		void FinishDraw(const std::optional<std::pair<int, int>>& Cursor)
		{
			if (Question)
			{
				for (const std::string& Line : WrapWords(Question->Text, COLS))
				{
					if (QuestionRow >= LINES) { break; }
					Put(QuestionRow++, 0, COLS, Fit(Line, static_cast<std::size_t>(std::max(COLS, 0))), A_BOLD | A_REVERSE);
				}
			}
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
			Graph,
			Health
		};

		FEditorHost& Host;
		FShutdownSignal& Shutdown;
		FLiveLog Log;
		std::optional<FPanelView> Panel;
		bool bClosePanel = false;
		bool bQuit = false;
		EMode Mode = EMode::View;
		std::string Status;
		std::size_t SelectedSource = 0;
		std::size_t SelectedSubject = 0;
		bool bSubjectFocus = false; // Up/Down move through the subjects rather than the sources
		std::optional<FQuestion> Question;
		int QuestionRow = 1;
		std::optional<std::string> HeldPanelText; // a text held back once because it is no endpoint
		FValueHistory History;
		FHelpScreen Help;
		FGraphView Graph;
		FHealthScreen HealthView;
		FSettingsEditor Settings;
		FInspectorView Inspector;
		FLastDatagrams Kept;
	};
}

int RunTerminalUi(FEditorHost& Host, FShutdownSignal& Shutdown, const std::vector<FString>& Connect)
{
	FTerminalUi View(Host, Shutdown);
	// Log lines would tear the full-screen view apart; the view shows them instead.
	const int Sink = FLogging::AddSink([&View](const FLogLine& Line) { View.AddLogLine(Line); });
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
