/*
 * Checks the JSON wrapping around a call's values and leaves the values to the typed read
 * templates. Each constructor consumes the text up to the opening bracket, reads then take
 * elements in order, and finish consumes the rest, so it has to come last. A broken shape raises
 * WireError.
 */
#include "Call.h"

namespace vantorly::wire {

ResultReader::ResultReader(std::string& body) : reader_(body, JsonKeys::QuotedOrIdentifier) {
    if (reader_.next() != JsonToken::StartObject)
        throw WireError("invalid answer: expected {\"result\":[...]}");
    // Members ahead of the key are skipped whole, so {"a":[1],"result":[2]} is accepted.
    for (;;) {
        JsonToken t = reader_.next();
        if (t != JsonToken::Key) throw WireError("invalid answer: expected {\"result\":[...]}");
        if (reader_.text() == "result") break;
        reader_.skipValue();
    }
    if (reader_.next() != JsonToken::StartArray)
        throw WireError("invalid answer: the result is not an array");
}

void ResultReader::finish() {
    if (reader_.next() != JsonToken::EndArray)
        throw WireError("invalid answer: more result elements than expected");
    for (;;) {
        JsonToken t = reader_.next();
        if (t == JsonToken::EndObject) break;
        if (t != JsonToken::Key) throw WireError("invalid answer: truncated");
        reader_.skipValue();
    }
    reader_.expectEnd("answer");
}

ArgsReader::ArgsReader(std::string& body) : reader_(body) {
    std::size_t i = 0;
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' || body[i] == '\n'))
        ++i;
    // A blank body has no token to read, so this flag keeps atEnd and finish away from the reader.
    empty_ = i == body.size();
    if (!empty_ && reader_.next() != JsonToken::StartArray)
        throw WireError("the parameters are not a JSON array");
}

bool ArgsReader::atEnd() { return empty_ || reader_.peek() == JsonToken::EndArray; }

void ArgsReader::finish() {
    if (empty_) return;
    while (reader_.peek() != JsonToken::EndArray)
        reader_.skipValue();
    // Consumes the closing bracket, which peek left in place.
    reader_.next();
    reader_.expectEnd("parameters");
}

} // namespace vantorly::wire
