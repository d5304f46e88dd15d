#pragma once
// Datagrams of both wire formats with known contents, shared by the tests that run the program;
// they lie in the project's Samples folder.

#include "SampleFile.h"

#include <string>

namespace SampleDatagrams
{
	// A lens record of 41 fields: subject "Lens A", focus field 2500, aperture 2.8, focal length 35,
	// K1 0.1, K2 -0.2, K3 0.3, Cx 0.51, Cy 0.49, timecode 10:00:00:00 at 25.
	inline std::string LensRecord() { return LoadSampleFile("lens_record_lens_a.txt"); }

	// All four sections: camera "A" and controller "Pad".
	inline const std::string AllSections = LoadSampleFile("all_sections_camera_a.json");
}
