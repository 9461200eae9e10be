#pragma once

#include "data/DbFailure.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <vector>

namespace data {

class TMainDM;

// One connection string the open tried, with the client's words when it failed (empty when
// it connected). It holds no password.
struct TConnectAttempt
{
    QString connection;
    QString failure;
};

// What the open sequence came to.
struct TOpenResult
{
    int outcome = 0; // an OpenOutcome
    std::vector<TConnectAttempt> attempts;
    // Why the open failed after connecting (reading the version, the employee list or the
    // register); an empty message when it did not.
    TDbFailure failure;
};

// Why an open came to no usable database, one reason per line, in the technician's words:
// what the server said after connecting, each failed connection, a version too old or no
// configuration.
QString WhyNotOpened(const TOpenResult& opened);

// The open sequence of the data module: the configuration's branch office, the connection
// with its port fallback, the key of the journal and plans, the database's version, the
// employee list, the register of this station and the server's date.
class TOpenSequence
{
public:
    explicit TOpenSequence(TMainDM& module) : m_module(module) {}
    TOpenResult Run();

private:
    // The database's identity, the version, the employee list and the register, all in one
    // transaction; what the database lets the tool do.
    int CheckDatabase();
    // The database's identity for the journal's key, with the server's date and clock; what
    // cannot be read is left unknown and the open goes on.
    void ReadIdentityAndClock();
    int ReadMajorVersion();
    void LookUpRegister();
    // Whether the server's date lies before the day the new rates take effect.
    bool BeforeChangeDate();
    // The server's clock as read with the identity, for planned changes.
    void KeepServerClock();

    TMainDM& m_module;
    QDateTime m_serverTime; // invalid: not read
    QElapsedTimer m_sinceServerTime;
};

} // namespace data
