#pragma once
// The machinery shared by every service contract: the method tables (name,
// parameters with their directions) and the generic encode/decode of a call
// on either side of the wire.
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

// ---- client side ---------------------------------------------------------

// Carries one call to the server and returns the body of its 200 answer; any
// failure throws an error naming the service, the method and the cause.
class ITransport {
public:
    virtual ~ITransport() = default;
    virtual std::string call(std::string_view service, std::string_view method, std::string body) = 0;
};

class CallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
template <class Tuple, std::size_t... I, class... A>
void encodeInputs(wire::ArrayWriter& w, const auto& m, std::index_sequence<I...>, A&... args) {
    ((m.params[I].dir != Dir::Out ? w.add(args) : void()), ...);
}
template <class Tuple, std::size_t... I, class... A>
void decodeOutputs(wire::ResultReader& rr, const auto& m, std::index_sequence<I...>, A&... args) {
    auto one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>, auto& arg) {
        if constexpr (isOutput<std::tuple_element_t<K, Tuple>>) rr.read(arg, m.params[K].name);
    };
    (one(std::integral_constant<std::size_t, I>{}, args), ...);
}
} // namespace detail

// The remote side of contract I: every method of a remote proxy is one call of invoke<&I::Method>.
template <class I> class RemoteService : public I {
public:
    explicit RemoteService(std::shared_ptr<ITransport> transport) : transport_(std::move(transport)) {}

protected:
    template <auto Fn, class... A> typename MemberFn<decltype(Fn)>::Result invoke(A&&... args) {
        using Traits = MemberFn<decltype(Fn)>;
        using R = typename Traits::Result;
        const auto& m = std::get<Method<Fn>>(ContractTraits<I>::methods);
        auto indexes = std::make_index_sequence<Traits::arity>{};
        wire::ArrayWriter w;
        detail::encodeInputs<typename Traits::Args>(w, m, indexes, args...);
        std::string body = transport_->call(ContractTraits<I>::name, m.name, w.finishArray());
        try {
            wire::ResultReader rr(body);
            detail::decodeOutputs<typename Traits::Args>(rr, m, indexes, args...);
            if constexpr (std::is_void_v<R>) {
                rr.finish();
            } else {
                R result{};
                rr.read(result, "Result");
                rr.finish();
                return result;
            }
        } catch (const wire::WireError& e) {
            throw CallError(std::string(ContractTraits<I>::interfaceName) + "." + std::string(m.name) +
                            ": undecodable answer: " + e.what());
        }
    }

private:
    std::shared_ptr<ITransport> transport_;
};

// ---- server side ---------------------------------------------------------

// One method of a contract as the server dispatches it.
struct ServerMethod {
    std::string_view name;
    std::vector<Param> params;
    // Reads the inputs, calls the implementation, writes the outputs and result.
    std::function<void(IInvokable& impl, wire::ArgsReader& in, wire::ArrayWriter& out)> invoke;
};

struct ServerContract {
    std::string_view name;          // "JobService"
    std::string_view interfaceName; // "IJobService"
    std::string_view guid;
    std::vector<ServerMethod> methods;
};

namespace detail {
template <auto Fn> ServerMethod serverMethod(const Method<Fn>& m) {
    using Traits = MemberFn<decltype(Fn)>;
    using I = typename Traits::Class;
    using R = typename Traits::Result;
    ServerMethod sm;
    sm.name = m.name;
    sm.params.assign(m.params.begin(), m.params.end());
    sm.invoke = [m](IInvokable& base, wire::ArgsReader& in, wire::ArrayWriter& out) {
        I& impl = dynamic_cast<I&>(base);
        auto call = [&]<class... A>(std::tuple<A...>*) {
            std::tuple<std::remove_cvref_t<A>...> values;
            [&]<std::size_t... K>(std::index_sequence<K...>) {
                ((m.params[K].dir != Dir::Out ? in.read(std::get<K>(values), m.params[K].name) : void()),
                 ...);
                in.finish();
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
