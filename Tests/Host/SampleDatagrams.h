#pragma once
// Datagrams of both wire formats with known contents, shared by the tests that run the program.

#include <string>

namespace SampleDatagrams
{
	// A lens record of 41 fields: subject "Lens A", focus field 2500, aperture 2.8, focal length 35,
	// K1 0.1, K2 -0.2, K3 0.3, Cx 0.51, Cy 0.49, timecode 10:00:00:00 at 25.
	inline std::string LensRecord()
	{
		std::string Record = "\xF3,Lens A,2500,2.8,35";
		for (int I = 0; I < 29; ++I)
		{
			const char* Value = I == 19 ? "0.1" : I == 20 ? "-0.2" : I == 23 ? "0.3" : I == 27 ? "0.51" : I == 28 ? "0.49" : "1";
			Record += std::string(",") + Value;
		}
		return Record + ",10:00:00:00,0,25,a,b,c,d";
	}

	inline const std::string AllSections = R"({
		"encoder_data": {"cameraName": "A", "focalLengthMapped": 35, "irisMapped": 2.8, "focusMapped": 120, "frameRate": 25, "timecode": "10:00:00:00"},
		"distortion_data": {"cameraName": "A", "fXfY": [1.25, 2.5], "principalPoint": [0.5, 0.25], "distortionParameters": [0.1, 0.2, 0.3, 0.4, 0.5],
			"focalLengthMapped": 35, "irisMapped": 4, "focusMapped": 300, "frameRate": 29.97, "timecode": "00:01:00:02"},
		"camera_transform_data": {"cameraName": "A", "position": [1, 2, 3], "orientation": [0, 0, 0.6, 0.8], "whiteBalance": 5600, "tint": -3,
			"ISO": 800, "shutter": 180, "frameRate": 25, "timecode": "10:00:00:01"},
		"controller_data": {"controllerName": "Pad", "button1": 0, "button2": 1, "button3": 0, "trigger": 0.75, "touchpadPressed": 1,
			"touchpadX": 0.25, "touchpadY": -0.5, "frameRate": 25, "timecode": "10:00:00:02"}
	})";
}
