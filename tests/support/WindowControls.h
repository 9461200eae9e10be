/*
 * Typed lookups of the main window's widgets, timers and actions by object name: each one-line
 * helper passes a fixed name, or one built from a slot number, to Control<T>, which asks Qt's
 * findChild on the object it is given. A hit must carry the name and also cast to the requested
 * type, so a renamed control, or one whose class no longer matches, comes back as null instead of
 * as some other object. Nothing is cached: every call searches the tree again, so a helper called
 * after a control exists finds it even if an earlier call got null. A null window gives null, so
 * lookups can be chained without checking the window first.
 */
#pragma once

// The main window's controls, found by their object names as a user finds them by their
// captions: the tests know the window's parts only by what they show, not by their members.
// A control of the articles page is null until the page has been built. The pages' own
// methods (a save, the plans' timer) are reached through the window's parts.

#include "app/MainForm.h"
#include "app/pages/ArticlesPage.h"
#include "app/pages/BranchBox.h"
#include "app/pages/GeneralPage.h"
#include "app/pages/PlanLine.h"
#include "widgets/ArticleGrid.h"
#include "widgets/LookupComboBox.h"
#include "widgets/NumericKeyboard.h"
#include "widgets/PageControl.h"
#include "widgets/RateEdit.h"
#include "widgets/SearchField.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace testsupport {

// Returns the first object below `window` that has the object name `name` and is a T. findChild
// searches the whole tree by default, not only direct children. Null comes back when the window is
// null, when no object has the name, or when the named object is of another type.
template <class T>
T* Control(const QObject* window, const QString& name)
{
    // A null window gives null instead of calling findChild through a null pointer, so a lookup on
    // a window that is not there ends in a null the test can assert on.
    return window ? window->findChild<T*>(name) : nullptr;
}
// Overload for plain C strings, so the helpers below can pass literals; the name is read as
// Latin-1, and every name passed in this file is plain ASCII.
template <class T>
T* Control(const QObject* window, const char* name)
{
    return Control<T>(window, QString::fromLatin1(name));
}

// The rate edit of slot `n` (0 to 4) of the general page, and its label.
inline widgets::TRateEdit* edtVatRate(const QObject* w, int n)
{
    // The name is built from the slot number: n = 3 looks up "edtVatRate3". A number with no
    // matching control simply finds nothing and gives null.
    return Control<widgets::TRateEdit>(w, QStringLiteral("edtVatRate%1").arg(n));
}
inline QLabel* lblVatRate(const QObject* w, int n)
{
    // Same numbering as edtVatRate: n = 0 looks up "lblVatRate0".
    return Control<QLabel>(w, QStringLiteral("lblVatRate%1").arg(n));
}

// Each helper from here on passes one fixed name. The template type must be the control's class or
// one of its bases, or findChild skips the object and the helper returns null even though the name
// exists.
inline widgets::TPageControl* pgcVatRates(const QObject* w) { return Control<widgets::TPageControl>(w, "pgcVatRates"); }
// The pages are looked up as plain QWidget, so the lookup succeeds whatever class a page has, as
// long as it derives from QWidget.
inline QWidget* tsGeneral(const QObject* w) { return Control<QWidget>(w, "tsGeneral"); }
inline QWidget* tsArticles(const QObject* w) { return Control<QWidget>(w, "tsArticles"); }
// A QTimer is found like any other child object, which gives the caller the timer object itself
// rather than a widget.
inline QTimer* tmrOpenBranchOffice(const QObject* w) { return Control<QTimer>(w, "tmrOpenBranchOffice"); }
inline QTimer* tmrPlans(const QObject* w) { return Control<QTimer>(w, "tmrPlans"); }
// Actions are QObjects too and are found by name like widgets; an action and a tool button are
// separate objects here, each with its own lookup.
inline QAction* actSetGeneralVatRates(const QObject* w) { return Control<QAction>(w, "actSetGeneralVatRates"); }
inline QAction* actSetArticlesVatRates(const QObject* w) { return Control<QAction>(w, "actSetArticlesVatRates"); }
inline QAction* actSelectArticle(const QObject* w) { return Control<QAction>(w, "actSelectArticle"); }
inline QAction* actUnselectArticle(const QObject* w) { return Control<QAction>(w, "actUnselectArticle"); }
inline QAction* actContractAvailableArticles(const QObject* w) { return Control<QAction>(w, "actContractAvailableArticles"); }
inline QAction* actExpandAvailableArticles(const QObject* w) { return Control<QAction>(w, "actExpandAvailableArticles"); }
inline QAction* actContractSelectedArticles(const QObject* w) { return Control<QAction>(w, "actContractSelectedArticles"); }
inline QAction* actExpandSelectedArticles(const QObject* w) { return Control<QAction>(w, "actExpandSelectedArticles"); }
inline QAction* actContractFocusedArticles(const QObject* w) { return Control<QAction>(w, "actContractFocusedArticles"); }
inline QAction* actExpandFocusedArticles(const QObject* w) { return Control<QAction>(w, "actExpandFocusedArticles"); }
inline QAction* actClose(const QObject* w) { return Control<QAction>(w, "actClose"); }
inline QAction* actFindArticle(const QObject* w) { return Control<QAction>(w, "actFindArticle"); }
inline QAction* actUndoGeneralVatRates(const QObject* w) { return Control<QAction>(w, "actUndoGeneralVatRates"); }
inline QAction* actUndoArticlesVatRates(const QObject* w) { return Control<QAction>(w, "actUndoArticlesVatRates"); }
inline QAction* actPlanGeneralVatRates(const QObject* w) { return Control<QAction>(w, "actPlanGeneralVatRates"); }
inline QAction* actPlanArticlesVatRates(const QObject* w) { return Control<QAction>(w, "actPlanArticlesVatRates"); }
inline QAction* actRunPlan(const QObject* w) { return Control<QAction>(w, "actRunPlan"); }
inline QAction* actDeletePlan(const QObject* w) { return Control<QAction>(w, "actDeletePlan"); }
inline QAction* actReportGeneral(const QObject* w) { return Control<QAction>(w, "actReportGeneral"); }
inline QAction* actReportArticles(const QObject* w) { return Control<QAction>(w, "actReportArticles"); }
inline QAction* actSelectByRate(const QObject* w) { return Control<QAction>(w, "actSelectByRate"); }
inline QAction* actAllBranches(const QObject* w) { return Control<QAction>(w, "actAllBranches"); }
// The buttons' names do not all mirror the actions' names (btnUndoArticleVatRates against
// actUndoArticlesVatRates), so each helper carries its name exactly as written.
inline QToolButton* btnClose(const QObject* w) { return Control<QToolButton>(w, "btnClose"); }
inline QToolButton* btnUndoGeneralVatRates(const QObject* w) { return Control<QToolButton>(w, "btnUndoGeneralVatRates"); }
inline QToolButton* btnUndoArticleVatRates(const QObject* w) { return Control<QToolButton>(w, "btnUndoArticleVatRates"); }
inline QToolButton* btnPlanGeneralVatRates(const QObject* w) { return Control<QToolButton>(w, "btnPlanGeneralVatRates"); }
inline QToolButton* btnPlanArticleVatRates(const QObject* w) { return Control<QToolButton>(w, "btnPlanArticleVatRates"); }
inline QToolButton* btnDeletePlan(const QObject* w) { return Control<QToolButton>(w, "btnDeletePlan"); }
inline QToolButton* btnRunPlan(const QObject* w) { return Control<QToolButton>(w, "btnRunPlan"); }
inline QToolButton* btnReportGeneral(const QObject* w) { return Control<QToolButton>(w, "btnReportGeneral"); }
inline QToolButton* btnReportArticles(const QObject* w) { return Control<QToolButton>(w, "btnReportArticles"); }
inline QToolButton* btnSetGeneralVatRates(const QObject* w) { return Control<QToolButton>(w, "btnSetGeneralVatRates"); }
inline QToolButton* btnContractAvailableArticles(const QObject* w) { return Control<QToolButton>(w, "btnContractAvailableArticles"); }
inline QToolButton* btnExpandAvailableArticles(const QObject* w) { return Control<QToolButton>(w, "btnExpandAvailableArticles"); }
inline QToolButton* btnSelectArticle(const QObject* w) { return Control<QToolButton>(w, "btnSelectArticle"); }
inline QToolButton* btnUnselectArticle(const QObject* w) { return Control<QToolButton>(w, "btnUnselectArticle"); }
inline QToolButton* btnContractSelectedArticles(const QObject* w) { return Control<QToolButton>(w, "btnContractSelectedArticles"); }
inline QToolButton* btnExpandSelectedArticles(const QObject* w) { return Control<QToolButton>(w, "btnExpandSelectedArticles"); }
inline QToolButton* btnSetArticleVatRates(const QObject* w) { return Control<QToolButton>(w, "btnSetArticleVatRates"); }
inline QToolButton* btnSelectByRate(const QObject* w) { return Control<QToolButton>(w, "btnSelectByRate"); }
inline QToolButton* btnAllBranches(const QObject* w) { return Control<QToolButton>(w, "btnAllBranches"); }
inline QToolButton* btnPlans(const QObject* w) { return Control<QToolButton>(w, "btnPlans"); }
inline QAction* actPlans(const QObject* w) { return Control<QAction>(w, "actPlans"); }
inline QLabel* lblPlan(const QObject* w) { return Control<QLabel>(w, "lblPlan"); }
inline QLabel* lblHinweis(const QObject* w) { return Control<QLabel>(w, "lblHinweis"); }
inline QLabel* LabelArtikelMwstSatziH(const QObject* w) { return Control<QLabel>(w, "LabelArtikelMwstSatziH"); }
inline QLabel* LabelArtikelMwstSatzaH(const QObject* w) { return Control<QLabel>(w, "LabelArtikelMwstSatzaH"); }
inline QLabel* lblFiliale(const QObject* w) { return Control<QLabel>(w, "lblFiliale"); }
// Group boxes are looked up as QGroupBox; a group box with this name but another class would give
// null.
inline QGroupBox* grpVatRates(const QObject* w) { return Control<QGroupBox>(w, "grpVatRates"); }
inline QGroupBox* grpVorhandeneArtikel(const QObject* w) { return Control<QGroupBox>(w, "grpVorhandeneArtikel"); }
inline QGroupBox* grpAusgewaehlteArtikel(const QObject* w) { return Control<QGroupBox>(w, "grpAusgewaehlteArtikel"); }
// Controls of the project's own widget classes. Each class's header is included above, so the type
// is complete for findChild's cast.
inline widgets::TNumericKeyboard* keybNumeric(const QObject* w) { return Control<widgets::TNumericKeyboard>(w, "keybNumeric"); }
// Both grids share the class TArticleGrid, so only the object name tells them apart; swapping the
// two names would return the other grid without any error.
inline widgets::TArticleGrid* grdVorhandeneArtikel(const QObject* w) { return Control<widgets::TArticleGrid>(w, "grdVorhandeneArtikel"); }
inline widgets::TArticleGrid* grdAusgewArtikel(const QObject* w) { return Control<widgets::TArticleGrid>(w, "grdAusgewArtikel"); }
// Same case as the grids: two TSearchField controls that differ only by name.
inline widgets::TSearchField* edtSearchAvailable(const QObject* w) { return Control<widgets::TSearchField>(w, "edtSearchAvailable"); }
inline widgets::TSearchField* edtSearchSelected(const QObject* w) { return Control<widgets::TSearchField>(w, "edtSearchSelected"); }
// The two lookup combo boxes share TDBLookupComboBox, so again only the name decides which one is
// returned.
inline widgets::TDBLookupComboBox* DBAuswahlArtikelMwstSatziH(const QObject* w) { return Control<widgets::TDBLookupComboBox>(w, "DBAuswahlArtikelMwstSatziH"); }
inline widgets::TDBLookupComboBox* DBAuswahlArtikelMwstSatzaH(const QObject* w) { return Control<widgets::TDBLookupComboBox>(w, "DBAuswahlArtikelMwstSatzaH"); }
// Looked up as a plain QComboBox, so a control of any QComboBox subclass with this name is found
// too.
inline QComboBox* cbxFiliale(const QObject* w) { return Control<QComboBox>(w, "cbxFiliale"); }

} // namespace testsupport
