#pragma once
// Malformed datagrams of every kind a receiver must shrug off, for `send --faults`: so the
// statistics' drop counters and the decoder's tolerance can be watched at work.

#include "Host/Demo/DemoDatagrams.h"

#include <string>
#include <string_view>

enum class EDemoFault : uint8
{
	BrokenJson,       // a JSON datagram cut off halfway: not JSON
	ShortLensRecord,  // a lens record with 20 fields instead of 41
	WrongMemberTypes, // JSON whose members have the wrong types: decoded with defaults
	BadTimecodeJson,  // JSON with timecodes of too few or too many parts
	BadTimecodeLens,  // a lens record with a timecode that does not split into four parts
	NotAnObject,      // a JSON array at the top: not a JSON object
	Count
};

const char* DemoFaultName(EDemoFault Fault);
std::string MakeFaultDatagram(EDemoFault Fault, std::string_view Camera, const FDemoFrame& Frame);

// Which datagrams become faults: spread evenly so that their share is Ratio (0 to 1), every kind
// in turn, the same sequence on every run.
class FFaultSchedule
{
public:
	explicit FFaultSchedule(double InRatio) : Ratio(InRatio) {}
	// Whether the next datagram is a fault, and of which kind.
	bool Next(EDemoFault& OutFault);

private:
	double Ratio = 0.0;
	double Owed = 0.0;
	uint8 NextKind = 0;
};
