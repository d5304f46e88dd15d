#pragma once
// The JSON datagram: one object whose sections are objects of named members. Each section is one
// table of {member key, what it fills}, listed in the order senders write them, the subject's
// name first. Adding a member is one row; the decoder reads every row by what it fills.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace RootField
{
	enum : std::size_t
	{
		Encoder,
		Distortion,
		CameraTransform,
		Controller,
		Count
	};
}
inline constexpr std::array<std::string_view, RootField::Count> RootFields = {"encoder_data", "distortion_data", "camera_transform_data", "controller_data"};

// What a member's value fills, whichever section it is in.
enum class EJsonMember : std::uint8_t
{
	SubjectName,          // the text the section's subjects are named after
	FrameRate,            // the rate the timecode counts frames at
	Timecode,             // "HH:MM:SS:FF", the frame's scene time
	FocalLength,          // the lens readings, mapped to millimetres, f-stops and centimetres
	Iris,                 //
	Focus,                //
	FxFy,                 // [x, y], the normalised focal length
	PrincipalPoint,       // [x, y], normalised
	DistortionParameters, // [k1, k2, ...], as many as sent
	Position,             // [x, y, z]
	Orientation,          // [x, y, z, w], a quaternion
	DropFrame,            // true or false; read as senders write it, but the rate alone decides
	Property,             // one of the section's subject properties; named by its key, in row order
};

struct FJsonMemberRow
{
	std::string_view Key;
	EJsonMember Fills;
};

inline constexpr std::array EncoderMembers = {
	FJsonMemberRow{"cameraName", EJsonMember::SubjectName},
	FJsonMemberRow{"focalLengthMapped", EJsonMember::FocalLength},
	FJsonMemberRow{"irisMapped", EJsonMember::Iris},
	FJsonMemberRow{"focusMapped", EJsonMember::Focus},
	FJsonMemberRow{"frameRate", EJsonMember::FrameRate},
	FJsonMemberRow{"timecode", EJsonMember::Timecode},
};

inline constexpr std::array DistortionMembers = {
	FJsonMemberRow{"cameraName", EJsonMember::SubjectName},
	FJsonMemberRow{"fXfY", EJsonMember::FxFy},
	FJsonMemberRow{"principalPoint", EJsonMember::PrincipalPoint},
	FJsonMemberRow{"distortionParameters", EJsonMember::DistortionParameters},
	FJsonMemberRow{"focalLengthMapped", EJsonMember::FocalLength},
	FJsonMemberRow{"irisMapped", EJsonMember::Iris},
	FJsonMemberRow{"focusMapped", EJsonMember::Focus},
	FJsonMemberRow{"frameRate", EJsonMember::FrameRate},
	FJsonMemberRow{"timecode", EJsonMember::Timecode},
};

// The camera settings are the properties of the transform's companion subject.
inline constexpr std::array TransformMembers = {
	FJsonMemberRow{"cameraName", EJsonMember::SubjectName},
	FJsonMemberRow{"position", EJsonMember::Position},
	FJsonMemberRow{"orientation", EJsonMember::Orientation},
	FJsonMemberRow{"whiteBalance", EJsonMember::Property},
	FJsonMemberRow{"tint", EJsonMember::Property},
	FJsonMemberRow{"ISO", EJsonMember::Property},
	FJsonMemberRow{"shutter", EJsonMember::Property},
	FJsonMemberRow{"dropFrame", EJsonMember::DropFrame},
	FJsonMemberRow{"frameRate", EJsonMember::FrameRate},
	FJsonMemberRow{"timecode", EJsonMember::Timecode},
};

inline constexpr std::array ControllerMembers = {
	FJsonMemberRow{"controllerName", EJsonMember::SubjectName},
	FJsonMemberRow{"button1", EJsonMember::Property},
	FJsonMemberRow{"button2", EJsonMember::Property},
	FJsonMemberRow{"button3", EJsonMember::Property},
	FJsonMemberRow{"trigger", EJsonMember::Property},
	FJsonMemberRow{"touchpadPressed", EJsonMember::Property},
	FJsonMemberRow{"touchpadX", EJsonMember::Property},
	FJsonMemberRow{"touchpadY", EJsonMember::Property},
	FJsonMemberRow{"frameRate", EJsonMember::FrameRate},
	FJsonMemberRow{"timecode", EJsonMember::Timecode},
};

// Members senders write that have no effect on what is published, so the decoder never reads them.
namespace UnreadField
{
	inline constexpr std::string_view FocalLengthRaw = "focalLengthRaw";
	inline constexpr std::string_view IrisRaw = "irisRaw";
	inline constexpr std::string_view FocusRaw = "focusRaw";
}

// ---- Reading the tables ----

// Checked when compiled where the language can insist on it (C++20); the module itself, built as
// C++17, never calls the two lookups that use it.
#if defined(__cpp_consteval)
#define VIRDA2_JSON_LAYOUT_CONSTEVAL consteval
#else
#define VIRDA2_JSON_LAYOUT_CONSTEVAL constexpr
#endif

template <std::size_t N>
constexpr std::array<std::string_view, N> MemberKeys(const std::array<FJsonMemberRow, N>& Members)
{
	std::array<std::string_view, N> Keys{};
	for (std::size_t I = 0; I < N; ++I) { Keys[I] = Members[I].Key; }
	return Keys;
}

// The key of the member that fills What (the first, for properties).
template <std::size_t N>
VIRDA2_JSON_LAYOUT_CONSTEVAL std::string_view MemberKey(const std::array<FJsonMemberRow, N>& Members, EJsonMember What)
{
	// Loops, not <algorithm>: its searches are constexpr only from C++20 on.
	for (const FJsonMemberRow& Row : Members)
	{
		if (Row.Fills == What) { return Row.Key; }
	}
	throw "the section has no such member";
}

// A property's key, checked against the section's table when compiled.
template <std::size_t N>
VIRDA2_JSON_LAYOUT_CONSTEVAL std::string_view PropertyKey(const std::array<FJsonMemberRow, N>& Members, std::string_view Key)
{
	for (const FJsonMemberRow& Row : Members)
	{
		if (Row.Key == Key && Row.Fills == EJsonMember::Property) { return Row.Key; }
	}
	throw "the section has no such property";
}

template <std::size_t N>
constexpr std::size_t PropertyCount(const std::array<FJsonMemberRow, N>& Members)
{
	std::size_t Count = 0;
	for (const FJsonMemberRow& Row : Members) { Count += Row.Fills == EJsonMember::Property ? 1 : 0; }
	return Count;
}

// The property keys in row order: the subject's property names.
template <std::size_t Count, std::size_t N>
constexpr std::array<std::string_view, Count> PropertyKeys(const std::array<FJsonMemberRow, N>& Members)
{
	std::array<std::string_view, Count> Keys{};
	std::size_t Next = 0;
	for (const FJsonMemberRow& Row : Members)
	{
		if (Row.Fills == EJsonMember::Property) { Keys[Next++] = Row.Key; }
	}
	return Keys;
}
