#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QAction;
class QLabel;
class QTimer;
class QToolButton;

namespace records {
struct TPlan;
}

namespace app {

class TPageHost;

// The line under the pages: the next plan of this database with its countdown, "Jetzt
// ausführen", "Vormerkung löschen" and, for a return, "Rückkehr verschieben …"; and the timer that carries out each plan at its
// minute while the window is open. It belongs to no page: its shortcuts work anywhere in
// the window.
class TPlanLine : public QWidget
{
    Q_OBJECT
public:
    TPlanLine(TPageHost& host, QWidget* parent);

    // Shows the next plan, or nothing.
    void ShowPlanLine();
    // After the open: asks about each plan whose time passed while the tool was closed.
    void CheckDuePlansAtStart();
    // Each second: the countdown, and the plans whose minute has come.
    void tmrPlansTimer();
    // The window leaves the database: plans kept or asked about belong to it.
    void Forget();
    // The line's part of the window's Tab round: its buttons, skipped while hidden.
    QList<QWidget*> TabRound() const;

    // "Jetzt ausführen" and "Vormerkung löschen".
    void btnRunPlanClick();
    void btnDeletePlanClick();
    void btnMoveReturnClick();
    // "Vormerkungen (3)": the list of every plan of this database.
    void ShowPlansList();

private:
    // Carries out the due plans but those in `except`; the ids of those it tried.
    QStringList RunDuePlans(const QStringList& except);
    // Runs one plan now (and any other due one), telling when another run took it first.
    void RunPlanNow(const QString& id);
    // A run's result is told once no box is open, from an event of its own.
    void TellPlanResultsWhenSeen();
    void ShowPlanResults();
    // "Rückkehr verschieben …" for the return of what the line shows, if it has one.
    void ShowReturnOf(const records::TPlan& shown, const std::vector<records::TPlan>& plans);
    // The shown buttons from the right edge; the text takes what is left.
    void PlaceButtons();

    TPageHost& m_host;
    QLabel* lblPlan = nullptr;
    QAction* actRunPlan = nullptr;
    QAction* actDeletePlan = nullptr;
    QToolButton* btnRunPlan = nullptr;
    QToolButton* btnDeletePlan = nullptr;
    QAction* actPlans = nullptr;
    QToolButton* btnPlans = nullptr;
    QAction* actMoveReturn = nullptr;
    QToolButton* btnMoveReturn = nullptr;
    QTimer* tmrPlans = nullptr;

    // Plans the user chose at start to keep; they wait for a later start or the timer.
    QStringList m_keptPlans;
    bool m_plansChecked = false;
    bool m_runningPlans = false;
    QString m_shownPlanId;
    QString m_shownReturnId;
    QDateTime m_shownReturnDue;
    QDateTime m_lastPlanRun;
    // Plan runs not yet told: their details, whether all of them went through, and else
    // the headline of the first that did not.
    QStringList m_planResults;
    bool m_planResultsClean = true;
    QString m_planHeadline;
    bool m_planResultsScheduled = false;
};

} // namespace app
