#pragma once
// The array and blob types the service contracts carry besides records.
#include "BufferPool.h"
#include "Vantorly.Types.h"

#include <string>
#include <vector>

namespace vantorly {

using TRawUtf8DynArray = std::vector<std::string>;
using TIDDynArray = std::vector<TID>;

// A byte string holding a whole file; travels as base64. A large one's
// buffer goes back to the pool of warm buffers when the blob ends
// (process/BufferPool.h), for the next document's.
struct RawBlob {
    std::string bytes;
    RawBlob() = default;
    RawBlob(std::string content) : bytes(std::move(content)) {}
    RawBlob(const RawBlob&) = default;
    RawBlob(RawBlob&&) noexcept = default;
    RawBlob& operator=(const RawBlob&) = default;
    RawBlob& operator=(RawBlob&&) noexcept = default;
    ~RawBlob() {
        if (bytes.capacity() >= process::PooledBufferMin) process::GiveBuffer(std::move(bytes));
    }
    friend bool operator==(const RawBlob&, const RawBlob&) = default;
};

// JSON text inserted into an answer as it stands.
struct RawJson {
    std::string json;
    friend bool operator==(const RawJson&, const RawJson&) = default;
};

} // namespace vantorly
