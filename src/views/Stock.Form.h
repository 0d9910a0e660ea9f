#pragma once
// The stock tabs, "General Stock" and "Serial Stock": one view configured by
// stock type. The multi-select stock list on top, coloured by level; the
// documents of the current stock item below, beside the picture pane; a
// status bar with the counts. TGenStockForm and TSerStockForm only choose a
// configuration.
#ifndef Q_MOC_RUN // moc cannot parse <compare>, which the records pull in
#include "Records.h"
#include "Session.h"
#include "uMasterDetail.h"
#endif

#include <QColor>
#include <QFrame>
#include <QString>

#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;

namespace vantorly {

class TPictureBox;

// What tells the general view from the serialised one.
struct TStockViewConfig {
    const char* objectName;
    TStockType stockType;
    // Layout names of the stock and the document list.
    QString stockLayout;
    QString docLayout;
    // The view's reset flag (uProgramState): its stock list's layout is
    // deleted at the end of the run when set.
    bool* resetFlag;
    // The "Serial No" column after the designed nineteen.
    bool serialNoColumn;
    // Designed width of the document list.
    int docListWidth;
    QString addToJobCaption;
    // Add-to-job at the end of the stock popup instead of after Delete.
    bool addToJobLast;
    // The picture panel: bevel, inner border, picture centred or at the top left.
    QFrame::Shadow imageBevel;
    int imageBorder;
    bool imageCentred;
    // The editor's class-level entries; each answers mrOk when the server accepted.
    int (*add)(QWidget* parent, services::Session& session);
    int (*edit)(const TOrmStock& stock, QWidget* parent, services::Session& session);
    int (*remove)(const TOrmStock& stock, QWidget* parent, services::Session& session);
};

class TStockForm : public TMasterDetailView<TOrmStock> {
    Q_OBJECT
public:
    static inline const TStockStatusSet DefaultStatusSet{ssActive};

    TStockForm(const TStockViewConfig& config, QWidget* parent, services::Session& session);
    ~TStockForm() override;

    // ---- what the main window calls --------------------------------------
    void SetStatusSet(TStockStatusSet statusSet);
    void SetStockStatusSet(TStockStatusSet statusSet) override { SetStatusSet(statusSet); }
    // The document list's width, given against the window's width at the
    // time: the list keeps that share of the window's width as the window
    // changes size (it is maximised after it was first shown), until the
    // user drags the handle, which sets the share anew.
    void SetDocListWidth(int width) override;

    // ---- view operations -------------------------------------------------
    void ShowStockDocs(TID stockID);
    // The picture pane after the document list changed: the first shown
    // picture document already in the cache, or nothing; no server call.
    void RefreshPreview();

    const TStockViewConfig& ViewConfig() const { return config_; }
    TStockStatusSet StatusSet() const { return statusSet_; }
    TID RememberedStockID() const { return RememberedID(); }
    TID CurrentStockID() const { return CurrentID(); }
    const TIDDynArray& StockIDs() const { return MasterIDs(); }
    TRecordList<TOrmStock>& StockList() { return stock_.List(); }
    TRecordList<TOrmStockDoc>& DocList() { return docs_.List(); }

    // ---- column tables and the level colours -----------------------------
    static std::vector<TColumnDef<TOrmStock>> StockColumns(bool withSerialNo);
    static std::vector<TColumnDef<TOrmStockDoc>> DocColumns();
    static std::optional<QColor> vstStockBeforeCellPaint(const TOrmStock& stock);

    // ---- event handlers --------------------------------------------------
    void vstStockChange(int node);
    void vstStockGetPopupMenu(const QPoint& globalPos);
    void vstDocsGetPopupMenu(const QPoint& globalPos);
    void vstDocsNodeClick(int node);
    void vstDocsNodeDblClick();

    void act_Stock_AddExecute();
    void act_Stock_EditExecute();
    void act_Stock_DeleteExecute();
    void act_ResetStockColumnsExecute();
    // The selected item's stock history; a job or a site chosen there is
    // shown on its page (onShowRecord).
    void act_StockHistoryExecute();
    void act_Doc_AddExecute();
    void act_Doc_DeleteExecute();

    // ---- batch edit and add to job (Stock.Form.Batch.cpp) ------------------
    // One batch action: the stock field it sets, the dialog's label and
    // caption, the starting value's member, and whether the dialog is the memo.
    struct TBatchField {
        QAction* TStockForm::*action;
        const char* objectName;
        const char* actionCaption;
        const char* field;
        const char* label;
        const char* caption;
        std::string TOrmStock::*member;
        bool memo;
    };
    static const std::vector<TBatchField>& BatchFields();
    // The IDs of all selected stock rows in list order, rows the filter
    // hides included.
    TIDDynArray SelectedStockIDs() const;
    void BatchEdit(const TBatchField& field);
    void act_AddToJobExecute();

    // ---- widgets (object names as in the form) ---------------------------
    TVirtualList* vstStock = nullptr;
    TVirtualList* vstDocs = nullptr;
    QSplitter* spl_Stock = nullptr;
    QSplitter* spl_Docs = nullptr;
    QFrame* pnl_Image = nullptr;
    TPictureBox* Image1 = nullptr;

    QAction* act_Stock_Add = nullptr;
    QAction* act_Stock_Edit = nullptr;
    QAction* act_Stock_Delete = nullptr;
    QAction* act_Doc_Add = nullptr;
    QAction* act_Doc_Delete = nullptr;
    QAction* act_Doc_Open = nullptr;
    QAction* act_Batch_Bin = nullptr;
    QAction* act_Batch_Category = nullptr;
    QAction* act_Batch_Manufact = nullptr;
    QAction* act_Batch_ModelNo = nullptr;
    QAction* act_Batch_Notes = nullptr;
    QAction* act_Batch_Supplier = nullptr;
    QAction* act_Batch_Unit = nullptr;
    QAction* act_ResetStockColumns = nullptr;
    QAction* act_AddToJob = nullptr;
    QAction* act_StockHistory = nullptr;
    QMenu* pum_Stock = nullptr;
    QMenu* pum_Docs = nullptr;

protected:
    void MasterShown(TID stockID) override;

private:
    void buildActions();
    void buildBatchActions();
    // A batch edit needs a selected item: the actions follow the selection.
    void updateBatchActions();
    void buildForm();
    // The document list at its share of the window's width (or, before a
    // share is given, at its designed width).
    void placeDocList();
    void showCounts();
    // The edit action on the selected item, and a double click on a row.
    void editStock(TOrmStock& stock);

    const TStockViewConfig& config_;
    services::Session& session_;
    TStockStatusSet statusSet_ = DefaultStatusSet;
    int docWidth_ = 0;    // designed, until a share is given
    double docShare_ = 0; // of the window's width; 0 = none given
    TListPane<TOrmStock> stock_;
    TOwnerList<TOrmStockDoc> docs_;
};

} // namespace vantorly
