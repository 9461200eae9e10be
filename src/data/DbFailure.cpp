/*
 * Builds a unit of work's failure from a caught exception or a plain text, and supplies the German
 * texts for a lost connection and a lock conflict.
 */
#include "data/DbFailure.h"

#include "fb/FbError.h"

namespace data {

QString ConnectionLostText()
{
    return QStringLiteral(
        "Die Verbindung zur Datenbank ist unterbrochen. Beim nächsten Zugriff auf die Datenbank "
        "wird sie neu aufgebaut.");
}

QString LockConflictText()
{
    return QStringLiteral("von einer anderen Kasse gesperrt");
}

TDbFailure TDbFailure::From(const std::exception& error)
{
    TDbFailure f;
    // Only a database error sets the flags and SQL state; any other exception leaves both flags
    // false and gives just its text.
    if (const auto* db = dynamic_cast<const fb::FbError*>(&error)) {
        f.clientMessage = db->message();
        f.sqlState = db->sqlState();
        f.lockConflict = db->isLockConflict();
        f.connectionLost = db->isConnectionLost();
    } else {
        f.clientMessage = QString::fromUtf8(error.what());
    }
    // A lock conflict replaces the client's words in `message`; `clientMessage` still keeps them.
    f.message = f.lockConflict ? LockConflictText() : f.clientMessage;
    return f;
}

QString TDbFailure::Explanation() const
{
    // A lost connection is checked first, so an error flagged both ways reads as a lost
    // connection.
    if (connectionLost)
        return ConnectionLostText() + QStringLiteral(" (%1)").arg(message);
    if (lockConflict)
        return QStringLiteral(
            "Die Daten sind von einer anderen Kasse gesperrt: ein anderes Programm oder eine andere Kasse "
            "ändert gerade dieselben Daten. Bitte versuchen Sie es erneut, wenn dort die Änderung "
            "abgeschlossen ist.");
    return message;
}

TDbFailure TDbFailure::FromText(const QString& message)
{
    // Both flags stay false, so Explanation() returns the text unchanged.
    TDbFailure f;
    f.message = message;
    f.clientMessage = message;
    return f;
}

} // namespace data
