// The articles page's controls and their actions; what they do is in ArticlesPageWork.cpp.

#include "app/pages/ArticlesPage.h"

#include "app/pages/LimitedUntil.h"
#include "app/pages/PageHost.h"
#include "vat/SlotChoiceList.h"
#include "widgets/ActionButton.h"
#include "widgets/ArticleGrid.h"
#include "widgets/LookupComboBox.h"
#include "widgets/Resources.h"
#include "widgets/SearchField.h"
#include "win/Guarded.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

#include <tuple>

namespace app {

namespace {

// A focused button would swallow the keys meant for the lists and the lookup boxes; an
// action without a caption shows its picture alone.
QToolButton* SpeedButton(QWidget* parent, const char* name, QAction* action, const QRect& geometry,
                         const QString& accessibleName)
{
    QToolButton* button = widgets::ActionButton(parent, name, action, geometry, accessibleName);
    button->setToolButtonStyle(action->text().isEmpty() ? Qt::ToolButtonIconOnly
                                                        : Qt::ToolButtonTextBesideIcon);
    return button;
}

// Captions of two lines; a screen reader reads them as one.
const QString ContractCaption = QStringLiteral("alle\nEinklappen");
const QString ExpandCaption = QStringLiteral("alle\nAusklappen");

QString SpokenCaption(const QString& caption)
{
    return QString(caption).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// An action of the page that runs its handler inside the handler guard.
QAction* NewAction(TArticlesPage* page, const char* name, const QString& caption, const QString& icon,
                   const std::function<void()>& handler)
{
    auto* a = new QAction(caption, page);
    a->setObjectName(QString::fromLatin1(name));
    if (!icon.isEmpty())
        a->setIcon(widgets::LoadIcon(icon));
    QObject::connect(a, &QAction::triggered, page, [handler] { win::Guarded(handler); });
    return a;
}

} // namespace

TArticlesPage::TArticlesPage(TPageHost& host, QWidget* parent)
    : TVatPage(host, records::TPageKind::Articles,
               {"actSetArticlesVatRates", "actUndoArticlesVatRates", "actPlanArticlesVatRates", "actReportArticles",
                "actReturnArticles", "chkArticlesUntil", "edtArticlesUntil"},
               parent)
{
    setObjectName(QStringLiteral("tsArticles"));
    setAccessibleName(QStringLiteral("Artikel"));
    CreateRecordButtons();
}

void TArticlesPage::CreateRecordButtons()
{
    // The page has no room left beside "Ändern" inside its box: the three stand in the gap
    // between the two boxes, "Rückgängig" at the height of "Ändern", their captions in two
    // lines.
    auto button = [this](const char* name, QAction* action, const QRect& geometry, const QString& twoLines) {
        QToolButton* b = widgets::ActionButton(this, name, action, geometry, action->text());
        widgets::MakeNarrow(b, twoLines);
        return b;
    };
    btnReportArticles = button("btnReportArticles", m_report, QRect(536, 362, 62, 58), QStringLiteral("Bericht\n…"));
    btnPlanArticleVatRates =
        button("btnPlanArticleVatRates", m_plan, QRect(536, 425, 62, 74), QStringLiteral("Vor-\nmerken"));
    btnUndoArticleVatRates =
        button("btnUndoArticleVatRates", m_undo, QRect(536, 505, 62, 74), QStringLiteral("Rück-\ngängig"));
}

void TArticlesPage::Build()
{
    if (m_built)
        return;
    m_built = true;
    CreateArticleActions();
    CreateAvailableArticles();
    CreateSelectedArticles();
    CreateArticleSearch();
    CreateArticleButtons();
    CreateArticleShortcuts();
    QWidget::setTabOrder(grdVorhandeneArtikel, edtSearchAvailable);
    QWidget::setTabOrder(edtSearchAvailable, DBAuswahlArtikelMwstSatziH);
    QWidget::setTabOrder(DBAuswahlArtikelMwstSatziH, DBAuswahlArtikelMwstSatzaH);
    QWidget::setTabOrder(DBAuswahlArtikelMwstSatzaH, grdAusgewArtikel);
    QWidget::setTabOrder(grdAusgewArtikel, edtSearchSelected);
    // Controls made on a page already shown stay hidden until they are shown themselves.
    if (isVisible())
        for (QWidget* control : {static_cast<QWidget*>(grpVorhandeneArtikel),
                                 static_cast<QWidget*>(grpAusgewaehlteArtikel),
                                 static_cast<QWidget*>(btnSelectArticle), static_cast<QWidget*>(btnUnselectArticle)})
            control->show();
    BindArticleLookups();
    Q_EMIT ControlsMade();
}

QList<QWidget*> TArticlesPage::TabRound() const
{
    if (!m_built)
        return {};
    return {grdVorhandeneArtikel, edtSearchAvailable, DBAuswahlArtikelMwstSatziH, DBAuswahlArtikelMwstSatzaH,
            grdAusgewArtikel,     edtSearchSelected,  static_cast<QWidget*>(m_until->Box()),
            static_cast<QWidget*>(m_until->Edit())};
}

void TArticlesPage::CreateArticleActions()
{
    actSelectArticle = NewAction(this, "actSelectArticle", {}, QStringLiteral("arrow_right"),
                                 [this] { actSelectArticleExecute(); });
    actUnselectArticle = NewAction(this, "actUnselectArticle", {}, QStringLiteral("arrow_left"),
                                   [this] { actUnselectArticleExecute(); });
    actContractAvailableArticles = NewAction(this, "actContractAvailableArticles", ContractCaption,
                                             QStringLiteral("docs_minus"),
                                             [this] { grdVorhandeneArtikel->ContractAllGroups(); });
    actExpandAvailableArticles = NewAction(this, "actExpandAvailableArticles", ExpandCaption,
                                           QStringLiteral("docs_plus"),
                                           [this] { grdVorhandeneArtikel->ExpandAllGroups(); });
    actContractSelectedArticles = NewAction(this, "actContractSelectedArticles", ContractCaption,
                                            QStringLiteral("docs_minus"),
                                            [this] { grdAusgewArtikel->ContractAllGroups(); });
    actExpandSelectedArticles = NewAction(this, "actExpandSelectedArticles", ExpandCaption,
                                          QStringLiteral("docs_plus"), [this] { grdAusgewArtikel->ExpandAllGroups(); });
    for (QAction* a : {actContractAvailableArticles, actExpandAvailableArticles, actContractSelectedArticles,
                       actExpandSelectedArticles})
        a->setEnabled(false);
}

// The list of every article, with its contract and expand buttons, and the buttons that
// move articles between the two lists.
void TArticlesPage::CreateAvailableArticles()
{
    grpVorhandeneArtikel = new QGroupBox(QStringLiteral("vorhandene Artikel"), this);
    grpVorhandeneArtikel->setObjectName(QStringLiteral("grpVorhandeneArtikel"));
    grpVorhandeneArtikel->setGeometry(10, 5, 523, 576);
    grpVorhandeneArtikel->setAccessibleName(grpVorhandeneArtikel->title());
    grdVorhandeneArtikel =
        new widgets::TArticleGrid(widgets::TArticleGrid::Layout::WithRates, grpVorhandeneArtikel);
    grdVorhandeneArtikel->setObjectName(QStringLiteral("grdVorhandeneArtikel"));
    grdVorhandeneArtikel->setGeometry(10, 25, 501, 486);
    grdVorhandeneArtikel->setAccessibleName(grpVorhandeneArtikel->title());
    grdVorhandeneArtikel->setEnabled(false);
    btnContractAvailableArticles =
        SpeedButton(grpVorhandeneArtikel, "btnContractAvailableArticles", actContractAvailableArticles,
                    QRect(10, 525, 110, 41), SpokenCaption(ContractCaption));
    btnExpandAvailableArticles =
        SpeedButton(grpVorhandeneArtikel, "btnExpandAvailableArticles", actExpandAvailableArticles,
                    QRect(130, 525, 110, 41), SpokenCaption(ExpandCaption));

    btnSelectArticle =
        SpeedButton(this, "btnSelectArticle", actSelectArticle, QRect(549, 165, 41, 41), QStringLiteral("Auswählen"));
    btnUnselectArticle = SpeedButton(this, "btnUnselectArticle", actUnselectArticle, QRect(549, 315, 41, 41),
                                     QStringLiteral("Abwählen"));
}

// The chosen articles with the lookup boxes of the pair they are to get.
void TArticlesPage::CreateSelectedArticles()
{
    grpAusgewaehlteArtikel = new QGroupBox(QStringLiteral("ausgewählte Artikel"), this);
    grpAusgewaehlteArtikel->setObjectName(QStringLiteral("grpAusgewaehlteArtikel"));
    grpAusgewaehlteArtikel->setGeometry(601, 5, 375, 578);
    grpAusgewaehlteArtikel->setAccessibleName(grpAusgewaehlteArtikel->title());
    auto lookup = [this](const char* labelName, const QString& caption, int labelLeft, int labelWidth,
                         const char* boxName, int boxLeft) {
        auto* label = new QLabel(caption, grpAusgewaehlteArtikel);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setGeometry(labelLeft, 27, labelWidth, 26);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setAccessibleName(caption);
        auto* box = new widgets::TDBLookupComboBox(grpAusgewaehlteArtikel);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setGeometry(boxLeft, 27, 90, 26);
        box->setAccessibleName(caption);
        label->setBuddy(box);
        return std::pair{label, box};
    };
    std::tie(LabelArtikelMwstSatziH, DBAuswahlArtikelMwstSatziH) =
        lookup("LabelArtikelMwstSatziH", QStringLiteral("im Haus:"), 0, 71, "DBAuswahlArtikelMwstSatziH", 77);
    std::tie(LabelArtikelMwstSatzaH, DBAuswahlArtikelMwstSatzaH) = lookup(
        "LabelArtikelMwstSatzaH", QStringLiteral("außer Haus:"), 174, 90, "DBAuswahlArtikelMwstSatzaH", 270);

    grdAusgewArtikel = new widgets::TArticleGrid(widgets::TArticleGrid::Layout::NameOnly, grpAusgewaehlteArtikel);
    grdAusgewArtikel->setObjectName(QStringLiteral("grdAusgewArtikel"));
    // Below it, "Befristet bis:" for the save and "Rückkehr vormerken …" for the last one.
    grdAusgewArtikel->setGeometry(10, 65, 351, 406);
    grdAusgewArtikel->setAccessibleName(grpAusgewaehlteArtikel->title());
    grdAusgewArtikel->setEnabled(false);
    btnContractSelectedArticles =
        SpeedButton(grpAusgewaehlteArtikel, "btnContractSelectedArticles", actContractSelectedArticles,
                    QRect(10, 525, 110, 41), SpokenCaption(ContractCaption));
    btnExpandSelectedArticles =
        SpeedButton(grpAusgewaehlteArtikel, "btnExpandSelectedArticles", actExpandSelectedArticles,
                    QRect(130, 525, 110, 41), SpokenCaption(ExpandCaption));
}

void TArticlesPage::CreateArticleSearch()
{
    // Finding an article among a chain's: each list filters on what is typed into the field
    // on its box's title line, right-aligned with the list, where no other control stands.
    auto search = [](QGroupBox* box, widgets::TArticleGrid* grid, const char* name) {
        auto* field = new widgets::TSearchField(box);
        field->setObjectName(QString::fromLatin1(name));
        const int width = 200;
        field->setGeometry(grid->geometry().right() + 1 - width, 0, width, 24);
        field->setEnabled(false);
        QObject::connect(field, &widgets::TSearchField::SearchTextChanged, grid,
                         [grid](const QString& text) { win::Guarded([&] { grid->SetFilterText(text); }); });
        return field;
    };
    edtSearchAvailable = search(grpVorhandeneArtikel, grdVorhandeneArtikel, "edtSearchAvailable");
    edtSearchSelected = search(grpAusgewaehlteArtikel, grdAusgewArtikel, "edtSearchSelected");
}

// The four contract and expand buttons and "Ändern", after the search fields.
void TArticlesPage::CreateArticleButtons()
{
    // Two lines of caption beside the picture: a smaller picture leaves the words whole.
    for (QToolButton* b : {btnContractAvailableArticles, btnExpandAvailableArticles, btnContractSelectedArticles,
                           btnExpandSelectedArticles})
        b->setIconSize(QSize(24, 24));
    btnSetArticleVatRates = SpeedButton(grpAusgewaehlteArtikel, "btnSetArticleVatRates", m_save,
                                        QRect(248, 525, 110, 41), QStringLiteral("Ändern"));
    // In the box's coordinates, on the page: the page's own control.
    const QPoint box = grpAusgewaehlteArtikel->pos();
    CreateEnd();
    // The box and its minute whole ("01.01.2027 00:00"); the button beside them in two lines
    // of words alone, as there is no room left for its picture.
    m_until->setGeometry(QRect(box + QPoint(10, 483), QSize(m_until->sizeHint().width(), 28)));
    m_until->raise();
    const int left = m_until->geometry().right() + 4 - box.x();
    btnReturnArticles = widgets::ActionButton(this, "btnReturnArticles", m_returnLater,
                                              QRect(box + QPoint(left, 477), QSize(364 - left, 40)),
                                              m_returnLater->text());
    widgets::MakeNarrow(btnReturnArticles, QStringLiteral("Rückkehr\nvormerken …"));
    btnReturnArticles->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void TArticlesPage::CreateArticleShortcuts()
{
    // The keyboard reaches every button: each has a shortcut that works wherever the focus is
    // on this page, through the button's own action.
    GiveShortcut(actSelectArticle, {QKeySequence(Qt::CTRL | Qt::Key_Right)}, QStringLiteral("Strg+Rechts"), this,
                 QStringLiteral("Auswählen"));
    GiveShortcut(actUnselectArticle, {QKeySequence(Qt::CTRL | Qt::Key_Left)}, QStringLiteral("Strg+Links"), this,
                 QStringLiteral("Abwählen"));
    actContractFocusedArticles = NewAction(this, "actContractFocusedArticles", {}, {}, [this] {
        TriggerForFocusedList(actContractAvailableArticles, actContractSelectedArticles);
    });
    actExpandFocusedArticles = NewAction(this, "actExpandFocusedArticles", {}, {}, [this] {
        TriggerForFocusedList(actExpandAvailableArticles, actExpandSelectedArticles);
    });
    GiveShortcut(actContractFocusedArticles,
                 {QKeySequence(Qt::CTRL | Qt::Key_Minus),
                  QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus))},
                 QStringLiteral("Strg+Minus"), this, QStringLiteral("alle Einklappen"));
    GiveShortcut(actExpandFocusedArticles,
                 {QKeySequence(Qt::CTRL | Qt::Key_Plus),
                  QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))},
                 QStringLiteral("Strg+Plus"), this, QStringLiteral("alle Ausklappen"));
    for (QAction* a : {actContractAvailableArticles, actContractSelectedArticles})
        a->setToolTip(QStringLiteral("alle Einklappen (Strg+Minus in der Liste)"));
    for (QAction* a : {actExpandAvailableArticles, actExpandSelectedArticles})
        a->setToolTip(QStringLiteral("alle Ausklappen (Strg+Plus in der Liste)"));

    CreateRateSelect();

    actFindArticle = NewAction(this, "actFindArticle", {}, {}, [this] { FindArticle(); });
    GiveShortcut(actFindArticle, {QKeySequence(Qt::CTRL | Qt::Key_F)}, QStringLiteral("Strg+F"), this,
                 QStringLiteral("Suchen"));
    for (widgets::TSearchField* field : {edtSearchAvailable, edtSearchSelected})
        field->setToolTip(actFindArticle->toolTip());
}

void TArticlesPage::BindArticleLookups()
{
    vat::TNewVatRatesSource* choice = &m_articles.dsoNewVatRates;
    auto bind = [this, choice](widgets::TDBLookupComboBox* box, vat::TSlotSide field) {
        // "(unverändert)" first: that side keeps, per article, the slot it holds.
        box->SetListSource(new vat::TSlotChoiceList(&m_articles.dsoVatRares, QStringLiteral("(unverändert)"), box),
                           vat::TSlotChoiceList::KeyRole);
        auto show = [box, choice, field] {
            box->SetKeyValue(choice->HasRecord()
                                 ? std::optional<int>(vat::TSlotChoiceList::KeyOfSlot(choice->Value(field)))
                                 : std::nullopt);
        };
        connect(choice, &vat::TNewVatRatesSource::DataChanged, box, show);
        // Nothing else happens on a pick: the choice is read when saving.
        connect(box, &widgets::TDBLookupComboBox::KeyPicked, choice,
                [choice, field](int key) { choice->SetValue(field, vat::TSlotChoiceList::SlotOfKey(key)); });
        show();
    };
    bind(DBAuswahlArtikelMwstSatziH, vat::TSlotSide::InHouse);
    bind(DBAuswahlArtikelMwstSatzaH, vat::TSlotSide::OutOfHouse);
    // Both sides "(unverändert)" leave nothing to save.
    connect(choice, &vat::TNewVatRatesSource::DataChanged, this, [this] { m_save->setEnabled(CanSaveArticles()); });
}

} // namespace app
