#pragma once
#include <cmath>

struct FGenericPlatformMath
{
	static float Fmod(float X, float Y) { return std::fmod(X, Y); }
};

struct FMath : FGenericPlatformMath
{
	static float RoundHalfFromZero(float F) { return std::round(F); }
	// Without the library calls: a float of magnitude 2^23 or more is a whole number already.
	static float TruncToFloat(float F) { return std::fabs(F) < 8388608.0f ? static_cast<float>(static_cast<long>(F)) : F; }
	static float CeilToFloat(float F)
	{
		const float Whole = TruncToFloat(F);
		return Whole < F ? Whole + 1.0f : Whole;
	}
	static double RoundHalfFromZero(double F) { return std::round(F); }
};

struct FVector2D
{
	double X = 0.0;
	double Y = 0.0;
	friend bool operator==(const FVector2D& A, const FVector2D& B) { return A.X == B.X && A.Y == B.Y; }
	friend bool operator!=(const FVector2D& A, const FVector2D& B) { return !(A == B); }
};

struct FVector
{
	double X = 0.0;
	double Y = 0.0;
	double Z = 0.0;
	friend bool operator==(const FVector& A, const FVector& B) { return A.X == B.X && A.Y == B.Y && A.Z == B.Z; }
	friend bool operator!=(const FVector& A, const FVector& B) { return !(A == B); }
};

struct FQuat
{
	double X = 0.0;
	double Y = 0.0;
	double Z = 0.0;
	double W = 1.0;
	friend bool operator==(const FQuat& A, const FQuat& B) { return A.X == B.X && A.Y == B.Y && A.Z == B.Z && A.W == B.W; }
	friend bool operator!=(const FQuat& A, const FQuat& B) { return !(A == B); }
};

struct FTransform
{
	FQuat Rotation;
	FVector Translation;
	FVector Scale3D{1.0, 1.0, 1.0};

	void SetTranslation(const FVector& V) { Translation = V; }
	void SetRotation(const FQuat& Q) { Rotation = Q; }
	// By value, as the engine's transform returns its parts.
	FVector GetTranslation() const { return Translation; }
	FQuat GetRotation() const { return Rotation; }
	FVector GetScale3D() const { return Scale3D; }
	friend bool operator==(const FTransform& A, const FTransform& B)
	{
		return A.Rotation == B.Rotation && A.Translation == B.Translation && A.Scale3D == B.Scale3D;
	}
	friend bool operator!=(const FTransform& A, const FTransform& B) { return !(A == B); }
};
