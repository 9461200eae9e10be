#include "app/MainForm.h"

#include "app/ErrorReport.h"
#include "app/QtTranslation.h"
#include "app/pages/ArticlesModel.h"
#include "app/pages/SaveDetails.h"
#include "data/Configuration.h"
#include "data/MainData.h"
#include "data/OpenSequence.h"
#include "widgets/ArticleGrid.h"
#include "widgets/LookupComboBox.h"
#include "widgets/PageControl.h"
#include "widgets/RateEdit.h"
#include "widgets/Resources.h"
#include "widgets/SearchField.h"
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

using data::TMainDM;

namespace app {


namespace {

const char* const TahomaCandidates[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                        "/usr/share/fonts/truetype/tahoma.ttf"};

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
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(15);
    return font;
}

TMainFrm::TMainFrm(QWidget* parent) : TMainFrm(data::TProcessInfo::Current(), parent) {}

TMainFrm::TMainFrm(const data::TProcessInfo& process, QWidget* parent)
    : QWidget(parent), m_process(std::make_unique<data::TProcessInfo>(process)),
      m_articles(new TArticlesModel(this))
{
    static const bool resources = (widgets::InitResources(), true);
    Q_UNUSED(resources);
    // The window shows the application's icon, not one of its own.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(widgets::LoadIcon(QStringLiteral("app")));
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QString::fromLatin1(WindowCaption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(1014, 692);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WindowColor());
    setPalette(pal);
    setFont(WindowFont());
    setAccessibleName(QString::fromLatin1(WindowCaption));

    actSetGeneralVatRates = new QAction(QStringLiteral("Ändern"), this);
    actSetGeneralVatRates->setObjectName(QStringLiteral("actSetGeneralVatRates"));
    actSetGeneralVatRates->setIcon(widgets::LoadIcon(QStringLiteral("floppy")));
    actSetArticlesVatRates = new QAction(QStringLiteral("Ändern"), this);
    actSetArticlesVatRates->setObjectName(QStringLiteral("actSetArticlesVatRates"));
    actSetArticlesVatRates->setIcon(widgets::LoadIcon(QStringLiteral("floppy")));

    pgcVatRates = new widgets::TPageControl(this);
    pgcVatRates->setObjectName(QStringLiteral("pgcVatRates"));
    pgcVatRates->setGeometry(10, 10, 994, 621);
    pgcVatRates->setStyleSheet(TabStyle);
    pgcVatRates->setAccessibleName(QStringLiteral("Mwst Sätze"));
    tsGeneral = new QWidget;
    tsGeneral->setObjectName(QStringLiteral("tsGeneral"));
    tsArticles = new QWidget;
    tsArticles->setObjectName(QStringLiteral("tsArticles"));
    for (QWidget* page : {tsGeneral, tsArticles}) {
        page->setAutoFillBackground(true);
        page->setPalette(pal);
    }
    pgcVatRates->addTab(tsGeneral, QStringLiteral("Allgemein"));
    pgcVatRates->addTab(tsArticles, QStringLiteral("Artikel"));
    tsGeneral->setAccessibleName(QStringLiteral("Allgemein"));
    tsArticles->setAccessibleName(QStringLiteral("Artikel"));
    pgcVatRates->OnCanChange = [this](int from, int to, bool& allow) {
        pgcVatRatesCanChange(from, to, allow);
    };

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

    tmrOpenBranchOffice = new QTimer(this);
    tmrOpenBranchOffice->setObjectName(QStringLiteral("tmrOpenBranchOffice"));
    tmrOpenBranchOffice->setInterval(1000);
    tmrOpenBranchOffice->setSingleShot(true);
    connect(tmrOpenBranchOffice, &QTimer::timeout, this,
            [this] { win::Guarded([this] { tmrOpenBranchOfficeTimer(); }); });

    CreateGeneralPage();
    CreateUndoActions();
    CreatePlanActions();
    CreateReportActions();
    CreateBranchOfficeBox();
    ChainTabOrder();
    FormCreate();
}

void TMainFrm::ChainTabOrder()
{
    // One round through the page shown, the plan line and "Beenden": the hidden page's controls are
    // skipped, and the round closes from "Beenden" back to the first control.
    QList<QWidget*> round(edtVatRate.begin(), edtVatRate.end());
    if (m_articlesPageBuilt)
        round << grdVorhandeneArtikel << edtSearchAvailable << DBAuswahlArtikelMwstSatziH
              << DBAuswahlArtikelMwstSatzaH << grdAusgewArtikel << edtSearchSelected;
    // The plan line's buttons are skipped by Tab while no plan shows them.
    round << cbxFiliale << btnRunPlan << btnDeletePlan << btnClose;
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
    pgcVatRates->OnCanChange = nullptr;
    // A window destroyed without being closed still frees its data module.
    FormClose();
}

void TMainFrm::FormCreate()
{
    FEditMode = false;
    pgcVatRates->setActivePageIndex(0);
    actSetGeneralVatRates->setEnabled(false);
    actSetArticlesVatRates->setEnabled(false);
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
        MainDM = new TMainDM(this, *m_process);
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
        TMainDM* dm = MainDM;
        MainDM = nullptr;
        delete dm;
    }
}

void TMainFrm::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TMainFrm::tmrOpenBranchOfficeTimer()
{
    tmrOpenBranchOffice->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto protectedEnd = [this] {
        // Back to the default arrow, whatever was set before the open.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        ProcessMessages();
    };
    try {
        FDateWarning = true;
        ProcessMessages();
        // A "Beenden" already queued may have closed the window and freed the data module
        // while the messages were processed; there is nothing left to open then.
        if (MainDM && isVisible()) {
            auto tell = [](win::MsgKind kind, const QString& text, const QString& details = {}) {
                win::MessageDlg(text, kind, win::MsgButtons::Ok, win::MsgResult::Ok, details);
            };
            const data::TOpenResult opened = data::OpenDatabase(*MainDM);
            switch (opened.outcome) {
            case data::OpenOutcome::Ready:
                FEditMode = true;
                ShowGeneralVatRates();
                FDateWarning = false;
                break;
            case data::OpenOutcome::ReadyBeforeChangeDate:
                tell(win::MsgKind::Warning,
                     QStringLiteral("Die Änderungen dürfen erst nach dem 31.12.2023 durchgeführt werden, "
                                    "da diese sofort wirksam werden!"));
                FEditMode = true;
                ShowGeneralVatRates();
                break;
            case data::OpenOutcome::NotOpened:
                // Which file named the database: an installed program may have found another
                // one than the technician edited.
                tell(win::MsgKind::Error, QStringLiteral("Datenbank konnte nicht geöffnet werden."),
                     QStringLiteral("Konfiguration: %1\n\n")
                             .arg(data::ConfigurationFileName(MainDM->Process().ProgramFolder)) +
                         OpenFailureDetails(opened.attempts, opened.failure));
                CloseUnlessSwitching();
                break;
            case data::OpenOutcome::NoConfiguration:
                tell(win::MsgKind::Information,
                     QStringLiteral("Konfigurationsdatei nicht gefunden.\r\nBitte kopieren Sie das "
                                    "Programm in das KOVANTEL Verzeichnis!"),
                     QStringLiteral("Gesucht:\n") +
                         data::ConfigurationPlaces(MainDM->Process().ProgramFolder).join(QLatin1Char('\n')));
                CloseUnlessSwitching();
                break;
            case data::OpenOutcome::VersionTooOld:
                tell(win::MsgKind::Error,
                     QStringLiteral("Datenbankversion ist nierdriger als Version 6.\r\nWenden sie an den "
                                    "Hersteller!"));
                CloseUnlessSwitching();
                break;
            }
        }
    } catch (...) {
        protectedEnd();
        throw;
    }
    protectedEnd();
    CheckDuePlansAtStart();
}

void TMainFrm::btnCloseClick()
{
    if (FDateWarning) {
        close();
        return;
    }
    bool pending = false;
    switch (pgcVatRates->currentIndex()) {
    case 0:
        pending = actSetGeneralVatRates->isEnabled();
        break;
    case 1:
        pending = actSetArticlesVatRates->isEnabled();
        break;
    default:
        break;
    }
    if (pending &&
        win::MessageDlg(QStringLiteral("Es liegen Änderungen vor.\r\nSollen diese verworfen werden?"),
                        win::MsgKind::Confirmation, win::MsgButtons::YesNo,
                        win::MsgResult::Yes) == win::MsgResult::No)
        return;
    close();
}

void TMainFrm::GiveShortcut(QAction* action, const QList<QKeySequence>& keys, const QString& spoken,
                            QWidget* scope, const QString& caption)
{
    action->setShortcuts(keys);
    // A window shortcut held by a page answers while that page is shown, wherever the focus
    // is (also on "Beenden" or nowhere); the hidden page's never competes with it.
    action->setShortcutContext(Qt::WindowShortcut);
    scope->addAction(action);
    action->setToolTip(QStringLiteral("%1 (%2)").arg(caption, spoken));
}

void TMainFrm::KeepPainted()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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

void TMainFrm::pgcVatRatesCanChange(int fromPage, int toPage, bool& allowChange)
{
    if (!FEditMode) {
        allowChange = false;
        return;
    }
    if (fromPage == 0 && actSetGeneralVatRates->isEnabled())
        allowChange = SaveGeneralChanges();
    if (fromPage == 1) {
        if (actSetArticlesVatRates->isEnabled())
            allowChange = SaveArticleChanges();
        if (allowChange)
            m_articles->CloseArticleData();
    }
    if (!allowChange)
        return;
    try {
        if (toPage == 0)
            ShowGeneralVatRates();
        if (toPage == 1) {
            ArticlesPage();
            WhileBusy([this] {
                m_articles->OpenArticleData(*MainDM, KeepPainted);
                FillArticleGrids();
            });
        }
    } catch (...) {
        // The change does not happen, and the page that stays must not be left with its
        // data closed underneath: its lists and boxes would show what is no longer there.
        allowChange = false;
        if (toPage == 1)
            m_articles->CloseArticleData();
        if (fromPage == 1)
            ReopenArticlesPage();
        throw;
    }
}

void TMainFrm::ReopenArticlesPage() noexcept
{
    try {
        WhileBusy([this] {
            m_articles->OpenArticleData(*MainDM, KeepPainted);
            FillArticleGrids();
        });
        return;
    } catch (...) {
        // The error that ended the page switch is the one reported; this one would only
        // repeat it.
    }
    m_articles->CloseArticleData();
    try {
        FillArticleGrids();
    } catch (...) {
    }
    actSetArticlesVatRates->setEnabled(false);
}

int RunApplication(int argc, char** argv)
{
    win::Application application(argc, argv);
    LoadQtTranslation(application);
    InstallErrorReport();
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setFont(WindowFont());

    TMainFrm* window = new TMainFrm;
    window->show();
    const int rc = QApplication::exec();
    delete window;
    return rc;
}

} // namespace app
