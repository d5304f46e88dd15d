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

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	// Binds a UDP socket on 127.0.0.1 (port 0: any free one); -1 when the port is taken.
	int BindLoopback(uint16 Port)
	{
		const int Fd = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_port = htons(Port);
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		if (Fd < 0 || bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0)
		{
			if (Fd >= 0) { close(Fd); }
			return -1;
		}
		return Fd;
	}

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

	const FVIRDA2LiveLinkSource* AsVIRDA2(const TSharedPtr<ILiveLinkSource>& Source) { return dynamic_cast<const FVIRDA2LiveLinkSource*>(Source.Get()); }

	// A factory, a panel made by it, and every (source, connection string) the host got.
	struct FFactoryFixture : ::testing::Test
	{
		std::unique_ptr<UVIRDA2LiveLinkSourceFactory> Factory = std::make_unique<UVIRDA2LiveLinkSourceFactory>();
		std::vector<std::pair<TSharedPtr<ILiveLinkSource>, FString>> Created;
		TSharedPtr<SWidget> Panel;
		TSharedPtr<SEditableTextBox> TextBox;
		TSharedPtr<SButton> Button;

		void MakePanel(ULiveLinkSourceFactory::FOnLiveLinkSourceCreated Callback)
		{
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
	for (int Call = 0; Call < 2; ++Call)
	{
		EXPECT_EQ(StandInText::Localized(Factory.GetSourceDisplayName()),
			(StandInText::FLocalized{"VIRDA2LiveLinkSourceFactory", "SourceDisplayName", "VIRDA 2 LiveLink"}));
		EXPECT_EQ(StandInText::Localized(Factory.GetSourceTooltip()),
			(StandInText::FLocalized{"VIRDA2LiveLinkSourceFactory", "SourceTooltip", "Creates a connection to a VIRDA 2 UDP Stream"}));
	}
	EXPECT_EQ(static_cast<int>(Factory.GetMenuType()), 0);
}

TEST(VIRDA2LiveLinkSourceFactoryTest, ConnectionStringsThatAreNoEndpointGiveNoSource)
{
	const UVIRDA2LiveLinkSourceFactory Factory;
	for (const char* Text : {"60608", "", "236.12.12.12", "236.12.12.12:", ":60608", "localhost:60608", "1.2.3.4:70000", "1.2.3.4:60608 ", "1.2.3:60608"})
	{
		EXPECT_EQ(Factory.CreateSource(FString(Text)), nullptr) << Text;
	}
	// The default endpoint's text is one the factory reads back (the source itself is made on it
	// only inside the private namespace below).
	FIPv4Endpoint Default;
	ASSERT_TRUE(FIPv4Endpoint::Parse(FString("236.12.12.12:60608"), Default));
	EXPECT_EQ(Default, FIPv4Endpoint(FIPv4Address(236, 12, 12, 12), 60608));
	EXPECT_EQ(Default.ToString(), FString("236.12.12.12:60608"));
}

TEST_F(FFactoryFixture, PanelSourceAndItsConnectionStringRoundTrip)
{
	const uint16 Port = FreeLoopbackPort();
	const FIPv4Endpoint Endpoint(FIPv4Address::InternalLoopback, Port);
	MakeRecordingPanel();
	Accept(Endpoint.ToString());

	ASSERT_EQ(Created.size(), 1u);
	EXPECT_EQ(Created[0].second, StandInText::FromUtf8("127.0.0.1:" + std::to_string(Port)));
	const FVIRDA2LiveLinkSource* FromPanel = AsVIRDA2(Created[0].first);
	ASSERT_NE(FromPanel, nullptr);
	EXPECT_EQ(FromPanel->GetDeviceEndpoint(), Endpoint);
	EXPECT_NE(FromPanel->GetSocket(), nullptr);
	EXPECT_FALSE(PortIsFree(Port)); // the source listens there

	const FString ConnectionString = Created[0].second;
	Created.clear(); // the host drops the source: its socket goes with it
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
	EXPECT_TRUE(Created.empty());
	EXPECT_TRUE(PortIsFree(Port));
}

// The default multicast endpoint and the fallback 0.0.0.0 end to end, inside a private network
// namespace: the outer test re-runs this program there with a filter for the inner one.
namespace
{
	constexpr const char* FactoryNamespaceMarker = "VIRDA2_FACTORY_TEST_PRIVATE_NETNS";
	constexpr const char* FactoryNamespaceSetup = "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo";

	int RunCommand(const std::string& Command, std::string& Output)
	{
		Output.clear();
		FILE* Pipe = popen((Command + " 2>&1").c_str(), "r");
		if (!Pipe) { return -1; }
		std::array<char, 4096> Chunk{};
		while (const std::size_t Read = std::fread(Chunk.data(), 1, Chunk.size(), Pipe)) { Output.append(Chunk.data(), Read); }
		const int Status = pclose(Pipe);
		return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
	}
}

TEST(VIRDA2LiveLinkSourceFactoryNamespace, RunsItsCasesInAPrivateNetworkNamespace)
{
	if (std::getenv(FactoryNamespaceMarker)) { GTEST_SKIP() << "already inside"; }
	std::string Output;
	if (RunCommand(std::string("unshare -rn sh -c '") + FactoryNamespaceSetup + "'", Output) != 0)
	{
		GTEST_SKIP() << "cannot make a private network namespace here (unshare -rn): " << Output;
	}
	std::array<char, 4096> Self{};
	const ssize_t Length = readlink("/proc/self/exe", Self.data(), Self.size() - 1);
	ASSERT_GT(Length, 0);
	const std::string Command = std::string(FactoryNamespaceMarker) + "=1 unshare -rn sh -c '" + FactoryNamespaceSetup + " && exec \"$0\" \"$@\"' '"
		+ std::string(Self.data(), static_cast<std::size_t>(Length)) + "' --gtest_filter='FFactoryInNamespace.*'";
	EXPECT_EQ(RunCommand(Command, Output), 0) << Output;
	EXPECT_THAT(Output, ::testing::HasSubstr("[  PASSED  ] 1 test.")) << Output;
	EXPECT_THAT(Output, ::testing::Not(::testing::HasSubstr("[  SKIPPED ]"))) << Output;
}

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
	Created.clear();
	for (const auto& [ConnectionString, Endpoint] : Expected)
	{
		const TSharedPtr<ILiveLinkSource> Remade = Factory->CreateSource(ConnectionString);
		ASSERT_NE(AsVIRDA2(Remade), nullptr) << StandInText::ToUtf8(ConnectionString);
		EXPECT_EQ(AsVIRDA2(Remade)->GetDeviceEndpoint(), Endpoint);
		EXPECT_NE(AsVIRDA2(Remade)->GetSocket(), nullptr) << StandInText::ToUtf8(ConnectionString);
	}
}
