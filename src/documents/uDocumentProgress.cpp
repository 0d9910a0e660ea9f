/*
 * Shows the progress of one document's work for as long as a TDocumentProgress object lives. The
 * constructor picks the dialog or the wait cursor by size; with the dialog it also hooks the
 * transport's callback. Both the file reader and the transport then move the same bar through
 * show(), and the destructor unhooks the transport.
 */
#include "uDocumentProgress.h"

#include "uApplication.h"

#include <QPointer>
#include <QProgressDialog>

namespace vantorly {

namespace {
// A QPointer turns null by itself when the dialog is destroyed, so the destructor need not reset
// it.
QPointer<QProgressDialog>& current() {
    static QPointer<QProgressDialog> d;
    return d;
}
} // namespace

QProgressDialog* TDocumentProgress::Current() { return current().data(); }

TDocumentProgress::TDocumentProgress(const QString& fileName, std::int64_t size, QWidget* parent,
                                     services::Session& session)
    : fileName_(fileName) {
    // 4194303 bytes still get the cursor, 4194304 the dialog. On the cursor path dialog_ and
    // transport_ stay null, which the other methods test.
    if (size < DialogThreshold) {
        wait_ = std::make_unique<TWaitCursor>();
        return;
    }
    dialog_ = std::make_unique<QProgressDialog>(parent);
    dialog_->setObjectName(QStringLiteral("dlg_DocumentProgress"));
    dialog_->setWindowTitle(QStringLiteral("Document"));
    dialog_->setWindowModality(Qt::ApplicationModal);
    // A call on the wire cannot be called back; the bar only informs.
    dialog_->setCancelButton(nullptr);
    // Without this the dialog would wait for Qt's default delay before showing.
    dialog_->setMinimumDuration(0);
    // One dialog serves several phases, such as reading and then uploading; with these two left
    // on, the first phase to reach the maximum would reset and hide it.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setRange(0, 1000);
    dialog_->setLabelText(fileName_);
    dialog_->setMinimumWidth(360); // room for a long file name and a bar worth watching
    dialog_->show();
    current() = dialog_.get();
    // Holding the shared pointer keeps this transport alive, so the destructor clears the callback
    // on the same object that received it.
    transport_ = session.ServerConnection;
    if (transport_)
        transport_->setProgress([this](bool sending, std::uint64_t done, std::uint64_t total) {
            show(sending ? QStringLiteral("Uploading %1") : QStringLiteral("Downloading %1"), done, total);
        });
}

TDocumentProgress::~TDocumentProgress() {
    // The callback captures `this`, so it must be gone before the members are destroyed.
    if (transport_) transport_->setProgress({});
}

ReadProgress TDocumentProgress::Reading() {
    if (!dialog_) return {};
    // The reporter captures `this` and must not be used after this object is gone. The cursor path
    // returns an empty one instead.
    return [this](std::int64_t done, std::int64_t total) {
        show(QStringLiteral("Reading %1"), std::uint64_t(done), std::uint64_t(total));
    };
}

void TDocumentProgress::show(const QString& label, std::uint64_t done, std::uint64_t total) {
    if (!dialog_) return;
    const QString text = label.arg(fileName_);
    // Byte reports come often; the label is touched only when the phase changes.
    if (dialog_->labelText() != text) dialog_->setLabelText(text);
    // A modal dialog's setValue also lets the window repaint.
    dialog_->setValue(total ? int(std::min<std::uint64_t>(done, total) * 1000 / total) : 0);
}

} // namespace vantorly
