/*
 * Lists the database's pending plans in a table and lets the user run, delete or move the return
 * of the chosen one. ShowPlans rebuilds every row from the session's plans and stores each plan's
 * id, due time and two flags in the data of every cell of its row. ChosenId and EnableButtons read
 * these back from the due column of the current row. Each action works on the chosen id and then
 * calls ShowPlans again, so the table matches what the session holds and the same plan stays
 * selected if it is still listed. Running goes to the runNow function given to the constructor;
 * deleting goes through AskAndDeletePlan, which asks first.
 */
#include "app/pages/PlansDialog.h"

#include "app/pages/PlanDetails.h"
#include "app/pages/ReturnMove.h"
#include "app/pages/PlanTime.h"
#include "app/pages/SaveDetails.h"
#include "data/MainData.h"
#include "vat/ProtocolText.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// The order of the cells in ShowPlans and of the captions in Columns must follow this order;
// DueColumn is the cell whose data ChosenId and EnableButtons read.
enum Column { DueColumn, PageColumn, ItemsColumn, WhatColumn, StateColumn };

// How many items, in the words of the page.
QString ItemsText(const data::TPlan& plan)
{
    // A return is checked first, so it never shows a count even when it carries slots or articles.
    if (plan.isReturn)
        return QStringLiteral("Rückkehr");
    // Only exactly one slot takes the singular; none or several use the plural form, so zero slots
    // read as "%1 Mwst Sätze" with CountText of 0.
    if (plan.kind == data::TPageKind::General)
        return plan.rateSlots.size() == 1 ? QStringLiteral("1 Mwst Satz")
                                          : QStringLiteral("%1 Mwst Sätze").arg(CountText(plan.rateSlots.size()));
    return QStringLiteral("%1 Artikel").arg(CountText(plan.articles.size()));
}

// Declared ahead because WhatText, defined first, calls it.
QString WhatOfChange(const data::TPlan& plan);

// The rule the articles were chosen by, else the first few of them; the slots' rates for the
// general page; and how a change for a limited time and its return belong together.
QString WhatText(const data::TPlan& plan, const std::vector<data::TPlan>& plans)
{
    // Finds a plan by id in the same list the table is built from; an empty or unknown id gives
    // null, which leaves the link out of the text.
    auto partner = [&plans](const QString& id) -> const data::TPlan* {
        for (const data::TPlan& p : plans)
            if (p.id == id)
                return &p;
        return nullptr;
    };
    if (plan.isReturn) {
        // When the change this return belongs to is no longer listed, its time is not known, so a
        // general wording is used.
        if (const data::TPlan* change = partner(plan.returnOf))
            return QStringLiteral("nimmt die Änderung vom %1 zurück").arg(PlanTimeText(change->due));
        return QStringLiteral("nimmt die ausgeführte Änderung zurück");
    }
    QString text = WhatOfChange(plan);
    if (const data::TPlan* back = partner(plan.returnPlan))
        text += QStringLiteral(" (befristet bis %1)").arg(PlanTimeText(back->due));
    return text;
}

QString WhatOfChange(const data::TPlan& plan)
{
    // A rule takes precedence over the page kind: such a plan shows the rule, not slots or article
    // names.
    if (plan.rule)
        return records::PlanRuleText(*plan.rule);
    QStringList parts;
    if (plan.kind == data::TPageKind::General) {
        for (const data::TPlanSlot& s : plan.rateSlots)
            parts << QStringLiteral("Satz %1: %2 → %3")
                         .arg(s.slot)
                         .arg(vat::FormatRatePercent(s.oldRate), vat::FormatRatePercent(s.newRate));
        return parts.join(QStringLiteral(", "));
    }
    // At most three article names are listed; with five articles the text is the first three
    // names, then " und " with CountText of 2 and " weitere".
    const std::size_t shown = 3;
    for (std::size_t n = 0; n < plan.articles.size() && n < shown; ++n)
        parts << plan.articles[n].artikelbezeichnung.trimmed();
    QString text = parts.join(QStringLiteral(", "));
    if (plan.articles.size() > shown)
        text += QStringLiteral(" und %1 weitere").arg(CountText(plan.articles.size() - shown));
    return text;
}

// The checks run in order: a claimed plan reads "wird ausgeführt" even if it also has a reason,
// and only a plan without a reason is told apart as due or waiting.
QString StateText(const data::TPlan& plan, const QDateTime& now)
{
    if (plan.claimed)
        return QStringLiteral("wird ausgeführt");
    if (!plan.reason.isEmpty())
        return QStringLiteral("nicht ausgeführt: ") + plan.reason;
    return plan.due <= now ? QStringLiteral("fällig") : QStringLiteral("wartet");
}

QPushButton* Button(QDialog* dialog, const char* name, const QString& caption, const QKeySequence& key,
                    const QString& spoken)
{
    auto* b = new QPushButton(caption, dialog);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(caption);
    // Reached by Tab, never by a touch; its key works anywhere in the dialog.
    b->setFocusPolicy(Qt::TabFocus);
    // No button is pressed by Enter, so Enter in the grid never runs or deletes a plan by
    // accident.
    b->setAutoDefault(false);
    if (!key.isEmpty()) {
        // The shortcut belongs to the dialog and fires whatever the button's state, hence the
        // check for isEnabled before clicking.
        auto* shortcut = new QShortcut(key, dialog);
        QObject::connect(shortcut, &QShortcut::activated, b, [b] {
            if (b->isEnabled())
                b->click();
        });
        b->setToolTip(QStringLiteral("%1 (%2)").arg(caption, spoken));
    }
    return b;
}

} // namespace

// Returns true only when the plan was deleted; a No answer or a failed delete gives false.
bool AskAndDeletePlan(data::TMainDM& session, const QString& id, const QString& fallbackDetails)
{
    QString details = fallbackDetails;
    const std::vector<data::TPlan> plans = session.Plans();
    // When the id is no longer listed, the given fallback details are shown as they are.
    for (const data::TPlan& plan : plans)
        if (plan.id == id)
            details = PlanDetails(plan, session);
    // The return of a change not yet made goes with it: said before the question's answer.
    for (const data::TPlan& change : plans)
        if (change.id == id && !change.returnPlan.isEmpty())
            for (const data::TPlan& back : plans)
                if (back.id == change.returnPlan && back.returnSets.isEmpty())
                    details += QStringLiteral("\nIhre Rückkehr am %1 wird mit gelöscht.").arg(PlanTimeText(back.due));
    // The default answer is No, so an accidental Enter keeps the plan.
    if (win::MessageDlg(QStringLiteral("Soll die vorgemerkte Änderung gelöscht werden?"), win::MsgKind::Confirmation,
                        win::MsgButtons::YesNo, win::MsgResult::No, details) != win::MsgResult::Yes)
        return false;
    if (session.DeletePlan(id))
        return true;
    win::MessageDlg(QStringLiteral("Die vorgemerkte Änderung konnte nicht gelöscht werden, sie wird "
                                   "gerade ausgeführt oder ist bereits ausgeführt."),
                    win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
    return false;
}

QStringList TPlansDialog::Columns()
{
    return {QStringLiteral("Fällig am"), QStringLiteral("Seite"), QStringLiteral("Umfang"), QStringLiteral("Änderung"),
            QStringLiteral("Stand")};
}

TPlansDialog::TPlansDialog(data::TMainDM& session, std::function<void(const QString&)> runNow, QWidget* parent)
    : QDialog(parent), m_session(session), m_runNow(std::move(runNow))
{
    setObjectName(QStringLiteral("dlgPlans"));
    setWindowTitle(QStringLiteral("Vormerkungen"));
    setAccessibleName(QStringLiteral("Vormerkungen"));
    auto* label = new QLabel(QStringLiteral("&Vorgemerkte Änderungen dieser Datenbank:"), this);
    // The column count comes from Columns, so the header and the cells stay the same size.
    grdPlans = new QTableWidget(0, static_cast<int>(Columns().size()), this);
    grdPlans->setObjectName(QStringLiteral("grdPlans"));
    grdPlans->setAccessibleName(QStringLiteral("Vorgemerkte Änderungen"));
    grdPlans->setHorizontalHeaderLabels(Columns());
    grdPlans->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPlans->setSelectionMode(QAbstractItemView::SingleSelection);
    grdPlans->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without Tab navigation inside the grid, Tab moves on to the buttons, which are reached only
    // this way.
    grdPlans->setTabKeyNavigation(false);
    grdPlans->verticalHeader()->hide();
    grdPlans->horizontalHeader()->setStretchLastSection(true);
    grdPlans->setMinimumSize(820, 260);
    label->setBuddy(grdPlans);

    btnRunPlan = Button(this, "btnPlansRun", QStringLiteral("Jetzt ausführen"), QKeySequence(Qt::CTRL | Qt::Key_J),
                        QStringLiteral("Strg+J"));
    btnDeletePlan = Button(this, "btnPlansDelete", QStringLiteral("Löschen"), QKeySequence(Qt::Key_Delete),
                           QStringLiteral("Entf"));
    btnMoveReturn = Button(this, "btnPlansMoveReturn", QStringLiteral("Rückkehr verschieben …"),
                           QKeySequence(Qt::CTRL | Qt::Key_M), QStringLiteral("Strg+M"));
    btnClose = Button(this, "btnPlansClose", QStringLiteral("Schließen"), {}, {});
    connect(btnMoveReturn, &QPushButton::clicked, this, [this] { win::Guarded([this] { MoveChosen(); }); });
    connect(btnRunPlan, &QPushButton::clicked, this, [this] { win::Guarded([this] { RunChosen(); }); });
    connect(btnDeletePlan, &QPushButton::clicked, this, [this] { win::Guarded([this] { DeleteChosen(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { win::Guarded([this] { accept(); }); });
    connect(grdPlans, &QTableWidget::itemSelectionChanged, this, [this] { win::Guarded([this] { EnableButtons(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRunPlan);
    buttons->addWidget(btnDeletePlan);
    buttons->addWidget(btnMoveReturn);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(grdPlans);
    layout->addLayout(buttons);
    // Filled once here; every action refreshes it again afterwards.
    ShowPlans();
    grdPlans->setFocus(Qt::OtherFocusReason);
}

QString TPlansDialog::ChosenId() const
{
    // The current row can be set while nothing is selected; the isSelected check then gives an
    // empty id, and every action returns early.
    const int row = grdPlans->currentRow();
    const QTableWidgetItem* item = row >= 0 ? grdPlans->item(row, DueColumn) : nullptr;
    return item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
}

void TPlansDialog::ShowPlans()
{
    // Taken before the rows are replaced, so the same plan can be selected again by its id.
    const QString chosen = ChosenId();
    const std::vector<data::TPlan> plans = m_session.Plans();
    const QDateTime now = m_session.ServerNow();
    grdPlans->setRowCount(static_cast<int>(plans.size()));
    // If the chosen plan is gone, for example after it was deleted, the first row is selected
    // instead; an empty list selects nothing.
    int chosenRow = plans.empty() ? -1 : 0;
    for (int row = 0; row < static_cast<int>(plans.size()); ++row) {
        const data::TPlan& plan = plans[static_cast<std::size_t>(row)];
        const QStringList cells{PlanTimeText(plan.due), PlanPageName(plan.kind), ItemsText(plan), WhatText(plan, plans),
                                StateText(plan, now)};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(cells[column]);
            item->setData(Qt::UserRole, plan.id);
            // Whether it can be run now, and whether it is a return, for the buttons.
            item->setData(Qt::UserRole + 1, plan.due <= now && !plan.claimed);
            item->setData(Qt::UserRole + 2, plan.isReturn && !plan.claimed);
            item->setData(Qt::UserRole + 3, plan.due);
            grdPlans->setItem(row, column, item);
        }
        if (plan.id == chosen)
            chosenRow = row;
    }
    grdPlans->resizeColumnsToContents();
    if (chosenRow >= 0)
        grdPlans->selectRow(chosenRow);
    EnableButtons();
}

void TPlansDialog::EnableButtons()
{
    const int row = grdPlans->currentRow();
    const QTableWidgetItem* item = row >= 0 ? grdPlans->item(row, DueColumn) : nullptr;
    // A non-empty id implies the item was found, so item is only dereferenced when it is not null.
    const bool chosen = !ChosenId().isEmpty();
    btnDeletePlan->setEnabled(chosen);
    btnRunPlan->setEnabled(chosen && item->data(Qt::UserRole + 1).toBool());
    btnMoveReturn->setEnabled(chosen && item->data(Qt::UserRole + 2).toBool());
}

void TPlansDialog::MoveChosen()
{
    const QString id = ChosenId();
    // The enabled state repeats the flag check, so a plan that is not a return, or is claimed, is
    // never moved.
    if (id.isEmpty() || !btnMoveReturn->isEnabled())
        return;
    AskAndMoveReturn(this, m_session, id,
                     grdPlans->item(grdPlans->currentRow(), DueColumn)->data(Qt::UserRole + 3).toDateTime());
    ShowPlans();
}

void TPlansDialog::DeleteChosen()
{
    const QString id = ChosenId();
    if (id.isEmpty())
        return;
    // An empty fallback: if the plan has vanished meanwhile, the question shows no details.
    AskAndDeletePlan(m_session, id, {});
    ShowPlans();
}

void TPlansDialog::RunChosen()
{
    const QString id = ChosenId();
    if (id.isEmpty() || !btnRunPlan->isEnabled())
        return;
    // The caller's function does the run; the refresh after it shows what the run changed.
    m_runNow(id);
    ShowPlans();
}

} // namespace app
