/*
 * Reports exceptions that reach the surface as an error box titled with the application title.
 * ShowException gets the text from the SetExceptionText hook, or else from what(), and Report
 * shows it through MessageDlgTitled, logging it instead if the box throws. Application::notify
 * reports every event dispatch the same way.
 */
#include "win/Guarded.h"

#include "win/MessageDlg.h"

#include <QtGlobal>

namespace win {
namespace {

ExceptionText& CustomText()
{
    static ExceptionText text;
    return text;
}

void Report(const QString& message) noexcept
{
    try {
        MessageDlgTitled(ApplicationTitle(), ExceptionMessage(message), MsgKind::Error, MsgButtons::Ok);
    } catch (...) {
        // Nothing left to show it with; at least keep it in the log.
        qCritical("%s", qUtf8Printable(message));
    }
}

} // namespace

QString ApplicationTitle()
{
    return QStringLiteral("KOVANTELMwst");
}

QString ExceptionMessage(const QString& message)
{
    // "Gespeichert" ends in 't', which sorts after '.', so it becomes "Gespeichert."; "Fehler!"
    // ends in '!', which sorts before '.', so it stays as it is.
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void SetExceptionText(ExceptionText text)
{
    CustomText() = std::move(text);
}

void ShowException(const std::exception& e) noexcept
{
    QString message;
    try {
        // If the custom hook throws, the report falls back to what().
        message = CustomText() ? CustomText()(e) : QString::fromUtf8(e.what());
    } catch (...) {
        message = QString::fromUtf8(e.what());
    }
    Report(message);
}

void ShowException() noexcept
{
    Report(QStringLiteral("Unbekannter Fehler"));
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException();
    }
    return false;
}

} // namespace win
