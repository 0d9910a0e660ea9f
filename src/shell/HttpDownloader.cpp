/*
 * Downloads an address into a file on a worker thread while a modal dialog shows the progress.
 * Download owns everything involved: it opens the file, starts the worker, runs the dialog and
 * takes it all down again in a fixed order. Blocks go from the transfer through the stream proxy
 * to the file, and the counts reach the dialog through shared atomics and queued calls. The dialog
 * closes either when the worker ends or when the user cancels, and its result code tells the two
 * apart.
 */
#include "HttpDownloader.h"

#include "uApplication.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace vantorly {

bool THttpDownloaderStreamProxy::write(const char* data, std::size_t size) {
    // Counted before writing, so the figure includes a block whose write then fails.
    progress_.received.fetch_add(static_cast<std::int64_t>(size));
    while (size > 0) {
        // One call may write only part of the block, so the loop goes on with the rest. An
        // interrupted call is repeated; a result of 0 counts as failure, which keeps the loop from
        // spinning.
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

THttpDownloaderThread::THttpDownloaderThread(THttpDownloader* dialog, std::string url, int fd,
                                             services::THttpsOptions options, THttpDownloadProgress& progress)
    : dialog_(dialog), url_(std::move(url)), fd_(fd), progress_(progress), get_(std::move(options)) {
    setStackSize(4u << 20);
}

void THttpDownloaderThread::run() {
    // Only queued calls reach the dialog from here: it is shown, changed and
    // closed on the user-interface thread, and freed only after this ended.
    const auto post = [this] {
        if (progress_.updatePending.exchange(true)) return; // one update in flight is enough
        THttpDownloader* dialog = dialog_;
        THttpDownloadProgress* progress = &progress_;
        QMetaObject::invokeMethod(
            dialog,
            [dialog, progress] {
                // Cleared before the counts are read: a block arriving during the update can then
                // queue another one, and its count is not left unshown.
                progress->updatePending = false;
                dialog->UpdateProgress(*progress);
            },
            Qt::QueuedConnection);
    };
    try {
        THttpDownloaderStreamProxy stream(fd_, progress_);
        error_ = get_.Get(
            url_, [this](std::int64_t total) { progress_.total = total; },
            [&](const char* data, std::size_t size) {
                // A failed write returns false to the transfer, and no update is posted for that
                // block.
                if (!stream.write(data, size)) return false;
                post();
                return true;
            });
    } catch (const std::exception& e) {
        error_ = e.what();
    } catch (...) {
        error_ = "the transfer failed";
    }
    // Accepted means only that the worker finished, with or without an error; Download reads
    // error() to tell which.
    THttpDownloader* dialog = dialog_;
    QMetaObject::invokeMethod(
        dialog, [dialog] { dialog->done(QDialog::Accepted); }, Qt::QueuedConnection);
}

THttpDownloader::THttpDownloader(const QString& caption, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HttpDownloader"));
    setWindowTitle(caption);
    setFixedSize(512, 128);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    pnl_Text = new QLabel(QStringLiteral("Waiting for connection"), this);
    pnl_Text->setObjectName(QStringLiteral("pnl_Text"));
    pnl_Text->setAlignment(Qt::AlignCenter);
    pnl_Text->setFrameShape(QFrame::NoFrame);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 0); // moving until the first block arrives
    ProgressBar->setTextVisible(false);

    btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { btn_CancelClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(pnl_Text, 1);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void THttpDownloader::btn_CancelClick() { done(QDialog::Rejected); }

// Escape and the window's close button arrive here, so they cancel just as the button does. done()
// does not call reject(), so there is no recursion.
void THttpDownloader::reject() { btn_CancelClick(); }

void THttpDownloader::UpdateProgress(const THttpDownloadProgress& progress) {
    const std::int64_t received = progress.received;
    if (!started_) {
        started_ = true;
        const std::int64_t total = std::max<std::int64_t>(progress.total, 0);
        shift_ = 0;
        // The bar takes int values, so the total is halved until it fits: 5,000,000,000 needs a
        // shift of 2 and gives a maximum of 1,250,000,000.
        while ((total >> shift_) > INT_MAX)
            ++shift_;
        ProgressBar->setRange(0, static_cast<int>(total >> shift_));
        ProgressBar->setVisible(total >= 1);
    }
    if (ProgressBar->isVisible()) {
        // Shifting back may lose the lowest bits of the total, so the bar's value is capped, while
        // the text shows the exact figure. With 1,250,000,000 of 5,000,000,000 bytes the text says
        // 25% and the bar stands at 312,500,000.
        const std::int64_t total = std::int64_t(ProgressBar->maximum()) << shift_;
        pnl_Text->setText(QStringLiteral("Download @ %1% (%2 of %3 bytes)")
                              .arg(received * 100 / std::max<std::int64_t>(total, 1))
                              .arg(received)
                              .arg(progress.total.load()));
        ProgressBar->setValue(static_cast<int>(std::min(received, total) >> shift_));
    } else {
        pnl_Text->setText(QStringLiteral("Downloaded %1 bytes").arg(received));
    }
}

THttpDownloader::TResult THttpDownloader::Download(const QString& caption, const QString& url,
                                                   const QString& targetPath,
                                                   const services::THttpsOptions& options) {
    TResult result;
    // Mode 0600 applies only when the file is created; an existing file is emptied and keeps its
    // mode.
    const int fd =
        ::open(QFile::encodeName(targetPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        result.error = QStringLiteral("the file %1 could not be created").arg(targetPath);
        return result;
    }
    THttpDownloadProgress progress;
    auto dialog = std::make_unique<THttpDownloader>(caption);
    auto thread =
        std::make_unique<THttpDownloaderThread>(dialog.get(), url.toStdString(), fd, options, progress);
    thread->start();
    const int closedWith = dialog->exec();
    // The dialog is closed: by the worker at the end, or by Cancel. A worker
    // still in a transfer is stopped; the stop is repeated until it ended,
    // since one given before its connection existed has nothing to shut yet.
    if (closedWith != QDialog::Accepted) result.cancelled = true;
    thread->requestStop();
    while (!thread->wait(QDeadlineTimer(100)))
        thread->requestStop();
    // After a cancel the worker's error is left out, since stopping the transfer may itself have
    // caused it.
    if (!result.cancelled) result.error = QString::fromStdString(thread->error());
    // The worker holds pointers to the dialog, the counts and the descriptor, so it goes first.
    // Deleting the dialog also drops calls still queued for it, while `progress` is still alive.
    thread.reset();
    dialog.reset();
    // Closing can report a write error that came late; it is used only if nothing else went wrong.
    if (::close(fd) != 0 && !result.cancelled && result.error.isEmpty())
        result.error = QStringLiteral("the file %1 could not be written").arg(targetPath);
    return result;
}

} // namespace vantorly
