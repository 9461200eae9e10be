#pragma once

#include "data/ArticleBatchPass.h"
#include "data/ArticleSave.h"
#include "data/Configuration.h"
#include "data/DbFailure.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "data/UnitResults.h"
#include "fb/FbDatabase.h"
#include "fb/FbStatement.h"
#include "fb/FbTransaction.h"
#include "records/Journal.h"
#include "records/PlanStore.h"
#include "vat/ArticlesTable.h"
#include "vat/ChangePreview.h"
#include "vat/KassenbuchkontenTable.h"
#include "vat/NewVatRatesSource.h"
#include "vat/VatRatesChoice.h"
#include "vat/VatRatesListSource.h"
#include "vat/VatTypes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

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

// Result of OpenBranchOffice.
enum OpenOutcome : int {
    ooReady = 1,
    ooReadyBeforeChangeDate = 2,
    ooNotOpened = 0,
    ooNoConfiguration = -1,
    ooVersionTooOld = -2,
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

// The data module: owns the connection, the one transaction, every statement and dataset,
// the in-memory tables and the current rate slots. It never talks to the user.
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
    vat::TVatRatesListSource dsoVatRares; // the slot list of dseVatRates, for the lookup lists
    vat::TVatRatesChoice vdseVatRates;
    vat::TNewVatRatesSource dsoNewVatRates{&vdseVatRates, this};
    fb::FbDataSet dseArtikel;
    vat::TArticlesTable vdseArticles;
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
    // The entry of [Filialen] this module works on; empty: the one [Allgemein] Datenbank
    // names. Read at the next open.
    QString FilialeName;

    // Open sequence.
    int OpenBranchOffice();
    // The same open, telling its outcome with the connections it tried and why it failed.
    TOpenResult OpenDatabase();
    // The connection strings the last open (or reconnect) tried, each with the client's words
    // when it failed (empty when it connected). They hold no password.
    using TConnectAttempt = data::TConnectAttempt;
    const std::vector<TConnectAttempt>& ConnectAttempts() const { return m_connectAttempts; }
    // Why the open failed after connecting (reading the version, the employee list or the
    // register); empty when it did not.
    const TDbFailure& OpenFailure() const { return m_openFailure; }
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
    bool ConnectionLost() const { return m_connectionLost; }

    // Operation protocol: inserts one entry in the caller's open transaction (an error when
    // none is open); the caller's step commits it with the change it records.
    void WriteProtocol(vat::TMitarbeiter employee, const QString& text, std::int32_t category);

    // Rate slots and cash-book accounts.
    vat::TVatRateSlots LoadVatRates();
    // Writes the slots whose rate differs visibly from VatRates (what the page showed), each
    // entry and journal line with the rate the row held at the save. `onlyWhereAsShown`
    // (a planned change): a slot whose row no longer holds the shown rate fails the save.
    bool SaveGeneralVatRates(const vat::TVatRateSlots& newRates, bool onlyWhereAsShown = false);
    // The same save, telling what it wrote, found done already, or why it wrote nothing.
    TGeneralSaveResult SaveGeneral(const vat::TVatRateSlots& newRates, bool onlyWhereAsShown = false);

    // Article data of the articles page.
    void OpenArticleData();
    void CloseArticleData();
    void LoadArticles();
    void SelectArticle(std::int32_t artikelid);
    void UnselectArticle(std::int32_t artikelid);
    // When the server could not order the list because it cannot convert a name (see
    // ReadArticleList), which names those were, in German; empty otherwise. Once per list read.
    QString TakeArticleListNotice() { return std::exchange(m_articleListNotice, QString()); }
    // The whole names of the articles and product groups that the list holds cut to its text
    // width, by article id and by the cut group name; the search finds them by these.
    const QHash<std::int32_t, QString>& LongArticleNames() const { return m_longArticleNames; }
    const QHash<QString, QString>& LongGroupNames() const { return m_longGroupNames; }
    // Writes the chosen slots to every selected article (TArticleSave), each article with
    // its protocol entry as one unit; a side "(unverändert)" keeps, per article, what its
    // row holds. Those not written stay selected after the reload. `shown` is what the page
    // shows: the save refuses, writing nothing, when it is none or not the choice. The
    // result tells what was written, found done and not written, and why.
    TArticleSaveResult SaveArticles(const std::optional<vat::TNewSlots>& shown);
    // The same with both sides named.
    TArticleSaveResult SaveArticles(const std::optional<vat::TSlotPair>& shown)
    {
        return SaveArticles(shown ? std::optional(vat::TNewSlots{shown->imhaus, shown->ausserhaus}) : std::nullopt);
    }
    // The same save; false when any article was not written.
    bool SaveArticleVatRates(const std::optional<vat::TNewSlots>& shown) { return SaveArticles(shown).Saved(); }
    bool SaveArticleVatRates(const std::optional<vat::TSlotPair>& shown) { return SaveArticles(shown).Saved(); }

    // What a save would write, read from the data module's state alone: nothing is written
    // and no transaction is started.
    std::vector<vat::TSlotChangePreview> PreviewGeneralChanges(const vat::TVatRateSlots& newRates) const;
    std::vector<vat::TArticleChangePreview> PreviewArticleChanges() const;
    // What taking back the page's latest open set would do with the rows as they are now:
    // each open item with the slots it holds and will go back to, `unchanged` when it is
    // back already, or why it will be left alone. Reads the database, writes nothing.
    std::vector<vat::TArticleChangePreview> PreviewArticleTakeBack();
    std::vector<vat::TSlotChangePreview> PreviewGeneralTakeBack();

    using TArticleFailure = data::TArticleFailure;
    using TArticleRef = data::TArticleRef;

    // Told before the first article of a pass and after each one (TArticleSaveProgress);
    // returning false stops the pass after the article in hand.
    using TArticleSaveProgress = data::TArticleSaveProgress;
    std::function<bool(const TArticleSaveProgress&)> OnArticleSaveProgress;
    // Told now and then while a long read runs (a chain's article list), so that the window
    // can keep itself painted; the work stays on this thread.
    std::function<void()> OnBusy;
    static constexpr int BusyEveryMs = 100;
    // A batch of the article save is committed once it holds this many articles or has run
    // this long, whichever comes first.
    std::size_t ArticleBatchSize = 5000;
    int ArticleBatchMs = 2000;

    // The journal of change sets of this database, read when first wanted. A journal that
    // was damaged is set aside on reading; TakeJournalNotice() then says so, once.
    TJournal& Journal();
    QString TakeJournalNotice() { return Journal().TakeNotice(); }
    // Whether the next save can be recorded, so that it could be taken back.
    bool JournalWritable() { return Journal().CanWrite(); }
    // Why a save that went through could not be recorded (in part), or a batch a crash
    // left pending could not be settled; empty when it could. Kept until taken, for the
    // window to tell once; each operation's result tells its own.
    const QString& JournalFailure() const { return m_journalFailure; }
    QString TakeJournalFailure() { return std::exchange(m_journalFailure, QString()); }
    // What the journal and the plans of this database are kept under: once opened, what
    // identifies the database on its server (records/StoreKey.h), so that any spelling of
    // the server finds them; before that "server:file" as the configuration names it
    // (before any port fallback).
    QString JournalKey() const;
    // That spelling for the branch office `filialeName` of the configuration the process
    // finds (empty: the one [Allgemein] Datenbank names); empty without a configuration.
    static QString ConfiguredJournalKey(const TProcessInfo& process, const QString& filialeName = {});
    QString ConfiguredJournalKey() const { return ConfiguredJournalKey(m_process, FilialeName); }

    // Taking back the most recent change set of a page that still has something to take
    // back (TArticleTakeBack, TGeneralTakeBack). The result tells what was restored and
    // what not, and why.
    const TChangeSet* NextToTakeBack(TPageKind kind)
    {
        SettleJournal();
        return Journal().LatestOpen(kind);
    }
    // Reads the journal's file again when it changed since it was read (another window or a
    // plan's run recorded or took back a set meanwhile), so that NextToTakeBack names what
    // the file holds now.
    void ReadJournalAgain();
    TTakeBackResult TakeBackArticleSet();
    TTakeBackResult TakeBackGeneralSet();
    // The same; false when anything was not restored.
    bool TakeBackArticles() { return TakeBackArticleSet().complete; }
    bool TakeBackGeneral() { return TakeBackGeneralSet().complete; }
    using TRestoreProblem = data::TRestoreProblem;

    // Changes prepared now and carried out at a time of the database server's clock.
    // The server's clock: read once connected, then followed with a local timer. Without a
    // connection the local clock stands in, so that a due plan is still tried (and told
    // why it could not run). A UTC QDateTime holding the server's wall-clock time.
    QDateTime ServerNow();
    // When a change (or its take-back) happens, for its journal record: the server's clock,
    // as its protocol entry and the plans go, as the UTC instant whose local time reads as
    // the server's wall clock. No round trip: the clock ServerNow() follows.
    QDateTime ChangeTime();
    // Moves this module's clock `ms` ahead at once, as if that time had passed: tests reach
    // a plan's minute without waiting for it. The database's own clock is not touched.
    void PassTime(qint64 ms) { m_clockAhead += ms; }
    // Every plan of this database, earliest first.
    std::vector<TPlan> Plans();
    // Stores what a save of the page would do now as a plan due at `due`; nothing is
    // written to the database. False, with LastError(), when there is nothing to plan or
    // the time has passed or the plan cannot be stored.
    bool PlanArticleChange(const QDateTime& due);
    bool PlanGeneralChange(const vat::TVatRateSlots& newRates, const QDateTime& due);
    // Deletes a pending plan; false when it is gone or being carried out.
    bool DeletePlan(const QString& id);
    // What happened to one plan in ApplyDuePlans.
    using TPlanResult = data::TPlanResult;
    // Claims and carries out every plan whose time has come, each through the save of its
    // page (batched, journaled, with its protocol entries). Items whose database values are
    // no longer what the plan saw are skipped and reported; items that could not be written
    // stay in the plan, pending, with the reason.
    // Plans named in `except` wait (the user chose to keep them for now).
    std::vector<TPlanResult> ApplyDuePlans(const QStringList& except = {});
    // The plans that Plans() or ApplyDuePlans() could not read or take, one line each
    // (damaged, another database's, its files cannot be renamed); empty when none.
    const QStringList& PlanProblems() const { return m_planProblems; }

    // Why the last plan could not be made (PlanArticleChange, PlanGeneralChange); a save
    // or take-back tells its own in its result.
    const TDbFailure& LastFailure() const { return m_lastFailure; }
    const QString& LastError() const { return m_lastFailure.message; }
    const TProcessInfo& Process() const { return m_process; }

    // The station name derived from the command line or the computer.
    static QString DeriveStationName(const TProcessInfo& process);
    // A slot number as a row holds it: NULL is none, any other value at its full width.
    static vat::TSlotNumber SlotNumberOf(const fb::FbField& field);
    // The major version in a dotted version text ("8.60.10.68" gives 8); 0 when none.
    static std::int32_t MajorVersionOf(const QString& text);

private:
    friend class TOpenSequence;
    friend class TArticleSave;
    friend class TArticleBatchPass;
    friend class TArticleTakeBack;
    friend class TGeneralTakeBack;
    friend class TPlanRun;
    void DataModuleCreate();
    void DataModuleDestroy();
    bool ConnectBranchOffice(); // steps of configuration and connection; false: no file
    // Connects to Filiale, and once more on the other port when that fails.
    void ConnectWithFallback();
    // One attempt on dbKovantel.DBName, kept in ConnectAttempts() with the client's words.
    void TryConnect();
    // Keys the journal and the plans by the database's identity on its server, taking over
    // the files kept under the configuration's spelling; the spelling stays the key when
    // the identity could not be read (empty) or the files cannot be taken over.
    void KeyStoresByDatabase(const QString& identity);
    void LoadVatRateSlotsAndAccounts();
    void ReadArticleList();
    // The slot list of the lookup boxes, once per opened article data, in the open transaction.
    void ReadVatRatesList();
    using TArticleOutcome = data::TArticleOutcome;
    // When a guarded update found its row moved on, in the same unit: Gone when the row is
    // no more, AlreadyDone when it holds (ih, ah), the pair the unit was to leave, else
    // Changed. A side without a value is not looked at (the unit left it alone).
    TArticleOutcome WhatTheRowHolds(std::int32_t artikelid, const std::optional<vat::TSlotNumber>& ih,
                                    const std::optional<vat::TSlotNumber>& ah);
    // Settles the journal's batches that a crash left between their commit and its record.
    void SettleJournal();

    TProcessInfo m_process;
    TDbFailure m_lastFailure;
    TDbFailure m_openFailure;
    std::vector<TConnectAttempt> m_connectAttempts;
    QString m_configuredServer; // as the configuration names it, before any port fallback
    bool m_connectionLost = false;
    // Articles to select again at the next list that can be read: those a save left.
    std::vector<std::int32_t> m_keepSelected;
    bool m_vatRatesListLoaded = false;
    QString m_articleListNotice;
    QHash<std::int32_t, QString> m_longArticleNames;
    QHash<QString, QString> m_longGroupNames;
    QString m_journalKey;
    std::unique_ptr<TJournal> m_journal;
    QString m_journalFailure;
    QString m_journalSeen; // the journal file's name, size and time when last read
    std::unique_ptr<TPlanStore> m_planStore;
    TPlanStore* PlanStoreFor();
    bool m_serverClockRead = false;
    QDateTime m_serverClockAtRead;
    QElapsedTimer m_serverClock;
    qint64 m_clockAhead = 0;
    QStringList m_planProblems;
    // The article passes' statement, kept with its prepared blocks from one pass to the next:
    // preparing a block of a hundred articles costs more than writing them. Set up with the
    // entry of now on each call.
    std::unique_ptr<TArticleBatchStatement> m_articleStatement;
    TArticleBatchStatement& ArticleStatement();
};

} // namespace data
