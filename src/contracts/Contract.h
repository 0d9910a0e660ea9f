#pragma once
// The machinery shared by every service contract: the method tables (name,
// parameters with their directions) and the server's dispatch of a call. The
// client's generic call is in the client half (RemoteService.h).
#include "Call.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantorly {

// Base of every contract, so a handle can be looked up by GUID and cast back.
class IInvokable {
public:
    virtual ~IInvokable() = default;
};

namespace services {

enum class Dir : std::uint8_t { In, Var, Out };

struct Param {
    std::string_view name;
    Dir dir;
};
constexpr Param In(std::string_view n) { return {n, Dir::In}; }
constexpr Param Var(std::string_view n) { return {n, Dir::Var}; }
constexpr Param Out(std::string_view n) { return {n, Dir::Out}; }

template <class F> struct MemberFn;
template <class R, class C, class... A> struct MemberFn<R (C::*)(A...)> {
    using Result = R;
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr std::size_t arity = sizeof...(A);
};

template <auto Fn> struct Method {
    using Traits = MemberFn<decltype(Fn)>;
    std::string_view name;
    std::array<Param, Traits::arity> params;
};

template <auto Fn, class... P> constexpr Method<Fn> method(std::string_view name, P... params) {
    static_assert(sizeof...(P) == MemberFn<decltype(Fn)>::arity, "one Param per argument");
    return Method<Fn>{name, {params...}};
}

// Specialised by each contract: name (without the I), interface name, GUID and
// the method table in declaration order.
template <class I> struct ContractTraits;

// A parameter of declared type P is sent when it is const/by value (In) or a
// var; it comes back when it is a non-const reference (Var or Out).
template <class P>
inline constexpr bool isOutput =
    std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;

// ---- server side ---------------------------------------------------------

// Sees a call's inputs after they are read and before the implementation
// runs: the server puts the caller's name into them and refuses a call by its
// arguments (by throwing) here, without knowing each method's types.
class InputHook {
public:
    virtual ~InputHook() = default;
    // A text parameter (field empty) or a text field of a record parameter.
    virtual void text(std::string_view param, std::string_view field, std::string& value) const = 0;
    // An integer parameter (IDs, limits; field empty) or the ID of a record parameter (field "ID").
    virtual void integer(std::string_view param, std::string_view field, std::int64_t value) const = 0;
};

// Names one entry of a method table by the member function it dispatches to,
// not by its name: what the server attaches to a particular method (a list's
// streamed answer) is found by this, so renaming the method keeps it.
class MethodId {
public:
    constexpr MethodId() = default;
    template <auto Fn> static constexpr MethodId of() { return MethodId(&tag<Fn>); }
    friend constexpr bool operator==(MethodId, MethodId) = default;
    const void* key() const { return key_; }

private:
    template <auto Fn> static constexpr char tag = 0;
    constexpr explicit MethodId(const void* key) : key_(key) {}
    const void* key_ = nullptr;
};

// A list of records (TOrm...ObjArray), the output of a list method.
template <class T> inline constexpr bool isRecordList = false;
template <class R> inline constexpr bool isRecordList<std::vector<R>> = RecordFields<R>.size() > 0;

// One method of a contract as the server dispatches it.
struct ServerMethod {
    std::string_view name;
    MethodId id;
    // Its one output is a list of records (a list method).
    bool listsRecords = false;
    std::vector<Param> params;
    // Reads the inputs, shows them to the hook (when there is one), calls the
    // implementation, writes the outputs and result.
    std::function<void(IInvokable& impl, wire::ArgsReader& in, wire::ArrayWriter& out, const InputHook* hook)>
        invoke;
};

struct ServerContract {
    std::string_view name;          // "JobService"
    std::string_view interfaceName; // "IJobService"
    std::string_view guid;
    std::vector<ServerMethod> methods;
};

namespace detail {
template <class T> void showInput(T& value, std::string_view param, const InputHook& hook) {
    if constexpr (std::is_same_v<T, std::string>) {
        hook.text(param, {}, value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        hook.integer(param, {}, value);
    } else if constexpr (RecordFields<T>.size() > 0) {
        if constexpr (requires { value.ID; }) hook.integer(param, "ID", value.ID);
        for (const FieldInfo& f : fieldsOf<T>())
            if (f.kind == FieldKind::Text) hook.text(param, f.name, f.template ref<std::string>(&value));
    }
}

template <auto Fn> ServerMethod serverMethod(const Method<Fn>& m) {
    using Traits = MemberFn<decltype(Fn)>;
    using I = typename Traits::Class;
    using R = typename Traits::Result;
    ServerMethod sm;
    sm.name = m.name;
    sm.id = MethodId::of<Fn>();
    sm.listsRecords = []<class... A>(std::tuple<A...>*) {
        return ((isOutput<A> && isRecordList<std::remove_cvref_t<A>>) || ...);
    }(static_cast<typename Traits::Args*>(nullptr));
    sm.params.assign(m.params.begin(), m.params.end());
    sm.invoke = [m](IInvokable& base, wire::ArgsReader& in, wire::ArrayWriter& out, const InputHook* hook) {
        I& impl = dynamic_cast<I&>(base);
        auto call = [&]<class... A>(std::tuple<A...>*) {
            std::tuple<std::remove_cvref_t<A>...> values;
            [&]<std::size_t... K>(std::index_sequence<K...>) {
                ((m.params[K].dir != Dir::Out ? in.read(std::get<K>(values), m.params[K].name) : void()),
                 ...);
                in.finish();
                if (hook)
                    ((m.params[K].dir != Dir::Out ? showInput(std::get<K>(values), m.params[K].name, *hook)
                                                  : void()),
                     ...);
                if constexpr (std::is_void_v<R>) {
                    (impl.*Fn)(std::get<K>(values)...);
                    ((m.params[K].dir != Dir::In ? out.add(std::get<K>(values)) : void()), ...);
                } else {
                    R result = (impl.*Fn)(std::get<K>(values)...);
                    ((m.params[K].dir != Dir::In ? out.add(std::get<K>(values)) : void()), ...);
                    out.add(result);
                }
            }
            (std::index_sequence_for<A...>{});
        };
        call(static_cast<typename Traits::Args*>(nullptr));
    };
    return sm;
}
} // namespace detail

template <class I> ServerContract serverContract() {
    ServerContract c;
    c.name = ContractTraits<I>::name;
    c.interfaceName = ContractTraits<I>::interfaceName;
    c.guid = ContractTraits<I>::guid;
    std::apply([&](const auto&... m) { (c.methods.push_back(detail::serverMethod(m)), ...); },
               ContractTraits<I>::methods);
    return c;
}

} // namespace services
} // namespace vantorly
