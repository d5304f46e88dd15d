#pragma once
#include "Containers/UnrealString.h"

#include <tuple>

// A 128-bit identifier; all zero until set.
struct FGuid
{
	uint32 A = 0, B = 0, C = 0, D = 0;

	static FGuid NewGuid();
	bool IsValid() const { return (A | B | C | D) != 0; }
	FString ToString() const; // 32 upper-case hex digits

	friend bool operator==(const FGuid& X, const FGuid& Y) { return std::tie(X.A, X.B, X.C, X.D) == std::tie(Y.A, Y.B, Y.C, Y.D); }
	friend bool operator!=(const FGuid& X, const FGuid& Y) { return !(X == Y); }
	friend bool operator<(const FGuid& X, const FGuid& Y) { return std::tie(X.A, X.B, X.C, X.D) < std::tie(Y.A, Y.B, Y.C, Y.D); }
};

template <>
struct std::hash<FGuid>
{
	std::size_t operator()(const FGuid& G) const noexcept
	{
		return std::hash<uint64>()((uint64(G.A) << 32 | G.B) ^ (uint64(G.C) << 32 | G.D) * 0x9E3779B97F4A7C15ull);
	}
};
