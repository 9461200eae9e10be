#include "app/MainForm.h"
#include "app/pages/AllBranches.h"

#include "data/Configuration.h"
#include "data/MainData.h"
#include "widgets/PageControl.h"
#include "win/Guarded.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

#include <utility>


namespace app {

namespace {
// Choosing a branch office closes one database and opens another: the arrow keys and the
// wheel on the closed box would do that at every step. They open the list instead, where
// Enter or a click chooses.
class TChooseFromListOnly : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = static_cast<QComboBox*>(watched);
        if (event->type() == QEvent::Wheel)
            return true;
        if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                box->showPopup();
                return true;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void TMainFrm::CreateBranchOfficeBox()
{
    // In the corner of the tab bar: beside the pages it applies to, seen from either.
    auto* corner = new QWidget(pgcVatRates);
    corner->setObjectName(QStringLiteral("pnlFiliale"));
    auto* layout = new QHBoxLayout(corner);
    layout->setContentsMargins(0, 0, 4, 2);
    lblFiliale = new QLabel(QStringLiteral("&Filiale:"), corner);
    lblFiliale->setObjectName(QStringLiteral("lblFiliale"));
    lblFiliale->setAccessibleName(QStringLiteral("Filiale:"));
    cbxFiliale = new QComboBox(corner);
    cbxFiliale->setObjectName(QStringLiteral("cbxFiliale"));
    cbxFiliale->setAccessibleName(QStringLiteral("Filiale"));
    cbxFiliale->setMinimumWidth(200);
    cbxFiliale->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbxFiliale->setEnabled(false);
    cbxFiliale->installEventFilter(new TChooseFromListOnly(cbxFiliale));
    // Alt+F, as the label shows it.
    lblFiliale->setBuddy(cbxFiliale);
    actAllBranches = new QAction(QStringLiteral("Alle Filialen"), this);
    actAllBranches->setObjectName(QStringLiteral("actAllBranches"));
    GiveShortcut(actAllBranches, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}, QStringLiteral("Strg+Umschalt+F"),
                 this, QStringLiteral("Alle Filialen"));
    connect(actAllBranches, &QAction::triggered, this, [this] { win::Guarded([this] { actAllBranchesExecute(); }); });
    btnAllBranches = new QToolButton(corner);
    btnAllBranches->setObjectName(QStringLiteral("btnAllBranches"));
    btnAllBranches->setDefaultAction(actAllBranches);
    btnAllBranches->setAccessibleName(QStringLiteral("Alle Filialen"));
    btnAllBranches->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(lblFiliale);
    layout->addWidget(cbxFiliale);
    layout->addWidget(btnAllBranches);
    pgcVatRates->setCornerWidget(corner, Qt::TopRightCorner);
    connect(cbxFiliale, &QComboBox::activated, this,
            [this](int index) { win::Guarded([this, index] { cbxFilialeActivated(index); }); });
}

void TMainFrm::ShowBranchOffices()
{
    const QString iniFile =
        MainDM ? data::ConfigurationFileName(MainDM->Process().ProgramFolder) : QString();
    QStringList names = iniFile.isEmpty() ? QStringList() : data::BranchOfficeNames(iniFile);
    if (MainDM)
        m_branchOffice = !MainDM->FilialeName.isEmpty() ? MainDM->FilialeName
                         : iniFile.isEmpty()            ? QString()
                                                        : data::ConfiguredBranchOfficeName(iniFile);
    // Names in a profile file match in any letter case. The entry in use is shown even when
    // [Filialen] lacks it: the window works on its defaults then.
    qsizetype current = names.indexOf(m_branchOffice);
    for (qsizetype n = 0; current < 0 && n < names.size(); ++n)
        if (names[n].compare(m_branchOffice, Qt::CaseInsensitive) == 0)
            current = n;
    if (current < 0 && !m_branchOffice.isEmpty()) {
        names.prepend(m_branchOffice);
        current = 0;
    }
    const QSignalBlocker blocked(cbxFiliale);
    cbxFiliale->clear();
    cbxFiliale->addItems(names);
    cbxFiliale->setCurrentIndex(static_cast<int>(current));
    cbxFiliale->setEnabled(names.size() > 1);
    cbxFiliale->setToolTip(QStringLiteral("Filiale: %1 (Alt+F)").arg(m_branchOffice));
    cbxFiliale->setAccessibleDescription(QStringLiteral("Filiale: %1").arg(m_branchOffice));
}

void TMainFrm::cbxFilialeActivated(int index)
{
    if (!SwitchBranchOffice(cbxFiliale->itemText(index)))
        ShowBranchOffices();
}

bool TMainFrm::SwitchBranchOffice(const QString& name)
{
    if (!MainDM || !FEditMode || name.isEmpty() || name == m_branchOffice)
        return false;
    // The page guard, as for a page switch: pending changes are offered to be saved (and a
    // refused save keeps everything as it is); the articles page lets go of its data.
    // No page is entered: the window leaves this database.
    bool allow = true;
    pgcVatRatesCanChange(pgcVatRates->currentIndex(), -1, allow);
    if (!allow)
        return false;

    FEditMode = false;
    pgcVatRates->setActivePageIndex(0);
    actSetGeneralVatRates->setEnabled(false);
    if (actSetArticlesVatRates)
        actSetArticlesVatRates->setEnabled(false);
    // Plans kept or asked about belong to the database being left.
    m_keptPlans.clear();
    m_plansChecked = false;
    m_shownPlanId.clear();
    // The open as at start, with its outcomes and messages; an entry that cannot be opened
    // leaves the technician on the one they came from, not without a window.
    const QString from = m_branchOffice;
    ReplaceDataModule(name);
    m_switchedFrom = from;
    m_switchFailed = false;
    tmrOpenBranchOfficeTimer();
    m_switchedFrom.clear();
    if (std::exchange(m_switchFailed, false) && isVisible()) {
        ReplaceDataModule(from);
        tmrOpenBranchOfficeTimer();
    }
    return true;
}

void TMainFrm::ReplaceDataModule(const QString& name)
{
    // Journal, plans and the server's clock are the database's: a module of its own, as at
    // a start.
    data::TMainDM* left = MainDM;
    MainDM = nullptr;
    delete left;
    MainDM = new data::TMainDM(this, *m_process);
    MainDM->FilialeName = name;
    m_branchOffice = name;
    ShowBranchOffices();
}

void TMainFrm::CloseUnlessSwitching()
{
    if (!m_switchedFrom.isEmpty())
        m_switchFailed = true;
    else
        close();
}

void TMainFrm::actAllBranchesExecute()
{
    if (!MainDM)
        return;
    const QString iniFile = data::ConfigurationFileName(MainDM->Process().ProgramFolder);
    const QStringList names = iniFile.isEmpty() ? QStringList() : data::BranchOfficeNames(iniFile);
    TAllBranchesDialog dialog(MainDM->Process(), names, this);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.ReadAll();
    if (dialog.isVisible())
        dialog.exec();
}

} // namespace app
