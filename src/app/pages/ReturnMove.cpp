/*
 * Asks for a new minute for a planned return, or for no return at all, and applies the choice
 * through MoveReturn while the dialog is still open. The dialog closes as accepted only when the
 * move is made. A refusal is shown as a warning and the dialog stays open for another try or a
 * cancel, so the result tells whether anything changed.
 */
#include "app/pages/ReturnMove.h"

#include "app/pages/LimitedUntil.h"
#include "data/PlanReturn.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

namespace {

QPushButton* DialogButton(QDialog& dialog, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, &dialog);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(caption);
    // The buttons take focus by Tab only, never by a click.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

bool AskAndMoveReturn(QWidget* parent, data::TMainDM& session, const QString& returnId, const QDateTime& current)
{
    QDialog ask(parent);
    ask.setObjectName(QStringLiteral("dlgMoveReturn"));
    ask.setWindowTitle(QStringLiteral("Rückkehr verschieben"));
    ask.setAccessibleName(QStringLiteral("Rückkehr verschieben"));
    auto* label = new QLabel(QStringLiteral("&Rückkehr am:"), &ask);
    auto* edit = new QDateTimeEdit(&ask);
    edit->setObjectName(QStringLiteral("edtReturnTime"));
    edit->setAccessibleName(QStringLiteral("Rückkehr am:"));
    // The edit works in UTC, so `current` is shown and read back without any zone conversion.
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    edit->setCalendarPopup(true);
    edit->setDateTime(current);
    label->setBuddy(edit);
    // The law made the change permanent: the return goes, the change stays.
    auto* none = new QCheckBox(QStringLiteral("&Keine Rückkehr: die Änderung bleibt"), &ask);
    none->setObjectName(QStringLiteral("chkNoReturn"));
    none->setAccessibleName(QStringLiteral("Keine Rückkehr: die Änderung bleibt"));
    // Ticking "Keine Rückkehr" disables the time edit; while the box is ticked, the edit's value
    // is ignored.
    QObject::connect(none, &QCheckBox::toggled, edit, &QWidget::setDisabled);
    QPushButton* ok = DialogButton(ask, "btnMoveReturnOk", QStringLiteral("Verschieben"));
    ok->setDefault(true);
    QPushButton* cancel = DialogButton(ask, "btnMoveReturnCancel", QStringLiteral("Abbrechen"));
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&ask);
    layout->addLayout(row);
    layout->addWidget(none);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &ask, [&ask] { win::Guarded([&ask] { ask.reject(); }); });
    QObject::connect(ok, &QPushButton::clicked, &ask, [&session, &ask, returnId, edit, none] {
        win::Guarded([&session, &ask, returnId, edit, none] {
            // nullopt asks for the return to be removed; otherwise the edited time is passed
            // through ToTheMinute first.
            const data::TPlanMade moved = data::MoveReturn(
                session, returnId, none->isChecked() ? std::nullopt : std::optional(ToTheMinute(edit->dateTime())));
            if (!moved.Made()) {
                win::MessageDlg(QStringLiteral("Die Rückkehr konnte nicht verschoben werden."), win::MsgKind::Warning,
                                win::MsgButtons::Ok, win::MsgResult::Ok, moved.failure.Explanation());
                return;
            }
            // Reached only after a successful move, so an accepted result always means the return
            // was changed or dropped.
            ask.accept();
        });
    });
    edit->setFocus(Qt::OtherFocusReason);
    return ask.exec() == QDialog::Accepted;
}

} // namespace app
