#include "Host/Output/JsonLines.h"
#include "Host/Output/SafeText.h"

#include "Host/Output/Timecode.h"
#include "Host/Commands/Version.h"

#include "ILiveLinkSource.h"
#include "StandIn/TextConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace JsonLines
{
	namespace
	{
		template <typename T>
		void AppendReal(std::string& Out, T Value)
		{
			if (std::isnan(Value))
			{
				Out += "\"nan\"";
				return;
			}
			if (std::isinf(Value))
			{
				Out += Value > 0 ? "\"inf\"" : "\"-inf\"";
				return;
			}
			char Buffer[64];
			// Without a format, to_chars gives the shortest text that round-trips in T.
			char* End = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value).ptr;
			if (std::find_if(Buffer, End, [](char C) { return C == '.' || C == 'e'; }) != End)
			{
				Out.append(Buffer, End);
				return;
			}
			// Digits alone read as an integer. Up to 2^53 every reader gets the same number that way;
			// beyond, some refuse the text and others make a big integer of it (1e20 would print as
			// 100000002004087734272), so the exponent form is used. Negative zero needs a fraction
			// to stay negative.
			if (Value == 0)
			{
				Out += std::signbit(Value) ? "-0.0" : "0";
				return;
			}
			if (std::fabs(static_cast<double>(Value)) < 9007199254740992.0)
			{
				Out.append(Buffer, End);
				return;
			}
			End = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value, std::chars_format::scientific).ptr;
			Out.append(Buffer, End);
		}

		void AppendInt(std::string& Out, int64 Value) { Out += std::to_string(Value); }
		void AppendBool(std::string& Out, bool bValue) { Out += bValue ? "true" : "false"; }

		void AppendKey(std::string& Out, bool& bFirst, const char* Key)
		{
			if (!bFirst) { Out += ','; }
			bFirst = false;
			Out += '"';
			Out += Key;
			Out += "\":";
		}

		void AppendFloatArray(std::string& Out, const TArray<float>& Values)
		{
			Out += '[';
			for (int32 I = 0; I < Values.Num(); ++I)
			{
				if (I) { Out += ','; }
				AppendFloat(Out, Values[I]);
			}
			Out += ']';
		}

		void AppendVector(std::string& Out, std::initializer_list<double> Components)
		{
			Out += '[';
			bool bFirst = true;
			for (double C : Components)
			{
				if (!bFirst) { Out += ','; }
				bFirst = false;
				AppendDouble(Out, C);
			}
			Out += ']';
		}

		void AppendNames(std::string& Out, const TArray<FName>& Names)
		{
			Out += '[';
			for (int32 I = 0; I < Names.Num(); ++I)
			{
				if (I) { Out += ','; }
				AppendString(Out, Names[I].ToString());
			}
			Out += ']';
		}

		void AppendStaticData(std::string& Out, const FLiveLinkStaticDataStruct& Data)
		{
			const FLiveLinkBaseStaticData* Base = Data.GetBaseData();
			if (!Base)
			{
				Out += "null";
				return;
			}
			bool bFirst = true;
			Out += '{';
			AppendKey(Out, bFirst, "PropertyNames");
			AppendNames(Out, Base->PropertyNames);
			if (const auto* Transform = Data.Cast<FLiveLinkTransformStaticData>())
			{
				AppendKey(Out, bFirst, "bIsLocationSupported");
				AppendBool(Out, Transform->bIsLocationSupported);
				AppendKey(Out, bFirst, "bIsRotationSupported");
				AppendBool(Out, Transform->bIsRotationSupported);
				AppendKey(Out, bFirst, "bIsScaleSupported");
				AppendBool(Out, Transform->bIsScaleSupported);
			}
			if (const auto* Camera = Data.Cast<FLiveLinkCameraStaticData>())
			{
				AppendKey(Out, bFirst, "bIsFieldOfViewSupported");
				AppendBool(Out, Camera->bIsFieldOfViewSupported);
				AppendKey(Out, bFirst, "bIsAspectRatioSupported");
				AppendBool(Out, Camera->bIsAspectRatioSupported);
				AppendKey(Out, bFirst, "bIsFocalLengthSupported");
				AppendBool(Out, Camera->bIsFocalLengthSupported);
				AppendKey(Out, bFirst, "bIsProjectionModeSupported");
				AppendBool(Out, Camera->bIsProjectionModeSupported);
				AppendKey(Out, bFirst, "FilmBackWidth");
				AppendFloat(Out, Camera->FilmBackWidth);
				AppendKey(Out, bFirst, "FilmBackHeight");
				AppendFloat(Out, Camera->FilmBackHeight);
				AppendKey(Out, bFirst, "bIsApertureSupported");
				AppendBool(Out, Camera->bIsApertureSupported);
				AppendKey(Out, bFirst, "bIsFocusDistanceSupported");
				AppendBool(Out, Camera->bIsFocusDistanceSupported);
			}
			if (const auto* Lens = Data.Cast<FLiveLinkLensStaticData>())
			{
				AppendKey(Out, bFirst, "LensModel");
				AppendString(Out, Lens->LensModel.ToString());
			}
			Out += '}';
		}

		void AppendFrameData(std::string& Out, const FLiveLinkFrameDataStruct& Data, const FLiveLinkBaseStaticData* NamesFrom)
		{
			const FLiveLinkBaseFrameData* Base = Data.GetBaseData();
			if (!Base)
			{
				Out += "null";
				return;
			}
			bool bFirst = true;
			Out += '{';
			const FQualifiedFrameTime& Scene = Base->MetaData.SceneTime;
			AppendKey(Out, bFirst, "SceneTime");
			Out += "{\"Frame\":";
			AppendInt(Out, Scene.Time.FrameNumber.Value);
			Out += ",\"SubFrame\":";
			AppendFloat(Out, Scene.Time.GetSubFrame());
			Out += ",\"Rate\":[";
			AppendInt(Out, Scene.Rate.Numerator);
			Out += ',';
			AppendInt(Out, Scene.Rate.Denominator);
			Out += "]}";
			if (NamesFrom)
			{
				AppendKey(Out, bFirst, "PropertyNames");
				AppendNames(Out, NamesFrom->PropertyNames);
			}
			AppendKey(Out, bFirst, "PropertyValues");
			AppendFloatArray(Out, Base->PropertyValues);
			AppendKey(Out, bFirst, "WorldTime");
			AppendDouble(Out, Base->WorldTime.GetSourceTime());
			if (const auto* Transform = Data.Cast<FLiveLinkTransformFrameData>())
			{
				const FTransform& T = Transform->Transform;
				AppendKey(Out, bFirst, "Transform");
				Out += "{\"Translation\":";
				AppendVector(Out, {T.Translation.X, T.Translation.Y, T.Translation.Z});
				Out += ",\"Rotation\":";
				AppendVector(Out, {T.Rotation.X, T.Rotation.Y, T.Rotation.Z, T.Rotation.W});
				Out += ",\"Scale\":";
				AppendVector(Out, {T.Scale3D.X, T.Scale3D.Y, T.Scale3D.Z});
				Out += '}';
			}
			if (const auto* Camera = Data.Cast<FLiveLinkCameraFrameData>())
			{
				AppendKey(Out, bFirst, "FieldOfView");
				AppendFloat(Out, Camera->FieldOfView);
				AppendKey(Out, bFirst, "AspectRatio");
				AppendFloat(Out, Camera->AspectRatio);
				AppendKey(Out, bFirst, "FocalLength");
				AppendFloat(Out, Camera->FocalLength);
				AppendKey(Out, bFirst, "Aperture");
				AppendFloat(Out, Camera->Aperture);
				AppendKey(Out, bFirst, "FocusDistance");
				AppendFloat(Out, Camera->FocusDistance);
				AppendKey(Out, bFirst, "ProjectionMode");
				switch (Camera->ProjectionMode)
				{
				case ELiveLinkCameraProjectionMode::Perspective: Out += "\"Perspective\""; break;
				case ELiveLinkCameraProjectionMode::Orthographic: Out += "\"Orthographic\""; break;
				default: AppendInt(Out, static_cast<int>(Camera->ProjectionMode)); break; // not a known mode: show what is there
				}
			}
			if (const auto* Lens = Data.Cast<FLiveLinkLensFrameData>())
			{
				AppendKey(Out, bFirst, "DistortionParameters");
				AppendFloatArray(Out, Lens->DistortionParameters);
				AppendKey(Out, bFirst, "FxFy");
				AppendVector(Out, {Lens->FxFy.X, Lens->FxFy.Y});
				AppendKey(Out, bFirst, "PrincipalPoint");
				AppendVector(Out, {Lens->PrincipalPoint.X, Lens->PrincipalPoint.Y});
			}
			Out += '}';
		}
	}

	void AppendFloat(std::string& Out, float Value) { AppendReal(Out, Value); }
	void AppendDouble(std::string& Out, double Value) { AppendReal(Out, Value); }

	void AppendString(std::string& Out, const FString& Text)
	{
		// ToUtf8 already turns a lone surrogate into U+FFFD, so the output is always valid UTF-8.
		const std::string Utf8 = StandInText::ToUtf8(Text);
		const auto Escape = [&Out](unsigned Unit) {
			char Escaped[16];
			std::snprintf(Escaped, sizeof(Escaped), "\\u%04x", Unit);
			Out += Escaped;
		};
		Out += '"';
		for (std::size_t I = 0; I < Utf8.size();)
		{
			const auto Byte = static_cast<unsigned char>(Utf8[I]);
			if (Byte < 0x80)
			{
				if (Byte < 0x20 || Byte == 0x7F) { Escape(Byte); }
				else if (Byte == '"') { Out += "\\\""; }
				else if (Byte == '\\') { Out += "\\\\"; }
				else { Out += static_cast<char>(Byte); }
				++I;
				continue;
			}
			// A whole UTF-8 sequence (the text is valid): its code point decides.
			const std::size_t Length = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : 2;
			char32_t Code = Byte & (Length == 2 ? 0x1F : Length == 3 ? 0x0F : 0x07);
			for (std::size_t K = 1; K < Length && I + K < Utf8.size(); ++K) { Code = (Code << 6) | (static_cast<unsigned char>(Utf8[I + K]) & 0x3F); }
			// The C1 controls, which a terminal obeys as well, and the characters that hide or
			// reorder text: escaped, which keeps the value and the line readable.
			if ((Code >= 0x80 && Code < 0xA0) || IsFormatCharacter(Code))
			{
				if (Code < 0x10000) { Escape(static_cast<unsigned>(Code)); }
				else
				{
					Escape(0xD800 + ((Code - 0x10000) >> 10));
					Escape(0xDC00 + ((Code - 0x10000) & 0x3FF));
				}
			}
			else { Out.append(Utf8, I, Length); }
			I += Length;
		}
		Out += '"';
	}

	std::string FormatWallClock(std::chrono::system_clock::time_point Time)
	{
		using namespace std::chrono;
		const auto Micros = duration_cast<microseconds>(Time.time_since_epoch()).count();
		const std::time_t Seconds = static_cast<std::time_t>(Micros / 1000000 - (Micros % 1000000 < 0 ? 1 : 0));
		const long long Fraction = ((Micros % 1000000) + 1000000) % 1000000;
		std::tm Parts{};
		gmtime_r(&Seconds, &Parts);
		char Buffer[64];
		std::snprintf(Buffer, sizeof(Buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", Parts.tm_year + 1900, Parts.tm_mon + 1, Parts.tm_mday, Parts.tm_hour,
			Parts.tm_min, Parts.tm_sec, Fraction);
		return Buffer;
	}

	std::string PushEventLine(const FLiveLinkPushEvent& Event, const FFrameLineOptions& Options)
	{
		std::string Out;
		Out.reserve(512);
		const FLiveLinkSubjectRecord& Subject = Event.Subject;
		if (Event.Kind == FLiveLinkPushEvent::EKind::StaticData)
		{
			Out += "{\"event\":\"static\",\"subject\":";
			AppendString(Out, Subject.Key.SubjectName.ToString());
			Out += ",\"role\":";
			if (Subject.Role) { AppendString(Out, StandInText::FromUtf8(Subject.Role->GetName())); }
			else { Out += "null"; }
			Out += ",\"data\":";
			if (Event.StaticData) { AppendStaticData(Out, *Event.StaticData); }
			else { Out += "null"; }
		}
		else
		{
			Out += "{\"event\":\"frame\",\"subject\":";
			AppendString(Out, Subject.Key.SubjectName.ToString());
			Out += ",\"arrival\":";
			if (Options.Arrival) { AppendString(Out, StandInText::FromUtf8(FormatWallClock(*Options.Arrival))); }
			else { Out += "null"; }
			Out += ",\"timecode\":";
			const FLiveLinkBaseFrameData* Base = Event.FrameData ? Event.FrameData->GetBaseData() : nullptr;
			if (Base) { AppendString(Out, StandInText::FromUtf8(FormatTimecode(Base->MetaData.SceneTime))); }
			else { Out += "null"; }
			Out += ",\"data\":";
			const FLiveLinkBaseStaticData* Names = Options.bPropertyNames ? Subject.StaticData.GetBaseData() : nullptr;
			static const FLiveLinkBaseStaticData NoStaticData;
			// Asked for names but none came yet: an empty list says so.
			if (Options.bPropertyNames && !Names) { Names = &NoStaticData; }
			if (Event.FrameData) { AppendFrameData(Out, *Event.FrameData, Names); }
			else { Out += "null"; }
		}
		Out += '}';
		return Out;
	}

	std::string SourceLine(const ILiveLinkSource& Source, const FString& ConnectionString)
	{
		std::string Out = "{\"event\":\"source\",\"type\":";
		AppendString(Out, Source.GetSourceType().ToString());
		Out += ",\"machine\":";
		AppendString(Out, Source.GetSourceMachineName().ToString());
		Out += ",\"status\":";
		AppendString(Out, Source.GetSourceStatus().ToString());
		Out += ",\"connection\":";
		AppendString(Out, ConnectionString);
		Out += ",\"version\":\"";
		Out += ProgramVersion();
		Out += "\"}";
		return Out;
	}
}
