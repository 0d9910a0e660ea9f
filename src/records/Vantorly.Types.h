#pragma once
// Enumerations, their one-byte sets and display names, shared by every record.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace vantorly {

using TID = std::int64_t;

enum TJobStatus : std::uint8_t { jsActive = 0, jsCompleted = 1, jsInvoiced = 2, jsFinalised = 3 };
enum TStockStatus : std::uint8_t { ssActive = 0, ssDiscontinued = 1, ssObsolete = 2 };
enum TStockType : std::uint8_t { stGeneral = 0, stSerialized = 1, stAll = 2 };

inline constexpr std::array<std::string_view, 4> JobStatusNames{"Active", "Completed", "Invoiced",
                                                                "Finalised"};
inline constexpr std::array<std::string_view, 3> StockStatusNames{"Active", "Discontinued", "Obsolete"};

// Member names and count of each enumeration; the codec reads names as well as ordinals.
template <class E> struct EnumTraits;
template <> struct EnumTraits<TJobStatus> {
    static constexpr std::string_view typeName = "TJobStatus";
    static constexpr std::string_view setName = "TJobStatusSet";
    static constexpr std::array<std::string_view, 4> names{"jsActive", "jsCompleted", "jsInvoiced",
                                                           "jsFinalised"};
};
template <> struct EnumTraits<TStockStatus> {
    static constexpr std::string_view typeName = "TStockStatus";
    static constexpr std::string_view setName = "TStockStatusSet";
    static constexpr std::array<std::string_view, 3> names{"ssActive", "ssDiscontinued", "ssObsolete"};
};
template <> struct EnumTraits<TStockType> {
    static constexpr std::string_view typeName = "TStockType";
    static constexpr std::string_view setName = "TStockTypeSet";
    static constexpr std::array<std::string_view, 3> names{"stGeneral", "stSerialized", "stAll"};
};
template <class E> inline constexpr int EnumCount = int(EnumTraits<E>::names.size());

// A set of enumeration members held in one byte: bit n stands for ordinal n.
template <class E> class EnumSet {
public:
    static constexpr std::uint8_t AllBits = std::uint8_t((1u << EnumCount<E>)-1u);

    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> members) {
        for (E m : members)
            insert(m);
    }
    // Only the bits of existing members are kept; callers that must reject
    // other bits (the codec) check with isValidBits first.
    static constexpr EnumSet fromBits(std::uint8_t bits) {
        EnumSet s;
        s.bits_ = std::uint8_t(bits & AllBits);
        return s;
    }
    static constexpr bool isValidBits(std::int64_t bits) { return bits >= 0 && bits <= AllBits; }
    static constexpr EnumSet all() { return fromBits(AllBits); }

    constexpr std::uint8_t bits() const { return bits_; }
    constexpr bool contains(E m) const { return (bits_ >> unsigned(m)) & 1u; }
    constexpr void insert(E m) { bits_ = std::uint8_t(bits_ | (1u << unsigned(m))); }
    constexpr void remove(E m) { bits_ = std::uint8_t(bits_ & ~(1u << unsigned(m))); }
    constexpr bool empty() const { return bits_ == 0; }
    friend constexpr bool operator==(EnumSet, EnumSet) = default;

private:
    std::uint8_t bits_ = 0;
};

using TJobStatusSet = EnumSet<TJobStatus>;
using TStockStatusSet = EnumSet<TStockStatus>;
static_assert(sizeof(TJobStatusSet) == 1 && sizeof(TStockStatusSet) == 1);

} // namespace vantorly
