#pragma once

#include "app/pages/PageHost.h"

#include <QWidget>

#include <memory>

class QAction;
class QTimer;
class QToolButton;

namespace widgets {
class TPageControl;
}

namespace data {
struct TProcessInfo;
class TMainDM;
} // namespace data

namespace app {

class TArticlesModel;
class TArticlesPage;
class TBranchBox;
class TGeneralPage;
class TPlanLine;
class TVatPage;

// The application's title (taskbar and error report) and the window's caption.
inline constexpr const char* ApplicationTitle = "KOVANTELMwst";
inline constexpr const char* WindowCaption = "KOVANTEL Mwst";

// The main and only window: it owns the session of the open branch and its parts, the two
// pages, the plan line and the branch box; it opens the database after it is shown, guards
// the page switch and "Beenden", and switches to another branch office. It does no database
// work of its own.
class TMainFrm : public QWidget, public TPageHost
{
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);
    // A window whose session sees `process` in place of the running process (the tests'
    // program folder and station).
    explicit TMainFrm(const data::TProcessInfo& process, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // Its parts.
    TGeneralPage& GeneralPage() const { return *m_general; }
    TArticlesPage& ArticlesPage() const { return *m_articlesPage; }
    TPlanLine& PlanLine() const { return *m_planLine; }
    TBranchBox& BranchBox() const { return *m_branchBox; }
    // The articles page's state: its list, selection and choices.
    TArticlesModel& Articles() const;

    // The session of the open branch; null while the window has none. Other sessions
    // (another branch office, a plan run without a window) are made where needed.
    data::TMainDM* Session() const override { return MainDM; }
    bool EditMode() const override { return FEditMode; }
    bool DateWarning() const override { return FDateWarning; }
    QString BranchOffice() const override { return m_branchOffice; }
    bool Working() const override { return m_working > 0; }

    // The deferred open of the database, a second after the window is shown.
    void tmrOpenBranchOfficeTimer();
    // Leaves the current database through the page guard and opens the entry `name` as at
    // start, with a session of its own; false when the guard kept the current one.
    // Kovantel.ini is not written.
    bool SwitchBranchOffice(const QString& name) override;

    // TPageHost.
    void WhileBusy(const std::function<void()>& work) override;
    void WhileWorking(const std::function<void()>& work) override;
    void NoteJournalFailure(const QString& why) override;
    QString TakeJournalFailure() override;
    void UpdateUndoActions() override;
    void UpdateReportActions() override;
    void ShowPlanLine() override;
    void ReloadAfterPlans() override;
    void ShowAfterPlans() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateCloseButton();
    // The Tab round: the page shown, the branch box, the plan line and "Beenden".
    void ChainTabOrder();
    void FormShow();
    void FormClose();
    void btnCloseClick();
    // Tells what the open came to and sets the edit mode by it.
    void TellOpened();
    void pgcVatRatesCanChange(int fromPage, int toPage, bool& allowChange);
    TVatPage* Page(int index) const;
    // The entry of [Filialen] in use, and the box showing every entry.
    void ShowBranchOffices();
    // A failed open: the window closes, except during a switch, which goes back instead.
    void CloseUnlessSwitching();
    // A session of its own for the entry `name`, in place of the current one.
    void ReplaceSession(const QString& name);

    std::unique_ptr<data::TProcessInfo> m_process; // what the window's session is given
    data::TMainDM* MainDM = nullptr;
    // Whether the database is open for changes: the pages and their actions work.
    bool FEditMode = false;
    bool FDateWarning = false;

    widgets::TPageControl* pgcVatRates = nullptr;
    TGeneralPage* m_general = nullptr;
    TArticlesPage* m_articlesPage = nullptr;
    TPlanLine* m_planLine = nullptr;
    TBranchBox* m_branchBox = nullptr;
    QToolButton* btnClose = nullptr;
    QAction* actClose = nullptr;
    QTimer* tmrOpenBranchOffice = nullptr;

    QString m_branchOffice; // the entry of [Filialen] the window works on
    // While a switch opens another entry: the one it left, to go back to when the other
    // cannot be opened (the window stays; only at start does a failed open close it).
    QString m_switchedFrom;
    bool m_switchFailed = false;
    int m_working = 0;
    // Why a change that went through could not be recorded (in part), told once.
    QString m_journalFailure;
    bool m_shown = false;
};

// Program start: the application object, the main window and the message loop.
int RunApplication(int argc, char** argv);

// Colours and font of the window, shared by the pages.
QColor WindowColor();
QFont WindowFont();

} // namespace app
