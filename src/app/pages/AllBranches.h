#pragma once

#include "data/BranchOverview.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace app {

// "Alle Filialen": every branch office of the configuration with what it holds, each read
// with a data module of its own by the branch runner, so that a branch that does not answer
// is marked after a bounded wait and never holds the window; rows are filled in the file's
// order.
class TAllBranchesDialog : public QDialog
{
public:
    TAllBranchesDialog(const data::TProcessInfo& process, const QStringList& names, QWidget* parent = nullptr);

    // How long one branch may take to open before it is marked as not answering, and how
    // long it may then go without progress; set from the configuration ([Allgemein]).
    int WaitMs = 15000;
    int QuietMs = 60000;
    // Branches read at the same time.
    int Parallel = 8;
    // Reads the branches, filling the table in order as they come; "Abbrechen" lets go of
    // the branches in hand and reads no more.
    void ReadAll();
    bool Cancelled() const { return m_cancelled; }

    QTableWidget* grdBranches = nullptr;
    QProgressBar* prgBranches = nullptr;
    QLabel* lblState = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnClose = nullptr;

    // What each column shows, in order.
    static QStringList Columns();

private:
    void ShowRow(int row, const data::TBranchOverview& o);
    void ShowNotRead(int row, const QString& why, const QString& details = {});
    void SetCell(int row, int column, const QString& text, const QString& details = {});

    data::TProcessInfo m_process;
    QStringList m_names;
    bool m_cancelled = false;
};

} // namespace app
