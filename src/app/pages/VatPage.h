#pragma once

// What both pages of the window have: "Ändern" with "Befristet bis:" and, beside it,
// "Rückgängig", "Vormerken", "Bericht …" and "Rückkehr vormerken …", each with its shortcut
// while the page is shown.

#include "records/JournalTypes.h"

#include <QDateTime>
#include <QWidget>

#include <optional>
#include <utility>

class QAction;

namespace data {
struct TBranchRunResult;
struct TTakeBackResult;
} // namespace data

namespace app {

class TLimitedUntil;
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
    // Enables "Rückgängig" and "Rückkehr vormerken …" by what the journal holds, "Bericht …"
    // by the journal and the plans.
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
        const char* returnLater;
        const char* untilBox;
        const char* untilEdit;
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

    // Makes "Befristet bis:" (the articles page when it builds its controls); the page places it.
    void CreateEnd();
    // Its minute when ticked.
    std::optional<QDateTime> End() const;
    // "Befristet bis:" before a save's question: its minute, or none for good. False (and
    // told) when a ticked end is not ahead of the server's clock.
    bool AskedEnd(std::optional<QDateTime>& until);
    // The line the save question's details get for a change for a limited time.
    static QString EndNote(const std::optional<QDateTime>& until);
    // After a save for a limited time that wrote the set `here` names: its return planned;
    // told at once when no other branch follows (`alone`), else in `here`'s summary line.
    void PlanReturnOfSave(const QString& setId, const QDateTime& until, data::TBranchRunResult& here, bool alone);
    // The page shows what the database holds again: "Befristet bis:" starts afresh.
    void ResetEnd();
    // "Rückkehr vormerken …": the return of the page's latest set at a minute asked.
    void PlanReturnLater();

    TPageHost& m_host;
    const records::TPageKind m_kind;
    QAction* m_save = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_plan = nullptr;
    QAction* m_report = nullptr;
    QAction* m_returnLater = nullptr;
    TLimitedUntil* m_until = nullptr;
    std::pair<const char*, const char*> m_untilNames;
};

} // namespace app
