#pragma once
// One field table per record: the published fields in declaration order with
// their wire names and kinds. The JSON codec, the server's SQL mapping and the
// batch-edit field names are all driven by these tables.
#include "Currency.h"
#include "TimeStamp.h"
#include "Vantorly.Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace vantorly {

enum class FieldKind : std::uint8_t { Text, Int64, Boolean, Currency, Double, DateTime, TimeLog, Enum };

struct FieldInfo {
    std::string_view name;
    FieldKind kind;
    std::uint8_t enumCount;            // number of members for FieldKind::Enum, else 0
    const std::string_view* enumNames; // member names of this field's own enumeration, else null
    std::size_t offset;                // of the member inside its record
    void* (*address)(void* record);

    // The member names of a FieldKind::Enum field, by ordinal.
    constexpr std::span<const std::string_view> memberNames() const {
        return std::span<const std::string_view>(enumNames, enumCount);
    }

    template <class T> T& ref(void* record) const {
        return *reinterpret_cast<T*>(static_cast<char*>(record) + offset);
    }
    template <class T> const T& ref(const void* record) const {
        return *reinterpret_cast<const T*>(static_cast<const char*>(record) + offset);
    }
};

template <class T> constexpr FieldKind fieldKindOf() {
    if constexpr (std::is_same_v<T, std::string>)
        return FieldKind::Text;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return FieldKind::Int64;
    else if constexpr (std::is_same_v<T, bool>)
        return FieldKind::Boolean;
    else if constexpr (std::is_same_v<T, Currency>)
        return FieldKind::Currency;
    else if constexpr (std::is_same_v<T, double>)
        return FieldKind::Double;
    else if constexpr (std::is_same_v<T, TDateTime>)
        return FieldKind::DateTime;
    else if constexpr (std::is_same_v<T, TTimeLog>)
        return FieldKind::TimeLog;
    else {
        static_assert(std::is_enum_v<T> && sizeof(T) == 1, "unsupported field type");
        return FieldKind::Enum;
    }
}

template <class T> constexpr std::uint8_t enumCountOf() {
    if constexpr (std::is_enum_v<T>)
        return std::uint8_t(EnumCount<T>);
    else
        return 0;
}

template <class T> constexpr const std::string_view* enumNamesOf() {
    if constexpr (std::is_enum_v<T>)
        return EnumTraits<T>::names.data();
    else
        return nullptr;
}

// Each record specialises this with its table (see VANTORLY_FIELD).
template <class R> inline constexpr std::array<FieldInfo, 0> RecordFields{};
template <class R> inline constexpr std::string_view RecordClassName = "";

template <class R> constexpr std::span<const FieldInfo> fieldsOf() {
    return std::span<const FieldInfo>(RecordFields<R>.data(), RecordFields<R>.size());
}

// Index of a field by its exact name, or -1.
template <class R> constexpr int fieldIndex(std::string_view name) {
    for (std::size_t i = 0; i < RecordFields<R>.size(); ++i)
        if (RecordFields<R>[i].name == name) return int(i);
    return -1;
}

} // namespace vantorly

// Records are plain aggregates without virtual bases, so the member offset is
// well defined even though std::string members make them non-standard-layout
// (the record headers silence -Winvalid-offsetof around their tables).
#define VANTORLY_FIELD(Rec, Member)                                                                          \
    ::vantorly::FieldInfo {                                                                                  \
#Member, ::vantorly::fieldKindOf < decltype(Rec::Member)>(),                                         \
            ::vantorly::enumCountOf < decltype(Rec::Member)>(),                                              \
            ::vantorly::enumNamesOf < decltype(Rec::Member)>(), offsetof(Rec, Member),                       \
            [](void* r) -> void* { return &static_cast<Rec*>(r)->Member; }                                   \
    }
