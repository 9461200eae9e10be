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

// "Alle Filialen": every branch office of the configuration with what it holds, read one
// after another, each with a data module of its own on a thread of its own, so that a branch
// that does not answer is marked after a bounded wait and never holds the window.
class TAllBranchesDialog : public QDialog
{
public:
    TAllBranchesDialog(const data::TProcessInfo& process, const QStringList& names, QWidget* parent = nullptr);

    // How long one branch may take before it is marked as not answering.
    int WaitMs = 10000;
    // Reads the branches in order, filling the table as each comes; "Abbrechen" stops after
    // the branch in hand (which is then not waited for).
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
    void ShowNotRead(int row, const QString& why);

    data::TProcessInfo m_process;
    QStringList m_names;
    bool m_cancelled = false;
};

} // namespace app
