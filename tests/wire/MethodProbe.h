/*
 * Builds a table of type-erased round-trip functions, so a caller holding only a method name and a
 * body can run the wire code for that method's C++ types. The walk over the contracts hands each
 * method descriptor to a template that recovers the argument and result types from the member
 * function pointer. Each resulting closure decodes into a local tuple, then encodes the same
 * values again, without calling the service method itself.
 */
#pragma once
// For every method of every contract: decode a request body or an answer
// into the declared C++ types and encode the values again.
#include "Contracts.h"

#include <functional>
#include <map>
#include <string>

namespace vantorly::testing {

struct MethodProbe {
    std::string interfaceName;
    std::function<std::string(std::string body)> request;  // inputs -> re-encoded array
    std::function<std::string(std::string body)> response; // outputs -> re-encoded {"result":[...]}
};

namespace detail {
using namespace services;

template <auto Fn> MethodProbe probeOf(const Method<Fn>& m, std::string_view interfaceName) {
    using Traits = MemberFn<decltype(Fn)>;
    using R = typename Traits::Result;
    using Args = typename Traits::Args;
    MethodProbe p;
    p.interfaceName = std::string(interfaceName);
    // The descriptor is captured by value, so the stored function does not depend on the reference
    // parameter m after probeOf returns.
    p.request = [m](std::string body) {
        // The null tuple pointer only lets A... be deduced; it is never dereferenced.
        return [&]<class... A>(std::tuple<A...>*) {
            // Stripping references and const gives each parameter its own writable storage to
            // decode into.
            std::tuple<std::remove_cvref_t<A>...> values;
            wire::ArgsReader in(body);
            wire::ArrayWriter out;
            // The comma folds run left to right, so values are read and written in parameter
            // order. The direction test is an ordinary conditional, so read and add must compile
            // for Out parameter types too.
            [&]<std::size_t... K>(std::index_sequence<K...>) {
                ((m.params[K].dir != Dir::Out ? in.read(std::get<K>(values), m.params[K].name) : void()),
                 ...);
                in.finish();
                ((m.params[K].dir != Dir::Out ? out.add(std::get<K>(values)) : void()), ...);
            }
            (std::index_sequence_for<A...>{});
            return out.finishArray();
        }(static_cast<Args*>(nullptr));
    };
    p.response = [m](std::string body) {
        return [&]<class... A>(std::tuple<A...>*) {
            std::tuple<std::remove_cvref_t<A>...> values;
            wire::ResultReader in(body);
            wire::ArrayWriter out{wire::ResultArray{}};
            [&]<std::size_t... K>(std::index_sequence<K...>) {
                // Passing the index as an integral_constant lets J be deduced, and if constexpr
                // then drops the read for parameters that are not outputs.
                auto readOne = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
                    if constexpr (isOutput<std::tuple_element_t<J, Args>>)
                        in.read(std::get<J>(values), m.params[J].name);
                };
                auto writeOne = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
                    if constexpr (isOutput<std::tuple_element_t<J, Args>>) out.add(std::get<J>(values));
                };
                (readOne(std::integral_constant<std::size_t, K>{}), ...);
                // The return value comes after the outputs: with one output b, the order is b,
                // then Result, both when reading and writing. A void R cannot be declared as a
                // variable, hence the separate branch.
                if constexpr (!std::is_void_v<R>) {
                    R result{};
                    in.read(result, "Result");
                    in.finish();
                    (writeOne(std::integral_constant<std::size_t, K>{}), ...);
                    out.add(result);
                } else {
                    in.finish();
                    (writeOne(std::integral_constant<std::size_t, K>{}), ...);
                }
            }
            (std::index_sequence_for<A...>{});
            return out.finishResult();
        }(static_cast<Args*>(nullptr));
    };
    return p;
}
} // namespace detail

// Keyed by "Service.Method".
inline std::map<std::string, MethodProbe> allMethodProbes() {
    std::map<std::string, MethodProbe> probes;
    services::forEachContract([&]<class I>() {
        using T = services::ContractTraits<I>;
        // Assigning through operator[] means that if two methods share a key, the later one in
        // T::methods replaces the earlier.
        std::apply(
            [&](const auto&... m) {
                ((probes[std::string(T::name) + "." + std::string(m.name)] =
                      detail::probeOf(m, T::interfaceName)),
                 ...);
            },
            T::methods);
    });
    return probes;
}

} // namespace vantorly::testing
