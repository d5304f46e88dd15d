/*
 * Shared helpers for the commands: failure messages on stderr, endpoint and sensor-override
 * parsing, log verbosity, and writes to stdout that remember why the first one failed. StdoutError
 * is process-wide state: WriteLine, WriteText and FlushStdout record into it, and
 * StdoutFailureStatus later turns it into an exit status. FSession::Start loads the module, raises
 * verbosity, builds the host and installs the wake hook; its destructor undoes these in reverse
 * order.
 */
#include "Host/CommandSupport.h"

#include "Host/ShutdownSignal.h"

#include "Platform/Core/Logging.h"
#include "Platform/Threading/GameThread.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

namespace CommandSupport
{
	void Fail(const std::string& Command, const std::string& Message)
	{
		// With an empty Command the space is dropped too, so the line reads "Program: Message"
		// rather than "Program : Message".
		fmt::print(stderr, "{}{}{}: {}\n", Program, Command.empty() ? "" : " ", Command, Message);
	}

	bool ParseEndpoint(const std::string& Command, const std::string& Text, FIPv4Endpoint& Out)
	{
		if (FIPv4Endpoint::Parse(FString(Text), Out)) { return true; }
		Fail(Command, fmt::format("\"{}\" is not an endpoint; expected ADDRESS:PORT, for example 236.12.12.12:60608", Text));
		return false;
	}

	void RaiseVerbosity(const FHostOptions& Options)
	{
		if (!Options.bVerbose) { return; }
		for (const char* Name : {"ModuleLog", "LogTemp", "LogHost", "LogSockets"})
		{
			if (FLogCategoryBase* Category = FLogging::FindCategory(Name)) { Category->SetVerbosity(ELogVerbosity::VeryVerbose); }
		}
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
				// The exchange only succeeds while the value is still 0, so only the first
				// failure's errno is kept; a failure that left errno at 0 is stored as EIO so the
				// mark is never zero.
				StdoutError.compare_exchange_strong(Expected, errno != 0 ? errno : EIO);
			}
			return bOk;
		}
	}

	bool WriteLine(const std::string& Line, bool bFlush)
	{
		// errno is cleared first so a value left by an earlier call is not blamed for this write.
		errno = 0;
		// The checks short-circuit: no newline after a short write, and no flush unless asked, so
		// unflushed lines wait for WriteText or FlushStdout.
		return Written(std::fwrite(Line.data(), 1, Line.size(), stdout) == Line.size() && std::fputc('\n', stdout) != EOF && (!bFlush || std::fflush(stdout) == 0));
	}

	bool WriteText(std::string_view Text)
	{
		errno = 0;
		return Written(std::fwrite(Text.data(), 1, Text.size(), stdout) == Text.size() && std::fflush(stdout) == 0);
	}

	bool FlushStdout()
	{
		errno = 0;
		// ferror also catches an error from an earlier buffered write that left nothing for fflush
		// to fail on.
		return Written(std::fflush(stdout) == 0 && !std::ferror(stdout));
	}

	int StdoutFailureStatus(const std::string& Command)
	{
		const int Error = StdoutError.load();
		// EPIPE means the reading end of a pipe has gone, as when output is piped into a command
		// that exits early; that counts as a normal end, status 0.
		if (Error == EPIPE) { return 0; }
		Fail(Command, fmt::format("cannot write to stdout: {}", std::strerror(Error != 0 ? Error : EIO)));
		return 1;
	}

	bool ParseSensorOverrides(const std::string& Command, const std::optional<std::string>& SensorSize, const std::optional<std::string>& Resolution,
		FSensorOverrides& Out)
	{
		// Both options parse into the same pair; each is copied out at once, so if --resolution
		// then fails, Out already holds the sensor size.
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
		// Called after Load; a name FindCategory does not find is skipped.
		RaiseVerbosity(Options);
		Host.emplace();
		if (!Host->FindFactories())
		{
			Fail(Command, Path + " registers no Live Link source factory");
			return false;
		}
		// From here on a shutdown request also wakes the game thread through this hook.
		FShutdownSignal::Get().SetWakeHook([] { FGameThread::Get().Wake(); });
		return true;
	}

	FSession::~FSession()
	{
		// Hook cleared first, then the host with its sources, which the module's factory made, is
		// destroyed while the module is still loaded.
		FShutdownSignal::Get().SetWakeHook({});
		Host.reset();
		Module.Unload();
	}

	FHostedSource* AddReceivingSource(const std::string& Command, FEditorHost& Host, const FIPv4Endpoint& Endpoint, const FSensorOverrides& Sensor)
	{
		// The canonical text, the one the factory reports for a source made through its panel.
		const FString Connection = Endpoint.ToString();
		// Turns false if any one field is missing or refuses its value; the remaining fields are
		// still tried.
		bool bSettingsApplied = true;
		FHostedSource* Hosted = nullptr;
		if (TSharedPtr<ILiveLinkSource> Source = Host.GetDefaultFactory()->MakeSourceFromConnectionString(Connection))
		{
			Hosted = Host.AddSource(std::move(Source), Connection, [&](FHostedSource& New) {
				// Applied before the hand-over, like a stored settings object the editor restores.
				auto Apply = [&](const char* Path, double Value) {
					const FSettingsField* Field = FEditorHost::FindSettingsField(New, Path);
					if (!Field || !FEditorHost::WriteSettingsValue(New, *Field, Value)) { bSettingsApplied = false; }
				};
				if (Sensor.SensorSize) { Apply("SensorSize.SensorSize.X", Sensor.SensorSize->first); Apply("SensorSize.SensorSize.Y", Sensor.SensorSize->second); }
				if (Sensor.Resolution) { Apply("SensorSize.Resolution.X", Sensor.Resolution->first); Apply("SensorSize.Resolution.Y", Sensor.Resolution->second); }
			});
		}
		if (!Hosted)
		{
			Fail(Command, "the source factory made no source for " + Connection.ToUtf8());
			return nullptr;
		}
		if (!bSettingsApplied)
		{
			Fail(Command, "the source's settings have no sensor size or resolution to set");
			return nullptr;
		}
		// A source that was made but cannot receive (for example, the port is in use) reports why
		// in its status text.
		if (!Hosted->Source->IsSourceStillValid())
		{
			Fail(Command, fmt::format("cannot receive on {}: {}", Connection.ToUtf8(), Hosted->Source->GetSourceStatus().ToString().ToUtf8()));
			return nullptr;
		}
		return Hosted;
	}
}
