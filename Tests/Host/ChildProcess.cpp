/*
 * Runs a program as a child whose stdout and stderr come back through pipes and whose stdin reads
 * /dev/null, and gathers what it writes. The class also reaps the child as an exit code or a
 * negated signal number. The constructor spawns the child, ReadLine and Wait both drain the pipes
 * through Pump into StdoutBuffer and Stderr, and HasEnded caches ExitStatus once the child is
 * reaped. The destructor kills a child that was never reaped. Free functions help tests find a
 * loopback UDP port, send it a datagram, run shell commands and reshape line-based text.
 */
#include "ChildProcess.h"

#include <sstream>

#include "Common/UdpSocketBuilder.h"
#include "Sockets.h"
#include "SocketSubsystem.h"
#include "StandIn/SocketExtras.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

FChildProcess::FChildProcess(const std::string& Program, const std::vector<std::string>& Arguments)
{
	int Out[2] = {-1, -1};
	int Err[2] = {-1, -1};
	// O_CLOEXEC keeps the parent's pipe ends out of the child; dup2 onto descriptors 1 and 2 does
	// not carry the flag, so the child still inherits those.
	if (pipe2(Out, O_CLOEXEC) != 0 || pipe2(Err, O_CLOEXEC) != 0) { return; }
	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
	posix_spawn_file_actions_adddup2(&Actions, Err[1], STDERR_FILENO);
	posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

	// The child starts with the default signal mask and dispositions, whatever the test runner has.
	posix_spawnattr_t Attributes;
	posix_spawnattr_init(&Attributes);
	sigset_t Empty;
	sigemptyset(&Empty);
	sigset_t Defaults;
	sigemptyset(&Defaults);
	sigaddset(&Defaults, SIGINT);
	sigaddset(&Defaults, SIGTERM);
	sigaddset(&Defaults, SIGPIPE);
	posix_spawnattr_setsigmask(&Attributes, &Empty);
	posix_spawnattr_setsigdefault(&Attributes, &Defaults);
	// Without these flags posix_spawn ignores the mask and default set given above.
	posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

	std::vector<char*> Argv;
	Argv.push_back(const_cast<char*>(Program.c_str()));
	for (const std::string& Argument : Arguments) { Argv.push_back(const_cast<char*>(Argument.c_str())); }
	Argv.push_back(nullptr);
	// With Pid at -1, Signal, HasEnded and the destructor never signal or wait on anything.
	if (posix_spawn(&Pid, Program.c_str(), &Actions, &Attributes, Argv.data(), environ) != 0) { Pid = -1; }
	posix_spawn_file_actions_destroy(&Actions);
	posix_spawnattr_destroy(&Attributes);
	// The parent must drop its write ends, or read would never return 0 after the child exits and
	// the pipes would never be closed.
	close(Out[1]);
	close(Err[1]);
	StdoutFd = Out[0];
	StderrFd = Err[0];
}

FChildProcess::~FChildProcess()
{
	// A set ExitStatus means the child was already reaped, so its pid may belong to another
	// process by now.
	if (Pid > 0 && !ExitStatus)
	{
		kill(Pid, SIGKILL);
		int Status = 0;
		waitpid(Pid, &Status, 0);
	}
	if (StdoutFd >= 0) { close(StdoutFd); }
	if (StderrFd >= 0) { close(StderrFd); }
}

void FChildProcess::Pump(std::chrono::milliseconds Timeout)
{
	pollfd Fds[2] = {{StdoutFd, POLLIN, 0}, {StderrFd, POLLIN, 0}};
	// poll returns 0 on timeout and a negative value on error, and both skip reading; it ignores
	// entries whose descriptor is already -1.
	if (poll(Fds, 2, static_cast<int>(Timeout.count())) <= 0) { return; }
	char Buffer[65536];
	for (int I = 0; I < 2; ++I)
	{
		// POLLHUP is included so a hangup is read, gets 0, and closes that pipe.
		if (!(Fds[I].revents & (POLLIN | POLLHUP))) { continue; }
		const ssize_t Read = read(Fds[I].fd, Buffer, sizeof(Buffer));
		if (Read > 0) { (I == 0 ? StdoutBuffer : Stderr).append(Buffer, static_cast<std::size_t>(Read)); }
		else if (Read == 0)
		{
			close(Fds[I].fd);
			(I == 0 ? StdoutFd : StderrFd) = -1;
		}
	}
}

std::optional<std::string> FChildProcess::ReadLine(std::chrono::milliseconds Timeout)
{
	const auto Deadline = std::chrono::steady_clock::now() + Timeout;
	for (;;)
	{
		// For a buffer of "a\nb", this returns "a" and leaves "b" waiting for its newline.
		const std::size_t End = StdoutBuffer.find('\n');
		if (End != std::string::npos)
		{
			std::string Line = StdoutBuffer.substr(0, End);
			StdoutBuffer.erase(0, End + 1);
			Lines.push_back(Line);
			return Line;
		}
		const auto Now = std::chrono::steady_clock::now();
		if (Now >= Deadline || (StdoutFd < 0 && StderrFd < 0)) { return std::nullopt; }
		if (StdoutFd < 0)
		{
			// Only stderr is left open: keep draining it until the deadline, no line can come.
			return std::nullopt;
		}
		// duration_cast truncates, so 0.4 ms left becomes 0, and poll would return at once and
		// spin; the extra millisecond makes it wait.
		Pump(std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Now) + std::chrono::milliseconds(1));
	}
}

void FChildProcess::Signal(int Number)
{
	if (Pid > 0 && !ExitStatus) { kill(Pid, Number); }
}

bool FChildProcess::HasEnded()
{
	if (ExitStatus) { return true; }
	if (Pid <= 0) { return false; }
	int Status = 0;
	// 0 while the child still runs and -1 on error both report not ended.
	if (waitpid(Pid, &Status, WNOHANG) != Pid) { return false; }
	// exit(3) gives 3, and death by SIGKILL gives -9.
	ExitStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -WTERMSIG(Status);
	return true;
}

std::optional<int> FChildProcess::Wait(std::chrono::milliseconds Timeout)
{
	const auto Deadline = std::chrono::steady_clock::now() + Timeout;
	// Pumping while waiting keeps the pipes drained, so a child that writes a lot is not blocked
	// on a full pipe.
	while (Pid > 0 && !HasEnded())
	{
		if (std::chrono::steady_clock::now() >= Deadline)
		{
			int Status = 0;
			kill(Pid, SIGKILL);
			waitpid(Pid, &Status, 0);
			// The child is reaped here but ExitStatus stays empty, so a timeout returns nullopt
			// and the destructor does nothing.
			Pid = -1;
			return std::nullopt;
		}
		Pump(std::chrono::milliseconds(20));
	}
	// Whatever the child wrote before it ended.
	const auto DrainDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
	// The two-second bound makes Wait return even if the pipes stay open.
	while ((StdoutFd >= 0 || StderrFd >= 0) && std::chrono::steady_clock::now() < DrainDeadline) { Pump(std::chrono::milliseconds(50)); }
	// A child that crashed or aborted (a sanitizer's report, or its own failure) says why on its
	// stderr: that goes into the test's log, whatever the test itself prints.
	const auto Crashed = [](int Status) { return Status == -SIGABRT || Status == -SIGSEGV || Status == -SIGBUS || Status == -SIGILL || Status == -SIGFPE; };
	// bCrashShown prints the report once, however often Wait is called.
	if (ExitStatus && Crashed(*ExitStatus) && !bCrashShown)
	{
		bCrashShown = true;
		std::fprintf(
			stderr, "[child %d ended by signal %d; its stderr:]\n%s\n[end of the child's stderr]\n", static_cast<int>(Pid), -*ExitStatus, Stderr.c_str());
	}
	return ExitStatus;
}

int FindFreeUdpPort()
{
	const int Fd = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	Address.sin_port = 0;
	// Port 0 makes the kernel choose a free port, and getsockname reads it back.
	bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
	socklen_t Length = sizeof(Address);
	getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length);
	close(Fd);
	return ntohs(Address.sin_port);
}

bool SendDatagramToLoopback(int Port, const std::string& Bytes)
{
	StandInSockets::FSocketPtr Socket = StandInSockets::Own(FUdpSocketBuilder("test sender").AsBlocking().Build());
	if (!Socket) { return false; }
	int32 Sent = 0;
	// A partial send counts as failure.
	return StandInSockets::SendTo(*Socket, reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size()), Sent,
			   FIPv4Endpoint(FIPv4Address::InternalLoopback, static_cast<uint16>(Port)))
		&& Sent == static_cast<int32>(Bytes.size());
}

std::string RunShell(const std::string& CommandLine, int& Status)
{
	std::string Output;
	FILE* Pipe = popen(CommandLine.c_str(), "r");
	if (!Pipe)
	{
		Status = -1;
		return Output;
	}
	char Buffer[4096];
	std::size_t Read = 0;
	while ((Read = fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0) { Output.append(Buffer, Read); }
	const int Raw = pclose(Pipe);
	// Any end other than a normal exit, such as a signal, gives -1, which no exit code can equal.
	Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
	return Output;
}

std::vector<std::string> SplitLines(const std::string& Text)
{
	std::vector<std::string> Lines;
	std::istringstream Stream(Text);
	// getline drops each newline, so "a\n\n" gives "a" and "".
	for (std::string Line; std::getline(Stream, Line);) { Lines.push_back(Line); }
	return Lines;
}

std::string JoinStatsLines(const std::string& Text)
{
	std::string Out;
	for (const std::string& Line : SplitLines(Text))
	{
		const std::size_t Start = Line.find_first_not_of(' ');
		// An indented line continues the one before it: "x: 1\n  y 2\n" becomes "x: 1 y 2\n". A
		// first line that is indented, or a line of only spaces, is kept as it is.
		if (Start > 0 && Start != std::string::npos && !Out.empty())
		{
			Out.back() = ' ';
			Out += Line.substr(Start) + "\n";
		}
		else { Out += Line + "\n"; }
	}
	return Out;
}
