#pragma once
// The graph screen: one subject's values over the last seconds as strip charts, and for a
// transform its path seen from above.

#include "Host/Views/TerminalKeys.h"

#include <chrono>
#include <cstddef>

class FEditorHost;
class FValueHistory;
struct FLiveLinkSubjectRecord;

class FGraphView
{
public:
	// Up/Down move SelectedSubject among SubjectCount subjects; +/- change the time span.
	EScreenKey HandleKey(int Key, std::size_t& SelectedSubject, std::size_t SubjectCount);
	void Draw(
		int Row, const FEditorHost& Host, const FLiveLinkSubjectRecord& Subject, const FValueHistory& History, std::chrono::steady_clock::time_point Now) const;

private:
	double GraphSeconds = 10.0;
};
