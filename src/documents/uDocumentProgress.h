#pragma once
// Feedback while a document is read, hashed, uploaded or downloaded: a modal
// progress dialog for a large file (so that no second call can start while
// one is out), the wait cursor for a small one. The work itself stays on
// the user-interface thread; the transport reports its bytes through its
// progress callback, which moves the bar.
#include "FileCheckSum.h"
#include "Session.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QProgressDialog;
class QWidget;

namespace vantorly {

class TWaitCursor;

class TDocumentProgress {
public:
    // Files from this size on get the dialog.
    static constexpr std::int64_t DialogThreshold = std::int64_t(4) << 20;

    TDocumentProgress(const QString& fileName, std::int64_t size, QWidget* parent,
                      services::Session& session);
    ~TDocumentProgress();
    TDocumentProgress(const TDocumentProgress&) = delete;
    TDocumentProgress& operator=(const TDocumentProgress&) = delete;

    // The reporter for reading and hashing the file.
    ReadProgress Reading();
    // The dialog of the work in progress, if any (tests look at it).
    static QProgressDialog* Current();

private:
    void show(const QString& label, std::uint64_t done, std::uint64_t total);

    QString fileName_;
    std::unique_ptr<QProgressDialog> dialog_;
    std::unique_ptr<TWaitCursor> wait_;
    std::shared_ptr<services::HttpTransport> transport_;
};

} // namespace vantorly
