#pragma once
#include "Templates/SharedPointer.h"
// Single-cast delegates: one callable target, bound in one of these ways:
//
//   TDelegate<R(Args...)>::CreateLambda(Functor)                      any callable, held by value
//   TDelegate<R(Args...)>::CreateStatic(&Function, Payload...)        a free function
//   TDelegate<R(Args...)>::CreateUObject(Object, &UClass::Method, Payload...)
//                                                                     a UObject held weakly
//   TDelegate<R(Args...)>::CreateWeakLambda(Object, Functor)          a lambda that lives only as long as Object
//   TDelegate<R(Args...)>::CreateSP(SharedPtrOrThis, &Class::Method, Payload...)
//                                                                     a shared-pointer-owned object held weakly
//
// Payload values are copied into the binding when it is made and appended after the call's own
// arguments; every call hands the target fresh copies, so a target taking them by value may
// consume them freely and the next call still gets the stored values.
//
// A weakly held target that is gone makes the delegate unbound: IsBound() answers false,
// ExecuteIfBound() does nothing and Execute() returns a value-initialised result. Execute() on
// an unbound delegate is therefore safe rather than fatal, except for a result type that has no
// default value (FReply): there, as in the engine, it is a fatal error.
//
// TMethodPtr<UserClass, VarTypes...> and TConstMethodPtr<...> name the member function type a
// binding of UserClass with those payload types takes; Slate's event setters take it so that the
// method converts to it rather than being deduced from it.
//
// Copies of a delegate share one binding (and so the state of a mutable lambda). Delegates are
// meant for one thread at a time, like the widgets and objects they are bound to.

#include "Containers/Array.h"
#include "UObject/Object.h"

#include <cassert>
#include <cstdlib>
#include <functional>
#include <optional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace StandInDelegates
{
	// Keeps a parameter out of template argument deduction (std::type_identity before C++20).
	template <typename T>
	struct TNonDeduced
	{
		using Type = T;
	};
}

template <typename Signature>
class TDelegate;

template <typename R, typename... Args>
class TDelegate<R(Args...)>
{
	// Where a call's result goes: made in place, so a result type needs no default value.
	using FResult = std::conditional_t<std::is_void_v<R>, std::nullptr_t, std::optional<std::conditional_t<std::is_void_v<R>, int, R>>>;

	// One binding: knows whether its target still exists and how to call it.
	struct IBinding
	{
		virtual ~IBinding() = default;
		virtual bool IsAlive() const = 0;
		// Calls the target if it still exists; false (and no call) otherwise.
		virtual bool TryCall(FResult* Result, Args... InArgs) const = 0;
	};

	template <typename Fn>
	static void Invoke(FResult* Result, Fn&& Call)
	{
		if constexpr (std::is_void_v<R>)
		{
			(void)Result;
			std::forward<Fn>(Call)();
		}
		else { Result->emplace(std::forward<Fn>(Call)()); }
	}

	// Holds any callable; alive while Guard says so.
	template <typename Functor, typename GuardType>
	struct TFunctorBinding final : IBinding
	{
		mutable Functor Target; // a mutable lambda may keep state between calls
		GuardType Guard;
		TFunctorBinding(Functor InTarget, GuardType InGuard) : Target(std::move(InTarget)), Guard(std::move(InGuard)) {}
		bool IsAlive() const override { return Guard.IsAlive(); }
		bool TryCall(FResult* Result, Args... InArgs) const override
		{
			auto Pin = Guard.Pin();
			if (!Guard.IsPinned(Pin)) { return false; }
			Invoke(Result, [&]() -> R { return Target(Guard.Get(Pin), std::forward<Args>(InArgs)...); });
			return true;
		}
	};

	// Guards: what "the target still exists" means for each kind of binding.
	struct FNoGuard
	{
		bool IsAlive() const { return true; }
		int Pin() const { return 0; }
		bool IsPinned(int) const { return true; }
		std::nullptr_t Get(int) const { return nullptr; }
	};
	template <typename UserClass>
	struct TObjectGuard
	{
		TWeakObjectPtr<UserClass> Object;
		bool IsAlive() const { return Object.IsValid(); }
		UserClass* Pin() const { return Object.Get(); }
		bool IsPinned(UserClass* Pinned) const { return Pinned != nullptr; }
		UserClass* Get(UserClass* Pinned) const { return Pinned; }
	};
	template <typename UserClass>
	struct TSharedGuard
	{
		TWeakPtr<UserClass, ESPMode::ThreadSafe> Object;
		bool IsAlive() const { return Object.IsValid(); }
		// The pinned pointer keeps the object alive for the length of the call.
		TSharedPtr<UserClass, ESPMode::ThreadSafe> Pin() const { return Object.Pin(); }
		bool IsPinned(const TSharedPtr<UserClass, ESPMode::ThreadSafe>& Pinned) const { return Pinned.IsValid(); }
		UserClass* Get(const TSharedPtr<UserClass, ESPMode::ThreadSafe>& Pinned) const { return Pinned.Get(); }
	};

	template <typename GuardType, typename Functor>
	static TDelegate MakeBinding(GuardType Guard, Functor&& Target)
	{
		using FBinding = TFunctorBinding<std::decay_t<Functor>, GuardType>;
		TDelegate Delegate;
		Delegate.Binding = std::make_shared<FBinding>(std::forward<Functor>(Target), std::move(Guard));
		return Delegate;
	}

	// Calls Method on Object with the call's arguments followed by copies of the payload.
	template <typename UserClass, typename MethodType, typename... Payload>
	static auto MethodCaller(MethodType Method, Payload&&... InPayload)
	{
		return [Method, Stored = std::make_tuple(std::decay_t<Payload>(std::forward<Payload>(InPayload))...)](UserClass* Object, Args&&... InArgs) -> R {
			return std::apply([&](const auto&... Values) -> R { return (Object->*Method)(std::forward<Args>(InArgs)..., Values...); }, Stored);
		};
	}

public:
	using RetValType = R;
	template <typename UserClass, typename... VarTypes>
	using TMethodPtr = typename StandInDelegates::TNonDeduced<R (UserClass::*)(Args..., VarTypes...)>::Type;
	template <typename UserClass, typename... VarTypes>
	using TConstMethodPtr = typename StandInDelegates::TNonDeduced<R (UserClass::*)(Args..., VarTypes...) const>::Type;

	TDelegate() = default;

	template <typename Functor>
	static TDelegate CreateLambda(Functor&& Target)
	{
		return MakeBinding(FNoGuard{}, [Fn = std::decay_t<Functor>(std::forward<Functor>(Target))](std::nullptr_t, Args&&... InArgs) mutable -> R {
			return std::invoke(Fn, std::forward<Args>(InArgs)...);
		});
	}

	template <typename... FnArgs, typename... Payload>
	static TDelegate CreateStatic(R (*Function)(FnArgs...), Payload&&... InPayload)
	{
		return MakeBinding(FNoGuard{},
			[Function, Stored = std::make_tuple(std::decay_t<Payload>(std::forward<Payload>(InPayload))...)](std::nullptr_t, Args&&... InArgs) -> R {
				return std::apply([&](const auto&... Values) -> R { return Function(std::forward<Args>(InArgs)..., Values...); }, Stored);
			});
	}

	// The object is held weakly: once it is destroyed the delegate is unbound.
	template <typename UserClass, typename MethodType, typename... Payload,
		typename = std::enable_if_t<std::is_base_of_v<UObject, UserClass> && std::is_member_function_pointer_v<MethodType>>>
	static TDelegate CreateUObject(UserClass* Object, MethodType Method, Payload&&... InPayload)
	{
		return MakeBinding(TObjectGuard<UserClass>{TWeakObjectPtr<UserClass>(Object)}, MethodCaller<UserClass>(Method, std::forward<Payload>(InPayload)...));
	}

	template <typename UserClass, typename Functor, typename = std::enable_if_t<std::is_base_of_v<UObject, UserClass>>>
	static TDelegate CreateWeakLambda(UserClass* Object, Functor&& Target)
	{
		return MakeBinding(TObjectGuard<UserClass>{TWeakObjectPtr<UserClass>(Object)},
			[Fn = std::decay_t<Functor>(std::forward<Functor>(Target))](
				UserClass*, Args&&... InArgs) mutable -> R { return std::invoke(Fn, std::forward<Args>(InArgs)...); });
	}

	// The object is held weakly through its shared pointer; the call keeps it alive meanwhile.
	template <typename UserClass, typename MethodType, typename... Payload, typename = std::enable_if_t<std::is_member_function_pointer_v<MethodType>>>
	static TDelegate CreateSP(const TSharedRef<UserClass, ESPMode::ThreadSafe>& Object, MethodType Method, Payload&&... InPayload)
	{
		return MakeBinding(TSharedGuard<UserClass>{Object}, MethodCaller<UserClass>(Method, std::forward<Payload>(InPayload)...));
	}

	// For objects that know their shared owner (TSharedFromThis), so a widget can bind `this`. An
	// object not (yet) owned by a shared pointer gives an unbound delegate.
	template <typename UserClass, typename MethodType, typename... Payload, typename = std::enable_if_t<std::is_member_function_pointer_v<MethodType>>>
	static TDelegate CreateSP(UserClass* Object, MethodType Method, Payload&&... InPayload)
	{
		if (!Object || !Object->DoesSharedInstanceExist()) { return TDelegate(); }
		return CreateSP(StaticCastSharedRef<UserClass>(Object->AsShared()), Method, std::forward<Payload>(InPayload)...);
	}

	template <typename Functor>
	void BindLambda(Functor&& Target)
	{
		*this = CreateLambda(std::forward<Functor>(Target));
	}
	template <typename UserClass, typename MethodType, typename... Payload>
	void BindUObject(UserClass* Object, MethodType Method, Payload&&... InPayload)
	{
		*this = CreateUObject(Object, Method, std::forward<Payload>(InPayload)...);
	}
	template <typename ObjectType, typename MethodType, typename... Payload>
	void BindSP(ObjectType&& Object, MethodType Method, Payload&&... InPayload)
	{
		*this = CreateSP(std::forward<ObjectType>(Object), Method, std::forward<Payload>(InPayload)...);
	}
	void Unbind() { Binding.reset(); }

	// True when there is a target and it still exists.
	bool IsBound() const { return Binding && Binding->IsAlive(); }

	// Calls the target; with no (living) target, returns a value-initialised result.
	R Execute(Args... InArgs) const
	{
		if constexpr (std::is_void_v<R>)
		{
			if (Binding) { Binding->TryCall(nullptr, std::forward<Args>(InArgs)...); }
		}
		else
		{
			FResult Result;
			if (Binding) { Binding->TryCall(&Result, std::forward<Args>(InArgs)...); }
			if (Result) { return std::move(*Result); }
			if constexpr (std::is_default_constructible_v<R>) { return R{}; }
			else
			{
				assert(!"Execute() on an unbound delegate whose result has no default value");
				std::abort();
			}
		}
	}

	// Calls the target if there is a living one; tells whether it did.
	template <typename ResultType = R, typename = std::enable_if_t<std::is_void_v<ResultType>>>
	bool ExecuteIfBound(Args... InArgs) const
	{
		return Binding && Binding->TryCall(nullptr, std::forward<Args>(InArgs)...);
	}

private:
	std::shared_ptr<const IBinding> Binding;
};

#define DECLARE_DELEGATE(DelegateName) using DelegateName = TDelegate<void()>
#define DECLARE_DELEGATE_OneParam(DelegateName, Param1) using DelegateName = TDelegate<void(Param1)>
#define DECLARE_DELEGATE_TwoParams(DelegateName, Param1, Param2) using DelegateName = TDelegate<void(Param1, Param2)>
#define DECLARE_DELEGATE_RetVal(RetVal, DelegateName) using DelegateName = TDelegate<RetVal()>
