#pragma once

#include <QString>

#include <exception>

namespace data {

// What the user reads once the connection to the database is gone.
QString ConnectionLostText();

// The reason of a lock conflict, as the window, "--apply-due" and a plan's reason line
// name it after the item it kept from being written.
QString LockConflictText();

// Why a unit of work did not reach the database, kept for whoever tells the user. Lock
// conflicts are told apart by the error's code, never by its text, which the client
// writes in English and which changes between versions.
struct TDbFailure
{
    // The reason as the user reads it: the client's own words, except for a lock conflict,
    // which is named in German (LockConflictText()) wherever a reason is shown or written.
    QString message;
    QString clientMessage; // the client's own words, always
    QString sqlState;
    bool lockConflict = false;
    bool connectionLost = false;

    static TDbFailure From(const std::exception& error);
    // What a technician reads: a lost connection in German words with the client's own
    // words after them, a lock conflict in German alone (the client's words name a
    // transaction number that helps no one at the till); any other error in the client's
    // words.
    QString Explanation() const;
    static TDbFailure FromText(const QString& message);
};

} // namespace data
