#include "Host/Commands/CommandSupport.h"

#include "Host/Output/HostLog.h"
#include "Host/Output/SafeText.h"
#include "Host/Output/StandardStreams.h"
#include "Host/Output/Statistics.h"
#include "Host/Commands/ShutdownSignal.h"

#include "Logging/LogMacros.h"
#include "AllowedSenders.h"
#include "VIRDA2ConnectionSettings.h"
#include "StandIn/LocalAdapters.h"
#include "Sockets.h"
#include "StandIn/SocketExtras.h"
#include "StandIn/GameThreadQueue.h"
#include "StandIn/TextConversion.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

namespace CommandSupport
{
	namespace
	{
		constexpr std::size_t FailMessageLimit = 1024;
	}

	void Fail(const std::string& Command, const std::string& Message)
	{
		// Messages quote arguments and file contents: shown safely, whatever they hold.
		StandardStreams::WriteToStderr(fmt::format("{}{}{}: {}\n", Program, Command.empty() ? "" : " ", Command, SafeText(Message, FailMessageLimit)));
	}

	bool ParseEndpoint(const std::string& Command, const std::string& Text, FIPv4Endpoint& Out)
	{
		if (FIPv4Endpoint::Parse(StandInText::FromUtf8(Text), Out))
		{
			if (Out.Port != 0) { return true; }
			// Port 0 would receive on a port the system picks and nobody knows, or send nowhere.
			Fail(Command, fmt::format("\"{}\" has port 0; the port must be from 1 to 65535", Text));
			return false;
		}
		Fail(Command, fmt::format("\"{}\" is not an endpoint; expected ADDRESS:PORT, for example 236.12.12.12:60608", Text));
		return false;
	}

	bool ParseRequiredEndpoint(const std::string& Command, const std::string& Text, const char* Where, const char* What, FIPv4Endpoint& Out)
	{
		if (Text.empty())
		{
			Fail(Command,
				fmt::format(
					"needs the ENDPOINT to send to{}, for example 127.0.0.1:60608; there is no default, so {} never reaches a stage's tracking group by habit",
					Where, What));
			return false;
		}
		return ParseEndpoint(Command, Text, Out);
	}

	void RaiseVerbosity(const FHostOptions& Options)
	{
		if (!Options.bVerbose && !Options.LogLevel) { return; }
		const auto Level = static_cast<ELogVerbosity::Type>(Options.LogLevel.value_or(ELogVerbosity::VeryVerbose));
		for (const char* Name : {"ModuleLog", "LogTemp", "LogHost", "LogSockets"})
		{
			if (FLogCategoryBase* Category = FLogging::FindCategory(Name)) { Category->SetVerbosity(Level); }
		}
	}

	bool ApplyNetworkOptions(const std::string& Command, const FHostOptions& Options)
	{
		// The lines below obey -q and --log-level as every other line does.
		RaiseVerbosity(Options);
		if (Options.Interface)
		{
			// An address is read as the creation panel reads its card; anything else names a card.
			std::optional<FIPv4Address> Card;
			const bool bAddress = FVIRDA2ConnectionSettings::ParseCard(StandInText::FromUtf8(*Options.Interface), Card);
			const std::optional<FLocalAdapter> Adapter = !bAddress ? FindLocalAdapter(*Options.Interface)
				: Card                                             ? FindLocalAdapterByAddress(*Card)
																   : std::nullopt;
			if (!Adapter)
			{
				std::string Cards;
				for (const FLocalAdapter& Each : GetLocalAdapters())
				{
					Cards += (Cards.empty() ? "" : ", ") + fmt::format("{} ({})", SafeText(Each.Name, 32), StandInText::ToUtf8(Each.Address.ToString()));
				}
				Fail(Command,
					fmt::format("--interface: \"{}\" is not a network card of this machine with an IPv4 address; the cards here: {}",
						SafeText(*Options.Interface, 64), Cards.empty() ? "none" : Cards));
				return false;
			}
			StandInSockets::SetMultihomeAddress(Adapter->Address);
			UE_LOG(LogHost, Display, TEXT("%s"),
				UTF8_TO_TCHAR(std::string("multicast groups are joined, and multicast is sent, on card " + DescribeCard(Adapter->Address)).c_str()));
		}
		if (!Options.AllowSenders.empty())
		{
			TArray<FAllowedSubnet> Subnets;
			std::string Shown;
			for (const std::string& Text : Options.AllowSenders)
			{
				FAllowedSubnet Subnet;
				if (!FAllowedSubnet::Parse(StandInText::FromUtf8(Text), Subnet))
				{
					Fail(Command,
						fmt::format("--allow-sender wants ADDRESS or ADDRESS/PREFIX, for example 10.0.0.5 or 10.0.0.0/24; got \"{}\"", SafeText(Text, 64)));
					return false;
				}
				// A prefix of 0 matches every address: the option would let everyone in while
				// saying it restricts, so it is taken for the slip it almost surely is.
				if (Subnet.PrefixLength == 0)
				{
					Fail(Command,
						fmt::format("--allow-sender \"{}\" lets every sender in (a prefix of 0 matches every address); leave the option out to take "
									"every sender, or give a longer prefix such as /24",
							SafeText(Text, 64)));
					return false;
				}
				Subnets.Add(Subnet);
				Shown += (Shown.empty() ? "" : ", ") + StandInText::ToUtf8(Subnet.ToString());
			}
			FAllowedSenders::SetProcessDefault(FAllowedSenders(std::move(Subnets)));
			UE_LOG(LogHost, Display, TEXT("%s"),
				UTF8_TO_TCHAR(std::string("datagrams are taken only from " + Shown + "; every other sender is refused and counted").c_str()));
		}
		return true;
	}

	namespace
	{
		// Why the first failed write to stdout failed; later ones only repeat it.
		std::atomic<int> StdoutError{0};

		bool Written(bool bOk)
		{
			if (!bOk)
			{
				int Expected = 0;
				StdoutError.compare_exchange_strong(Expected, errno != 0 ? errno : EIO);
			}
			return bOk;
		}
	}

	bool WriteLine(const std::string& Line, bool bFlush)
	{
		errno = 0;
		return Written(
			std::fwrite(Line.data(), 1, Line.size(), stdout) == Line.size() && std::fputc('\n', stdout) != EOF && (!bFlush || std::fflush(stdout) == 0));
	}

	bool WriteText(std::string_view Text)
	{
		errno = 0;
		return Written(std::fwrite(Text.data(), 1, Text.size(), stdout) == Text.size() && std::fflush(stdout) == 0);
	}

	bool FlushStdout()
	{
		errno = 0;
		return Written(std::fflush(stdout) == 0 && !std::ferror(stdout));
	}

	int StdoutFailureStatus(const std::string& Command)
	{
		const int Error = StdoutError.load();
		if (Error == EPIPE) { return 0; }
		Fail(Command, fmt::format("cannot write to stdout: {}", std::strerror(Error != 0 ? Error : EIO)));
		return 1;
	}

	bool ParseSensorOverrides(
		const std::string& Command, const std::optional<std::string>& SensorSize, const std::optional<std::string>& Resolution, FSensorOverrides& Out)
	{
		double First = 0.0, Second = 0.0;
		if (SensorSize)
		{
			if (!ParseNumberPair(*SensorSize, First, Second))
			{
				Fail(Command, fmt::format("--sensor-size wants WIDTH,HEIGHT in millimetres, for example 36,24; got \"{}\"", *SensorSize));
				return false;
			}
			Out.SensorSize = {First, Second};
		}
		if (Resolution)
		{
			if (!ParseNumberPair(*Resolution, First, Second))
			{
				Fail(Command, fmt::format("--resolution wants WIDTH,HEIGHT in pixels, for example 1920,1080; got \"{}\"", *Resolution));
				return false;
			}
			Out.Resolution = {First, Second};
		}
		return true;
	}

	bool FSession::Start(const std::string& Command, const FHostOptions& Options)
	{
		const std::string Path = Options.ModulePath.empty() ? FModuleLoader::DefaultLibraryPath() : Options.ModulePath;
		std::string Error;
		if (!Module.Load(Path, Error))
		{
			Fail(Command, Error);
			return false;
		}
		RaiseVerbosity(Options);
		Host.emplace();
		if (!Host->FindFactories())
		{
			Fail(Command, Path + " registers no Live Link source factory");
			return false;
		}
		NameClash.emplace(*Host);
		FShutdownSignal::Get().SetWakeHook([] { FGameThread::Get().Wake(); });
		return true;
	}

	FSession::~FSession()
	{
		FShutdownSignal::Get().SetWakeHook({});
		NameClash.reset();
		Host.reset();
		Module.Unload();
	}

	FHostedSource* AddReceivingSource(const std::string& Command, FEditorHost& Host, const FIPv4Endpoint& Endpoint, const FSensorOverrides& Sensor)
	{
		// The canonical text, the one the factory reports for a source made through its panel.
		const FString Connection = Endpoint.ToString();
		bool bSettingsApplied = true;
		FHostedSource* Hosted = nullptr;
		if (TSharedPtr<ILiveLinkSource> Source = Host.GetDefaultFactory()->CreateSource(Connection))
		{
			Hosted = Host.AddSource(std::move(Source), Connection, [&](FHostedSource& New) {
				// Applied before the hand-over, like a stored settings object the editor restores.
				auto Apply = [&](const char* Path, double Value) {
					const FSettingsField* Field = FEditorHost::FindSettingsField(New, Path);
					if (!Field || !FEditorHost::WriteSettingsValue(New, *Field, Value)) { bSettingsApplied = false; }
				};
				if (Sensor.SensorSize)
				{
					Apply("SensorSize.SensorSize.X", Sensor.SensorSize->first);
					Apply("SensorSize.SensorSize.Y", Sensor.SensorSize->second);
				}
				if (Sensor.Resolution)
				{
					Apply("SensorSize.Resolution.X", Sensor.Resolution->first);
					Apply("SensorSize.Resolution.Y", Sensor.Resolution->second);
				}
			});
		}
		if (!Hosted)
		{
			Fail(Command, "the source factory made no source for " + StandInText::ToUtf8(Connection));
			return nullptr;
		}
		if (!bSettingsApplied)
		{
			Fail(Command, "the source's settings have no sensor size or resolution to set");
			return nullptr;
		}
		if (!Hosted->Source->IsSourceStillValid())
		{
			Fail(Command,
				fmt::format("cannot receive on {}: {}", StandInText::ToUtf8(Connection), StandInText::ToUtf8(Hosted->Source->GetSourceStatus().ToString())));
			return nullptr;
		}
		return Hosted;
	}
}
