// The lens-record parser on the widened datagram text, against a plain split of the same text
// and, for fields that are plain decimal numbers, against the C library's strtod.

#include "FuzzSupport.h"

#include "Decoding/DatagramDecoder.h"
#include "Decoding/LensRecord.h"
#include "StandIn/TextConversion.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	std::vector<std::u16string_view> NonEmptyFields(std::u16string_view Text)
	{
		std::vector<std::u16string_view> Fields;
		std::size_t Start = 0;
		for (std::size_t I = 0; I <= Text.size(); ++I)
		{
			if (I == Text.size() || Text[I] == u',')
			{
				if (I > Start) { Fields.push_back(Text.substr(Start, I - Start)); }
				Start = I + 1;
			}
		}
		return Fields;
	}

	// Checks a number field only when strtod reads the whole of it and it holds nothing but
	// decimal number characters (strtod also reads hex, "inf" and "nan", which a record never
	// carries as numbers).
	void CheckNumber(std::u16string_view Field, float Parsed)
	{
		std::string Narrow;
		for (char16_t C : Field)
		{
			const bool bNumberChar = (C >= u'0' && C <= u'9') || C == u'.' || C == u'e' || C == u'E' || C == u'+' || C == u'-';
			if (!bNumberChar) { return; }
			Narrow.push_back(static_cast<char>(C));
		}
		char* End = nullptr;
		const double Expected = std::strtod(Narrow.c_str(), &End);
		if (End != Narrow.c_str() + Narrow.size()) { return; }
		const float ExpectedFloat = static_cast<float>(Expected);
		FUZZ_CHECK(Parsed == ExpectedFloat || (std::isnan(Parsed) && std::isnan(ExpectedFloat)));
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SilenceLogOutput();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
	const FString Text = WidenDatagram(AsBytes(Data, Size));
	FUZZ_CHECK(Text.Len() == static_cast<int32>(Size));
	const std::optional<FLensRecord> Record = ParseLensRecord(Text);
	const std::vector<std::u16string_view> Fields = NonEmptyFields(StandInText::View(Text));

	FUZZ_CHECK(Record.has_value() == (Fields.size() >= static_cast<std::size_t>(LensRecordFieldCount)));
	if (!Record) { return 0; }
	FUZZ_CHECK(StandInText::View(Record->SubjectName) == Fields[1]);
	FUZZ_CHECK(StandInText::View(Record->Timecode) == Fields[34]);
	CheckNumber(Fields[2], Record->FocusDistance);
	CheckNumber(Fields[3], Record->Aperture);
	CheckNumber(Fields[4], Record->FocalLength);
	for (std::size_t Index = 0; Index < Record->LensValues.size(); ++Index) { CheckNumber(Fields[5 + Index], Record->LensValues[Index]); }
	CheckNumber(Fields[36], Record->FrameRate);
	return 0;
}
