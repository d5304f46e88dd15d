#pragma once
// What keeps a source's memory bounded whatever names a sender invents: a subject's name can be
// no longer than a name can be, and a source knows at most MaxSubjects subjects. When every place
// is taken, a new subject takes the place of the one silent longest, provided that one has been
// silent for more than ReplaceableAfterSeconds; so a stranger's burst of invented names cannot
// lock a real camera out for good, while a table of live subjects is never disturbed. Refusals are
// counted by the decoder and logged once per source.

#include "Containers/Array.h"
#include "Containers/Set.h"
#include "Containers/UnrealString.h"

#include <list>
#include <unordered_map>

// The longest subject name there can be: an FName holds NAME_SIZE characters with its terminating zero.
constexpr int32 MaxSubjectNameLength = NAME_SIZE - 1;

class FSubjectAdmission
{
public:
	static constexpr int32 MaxSubjects = 4096;
	// A subject silent for longer than this may give its place to a new one.
	static constexpr double ReplaceableAfterSeconds = 10.0;

	enum class EVerdict : uint8
	{
		Admitted,
		NameTooLong,
		TooManySubjects,
	};

	// Text's subject, heard at Now (seconds); its name goes to OutName when admitted. Room is how
	// many new subjects the section makes together (the camera transform makes two). A subject
	// that gives its place is taken out of Published, so its static data goes out again if it
	// returns. A refused text never enters the process's name table.
	EVerdict Admit(const FString& Text, int32 Room, double Now, TSet<FName>& Published, FName& OutName);
	// The same for a name made before (a known subject is only marked as heard).
	EVerdict AdmitName(FName Name, int32 Room, double Now, TSet<FName>& Published);

	int32 NumSubjects() const { return static_cast<int32>(Known.size()); }
	// Every place holds a subject heard within ReplaceableAfterSeconds of Now: a new one would be refused.
	bool IsFull(double Now) const;
	// Subjects forgotten to make room for new ones.
	uint64 GetReplaced() const { return Replaced; }

private:
	struct FEntry
	{
		FName Name;
		double LastHeard = 0.0;
	};
	struct FNameHash
	{
		std::size_t operator()(FName Name) const { return GetTypeHash(Name); }
	};

	// Frees places for Room new subjects, forgetting the longest silent; false, forgetting none,
	// when not enough of them have been silent long enough.
	bool MakeRoom(int32 Room, double Now, TSet<FName>& Published);
	EVerdict Refuse(EVerdict Verdict);

	// Least recently heard first: the one to give its place is always at the front, and a subject
	// heard moves to the back without an allocation.
	std::list<FEntry> ByLastHeard;
	std::unordered_map<FName, std::list<FEntry>::iterator, FNameHash> Known;
	uint64 Replaced = 0;
	bool bNameTooLongLogged = false;
	bool bTooManySubjectsLogged = false;
};
