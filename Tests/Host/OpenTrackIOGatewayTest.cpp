// The gateway's own pieces: the OTrk packet and its checksum against the protocol page's
// reference code, segmentation and reassembly with every fault a consumer names, the rotation
// convention, and the identifiers.

#include "Host/Gateway/OtrkPacket.h"
#include "Host/Gateway/OpenTrackIOSample.h"
#include "Host/Gateway/SampleCheck.h"
#include "Host/Gateway/SampleMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>
#include <random>
#include <regex>

namespace
{
	// The protocol page's reference code, as printed there.
	uint16_t fletcher(const uint8_t* data, uint16_t len)
	{
		if (!data) return 0;
		uint8_t sum1 = 0;
		uint8_t sum2 = 0;
		while (len-- > 0)
		{
			sum1 += *data++;
			sum2 += sum1;
		}
		return ((uint16_t)sum2 << 8) | (uint16_t)sum1;
	}

	using FPackets = std::vector<std::vector<uint8>>;

	std::vector<uint8> Bytes(std::string_view Text) { return std::vector<uint8>(Text.begin(), Text.end()); }

	std::vector<uint8> Concatenated(const std::vector<std::vector<uint8>>& Packets)
	{
		std::vector<uint8> Out;
		for (const auto& Packet : Packets) { Out.insert(Out.end(), Packet.begin() + OtrkPacket::HeaderSize, Packet.end()); }
		return Out;
	}

	struct FQ
	{
		double X, Y, Z, W;
	};
	// Hamilton's product: B turns first, then A.
	FQ Times(const FQ& A, const FQ& B)
	{
		return {A.W * B.X + A.X * B.W + A.Y * B.Z - A.Z * B.Y, A.W * B.Y - A.X * B.Z + A.Y * B.W + A.Z * B.X, A.W * B.Z + A.X * B.Y - A.Y * B.X + A.Z * B.W,
			A.W * B.W - A.X * B.X - A.Y * B.Y - A.Z * B.Z};
	}

	uint64 Fault(const OtrkPacket::FReassembler& Reassembler, OtrkPacket::EFault Which) { return Reassembler.GetFaults()[static_cast<std::size_t>(Which)]; }
}

TEST(OtrkPacket, ChecksumIsThePageReferenceOverHeaderAndPayload)
{
	std::mt19937 Random(29);
	std::vector<std::vector<uint8>> Inputs = {{}, Bytes("abcde"), std::vector<uint8>(1000, 0xFF)};
	for (int Length : {1, 2, 255, 256, 4097})
	{
		std::vector<uint8>& Input = Inputs.emplace_back(static_cast<std::size_t>(Length));
		for (uint8& Byte : Input) { Byte = static_cast<uint8>(Random()); }
	}
	for (const std::vector<uint8>& Input : Inputs)
	{
		EXPECT_EQ(OtrkPacket::Fletcher16(Input), fletcher(Input.data(), static_cast<uint16_t>(Input.size()))) << Input.size();
		// Split anywhere, the two parts give the same sum.
		const std::size_t Half = Input.size() / 2;
		EXPECT_EQ(OtrkPacket::Fletcher16(std::span(Input).first(Half), std::span(Input).subspan(Half)), OtrkPacket::Fletcher16(Input));
	}

	uint16 Sequence = 0x1234;
	const std::vector<uint8> Payload = Bytes(R"({"sourceNumber":1})");
	const auto Packets = OtrkPacket::MakePackets(Payload, OtrkPacket::EEncoding::Json, Sequence);
	ASSERT_EQ(Packets.size(), 1u);
	const std::vector<uint8>& P = Packets[0];
	const std::vector<uint8> Header(P.begin(), P.begin() + 16);
	const std::vector<uint8> Expected = {'O', 'T', 'r', 'k', 0, 0x01, 0x12, 0x34, 0, 0, 0, 0, 0x80, static_cast<uint8>(Payload.size()), P[14], P[15]};
	EXPECT_EQ(Header, Expected);
	std::vector<uint8> Covered(P.begin(), P.begin() + 14);
	Covered.insert(Covered.end(), P.begin() + 16, P.end());
	EXPECT_EQ((P[14] << 8) | P[15], fletcher(Covered.data(), static_cast<uint16_t>(Covered.size())));
	EXPECT_EQ(Sequence, 0x1235);
}

TEST(OtrkPacket, SegmentsReassembleAcrossTheSequenceWrap)
{
	std::vector<uint8> Payload(100);
	std::iota(Payload.begin(), Payload.end(), uint8(0));
	uint16 Sequence = 0xFFFE;
	const auto Packets = OtrkPacket::MakePackets(Payload, OtrkPacket::EEncoding::Cbor, Sequence, 30);
	ASSERT_EQ(Packets.size(), 4u);
	for (std::size_t I = 0; I < Packets.size(); ++I)
	{
		OtrkPacket::EFault Fault{};
		const auto Header = OtrkPacket::ParseHeader(Packets[I], Fault);
		ASSERT_TRUE(Header);
		EXPECT_EQ(Header->Sequence, static_cast<uint16>(0xFFFE + I));
		EXPECT_EQ(Header->SegmentOffset, 30 * I);
		EXPECT_EQ(Header->bLastSegment, I == 3);
		EXPECT_EQ(Header->PayloadLength, I == 3 ? 10 : 30);
		EXPECT_EQ(Header->Encoding, 0x02);
	}
	EXPECT_EQ(Concatenated(Packets), Payload);

	OtrkPacket::FReassembler Reassembler;
	for (std::size_t I = 0; I < 3; ++I) { EXPECT_FALSE(Reassembler.Add(Packets[I])); }
	const auto Whole = Reassembler.Add(Packets[3]);
	ASSERT_TRUE(Whole);
	EXPECT_EQ(Whole->Bytes, Payload);
	EXPECT_EQ(Whole->Encoding, 0x02);
	EXPECT_EQ(std::accumulate(Reassembler.GetFaults().begin(), Reassembler.GetFaults().end(), uint64(0)), 0u);

	// A payload larger than a packet's 15-bit length is always segmented.
	const std::vector<uint8> Large(70000, 'x');
	const auto LargePackets = OtrkPacket::MakePackets(Large, OtrkPacket::EEncoding::Json, Sequence);
	ASSERT_EQ(LargePackets.size(), 3u);
	EXPECT_EQ(LargePackets[0].size(), OtrkPacket::HeaderSize + OtrkPacket::MaxSegmentPayload);
	EXPECT_EQ(Concatenated(LargePackets), Large);
}

TEST(OtrkPacket, TheConsumerNamesEachFaultAndKeepsGoing)
{
	uint16 Sequence = 100;
	const std::vector<uint8> Payload = Bytes("{\"sourceNumber\":1,\"pad\":\"0123456789\"}");
	const auto Whole = [&] { return OtrkPacket::MakePackets(Payload, OtrkPacket::EEncoding::Json, Sequence)[0]; };
	const auto Segmented = [&] { return OtrkPacket::MakePackets(Payload, OtrkPacket::EEncoding::Json, Sequence, 10); };

	struct FCase
	{
		const char* What;
		std::function<std::vector<std::vector<uint8>>()> Packets;
		OtrkPacket::EFault Fault;
		uint64 Times;
	};
	const FCase Cases[] = {
		{"short", [] { return std::vector<std::vector<uint8>>{Bytes("OTrk")}; }, OtrkPacket::EFault::Short, 1},
		{"identifier",
			[&] {
				auto P = Whole();
				P[0] = 'X';
				return FPackets{P};
			},
			OtrkPacket::EFault::Identifier, 1},
		{"checksum",
			[&] {
				auto P = Whole();
				P.back() ^= 1;
				return FPackets{P};
			},
			OtrkPacket::EFault::Checksum, 1},
		{"length",
			[&] {
				auto P = Whole();
				P.push_back(0);
				return FPackets{P};
			},
			OtrkPacket::EFault::Length, 1},
		{"encoding",
			[&] {
				// A vendor's encoding, with a checksum that is right for it.
				uint16 Own = Sequence++;
				auto P = OtrkPacket::MakePackets(Payload, OtrkPacket::EEncoding::Json, Own)[0];
				P[5] = 0x80;
				const uint16 Sum = OtrkPacket::Fletcher16(std::span(P).first(14), std::span(P).subspan(16));
				P[14] = static_cast<uint8>(Sum >> 8);
				P[15] = static_cast<uint8>(Sum);
				return FPackets{P};
			},
			OtrkPacket::EFault::Encoding, 1},
		{"duplicate",
			[&] {
				auto P = Whole();
				return FPackets{P, P};
			},
			OtrkPacket::EFault::Duplicate, 1},
		{"gap",
			[&] {
				auto A = Whole();
				Sequence += 3;
				return FPackets{A, Whole()};
			},
			OtrkPacket::EFault::SequenceGap, 3},
		{"late",
			[&] {
				auto A = Whole();
				auto B = Whole();
				return FPackets{B, A};
			},
			OtrkPacket::EFault::Late, 1},
		{"lost segment",
			[&] {
				auto S = Segmented();
				S.erase(S.begin() + 1);
				return S;
			},
			OtrkPacket::EFault::Incomplete, 1},
		{"segment from nowhere",
			[&] {
				auto S = Segmented();
				S.erase(S.begin());
				return S;
			},
			OtrkPacket::EFault::SegmentOffset, 1},
	};
	for (const FCase& Case : Cases)
	{
		OtrkPacket::FReassembler Reassembler;
		for (const auto& Packet : Case.Packets()) { Reassembler.Add(Packet); }
		// Each fault is counted once, under its own name only.
		for (std::size_t Other = 0; Other < OtrkPacket::FaultCount; ++Other)
		{
			const auto Which = static_cast<OtrkPacket::EFault>(Other);
			const uint64 Expected =
				Which == Case.Fault ? Case.Times : (Which == OtrkPacket::EFault::SequenceGap && Case.Fault == OtrkPacket::EFault::Incomplete ? 1 : 0);
			EXPECT_EQ(Fault(Reassembler, Which), Expected) << Case.What << ": " << OtrkPacket::FaultKey(Which);
		}
		// Whatever went wrong, the next good packet is taken.
		const auto Next = Reassembler.Add(Whole());
		ASSERT_TRUE(Next) << Case.What;
		EXPECT_EQ(Next->Bytes, Payload) << Case.What;
	}
}

TEST(OpenTrackIOMapping, SingleAxisRotationsFollowTheRightHandRuleAboutOpenTrackIOAxes)
{
	// Unreal's quaternions for +30 degrees of yaw (turn right), pitch (nose up) and roll (right
	// side down): about Z, about -Y and about -X in Unreal's left-handed axes.
	const double S = std::sin(15.0 * std::numbers::pi / 180.0);
	const double C = std::cos(15.0 * std::numbers::pi / 180.0);
	struct FCase
	{
		const char* What;
		double X, Y, Z, W;
		double Pan, Tilt, Roll;
	};
	const FCase Cases[] = {
		{"yaw right", 0, 0, S, C, -30, 0, 0},
		{"pitch up", 0, -S, 0, C, 0, 30, 0},
		{"roll right", -S, 0, 0, C, 0, 0, 30},
		{"none", 0, 0, 0, 1, 0, 0, 0},
		// Not of unit length: the same rotation.
		{"yaw right, scaled", 0, 0, 2 * S, 2 * C, -30, 0, 0},
	};
	for (const FCase& Case : Cases)
	{
		const FPanTiltRoll Angles = PanTiltRollFromUnreal(Case.X, Case.Y, Case.Z, Case.W);
		EXPECT_NEAR(Angles.Pan, Case.Pan, 1e-9) << Case.What;
		EXPECT_NEAR(Angles.Tilt, Case.Tilt, 1e-9) << Case.What;
		EXPECT_NEAR(Angles.Roll, Case.Roll, 1e-9) << Case.What;
	}
	// Yaw, then pitch, then roll compose as pan, then tilt, then roll.
	const double Half = 15.0 * std::numbers::pi / 180.0;
	const FQ Yaw{0, 0, std::sin(Half), std::cos(Half)};
	const FQ Pitch{0, -std::sin(Half / 3), 0, std::cos(Half / 3)};
	const FQ Roll{-std::sin(Half * 2), 0, 0, std::cos(Half * 2)};
	const FQ All = Times(Times(Yaw, Pitch), Roll);
	const FPanTiltRoll Angles = PanTiltRollFromUnreal(All.X, All.Y, All.Z, All.W);
	EXPECT_NEAR(Angles.Pan, -30, 1e-9);
	EXPECT_NEAR(Angles.Tilt, 10, 1e-9);
	EXPECT_NEAR(Angles.Roll, 60, 1e-9);
}

TEST(OpenTrackIOMapping, SourceIdsAreStableNameBasedUuidsAndSampleIdsAreNew)
{
	const std::regex Urn("^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
	const std::string A = StableSourceId("CamA", "236.12.12.12:60608");
	EXPECT_TRUE(std::regex_match(A, Urn)) << A;
	EXPECT_EQ(A[23], '5'); // version 5: SHA-1, name-based
	EXPECT_EQ(A, StableSourceId("CamA", "236.12.12.12:60608"));
	EXPECT_NE(A, StableSourceId("CamB", "236.12.12.12:60608"));
	EXPECT_NE(A, StableSourceId("CamA", "236.12.12.12:60609"));
	const std::string First = RandomSampleId();
	EXPECT_TRUE(std::regex_match(First, Urn)) << First;
	EXPECT_EQ(First[23], '4');
	EXPECT_NE(First, RandomSampleId());
}

TEST(OpenTrackIOMapping, TheConsumerNamesTheSchemaRulesASampleBreaks)
{
	simdjson::dom::parser Parser;
	const auto Check = [&](std::string_view Json) { return CheckJsonSample(std::span(reinterpret_cast<const uint8*>(Json.data()), Json.size()), Parser); };
	FOpenTrackIOSample Sample;
	Sample.SourceId = StableSourceId("CamA", "127.0.0.1:1");
	Sample.SampleId = RandomSampleId();
	Sample.bStatic = true;
	Sample.CameraLabel = "Cam\x7f\"A";
	Sample.FocusDistanceM = 1.5;
	Sample.Timecode = FOpenTrackIOSample::FTimecode{1, 2, 3, 4, 25, 1, false};
	Sample.Transform = FOpenTrackIOSample::FTransform{1, 2, 3, 4, 5, 6};
	const FSampleCheck Good = Check(OpenTrackIOJson(Sample));
	EXPECT_TRUE(Good.bParsed);
	EXPECT_TRUE(Good.Faults.empty()) << Good.Faults.front();
	// Controls reach the line only as escapes.
	EXPECT_NE(Good.Line.find(R"("label":"Cam\u007f\"A")"), std::string::npos) << Good.Line;
	// The CBOR form reads back to the same line.
	const std::vector<uint8> Cbor = OpenTrackIOCbor(Sample);
	EXPECT_EQ(CheckCborSample(Cbor, Parser).Line, Good.Line);

	struct FCase
	{
		std::string Json;
		std::vector<std::string> Faults;
	};
	const FCase Cases[] = {
		{R"({"lens":{"focusDistance":0,"fStop":-1}})", {"lens.focusDistance", "lens.fStop"}},
		{R"({"sourceNumber":201,"sampleId":"urn:uuid:nope"})", {"sampleId", "sourceNumber"}},
		{R"({"timing":{"timecode":{"hours":24,"minutes":0,"seconds":0,"frames":0,"frameRate":{"num":25,"denom":1}}}})", {"timing.timecode"}},
		{R"({"transforms":[]})", {"transforms"}},
		{R"({"static":{"camera":{"label":""}}})", {"static.camera.label"}},
	};
	for (const FCase& Case : Cases)
	{
		const FSampleCheck Result = Check(Case.Json);
		EXPECT_TRUE(Result.bParsed) << Case.Json;
		EXPECT_EQ(Result.Faults, Case.Faults) << Case.Json;
	}
	EXPECT_FALSE(Check("[1,2]").bParsed);
	EXPECT_FALSE(Check("{\"a\":").bParsed);
	const uint8 NotAMap[] = {0x01};
	EXPECT_FALSE(CheckCborSample(NotAMap, Parser).bParsed);
}
