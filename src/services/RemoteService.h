#pragma once
// The client's side of a contract: the transport a call travels on, and the
// generic remote call that every method of a remote proxy is.
#include "BatchDecoder.h"
#include "BufferPool.h"
#include "Contract.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vantorly::services {

// Takes the body of a 200 answer in pieces as it arrives (inflated).
class IAnswerReceiver {
public:
    virtual void data(std::string_view bytes) = 0;

protected:
    ~IAnswerReceiver() = default;
};

// Carries one call to the server and returns the body of its 200 answer; any
// failure throws an error naming the service, the method and the cause.
class ITransport {
public:
    virtual ~ITransport() = default;
    virtual std::string call(std::string_view service, std::string_view method, std::string body) = 0;
    // The same call, its answer's body handed to `receiver` as it arrives
    // instead of returned whole (here: whole, in one piece). What the
    // receiver throws ends the call and comes out of it.
    virtual void callInto(std::string_view service, std::string_view method, std::string body,
                          IAnswerReceiver& receiver) {
        const std::string answer = call(service, method, std::move(body));
        receiver.data(answer);
    }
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
// Skip: the output read already (a list taken as it arrived), or none.
template <class Tuple, std::size_t Skip, std::size_t... I, class... A>
void decodeOutputs(wire::ResultReader& rr, const auto& m, std::index_sequence<I...>, A&... args) {
    auto one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>, auto& arg) {
        if constexpr (K != Skip && isOutput<std::tuple_element_t<K, Tuple>>) rr.read(arg, m.params[K].name);
    };
    (one(std::integral_constant<std::size_t, I>{}, args), ...);
}

// The index of the first output parameter (the first element of the
// answer), or the number of parameters when there is none.
template <class Tuple, std::size_t... I> constexpr std::size_t firstOutput(std::index_sequence<I...>) {
    std::size_t first = sizeof...(I);
    ((first == sizeof...(I) && isOutput<std::tuple_element_t<I, Tuple>> ? (void)(first = I) : void()), ...);
    return first;
}

// Hands the answer's bytes to the list reader.
struct ListReceiver final : IAnswerReceiver {
    explicit ListReceiver(wire::ResultListStream& s) : stream(s) {}
    void data(std::string_view bytes) override { stream.data(bytes); }
    wire::ResultListStream& stream;
};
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
        using Args = typename Traits::Args;
        constexpr std::size_t first = detail::firstOutput<Args>(indexes);
        constexpr bool listFirst = [] {
            if constexpr (first < Traits::arity)
                return isRecordList<std::remove_cvref_t<std::tuple_element_t<first, Args>>>;
            else
                return false;
        }();
        constexpr std::size_t skip = listFirst ? first : Traits::arity;
        std::string body;
        // A large answer's buffer is kept warm for the next one.
        struct GiveBack {
            std::string& buffer;
            ~GiveBack() { process::GiveBuffer(std::move(buffer)); }
        } giveBack{body};
        bool listTaken = false;
        try {
            if constexpr (listFirst) {
                // A list answer is decoded as it arrives, record by record.
                auto& list = std::get<first>(std::forward_as_tuple(args...));
                using List = std::remove_cvref_t<decltype(list)>;
                const std::string_view name = m.params[first].name;
                list.clear();
                // Room for about as many records as the last answer held.
                static std::atomic<std::size_t> lastCount{0};
                const std::size_t last = lastCount.load(std::memory_order_relaxed);
                list.reserve(last + last / 32);
                // Decoded beside the receiving and inflating of the rest.
                TBatchDecoder decoder([&list, name](std::string& batch) {
                    try {
                        wire::readMore(batch, list);
                    } catch (const wire::WireError& e) {
                        throw wire::WireError("failed parsing " + std::string(name) + ": " +
                                              wire::wireTypeName<List>() + " (" + e.what() + ")");
                    }
                });
                wire::ResultListStream stream([&decoder](std::string& batch) { decoder.push(batch); });
                detail::ListReceiver receiver(stream);
                transport_->callInto(ContractTraits<I>::name, m.name, w.finishArray(), receiver);
                body = stream.finish();
                decoder.finish();
                listTaken = stream.listTaken();
                if (listTaken) lastCount.store(list.size(), std::memory_order_relaxed);
            } else {
                body = transport_->call(ContractTraits<I>::name, m.name, w.finishArray());
            }
            wire::ResultReader rr(body);
            if (listTaken)
                detail::decodeOutputs<Args, skip>(rr, m, indexes, args...);
            else
                detail::decodeOutputs<Args, Traits::arity>(rr, m, indexes, args...);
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
