/*
 * Formats plan times, reports that a change was planned or could not be planned, and asks for a
 * plan's time in a modal dialog. AskPlanTime starts the dialog at the server's next midnight and
 * starts the optional end at the caller's end or NextNewYear. OK stays open on a bad time and
 * closes only once the start lies after the server's now and any end lies after the start. After
 * that, the dialog's values go back into the caller's TPlanTime and, if asked for, the branch
 * list.
 */
#include "app/pages/PlanTime.h"

#include "app/pages/BranchChoice.h"
#include "app/pages/LimitedUntil.h"
#include "data/MainData.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

namespace {

const QString PlanCaption = QStringLiteral("Vormerken");

} // namespace

// Same format as the plan texts in PlanDetails, so a time reads alike in the question, the line
// and the details.
QString PlanTimeText(const QDateTime& due)
{
    return due.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Reports `name` as Written with `count` items; every other field keeps its default.
data::TBranchRunResult PlannedHere(const QString& name, std::size_t count)
{
    data::TBranchRunResult r;
    r.name = name;
    r.outcome = data::TBranchOutcome::Written;
    r.written = count;
    return r;
}

// The second sentence appears only for a limited change; it is joined with "\r\n" like the other
// message texts.
void TellPlanned(const TPlanTime& time)
{
    auto day = [](const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy")); };
    auto minute = [](const QDateTime& t) { return t.toString(QStringLiteral("HH:mm")); };
    QString text = QStringLiteral("Die Änderung wird am %1 um %2 Uhr ausgeführt.").arg(day(time.due), minute(time.due));
    if (time.until)
        text += QStringLiteral("\r\nSie wird am %1 um %2 Uhr zurückgenommen.").arg(day(*time.until), minute(*time.until));
    win::MessageDlg(text, win::MsgKind::Information, win::MsgButtons::Ok, win::MsgResult::Ok);
}

void TellNotPlanned(const QString& why)
{
    win::MessageDlg(QStringLiteral("Die Änderung konnte nicht vorgemerkt werden."), win::MsgKind::Warning,
                    win::MsgButtons::Ok, win::MsgResult::Ok, why);
}

// Returns false on cancel and then leaves `time` and `*otherBranches` untouched. A null
// `otherBranches` means no branch choice is shown and none is written back.
bool AskPlanTime(QWidget* parent, data::TMainDM& session, const QString& branchOffice, TPlanTime& time,
                 const QString& details, QStringList* otherBranches, const QString& branchesNotOffered,
                 bool offerEnd)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgPlan"));
    dialog.setWindowTitle(QStringLiteral("Änderung vormerken"));
    dialog.setAccessibleName(QStringLiteral("Änderung vormerken"));
    auto* label = new QLabel(QStringLiteral("Ausführen am:"), &dialog);
    label->setAccessibleName(QStringLiteral("Ausführen am:"));
    auto* edit = new QDateTimeEdit(&dialog);
    edit->setObjectName(QStringLiteral("edtPlanTime"));
    edit->setAccessibleName(QStringLiteral("Ausführen am:"));
    edit->setTimeSpec(Qt::UTC); // the server's wall clock, no local zone in between
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    edit->setCalendarPopup(true);
    // The next midnight of the server's clock: when a new rate takes effect.
    edit->setDateTime(QDateTime(session.ServerNow().date().addDays(1), QTime(0, 0), Qt::UTC));
    label->setBuddy(edit);
    // A change for a limited time: its return at the next new year by default, when such
    // changes usually end.
    auto* limited = new QCheckBox(QStringLiteral("&Befristet bis:"), &dialog);
    limited->setObjectName(QStringLiteral("chkPlanUntil"));
    limited->setAccessibleName(QStringLiteral("Befristet bis:"));
    auto* until = new QDateTimeEdit(&dialog);
    until->setObjectName(QStringLiteral("edtPlanUntil"));
    until->setAccessibleName(QStringLiteral("Befristet bis:"));
    until->setTimeSpec(Qt::UTC);
    until->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    until->setCalendarPopup(true);
    // The end the page's own "Befristet bis:" holds, when ticked there.
    until->setDateTime(time.until ? *time.until : NextNewYear(session.ServerNow()));
    // The box is ticked only when ends are offered and the caller already holds one. With
    // `offerEnd` false both controls stay hidden and unticked, so `time.until` comes back empty.
    limited->setChecked(offerEnd && time.until.has_value());
    until->setEnabled(limited->isChecked());
    QObject::connect(limited, &QCheckBox::toggled, until, &QWidget::setEnabled);
    limited->setVisible(offerEnd);
    until->setVisible(offerEnd);
    // What will be done, as the save question's details list it.
    auto* what = new QPlainTextEdit(details, &dialog);
    what->setObjectName(QStringLiteral("txtPlanDetails"));
    what->setAccessibleName(QStringLiteral("Was vorgemerkt wird"));
    what->setReadOnly(true);
    what->setMinimumSize(560, 200);
    auto* ok = new QPushButton(PlanCaption, &dialog);
    ok->setObjectName(QStringLiteral("btnPlanOk"));
    ok->setAccessibleName(PlanCaption);
    // Neither button takes focus, so focus stays in the editors; OK is still reached as the
    // default button.
    ok->setFocusPolicy(Qt::NoFocus);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), &dialog);
    cancel->setObjectName(QStringLiteral("btnPlanCancel"));
    cancel->setAccessibleName(QStringLiteral("Abbrechen"));
    cancel->setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(edit);
    row->addSpacing(20);
    row->addWidget(limited);
    row->addWidget(until);
    row->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addWidget(what);
    TBranchChoice* branches = nullptr;
    // The branch choice appears only when the caller asks for branches and TBranchChoice::Offered
    // accepts the configured names.
    if (const QStringList names = ConfiguredBranches(session.Process());
        otherBranches && TBranchChoice::Offered(names)) {
        branches = new TBranchChoice(names, branchOffice, branchesNotOffered, &dialog);
        layout->addWidget(branches);
    }
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog,
                     [&dialog] { win::Guarded([&dialog] { dialog.reject(); }); });
    // The lambda holds the widgets by pointer; they are children of the dialog, which lives on
    // this stack until exec returns.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&session, &dialog, edit, limited, until] {
        win::Guarded([&session, &dialog, edit, limited, until] {
            // The start is compared, as ToTheMinute gives it, with the server's clock, not the
            // local one, because plans fall due by the server's time.
            if (ToTheMinute(edit->dateTime()) <= session.ServerNow()) {
                win::MessageDlg(QStringLiteral("Der gewählte Zeitpunkt liegt in der Vergangenheit.\r\nBitte "
                                               "wählen Sie einen späteren Zeitpunkt."),
                                win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
                // Returning without accept keeps the dialog open, so the user can correct the
                // time.
                return;
            }
            // An end equal to the start is refused as well; the end is checked only while the box
            // is ticked.
            if (limited->isChecked() && ToTheMinute(until->dateTime()) <= ToTheMinute(edit->dateTime())) {
                win::MessageDlg(QStringLiteral("Das Ende der befristeten Änderung muss nach ihrem Beginn liegen."),
                                win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
                return;
            }
            dialog.accept();
        });
    });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    time.due = ToTheMinute(edit->dateTime());
    // An end the user unticked is dropped even though the edit still holds a value.
    time.until = limited->isChecked() ? std::optional(ToTheMinute(until->dateTime())) : std::nullopt;
    // With no branch choice shown, the caller gets an empty list instead of its old contents.
    if (otherBranches)
        *otherBranches = branches ? branches->OtherBranches() : QStringList();
    return true;
}

} // namespace app
