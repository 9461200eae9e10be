#pragma once

// What the window's pages, its plan line and its branch box need of the window that holds
// them: the session of the open branch, the window's state and the work that concerns
// more than one page. A page knows the window only through this.

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace data {
class TMainDM;
}

namespace app {

class TPageHost
{
public:
    // The session of the open branch; null while the window has none.
    virtual data::TMainDM* Session() const = 0;
    // The database is open for changes: the pages and their actions work.
    virtual bool EditMode() const = 0;
    // The open came before the change date: a save takes effect at once and asks again.
    virtual bool DateWarning() const = 0;
    // The entry of [Filialen] the window works on.
    virtual QString BranchOffice() const = 0;

    // Runs long database work under the hourglass, with the window kept painted while it
    // goes on; user input waits until it is over.
    virtual void WhileBusy(const std::function<void()>& work) = 0;
    // Runs work that shows a progress window of its own: counted as the window's work, so
    // that the plans' timer waits for it, without the hourglass.
    virtual void WhileWorking(const std::function<void()>& work) = 0;
    // Whether database work of the window is going on.
    virtual bool Working() const = 0;

    // Why a change that went through could not be recorded (in part): told once, by the
    // next update of the "Rückgängig" buttons or with the outcome of a take-back.
    virtual void NoteJournalFailure(const QString& why) = 0;
    virtual QString TakeJournalFailure() = 0;
    // The journal or the plans may have changed: both pages' "Rückgängig" and "Bericht …",
    // the journal read again and what it had to say told once.
    virtual void UpdateUndoActions() = 0;
    // Only "Bericht …", from what is known: often, without reading the journal again.
    virtual void UpdateReportActions() = 0;
    // The plans may have changed: the plan line shows the next.
    virtual void ShowPlanLine() = 0;
    // Plans were carried out behind the pages: the articles list is read again, keeping the
    // user's selection (inside the run's busy work), then each page shows what the database
    // holds now; typed rates that are not saved stay.
    virtual void ReloadAfterPlans() = 0;
    virtual void ShowAfterPlans() = 0;

    // Leaves the open database for the entry `name`; false when the page guard kept it.
    virtual bool SwitchBranchOffice(const QString& name) = 0;

protected:
    ~TPageHost() = default;
};

// Keeps the window painted while long work runs on this thread; user input waits.
void KeepPainted();

// Gives an action a shortcut that works while `scope` is shown, wherever the focus is in
// the window, and names it in the tooltip ("Ändern (Strg+S)").
void GiveShortcut(QAction* action, const QList<QKeySequence>& keys, const QString& spoken, QWidget* scope,
                  const QString& caption);

} // namespace app
