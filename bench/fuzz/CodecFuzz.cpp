// Fuzz target of the codec: any text that reads as a value reads back as the
// same value from what the codec writes for it, and is then written the same
// way again (read -> write -> read is a fixed point). Date texts, records with
// every field kind and a list of records are tried on each input.
#include "Codec.h"
#include "Records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vantorly;
using namespace vantorly::wire;

namespace {

[[noreturn]] void broken(const char* what, const std::string& input, const std::string& first,
                         const std::string& second) {
    std::fprintf(stderr, "codec round trip broken (%s)\n input:  %s\n written: %s\n again:  %s\n", what,
                 input.c_str(), first.c_str(), second.c_str());
    std::abort();
}

template <class T> bool readAll(std::string text, T& value) {
    try {
        JsonReader r(text);
        read(r, value);
        r.expectEnd("fuzz");
        return true;
    } catch (const WireError&) {
        return false;
    }
}

template <class T> std::string written(const T& value) {
    JsonWriter w;
    write(w, value);
    return w.take();
}

template <class T> void roundTrip(const char* what, const std::string& input) {
    T first{};
    if (!readAll(input, first)) return;
    const std::string text = written(first);
    T second{};
    if (!readAll(text, second)) broken(what, input, text, "(not read back)");
    const std::string again = written(second);
    if (again != text) broken(what, input, text, again);
    if constexpr (std::is_same_v<T, TDateTime>)
        if (second != first) broken("TDateTime value", input, text, again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    roundTrip<TDateTime>("TDateTime", input);
    roundTrip<TOrmJob>("TOrmJob", input);
    roundTrip<TOrmStock>("TOrmStock", input);
    roundTrip<std::vector<TOrmJobItem>>("TOrmJobItem list", input);
    return 0;
}
