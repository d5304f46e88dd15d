#pragma once
// The JSON datagram: one object whose sections are objects of named members. Each section's
// members are listed in the order senders write them, the subject's name first; a slot enum
// and the list of keys go together, so a member is added in both, next to each other.

#include <array>
#include <cstddef>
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

namespace EncoderField
{
	enum : std::size_t
	{
		CameraName,
		FocalLengthMapped,
		IrisMapped,
		FocusMapped,
		FrameRate,
		Timecode,
		Count
	};
}
inline constexpr std::array<std::string_view, EncoderField::Count> EncoderFields = {
	"cameraName", "focalLengthMapped", "irisMapped", "focusMapped", "frameRate", "timecode"};

namespace DistortionField
{
	enum : std::size_t
	{
		CameraName,
		FxFy,
		PrincipalPoint,
		DistortionParameters,
		FocalLengthMapped,
		IrisMapped,
		FocusMapped,
		FrameRate,
		Timecode,
		Count
	};
}
inline constexpr std::array<std::string_view, DistortionField::Count> DistortionFields = {
	"cameraName", "fXfY", "principalPoint", "distortionParameters", "focalLengthMapped", "irisMapped", "focusMapped", "frameRate", "timecode"};

// The camera settings (white balance to shutter) are the settings subject's properties: static
// names and frame values alike.
namespace TransformField
{
	enum : std::size_t
	{
		CameraName,
		Position,
		Orientation,
		WhiteBalance,
		Tint,
		ISO,
		Shutter,
		FrameRate,
		Timecode,
		Count
	};
}
inline constexpr std::array<std::string_view, TransformField::Count> TransformFields = {
	"cameraName", "position", "orientation", "whiteBalance", "tint", "ISO", "shutter", "frameRate", "timecode"};
inline constexpr std::size_t CameraSettingsFirst = TransformField::WhiteBalance;
inline constexpr std::size_t CameraSettingsCount = 4;
static_assert(CameraSettingsFirst + CameraSettingsCount == TransformField::FrameRate);

// The buttons to the touchpad are the controller subject's properties.
namespace ControllerField
{
	enum : std::size_t
	{
		ControllerName,
		Button1,
		Button2,
		Button3,
		Trigger,
		TouchpadPressed,
		TouchpadX,
		TouchpadY,
		FrameRate,
		Timecode,
		Count
	};
}
inline constexpr std::array<std::string_view, ControllerField::Count> ControllerFields = {
	"controllerName", "button1", "button2", "button3", "trigger", "touchpadPressed", "touchpadX", "touchpadY", "frameRate", "timecode"};
inline constexpr std::size_t ControllerPropertiesFirst = ControllerField::Button1;
inline constexpr std::size_t ControllerPropertiesCount = 7;
static_assert(ControllerPropertiesFirst + ControllerPropertiesCount == ControllerField::FrameRate);

// Members senders write that have no effect on what is published, so the decoder never reads them.
namespace UnreadField
{
	inline constexpr std::string_view FocalLengthRaw = "focalLengthRaw";
	inline constexpr std::string_view IrisRaw = "irisRaw";
	inline constexpr std::string_view FocusRaw = "focusRaw";
	inline constexpr std::string_view DropFrame = "dropFrame";
}
