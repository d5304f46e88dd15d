#pragma once
// What keeps a source's memory bounded whatever names a sender invents: a subject's name can be
// no longer than a name can be, and a source knows at most MaxSubjects subjects. When every place
// is taken, a new subject takes the place of the one silent longest, provided that one has been
// silent for more than ReplaceableAfterSeconds; so a stranger's burst of invented names cannot
// lock a real camera out for good, while a table of live subjects is never disturbed.
//
// New subjects also spend a budget that refills slowly: every name admitted stays in the
// process's name table for good, so without it a sender rotating invented names through the
// silent places would grow the process without end. A whole table's worth is there from the
// start (a stage coming up at once is never held back), and one more every RefillSeconds after
// that, so at worst a stranger adds a few thousand names a day. Subjects already known go on
// whatever the budget says. Refusals are counted by the decoder and logged once per source.

#include "Containers/Array.h"
#include "Containers/Set.h"
#include "Containers/UnrealString.h"
#include "UObject/Object.h"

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
	// New subjects admitted at once at most, and how long the budget takes to grow by one.
	static constexpr double NewSubjectBudget = MaxSubjects;
	static constexpr double RefillSeconds = 10.0;

	enum class EVerdict : uint8
	{
		Admitted,
		NameTooLong,
		TooManySubjects,
		TooManyNewSubjects, // the budget of new subjects is spent; counted with TooManySubjects
	};

	// Text's subject, heard at Now (seconds); its name goes to OutName when admitted. Room is how
	// many new subjects the section makes together (the camera transform makes two). A subject
	// that gives its place is taken out of Published, so its static data goes out again if it
	// returns. A refused text never enters the process's name table.
	EVerdict Admit(const FString& Text, int32 Room, double Now, TSet<FName>& Published, FName& OutName);
	// The same for a name made before (a known subject is only marked as heard).
	EVerdict AdmitName(FName Name, int32 Room, double Now, TSet<FName>& Published);

	int32 NumSubjects() const { return static_cast<int32>(Known.size()); }
	// The role a known subject is published under; nullptr before its static data goes out.
	const UClass* GetRole(FName Name) const
	{
		const auto Found = Known.find(Name);
		return Found == Known.end() ? nullptr : Found->second->Role;
	}
	void SetRole(FName Name, const UClass* Role)
	{
		if (const auto Found = Known.find(Name); Found != Known.end()) { Found->second->Role = Role; }
	}
	// Every place holds a subject heard within ReplaceableAfterSeconds of Now: a new one would be refused.
	bool IsFull(double Now) const;
	// Subjects forgotten to make room for new ones.
	uint64 GetReplaced() const { return Replaced; }
	// The subjects forgotten since the last ClearForgotten, which the client must forget too.
	const TArray<FName>& GetForgotten() const { return Forgotten; }
	void ClearForgotten() { Forgotten.Reset(); }

private:
	struct FEntry
	{
		FName Name;
		double LastHeard = 0.0;
		const UClass* Role = nullptr;
	};
	struct FNameHash
	{
		std::size_t operator()(FName Name) const { return GetTypeHash(Name); }
	};

	// Whether places for Room new subjects can be freed: enough of the longest silent have been
	// silent long enough.
	bool CanMakeRoom(int32 Room, double Now) const;
	// Frees them, forgetting the longest silent (CanMakeRoom said it can).
	void MakeRoom(int32 Room, TSet<FName>& Published);
	// Refills the budget up to Now; whether it holds Room new subjects.
	bool HasBudget(int32 Room, double Now);
	EVerdict Refuse(EVerdict Verdict);

	// Least recently heard first: the one to give its place is always at the front, and a subject
	// heard moves to the back without an allocation.
	std::list<FEntry> ByLastHeard;
	std::unordered_map<FName, std::list<FEntry>::iterator, FNameHash> Known;
	uint64 Replaced = 0;
	TArray<FName> Forgotten;
	double Budget = NewSubjectBudget;
	double BudgetTime = 0.0;
	bool bBudgetStarted = false;
	bool bBudgetLogged = false;
	bool bNameTooLongLogged = false;
	bool bTooManySubjectsLogged = false;
};
