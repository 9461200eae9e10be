#pragma once

// "Befristet bis:" beside "Ändern": a save for a limited time plans, once it went through,
// the return of what it wrote at the minute given.

#include <QDateTime>
#include <QWidget>

#include <optional>

class QCheckBox;
class QDateTimeEdit;

namespace app {

class TLimitedUntil : public QWidget
{
public:
    // `names`: the object names of the box and of its minute, as tests and the window's
    // other code know them.
    TLimitedUntil(const char* boxName, const char* editName, QWidget* parent);

    // The minute the return is to run at, when the box is ticked.
    std::optional<QDateTime> Until() const;
    // Not ticked, its minute the next 1 January 00:00 of `serverNow`: when such changes
    // usually end.
    void Reset(const QDateTime& serverNow);
    void SetEnabled(bool enabled);

    QCheckBox* Box() const { return m_box; }
    QDateTimeEdit* Edit() const { return m_edit; }

private:
    QCheckBox* m_box = nullptr;
    QDateTimeEdit* m_edit = nullptr;
};

// The first of January after `serverNow`, at midnight by the server's wall clock.
QDateTime NextNewYear(const QDateTime& serverNow);
// A minute as the dialogs set it: seconds dropped, the server's wall clock.
QDateTime ToTheMinute(QDateTime t);

} // namespace app
