#pragma once
// "Search All Fields": the filter of every list finds a row by any field it
// has a column for (and the record's notes, and what a view adds), word by
// word, ignoring case and accents. The folded text of every row is made once
// per load; a keystroke only searches it.
#include <QObject>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantorly {

// The program-wide switch (off unless set); changing it tells the views,
// which filter their lists again.
bool SearchAllFields();
void SetSearchAllFields(bool on);

class TSearchAllFieldsNotifier : public QObject {
    Q_OBJECT
signals:
    void Changed(bool on);
};
TSearchAllFieldsNotifier& SearchAllFieldsNotifier();

// Appends UTF-8 text folded for searching: lower case, accents and other
// combining marks dropped, compatibility forms decomposed ("ﬁ" is "fi"),
// a few letters without a decomposition spelt out (ß ss, æ ae, ø o, ł l,
// ...), and control characters (line breaks, tabs) as blanks. Invalid
// UTF-8 becomes U+FFFD.
void AppendFolded(std::string& out, std::string_view utf8);
std::string Folded(std::string_view utf8);

// The words of a filter text, folded: split at blanks, empty ones dropped.
std::vector<std::string> SearchWords(std::string_view filterText);

// The folded fields of every record of a list, side by side in one buffer:
// record i's fields run from Start(i) to Start(i + 1), each field followed
// by FieldEnd, which no folded text and no word holds, so that a word found
// lies within one field.
class TFoldedRows {
public:
    static constexpr char FieldEnd = '\x1F';
    // Match searches a text of at least twice this size in slices side by
    // side (one thread each, at most 8).
    static constexpr std::size_t SliceBytes = std::size_t(4) << 20;

    void Clear();
    void Reserve(std::size_t records, std::size_t bytes);
    // Fields are added to the record begun last.
    void BeginRecord();
    void AddField(std::string_view utf8);
    // Ends the records: call once after the last one.
    void Finish();

    std::size_t Count() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    std::size_t Bytes() const { return text_.size(); }
    // Memory held: the text and the record starts.
    std::size_t Capacity() const { return text_.capacity() + starts_.capacity() * sizeof(std::size_t); }
    std::string_view Record(std::size_t i) const {
        return std::string_view(text_).substr(starts_[i], starts_[i + 1] - starts_[i]);
    }

    // matched[i] is 1 when every word is found in record i (in any field,
    // each within one), else 0. With no words every record matches.
    void Match(const std::vector<std::string>& words, std::vector<char>& matched) const;

private:
    // found: room for one flag per record of the range.
    void matchRange(const std::vector<const std::string*>& words, std::size_t first, std::size_t last,
                    std::vector<char>& matched, std::vector<char>& found) const;

    std::string text_;
    std::vector<std::size_t> starts_;
};

} // namespace vantorly
