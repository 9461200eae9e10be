#include "app/pages/BranchBox.h"

#include "app/pages/AllBranches.h"
#include "app/pages/PageHost.h"
#include "data/Configuration.h"
#include "data/MainData.h"
#include "win/Guarded.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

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

TBranchBox::TBranchBox(TPageHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("pnlFiliale"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 4, 2);
    lblFiliale = new QLabel(QStringLiteral("&Filiale:"), this);
    lblFiliale->setObjectName(QStringLiteral("lblFiliale"));
    lblFiliale->setAccessibleName(QStringLiteral("Filiale:"));
    cbxFiliale = new QComboBox(this);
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
    // Anywhere in the window, as the box belongs to no page.
    GiveShortcut(actAllBranches, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}, QStringLiteral("Strg+Umschalt+F"),
                 parent->window(), QStringLiteral("Alle Filialen"));
    connect(actAllBranches, &QAction::triggered, this, [this] { win::Guarded([this] { actAllBranchesExecute(); }); });
    btnAllBranches = new QToolButton(this);
    btnAllBranches->setObjectName(QStringLiteral("btnAllBranches"));
    btnAllBranches->setDefaultAction(actAllBranches);
    btnAllBranches->setAccessibleName(QStringLiteral("Alle Filialen"));
    btnAllBranches->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(lblFiliale);
    layout->addWidget(cbxFiliale);
    layout->addWidget(btnAllBranches);
    connect(cbxFiliale, &QComboBox::activated, this,
            [this](int index) { win::Guarded([this, index] { cbxFilialeActivated(index); }); });
}

QWidget* TBranchBox::TabStop() const
{
    return cbxFiliale;
}

void TBranchBox::ShowBranchOffices(const QStringList& configured, const QString& current)
{
    QStringList names = configured;
    // Names in a profile file match in any letter case. The entry in use is shown even when
    // [Filialen] lacks it: the window works on its defaults then.
    qsizetype index = names.indexOf(current);
    for (qsizetype n = 0; index < 0 && n < names.size(); ++n)
        if (names[n].compare(current, Qt::CaseInsensitive) == 0)
            index = n;
    if (index < 0 && !current.isEmpty()) {
        names.prepend(current);
        index = 0;
    }
    const QSignalBlocker blocked(cbxFiliale);
    cbxFiliale->clear();
    cbxFiliale->addItems(names);
    cbxFiliale->setCurrentIndex(static_cast<int>(index));
    cbxFiliale->setEnabled(names.size() > 1);
    cbxFiliale->setToolTip(QStringLiteral("Filiale: %1 (Alt+F)").arg(current));
    cbxFiliale->setAccessibleDescription(QStringLiteral("Filiale: %1").arg(current));
    m_names = configured;
    m_current = current;
}

void TBranchBox::cbxFilialeActivated(int index)
{
    // A switch that did not happen shows the entry in use again.
    if (!m_host.SwitchBranchOffice(cbxFiliale->itemText(index)))
        ShowBranchOffices(m_names, m_current);
}

void TBranchBox::actAllBranchesExecute()
{
    const data::TMainDM* session = m_host.Session();
    if (!session)
        return;
    const QString iniFile = data::ConfigurationFileName(session->Process().ProgramFolder);
    const QStringList names = iniFile.isEmpty() ? QStringList() : data::BranchOfficeNames(iniFile);
    TAllBranchesDialog dialog(session->Process(), names, window());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.ReadAll();
    if (dialog.isVisible())
        dialog.exec();
}

} // namespace app
