/*
 * Builds the dialog that picks articles by the slot each side holds and by product group, and
 * keeps a live count of the matches while the user chooses. Each side's lookup box and every tick
 * in the group list call UpdateCount. UpdateCount turns the controls into a rule through Rule(),
 * asks the articles table for its count, and enables "Auswählen" only when the count is above
 * zero. After an accepted exec the caller reads Rule(). The table is held by reference, so it must
 * outlive the dialog.
 */
#include "app/pages/RateSelectDialog.h"

#include "app/pages/SaveDetails.h"
#include "vat/ArticlesTable.h"
#include "vat/SlotChoiceList.h"
#include "widgets/LookupComboBox.h"
#include "win/Guarded.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace app {

namespace {

const QString AnySlot = QStringLiteral("(beliebig)");
const QString NoGroupCaption = QStringLiteral("(ohne Warengruppe)");
constexpr int GroupKeyRole = Qt::UserRole;

} // namespace

// One gets its own singular wording. Every other count, zero included, uses the plural with the
// number grouped by CountText, e.g. 11011 gives "11.011 Artikel passen" in a German locale.
QString TRateSelectDialog::CountCaption(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 Artikel passt")
                      : QStringLiteral("%1 Artikel passen").arg(CountText(count));
}

TRateSelectDialog::TRateSelectDialog(QWidget* parent, const vat::TArticlesTable& articles,
                                     vat::TVatRatesListSource* slotList, const QHash<QString, QString>& longGroups)
    : QDialog(parent), m_articles(articles)
{
    const QString title = QStringLiteral("Artikel nach Mwst-Satz auswählen");
    setObjectName(QStringLiteral("dlgSelectByRate"));
    setWindowTitle(title);
    setAccessibleName(title);

    // Each side gets a label and a lookup box listing the slots plus a "(beliebig)" entry. The box
    // starts on NoSlotKey, and Rule() turns whatever key is chosen back into a slot through
    // SlotOfKey. Picking a key recounts at once.
    auto box = [this, slotList](const char* name, const QString& caption) {
        auto* label = new QLabel(caption, this);
        label->setAccessibleName(caption);
        auto* b = new widgets::TDBLookupComboBox(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(caption);
        b->setMinimumWidth(120);
        b->SetListSource(new vat::TSlotChoiceList(slotList, AnySlot, b), vat::TSlotChoiceList::KeyRole);
        b->SetKeyValue(vat::TSlotChoiceList::NoSlotKey);
        label->setBuddy(b);
        connect(b, &widgets::TDBLookupComboBox::KeyPicked, this, [this] { win::Guarded([this] { UpdateCount(); }); });
        return std::pair{label, b};
    };
    const auto [labelInHouse, inHouse] = box("cmbSelectInHouse", QStringLiteral("im Haus:"));
    const auto [labelOutOfHouse, outOfHouse] = box("cmbSelectOutOfHouse", QStringLiteral("außer Haus:"));
    cmbInHouse = inHouse;
    cmbOutOfHouse = outOfHouse;

    // The groups of the available articles, in the list's order, all ticked: no restriction.
    const QString groupsCaption = QStringLiteral("Warengruppen:");
    auto* labelGroups = new QLabel(groupsCaption, this);
    labelGroups->setAccessibleName(groupsCaption);
    lstGroups = new QListWidget(this);
    lstGroups->setObjectName(QStringLiteral("lstSelectGroups"));
    lstGroups->setAccessibleName(QStringLiteral("Warengruppen"));
    lstGroups->setMinimumSize(320, 220);
    labelGroups->setBuddy(lstGroups);
    // Only rows with ausgewaehlt == 0 contribute groups, each group key once, in order of first
    // appearance. The empty key shows as "(ohne Warengruppe)"; other keys show their long name
    // when longGroups has one, otherwise the key itself. The raw key stays under GroupKeyRole, so
    // Rule() compares keys and never display text.
    QSet<QString> seen;
    for (const vat::TArticleRow& row : articles.Rows()) {
        if (row.ausgewaehlt != 0 || seen.contains(row.warengruppe))
            continue;
        seen.insert(row.warengruppe);
        const QString shown = row.warengruppe.isEmpty() ? NoGroupCaption : longGroups.value(row.warengruppe, row.warengruppe);
        auto* item = new QListWidgetItem(shown, lstGroups);
        item->setData(GroupKeyRole, row.warengruppe);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // An empty list has no first row, hence the guard.
    if (lstGroups->count() > 0)
        lstGroups->setCurrentRow(0);
    // itemChanged fires when a tick is toggled, so unticking a group recounts immediately.
    connect(lstGroups, &QListWidget::itemChanged, this, [this] { win::Guarded([this] { UpdateCount(); }); });

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblSelectCount"));

    // As the other dialogs: the buttons take no focus; Return is "Auswählen", Escape
    // "Abbrechen".
    btnOk = new QPushButton(QStringLiteral("Auswählen"), this);
    btnOk->setObjectName(QStringLiteral("btnSelectByRateOk"));
    btnOk->setAccessibleName(QStringLiteral("Auswählen"));
    btnOk->setFocusPolicy(Qt::NoFocus);
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnSelectByRateCancel"));
    btnCancel->setAccessibleName(QStringLiteral("Abbrechen"));
    btnCancel->setFocusPolicy(Qt::NoFocus);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        win::Guarded([this] {
            // Accepts only with at least one match, the same condition UpdateCount uses for the
            // button's enabled state.
            if (m_count > 0)
                accept();
        });
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { win::Guarded([this] { reject(); }); });

    auto* sides = new QGridLayout;
    sides->addWidget(labelInHouse, 0, 0, Qt::AlignRight);
    sides->addWidget(cmbInHouse, 0, 1);
    sides->addWidget(labelOutOfHouse, 0, 2, Qt::AlignRight);
    sides->addWidget(cmbOutOfHouse, 0, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCount);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addWidget(labelGroups);
    layout->addWidget(lstGroups);
    layout->addLayout(buttons);
    setTabOrder(cmbInHouse, cmbOutOfHouse);
    setTabOrder(cmbOutOfHouse, lstGroups);
    cmbInHouse->setFocus();
    // Counting once here gives the label its text and the button its state before any user change;
    // without it the label would be empty and the button enabled.
    UpdateCount();
}

// A side with no key stays nullopt; otherwise SlotOfKey decides. Groups are set only when at least
// one item is unticked: ticking 3 of 5 gives a set of those 3 keys, ticking none gives an empty
// set, and ticking all leaves the rule's own default.
vat::TRateRule TRateSelectDialog::Rule() const
{
    vat::TRateRule rule;
    rule.imhaus = cmbInHouse->KeyValue() ? vat::TSlotChoiceList::SlotOfKey(*cmbInHouse->KeyValue()) : std::nullopt;
    rule.ausserhaus =
        cmbOutOfHouse->KeyValue() ? vat::TSlotChoiceList::SlotOfKey(*cmbOutOfHouse->KeyValue()) : std::nullopt;
    QSet<QString> groups;
    bool all = true;
    for (int i = 0; i < lstGroups->count(); ++i) {
        const QListWidgetItem* item = lstGroups->item(i);
        if (item->checkState() == Qt::Checked)
            groups.insert(item->data(GroupKeyRole).toString());
        else
            all = false;
    }
    if (!all)
        rule.groups = std::move(groups);
    return rule;
}

void TRateSelectDialog::UpdateCount()
{
    // The rule is rebuilt from the controls on every call, so the count always reflects their
    // current state.
    m_count = m_articles.CountMatching(Rule());
    lblCount->setText(CountCaption(m_count));
    lblCount->setAccessibleName(lblCount->text());
    btnOk->setEnabled(m_count > 0);
}

} // namespace app
