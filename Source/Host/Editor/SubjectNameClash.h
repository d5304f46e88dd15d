#pragma once
// Says when two sources publish a subject of the same name. The client keeps them apart (each
// is keyed by its source), but a camera bound by name in Unreal then follows whichever it was
// bound to: almost always two trackers sending one camera's name, or one sender heard twice.

#include "Misc/Guid.h"

#include <cstdint>

#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

class FEditorHost;

class FSubjectNameClash
{
public:
	explicit FSubjectNameClash(FEditorHost& InHost);
	~FSubjectNameClash();
	FSubjectNameClash(const FSubjectNameClash&) = delete;
	FSubjectNameClash& operator=(const FSubjectNameClash&) = delete;

private:
	FEditorHost& Host;
	int Listener = -1;
	int RemovalListener = -1;
	// The sources publishing each name (by its comparison index, as names compare): a push looks
	// up its own name, however many subjects there are.
	std::unordered_map<std::uint32_t, std::vector<FGuid>> SourcesByName;
	// Each name and pair of sources is said once.
	std::set<std::tuple<std::uint32_t, FGuid, FGuid>> Said; // the name by its comparison index
};
