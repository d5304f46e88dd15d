#pragma once
// A JSON value as the reader hands out the elements of arrays. Values convert between kinds as
// the editor's do: a number or a boolean gives its text, a numeric text or a boolean its number,
// a number or a text its boolean. The As... forms log an error (category LogJson) where no
// conversion helps and return an empty value.

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Serialization/JsonTypes.h"
#include "Templates/SharedPointer.h"

class FJsonValue
{
public:
	// The value as a number; 0, with an error logged, where it has none.
	double AsNumber() const
	{
		double Number = 0.0;
		if (!TryGetNumber(Number)) { ErrorMessage(TEXT("Number")); }
		return Number;
	}
	// The value as text; empty, with an error logged, where it has none.
	FString AsString() const;
	// The elements; none, with an error logged, for a value that is no array.
	const TArray<TSharedPtr<FJsonValue>>& AsArray() const;

	// False, leaving the destination untouched, where the value does not convert.
	virtual bool TryGetNumber(double& /*OutNumber*/) const { return false; }
	virtual bool TryGetString(FString& /*OutString*/) const { return false; }
	virtual bool TryGetBool(bool& /*OutBool*/) const { return false; }
	virtual bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& /*OutArray*/) const { return false; }

	EJson Type;

protected:
	FJsonValue() : Type(EJson::None) {}
	virtual ~FJsonValue() {}

	// Logs that this value was asked for as InType, which it cannot give.
	void ErrorMessage(const FString& InType) const;
};
