#pragma once

#include <QDateTime>
#include <QKeySequence>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QGroupBox;
class QTimer;
class QToolButton;

namespace widgets {
class TPageControl;
class TRateEdit;
class TNumericKeyboard;
class TArticleGrid;
class TDBLookupComboBox;
class TSearchField;
} // namespace widgets

namespace records {
enum class TPageKind : int;
} // namespace records

namespace data {
struct TDbFailure;
struct TProcessInfo;
struct TTakeBackResult;
class TMainDM;
} // namespace data

namespace app {

class TArticlesModel;

// The application's title (taskbar and error report) and the window's caption.
inline constexpr const char* ApplicationTitle = "KOVANTELMwst";
inline constexpr const char* WindowCaption = "KOVANTEL Mwst";

// The main and only window: the two pages, the deferred open of the database and the
// page-switch guard. It does no database work of its own.
class TMainFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);
    // A window whose data module sees `process` in place of the running process (the
    // tests' program folder and station).
    explicit TMainFrm(const data::TProcessInfo& process, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // The articles page's state: its list, selection and choices.
    TArticlesModel& Articles() const { return *m_articles; }
    // The session of the open branch; null while the window has none. Other sessions
    // (another branch office, a plan run without a window) are made where needed.
    data::TMainDM* Session() const { return MainDM; }
    // Whether database work of the window is going on (a save, a read under the hourglass):
    // the plans' timer waits for it.
    bool Working() const { return m_working > 0; }

    // State, in declaration order.
    bool FDateWarning = false;
    // Whether the database is open for changes: the pages and their actions work.
    bool FEditMode = false;

    // Components.
    widgets::TPageControl* pgcVatRates = nullptr;
    QWidget* tsGeneral = nullptr;
    QWidget* tsArticles = nullptr;
    QToolButton* btnClose = nullptr;
    QTimer* tmrOpenBranchOffice = nullptr;
    QAction* actSetGeneralVatRates = nullptr;
    QAction* actSetArticlesVatRates = nullptr;
    QAction* actSelectArticle = nullptr;
    QAction* actUnselectArticle = nullptr;
    QAction* actContractAvailableArticles = nullptr;
    QAction* actExpandAvailableArticles = nullptr;
    QAction* actContractSelectedArticles = nullptr;
    QAction* actExpandSelectedArticles = nullptr;
    // Keyboard only: the contract and expand buttons of the list that has the focus, and
    // "Beenden".
    QAction* actContractFocusedArticles = nullptr;
    QAction* actExpandFocusedArticles = nullptr;
    QAction* actClose = nullptr;
    QAction* actFindArticle = nullptr;
    QAction* actUndoGeneralVatRates = nullptr;
    QAction* actUndoArticlesVatRates = nullptr;
    QToolButton* btnUndoGeneralVatRates = nullptr;
    QToolButton* btnUndoArticleVatRates = nullptr;
    QAction* actPlanGeneralVatRates = nullptr;
    QAction* actPlanArticlesVatRates = nullptr;
    QToolButton* btnPlanGeneralVatRates = nullptr;
    QToolButton* btnPlanArticleVatRates = nullptr;
    QLabel* lblPlan = nullptr;
    QToolButton* btnDeletePlan = nullptr;
    QAction* actRunPlan = nullptr;
    QAction* actDeletePlan = nullptr;
    QToolButton* btnRunPlan = nullptr;
    QTimer* tmrPlans = nullptr;
    QAction* actReportGeneral = nullptr;
    QAction* actReportArticles = nullptr;
    QToolButton* btnReportGeneral = nullptr;
    QToolButton* btnReportArticles = nullptr;

    // General page.
    QLabel* lblHinweis = nullptr;
    QGroupBox* grpVatRates = nullptr;
    std::array<QLabel*, 5> lblVatRate{};
    std::array<widgets::TRateEdit*, 5> edtVatRate{};
    widgets::TNumericKeyboard* keybNumeric = nullptr;
    QToolButton* btnSetGeneralVatRates = nullptr;

    // The articles page, its controls made on first use: entering the page, or anything
    // else that needs them, calls this first. Until then the controls below are null (the
    // buttons "Rückgängig" and "Vormerken" above are made with the window).
    QWidget* ArticlesPage();

    // Articles page.
    QGroupBox* grpVorhandeneArtikel = nullptr;
    widgets::TArticleGrid* grdVorhandeneArtikel = nullptr;
    widgets::TSearchField* edtSearchAvailable = nullptr;
    QToolButton* btnContractAvailableArticles = nullptr;
    QToolButton* btnExpandAvailableArticles = nullptr;
    QToolButton* btnSelectArticle = nullptr;
    QToolButton* btnUnselectArticle = nullptr;
    QGroupBox* grpAusgewaehlteArtikel = nullptr;
    QLabel* LabelArtikelMwstSatziH = nullptr;
    widgets::TDBLookupComboBox* DBAuswahlArtikelMwstSatziH = nullptr;
    QLabel* LabelArtikelMwstSatzaH = nullptr;
    widgets::TDBLookupComboBox* DBAuswahlArtikelMwstSatzaH = nullptr;
    widgets::TArticleGrid* grdAusgewArtikel = nullptr;
    widgets::TSearchField* edtSearchSelected = nullptr;
    QToolButton* btnContractSelectedArticles = nullptr;
    QToolButton* btnExpandSelectedArticles = nullptr;
    QToolButton* btnSetArticleVatRates = nullptr;
    // "Nach Satz auswählen …" (Strg+R): the available articles that hold chosen slots.
    QAction* actSelectByRate = nullptr;
    QToolButton* btnSelectByRate = nullptr;

    // Event handlers.
    void FormCreate();
    void FormShow();
    void FormClose();
    void tmrOpenBranchOfficeTimer();
    void btnCloseClick();
    void pgcVatRatesCanChange(int fromPage, int toPage, bool& allowChange);

    // General page.
    void ShowGeneralVatRates();
    void edtVatRateChange();
    void actSetGeneralVatRatesExecute();
    bool SaveGeneralChanges();

    // Articles page.
    void FillArticleGrids();
    bool SaveArticleChanges();
    void actSelectArticleExecute();
    void actUnselectArticleExecute();
    void actSetArticlesVatRatesExecute();
    void actContractAvailableArticlesExecute();
    void actExpandAvailableArticlesExecute();
    void actContractSelectedArticlesExecute();
    void actExpandSelectedArticlesExecute();
    void ContractFocusedArticles();
    void ExpandFocusedArticles();
    void FindArticle();
    void actSelectByRateExecute();
    // "Ändern" has something to do: a selection, and a side that gets a slot.
    bool CanSaveArticles() const;

    // Taking the last save of a page back ("Rückgängig").
    void actUndoGeneralVatRatesExecute();
    void actUndoArticlesVatRatesExecute();
    // Enables each page's "Rückgängig" by what the journal holds, and tells once what the
    // journal had to say (set aside, not written).
    void UpdateUndoActions();
    // Before a save's question: whether the save could be taken back, told when not.
    void WarnIfJournalUnwritable();
    // The question before a take-back, with what it will restore; false when there is
    // nothing to take back or the user says no.
    bool AskToTakeBack(records::TPageKind kind);
    void TellTakeBackOutcome(const data::TTakeBackResult& result, bool rateSlots);

    // Changes prepared now and carried out at their time ("Vormerken").
    void actPlanGeneralVatRatesExecute();
    void actPlanArticlesVatRatesExecute();
    void btnDeletePlanClick();
    // "Jetzt ausführen": the due plan of the plan line, at once.
    void btnRunPlanClick();
    // Each second: the plan line's countdown, and the plans whose minute has come.
    void tmrPlansTimer();
    // After the open sequence: asks about each plan whose time passed while the tool was
    // closed.
    void CheckDuePlansAtStart();

    // "Bericht …": reports of the journal's sets and the plans, enabled when there are any.
    void ShowReportDialog();
    void UpdateReportActions();
    // The branch office in use ("Filiale:"), and choosing another entry of [Filialen].
    QLabel* lblFiliale = nullptr;
    QComboBox* cbxFiliale = nullptr;
    // Fills the box from Kovantel.ini: every entry of [Filialen] in file order, the one in
    // use chosen; disabled with one entry.
    void ShowBranchOffices();
    void cbxFilialeActivated(int index);
    // Leaves the current database through the page guard and opens the entry `name` as at
    // start, with a data module of its own; false when the guard kept the current one.
    // Kovantel.ini is not written.
    bool SwitchBranchOffice(const QString& name);
    // "Alle Filialen": what every branch office holds, each read with a module of its own.
    QAction* actAllBranches = nullptr;
    QToolButton* btnAllBranches = nullptr;
    void actAllBranchesExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateBranchOfficeBox();
    QString m_branchOffice; // the entry of [Filialen] the window works on
    // While a switch opens another entry: the one it left, to go back to when the other
    // cannot be opened (the window stays; only at start does a failed open close it).
    QString m_switchedFrom;
    bool m_switchFailed = false;
    // A failed open: the window closes, except during a switch, which goes back instead.
    void CloseUnlessSwitching();
    // A data module of its own for the entry `name`, in place of the current one.
    void ReplaceDataModule(const QString& name);
    void CreateGeneralPage();
    void CreateArticlesPage();
    // The parts of the articles page, in the order they are made.
    void CreateArticleActions();
    void CreateAvailableArticles();
    void CreateSelectedArticles();
    void CreateArticleSearch();
    void CreateArticleButtons();
    void CreateArticleShortcuts();
    void CreateRateSelect();
    void CreateUndoActions();
    // The Tab order: the rate edits, the articles page's controls once it is built, "Beenden".
    void ChainTabOrder();
    void CreatePlanActions();
    void CreateReportActions();
    // The time a plan is to run, asked in a dialog; false when cancelled.
    // `otherBranches`: offers "für alle Filialen" and gives the other branches chosen;
    // `branchesNotOffered` says why the box is disabled.
    bool AskPlanTime(QDateTime& due, const QString& details, QStringList* otherBranches = nullptr,
                     const QString& branchesNotOffered = {});
    void TellPlanned(const QDateTime& due);
    // Carries out the due plans but those in `except`; the ids of those it tried.
    QStringList RunDuePlans(const QStringList& except);
    // Runs one plan now (and any other due one), telling when another run took it first.
    void RunPlanNow(const QString& id);
    // A run's result is told once no box is open, from an event of its own.
    void TellPlanResultsWhenSeen();
    void ShowPlanResults();
    void ShowPlanLine();
    // Binds the lookup boxes to the data module's sources once it exists.
    void BindArticleLookups();
    widgets::TRateEdit* FindRateEdit(int slot) const;
    void ProcessMessages();
    // After a save whose list could not be read again: tells why, and offers to connect
    // anew when the connection was lost.
    void TellReloadFailure(const data::TDbFailure& failure);
    // The articles page shows its data again, or shows itself empty and disabled when the
    // data cannot be read: never the closed remains of a failed page switch.
    void ReopenArticlesPage() noexcept;
    // Gives an action a shortcut that works while `scope` is shown, wherever the focus is in
    // the window, and names it in the tooltip ("Ändern (Strg+S)").
    // The button's action of the list that has the focus, if any, when it is enabled.
    void TriggerForFocusedList(QAction* available, QAction* selected);
    static void GiveShortcut(QAction* action, const QList<QKeySequence>& keys, const QString& spoken,
                             QWidget* scope, const QString& caption);
    // Runs long database work under the hourglass, with the window kept painted while it
    // goes on; user input waits until it is over.
    void WhileBusy(const std::function<void()>& work);

    // Keeps the window painted while long work runs on this thread; user input waits.
    static void KeepPainted();

    std::unique_ptr<data::TProcessInfo> m_process; // what the window's data module is given
    TArticlesModel* m_articles = nullptr;
    data::TMainDM* MainDM = nullptr;
    int m_working = 0;
    // Why a change that went through could not be recorded (in part), told once by the
    // "Rückgängig" buttons' update.
    QString m_journalFailure;
    bool m_shown = false;
    bool m_articlesPageBuilt = false;
    // Plans the user chose at start to keep; they wait for a later start or the timer.
    QStringList m_keptPlans;
    bool m_plansChecked = false;
    bool m_runningPlans = false;
    QString m_shownPlanId;
    QDateTime m_lastPlanRun;
    // Plan runs not yet told: their details, whether all of them went through, and else
    // the headline of the first that did not.
    QStringList m_planResults;
    bool m_planResultsClean = true;
    QString m_planHeadline;
    bool m_planResultsScheduled = false;
};

// Program start: the application object, the main window and the message loop.
int RunApplication(int argc, char** argv);

// Colours and font of the window, shared by the pages.
QColor WindowColor();
QFont WindowFont();

} // namespace app
