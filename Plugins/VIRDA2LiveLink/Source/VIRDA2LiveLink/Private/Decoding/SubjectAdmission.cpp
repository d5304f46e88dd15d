#include "Decoding/SubjectAdmission.h"

#include "Editor/VIRDA2LiveLinkModule.h"

#include <iterator>

FSubjectAdmission::EVerdict FSubjectAdmission::Admit(const FString& Text, int32 Room, double Now, TSet<FName>& Published, FName& OutName)
{
	if (Text.Len() > MaxSubjectNameLength) { return Refuse(EVerdict::NameTooLong); }
	// Only found, not made: a name this process never met cannot be a known subject, and a
	// refused one must not grow the name table.
	const FName Existing(Text, FNAME_Find);
	if (!Existing.IsNone())
	{
		const EVerdict Verdict = AdmitName(Existing, Room, Now, Published);
		// Made from the text, so the subject keeps the spelling it was sent with (names compare
		// without case; a found name would bring the first spelling the process met).
		if (Verdict == EVerdict::Admitted) { OutName = FName(Text); }
		return Verdict;
	}
	// The table first: a table full of live subjects is the reason that says more.
	if (!CanMakeRoom(Room, Now)) { return Refuse(EVerdict::TooManySubjects); }
	if (!HasBudget(Room, Now)) { return Refuse(EVerdict::TooManyNewSubjects); }
	MakeRoom(Room, Published);
	// Room is asked for the pair as a whole; each subject of it spends its own share as it comes.
	Budget -= 1.0;
	OutName = FName(Text);
	ByLastHeard.push_back(FEntry{OutName, Now});
	Known.emplace(OutName, std::prev(ByLastHeard.end()));
	return EVerdict::Admitted;
}

FSubjectAdmission::EVerdict FSubjectAdmission::AdmitName(FName Name, int32 Room, double Now, TSet<FName>& Published)
{
	const auto Found = Known.find(Name);
	if (Found != Known.end())
	{
		Found->second->LastHeard = Now;
		ByLastHeard.splice(ByLastHeard.end(), ByLastHeard, Found->second);
		return EVerdict::Admitted;
	}
	// The table first: a table full of live subjects is the reason that says more.
	if (!CanMakeRoom(Room, Now)) { return Refuse(EVerdict::TooManySubjects); }
	if (!HasBudget(Room, Now)) { return Refuse(EVerdict::TooManyNewSubjects); }
	MakeRoom(Room, Published);
	// Room is asked for the pair as a whole; each subject of it spends its own share as it comes.
	Budget -= 1.0;
	ByLastHeard.push_back(FEntry{Name, Now});
	Known.emplace(Name, std::prev(ByLastHeard.end()));
	return EVerdict::Admitted;
}

bool FSubjectAdmission::IsFull(double Now) const { return NumSubjects() >= MaxSubjects && !(Now - ByLastHeard.front().LastHeard > ReplaceableAfterSeconds); }

bool FSubjectAdmission::HasBudget(int32 Room, double Now)
{
	if (!bBudgetStarted)
	{
		bBudgetStarted = true;
		BudgetTime = Now;
	}
	// A clock that steps back adds nothing; the budget counts from the new time on.
	if (Now > BudgetTime)
	{
		const double Refilled = Budget + (Now - BudgetTime) / RefillSeconds;
		Budget = Refilled < NewSubjectBudget ? Refilled : NewSubjectBudget;
	}
	BudgetTime = Now;
	return Budget >= Room;
}

bool FSubjectAdmission::CanMakeRoom(int32 Room, double Now) const
{
	const int32 Needed = NumSubjects() + Room - MaxSubjects;
	// All or none: the Needed longest silent must each have been silent long enough.
	auto Candidate = ByLastHeard.begin();
	for (int32 I = 0; I < Needed; ++I, ++Candidate)
	{
		if (Candidate == ByLastHeard.end() || !(Now - Candidate->LastHeard > ReplaceableAfterSeconds)) { return false; }
	}
	return true;
}

void FSubjectAdmission::MakeRoom(int32 Room, TSet<FName>& Published)
{
	const int32 Needed = NumSubjects() + Room - MaxSubjects;
	if (Needed <= 0) { return; }
	for (int32 I = 0; I < Needed; ++I)
	{
		const FName Gone = ByLastHeard.front().Name;
		Known.erase(Gone);
		ByLastHeard.pop_front();
		Published.Remove(Gone);
		Forgotten.Add(Gone);
		++Replaced;
	}
	if (Needed > 0 && bTooManySubjectsLogged)
	{
		// Said once, so the log tells that the lock-out is over.
		UE_LOG(ModuleLog, Log, TEXT("Subjects silent for more than %d seconds make room for new ones"), static_cast<int32>(ReplaceableAfterSeconds));
		bTooManySubjectsLogged = false;
	}
}

FSubjectAdmission::EVerdict FSubjectAdmission::Refuse(EVerdict Verdict)
{
	if (Verdict == EVerdict::NameTooLong && !bNameTooLongLogged)
	{
		bNameTooLongLogged = true;
		UE_LOG(ModuleLog, Warning, TEXT("Subject names longer than %d characters are dropped"), MaxSubjectNameLength);
	}
	if (Verdict == EVerdict::TooManyNewSubjects && !bBudgetLogged)
	{
		bBudgetLogged = true;
		UE_LOG(ModuleLog, Warning,
			TEXT("This source has taken %d new subjects lately; datagrams naming further new subjects are dropped, one more allowed every %d seconds"),
			static_cast<int32>(NewSubjectBudget), static_cast<int32>(RefillSeconds));
	}
	if (Verdict == EVerdict::TooManySubjects && !bTooManySubjectsLogged)
	{
		bTooManySubjectsLogged = true;
		UE_LOG(ModuleLog, Warning,
			TEXT("This source publishes %d subjects already, each heard within %d seconds; datagrams naming further subjects are dropped until one falls "
				 "silent"),
			MaxSubjects, static_cast<int32>(ReplaceableAfterSeconds));
	}
	return Verdict;
}
