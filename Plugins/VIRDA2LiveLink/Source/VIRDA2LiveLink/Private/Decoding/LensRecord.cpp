// The lens record: comma-separated fields read the way the sender's own tools write and read
// them, published as one Lens-role subject per subject name.

#include "Decoding/LensRecord.h"

#include "Editor/HelvaneSubjectSettings.h"
#include "Decoding/KestoUtilities.h"
#include "ILiveLinkSourceDiagnostics.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
	// Narrowing relies on IEEE rounding: finite doubles beyond float range become infinities.
	static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

	bool IsBlank(TCHAR C) { return C == TEXT(' ') || (C >= TEXT('\t') && C <= TEXT('\r')); }
	bool IsDigit(TCHAR C) { return C >= TEXT('0') && C <= TEXT('9'); }

	// Decimal exponent of the first non-zero digit of a scanned number (mantissa digits, then
	// the optional exponent), saturated far beyond any double's range. Only from_chars's rare
	// out-of-range answer needs it, to tell overflow from underflow.
	int64 DecimalMagnitude(FStringView Number)
	{
		int64 Magnitude = 0;
		bool bNonZeroSeen = false;
		int64 IntegerDigits = 0;
		int64 FractionDigits = 0;
		bool bFraction = false;
		int32 I = 0;
		for (; I < Number.Len() && (IsDigit(Number[I]) || Number[I] == TEXT('.')); ++I)
		{
			if (Number[I] == TEXT('.'))
			{
				bFraction = true;
				continue;
			}
			bFraction ? ++FractionDigits : ++IntegerDigits;
			if (!bNonZeroSeen && Number[I] != TEXT('0'))
			{
				bNonZeroSeen = true;
				// Counted back from the end of the integer digits, added below.
				Magnitude = bFraction ? -(IntegerDigits + FractionDigits) : -IntegerDigits;
			}
		}
		Magnitude += IntegerDigits;
		if (I < Number.Len())
		{
			++I; // the 'e'
			const bool bNegative = Number[I] == TEXT('-');
			if (Number[I] == TEXT('+') || Number[I] == TEXT('-')) { ++I; }
			int64 Exponent = 0;
			for (; I < Number.Len(); ++I)
			{
				if (Exponent < 1'000'000'000) { Exponent = Exponent * 10 + (Number[I] - TEXT('0')); }
			}
			Magnitude += bNegative ? -Exponent : Exponent;
		}
		return Magnitude;
	}

	// Converts a scanned number (ASCII, no sign, at least one mantissa digit) with correct
	// rounding, as the runtime library does: HUGE_VAL beyond a double's range, 0 below it.
	double Convert(const char* First, const char* Last, FStringView Number)
	{
		double Value = 0.0;
		const std::from_chars_result Result = std::from_chars(First, Last, Value);
		if (Result.ec == std::errc::result_out_of_range)
		{
			// from_chars leaves the value alone here.
			return DecimalMagnitude(Number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
		}
		return Result.ec == std::errc() ? Value : 0.0;
	}

	// Numbers of more characters than a field normally has.
	double ConvertLong(FStringView Number)
	{
		std::string Chars(static_cast<std::size_t>(Number.Len()), '\0');
		for (int32 I = 0; I < Number.Len(); ++I) { Chars[static_cast<std::size_t>(I)] = static_cast<char>(Number[I]); }
		return Convert(Chars.data(), Chars.data() + Chars.size(), Number);
	}
}

double ReadLeadingDouble(FStringView Text)
{
	int32 I = 0;
	const int32 N = Text.Len();
	while (I < N && IsBlank(Text[I])) { ++I; }
	bool bNegative = false;
	if (I < N && (Text[I] == TEXT('+') || Text[I] == TEXT('-')))
	{
		bNegative = Text[I] == TEXT('-');
		++I;
	}

	// The number is narrowed into Small while it is scanned, so the usual short field costs a
	// single pass; a longer one is copied again by ConvertLong.
	char Small[64];
	std::size_t Length = 0;
	const auto Take = [&Small, &Length](TCHAR C) {
		if (Length < sizeof(Small)) { Small[Length] = static_cast<char>(C); }
		++Length;
	};

	const int32 Start = I;
	for (; I < N && IsDigit(Text[I]); ++I) { Take(Text[I]); }
	std::size_t Digits = Length;
	if (I < N && Text[I] == TEXT('.'))
	{
		Take(Text[I++]);
		const int32 FractionStart = I;
		for (; I < N && IsDigit(Text[I]); ++I) { Take(Text[I]); }
		Digits += static_cast<std::size_t>(I - FractionStart);
	}
	if (Digits == 0) { return 0.0; }

	// An exponent counts only with at least one digit; otherwise the number ends before the 'e'.
	if (I < N && (Text[I] == TEXT('e') || Text[I] == TEXT('E')))
	{
		const std::size_t MantissaLength = Length;
		int32 J = I;
		Take(Text[J++]);
		if (J < N && (Text[J] == TEXT('+') || Text[J] == TEXT('-'))) { Take(Text[J++]); }
		if (J < N && IsDigit(Text[J]))
		{
			for (; J < N && IsDigit(Text[J]); ++J) { Take(Text[J]); }
			I = J;
		}
		else { Length = MantissaLength; }
	}

	const FStringView Number = Text.Mid(Start, I - Start);
	const double Magnitude = Length <= sizeof(Small) ? Convert(Small, Small + Length, Number) : ConvertLong(Number);
	return bNegative ? -Magnitude : Magnitude;
}

std::optional<FLensRecord> ParseLensRecord(const FString& Text)
{
	// One pass, views only; fields past the last one a record uses are never looked at.
	std::array<FStringView, LensRecordFieldCount> Fields;
	int32 Count = 0;
	FStringView Rest(Text);
	while (Count < LensRecordFieldCount)
	{
		int32 Comma = INDEX_NONE;
		const bool bLast = !Rest.FindChar(TEXT(','), Comma);
		const FStringView Piece = bLast ? Rest : Rest.Left(Comma);
		if (!Piece.IsEmpty()) { Fields[static_cast<std::size_t>(Count++)] = Piece; }
		if (bLast) { break; }
		Rest = Rest.RightChop(Comma + 1);
	}
	if (Count < LensRecordFieldCount) { return std::nullopt; }

	const auto ReadFloat = [&Fields](int32 Field) { return static_cast<float>(ReadLeadingDouble(Fields[static_cast<std::size_t>(Field)])); };

	FLensRecord Record;
	Record.SubjectName = FString(Fields[LensField::SubjectName]);
	Record.FocusDistance = ReadFloat(LensField::FocusDistance);
	Record.Aperture = ReadFloat(LensField::Aperture);
	Record.FocalLength = ReadFloat(LensField::FocalLength);
	for (int32 Index = 0; Index < LensValueCount; ++Index)
	{
		Record.LensValues[static_cast<std::size_t>(Index)] = ReadFloat(LensField::FirstLensValue + Index);
	}
	Record.Timecode = FString(Fields[LensField::Timecode]);
	Record.FrameRate = ReadFloat(LensField::FrameRate);
	return Record;
}

void PublishLensRecord(const FLensRecord& Record, FDecodeContext& Context)
{
	// Without a settings object the defaults stand in, so lens data keeps flowing.
	const FHelvaneSensorData Sensor = Context.Settings ? Context.Settings->SensorSize : FHelvaneSensorData();

	const std::optional<FName> Name = AdmitSubjectName(Context, Record.SubjectName);
	if (!Name) { return; }
	const FLiveLinkSubjectKey Key(Context.SourceGuid, *Name);
	if (!FitsSubjectRole(Context, Key, ULiveLinkLensRole::StaticClass())) { return; }
	++Context.Tally.Published;
	PublishStaticOnce(Context, Key, ULiveLinkLensRole::StaticClass(), [&Sensor] {
		FLiveLinkStaticDataStruct Static(FLiveLinkLensStaticData::StaticStruct());
		FLiveLinkLensStaticData& Lens = *Static.Cast<FLiveLinkLensStaticData>();
		SetLensReadingFlags(Lens);
		Lens.LensModel = FName(TEXT("spherical"));
		Lens.PropertyNames.SetNum(LensValueCount);
		for (int32 Index = 0; Index < LensValueCount; ++Index)
		{
			const std::string_view PropertyName = LensPropertyNames[static_cast<std::size_t>(Index)];
			const FUTF8ToTCHAR Converted(PropertyName.data(), static_cast<int32>(PropertyName.size()));
			FString Text;
			Text.Append(Converted.Get(), Converted.Length());
			Lens.PropertyNames[Index] = FName(*Text);
		}
		Lens.FilmBackWidth = static_cast<float>(Sensor.SensorSize.X);
		Lens.FilmBackHeight = static_cast<float>(Sensor.SensorSize.Y);
		return Static;
	});

	FLiveLinkFrameDataStruct FrameStruct(FLiveLinkLensFrameData::StaticStruct());
	FLiveLinkLensFrameData& Frame = *FrameStruct.Cast<FLiveLinkLensFrameData>();
	const auto& Values = Record.LensValues;
	// Focal length in pixels per axis; a zero sensor size gives inf or nan, passed on as such.
	Frame.FxFy.X = static_cast<double>(Record.FocalLength) * Sensor.Resolution.X / Sensor.SensorSize.X;
	Frame.FxFy.Y = static_cast<double>(Record.FocalLength) * Sensor.Resolution.Y / Sensor.SensorSize.Y;
	Frame.PrincipalPoint.X = Values[LensValue::Cx];
	Frame.PrincipalPoint.Y = Values[LensValue::Cy];
	Frame.DistortionParameters.Add(Values[LensValue::K1]);
	Frame.DistortionParameters.Add(Values[LensValue::K2]);
	Frame.DistortionParameters.Add(Values[LensValue::K3]);
	// The frame takes one tenth of the record's focus distance.
	Frame.FocusDistance = Record.FocusDistance * 0.1f;
	Frame.Aperture = Record.Aperture;
	Frame.FocalLength = Record.FocalLength;
	Frame.ProjectionMode = ELiveLinkCameraProjectionMode::Perspective;
	Frame.PropertyValues.SetNum(LensValueCount);
	for (int32 Index = 0; Index < LensValueCount; ++Index) { Frame.PropertyValues[Index] = Values[static_cast<std::size_t>(Index)]; }
	// The same conversion as KestoUtilities::timeFromTimecodeString, telling whether the timecode was well formed.
	bool bWellFormed = false;
	Frame.MetaData.SceneTime = TimeFromTimecode(Record.Timecode, Record.FrameRate, &bWellFormed);
	ReportDecodedFrame(Context, Key, Frame.MetaData.SceneTime, bWellFormed ? EFrameProblem::None : EFrameProblem::MalformedTimecode,
		FFrameLabel{FStringView(Record.Timecode)});
	PushFrame(Context, Key, MoveTemp(FrameStruct));
}
