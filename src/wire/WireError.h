#pragma once
#include <stdexcept>
#include <string>

namespace vantorly::wire {

// Anything that cannot be encoded or decoded as the protocol requires. The
// message names what was wrong and where.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vantorly::wire
