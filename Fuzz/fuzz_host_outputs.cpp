// What the host prints about whatever a sender sends: every JSON line must parse, and nothing
// shown to a terminal (safe text, the statistics line, the inspector, the log) may carry a control
// or broken UTF-8.

#include "FuzzSupport.h"

#include "Decoding/DatagramDecoder.h"

#include "Host/Views/DatagramInspector.h"
#include "Host/Output/HostLog.h"
#include "Host/Output/JsonLines.h"
#include "Host/Output/SafeText.h"
#include "Host/Output/Statistics.h"

#include "StandIn/HostLiveLinkClient.h"
#include "StandIn/TextConversion.h"

#include <simdjson.h>

#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SilenceLogOutput();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
	static simdjson::dom::parser Parser;
	const std::span<const uint8> Bytes(Data, Size);
	const std::string_view Text(reinterpret_cast<const char*>(Data), Size);

	FUZZ_CHECK(IsSafeForTerminal(SafeText(Text)));
	FUZZ_CHECK(IsSafeForTerminal(SafeText(Text, 7)));

	// Everything the log would print of what the decoder logs, through the host's limiter.
	bool bLogSafe = true;
	FLogRateLimiter Limiter([&bLogSafe](const std::string& Line) { bLogSafe = bLogSafe && IsSafeForTerminal(Line); });
	const int Sink = FLogging::AddSink([&Limiter](const FLogLine& Line) { Limiter.Add(Line, FLogRateLimiter::FClock::now()); });

	FHostLiveLinkClient Client(2);
	std::vector<std::string> Lines;
	std::vector<std::string> Names;
	Client.AddListener([&](const FLiveLinkPushEvent& Event) {
		Lines.push_back(JsonLines::PushEventLine(Event));
		Names.push_back(StandInText::ToUtf8(Event.Subject.Key.SubjectName.ToString()));
	});
	TSet<FName> Published;
	FSubjectAdmission Admission;
	FDecodeContext Context{Client, FGuid::NewGuid(), nullptr, Published, nullptr, &Admission};
	DecodeDatagram(AsBytes(Data, Size), Context);
	Limiter.Flush(FLogRateLimiter::FClock::now(), true);
	FLogging::RemoveSink(Sink);
	FUZZ_CHECK(bLogSafe);

	for (const std::string& Line : Lines)
	{
		FUZZ_CHECK(IsSafeForTerminal(Line));
		simdjson::dom::element Element;
		FUZZ_CHECK(Parser.parse(Line).get(Element) == simdjson::SUCCESS);
	}

	FSourceStatistics Source;
	Source.Connection = std::string(Text.substr(0, 64));
	std::vector<FSubjectStatistics> Subjects;
	for (const std::string& Name : Names) { Subjects.push_back(FSubjectStatistics{Name, "Camera", 1, 1.0, 0.5, false}); }
	Subjects.push_back(FSubjectStatistics{std::string(Text), "Lens", 2, 2.0, {}, true});
	// A block of lines, each safe on its own.
	const std::string Block = FormatStatsBlock(Source, Subjects);
	FUZZ_CHECK(!Block.empty() && Block.back() == '\n');
	for (std::size_t Start = 0, End = 0; Start < Block.size(); Start = End + 1)
	{
		End = Block.find('\n', Start);
		FUZZ_CHECK(IsSafeForTerminal(Block.substr(Start, End - Start)));
	}

	const FDatagramInspection Inspection = InspectDatagram(Bytes);
	for (const std::string& Line : Inspection.Lines) { FUZZ_CHECK(IsSafeForTerminal(Line)); }
	FUZZ_CHECK(IsSafeForTerminal(VisibleLatin1(Bytes)));
	return 0;
}
