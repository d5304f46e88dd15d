#pragma once
// The last seconds of each subject's values, for the live view's sparklines and graphs: what a
// stage engineer watches move (focus, iris and zoom of a lens or camera, position and rotation
// of a transform, a controller's axes).

#include "StandIn/HostLiveLinkClient.h"

#include <array>
#include <chrono>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr std::size_t MaxPlottedSeries = 8;

// The clock samples are timed on: seconds of the steady clock.
inline double SteadySeconds(std::chrono::steady_clock::time_point Time) { return std::chrono::duration<double>(Time.time_since_epoch()).count(); }

struct FSeriesValues
{
	std::vector<std::string> Names; // UTF-8, from the frame's type or the subject's property names
	std::vector<std::string> Units; // beside each name; empty where the value has none we know
	std::array<double, MaxPlottedSeries> Values{};
	std::size_t Count = 0;
	bool bPath = false; // the first two are X and Y of a position, drawn from above as well
};

// The values of one frame worth plotting: focus, iris and zoom for cameras and lenses, and a
// lens's FxFy; X, Y, Z, yaw, pitch and roll (degrees) for transforms; the first property values
// for the rest.
FSeriesValues PlottedValues(const FLiveLinkFrameDataStruct& Frame, const FLiveLinkStaticDataStruct& Static);

class FValueHistory
{
public:
	struct FSample
	{
		double Time = 0.0; // seconds on the steady clock
		std::array<double, MaxPlottedSeries> Values{};
	};
	struct FSubject
	{
		std::vector<std::string> Names;
		std::vector<std::string> Units;
		bool bPath = false;
		std::deque<FSample> Samples;
	};

	explicit FValueHistory(double InKeepSeconds = 30.0, std::size_t InMaxSamples = 4096) : KeepSeconds(InKeepSeconds), MaxSamples(InMaxSamples) {}

	void Add(const FLiveLinkSubjectKey& Key, const FLiveLinkFrameDataStruct& Frame, const FLiveLinkStaticDataStruct& Static, double Now);
	const FSubject* Find(const FLiveLinkSubjectKey& Key) const;
	// Drops what a removed source's subjects left.
	void ForgetSource(const FGuid& Source);
	void ForgetSubject(const FLiveLinkSubjectKey& Key) { Subjects.erase(Key); }
	// Drops every sample older than the kept seconds, and subjects left without any, whether
	// or not their subject sends again: a silent subject's samples must not stay. Does the walk
	// over all subjects at most once a second.
	void Expire(double Now);
	std::size_t NumSubjects() const { return Subjects.size(); }

	// Series Index from From to To in Cells equal stretches of time: the latest value of each,
	// NaN for a stretch without samples.
	static std::vector<double> Bucketed(const FSubject& Subject, std::size_t Index, double From, double To, int Cells);

private:
	double KeepSeconds;
	std::size_t MaxSamples;
	std::unordered_map<FLiveLinkSubjectKey, FSubject> Subjects;
	double LastExpired = -1e300;
};
