#pragma once
// The engine's shared pointers: TSharedRef (never null), TSharedPtr, TWeakPtr, TSharedFromThis
// and MakeShared. The reference count is the standard library's, which is thread-safe, so both
// modes count the same way; the mode stays part of each type, as in the engine, so a pointer of
// one mode does not convert to the other.

#include <cassert>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

enum class ESPMode : std::uint8_t
{
	NotThreadSafe = 0,
	ThreadSafe = 1
};

template <class ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedRef;
template <class ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedPtr;
template <class ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TWeakPtr;
template <class ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedFromThis;
template <class To, class From, ESPMode Mode>
TSharedRef<To, Mode> StaticCastSharedRef(const TSharedRef<From, Mode>& InSharedRef);

namespace SharedPointerInternals
{
	// The pointer classes make one another through this, not through friendship across every
	// instantiation.
	struct FAccess
	{
		template <class PointerType>
		static const auto& Shared(const PointerType& Pointer)
		{
			return Pointer.Shared;
		}
		template <class PointerType>
		static const auto& Weak(const PointerType& Pointer)
		{
			return Pointer.Weak;
		}
		template <class PointerType, class StdPointer>
		static PointerType Make(StdPointer&& Pointer)
		{
			return PointerType(std::forward<StdPointer>(Pointer));
		}
	};

	// An object that knows its own shared pointer learns it when the first one is made.
	template <class ObjectType, class = void>
	struct TKnowsItsOwner : std::false_type
	{};
	template <class ObjectType>
	struct TKnowsItsOwner<ObjectType,
		std::void_t<decltype(std::declval<ObjectType*>()->UpdateWeakReferenceInternal(std::declval<const std::shared_ptr<ObjectType>&>()))>> : std::true_type
	{};

	template <class ObjectType, ESPMode Mode>
	void EnableSharedFromThis(const std::shared_ptr<ObjectType>& Shared)
	{
		if constexpr (TKnowsItsOwner<ObjectType>::value)
		{
			if (Shared) { Shared->UpdateWeakReferenceInternal(Shared); }
		}
	}
}

template <class ObjectType, ESPMode Mode>
class TSharedRef
{
public:
	using ElementType = ObjectType;

	// Takes ownership of a new object; it must not be null.
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	explicit TSharedRef(OtherType* InObject) : Shared(InObject)
	{
		assert(InObject != nullptr);
		SharedPointerInternals::EnableSharedFromThis<OtherType, Mode>(std::static_pointer_cast<OtherType>(Shared));
	}
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(const TSharedRef<OtherType, Mode>& Other) : Shared(SharedPointerInternals::FAccess::Shared(Other))
	{}

	ObjectType& Get() const { return *Shared; }
	ObjectType* operator->() const { return Shared.get(); }
	ObjectType& operator*() const { return *Shared; }
	// Always true: a shared reference cannot be null.
	bool IsValid() const { return true; }
	int32_t GetSharedReferenceCount() const { return static_cast<int32_t>(Shared.use_count()); }
	bool IsUnique() const { return Shared.use_count() == 1; }
	TSharedPtr<ObjectType, Mode> ToSharedPtr() const { return TSharedPtr<ObjectType, Mode>(*this); }
	TWeakPtr<ObjectType, Mode> ToWeakPtr() const { return TWeakPtr<ObjectType, Mode>(*this); }

	template <class OtherType>
	bool operator==(const TSharedRef<OtherType, Mode>& Other) const
	{
		return Shared.get() == &Other.Get();
	}

private:
	friend struct SharedPointerInternals::FAccess;

	explicit TSharedRef(std::shared_ptr<ObjectType> InShared) : Shared(std::move(InShared)) {}

	std::shared_ptr<ObjectType> Shared;
};

template <class ObjectType, ESPMode Mode>
class TSharedPtr
{
public:
	using ElementType = ObjectType;

	TSharedPtr() = default;
	TSharedPtr(std::nullptr_t) {}
	// Takes ownership of a new object (or of nothing, for null).
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	explicit TSharedPtr(OtherType* InObject) : Shared(InObject)
	{
		SharedPointerInternals::EnableSharedFromThis<OtherType, Mode>(std::static_pointer_cast<OtherType>(Shared));
	}
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TSharedPtr<OtherType, Mode>& Other) : Shared(SharedPointerInternals::FAccess::Shared(Other))
	{}
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(TSharedPtr<OtherType, Mode>&& Other) : Shared(SharedPointerInternals::FAccess::Shared(Other))
	{}
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TSharedRef<OtherType, Mode>& Other) : Shared(SharedPointerInternals::FAccess::Shared(Other))
	{}

	ObjectType* Get() const { return Shared.get(); }
	bool IsValid() const { return Shared != nullptr; }
	explicit operator bool() const { return Shared != nullptr; }
	ObjectType* operator->() const
	{
		assert(IsValid());
		return Shared.get();
	}
	ObjectType& operator*() const
	{
		assert(IsValid());
		return *Shared;
	}
	void Reset() { Shared.reset(); }
	TSharedRef<ObjectType, Mode> ToSharedRef() const
	{
		assert(IsValid());
		return SharedPointerInternals::FAccess::Make<TSharedRef<ObjectType, Mode>>(Shared);
	}
	int32_t GetSharedReferenceCount() const { return static_cast<int32_t>(Shared.use_count()); }
	bool IsUnique() const { return Shared.use_count() == 1; }

	template <class OtherType>
	bool operator==(const TSharedPtr<OtherType, Mode>& Other) const
	{
		return Shared.get() == Other.Get();
	}
	bool operator==(std::nullptr_t) const { return Shared == nullptr; }

private:
	friend struct SharedPointerInternals::FAccess;

	explicit TSharedPtr(std::shared_ptr<ObjectType> InShared) : Shared(std::move(InShared)) {}

	std::shared_ptr<ObjectType> Shared;
};

template <class ObjectType, ESPMode Mode>
class TWeakPtr
{
public:
	using ElementType = ObjectType;

	TWeakPtr() = default;
	TWeakPtr(std::nullptr_t) {}
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TSharedPtr<OtherType, Mode>& Other) : Weak(SharedPointerInternals::FAccess::Shared(Other))
	{}
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TSharedRef<OtherType, Mode>& Other) : Weak(SharedPointerInternals::FAccess::Shared(Other))
	{}
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TWeakPtr<OtherType, Mode>& Other) : Weak(SharedPointerInternals::FAccess::Weak(Other))
	{}

	// A shared pointer to the object while it lives; null once it is gone.
	TSharedPtr<ObjectType, Mode> Pin() const { return SharedPointerInternals::FAccess::Make<TSharedPtr<ObjectType, Mode>>(Weak.lock()); }
	bool IsValid() const { return !Weak.expired(); }
	void Reset() { Weak.reset(); }
	bool HasSameObject(const void* InOtherPtr) const { return Pin().Get() == InOtherPtr; }

private:
	friend struct SharedPointerInternals::FAccess;
	template <class, ESPMode>
	friend class TWeakPtr;

	explicit TWeakPtr(const std::shared_ptr<ObjectType>& Shared) : Weak(Shared) {}

	std::weak_ptr<ObjectType> Weak;
};

// Derive from it to reach the shared pointer that owns this object. It is set by the first shared
// pointer or reference made for the object (MakeShared included).
template <class ObjectType, ESPMode Mode>
class TSharedFromThis
{
public:
	TSharedRef<ObjectType, Mode> AsShared()
	{
		TSharedPtr<ObjectType, Mode> Shared = WeakThis.Pin();
		assert(Shared.IsValid());
		return Shared.ToSharedRef();
	}
	TSharedRef<const ObjectType, Mode> AsShared() const
	{
		TSharedPtr<const ObjectType, Mode> Shared = WeakThis.Pin();
		assert(Shared.IsValid());
		return Shared.ToSharedRef();
	}
	bool DoesSharedInstanceExist() const { return WeakThis.IsValid(); }

	// Called by the pointer that takes ownership of this object; not for other callers.
	template <class SharedType>
	void UpdateWeakReferenceInternal(const std::shared_ptr<SharedType>& Owner) const
	{
		if (!WeakThis.IsValid()) { WeakThis = SharedPointerInternals::FAccess::Make<TWeakPtr<ObjectType, Mode>>(std::static_pointer_cast<ObjectType>(Owner)); }
	}

protected:
	TSharedFromThis() = default;
	TSharedFromThis(const TSharedFromThis&) {}
	TSharedFromThis& operator=(const TSharedFromThis&) { return *this; }
	~TSharedFromThis() = default;

	template <class OtherType>
	static TSharedRef<OtherType, Mode> SharedThis(OtherType* ThisPtr)
	{
		return StaticCastSharedRef<OtherType>(ThisPtr->AsShared());
	}

private:
	mutable TWeakPtr<ObjectType, Mode> WeakThis;
};

template <class To, class From, ESPMode Mode>
TSharedRef<To, Mode> StaticCastSharedRef(const TSharedRef<From, Mode>& InSharedRef)
{
	return SharedPointerInternals::FAccess::Make<TSharedRef<To, Mode>>(std::static_pointer_cast<To>(SharedPointerInternals::FAccess::Shared(InSharedRef)));
}
template <class To, class From, ESPMode Mode>
TSharedRef<To, Mode> ConstCastSharedRef(const TSharedRef<From, Mode>& InSharedRef)
{
	return SharedPointerInternals::FAccess::Make<TSharedRef<To, Mode>>(std::const_pointer_cast<To>(SharedPointerInternals::FAccess::Shared(InSharedRef)));
}
template <class To, class From, ESPMode Mode>
TSharedPtr<To, Mode> StaticCastSharedPtr(const TSharedPtr<From, Mode>& InSharedPtr)
{
	return SharedPointerInternals::FAccess::Make<TSharedPtr<To, Mode>>(std::static_pointer_cast<To>(SharedPointerInternals::FAccess::Shared(InSharedPtr)));
}
template <class To, class From, ESPMode Mode>
TSharedPtr<To, Mode> ConstCastSharedPtr(const TSharedPtr<From, Mode>& InSharedPtr)
{
	return SharedPointerInternals::FAccess::Make<TSharedPtr<To, Mode>>(std::const_pointer_cast<To>(SharedPointerInternals::FAccess::Shared(InSharedPtr)));
}

// One allocation for the object and its count, as in the engine.
template <class ObjectType, ESPMode Mode = ESPMode::ThreadSafe, class... ArgTypes>
TSharedRef<ObjectType, Mode> MakeShared(ArgTypes&&... Args)
{
	std::shared_ptr<ObjectType> Shared = std::make_shared<ObjectType>(std::forward<ArgTypes>(Args)...);
	SharedPointerInternals::EnableSharedFromThis<ObjectType, Mode>(Shared);
	return SharedPointerInternals::FAccess::Make<TSharedRef<ObjectType, Mode>>(std::move(Shared));
}
