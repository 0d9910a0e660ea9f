#pragma once
// The client's side of a contract: the transport a call travels on, and the
// generic remote call that every method of a remote proxy is.
#include "Contract.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vantorly::services {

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

} // namespace vantorly::services
