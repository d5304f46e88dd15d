// Sources made here listen on 127.0.0.1 only; the default multicast endpoint and 0.0.0.0 are
// used only inside a private network namespace that the test makes for itself.

#include "Editor/SVIRDA2LiveLinkSourceFactory.h"
#include "StandIn/TextConversion.h"
#include "StandIn/WidgetInspection.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "WidgetCasts.h"
#include "Receiving/VIRDA2LiveLinkSource.h"
#include "Editor/VIRDA2LiveLinkSourceFactory.h"
#include "VIRDA2ConnectionSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	// Binds a UDP socket on 127.0.0.1 (port 0: any free one); -1 when the port is taken.
	int BindLoopback(uint16 Port)
	{
		// UDP socket; a socket error leaves Fd negative, and the check below handles it together
		// with a failed bind.
		const int Fd = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_port = htons(Port);
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		if (Fd < 0 || bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0)
		{
			// Only a socket that was opened and then failed to bind needs closing.
			if (Fd >= 0) { close(Fd); }
			return -1;
		}
		return Fd;
	}

	// Binds port 0 so the kernel picks a free port, reads it back with getsockname, and closes the
	// socket so a source can bind that port next.
	uint16 FreeLoopbackPort()
	{
		const int Fd = BindLoopback(0);
		sockaddr_in Address{};
		socklen_t Length = sizeof(Address);
		getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length);
		close(Fd);
		return ntohs(Address.sin_port);
	}

	bool PortIsFree(uint16 Port)
	{
		const int Fd = BindLoopback(Port);
		if (Fd < 0) { return false; }
		close(Fd);
		return true;
	}

	// Null both for an empty pointer and for a source of another type.
	const FVIRDA2LiveLinkSource* AsVIRDA2(const TSharedPtr<ILiveLinkSource>& Source) { return dynamic_cast<const FVIRDA2LiveLinkSource*>(Source.Get()); }

	// A factory, a panel made by it, and every (source, connection string) the host got.
	struct FFactoryFixture : ::testing::Test
	{
		// Held by unique_ptr so PanelOutlivingItsFactoryMakesNoSource can destroy the factory
		// while its panel lives on.
		std::unique_ptr<UVIRDA2LiveLinkSourceFactory> Factory = std::make_unique<UVIRDA2LiveLinkSourceFactory>();
		// Holding each source here keeps its socket open until the vector is cleared.
		std::vector<std::pair<TSharedPtr<ILiveLinkSource>, FString>> Created;
		TSharedPtr<SWidget> Panel;
		TSharedPtr<SEditableTextBox> TextBox;
		TSharedPtr<SButton> Button;

		void MakePanel(ULiveLinkSourceFactory::FOnLiveLinkSourceCreated Callback)
		{
			// The panel stores the callback; each accepted press is expected to hand the host one
			// source and its connection string.
			Panel = Factory->BuildCreationPanel(std::move(Callback));
			ASSERT_NE(Panel, nullptr);
			TextBox = FindWidget<SEditableTextBox>(Panel);
			Button = FindWidget<SButton>(Panel);
			ASSERT_NE(TextBox, nullptr);
			ASSERT_NE(Button, nullptr);
		}
		void MakeRecordingPanel()
		{
			MakePanel(ULiveLinkSourceFactory::FOnLiveLinkSourceCreated::CreateLambda([this](TSharedPtr<ILiveLinkSource> Source, FString ConnectionString) {
				Created.emplace_back(std::move(Source), std::move(ConnectionString));
			}));
		}
		bool Press() { return FWidgetInspection::Click(*Button).IsEventHandled(); }
		// Commits Text and presses "Ok", as a user would.
		void Accept(const FString& Text)
		{
			TextBox->SetText(FText::FromString(Text));
			FWidgetInspection::CommitText(*TextBox, ETextCommit::OnEnter);
			EXPECT_TRUE(Press());
		}
	};
}

TEST(VIRDA2LiveLinkSourceFactoryTest, TextsAndMenuKind)
{
	const UVIRDA2LiveLinkSourceFactory Factory;
	// Asked twice, so a second call must return the same texts as the first.
	for (int Call = 0; Call < 2; ++Call)
	{
		EXPECT_EQ(StandInText::Localized(Factory.GetSourceDisplayName()),
			(StandInText::FLocalized{"VIRDA2LiveLinkSourceFactory", "SourceDisplayName", "VIRDA 2 LiveLink"}));
		EXPECT_EQ(StandInText::Localized(Factory.GetSourceTooltip()),
			(StandInText::FLocalized{"VIRDA2LiveLinkSourceFactory", "SourceTooltip", "Creates a connection to a VIRDA 2 UDP Stream"}));
	}
	// Compared by its underlying value only.
	EXPECT_EQ(static_cast<int>(Factory.GetMenuType()), 0);
}

TEST(VIRDA2LiveLinkSourceFactoryTest, ConnectionStringsThatAreNoEndpointGiveNoSource)
{
	const UVIRDA2LiveLinkSourceFactory Factory;
	// A port alone, empty text, no port, an empty port, no address, a host name, a port above
	// 65535, a trailing space and a three-part address.
	for (const char* Text : {"60608", "", "236.12.12.12", "236.12.12.12:", ":60608", "localhost:60608", "1.2.3.4:70000", "1.2.3.4:60608 ", "1.2.3:60608"})
	{
		EXPECT_EQ(Factory.CreateSource(FString(Text)), nullptr) << Text;
	}
	// The default endpoint's text is one the factory reads back (the source itself is made on it
	// only inside the private namespace below).
	FIPv4Endpoint Default;
	// Parsed with FIPv4Endpoint itself, so that no socket is opened on the multicast group outside
	// the namespace.
	ASSERT_TRUE(FIPv4Endpoint::Parse(FString("236.12.12.12:60608"), Default));
	EXPECT_EQ(Default, FIPv4Endpoint(FIPv4Address(236, 12, 12, 12), 60608));
	EXPECT_EQ(Default.ToString(), FString("236.12.12.12:60608"));
}

// The connection string carries the card and the trusted senders after the endpoint; the
// endpoint alone, as every earlier version wrote it, reads as before.
TEST(VIRDA2LiveLinkSourceFactoryTest, ConnectionStringsCarryTheCardAndTheTrustedSenders)
{
	const auto Subnet = [](const char* Text) {
		FAllowedSubnet Out;
		EXPECT_TRUE(FAllowedSubnet::Parse(FString(Text), Out)) << Text;
		return Out;
	};
	// Group is the default multicast endpoint shared by every readable case.
	const FIPv4Endpoint Group(FIPv4Address(236, 12, 12, 12), 60608);
	struct FCase
	{
		const char* Text;
		FVIRDA2ConnectionSettings Expected;
	};
	// The key order in the text does not matter (the last case lists senders before card), while
	// ToString always writes the card first, as the check on Readable[3] shows.
	const FCase Readable[] = {
		{"236.12.12.12:60608", {Group, std::nullopt, {}}},
		{"236.12.12.12:60608;card=10.20.0.5", {Group, FIPv4Address(10, 20, 0, 5), {}}},
		{"236.12.12.12:60608;senders=10.20.0.15", {Group, std::nullopt, {Subnet("10.20.0.15")}}},
		{"236.12.12.12:60608;card=10.20.0.5;senders=10.20.0.15,10.20.1.0/24",
			{Group, FIPv4Address(10, 20, 0, 5), {Subnet("10.20.0.15"), Subnet("10.20.1.0/24")}}},
		{"236.12.12.12:60608;senders=10.20.0.15;card=10.20.0.5", {Group, FIPv4Address(10, 20, 0, 5), {Subnet("10.20.0.15")}}},
	};
	for (const FCase& Case : Readable)
	{
		FVIRDA2ConnectionSettings Parsed;
		ASSERT_TRUE(FVIRDA2ConnectionSettings::Parse(FString(Case.Text), Parsed)) << Case.Text;
		EXPECT_EQ(Parsed, Case.Expected) << Case.Text;
		// Written back in one order, and read back the same.
		FVIRDA2ConnectionSettings Again;
		// Parsing ToString's output must give settings equal to the first parse.
		ASSERT_TRUE(FVIRDA2ConnectionSettings::Parse(Parsed.ToString(), Again)) << Case.Text;
		EXPECT_EQ(Again, Parsed) << Case.Text;
	}
	// With no card and no senders the string is the bare endpoint, which is what keeps older
	// strings readable.
	EXPECT_EQ((FVIRDA2ConnectionSettings{Group, std::nullopt, {}}.ToString()), FString("236.12.12.12:60608"));
	EXPECT_EQ(Readable[3].Expected.ToString(), FString(Readable[3].Text));

	const UVIRDA2LiveLinkSourceFactory Factory;
	// Rejected: an empty trailing field, an empty card, an unspecified, multicast or broadcast
	// card, an interface name, a repeated card, an empty or badly formed sender list, an unknown
	// key, a space before the semicolon and a missing endpoint.
	for (const char* Text : {"236.12.12.12:60608;", "236.12.12.12:60608;card=", "236.12.12.12:60608;card=0.0.0.0", "236.12.12.12:60608;card=239.1.1.1",
			 "236.12.12.12:60608;card=255.255.255.255", "236.12.12.12:60608;card=eth1", "236.12.12.12:60608;card=1.2.3.4;card=1.2.3.5",
			 "236.12.12.12:60608;senders=", "236.12.12.12:60608;senders=1.2.3.4,", "236.12.12.12:60608;senders=1.2.3.4/33",
			 "236.12.12.12:60608;senders= 1.2.3.4", "236.12.12.12:60608;interface=1.2.3.4", "236.12.12.12:60608 ;card=1.2.3.4", "card=1.2.3.4"})
	{
		FVIRDA2ConnectionSettings Parsed;
		EXPECT_FALSE(FVIRDA2ConnectionSettings::Parse(FString(Text), Parsed)) << Text;
		// Every string Parse rejects also yields no source from the factory.
		EXPECT_EQ(Factory.CreateSource(FString(Text)), nullptr) << Text;
	}
}

// The panel's two optional boxes, read with the same parsers as the host's --interface ADDRESS
// and --allow-sender: empty is no choice, and text that does not parse fires nothing.
TEST(VIRDA2LiveLinkSourceFactoryTest, CardAndSendersBoxesReadAsTheHostReadsItsOptions)
{
	// Preset to a value, so the empty text visibly clears it to nullopt.
	std::optional<FIPv4Address> Card = FIPv4Address(1, 1, 1, 1);
	EXPECT_TRUE(FVIRDA2ConnectionSettings::ParseCard(FString(""), Card));
	EXPECT_FALSE(Card);
	EXPECT_TRUE(FVIRDA2ConnectionSettings::ParseCard(FString("10.0.0.5"), Card));
	EXPECT_EQ(Card, std::optional(FIPv4Address(10, 0, 0, 5)));
	for (const char* Bad : {"eth1", "10.0.0", "224.0.0.1", "255.255.255.255", " 10.0.0.5"})
	{
		EXPECT_FALSE(FVIRDA2ConnectionSettings::ParseCard(FString(Bad), Card)) << Bad;
	}

	TArray<FAllowedSubnet> Senders;
	// Whitespace alone counts as no senders chosen, just as empty text does.
	EXPECT_TRUE(FVIRDA2ConnectionSettings::ParseSenders(FString("  "), Senders));
	EXPECT_TRUE(Senders.IsEmpty());
	ASSERT_TRUE(FVIRDA2ConnectionSettings::ParseSenders(FString("10.0.0.5, 10.0.1.7/24"), Senders));
	EXPECT_EQ(FVIRDA2ConnectionSettings::SendersToString(Senders), FString("10.0.0.5,10.0.1.0/24"));
	for (const char* Bad : {"10.0.0.5,", ",10.0.0.5", "10.0.0.5 10.0.0.6", "10.0.0.5;10.0.0.6", "everyone"})
	{
		EXPECT_FALSE(FVIRDA2ConnectionSettings::ParseSenders(FString(Bad), Senders)) << Bad;
	}

	std::vector<FVIRDA2ConnectionSettings> Accepted;
	// This panel is built with OnConnectionAccepted, so each accepted press delivers the whole
	// settings rather than just an endpoint.
	const TSharedPtr<SVIRDA2LiveLinkSourceFactory> Panel =
		SNew(SVIRDA2LiveLinkSourceFactory)
			.OnConnectionAccepted(SVIRDA2LiveLinkSourceFactory::FOnConnectionAccepted::CreateLambda(
				[&Accepted](FVIRDA2ConnectionSettings Settings) { Accepted.push_back(std::move(Settings)); }));
	std::vector<TSharedPtr<SEditableTextBox>> Boxes;
	// A std::function, so the lambda can call itself; it walks the tree depth-first, visiting each
	// widget before its children, and collects every editable box.
	const std::function<void(const TSharedPtr<SWidget>&)> Collect = [&](const TSharedPtr<SWidget>& Widget) {
		if (auto TextBox = DynamicCastShared<SEditableTextBox>(Widget)) { Boxes.push_back(TextBox); }
		for (const TSharedPtr<SWidget>& Child : FWidgetInspection::ChildrenOf(*Widget)) { Collect(Child); }
	};
	Collect(Panel);
	// In walking order these are the endpoint, card and senders boxes, so Boxes[1] is the card box
	// and Boxes[2] the senders box.
	ASSERT_EQ(Boxes.size(), 3u);
	const TSharedPtr<SButton> Button = FindWidget<SButton>(Panel);
	ASSERT_NE(Button, nullptr);
	struct FCase
	{
		const char* Card;
		const char* Senders;
		std::optional<std::string> ConnectionString; // none: nothing fires
	};
	const FCase Cases[] = {
		{"", "", "236.12.12.12:60608"},
		{"10.0.0.5", "", "236.12.12.12:60608;card=10.0.0.5"},
		{"", "10.0.0.7", "236.12.12.12:60608;senders=10.0.0.7"},
		{"eth1", "", std::nullopt},
		{"10.0.0.5", "10.0.0.7,", std::nullopt},
	};
	for (const FCase& Case : Cases)
	{
		Accepted.clear();
		Boxes[1]->SetText(FText::FromString(FString(Case.Card)));
		Boxes[2]->SetText(FText::FromString(FString(Case.Senders)));
		FWidgetInspection::CommitText(*Boxes[1], ETextCommit::OnUserMovedFocus);
		FWidgetInspection::CommitText(*Boxes[2], ETextCommit::OnUserMovedFocus);
		// Unlike the endpoint box, a commit on the card box keeps invalid text such as "eth1".
		EXPECT_EQ(Boxes[1]->GetText().ToString(), FString(Case.Card)) << "a commit leaves the text as typed";
		EXPECT_TRUE(FWidgetInspection::Click(*Button).IsEventHandled());
		// One settings value when both boxes parse, none when either fails.
		ASSERT_EQ(Accepted.size(), Case.ConnectionString ? 1u : 0u) << Case.Card << " | " << Case.Senders;
		if (Case.ConnectionString) { EXPECT_EQ(StandInText::ToUtf8(Accepted[0].ToString()), *Case.ConnectionString); }
	}
}

// Senders trusted in the connection string are the only ones a source hears; the others are
// refused and counted, as the host's --allow-sender has them refused.
TEST(VIRDA2LiveLinkSourceFactoryThreaded, TrustedSendersFromTheConnectionStringFilterTheSource)
{
	const UVIRDA2LiveLinkSourceFactory Factory;
	const uint16 Port = FreeLoopbackPort();
	const TSharedPtr<ILiveLinkSource> Made = Factory.CreateSource(StandInText::FromUtf8("127.0.0.1:" + std::to_string(Port) + ";senders=127.0.0.2"));
	auto* Source = dynamic_cast<FVIRDA2LiveLinkSource*>(Made.Get());
	ASSERT_NE(Source, nullptr);
	ASSERT_TRUE(Made->IsSourceStillValid());
	for (uint8 Octet : {3, 2})
	{
		// A socket of its own per sender address: loopback holds all of 127.0.0.0/8.
		sockaddr_in From{};
		From.sin_family = AF_INET;
		From.sin_addr.s_addr = htonl(0x7F000000u | Octet);
		const int Sender = socket(AF_INET, SOCK_DGRAM, 0);
		ASSERT_GE(Sender, 0);
		ASSERT_EQ(bind(Sender, reinterpret_cast<sockaddr*>(&From), sizeof(From)), 0);
		sockaddr_in To{};
		To.sin_family = AF_INET;
		To.sin_port = htons(Port);
		To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		const char Datagram[] = "{}";
		// Length 2 sends "{}" without its terminating NUL.
		EXPECT_EQ(sendto(Sender, Datagram, 2, 0, reinterpret_cast<sockaddr*>(&To), sizeof(To)), 2);
		close(Sender);
	}
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	// Polls every 5 ms for up to 20 s; Received counts refused datagrams too, so 2 means both have
	// arrived.
	while (Source->GetDiagnostics().Received < 2 && std::chrono::steady_clock::now() < Deadline) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
	const FLiveLinkSourceDiagnostics Counts = Source->GetDiagnostics();
	EXPECT_EQ(Counts.Received, 2u);
	EXPECT_EQ(Counts.DroppedBy(EDropReason::NotAllowed), 1u);
	ASSERT_EQ(Counts.BusiestRefusedSenders.Num(), 1);
	EXPECT_EQ(Counts.BusiestRefusedSenders[0].Address, FIPv4Address(127, 0, 0, 3));
}

TEST_F(FFactoryFixture, PanelSourceAndItsConnectionStringRoundTrip)
{
	const uint16 Port = FreeLoopbackPort();
	const FIPv4Endpoint Endpoint(FIPv4Address::InternalLoopback, Port);
	MakeRecordingPanel();
	Accept(Endpoint.ToString());

	ASSERT_EQ(Created.size(), 1u);
	// With no card and no senders chosen, the connection string is the endpoint text alone.
	EXPECT_EQ(Created[0].second, StandInText::FromUtf8("127.0.0.1:" + std::to_string(Port)));
	const FVIRDA2LiveLinkSource* FromPanel = AsVIRDA2(Created[0].first);
	ASSERT_NE(FromPanel, nullptr);
	EXPECT_EQ(FromPanel->GetDeviceEndpoint(), Endpoint);
	EXPECT_NE(FromPanel->GetSocket(), nullptr);
	// The bind fails because the source's socket now holds the port.
	EXPECT_FALSE(PortIsFree(Port)); // the source listens there

	const FString ConnectionString = Created[0].second;
	Created.clear(); // the host drops the source: its socket goes with it
	// The recorded pair was the source's last owner, so clearing it must free the port before the
	// remake.
	ASSERT_TRUE(PortIsFree(Port));

	const TSharedPtr<ILiveLinkSource> Remade = Factory->CreateSource(ConnectionString);
	const FVIRDA2LiveLinkSource* FromString = AsVIRDA2(Remade);
	ASSERT_NE(FromString, nullptr);
	EXPECT_EQ(FromString->GetDeviceEndpoint(), Endpoint);
	EXPECT_NE(FromString->GetSocket(), nullptr);
	EXPECT_TRUE(Remade->IsSourceStillValid());
}

TEST_F(FFactoryFixture, EachPressMakesOneMoreSourceWithTheSameConnectionString)
{
	const FIPv4Endpoint Endpoint(FIPv4Address::InternalLoopback, FreeLoopbackPort());
	MakeRecordingPanel();
	Accept(Endpoint.ToString());
	// A second press with the first source still held makes a second, distinct source from the
	// same text.
	EXPECT_TRUE(Press());

	ASSERT_EQ(Created.size(), 2u);
	EXPECT_NE(Created[0].first, nullptr);
	EXPECT_NE(Created[1].first, nullptr);
	EXPECT_NE(Created[0].first, Created[1].first);
	EXPECT_EQ(Created[0].second, Endpoint.ToString());
	EXPECT_EQ(Created[1].second, Endpoint.ToString());
}

TEST_F(FFactoryFixture, UnboundCallbackMakesASourceAndDropsItAtOnce)
{
	const uint16 Port = FreeLoopbackPort();
	MakePanel(ULiveLinkSourceFactory::FOnLiveLinkSourceCreated());
	Accept(FIPv4Endpoint(FIPv4Address::InternalLoopback, Port).ToString());
	// The port is free again after the press, so the source was made and released within it.
	EXPECT_TRUE(PortIsFree(Port)); // made and destroyed again, socket closed
}

TEST_F(FFactoryFixture, PanelOutlivingItsFactoryMakesNoSource)
{
	const uint16 Port = FreeLoopbackPort();
	MakeRecordingPanel();
	// Loopback, so even a wrongly made source would stay on this machine.
	TextBox->SetText(FText::FromString(FIPv4Endpoint(FIPv4Address::InternalLoopback, Port).ToString()));
	Factory.reset();
	EXPECT_TRUE(Press());
	// With the factory gone the press is still handled, yet no source is created and the port
	// stays free.
	EXPECT_TRUE(Created.empty());
	EXPECT_TRUE(PortIsFree(Port));
}

// The default multicast endpoint and the fallback 0.0.0.0 end to end, inside a private network
// namespace: the outer test re-runs this program there with a filter for the inner one.
namespace
{
	// Set only on the inner run, so the outer test can skip itself there and the inner test can
	// skip itself outside.
	constexpr const char* FactoryNamespaceMarker = "VIRDA2_FACTORY_TEST_PRIVATE_NETNS";
	constexpr const char* FactoryNamespaceSetup = "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo";

	// Runs Command through the shell with stderr merged into Output, and returns its exit status,
	// or -1 when popen fails or the command did not exit normally.
	int RunCommand(const std::string& Command, std::string& Output)
	{
		Output.clear();
		FILE* Pipe = popen((Command + " 2>&1").c_str(), "r");
		if (!Pipe) { return -1; }
		std::array<char, 4096> Chunk{};
		// Reads until fread returns 0, keeping only the bytes actually read from each chunk.
		while (const std::size_t Read = std::fread(Chunk.data(), 1, Chunk.size(), Pipe)) { Output.append(Chunk.data(), Read); }
		const int Status = pclose(Pipe);
		return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
	}
}

TEST(VIRDA2LiveLinkSourceFactoryNamespace, RunsItsCasesInAPrivateNetworkNamespace)
{
	// Without this skip the inner run would start yet another namespace.
	if (std::getenv(FactoryNamespaceMarker)) { GTEST_SKIP() << "already inside"; }
	std::string Output;
	// A trial run of the setup alone: if it fails, the test is skipped with the command's output
	// rather than failed.
	if (RunCommand(std::string("unshare -rn sh -c '") + FactoryNamespaceSetup + "'", Output) != 0)
	{
		GTEST_SKIP() << "cannot make a private network namespace here (unshare -rn): " << Output;
	}
	std::array<char, 4096> Self{};
	// readlink does not terminate the path, so Length bounds the string built from it below.
	const ssize_t Length = readlink("/proc/self/exe", Self.data(), Self.size() - 1);
	ASSERT_GT(Length, 0);
	// unshare -rn starts the shell in a new user namespace mapped to root and a new network
	// namespace; after the setup it execs this binary, passed as $0, filtered to the inner
	// fixture.
	const std::string Command = std::string(FactoryNamespaceMarker) + "=1 unshare -rn sh -c '" + FactoryNamespaceSetup + " && exec \"$0\" \"$@\"' '"
		+ std::string(Self.data(), static_cast<std::size_t>(Length)) + "' --gtest_filter='FFactoryInNamespace.*'";
	EXPECT_EQ(RunCommand(Command, Output), 0) << Output;
	// Exactly one passed and none skipped proves the inner test really ran, as it skips itself
	// when the marker is missing.
	EXPECT_THAT(Output, ::testing::HasSubstr("[  PASSED  ] 1 test.")) << Output;
	EXPECT_THAT(Output, ::testing::Not(::testing::HasSubstr("[  SKIPPED ]"))) << Output;
}

// A fixture of its own, so the filter picks out only the inner test.
struct FFactoryInNamespace : FFactoryFixture
{};

TEST_F(FFactoryInNamespace, DefaultAndFallbackEndpointsMakeSourcesThere)
{
	if (!std::getenv(FactoryNamespaceMarker)) { GTEST_SKIP() << "runs only inside the private namespace made above"; }

	const FIPv4Endpoint Default(FIPv4Address(236, 12, 12, 12), 60608);
	const FIPv4Endpoint Fallback(FIPv4Address::Any, 60608);
	MakeRecordingPanel();
	EXPECT_TRUE(Press());    // the new panel's text as it stands
	Accept(FString("7000")); // becomes the fallback on commit
	ASSERT_EQ(Created.size(), 2u);
	EXPECT_EQ(Created[0].second, FString("236.12.12.12:60608"));
	EXPECT_EQ(Created[1].second, FString("0.0.0.0:60608"));
	ASSERT_NE(AsVIRDA2(Created[0].first), nullptr);
	ASSERT_NE(AsVIRDA2(Created[1].first), nullptr);
	EXPECT_EQ(AsVIRDA2(Created[0].first)->GetDeviceEndpoint(), Default);
	EXPECT_EQ(AsVIRDA2(Created[1].first)->GetDeviceEndpoint(), Fallback);

	// Both listen on port 60608: drop them, then remake each from its string in turn.
	const std::vector<std::pair<FString, FIPv4Endpoint>> Expected = {{Created[0].second, Default}, {Created[1].second, Fallback}};
	// Clearing closes both sockets, so each remake below can bind port 60608.
	Created.clear();
	for (const auto& [ConnectionString, Endpoint] : Expected)
	{
		// Remade is released at the end of each pass, before the next remake binds the same port.
		const TSharedPtr<ILiveLinkSource> Remade = Factory->CreateSource(ConnectionString);
		ASSERT_NE(AsVIRDA2(Remade), nullptr) << StandInText::ToUtf8(ConnectionString);
		EXPECT_EQ(AsVIRDA2(Remade)->GetDeviceEndpoint(), Endpoint);
		EXPECT_NE(AsVIRDA2(Remade)->GetSocket(), nullptr) << StandInText::ToUtf8(ConnectionString);
	}
}
