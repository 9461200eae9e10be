#pragma once

#include "data/Configuration.h"
#include "data/DbFailure.h"
#include "fb/FbDatabase.h"
#include "fb/FbStatement.h"
#include "fb/FbTransaction.h"
#include "records/Journal.h"
#include "records/PlanStore.h"
#include "vat/KassenbuchkontenTable.h"
#include "vat/VatTypes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace data {

class TArticleBatchStatement;

// The journal and plans are kept by the records layer; the data module and its callers
// speak of them by these names.
using records::TArticleChange;
using records::TChangeSet;
using records::TItemState;
using records::TJournal;
using records::TJournalAccount;
using records::TJournalArticle;
using records::TJournalSlot;
using records::TPageKind;
using records::TPlan;
using records::TPlanArticle;
using records::TPlanSlot;
using records::TPlanStore;

// What an open of the database came to (OpenDatabase in data/OpenSequence.h).
enum class OpenOutcome {
    Ready,
    ReadyBeforeChangeDate,
    NotOpened,
    NoConfiguration,
    VersionTooOld,
};

inline bool IsOpen(OpenOutcome outcome)
{
    return outcome == OpenOutcome::Ready || outcome == OpenOutcome::ReadyBeforeChangeDate;
}

// One connection string an open or a reconnect tried, with the client's words when it failed
// (empty when it connected). It holds no password.
struct TConnectAttempt
{
    QString connection;
    QString failure;
};

// The plans of a database as its store holds them, with the ones it could not read or take,
// one line each (damaged, another database's, its files cannot be renamed).
struct TPlanList
{
    std::vector<TPlan> plans;
    QStringList problems;
};

// What the data module learns about the process it runs in: what Current() reads from the
// running process, or what its creator hands it (a test's program folder and station).
struct TProcessInfo
{
    QString ProgramFolder; // with a trailing separator
    QString FirstArgument; // the first that is no option: it names the station
    QString ComputerName;
    QString UserName;
    bool RemoteSession = false;
    QChar Separator = QLatin1Char('/');

    static TProcessInfo Current();
};

// The session of one database: owns the connection with its reconnect and port fallback,
// the one transaction, every prepared statement, the rate slots of now, the journal, the
// plans and the server's clock. It holds nothing of a page and never talks to the user:
// the operations (one class or function each, in their own headers) take the session with
// their inputs and return everything they did in their result. A session is created, used
// and destroyed on one thread.
class TMainDM : public QObject
{
    Q_OBJECT
public:
    explicit TMainDM(QObject* owner, const TProcessInfo& process = TProcessInfo::Current());
    ~TMainDM() override;

    // Components, in declared order.
    fb::FbDatabase dbKovantel;
    fb::FbTransaction trcKovantel{&dbKovantel};
    fb::FbDataSet dseSettings;
    fb::FbDataSet dseSettingsLocked;
    fb::FbDataSet dseDatenbankversion;
    fb::FbQuery qrySetVatRate;
    fb::FbDataSet dseMitarbeiter;
    fb::FbQuery qryInsVorgang;
    fb::FbDataSet dseArtikel;
    fb::FbQuery qryInsVorgangV8;
    fb::FbDataSet dseKassenID;
    fb::FbDataSet dseServerDatum;
    fb::FbDataSet dseVatRates;
    fb::FbDataSet dseKassenbuchkonten;
    vat::TKassenbuchkontenTable vdseKassenbuchkonten;
    fb::FbQuery qrySetKassenbuchkonto;
    fb::FbDataSet dseArticlePair;
    fb::FbQuery qryRestoreVatRate;
    fb::FbQuery qryRestoreKassenbuchkonto;
    fb::FbDataSet dseServerZeit;
    fb::FbDataSet dseDatenbankIdentitaet;

    // Fields, in declared order.
    vat::TMitarbeiter Mitarbeiter;
    vat::TVatRateSlots VatRates{};
    std::int32_t DatabaseVersion = 0;
    std::int32_t KassenID = 0;
    QString StationName;
    TFiliale Filiale;
    // The entry of [Filialen] this session works on; empty: the one [Allgemein] Datenbank
    // names. Read at the next open.
    QString FilialeName;

    // Connection. The open sequence itself is an operation (OpenDatabase).
    // Reads the configuration's branch office and connects to it, once more on the other
    // port when that fails; nothing when the program folder holds no configuration. Every
    // attempt is told, with the client's words when it failed.
    std::optional<std::vector<TConnectAttempt>> ConnectConfigured();
    // Keys the journal and the plans by the database's identity on its server, taking over
    // the files kept under the configuration's spelling; the spelling stays the key when
    // the identity could not be read (empty) or the files cannot be taken over.
    void KeyStoresByDatabase(const QString& identity);
    // The server's clock as the open read it, followed from here with a local timer.
    void KeepServerClock(const QDateTime& serverTime, const QElapsedTimer& sinceRead);
    void CloseDatabase();
    // A lost connection is let go of where it is found; the next operation that needs the
    // database connects again, with the configured server and the same port fallback, and
    // throws when that fails.
    void LetGoIfLost(const TDbFailure& failure);
    void EnsureConnected();
    // Runs database work; a lost connection found on the way is let go of before the error
    // goes on.
    template <class Work> void Watched(Work&& work)
    {
        try {
            work();
        } catch (const std::exception& e) {
            LetGoIfLost(TDbFailure::From(e));
            throw;
        }
    }

    // Operation protocol: inserts one entry in the caller's open transaction (an error when
    // none is open); the caller's step commits it with the change it records.
    void WriteProtocol(vat::TMitarbeiter employee, const QString& text, std::int32_t category);

    // Rate slots and cash-book accounts.
    vat::TVatRateSlots LoadVatRates();
    void LoadVatRateSlotsAndAccounts();

    // A batch of an article pass is committed once it holds this many articles or has run
    // this long, whichever comes first.
    std::size_t ArticleBatchSize = 5000;
    int ArticleBatchMs = 2000;
    // The article passes' statement, kept with its prepared blocks from one pass to the next:
    // preparing a block of a hundred articles costs more than writing them. Set up with the
    // entry of now on each call.
    TArticleBatchStatement& ArticleStatement();

    // The journal of change sets of this database, read when first wanted. A journal that
    // was damaged is set aside on reading; TakeJournalNotice() then says so, once.
    TJournal& Journal();
    QString TakeJournalNotice() { return Journal().TakeNotice(); }
    // Whether the next save can be recorded, so that it could be taken back.
    bool JournalWritable() { return Journal().CanWrite(); }
    // Settles the journal's batches that a crash left between their commit and its record,
    // by what the rows hold now. Only between units of work and with a connection; a batch
    // that cannot be looked at now stays for a later try. Why the journal could not take
    // the outcome; empty when it could.
    QString SettleJournal();
    // What the journal and the plans of this database are kept under: once opened, what
    // identifies the database on its server (records/StoreKey.h), so that any spelling of
    // the server finds them; before that "server:file" as the configuration names it
    // (before any port fallback).
    QString JournalKey() const;
    // That spelling for the branch office `filialeName` of the configuration the process
    // finds (empty: the one [Allgemein] Datenbank names); empty without a configuration.
    static QString ConfiguredJournalKey(const TProcessInfo& process, const QString& filialeName = {});
    QString ConfiguredJournalKey() const { return ConfiguredJournalKey(m_process, FilialeName); }
    // The most recent change set of a page that still has something to take back.
    const TChangeSet* NextToTakeBack(TPageKind kind)
    {
        SettleJournal();
        return Journal().LatestOpen(kind);
    }
    // Reads the journal's file again when it changed since it was read (another window or a
    // plan's run recorded or took back a set meanwhile), so that NextToTakeBack names what
    // the file holds now.
    void ReadJournalAgain();

    // The server's clock: read once connected, then followed with a local timer. Without a
    // connection the local clock stands in, so that a due plan is still tried (and told
    // why it could not run). A UTC QDateTime holding the server's wall-clock time.
    QDateTime ServerNow();
    // When a change (or its take-back) happens, for its journal record: the server's clock,
    // as its protocol entry and the plans go, as the UTC instant whose local time reads as
    // the server's wall clock. No round trip: the clock ServerNow() follows.
    QDateTime ChangeTime();
    // Moves this session's clock `ms` ahead at once, as if that time had passed: tests reach
    // a plan's minute without waiting for it. The database's own clock is not touched.
    void PassTime(qint64 ms) { m_clockAhead += ms; }

    // The plans of this database; making and carrying them out are operations
    // (data/PlanMaking.h, data/PlanRun.h).
    TPlanStore& PlanStore();
    // Every plan of this database, earliest first, with those that could not be read.
    TPlanList ReadPlans();
    std::vector<TPlan> Plans() { return ReadPlans().plans; }
    // Deletes a pending plan; false when it is gone or being carried out. A change's return
    // that has nothing of it to put back yet goes with it; a return gone leaves its change
    // for good.
    bool DeletePlan(const QString& id);

    const TProcessInfo& Process() const { return m_process; }

    // The station name derived from the command line or the computer.
    static QString DeriveStationName(const TProcessInfo& process);
    // A slot number as a row holds it: NULL is none, any other value at its full width.
    static vat::TSlotNumber SlotNumberOf(const fb::FbField& field);
    // The major version in a dotted version text ("8.60.10.68" gives 8); 0 when none.
    static std::int32_t MajorVersionOf(const QString& text);

private:
    void DataModuleCreate();
    void DataModuleDestroy();
    // Connects to Filiale, and once more on the other port when that fails.
    void ConnectWithFallback(std::vector<TConnectAttempt>& attempts);
    // One attempt on dbKovantel.DBName, told with the client's words.
    void TryConnect(std::vector<TConnectAttempt>& attempts);

    TProcessInfo m_process;
    QString m_configuredServer; // as the configuration names it, before any port fallback
    bool m_connectionLost = false;
    QString m_journalKey;
    std::unique_ptr<TJournal> m_journal;
    QString m_journalSeen; // the journal file's name, size and time when last read
    std::unique_ptr<TPlanStore> m_planStore;
    bool m_serverClockRead = false;
    QDateTime m_serverClockAtRead;
    QElapsedTimer m_serverClock;
    qint64 m_clockAhead = 0;
    std::unique_ptr<TArticleBatchStatement> m_articleStatement;
};

} // namespace data
