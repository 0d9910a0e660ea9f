#pragma once
// The call envelope: the request body is a JSON array of the input
// parameters; the answer is {"result":[outputs..., function result]}.
#include "Codec.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorly::wire {

// A parameter that could not be read; the server answers 406 with
// "<Contract>.<Method> failed parsing <name>: <type> from input JSON".
class ParamError : public WireError {
public:
    ParamError(std::string name, std::string type, const std::string& detail)
        : WireError("failed parsing " + name + ": " + type + " from input JSON" +
                    (detail.empty() ? "" : " (" + detail + ")")),
          paramName(std::move(name)), typeName(std::move(type)) {}
    std::string paramName, typeName;
};

// A text parameter, or a text of a record parameter, that holds the character
// U+0000. No text of the system holds it (PostgreSQL cannot store one), so a
// call carrying it is refused as unreadable, whichever engine is behind.
class NulInText : public ParamError {
public:
    NulInText(std::string name, std::string type) : ParamError(std::move(name), std::move(type), NulReason) {}
    static constexpr const char* NulReason = "the character U+0000 in a text";
};

namespace detail {
inline bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }
// Numbers, blobs (bytes, where U+0000 is a byte like any other) and the rest.
template <class T> bool holdsNul(const T&) { return false; }
template <OrmRecord R> bool holdsNul(const R& record) {
    for (const FieldInfo& f : fieldsOf<R>())
        if (f.kind == FieldKind::Text && holdsNul(f.template ref<std::string>(&record))) return true;
    return false;
}
template <class T> bool holdsNul(const std::vector<T>& values) {
    for (const T& v : values)
        if (holdsNul(v)) return true;
    return false;
}
} // namespace detail

// Tag for an ArrayWriter that writes an answer: {"result":[...]} without a copy.
struct ResultArray {};

class ArrayWriter {
public:
    ArrayWriter() { w_.startArray(); }
    explicit ArrayWriter(ResultArray) : result_(true) {
        w_.startObject();
        w_.identifierKey("result");
        w_.startArray();
    }
    template <class T> void add(const T& value) { write(w_, value); }
    std::string finishArray() {
        w_.endArray();
        return w_.take();
    }
    // {"result":[...]}
    std::string finishResult() {
        w_.endArray();
        if (result_) {
            w_.endObject();
            return w_.take();
        }
        std::string body;
        std::string_view array = w_.view();
        body.reserve(array.size() + 12);
        body += "{\"result\":";
        body += array;
        body += '}';
        return body;
    }
    JsonWriter& writer() { return w_; }

private:
    JsonWriter w_;
    bool result_ = false;
};

// Reads the elements of {"result":[...]} in order. Answers are read only by
// the client, which must take a framework server's extended JSON as well:
// bare identifier keys are accepted here (and only here, not in requests).
class ResultReader {
public:
    explicit ResultReader(std::string& body);
    template <class T> void read(T& value, std::string_view name) {
        if (reader_.peek() == JsonToken::EndArray)
            throw WireError("the answer has no element for " + std::string(name));
        try {
            wire::read(reader_, value);
        } catch (const WireError& e) {
            throw WireError("failed parsing " + std::string(name) + ": " + wireTypeName<T>() + " (" +
                            e.what() + ")");
        }
    }
    // Requires the end of the result array; other members of the answer are ignored.
    void finish();

private:
    JsonReader reader_;
};

// Reads an answer whose first result element is a list, {"result":[[...],
// ...]}, as its bytes come in: the elements of the list that are whole are
// handed to `batch` as "[e1,e2,...]" in a buffer it may parse in place (at
// least every 256 KiB of them, and once more at the end), so that a list
// answer is decoded while it arrives and never held whole. An answer of
// another shape (an object whose first key is not "result", a first element
// that is no array) is kept whole instead, for the ResultReader.
class ResultListStream {
public:
    using Batch = std::function<void(std::string& elements)>;
    explicit ResultListStream(Batch batch) : batch_(std::move(batch)) {}

    void data(std::string_view bytes);
    // After the last byte. When the list was taken (listTaken()), the answer
    // without it, {"result":[elements after the list]...}, for a
    // ResultReader to read the other outputs from; otherwise the whole body.
    // Throws WireError when the answer ends inside the list.
    std::string finish();
    bool listTaken() const { return mode_ != Mode::Prefix && mode_ != Mode::Whole; }

private:
    enum class Mode { Prefix, List, Rest, Whole };
    void findList();
    void scan();
    void handOver();

    Batch batch_;
    Mode mode_ = Mode::Prefix;
    // Prefix, Whole: the body so far. List: "[" and the list's bytes not yet
    // handed over, scanned up to scan_; the elements up to done_ are whole.
    std::string buffer_;
    std::string rest_; // Rest: what follows the list
    std::size_t scan_ = 0;
    std::size_t done_ = 1;
    int depth_ = 0;         // inside an element: open objects and arrays
    bool inString_ = false; // inside a string of an element
    bool inScalar_ = false; // inside a number or literal at the list's level
    bool inElement_ = false;
};

// Reads the input parameters of a request body in order.
class ArgsReader {
public:
    // An empty body is an empty parameter list.
    explicit ArgsReader(std::string& body);
    bool atEnd();
    template <class T> void read(T& value, std::string_view name) {
        if (atEnd()) throw ParamError(std::string(name), wireTypeName<T>(), "missing");
        try {
            wire::read(reader_, value);
        } catch (const ParamError&) {
            throw;
        } catch (const WireError& e) {
            throw ParamError(std::string(name), wireTypeName<T>(), e.what());
        }
        if (detail::holdsNul(value)) throw NulInText(std::string(name), wireTypeName<T>());
    }
    // Extra parameters are ignored, as the framework does; the text must still be well formed.
    void finish();

private:
    JsonReader reader_;
    bool empty_ = false;
};

} // namespace vantorly::wire
