#include "app/MainForm.h"

#include "app/ErrorReport.h"
#include "app/QtTranslation.h"
#include "app/pages/ArticlesPage.h"
#include "app/pages/BranchBox.h"
#include "app/pages/GeneralPage.h"
#include "app/pages/PlanLine.h"
#include "data/MainData.h"
#include "widgets/PageControl.h"
#include "widgets/Resources.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace app {

namespace {

const char* const TahomaCandidates[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/fonts/truetype/tahoma.ttf"};

void LoadTahoma()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char* path : TahomaCandidates)
        if (QFile::exists(QString::fromLatin1(path)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
}

const QString TabStyle = QStringLiteral(
    "QTabWidget::pane { border: 1px solid rgb(173,216,230); background: rgb(173,216,230); top: -1px; }"
    "QTabWidget::tab-bar { left: 0px; }"
    "QTabBar { background: rgb(173,216,230); }"
    "QTabBar::tab { padding: 4px 10px 4px 10px; margin: 0px; color: black;"
    "  border: 1px solid rgb(173,216,230); border-bottom: none;"
    "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(214,236,243), stop:1 "
    "rgb(132,198,219)); }"
    "QTabBar::tab:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    "  stop:0 rgb(255,255,255), stop:1 rgb(210,210,210)); }");

const QString DropChangesQuestion = QStringLiteral("Es liegen Änderungen vor.\r\nSollen diese verworfen werden?");

} // namespace

QColor WindowColor()
{
    return QColor(173, 216, 230);
}

QFont WindowFont()
{
    LoadTahoma();
    QFont font(QStringLiteral("Tahoma"));
    // Tahoma where it is installed, a close sans-serif otherwise.
    font.setStyleHint(QFont::SansSerif);
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(15);
    return font;
}

void KeepPainted()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void GiveShortcut(QAction* action, const QList<QKeySequence>& keys, const QString& spoken, QWidget* scope,
                  const QString& caption)
{
    action->setShortcuts(keys);
    // A window shortcut held by a page answers while that page is shown, wherever the focus
    // is (also on "Beenden" or nowhere); the hidden page's never competes with it.
    action->setShortcutContext(Qt::WindowShortcut);
    scope->addAction(action);
    action->setToolTip(QStringLiteral("%1 (%2)").arg(caption, spoken));
}

TMainFrm::TMainFrm(QWidget* parent) : TMainFrm(data::TProcessInfo::Current(), parent) {}

TMainFrm::TMainFrm(const data::TProcessInfo& process, QWidget* parent)
    : QWidget(parent), m_process(std::make_unique<data::TProcessInfo>(process))
{
    static const bool resources = (widgets::InitResources(), true);
    Q_UNUSED(resources);
    // The window shows the application's icon, not one of its own.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(widgets::LoadIcon(QStringLiteral("app")));
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QString::fromLatin1(WindowCaption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(1014, 692);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WindowColor());
    setPalette(pal);
    setFont(WindowFont());
    setAccessibleName(QString::fromLatin1(WindowCaption));

    pgcVatRates = new widgets::TPageControl(this);
    pgcVatRates->setObjectName(QStringLiteral("pgcVatRates"));
    pgcVatRates->setGeometry(10, 10, 994, 621);
    pgcVatRates->setStyleSheet(TabStyle);
    pgcVatRates->setAccessibleName(QStringLiteral("Mwst Sätze"));
    m_general = new TGeneralPage(*this, nullptr);
    m_articlesPage = new TArticlesPage(*this, nullptr);
    for (QWidget* page : {static_cast<QWidget*>(m_general), static_cast<QWidget*>(m_articlesPage)}) {
        page->setAutoFillBackground(true);
        page->setPalette(pal);
    }
    pgcVatRates->addTab(m_general, QStringLiteral("Allgemein"));
    pgcVatRates->addTab(m_articlesPage, QStringLiteral("Artikel"));
    pgcVatRates->OnCanChange = [this](int from, int to, bool& allow) { pgcVatRatesCanChange(from, to, allow); };

    CreateCloseButton();
    tmrOpenBranchOffice = new QTimer(this);
    tmrOpenBranchOffice->setObjectName(QStringLiteral("tmrOpenBranchOffice"));
    tmrOpenBranchOffice->setInterval(1000);
    tmrOpenBranchOffice->setSingleShot(true);
    connect(tmrOpenBranchOffice, &QTimer::timeout, this, [this] { win::Guarded([this] { tmrOpenBranchOfficeTimer(); }); });

    m_planLine = new TPlanLine(*this, this);
    // In the corner of the tab bar: beside the pages it applies to, seen from either.
    m_branchBox = new TBranchBox(*this, pgcVatRates);
    pgcVatRates->setCornerWidget(m_branchBox, Qt::TopRightCorner);
    // The Tab round takes the articles page's controls in once they are made.
    connect(m_articlesPage, &TArticlesPage::ControlsMade, this, [this] { ChainTabOrder(); });
    ChainTabOrder();
    pgcVatRates->setActivePageIndex(0);
}

void TMainFrm::CreateCloseButton()
{
    btnClose = new QToolButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setText(QStringLiteral("Beenden"));
    btnClose->setAccessibleName(QStringLiteral("Beenden"));
    btnClose->setIcon(widgets::LoadIcon(QStringLiteral("door")));
    btnClose->setIconSize(QSize(32, 32));
    btnClose->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnClose->setAutoRaise(true);
    // A flat button, as on a touch till: a touch leaves the focus in the edit being typed
    // into. Tab still reaches it, so that the keyboard alone finds every control.
    btnClose->setFocusPolicy(Qt::TabFocus);
    btnClose->setGeometry(896, 643, 110, 41);
    connect(btnClose, &QToolButton::clicked, this, [this] { win::Guarded([this] { btnCloseClick(); }); });
    actClose = new QAction(QStringLiteral("Beenden"), this);
    actClose->setObjectName(QStringLiteral("actClose"));
    connect(actClose, &QAction::triggered, this, [this] { win::Guarded([this] { btnCloseClick(); }); });
    GiveShortcut(actClose, {QKeySequence(Qt::CTRL | Qt::Key_Q)}, QStringLiteral("Strg+Q"), this,
                 QStringLiteral("Beenden"));
    btnClose->setToolTip(actClose->toolTip());
}

void TMainFrm::ChainTabOrder()
{
    // One round through the page shown, the plan line and "Beenden": the hidden page's
    // controls are skipped, and the round closes from "Beenden" back to the first control.
    QList<QWidget*> round = m_general->TabRound();
    round << m_articlesPage->TabRound() << m_branchBox->TabStop() << m_planLine->TabRound() << btnClose;
    for (qsizetype n = 0; n + 1 < round.size(); ++n)
        QWidget::setTabOrder(round[n], round[n + 1]);
}

TMainFrm::~TMainFrm()
{
    // QWidget's destructor still hides the window and takes the focus from the control
    // that has it; a rate edit then reformats and signals a change. By then this object
    // is a plain QWidget, so nothing may reach the handlers of this window any more.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    for (QObject* part : {static_cast<QObject*>(m_general), static_cast<QObject*>(m_articlesPage),
                          static_cast<QObject*>(m_planLine), static_cast<QObject*>(m_branchBox)})
        for (QObject* child : part->findChildren<QObject*>())
            QObject::disconnect(child, nullptr, part, nullptr);
    pgcVatRates->OnCanChange = nullptr;
    // A window destroyed without being closed still frees its session.
    FormClose();
}

TArticlesModel& TMainFrm::Articles() const
{
    return m_articlesPage->Model();
}

TVatPage* TMainFrm::Page(int index) const
{
    switch (index) {
    case 0:
        return m_general;
    case 1:
        return m_articlesPage;
    default:
        return nullptr;
    }
}

void TMainFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing opens the database: restoring the window from the taskbar
    // shows it again and must not run the open a second time.
    if (m_shown)
        return;
    m_shown = true;
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    win::Guarded([this] { FormShow(); });
}

void TMainFrm::FormShow()
{
    if (!MainDM)
        MainDM = new data::TMainDM(this, *m_process);
    ShowBranchOffices();
    tmrOpenBranchOffice->start();
}

void TMainFrm::closeEvent(QCloseEvent* event)
{
    win::Guarded([this] { FormClose(); });
    event->accept();
}

void TMainFrm::FormClose()
{
    if (MainDM) {
        data::TMainDM* dm = MainDM;
        MainDM = nullptr;
        delete dm;
    }
}

void TMainFrm::btnCloseClick()
{
    if (FDateWarning) {
        close();
        return;
    }
    const TVatPage* page = Page(pgcVatRates->currentIndex());
    if (page && page->HasChanges() &&
        win::MessageDlg(DropChangesQuestion, win::MsgKind::Confirmation, win::MsgButtons::YesNo,
                        win::MsgResult::Yes) == win::MsgResult::No)
        return;
    close();
}

void TMainFrm::WhileBusy(const std::function<void()>& work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        int& working;
        ~Restore()
        {
            --working;
            QApplication::restoreOverrideCursor();
        }
    } restore{++m_working};
    KeepPainted();
    work();
}

void TMainFrm::WhileWorking(const std::function<void()>& work)
{
    struct Working
    {
        int& count;
        ~Working() { --count; }
    } working{++m_working};
    work();
}

void TMainFrm::pgcVatRatesCanChange(int fromPage, int toPage, bool& allowChange)
{
    if (!FEditMode) {
        allowChange = false;
        return;
    }
    TVatPage* from = Page(fromPage);
    TVatPage* to = Page(toPage);
    if (from && from->HasChanges())
        allowChange = from->SaveChanges();
    if (allowChange && from == m_articlesPage)
        from->Leave();
    if (!allowChange)
        return;
    try {
        if (to)
            to->Enter();
    } catch (...) {
        // The change does not happen, and the page that stays must not be left with its
        // data closed underneath: its lists and boxes would show what is no longer there.
        allowChange = false;
        if (to == m_articlesPage)
            to->Leave();
        if (from == m_articlesPage)
            m_articlesPage->Reopen();
        throw;
    }
}

void TMainFrm::NoteJournalFailure(const QString& why)
{
    m_journalFailure = why;
}

QString TMainFrm::TakeJournalFailure()
{
    return std::exchange(m_journalFailure, QString());
}

void TMainFrm::UpdateReportActions()
{
    const bool any = MainDM && FEditMode && (!MainDM->Journal().Sets().empty() || !MainDM->Plans().empty());
    m_general->EnableReport(any);
    m_articlesPage->EnableReport(any);
}

void TMainFrm::UpdateUndoActions()
{
    UpdateReportActions();
    if (!MainDM || !FEditMode) {
        m_general->EnableTakeBack(false);
        m_articlesPage->EnableTakeBack(false);
        return;
    }
    // Another window or a plan's run may have recorded or taken back a set since.
    MainDM->ReadJournalAgain();
    const QString notice = MainDM->TakeJournalNotice();
    if (!notice.isEmpty())
        win::MessageDlg(notice, win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
    const QString failure = TakeJournalFailure();
    if (!failure.isEmpty())
        win::MessageDlg(QStringLiteral("Die Änderung ist gespeichert, konnte aber nicht im Änderungsjournal "
                                       "vermerkt werden. Sie kann nicht rückgängig gemacht werden."),
                        win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok, failure);
    m_general->EnableTakeBack(MainDM->NextToTakeBack(data::TPageKind::General) != nullptr);
    m_articlesPage->EnableTakeBack(MainDM->NextToTakeBack(data::TPageKind::Articles) != nullptr);
}

void TMainFrm::ShowPlanLine()
{
    m_planLine->ShowPlanLine();
}

void TMainFrm::ReloadAfterPlans()
{
    m_articlesPage->Model().ReloadKeepingSelection(*MainDM, KeepPainted);
}

void TMainFrm::ShowAfterPlans()
{
    // What the pages show is what the database holds now; typed rates that are not saved
    // stay as they are.
    if (pgcVatRates->currentWidget() == m_articlesPage)
        m_articlesPage->FillArticleGrids();
    else if (!m_general->HasChanges())
        m_general->ShowGeneralVatRates();
    UpdateUndoActions();
}

int RunApplication(int argc, char** argv)
{
    win::Application application(argc, argv);
    LoadQtTranslation(application);
    InstallErrorReport();
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setFont(WindowFont());

    auto* window = new TMainFrm;
    window->show();
    const int rc = QApplication::exec();
    delete window;
    return rc;
}

} // namespace app
