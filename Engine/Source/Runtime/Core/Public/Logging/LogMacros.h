#pragma once
// Named log categories on the editor's verbosity scale. A line is written only when its
// category lets its level through; every written line goes to stderr (as
// "Category: Verbosity: message") and to any sink a test or the host has added.

#include "Containers/UnrealString.h"

#include <atomic>
#include <functional>
#include <string>

namespace ELogVerbosity
{
	enum Type : uint8
	{
		NoLogging = 0,
		Fatal = 1,
		Error = 2,
		Warning = 3,
		Display = 4,
		Log = 5,
		Verbose = 6,
		VeryVerbose = 7,
		All = VeryVerbose,
	};
	const char* ToString(Type Verbosity);
}

class FLogCategoryBase
{
public:
	FLogCategoryBase(const char* InName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity);
	~FLogCategoryBase();
	FLogCategoryBase(const FLogCategoryBase&) = delete;
	FLogCategoryBase& operator=(const FLogCategoryBase&) = delete;

	const std::string& GetCategoryName() const { return Name; }
	ELogVerbosity::Type GetVerbosity() const { return Verbosity.load(std::memory_order_relaxed); }
	ELogVerbosity::Type GetDefaultVerbosity() const { return DefaultVerbosity; }
	ELogVerbosity::Type GetCompileTimeVerbosity() const { return CompileTimeVerbosity; }
	// Clamped to the compile-time level, as the editor does.
	void SetVerbosity(ELogVerbosity::Type NewVerbosity);
	bool IsSuppressed(ELogVerbosity::Type LineVerbosity) const
	{
		return LineVerbosity == ELogVerbosity::NoLogging || LineVerbosity > CompileTimeVerbosity || LineVerbosity > GetVerbosity();
	}

private:
	std::string Name;
	ELogVerbosity::Type DefaultVerbosity;
	ELogVerbosity::Type CompileTimeVerbosity;
	std::atomic<ELogVerbosity::Type> Verbosity;
};

struct FLogLine
{
	std::string Category;
	ELogVerbosity::Type Verbosity;
	FString Message;
};

class FLogging
{
public:
	using FSink = std::function<void(const FLogLine&)>;

	static void Write(const FLogCategoryBase& Category, ELogVerbosity::Type Verbosity, const FString& Message);
	static int AddSink(FSink Sink);
	static void RemoveSink(int Handle);
	// The host turns stderr off while a full-screen view owns the terminal.
	static void SetStderrEnabled(bool bEnabled);
	// Replaces the plain stderr output (while it is enabled) with Writer; an empty one restores it.
	static void SetStderrWriter(FSink Writer);
	// Categories alive now, by name; nullptr when none has that name.
	static FLogCategoryBase* FindCategory(const std::string& Name);
	// The text stderr gets for one line.
	static std::string Format(const FLogLine& Line);
};

// A category is a type of its own holding its two verbosities, so DEFINE_LOG_CATEGORY needs
// only the name, as in the engine.
#define DECLARE_LOG_CATEGORY_EXTERN(CategoryName, DefaultVerbosity, CompileTimeVerbosity)                                                                      \
	extern struct FLogCategory##CategoryName : public FLogCategoryBase                                                                                         \
	{                                                                                                                                                          \
		FLogCategory##CategoryName() : FLogCategoryBase(#CategoryName, ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity) {}                \
	} CategoryName
#define DEFINE_LOG_CATEGORY(CategoryName) FLogCategory##CategoryName CategoryName

// The message is formatted only when the category lets the line through.
#define UE_LOG(CategoryName, Verbosity, ...)                                                                                                                   \
	do {                                                                                                                                                       \
		if (!(CategoryName).IsSuppressed(ELogVerbosity::Verbosity))                                                                                            \
		{                                                                                                                                                      \
			FLogging::Write((CategoryName), ELogVerbosity::Verbosity, FString::Printf(__VA_ARGS__));                                                           \
		}                                                                                                                                                      \
	} while (false)

// The engine's general-purpose category.
DECLARE_LOG_CATEGORY_EXTERN(LogTemp, Log, VeryVerbose);
