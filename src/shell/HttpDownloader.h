#pragma once
// The download dialog of the online update: a worker thread GETs an https
// address into a file while the dialog shows how far it got; Cancel stops
// the transfer at once.
#include "HttpsGet.h"

#include <QDialog>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vantorly {

class THttpDownloader;

// What the worker and the dialog share. It outlives both: the worker writes
// the counts, the dialog reads them on the user-interface thread.
struct THttpDownloadProgress {
    std::atomic<std::int64_t> received{0};
    std::atomic<std::int64_t> total{0};
    std::atomic<bool> updatePending{false};
};

// Write-only stream over the target file: counts every write and passes it on.
class THttpDownloaderStreamProxy {
public:
    THttpDownloaderStreamProxy(int fd, THttpDownloadProgress& progress) : fd_(fd), progress_(progress) {}
    bool write(const char* data, std::size_t size);

private:
    int fd_;
    THttpDownloadProgress& progress_;
};

class THttpDownloaderThread : public QThread {
    Q_OBJECT
public:
    // Does not start; the caller starts it once it holds the pointer.
    THttpDownloaderThread(THttpDownloader* dialog, std::string url, int fd, services::THttpsOptions options,
                          THttpDownloadProgress& progress);

    // From the user-interface thread: ends the transfer at once.
    void requestStop() { get_.Stop(); }
    // Why the transfer failed, empty when it succeeded; read after it ended.
    const std::string& error() const { return error_; }

protected:
    void run() override;

private:
    THttpDownloader* dialog_;
    std::string url_;
    int fd_;
    THttpDownloadProgress& progress_;
    services::THttpsGet get_;
    std::string error_;
};

class THttpDownloader : public QDialog {
    Q_OBJECT
public:
    explicit THttpDownloader(const QString& caption, QWidget* parent = nullptr);

    struct TResult {
        bool cancelled = false;
        QString error; // empty when the file arrived whole (status 200)
    };
    // Creates the target file (replacing one that exists), runs the dialog
    // modally while the worker downloads into it, and returns when the
    // dialog has closed and the worker has ended.
    static TResult Download(const QString& caption, const QString& url, const QString& targetPath,
                            const services::THttpsOptions& options);

    // On the user-interface thread: shows the counts the worker left.
    void UpdateProgress(const THttpDownloadProgress& progress);
    void btn_CancelClick();
    void reject() override;

private:
    QLabel* pnl_Text;
    QProgressBar* ProgressBar;
    QPushButton* btn_Cancel;
    bool started_ = false;
    int shift_ = 0; // totals beyond the bar's int range are shown scaled down
};

} // namespace vantorly
