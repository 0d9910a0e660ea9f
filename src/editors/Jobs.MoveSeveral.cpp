/*
 * Moves a number of jobs through one workflow step in a single run and reports what happened. The
 * chosen step decides which jobs are listed, the filter only hides rows, and the check boxes alone
 * decide what is moved or printed. OK collects the checked IDs, asks once and makes one service
 * call per job, sorting the results into moved and failed. The outcome is kept in the dialog,
 * where Execute picks it up after the modal loop has ended.
 */
#include "Jobs.MoveSeveral.h"

#include "HttpTransport.h"
#include "uApplication.h"
#include "uJobCardPrint.h"
#include "uMessages.h"
#include "uServiceAccess.h"

#include "TimeStamp.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace vantorly {

// The order matters, because the step combo is filled from this table and its index is used to
// look the step up again. The table is static, so references to its entries stay valid.
const std::array<TJobStep, 4>& JobSteps() {
    static const std::array<TJobStep, 4> steps{{
        {"Start Job", "started", jsActive, &IJobService::StartJob},
        {"Complete Job", "completed", jsActive, &IJobService::FinishJob},
        {"Job Invoiced", "invoiced", jsCompleted, &IJobService::InvoiceJob},
        {"Job Finalised", "finalised", jsInvoiced, &IJobService::FinaliseJob},
    }};
    return steps;
}

// An active job with no start time may be started or completed. Once it has a start time, only
// completing is left, since both steps begin at jsActive.
bool StepAllowed(const TJobStep& step, const TOrmJob& job) {
    if (job.JobStatus != step.from) return false;
    // A job is started once; the server refuses a second start.
    return step.call != &IJobService::StartJob || job.JobStart.value == 0;
}

namespace {

QString jobsText(int n) { return n == 1 ? QStringLiteral("1 job") : QStringLiteral("%1 jobs").arg(n); }

QString clientText(const TOrmJob& job) {
    // Trimmed because either name may be empty, which would leave a stray space at one end.
    const QString name =
        (QString::fromStdString(job.FirstName) + ' ' + QString::fromStdString(job.Surname)).trimmed();
    const QString company = QString::fromStdString(job.Company);
    // With both parts the result is "name (company)"; with just one, that part stands alone
    // without brackets.
    if (company.isEmpty()) return name;
    return name.isEmpty() ? company : QStringLiteral("%1 (%2)").arg(name, company);
}

// The jobs that could not move, one group per message, in the order the
// messages first came.
struct TFailures {
    std::vector<std::pair<QString, std::vector<TID>>> groups;
    int count = 0;

    // If job 14 fails with message A, 20 with B and 31 with A, there are two groups, A with 14 and
    // 31 and B with 20, while count is 3.
    void add(const QString& message, TID id) {
        ++count;
        auto g =
            std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == message; });
        if (g == groups.end()) {
            groups.push_back({message, {id}});
        } else {
            g->second.push_back(id);
        }
    }
    // "2 could not be moved: 14, 31 (Error updating job)"
    QString text() const {
        QStringList parts;
        for (const auto& [message, ids] : groups) {
            QStringList idTexts;
            for (TID id : ids)
                idTexts << QString::number(id);
            parts << QStringLiteral("%1 (%2)").arg(idTexts.join(QStringLiteral(", ")), message);
        }
        // The number goes in first and the messages last, so a percent sign in a message is not
        // taken for a place marker.
        return QStringLiteral("%1 could not be moved: %2").arg(count).arg(parts.join(QStringLiteral("; ")));
    }
};

} // namespace

TMoveOutcome TJobs_MoveSeveral::Execute(const TOrmJobObjArray& jobs, const TOrmJobItemObjArray* items,
                                        const TOrmJobDocObjArray* docs, QWidget* parent,
                                        services::Session& session) {
    // The dialog keeps a reference to jobs and bare pointers to items and docs, so the caller's
    // arrays must stay in place until it closes.
    TJobs_MoveSeveral dialog(jobs, items, docs, session, parent);
    // An empty outcome has tried at 0, which tells the caller that no job was touched.
    if (dialog.exec() != mrOk) return {};
    return dialog.Outcome();
}

TJobs_MoveSeveral::TJobs_MoveSeveral(const TOrmJobObjArray& jobs, const TOrmJobItemObjArray* items,
                                     const TOrmJobDocObjArray* docs, services::Session& session,
                                     QWidget* parent)
    : TEditorBase(session, parent), jobs_(jobs), items_(items), docs_(docs) {
    setObjectName(QStringLiteral("Jobs_MoveSeveral"));
    setWindowTitle(QStringLiteral("Move Several Jobs"));
    UseDialogFont();
    buildForm();
    fillJobs();
}

void TJobs_MoveSeveral::buildForm() {
    auto* form = new QVBoxLayout;

    auto* top = new QHBoxLayout;
    cb_Step = new QComboBox(this);
    cb_Step->setObjectName(QStringLiteral("cb_Step"));
    // Filled before the signals are connected: the first item changes the current index, and
    // cb_StepChange would then reach for a list that does not exist yet.
    for (const TJobStep& s : JobSteps())
        cb_Step->addItem(QString::fromLatin1(s.caption));
    auto* stepLabel = new QLabel(QStringLiteral("Step"), this);
    stepLabel->setBuddy(cb_Step);
    top->addWidget(stepLabel);
    top->addWidget(cb_Step);
    top->addSpacing(24);
    edt_Filter = new QLineEdit(this);
    edt_Filter->setObjectName(QStringLiteral("edt_Filter"));
    edt_Filter->setClearButtonEnabled(true);
    auto* filterLabel = new QLabel(QStringLiteral("Filter"), this);
    filterLabel->setBuddy(edt_Filter);
    top->addWidget(filterLabel);
    top->addWidget(edt_Filter, 1);
    form->addLayout(top);

    lv_Jobs = new QTreeWidget(this);
    lv_Jobs->setObjectName(QStringLiteral("lv_Jobs"));
    lv_Jobs->setRootIsDecorated(false);
    lv_Jobs->setUniformRowHeights(true);
    lv_Jobs->setSelectionMode(QAbstractItemView::SingleSelection);
    lv_Jobs->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Client"),
                              QStringLiteral("Fault Description"), QStringLiteral("Technician"),
                              QStringLiteral("Job Logged")});
    lv_Jobs->setColumnWidth(0, 80);
    lv_Jobs->setColumnWidth(1, 200);
    lv_Jobs->setColumnWidth(2, 220);
    lv_Jobs->setColumnWidth(3, 110);
    form->addWidget(lv_Jobs, 1);

    auto* buttons = new QHBoxLayout;
    btn_SelectAll = new QPushButton(QStringLiteral("Select All"), this);
    btn_SelectAll->setObjectName(QStringLiteral("btn_SelectAll"));
    btn_SelectNone = new QPushButton(QStringLiteral("Select None"), this);
    btn_SelectNone->setObjectName(QStringLiteral("btn_SelectNone"));
    btn_PrintCards = new QPushButton(QStringLiteral("Print Job Card"), this);
    btn_PrintCards->setObjectName(QStringLiteral("btn_PrintCards"));
    buttons->addWidget(btn_SelectAll);
    buttons->addWidget(btn_SelectNone);
    buttons->addStretch(1);
    buttons->addWidget(btn_PrintCards);
    form->addLayout(buttons);

    // A fixed width keeps the button from changing size as the number in its caption grows.
    btn_Ok->setFixedWidth(130); // "Move 100 Jobs"
    BuildFrame(form, QSize(760, 520));

    connect(cb_Step, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cb_StepChange(); }); });
    connect(edt_Filter, &QLineEdit::textChanged, this, [this] { Guarded([this] { edt_FilterChange(); }); });
    connect(btn_SelectAll, &QPushButton::clicked, this,
            [this] { Guarded([this] { btn_SelectAllClick(); }); });
    connect(btn_SelectNone, &QPushButton::clicked, this,
            [this] { Guarded([this] { btn_SelectNoneClick(); }); });
    connect(btn_PrintCards, &QPushButton::clicked, this,
            [this] { Guarded([this] { btn_PrintCardsClick(); }); });
    // itemChanged reports a change in any column, but only column 0 holds the check box that
    // affects the count.
    connect(lv_Jobs, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (column == 0) updateCount();
    });
}

const TJobStep& TJobs_MoveSeveral::step() const {
    // The index is -1 when nothing is selected, and the clamp turns that into 0, the first step.
    // Anything past the end gives the last step.
    return JobSteps()[std::size_t(std::clamp(cb_Step->currentIndex(), 0, int(JobSteps().size()) - 1))];
}

// The jobs the chosen step allows, none checked; the filter applies at once.
void TJobs_MoveSeveral::fillJobs() {
    // Silences itemChanged while the list is rebuilt; the count is brought up to date once at the
    // end.
    const QSignalBlocker block(lv_Jobs);
    lv_Jobs->clear();
    const TJobStep& s = step();
    QList<QTreeWidgetItem*> rows;
    for (const TOrmJob& job : jobs_) {
        if (!StepAllowed(s, job)) continue;
        auto* row = new QTreeWidgetItem(QStringList{
            QString::number(job.ID), clientText(job), QString::fromStdString(job.FaultDescr),
            QString::fromStdString(job.Technician), QString::fromStdString(StampText(job.JobLogged))});
        // The ID is stored as a number beside its text, so CheckedIDs need not parse what the cell
        // shows.
        row->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(job.ID));
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
        rows << row;
    }
    lv_Jobs->addTopLevelItems(rows);
    // Runs after the rows are added, because an item can be hidden only once it belongs to a tree.
    edt_FilterChange();
    updateCount();
}

void TJobs_MoveSeveral::cb_StepChange() { fillJobs(); }

// A row stays when the text occurs in any of its cells, ignoring case. The
// checks stay as they are: a checked row the filter hides is still moved.
void TJobs_MoveSeveral::edt_FilterChange() {
    // Trimmed, so a filter made only of spaces counts as empty and shows every row.
    const QString text = edt_Filter->text().trimmed();
    for (int i = 0; i < lv_Jobs->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lv_Jobs->topLevelItem(i);
        bool shown = text.isEmpty();
        for (int c = 0; !shown && c < row->columnCount(); ++c)
            shown = row->text(c).contains(text, Qt::CaseInsensitive);
        row->setHidden(!shown);
    }
}

// Select All and Select None act on the rows the filter shows.
void TJobs_MoveSeveral::setShownChecked(bool checked) {
    {
        // Without the block each changed row would call updateCount, which walks the whole list:
        // checking 200 rows would mean 200 walks.
        const QSignalBlocker block(lv_Jobs);
        for (int i = 0; i < lv_Jobs->topLevelItemCount(); ++i)
            if (QTreeWidgetItem* row = lv_Jobs->topLevelItem(i); !row->isHidden())
                row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    lv_Jobs->viewport()->update();
    // Called by hand because the block above held back the signals that would have done it.
    updateCount();
}

void TJobs_MoveSeveral::btn_SelectAllClick() { setShownChecked(true); }
void TJobs_MoveSeveral::btn_SelectNoneClick() { setShownChecked(false); }

std::vector<TID> TJobs_MoveSeveral::CheckedIDs() const {
    std::vector<TID> ids;
    for (int i = 0; i < lv_Jobs->topLevelItemCount(); ++i)
        if (const QTreeWidgetItem* row = lv_Jobs->topLevelItem(i); row->checkState(0) == Qt::Checked)
            ids.push_back(row->data(0, Qt::UserRole).toLongLong());
    return ids;
}

void TJobs_MoveSeveral::updateCount() {
    // Counts checked rows that the filter hides too, so the button always names the number of jobs
    // that OK would move.
    const int n = int(CheckedIDs().size());
    SetMode(n == 1 ? QStringLiteral("Move 1 Job") : QStringLiteral("Move %1 Jobs").arg(n));
    btn_Ok->setEnabled(n > 0);
    btn_PrintCards->setEnabled(n > 0);
}

void TJobs_MoveSeveral::btn_PrintCardsClick() {
    const std::vector<TID> ids = CheckedIDs();
    // Holds pointers into jobs_ rather than copies, in the order of jobs_.
    std::vector<const TOrmJob*> cards;
    for (const TOrmJob& job : jobs_)
        if (std::find(ids.begin(), ids.end(), job.ID) != ids.end()) cards.push_back(&job);
    if (cards.empty()) return;
    PreviewJobCards(cards, items_, docs_, session_, this);
}

void TJobs_MoveSeveral::btn_OKClick() {
    // Taken once before the question, so the jobs that are moved are exactly those the user was
    // asked about.
    const std::vector<TID> ids = CheckedIDs();
    if (ids.empty()) return;
    const int n = int(ids.size());
    // On No the dialog stays open with its checks unchanged.
    if (!AskYesNo(windowTitle(),
                  QStringLiteral("Mark %1 as %2?").arg(jobsText(n), QString::fromLatin1(step().pastText)),
                  this))
        return;
    // Stored before done, since Execute reads it once exec returns. The result is mrOk even when
    // calls failed, so success has to be read from the outcome.
    outcome_ = runCalls(ids);
    done(mrOk);
}

// Each job's call in turn. A refusal or an error of one call is noted and
// the next job follows; Cancel stops before the next call. An ended session
// stops the run too (every further call would meet it): the outcome keeps
// that error for the caller to hand on once the summary is said.
TMoveOutcome TJobs_MoveSeveral::runCalls(const std::vector<TID>& ids) {
    // Fetched once for the whole run, so every job gets the same step even though events are
    // processed between calls.
    const TJobStep& s = step();
    const std::string usr = CurrentUserName(session_);
    const int n = int(ids.size());
    // Stays null for short runs, 19 jobs or fewer, so each later use has to test it.
    std::unique_ptr<QProgressDialog> progress;
    if (n >= ProgressFrom) {
        progress = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Cancel"), 0, n, this);
        progress->setObjectName(QStringLiteral("dlg_MoveProgress"));
        progress->setWindowTitle(windowTitle());
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        // Auto close and auto reset are off because reaching the maximum would otherwise reset and
        // hide the dialog; here it goes away when the run ends.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->show();
    }

    TMoveOutcome outcome;
    TFailures failures;
    bool cancelled = false;
    for (TID id : ids) {
        if (progress) {
            // tried counts the calls already made, hence the 1 added: with two done out of 25, job
            // 31 shows as "Job 31 (3 of 25)".
            progress->setLabelText(QStringLiteral("Job %1 (%2 of %3)").arg(id).arg(outcome.tried + 1).arg(n));
            progress->setValue(outcome.tried);
            // The calls block this thread, so a click on Cancel is picked up here, between two
            // jobs, and never interrupts a call.
            QCoreApplication::processEvents();
            if (progress->wasCanceled()) {
                cancelled = true;
                break;
            }
        }
        QString failure;
        try {
            TWaitCursor wait;
            if (!(Need(session_.JobService).*s.call)(id, usr)) failure = QStringLiteral("Error updating job");
        } catch (const services::SessionExpiredError&) {
            // This call counts as tried but as neither moved nor failed, so tried ends up one
            // higher than those two together.
            ++outcome.tried;
            outcome.error = std::current_exception();
            break;
        } catch (const std::exception& e) {
            // What the error handler would have said for the single action.
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("Unknown error");
        }
        ++outcome.tried;
        if (failure.isEmpty())
            ++outcome.moved;
        else
            failures.add(failure, id);
    }
    if (progress) progress->setValue(outcome.tried);

    // Cancel is noticed before a call is made, so this is exactly the number left. Stopping ahead
    // of the sixth of 25 jobs gives 25 - 5 = 20.
    const int notTried = n - outcome.tried;
    // A run in which every job moved returns with an empty summary, which is how the caller knows
    // there is nothing to report.
    if (failures.count == 0 && !cancelled && !outcome.error) return outcome;
    QStringList parts{QStringLiteral("%1 %2").arg(jobsText(outcome.moved), QString::fromLatin1(s.pastText))};
    if (failures.count > 0) parts << failures.text();
    if (cancelled) parts << QStringLiteral("cancelled, %1 not moved").arg(notTried);
    // Counts from moved and failed instead of tried, so that the job whose call met the ended
    // session is included. With 10 jobs, 3 moved and 1 failed, the fifth call stops the run and 6
    // are reported, not 5.
    if (outcome.error)
        parts << QStringLiteral("stopped, %1 not moved (the session with the server ended)")
                     .arg(n - outcome.moved - failures.count);
    outcome.summary = parts.join(QStringLiteral("; "));
    return outcome;
}

} // namespace vantorly
