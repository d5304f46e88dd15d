#pragma once
// Runs the built host program as a child process with its stdout and stderr on pipes, for tests
// that see the program as a user or a script does.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class FChildProcess
{
public:
	// Starts Program with Arguments (not including argv[0]).
	FChildProcess(const std::string& Program, const std::vector<std::string>& Arguments);
	~FChildProcess();
	FChildProcess(const FChildProcess&) = delete;
	FChildProcess& operator=(const FChildProcess&) = delete;

	bool IsStarted() const { return Pid > 0; }
	pid_t GetPid() const { return Pid; }

	// The next complete stdout line, waiting up to Timeout; empty when none came (or stdout closed).
	std::optional<std::string> ReadLine(std::chrono::milliseconds Timeout);
	// Reads stdout lines until one satisfies Match or Timeout passes; every line read is kept.
	template <typename FMatch>
	std::optional<std::string> ReadUntil(FMatch&& Match, std::chrono::milliseconds Timeout)
	{
		const auto Deadline = std::chrono::steady_clock::now() + Timeout;
		while (std::chrono::steady_clock::now() < Deadline)
		{
			const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
			std::optional<std::string> Line = ReadLine(Left);
			if (!Line) { return std::nullopt; }
			if (Match(*Line)) { return Line; }
		}
		return std::nullopt;
	}
	const std::vector<std::string>& GetLines() const { return Lines; }

	void Signal(int Number);
	// Whether the child has ended; never waits and never kills. Wait then gives its status.
	bool HasEnded();
	// Reads what both pipes give within Timeout (stdout is kept for ReadLine), so a child that
	// writes much is never held up by a full pipe while the test waits on something else.
	void KeepReading(std::chrono::milliseconds Timeout) { Pump(Timeout); }
	// The exit status when the child ended by exit() within Timeout; -(signal) when a signal ended
	// it; empty when it is still running (it is then killed). Reads what is left on both pipes.
	std::optional<int> Wait(std::chrono::milliseconds Timeout);
	const std::string& GetStderr() const { return Stderr; }
	// Everything stdout gave that was not read as a line yet, after Wait.
	const std::string& GetRestOfStdout() const { return StdoutBuffer; }

private:
	void Pump(std::chrono::milliseconds Timeout);

	pid_t Pid = -1;
	int StdoutFd = -1;
	int StderrFd = -1;
	std::string StdoutBuffer;
	std::string Stderr;
	std::vector<std::string> Lines;
	std::optional<int> ExitStatus;
	bool bCrashShown = false;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
int FindFreeUdpPort();

// Sends one datagram to 127.0.0.1:Port from a socket of its own.
bool SendDatagramToLoopback(int Port, const std::string& Bytes);

// The lines of Text, without their line breaks.
std::vector<std::string> SplitLines(const std::string& Text);

// Runs a shell command line; returns its output (stdout) and sets Status to its exit status.
std::string RunShell(const std::string& CommandLine, int& Status);

// Text with the statistics blocks of `listen --stats` each made one line again: a line that
// starts with blanks is joined to the one before it by one blank, so a test can look for figures
// that a narrow layout put on different lines.
std::string JoinStatsLines(const std::string& Text);
