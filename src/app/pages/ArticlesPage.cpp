#include "app/MainForm.h"
#include "app/pages/ArticlesModel.h"

#include "app/pages/BranchChoice.h"
#include "app/pages/ConnectedTillsText.h"
#include "app/pages/SaveDetails.h"
#include "data/MainData.h"
#include "vat/ProtocolText.h"
#include "vat/SlotChoiceList.h"
#include "widgets/ActionButton.h"
#include "widgets/ArticleGrid.h"
#include "widgets/LookupComboBox.h"
#include "widgets/Resources.h"
#include "widgets/SaveProgress.h"
#include "widgets/SearchField.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <functional>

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

} // namespace

QWidget* TMainFrm::ArticlesPage()
{
    if (!m_articlesPageBuilt) {
        m_articlesPageBuilt = true;
        CreateArticlesPage();
        // Controls made on a page already shown stay hidden until they are shown themselves.
        if (tsArticles->isVisible())
            for (QWidget* control :
                 {static_cast<QWidget*>(grpVorhandeneArtikel), static_cast<QWidget*>(grpAusgewaehlteArtikel),
                  static_cast<QWidget*>(btnSelectArticle), static_cast<QWidget*>(btnUnselectArticle)})
                control->show();
        ChainTabOrder();
        BindArticleLookups();
    }
    return tsArticles;
}

namespace {

// An action of the page that runs its handler inside the handler guard.
QAction* NewAction(TMainFrm* frm, const char* name, const QString& caption, const QString& icon,
                   void (TMainFrm::*handler)())
{
    auto* a = new QAction(caption, frm);
    a->setObjectName(QString::fromLatin1(name));
    if (!icon.isEmpty())
        a->setIcon(widgets::LoadIcon(icon));
    QObject::connect(a, &QAction::triggered, frm,
                     [frm, handler] { win::Guarded([frm, handler] { (frm->*handler)(); }); });
    return a;
}

} // namespace

void TMainFrm::CreateArticlesPage()
{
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
}

void TMainFrm::CreateArticleActions()
{
    actSelectArticle = NewAction(this, "actSelectArticle", {}, QStringLiteral("arrow_right"),
                                 &TMainFrm::actSelectArticleExecute);
    actUnselectArticle = NewAction(this, "actUnselectArticle", {}, QStringLiteral("arrow_left"),
                                   &TMainFrm::actUnselectArticleExecute);
    actContractAvailableArticles =
        NewAction(this, "actContractAvailableArticles", ContractCaption, QStringLiteral("docs_minus"),
                  &TMainFrm::actContractAvailableArticlesExecute);
    actExpandAvailableArticles =
        NewAction(this, "actExpandAvailableArticles", ExpandCaption, QStringLiteral("docs_plus"),
                  &TMainFrm::actExpandAvailableArticlesExecute);
    actContractSelectedArticles =
        NewAction(this, "actContractSelectedArticles", ContractCaption, QStringLiteral("docs_minus"),
                  &TMainFrm::actContractSelectedArticlesExecute);
    actExpandSelectedArticles =
        NewAction(this, "actExpandSelectedArticles", ExpandCaption, QStringLiteral("docs_plus"),
                  &TMainFrm::actExpandSelectedArticlesExecute);
    connect(actSetArticlesVatRates, &QAction::triggered, this,
            [this] { win::Guarded([this] { actSetArticlesVatRatesExecute(); }); });
    for (QAction* a : {actContractAvailableArticles, actExpandAvailableArticles, actContractSelectedArticles,
                       actExpandSelectedArticles})
        a->setEnabled(false);
}

// The list of every article, with its contract and expand buttons, and the buttons that
// move articles between the two lists.
void TMainFrm::CreateAvailableArticles()
{
    grpVorhandeneArtikel = new QGroupBox(QStringLiteral("vorhandene Artikel"), tsArticles);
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

    btnSelectArticle = SpeedButton(tsArticles, "btnSelectArticle", actSelectArticle, QRect(549, 165, 41, 41),
                                   QStringLiteral("Auswählen"));
    btnUnselectArticle = SpeedButton(tsArticles, "btnUnselectArticle", actUnselectArticle,
                                     QRect(549, 315, 41, 41), QStringLiteral("Abwählen"));
}

// The chosen articles with the lookup boxes of the pair they are to get.
void TMainFrm::CreateSelectedArticles()
{
    grpAusgewaehlteArtikel = new QGroupBox(QStringLiteral("ausgewählte Artikel"), tsArticles);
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

    grdAusgewArtikel =
        new widgets::TArticleGrid(widgets::TArticleGrid::Layout::NameOnly, grpAusgewaehlteArtikel);
    grdAusgewArtikel->setObjectName(QStringLiteral("grdAusgewArtikel"));
    grdAusgewArtikel->setGeometry(10, 65, 351, 446);
    grdAusgewArtikel->setAccessibleName(grpAusgewaehlteArtikel->title());
    grdAusgewArtikel->setEnabled(false);
    btnContractSelectedArticles =
        SpeedButton(grpAusgewaehlteArtikel, "btnContractSelectedArticles", actContractSelectedArticles,
                    QRect(10, 525, 110, 41), SpokenCaption(ContractCaption));
    btnExpandSelectedArticles =
        SpeedButton(grpAusgewaehlteArtikel, "btnExpandSelectedArticles", actExpandSelectedArticles,
                    QRect(130, 525, 110, 41), SpokenCaption(ExpandCaption));
}

void TMainFrm::CreateArticleSearch()
{
    // Finding an article among a chain's: each list filters on what is typed into the field
    // on its box's title line, right-aligned with the list, where no other control stands.
    auto search = [this](QGroupBox* box, widgets::TArticleGrid* grid, const char* name) {
        auto* field = new widgets::TSearchField(box);
        field->setObjectName(QString::fromLatin1(name));
        const int width = 200;
        field->setGeometry(grid->geometry().right() + 1 - width, 0, width, 24);
        field->setEnabled(false);
        connect(field, &widgets::TSearchField::SearchTextChanged, grid,
                [grid](const QString& text) { win::Guarded([&] { grid->SetFilterText(text); }); });
        return field;
    };
    edtSearchAvailable = search(grpVorhandeneArtikel, grdVorhandeneArtikel, "edtSearchAvailable");
    edtSearchSelected = search(grpAusgewaehlteArtikel, grdAusgewArtikel, "edtSearchSelected");
}

// The four contract and expand buttons and "Ändern", after the search fields.
void TMainFrm::CreateArticleButtons()
{
    // Two lines of caption beside the picture: a smaller picture leaves the words whole.
    for (QToolButton* b : {btnContractAvailableArticles, btnExpandAvailableArticles,
                           btnContractSelectedArticles, btnExpandSelectedArticles})
        b->setIconSize(QSize(24, 24));
    btnSetArticleVatRates =
        SpeedButton(grpAusgewaehlteArtikel, "btnSetArticleVatRates", actSetArticlesVatRates,
                    QRect(248, 525, 110, 41), QStringLiteral("Ändern"));
}

void TMainFrm::CreateArticleShortcuts()
{
    // The keyboard reaches every button: each has a shortcut that works wherever the focus is
    // on this page, through the button's own action.
    GiveShortcut(actSelectArticle, {QKeySequence(Qt::CTRL | Qt::Key_Right)}, QStringLiteral("Strg+Rechts"),
                 tsArticles, QStringLiteral("Auswählen"));
    GiveShortcut(actUnselectArticle, {QKeySequence(Qt::CTRL | Qt::Key_Left)}, QStringLiteral("Strg+Links"),
                 tsArticles, QStringLiteral("Abwählen"));
    GiveShortcut(actSetArticlesVatRates, {QKeySequence(Qt::CTRL | Qt::Key_S)}, QStringLiteral("Strg+S"),
                 tsArticles, QStringLiteral("Ändern"));
    actContractFocusedArticles =
        NewAction(this, "actContractFocusedArticles", {}, {}, &TMainFrm::ContractFocusedArticles);
    actExpandFocusedArticles =
        NewAction(this, "actExpandFocusedArticles", {}, {}, &TMainFrm::ExpandFocusedArticles);
    GiveShortcut(actContractFocusedArticles,
                 {QKeySequence(Qt::CTRL | Qt::Key_Minus),
                  QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus))},
                 QStringLiteral("Strg+Minus"), tsArticles, QStringLiteral("alle Einklappen"));
    GiveShortcut(actExpandFocusedArticles,
                 {QKeySequence(Qt::CTRL | Qt::Key_Plus),
                  QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))},
                 QStringLiteral("Strg+Plus"), tsArticles, QStringLiteral("alle Ausklappen"));
    for (QAction* a : {actContractAvailableArticles, actContractSelectedArticles})
        a->setToolTip(QStringLiteral("alle Einklappen (Strg+Minus in der Liste)"));
    for (QAction* a : {actExpandAvailableArticles, actExpandSelectedArticles})
        a->setToolTip(QStringLiteral("alle Ausklappen (Strg+Plus in der Liste)"));

    CreateRateSelect();

    actFindArticle = NewAction(this, "actFindArticle", {}, {}, &TMainFrm::FindArticle);
    GiveShortcut(actFindArticle, {QKeySequence(Qt::CTRL | Qt::Key_F)}, QStringLiteral("Strg+F"), tsArticles,
                 QStringLiteral("Suchen"));
    for (widgets::TSearchField* field : {edtSearchAvailable, edtSearchSelected})
        field->setToolTip(actFindArticle->toolTip());
}

void TMainFrm::BindArticleLookups()
{
    vat::TNewVatRatesSource* choice = &m_articles->dsoNewVatRates;
    auto bind = [this, choice](widgets::TDBLookupComboBox* box, vat::TSlotSide field) {
        // "(unverändert)" first: that side keeps, per article, the slot it holds.
        box->SetListSource(new vat::TSlotChoiceList(&m_articles->dsoVatRares, QStringLiteral("(unverändert)"), box),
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
    connect(choice, &vat::TNewVatRatesSource::DataChanged, this, [this] {
        if (actSetArticlesVatRates)
            actSetArticlesVatRates->setEnabled(CanSaveArticles());
    });
}

bool TMainFrm::CanSaveArticles() const
{
    return m_articles->vdseArticles.SelectedCount() > 0 && m_articles->dsoNewVatRates.ChangesAny();
}

void TMainFrm::FillArticleGrids()
{
    vat::TArticlesTable& articles = m_articles->vdseArticles;
    const QHash<std::int32_t, QString>& longNames = m_articles->LongArticleNames();
    const QHash<QString, QString>& longGroups = m_articles->LongGroupNames();
    // Five slots give at most a handful of rate texts: each is made once and shared.
    QHash<double, QString> rateTexts;
    auto rateText = [&rateTexts](double rate) {
        auto it = rateTexts.constFind(rate);
        if (it == rateTexts.constEnd())
            it = rateTexts.insert(rate, vat::FormatRatePercent(rate));
        return *it;
    };
    // Fills one list from the articles with that mark; whatever happens, the table's filter
    // is off again afterwards. True when the list holds an article.
    auto fill = [&](widgets::TArticleGrid* grid, widgets::TSearchField* field, std::int16_t mark,
                    bool withRates) {
        articles.SetFilter(mark);
        struct FilterOff
        {
            vat::TArticlesTable& t;
            ~FilterOff() { t.ClearFilter(); }
        } off{articles};
        std::vector<widgets::TArticleGridRow> rows;
        rows.reserve(articles.RecordCount());
        for (const vat::TArticleRow& r : articles.Rows()) {
            if (!articles.Passes(r))
                continue;
            widgets::TArticleGridRow row;
            row.warengruppe = r.warengruppe;
            row.artikelbezeichnung = r.artikelbezeichnung;
            row.artikelid = r.artikelid;
            // Only a name of the full width can have been cut.
            if (r.artikelbezeichnung.size() == vat::TArticlesTable::TextWidth)
                row.wholeName = longNames.value(r.artikelid);
            if (r.warengruppe.size() == vat::TArticlesTable::TextWidth)
                row.wholeGroupName = longGroups.value(r.warengruppe);
            if (withRates) {
                row.rateInHouse = rateText(r.mwstsatzih);
                row.rateOutOfHouse = rateText(r.mwstsatzah);
            }
            rows.push_back(std::move(row));
        }
        const bool any = !rows.empty();
        grid->Fill(std::move(rows));
        grid->setEnabled(any);
        // A filter in force keeps its field usable, so that it can be cleared even when
        // nothing is left in the list.
        field->setEnabled(any || !field->text().isEmpty());
        return any;
    };

    const bool available = fill(grdVorhandeneArtikel, edtSearchAvailable, 0, true);
    actContractAvailableArticles->setEnabled(available);
    actExpandAvailableArticles->setEnabled(available);
    actSelectByRate->setEnabled(available);

    const bool selected = fill(grdAusgewArtikel, edtSearchSelected, 1, false);
    actContractSelectedArticles->setEnabled(selected);
    actExpandSelectedArticles->setEnabled(selected);
    actSetArticlesVatRates->setEnabled(selected && CanSaveArticles());
    UpdateUndoActions();
    // "für alle Filialen" below the new slots, the selected list moved down for it: a selection
    // by rate only, since it is found anew in each branch.
    if (TBranchChoice* choice = ShowBranchChoice(grpAusgewaehlteArtikel,
                                                 ConfiguredBranches(MainDM->Process()), m_branchOffice,
                                                 QRect(10, 58, 351, 0))) {
        choice->KeepAbove(grdAusgewArtikel);
        choice->SetNotOffered(ArticlesNotOffered(selected, m_articles->vdseArticles.SelectionRule().has_value()));
    }
    const QString listNotice = m_articles->TakeArticleListNotice();
    if (!listNotice.isEmpty())
        win::MessageDlg(listNotice, win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
}

// What the user sees ticked is what moves: while a search is on, the ticked articles it
// shows; the ticks it hides stay, in both lists.
void TMainFrm::actSelectArticleExecute()
{
    const std::vector<std::int32_t> keepAvailable = grdVorhandeneArtikel->HiddenCheckedArticleIds();
    const std::vector<std::int32_t> keepSelected = grdAusgewArtikel->HiddenCheckedArticleIds();
    for (const std::int32_t id : grdVorhandeneArtikel->ShownCheckedArticleIds())
        m_articles->SelectArticle(id);
    FillArticleGrids();
    grdVorhandeneArtikel->CheckArticles(keepAvailable);
    grdAusgewArtikel->CheckArticles(keepSelected);
}

void TMainFrm::actUnselectArticleExecute()
{
    const std::vector<std::int32_t> keepAvailable = grdVorhandeneArtikel->HiddenCheckedArticleIds();
    const std::vector<std::int32_t> keepSelected = grdAusgewArtikel->HiddenCheckedArticleIds();
    for (const std::int32_t id : grdAusgewArtikel->ShownCheckedArticleIds())
        m_articles->UnselectArticle(id);
    FillArticleGrids();
    grdVorhandeneArtikel->CheckArticles(keepAvailable);
    grdAusgewArtikel->CheckArticles(keepSelected);
}

void TMainFrm::actSetArticlesVatRatesExecute()
{
    SaveArticleChanges();
}

void TMainFrm::FindArticle()
{
    // The field of the list the user is in; the available articles' otherwise.
    widgets::TSearchField* field = grpAusgewaehlteArtikel->isAncestorOf(QApplication::focusWidget())
                                       ? edtSearchSelected
                                       : edtSearchAvailable;
    if (!field->isEnabled())
        return;
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void TMainFrm::ContractFocusedArticles()
{
    TriggerForFocusedList(actContractAvailableArticles, actContractSelectedArticles);
}

void TMainFrm::ExpandFocusedArticles()
{
    TriggerForFocusedList(actExpandAvailableArticles, actExpandSelectedArticles);
}

void TMainFrm::TriggerForFocusedList(QAction* available, QAction* selected)
{
    const QWidget* focus = QApplication::focusWidget();
    QAction* target = grpVorhandeneArtikel->isAncestorOf(focus)     ? available
                      : grpAusgewaehlteArtikel->isAncestorOf(focus) ? selected
                                                                    : nullptr;
    // Through the button's action, so that a list without articles does nothing here either.
    if (target && target->isEnabled())
        target->trigger();
}

void TMainFrm::actContractAvailableArticlesExecute()
{
    grdVorhandeneArtikel->ContractAllGroups();
}

void TMainFrm::actExpandAvailableArticlesExecute()
{
    grdVorhandeneArtikel->ExpandAllGroups();
}

void TMainFrm::actContractSelectedArticlesExecute()
{
    grdAusgewArtikel->ContractAllGroups();
}

void TMainFrm::actExpandSelectedArticlesExecute()
{
    grdAusgewArtikel->ExpandAllGroups();
}

void TMainFrm::TellReloadFailure(const data::TDbFailure& failure)
{
    const QString text =
        QStringLiteral("Die Artikelliste konnte nach dem Speichern nicht neu gelesen werden.");
    if (!failure.connectionLost) {
        win::MessageDlg(text, win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok,
                        failure.Explanation());
        return;
    }
    // The articles left are kept in memory and come back selected with the list.
    if (win::MessageDlg(
            text + QStringLiteral("\r\nSoll die Verbindung zur Datenbank jetzt neu aufgebaut werden?"),
            win::MsgKind::Confirmation, win::MsgButtons::YesNo, win::MsgResult::Yes,
            failure.Explanation()) != win::MsgResult::Yes)
        return;
    try {
        WhileBusy([this] { m_articles->LoadArticles(*MainDM, KeepPainted); });
    } catch (const std::exception& e) {
        win::MessageDlg(
            QStringLiteral("Die Verbindung zur Datenbank konnte nicht wieder hergestellt werden."),
            win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok,
            data::TDbFailure::From(e).Explanation());
    }
}

bool TMainFrm::SaveArticleChanges()
{
    const std::vector<vat::TArticleChangePreview> preview = m_articles->PreviewArticleChanges(MainDM->VatRates);
    // Nothing to write is said as such; a question whether to save nothing is no question.
    if (std::all_of(preview.begin(), preview.end(), [](const auto& p) { return p.unchanged; })) {
        win::MessageDlg(preview.empty()
                            ? QStringLiteral("Es gibt nichts zu speichern: es sind keine Artikel ausgewählt.")
                            : QStringLiteral("Es gibt nichts zu speichern: die ausgewählten Artikel haben "
                                             "die gewählten Mwst Sätze schon."),
                        win::MsgKind::Information, win::MsgButtons::Ok, win::MsgResult::Ok,
                        ArticleChangeDetails(preview));
        return true;
    }
    const std::optional<vat::TRateRule> rule = m_articles->vdseArticles.SelectionRule();
    const QStringList others = rule ? ChosenOtherBranches(grpAusgewaehlteArtikel) : QStringList();
    WarnIfJournalUnwritable();
    const data::TConnectedTills tills = ReadConnectedTills(*MainDM);
    const TTillsQuestion question =
        WithConnectedTills(QStringLiteral("Sollen die Änderungen gespeichert werden?"),
                           ArticleChangeDetails(preview) + OtherBranchesNote(others, true), tills);
    if (win::MessageDlg(question.text, win::MsgKind::Confirmation, win::MsgButtons::YesNo, win::MsgResult::Yes,
                        question.details) != win::MsgResult::Yes)
        return true;

    // What the boxes show is what the user chose; the save refuses anything else. A side
    // shown "(unverändert)" has no slot: the save leaves it as each row holds it.
    std::optional<vat::TNewSlots> shown;
    if (const auto ih = DBAuswahlArtikelMwstSatziH->KeyValue(), ah = DBAuswahlArtikelMwstSatzaH->KeyValue();
        ih && ah)
        shown = vat::TNewSlots{vat::TSlotChoiceList::SlotOfKey(*ih), vat::TSlotChoiceList::SlotOfKey(*ah)};
    data::TArticleSaveResult result;
    bool cancelled = false;
    {
        widgets::TSaveProgress progress(QStringLiteral("Artikel werden gespeichert"), this);
        struct Working
        {
            int& count;
            ~Working() { --count; }
        } working{++m_working};
        // The list is read again at the end of the save: the display stays painted meanwhile.
        result = m_articles->SaveArticles(
            *MainDM, shown,
            [&progress](const data::TArticleSaveProgress& p) {
                return progress.Step({static_cast<qint64>(p.done), static_cast<qint64>(p.total),
                                      static_cast<qint64>(p.written), static_cast<qint64>(p.failed)});
            },
            KeepPainted);
        cancelled = progress.CancelRequested();
        if (!result.journalFailure.isEmpty())
            m_journalFailure = result.journalFailure;
    }
    const bool saved = result.Saved();
    if (!saved)
        ShowOutcome(ArticleSaveOutcome(result, cancelled));
    if (!result.reloadFailure.message.isEmpty())
        TellReloadFailure(result.reloadFailure);
    if (result.written > 0)
        TellTillsToRestart(*MainDM, tills);
    if (saved && shown && !others.isEmpty())
        ChangeInOtherBranches(this, MainDM->Process(), {{}, {}, rule, *shown, std::nullopt}, others,
                              data::BranchResultOf(m_branchOffice, result));
    // Also after a failure: the articles that were written now show their new rates, and
    // the ones that were not stay in the selection.
    FillArticleGrids();
    actSetArticlesVatRates->setEnabled(!saved && CanSaveArticles());
    return saved;
}

} // namespace app
