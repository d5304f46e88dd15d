#include "Decoding/KestoUtilities.h"

#include "Logging/LogMacros.h"
#include "Math/UnrealMath.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
	constexpr int32 Int32Min = std::numeric_limits<int32>::min();
	constexpr int32 Int32Max = std::numeric_limits<int32>::max();

	// The sender controls every number here, so the arithmetic wraps like the 32-bit machine
	// arithmetic it stands for instead of overflowing (undefined behaviour in C++).
	int32 WrapAdd(int32 A, int32 B) { return static_cast<int32>(static_cast<uint32>(A) + static_cast<uint32>(B)); }
	int32 WrapSub(int32 A, int32 B) { return static_cast<int32>(static_cast<uint32>(A) - static_cast<uint32>(B)); }
	int32 WrapMul(int32 A, int32 B) { return static_cast<int32>(static_cast<uint32>(A) * static_cast<uint32>(B)); }

	// Float to integer, saturating; a rate that is not a finite number counts as no rate at all.
	int32 SaturatingToInt(double Value)
	{
		if (!std::isfinite(Value)) { return 0; }
		if (Value <= static_cast<double>(Int32Min)) { return Int32Min; }
		if (Value >= static_cast<double>(Int32Max)) { return Int32Max; }
		return static_cast<int32>(Value);
	}

	template <typename TChar>
	bool IsBlank(TChar C)
	{
		return C == ' ' || (C >= '\t' && C <= '\r');
	}

	template <typename TChar>
	int32 ReadLeadingIntegerOf(std::basic_string_view<TChar> Text)
	{
		std::size_t I = 0;
		while (I < Text.size() && IsBlank(Text[I])) { ++I; }
		bool bNegative = false;
		if (I < Text.size() && (Text[I] == '+' || Text[I] == '-'))
		{
			bNegative = Text[I] == '-';
			++I;
		}
		int64 Value = 0;
		for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I)
		{
			if (Value <= static_cast<int64>(Int32Max) + 1) { Value = Value * 10 + (Text[I] - '0'); }
		}
		Value = bNegative ? -Value : Value;
		if (Value < Int32Min) { return Int32Min; }
		if (Value > Int32Max) { return Int32Max; }
		return static_cast<int32>(Value);
	}

	// The form senders use, "HH:MM:SS:FF" with two digits a part, read at once; the general
	// split below gives the same numbers for it.
	template <typename TChar>
	bool ReadTwoDigitTimecode(std::basic_string_view<TChar> Text, int32& Hours, int32& Minutes, int32& Seconds, int32& Frames)
	{
		if (Text.size() != 11 || Text[2] != ':' || Text[5] != ':' || Text[8] != ':') { return false; }
		int32 Values[4];
		for (int32 Part = 0; Part < 4; ++Part)
		{
			const TChar Tens = Text[Part * 3];
			const TChar Ones = Text[Part * 3 + 1];
			if (Tens < '0' || Tens > '9' || Ones < '0' || Ones > '9') { return false; }
			Values[Part] = (Tens - '0') * 10 + (Ones - '0');
		}
		Hours = Values[0];
		Minutes = Values[1];
		Seconds = Values[2];
		Frames = Values[3];
		return true;
	}

	FString ToText(std::basic_string_view<TCHAR> Timecode)
	{
		FString Text;
		Text.Append(Timecode.data(), static_cast<int32>(Timecode.size()));
		return Text;
	}

	// Everything the conversion looks at (colons, blanks, signs, digits) is ASCII, so UTF-8 text
	// and its 16-bit form convert alike; only the warning shows the text itself.
	template <typename TChar>
	FQualifiedFrameTime ConvertTimecode(std::basic_string_view<TChar> Timecode, float FrameRate, bool* bOutWellFormed)
	{
		int32 Numerator = 0;
		int32 Denominator = 1;
		bool bDropFrame = false;
		// Fmod(FrameRate, 1) != 0, without the library call: a fractional part, or not a finite
		// number at all (its remainder is not a number; it reads as rate 0 below).
		if (!std::isfinite(FrameRate) || FrameRate != FMath::TruncToFloat(FrameRate))
		{
			const int64 Whole = SaturatingToInt(FMath::RoundHalfFromZero(FrameRate));
			const int64 Scaled = Whole * 1000;
			Numerator = static_cast<int32>(Scaled < Int32Min ? Int32Min : (Scaled > Int32Max ? Int32Max : Scaled));
			Denominator = 1001;
			bDropFrame = true;
		}
		else { Numerator = SaturatingToInt(FrameRate); }
		const FFrameRate Rate(Numerator, Denominator);

		int32 Hours = 0, Minutes = 0, Seconds = 0, Frames = 0;
		int32 PartCount = 0;
		if (ReadTwoDigitTimecode(Timecode, Hours, Minutes, Seconds, Frames)) { PartCount = 4; }
		else
		{
			// Split at ":" dropping empty parts; only the first four are kept, every part is counted.
			std::array<std::basic_string_view<TChar>, 4> Parts;
			std::size_t PartStart = 0;
			for (std::size_t I = 0; I <= Timecode.size(); ++I)
			{
				if (I < Timecode.size() && Timecode[I] != ':') { continue; }
				if (I > PartStart)
				{
					if (PartCount < 4) { Parts[PartCount] = Timecode.substr(PartStart, I - PartStart); }
					++PartCount;
				}
				PartStart = I + 1;
			}
			if (PartCount == 4)
			{
				Hours = ReadLeadingIntegerOf(Parts[0]);
				Minutes = ReadLeadingIntegerOf(Parts[1]);
				Seconds = ReadLeadingIntegerOf(Parts[2]);
				Frames = ReadLeadingIntegerOf(Parts[3]);
			}
		}
		if (PartCount != 4)
		{
			UE_LOG(LogTemp, Warning, TEXT("TC Packet %s \n"), *ToText(Timecode));
			UE_LOG(LogTemp, Warning, TEXT("KESTO|Timecode Malformed"));
			UE_LOG(LogTemp, Warning, TEXT("KESTO|Got %d"), PartCount);
			bDropFrame = false;
		}
		if (bOutWellFormed) { *bOutWellFormed = PartCount == 4; }

		// Whole rates (denominator 1) need no division; the float conversion is kept, as it rounds
		// numerators beyond 2^24.
		const float FramesPerSecondFloat = Denominator == 1 ? static_cast<float>(Numerator) : static_cast<float>(Numerator) / static_cast<float>(Denominator);
		const int32 FramesPerSecond = SaturatingToInt(FMath::CeilToFloat(FramesPerSecondFloat));
		if (FramesPerSecond <= 0) { return FQualifiedFrameTime(FFrameTime(0), Rate); }

		// Carry frames into seconds, seconds into minutes, minutes into hours; the usual
		// timecode has nothing to carry and skips the divisions.
		int32 Frames1 = Frames, Seconds2 = Seconds, Minutes2 = Minutes, Hours1 = Hours;
		if (Frames < 0 || Frames >= FramesPerSecond || Seconds < 0 || Seconds >= 60 || Minutes < 0 || Minutes >= 60)
		{
			const int32 Seconds1 = WrapAdd(Seconds, Frames / FramesPerSecond);
			Frames1 = Frames % FramesPerSecond;
			const int32 Minutes1 = WrapAdd(Minutes, Seconds1 / 60);
			Seconds2 = Seconds1 % 60;
			Hours1 = WrapAdd(Hours, Minutes1 / 60);
			Minutes2 = Minutes1 % 60;
		}

		int32 FrameNumber = WrapMul(Hours1, WrapMul(3600, FramesPerSecond));
		FrameNumber = WrapAdd(FrameNumber, WrapMul(Minutes2, WrapMul(60, FramesPerSecond)));
		FrameNumber = WrapAdd(FrameNumber, WrapMul(Seconds2, FramesPerSecond));
		FrameNumber = WrapAdd(FrameNumber, Frames1);

		if (bDropFrame)
		{
			const int32 DroppedPerMinute = FramesPerSecond <= 30 ? 2 : 4;
			const int32 TotalMinutes = WrapAdd(WrapMul(Hours1, 60), Minutes2);
			FrameNumber = WrapSub(FrameNumber, WrapMul(DroppedPerMinute, WrapSub(TotalMinutes, TotalMinutes / 10)));
		}
		return FQualifiedFrameTime(FFrameTime(FrameNumber), Rate);
	}
}

FQualifiedFrameTime KestoUtilities::timeFromTimecodeString(FString Timecode, float FrameRate) { return TimeFromTimecode(Timecode, FrameRate, nullptr); }

FQualifiedFrameTime TimeFromTimecode(const FString& Timecode, float FrameRate, bool* bOutWellFormed)
{
	return ConvertTimecode(std::basic_string_view<TCHAR>(*Timecode, static_cast<std::size_t>(Timecode.Len())), FrameRate, bOutWellFormed);
}
