/*
 * Unpacks the JSON envelopes of a call, for answers and for requests. ResultReader and ArgsReader
 * work alike: the constructor steps into the array, the values are read in order, and finish()
 * checks what follows them. ResultListStream comes before a ResultReader when the first result is
 * a long list: data() feeds findList(), then scan(), which finds whole elements that handOver()
 * passes on in batches. Its finish() returns a body for a ResultReader to read the remaining
 * outputs from.
 */
#include "Call.h"

namespace vantorly::wire {

// Leaves the reader just inside the result array, before its first element. Members ahead of
// "result" are skipped; an object that closes without one yields a token that is no key, and so
// throws.
ResultReader::ResultReader(std::string& body) : reader_(body, JsonKeys::QuotedOrIdentifier) {
    if (reader_.next() != JsonToken::StartObject)
        throw WireError("invalid answer: expected {\"result\":[...]}");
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

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
} // namespace

// In Prefix mode each piece is added to the buffer and the opening is tested again from its first
// byte.
void ResultListStream::data(std::string_view bytes) {
    switch (mode_) {
    case Mode::Prefix:
        buffer_.append(bytes);
        findList();
        return;
    case Mode::Whole:
        buffer_.append(bytes);
        return;
    case Mode::Rest:
        rest_.append(bytes);
        return;
    case Mode::List:
        buffer_.append(bytes);
        scan();
        return;
    }
}

// {"result":[[ (white space anywhere, the key bare or quoted): the list
// starts after it. Anything else: the answer is read whole.
void ResultListStream::findList() {
    // The position is local: a return without a decision changes no member, so the next piece
    // simply starts the test over.
    const char* p = buffer_.data();
    const char* end = p + buffer_.size();
    auto skip = [&] {
        while (p < end && isSpace(*p))
            ++p;
        return p < end;
    };
    // After {"res the text matches as far as it goes, which gives 0 and waits for more; after
    // {"rows it differs, which gives -1. Only a full match moves p.
    auto literal = [&](std::string_view text) {
        const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(end - p));
        if (std::string_view(p, n) != text.substr(0, n)) return -1; // not it
        if (n < text.size()) return 0;                              // not known yet
        p += n;
        return 1;
    };
    auto whole = [&] { mode_ = Mode::Whole; };
    if (!skip()) return;
    if (*p++ != '{') return whole();
    if (!skip()) return;
    const int key = literal(*p == '"' ? "\"result\"" : "result");
    if (key < 0) return whole();
    if (key == 0) return;
    if (!skip()) return;
    if (*p++ != ':') return whole();
    if (!skip()) return;
    if (*p++ != '[') return whole();
    if (!skip()) return;
    if (*p++ != '[') return whole();
    // A bare key may not go on as a longer identifier ("resultx"): then
    // the ':' test above has failed already.
    std::string list = "[";
    list.append(p, end);
    buffer_ = std::move(list);
    mode_ = Mode::List;
    scan_ = 1;
    done_ = 1;
    scan();
}

// May stop at any byte: depth_ and the in... flags carry the state to the next call. Positions are
// kept as offsets because appending can move the buffer.
void ResultListStream::scan() {
    char* const begin = buffer_.data();
    char* p = begin + scan_;
    char* const end = begin + buffer_.size();
    while (p < end) {
        if (inString_) {
            p += detail::plainRunLength(p, end, false);
            if (p >= end) break;
            if (*p == '\\') {
                // Stopping on the backslash keeps the pair together. Otherwise the quote of a \"
                // split between two pieces would be taken for the end of the string.
                if (p + 1 >= end) break; // the escaped byte is still to come
                p += 2;
                continue;
            }
            if (*p == '"') {
                inString_ = false;
                ++p;
                // At depth 0 the string is itself an element; deeper down, only the closing
                // bracket ends the element.
                if (depth_ == 0) {
                    inElement_ = false;
                    done_ = std::size_t(p - begin);
                }
                continue;
            }
            ++p; // a control byte: the element's reader refuses it
            continue;
        }
        const char c = *p;
        if (inScalar_) {
            // A number has no closing byte, so 12 at the end of a piece may still become 123. Only
            // a delimiter proves it whole.
            if (c == ',' || c == ']' || isSpace(c)) {
                inScalar_ = false;
                inElement_ = false;
                done_ = std::size_t(p - begin);
                continue; // the delimiter is looked at again
            }
            ++p;
            continue;
        }
        // For {"a":[1]} the depth runs 1, 2, 1, 0, and the element is whole after the last
        // bracket.
        if (depth_ > 0) {
            if (c == '"')
                inString_ = true;
            else if (c == '{' || c == '[')
                ++depth_;
            else if ((c == '}' || c == ']') && --depth_ == 0) {
                inElement_ = false;
                done_ = std::size_t(p + 1 - begin);
            }
            ++p;
            continue;
        }
        // Between the list's elements.
        if (c == ']') {
            // The list's end: what follows is the rest of the answer.
            rest_.assign(p + 1, end);
            // The bytes after the list were copied to rest_ first, as this cuts them off. For an
            // empty list done_ is still 1, so no batch is made.
            buffer_.resize(std::size_t(p - begin));
            scan_ = buffer_.size();
            mode_ = Mode::Rest;
            handOver();
            return;
        }
        if (isSpace(c) || c == ',') {
            ++p;
            continue;
        }
        inElement_ = true;
        if (c == '"')
            inString_ = true;
        else if (c == '{' || c == '[')
            depth_ = 1;
        else
            inScalar_ = true;
        ++p;
    }
    scan_ = std::size_t(p - begin);
    // Measured in whole elements, so a single element larger than 256 KiB stays in the buffer
    // until it closes.
    if (done_ >= (std::size_t(256) << 10)) handOver();
}

// The whole elements to batch_; what follows them stays for the next bytes.
void ResultListStream::handOver() {
    if (done_ <= 1) return;
    // A piece may begin with the separator after the last element handed
    // over: it goes, as do the separators after the last whole element
    // (scanned already).
    std::size_t lead = 1;
    while (lead < done_ && (isSpace(buffer_[lead]) || buffer_[lead] == ','))
        ++lead;
    if (lead == done_) return; // nothing but separators yet
    // Removing the leading separators shifts the text, so both offsets move back by the same
    // amount.
    if (lead > 1) {
        buffer_.erase(1, lead - 1);
        done_ -= lead - 1;
        scan_ -= lead - 1;
    }
    // With "[1,2,3" scanned to 6 and done_ at 4, next becomes 5: the batch gets "[1,2]", the
    // buffer restarts as "[3" and scan_ becomes 2.
    std::size_t next = done_;
    while (next < scan_ && (isSpace(buffer_[next]) || buffer_[next] == ','))
        ++next;
    // Copied before the batch runs, because the batch may parse the buffer in place and alter it.
    std::string tail(buffer_, next);
    buffer_.resize(done_);
    buffer_ += ']';
    batch_(buffer_);
    buffer_.assign(1, '[');
    buffer_ += tail;
    scan_ = scan_ - next + 1;
    done_ = 1;
}

// Moves the buffer out, so it is called once. A body that ended before its shape was known counts
// as whole.
std::string ResultListStream::finish() {
    switch (mode_) {
    case Mode::Prefix:
    case Mode::Whole:
        mode_ = Mode::Whole;
        return std::move(buffer_);
    case Mode::List:
        throw WireError("invalid answer: truncated in the middle of the list");
    case Mode::Rest:
        break;
    }
    std::size_t i = 0;
    while (i < rest_.size() && isSpace(rest_[i]))
        ++i;
    // The comma that followed the list goes too: ",7]}" becomes {"result":[7]}, and "]}" becomes
    // {"result":[]}.
    if (i < rest_.size() && rest_[i] == ',') ++i;
    std::string answer = "{\"result\":[";
    answer.append(rest_, i);
    return answer;
}

// A body of white space alone counts as empty: the reader is then never asked for a token, atEnd()
// is true at once and finish() has nothing to check.
ArgsReader::ArgsReader(std::string& body) : reader_(body) {
    std::size_t i = 0;
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' || body[i] == '\n'))
        ++i;
    empty_ = i == body.size();
    if (!empty_ && reader_.next() != JsonToken::StartArray)
        throw WireError("the parameters are not a JSON array");
}

// Peeking leaves the token in place, so read() can test for the end before it takes a value.
bool ArgsReader::atEnd() { return empty_ || reader_.peek() == JsonToken::EndArray; }

void ArgsReader::finish() {
    if (empty_) return;
    while (reader_.peek() != JsonToken::EndArray)
        reader_.skipValue();
    reader_.next();
    reader_.expectEnd("parameters");
}

} // namespace vantorly::wire
