#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;
class QTableWidget;

namespace data {
class TMainDM;
}

namespace app {

// "Vormerkungen": every plan of this database, earliest first, with its due time, page,
// items, what it changes and where it stands. From the list a plan can be deleted, or run
// now once it is due.
class TPlansDialog : public QDialog
{
    Q_OBJECT
public:
    // `runNow` carries out a due plan as the plan line's "Jetzt ausführen" does.
    TPlansDialog(data::TMainDM& session, std::function<void(const QString& id)> runNow, QWidget* parent);

    // The plans as the files hold them now; the plan chosen stays chosen where it still is.
    void ShowPlans();

    // What each column shows, in order.
    static QStringList Columns();

private:
    QString ChosenId() const;
    void EnableButtons();
    void DeleteChosen();
    void RunChosen();
    // "Rückkehr verschieben …": a new minute for a return, or none (the change stays).
    void MoveChosen();

    data::TMainDM& m_session;
    std::function<void(const QString&)> m_runNow;
    QTableWidget* grdPlans = nullptr;
    QPushButton* btnRunPlan = nullptr;
    QPushButton* btnDeletePlan = nullptr;
    QPushButton* btnMoveReturn = nullptr;
    QPushButton* btnClose = nullptr;
};

// "Soll die vorgemerkte Änderung gelöscht werden?" with what the plan would do; deletes it on
// yes and tells when a run took it meanwhile. False when nothing was deleted.
bool AskAndDeletePlan(data::TMainDM& session, const QString& id, const QString& fallbackDetails);

} // namespace app
