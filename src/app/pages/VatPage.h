#pragma once

// What both pages of the window have: "Ändern" and, beside it, "Rückgängig", "Vormerken"
// and "Bericht …", each with its shortcut while the page is shown.

#include "records/JournalTypes.h"

#include <QWidget>

class QAction;

namespace data {
struct TTakeBackResult;
}

namespace app {

class TPageHost;

class TVatPage : public QWidget
{
    Q_OBJECT
public:
    // Something typed or moved waits to be saved: "Ändern" is enabled.
    bool HasChanges() const;
    // Nothing may be saved any more (the window leaves the database).
    void DropChanges();
    // Saves what the page shows changed, after the user's yes. False when the changes are
    // still there (the save was refused or failed): a page switch stays on the page then.
    virtual bool SaveChanges() = 0;
    // The page comes into view, or goes: it reads what it shows, or lets go of it. Throws
    // when its data cannot be read.
    virtual void Enter() = 0;
    virtual void Leave() {}
    // Enables "Rückgängig" by what the journal holds, "Bericht …" by the journal and the plans.
    void EnableTakeBack(bool enable);
    void EnableReport(bool enable);

protected:
    // The object names of the page's four actions, as the window's other code and its tests
    // know them.
    struct TActionNames
    {
        const char* save;
        const char* undo;
        const char* plan;
        const char* report;
    };
    TVatPage(TPageHost& host, records::TPageKind kind, const TActionNames& names, QWidget* parent);

    // "Rückgängig" and "Vormerken" of this page; "Vormerken" runs only while there is
    // something to save.
    virtual void TakeBack() = 0;
    virtual void Plan() = 0;

    // Before a save's question: whether the save could be taken back, told when not.
    void WarnIfJournalUnwritable();
    // The question before a take-back, with what it will restore; false when there is
    // nothing to take back or the user says no.
    bool AskToTakeBack();
    // Tells what the take-back did when anything of it was not done as asked.
    void TellTakeBackOutcome(const data::TTakeBackResult& result);

    TPageHost& m_host;
    const records::TPageKind m_kind;
    QAction* m_save = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_plan = nullptr;
    QAction* m_report = nullptr;
};

} // namespace app
