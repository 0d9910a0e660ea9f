#include "uSearchText.h"
#include "uSideBySide.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cstring>
#include <string.h> // memmem
#include <thread>

namespace vantorly {

namespace {

bool g_searchAllFields = false;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Letters that carry their mark in the letter itself, so that no
// decomposition takes it off; what a reader of the language types without it.
const char* spelt(char32_t c) {
    switch (c) {
    case U'ß':
    case U'ẞ':
        return "ss";
    case U'æ':
    case U'Æ':
        return "ae";
    case U'œ':
    case U'Œ':
        return "oe";
    case U'ø':
    case U'Ø':
        return "o";
    case U'ł':
    case U'Ł':
        return "l";
    case U'đ':
    case U'Đ':
    case U'ð':
    case U'Ð':
        return "d";
    case U'þ':
    case U'Þ':
        return "th";
    case U'ħ':
    case U'Ħ':
        return "h";
    case U'ı':
        return "i";
    default:
        return nullptr;
    }
}

// Text with a byte outside ASCII: through Unicode's decomposition.
void appendFoldedUnicode(std::string& out, std::string_view utf8) {
    const QString decomposed =
        QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).normalized(QString::NormalizationForm_KD);
    const qsizetype n = decomposed.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = decomposed[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && decomposed[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(decomposed[i], decomposed[i + 1]);
            ++i;
        }
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            continue;
        case QChar::Other_Control:
            out += ' ';
            continue;
        default:
            break;
        }
        if (const char* s = spelt(c)) {
            out += s;
            continue;
        }
        appendUtf8(out, QChar::toCaseFolded(c));
    }
}

} // namespace

bool SearchAllFields() { return g_searchAllFields; }

void SetSearchAllFields(bool on) {
    if (g_searchAllFields == on) return;
    g_searchAllFields = on;
    emit SearchAllFieldsNotifier().Changed(on);
}

TSearchAllFieldsNotifier& SearchAllFieldsNotifier() {
    static TSearchAllFieldsNotifier notifier;
    return notifier;
}

void AppendFolded(std::string& out, std::string_view utf8) {
    for (const char ch : utf8)
        if (static_cast<unsigned char>(ch) >= 0x80) {
            appendFoldedUnicode(out, utf8);
            return;
        }
    // ASCII only, as most fields are: byte by byte.
    const std::size_t at = out.size();
    out.resize(at + utf8.size());
    char* to = out.data() + at;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        *to++ = c < 0x20 || c == 0x7F ? ' ' : (c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : char(c));
    }
}

std::string Folded(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    AppendFolded(out, utf8);
    return out;
}

std::vector<std::string> SearchWords(std::string_view filterText) {
    // Folding turns control characters into blanks, and its compatibility
    // decomposition turns the other spaces (no-break, ideographic) into
    // blanks too.
    const std::string folded = Folded(filterText);
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < folded.size()) {
        const std::size_t blank = std::min(folded.find(' ', at), folded.size());
        if (blank > at) words.push_back(folded.substr(at, blank - at));
        at = blank + 1;
    }
    return words;
}

void TFoldedRows::Clear() {
    std::string().swap(text_);
    std::vector<std::size_t>().swap(starts_);
}

void TFoldedRows::Reserve(std::size_t records, std::size_t bytes) {
    starts_.reserve(records + 1);
    text_.reserve(bytes);
}

void TFoldedRows::BeginRecord() { starts_.push_back(text_.size()); }

void TFoldedRows::AddField(std::string_view utf8) {
    if (utf8.empty()) return;
    AppendFolded(text_, utf8);
    text_ += FieldEnd;
}

void TFoldedRows::Finish() { starts_.push_back(text_.size()); }

// Record by record from `first` to `last` (excluded), each word through the
// text of the records still in the running: the longest word first, since it
// has the fewest hits. One memmem per stretch, not per record, so that a word
// found in few records costs one pass over the text.
void TFoldedRows::matchRange(const std::vector<const std::string*>& words, std::size_t first,
                             std::size_t last, std::vector<char>& matched, std::vector<char>& found) const {
    const char* base = text_.data();
    const std::size_t end = starts_[last];
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& w = *words[k];
        // In the first round every record runs; later only those matched.
        const auto running = [&](std::size_t i) { return k == 0 || matched[i]; };
        const auto nextRunning = [&](std::size_t i) {
            while (i < last && !running(i))
                ++i;
            return i;
        };
        std::fill(found.begin(), found.end(), char(0));
        std::size_t i = nextRunning(first);
        while (i < last) {
            const std::size_t from = starts_[i];
            const void* hit = memmem(base + from, end - from, w.data(), w.size());
            if (!hit) break;
            const std::size_t at = std::size_t(static_cast<const char*>(hit) - base);
            // The record holding the hit: it may lie beyond records not running.
            i = std::size_t(std::upper_bound(starts_.begin() + std::ptrdiff_t(i), starts_.begin() + std::ptrdiff_t(last) + 1, at) - starts_.begin()) - 1;
            if (running(i)) found[i - first] = 1;
            i = nextRunning(i + 1);
        }
        for (std::size_t j = first; j < last; ++j)
            matched[j] = found[j - first];
    }
}

void TFoldedRows::Match(const std::vector<std::string>& words, std::vector<char>& matched) const {
    const std::size_t n = Count();
    matched.assign(n, words.empty() ? 1 : 0);
    if (words.empty() || n == 0) return;
    std::vector<const std::string*> order;
    for (const std::string& w : words)
        order.push_back(&w);
    std::stable_sort(order.begin(), order.end(),
                     [](const std::string* a, const std::string* b) { return a->size() > b->size(); });

    // A large list is searched in slices side by side, one thread each, cut
    // at record boundaries: each writes only its own records' flags.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t slices = std::min({cores, std::size_t(8), std::max<std::size_t>(1, text_.size() / SliceBytes)});
    if (slices == 1) {
        std::vector<char> found(n);
        matchRange(order, 0, n, matched, found);
        return;
    }
    std::vector<std::size_t> cuts{0};
    for (std::size_t s = 1; s < slices; ++s) {
        const std::size_t byte = text_.size() / slices * s;
        const std::size_t at = std::size_t(std::lower_bound(starts_.begin(), starts_.end() - 1, byte) - starts_.begin());
        if (at > cuts.back() && at < n) cuts.push_back(at);
    }
    cuts.push_back(n);
    // Everything a slice needs is made before any thread starts: nothing in
    // a thread allocates or throws.
    std::vector<std::vector<char>> found(cuts.size() - 1);
    for (std::size_t s = 0; s + 1 < cuts.size(); ++s)
        found[s].resize(cuts[s + 1] - cuts[s]);
    RunSideBySide(cuts, [&](std::size_t slice, std::size_t first, std::size_t last) {
        matchRange(order, first, last, matched, found[slice]);
    });
}

} // namespace vantorly
