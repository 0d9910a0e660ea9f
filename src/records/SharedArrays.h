#pragma once
// The array and blob types the service contracts carry besides records.
#include "Vantorly.Types.h"

#include <string>
#include <vector>

namespace vantorly {

using TRawUtf8DynArray = std::vector<std::string>;
using TIDDynArray = std::vector<TID>;

// A byte string holding a whole file; travels as base64.
struct RawBlob {
    std::string bytes;
    friend bool operator==(const RawBlob&, const RawBlob&) = default;
};

// JSON text inserted into an answer as it stands.
struct RawJson {
    std::string json;
    friend bool operator==(const RawJson&, const RawJson&) = default;
};

} // namespace vantorly
