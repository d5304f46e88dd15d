#include "Logging/LogMacros.h"

#include "StandIn/TextConversion.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <map>
#include <mutex>

namespace
{
	struct FLogState
	{
		std::mutex Lock;
		std::map<int, FLogging::FSink> Sinks;
		int NextHandle = 1;
		std::map<std::string, FLogCategoryBase*> Categories;
		bool bStderr = true;
		FLogging::FSink StderrWriter;
		std::shared_ptr<spdlog::logger> Stderr;

		FLogState()
		{
			Stderr = std::make_shared<spdlog::logger>("virda2", std::make_shared<spdlog::sinks::stderr_sink_mt>());
			Stderr->set_pattern("%v");
			Stderr->set_level(spdlog::level::trace);
			Stderr->flush_on(spdlog::level::trace);
		}

		// Never destroyed: categories of libraries unloaded late still unregister safely.
		static FLogState& Get()
		{
			static FLogState* State = new FLogState;
			return *State;
		}
	};
}

const char* ELogVerbosity::ToString(Type Verbosity)
{
	switch (Verbosity)
	{
	case NoLogging: return "NoLogging";
	case Fatal: return "Fatal";
	case Error: return "Error";
	case Warning: return "Warning";
	case Display: return "Display";
	case Log: return "Log";
	case Verbose: return "Verbose";
	case VeryVerbose: return "VeryVerbose";
	}
	return "Unknown";
}

FLogCategoryBase::FLogCategoryBase(const char* InName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity)
	: Name(InName), DefaultVerbosity(InDefaultVerbosity), CompileTimeVerbosity(InCompileTimeVerbosity), Verbosity(InDefaultVerbosity)
{
	FLogState& State = FLogState::Get();
	std::lock_guard Guard(State.Lock);
	State.Categories[Name] = this;
}

FLogCategoryBase::~FLogCategoryBase()
{
	FLogState& State = FLogState::Get();
	std::lock_guard Guard(State.Lock);
	auto It = State.Categories.find(Name);
	if (It != State.Categories.end() && It->second == this) { State.Categories.erase(It); }
}

void FLogCategoryBase::SetVerbosity(ELogVerbosity::Type NewVerbosity)
{
	Verbosity.store(NewVerbosity > CompileTimeVerbosity ? CompileTimeVerbosity : NewVerbosity, std::memory_order_relaxed);
}

std::string FLogging::Format(const FLogLine& Line)
{
	return Line.Category + ": " + ELogVerbosity::ToString(Line.Verbosity) + ": " + StandInText::ToUtf8(Line.Message);
}

void FLogging::Write(const FLogCategoryBase& Category, ELogVerbosity::Type Verbosity, const FString& Message)
{
	const FLogLine Line{Category.GetCategoryName(), Verbosity, Message};
	FLogState& State = FLogState::Get();
	std::lock_guard Guard(State.Lock);
	if (State.bStderr)
	{
		if (State.StderrWriter) { State.StderrWriter(Line); }
		else { State.Stderr->info(Format(Line)); }
	}
	for (auto& [Handle, Sink] : State.Sinks) { Sink(Line); }
}

int FLogging::AddSink(FSink Sink)
{
	FLogState& State = FLogState::Get();
	std::lock_guard Guard(State.Lock);
	const int Handle = State.NextHandle++;
	State.Sinks.emplace(Handle, std::move(Sink));
	return Handle;
}

void FLogging::RemoveSink(int Handle)
{
	FLogState& State = FLogState::Get();
	std::lock_guard Guard(State.Lock);
	State.Sinks.erase(Handle);
}

void FLogging::SetStderrEnabled(bool bEnabled)
{
	FLogState& State = FLogState::Get();
	std::lock_guard Guard(State.Lock);
	State.bStderr = bEnabled;
}

void FLogging::SetStderrWriter(FSink Writer)
{
	FLogState& State = FLogState::Get();
	std::lock_guard Guard(State.Lock);
	State.StderrWriter = std::move(Writer);
}

FLogCategoryBase* FLogging::FindCategory(const std::string& Name)
{
	FLogState& State = FLogState::Get();
	std::lock_guard Guard(State.Lock);
	auto It = State.Categories.find(Name);
	return It == State.Categories.end() ? nullptr : It->second;
}

DEFINE_LOG_CATEGORY(LogTemp);
