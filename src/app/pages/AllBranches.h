#pragma once

#include "data/BranchOverview.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace app {

// "Alle Filialen", the night's board: every branch office of the configuration with what it
// holds (rates, plans, last change, tills, the server's clock, the line's compression), each
// read with a data module of its own by the branch runner, so that a branch that does not
// answer is marked after a bounded wait and never holds the window; rows are filled in the
// file's order. Read again on request and, when the configuration sets it, every few seconds.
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
    // the branches in hand and reads no more. Does nothing while a reading is going on.
    void ReadAll();
    bool Cancelled() const { return m_cancelled; }
    // Reads again every `seconds` after each reading ends; 0 stops it. Set from
    // [Allgemein] UebersichtSekunden.
    void RefreshEvery(int seconds);
    // "Als CSV speichern": asks for the file as the report does and writes the board.
    void SaveCsv();

    const std::vector<data::TBranchOverview>& Board() const { return m_board; }
    // The file the last save wrote; empty when none.
    const QString& LastSaved() const { return m_lastSaved; }
    // Readings done (each "Aktualisieren" and each tick of the interval counts).
    int Readings() const { return m_readings; }

    QTableWidget* grdBranches = nullptr;
    QProgressBar* prgBranches = nullptr;
    QLabel* lblState = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnSaveCsv = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnClose = nullptr;
    QTimer* tmrRefresh = nullptr;

    // What each column shows, in order.
    static QStringList Columns();

private:
    QPushButton* MakeButton(const char* name, const QString& text, const QKeySequence& keys, const QString& spoken);
    void ShowRow(int row, const data::TBranchOverview& o);
    void SetCell(int row, int column, const QString& text, const QString& details = {});
    void Reading(bool on);

    data::TProcessInfo m_process;
    QStringList m_names;
    std::vector<data::TBranchOverview> m_board;
    QString m_lastSaved;
    bool m_cancelled = false;
    bool m_reading = false;
    int m_readings = 0;
};

} // namespace app
