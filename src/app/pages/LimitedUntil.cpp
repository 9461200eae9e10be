/*
 * Holds a check box and a date-time edit on one row. The edit is usable only while the box is both
 * ticked and enabled, and Until gives a minute only in that state. Times carry the UTC spec to
 * stand for the server's wall clock, and ToTheMinute drops the seconds of any minute read.
 */
#include "app/pages/LimitedUntil.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>

namespace app {

QDateTime NextNewYear(const QDateTime& serverNow)
{
    // Always the following year's 1 January, even when `serverNow` already falls on one. For
    // example, 01.01.2024 10:00 gives 01.01.2025 00:00.
    return QDateTime(QDate(serverNow.date().year() + 1, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime ToTheMinute(QDateTime t)
{
    // QTime(hour, minute) zeroes the seconds and milliseconds, so 14:37:52.310 becomes
    // 14:37:00.000.
    t.setTime(QTime(t.time().hour(), t.time().minute()));
    // Rebuilt with Qt::UTC so the spec is UTC whatever `t` carried, keeping the wall-clock values
    // and not converting them.
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

TLimitedUntil::TLimitedUntil(const char* boxName, const char* editName, QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Befristet bis:"));
    m_box = new QCheckBox(QStringLiteral("&Befristet bis:"), this);
    m_box->setObjectName(QString::fromLatin1(boxName));
    m_box->setAccessibleName(QStringLiteral("Befristet bis:"));
    // Tab reaches it; a touch on it leaves the focus where the user typed.
    m_box->setFocusPolicy(Qt::TabFocus);
    m_edit = new QDateTimeEdit(this);
    m_edit->setObjectName(QString::fromLatin1(editName));
    m_edit->setAccessibleName(QStringLiteral("Befristet bis:"));
    m_edit->setTimeSpec(Qt::UTC); // the server's wall clock, no local zone in between
    m_edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    m_edit->setCalendarPopup(true);
    m_edit->setEnabled(false);
    // Never squeezed below what its minute needs to show whole.
    m_edit->setMinimumWidth(m_edit->sizeHint().width());
    // Ticking does not enable the edit while the box itself is disabled.
    connect(m_box, &QCheckBox::toggled, m_edit, [this](bool on) { m_edit->setEnabled(on && m_box->isEnabled()); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_box);
    row->addWidget(m_edit, 1);
}

std::optional<QDateTime> TLimitedUntil::Until() const
{
    if (!m_box->isChecked() || !m_box->isEnabled())
        return std::nullopt;
    return ToTheMinute(m_edit->dateTime());
}

void TLimitedUntil::Reset(const QDateTime& serverNow)
{
    m_box->setChecked(false);
    m_edit->setDateTime(NextNewYear(serverNow));
}

void TLimitedUntil::SetEnabled(bool enabled)
{
    m_box->setEnabled(enabled);
    // Follows the same rule as the toggle, so enabling the row brings the edit back only when the
    // box is ticked.
    m_edit->setEnabled(enabled && m_box->isChecked());
}

} // namespace app
