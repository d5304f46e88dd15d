/*
 * Serialises one FOpenTrackIOSample as JSON text or as CBOR from a single walk. WriteSample makes
 * object, array, key and value calls on an ISampleWriter in a fixed key order. FJsonWriter appends
 * text and places commas using two flags. FCborWriter builds libcbor items on a stack of open
 * containers and serialises the finished root. Optional parts are written only when set, and a
 * section whose parts are all unset is left out whole.
 */
#include "Host/Gateway/OpenTrackIOSample.h"

#include "Host/Output/JsonLines.h"
#include "Host/Output/SafeText.h"

#include <cbor.h>

#include <memory>
#include <string_view>

namespace
{
	// One walk over the sample for both encodings: each writer turns the same calls into its form.
	class ISampleWriter
	{
	public:
		virtual ~ISampleWriter() = default;
		virtual void BeginObject() = 0;
		virtual void EndObject() = 0;
		virtual void BeginArray() = 0;
		virtual void EndArray() = 0;
		virtual void Key(std::string_view Name) = 0;
		virtual void Real(double Value) = 0;
		virtual void Integer(int64 Value) = 0;
		virtual void Text(std::string_view Value) = 0;
		virtual void Bool(bool bValue) = 0;
	};

	class FJsonWriter final : public ISampleWriter
	{
	public:
		// The JSON text so far; OpenTrackIOJson moves it out when the walk ends.
		std::string Out;

		void BeginObject() override { Open('{'); }
		void EndObject() override { Close('}'); }
		void BeginArray() override { Open('['); }
		void EndArray() override { Close(']'); }
		void Key(std::string_view Name) override
		{
			Separate();
			Out += '"';
			Out += Name; // our own keys: plain ASCII
			Out += "\":";
			bAfterKey = true;
		}
		void Real(double Value) override
		{
			Separate();
			JsonLines::AppendDouble(Out, Value);
		}
		void Integer(int64 Value) override
		{
			Separate();
			Out += std::to_string(Value);
		}
		void Text(std::string_view Value) override
		{
			Separate();
			AppendJsonString(Out, Value);
		}
		void Bool(bool bValue) override
		{
			Separate();
			Out += bValue ? "true" : "false";
		}

	private:
		void Open(char C)
		{
			Separate();
			Out += C;
			// The next element written is the first inside this container, so it gets no comma.
			bFirst = true;
		}
		void Close(char C)
		{
			Out += C;
			// The container just closed is itself an element of its parent, so the parent's next
			// element needs a comma.
			bFirst = false;
		}
		// A comma before every element but the first of its container, and none after a key.
		void Separate()
		{
			// Example: for {"a":1,"b":[2,3]}, the comma before "b" comes from bFirst being false
			// after 1, and no comma follows either colon because bAfterKey is set.
			if (bAfterKey) { bAfterKey = false; }
			else if (!bFirst) { Out += ','; }
			bFirst = false;
		}
		bool bFirst = true;
		bool bAfterKey = false;
	};

	// libcbor items, built as the walk goes and serialised at the end.
	class FCborWriter final : public ISampleWriter
	{
	public:
		~FCborWriter() override
		{
			if (Root) { cbor_decref(&Root); }
			for (FLevel& Level : Stack)
			{
				if (Level.Item) { cbor_decref(&Level.Item); }
				if (Level.PendingKey) { cbor_decref(&Level.PendingKey); }
			}
		}
		// Indefinite-length containers take items one at a time, so a container's size need not be
		// known when it opens.
		void BeginObject() override { Stack.push_back({cbor_new_indefinite_map(), nullptr, true}); }
		void EndObject() override { Finish(); }
		void BeginArray() override { Stack.push_back({cbor_new_indefinite_array(), nullptr, false}); }
		void EndArray() override { Finish(); }
		// The key waits on the open map until its value arrives; Place then pairs the two.
		void Key(std::string_view Name) override { Stack.back().PendingKey = cbor_build_stringn(Name.data(), Name.size()); }
		void Real(double Value) override { Place(cbor_build_float8(Value)); }
		void Integer(int64 Value) override
		{
			// A CBOR negative integer carries n for the value -1-n, so n is -(Value+1). For
			// example, -5 gives 4, and the lowest int64 gives the largest int64 without
			// overflowing.
			cbor_item_t* Item = Value >= 0 ? cbor_build_uint64(static_cast<uint64_t>(Value)) : cbor_build_negint64(static_cast<uint64_t>(-(Value + 1)));
			Place(Item);
		}
		void Text(std::string_view Value) override { Place(cbor_build_stringn(Value.data(), Value.size())); }
		void Bool(bool bValue) override { Place(cbor_build_bool(bValue)); }

		std::vector<uint8> Bytes() const
		{
			// With no finished root, as when the walk never closed its top object, there are no
			// bytes.
			if (!Root) { return {}; }
			unsigned char* Buffer = nullptr;
			std::size_t Capacity = 0;
			// libcbor allocates the buffer; only its first Length bytes hold the encoding, and the
			// buffer is freed once they are copied.
			const std::size_t Length = cbor_serialize_alloc(Root, &Buffer, &Capacity);
			std::vector<uint8> Out(Buffer, Buffer + Length);
			free(Buffer);
			return Out;
		}

	private:
		struct FLevel
		{
			cbor_item_t* Item = nullptr;
			cbor_item_t* PendingKey = nullptr;
			bool bMap = false;
		};
		void Finish()
		{
			// Popping before placing makes the finished container go into its parent, or become
			// Root when it was the outermost one.
			FLevel Level = Stack.back();
			Stack.pop_back();
			Place(Level.Item);
		}
		// Hands Item over to its container (or makes it the root); the container keeps its own reference.
		void Place(cbor_item_t* Item)
		{
			if (Stack.empty())
			{
				Root = Item;
				return;
			}
			FLevel& Level = Stack.back();
			if (Level.bMap)
			{
				// cbor_move leaves the container as the item's owner, so the destructor frees only
				// Root and whatever is still on the stack.
				cbor_map_add(Level.Item, cbor_pair{cbor_move(Level.PendingKey), cbor_move(Item)});
				Level.PendingKey = nullptr;
			}
			else { cbor_array_push(Level.Item, cbor_move(Item)); }
		}
		std::vector<FLevel> Stack;
		cbor_item_t* Root = nullptr;
	};

	// Writes the key followed by a {num, denom} object, the form used for the timecode's frame
	// rate.
	void WriteRational(ISampleWriter& W, std::string_view Name, int64 Numerator, int64 Denominator)
	{
		W.Key(Name);
		W.BeginObject();
		W.Key("num");
		W.Integer(Numerator);
		W.Key("denom");
		W.Integer(Denominator);
		W.EndObject();
	}

	void WriteSample(ISampleWriter& W, const FOpenTrackIOSample& S)
	{
		W.BeginObject();
		// The static block needs bStatic and at least one camera field, so an empty camera object
		// is never sent.
		if (S.bStatic && (S.CameraLabel || S.SensorSizeMm || S.Resolution || S.IsoSpeed))
		{
			W.Key("static");
			W.BeginObject();
			W.Key("camera");
			W.BeginObject();
			if (S.SensorSizeMm)
			{
				W.Key("activeSensorPhysicalDimensions");
				W.BeginObject();
				W.Key("height");
				W.Real(S.SensorSizeMm->Height);
				W.Key("width");
				W.Real(S.SensorSizeMm->Width);
				W.EndObject();
			}
			if (S.Resolution)
			{
				W.Key("activeSensorResolution");
				W.BeginObject();
				W.Key("height");
				W.Integer(S.Resolution->Height);
				W.Key("width");
				W.Integer(S.Resolution->Width);
				W.EndObject();
			}
			if (S.CameraLabel)
			{
				W.Key("label");
				W.Text(*S.CameraLabel);
			}
			if (S.IsoSpeed)
			{
				W.Key("isoSpeed");
				W.Integer(*S.IsoSpeed);
			}
			W.EndObject();
			W.EndObject();
		}
		if (S.Timecode)
		{
			const FOpenTrackIOSample::FTimecode& T = *S.Timecode;
			W.Key("timing");
			W.BeginObject();
			W.Key("timecode");
			W.BeginObject();
			W.Key("hours");
			W.Integer(T.Hours);
			W.Key("minutes");
			W.Integer(T.Minutes);
			W.Key("seconds");
			W.Integer(T.Seconds);
			W.Key("frames");
			W.Integer(T.Frames);
			WriteRational(W, "frameRate", T.RateNumerator, T.RateDenominator);
			W.Key("dropFrame");
			W.Bool(T.bDropFrame);
			W.EndObject();
			W.EndObject();
		}
		// As with static, the lens object is written only when at least one of its members is set.
		if (S.FocusDistanceM || S.FStop || S.PinholeFocalLengthMm || S.ProjectionOffsetMm || S.Distortion)
		{
			W.Key("lens");
			W.BeginObject();
			if (S.Distortion)
			{
				W.Key("distortion");
				// Distortion goes out as an array holding a single model object.
				W.BeginArray();
				W.BeginObject();
				W.Key("model");
				W.Text(S.Distortion->Model);
				W.Key("radial");
				W.BeginArray();
				for (double Value : S.Distortion->Radial) { W.Real(Value); }
				W.EndArray();
				// An empty tangential list is left out rather than written as [].
				if (!S.Distortion->Tangential.empty())
				{
					W.Key("tangential");
					W.BeginArray();
					for (double Value : S.Distortion->Tangential) { W.Real(Value); }
					W.EndArray();
				}
				W.EndObject();
				W.EndArray();
			}
			if (S.FStop)
			{
				W.Key("fStop");
				W.Real(*S.FStop);
			}
			if (S.PinholeFocalLengthMm)
			{
				W.Key("pinholeFocalLength");
				W.Real(*S.PinholeFocalLengthMm);
			}
			if (S.FocusDistanceM)
			{
				W.Key("focusDistance");
				W.Real(*S.FocusDistanceM);
			}
			if (S.ProjectionOffsetMm)
			{
				W.Key("projectionOffset");
				W.BeginObject();
				W.Key("x");
				W.Real(S.ProjectionOffsetMm->X);
				W.Key("y");
				W.Real(S.ProjectionOffsetMm->Y);
				W.EndObject();
			}
			W.EndObject();
		}
		// The protocol, sampleId, sourceId and sourceNumber are written for every sample, with no
		// condition.
		W.Key("protocol");
		W.BeginObject();
		W.Key("name");
		W.Text("OpenTrackIO");
		W.Key("version");
		W.BeginArray();
		// Example: ProtocolVersion {0, 9, 3} writes [0,9,3].
		for (int Part : FOpenTrackIOSample::ProtocolVersion) { W.Integer(Part); }
		W.EndArray();
		W.EndObject();
		W.Key("sampleId");
		W.Text(S.SampleId);
		W.Key("sourceId");
		W.Text(S.SourceId);
		W.Key("sourceNumber");
		W.Integer(S.SourceNumber);
		if (S.Transform)
		{
			const FOpenTrackIOSample::FTransform& T = *S.Transform;
			W.Key("transforms");
			// The pose goes out as a transforms array with one element.
			W.BeginArray();
			W.BeginObject();
			W.Key("translation");
			W.BeginObject();
			W.Key("x");
			W.Real(T.X);
			W.Key("y");
			W.Real(T.Y);
			W.Key("z");
			W.Real(T.Z);
			W.EndObject();
			W.Key("rotation");
			W.BeginObject();
			W.Key("pan");
			W.Real(T.Pan);
			W.Key("tilt");
			W.Real(T.Tilt);
			W.Key("roll");
			W.Real(T.Roll);
			W.EndObject();
			W.EndObject();
			W.EndArray();
		}
		W.EndObject();
	}
}

std::string OpenTrackIOJson(const FOpenTrackIOSample& Sample)
{
	FJsonWriter Writer;
	// This is only a starting capacity; a longer sample just grows the string.
	Writer.Out.reserve(768);
	WriteSample(Writer, Sample);
	return std::move(Writer.Out);
}

std::vector<uint8> OpenTrackIOCbor(const FOpenTrackIOSample& Sample)
{
	FCborWriter Writer;
	WriteSample(Writer, Sample);
	// Bytes is read after WriteSample has closed the top object, which sets Root.
	return Writer.Bytes();
}
