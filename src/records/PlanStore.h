#pragma once

// Changes prepared now and carried out later: one file per plan, beside the journal of the
// same database. Plain file work only; carrying a plan out lives in the data module.

#include "records/Journal.h"
#include "records/PlanRule.h"
#include "vat/VatTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace records {

// An article as the page showed it when the plan was made, and the pair it is to get.
using TPlanArticle = TArticleChange;

struct TPlanSlot
{
    int slot = 0;
    double oldRate = 0;
    double newRate = 0;
};

struct TPlan
{
    QString id;
    // The database server's clock, as it reads (no zone): carried in a UTC QDateTime so
    // that no local daylight-saving rule bends it.
    QDateTime due;
    TPageKind kind = TPageKind::Articles;
    QString station;
    TSetStamp stamp; // who planned it, and the rates then
    // Why the last attempt did not carry it out; empty when none was made.
    QString reason;
    // Taken by a run that has not finished (or was killed while carrying it out).
    bool claimed = false;
    std::vector<TPlanArticle> articles;
    std::vector<TPlanSlot> rateSlots;
    // The rule the articles were chosen by, when they were ("Nach Satz auswählen …").
    std::optional<TPlanRule> rule;

    // A change for a limited time is a pair of plans. The change names its return
    // (`returnPlan`); the return names the change while that is still to run (`returnOf`)
    // and the change sets it will take back as "Rückgängig" would (`returnSets`), known once
    // the change is carried out, or at once for a change already made. A return carries no
    // items of its own: it puts back exactly what its sets recorded.
    bool isReturn = false;
    QString returnOf;
    QStringList returnSets;
    QString returnPlan;
};

class TPlanStore
{
public:
    // 2: every line sealed by its checksum, the end line counting the items.
    // 3: a change for a limited time and its return, linked.
    static constexpr int FormatVersion = 3;

    TPlanStore(const QString& directory, const QString& key);
    ~TPlanStore();
    TPlanStore(const TPlanStore&) = delete;
    TPlanStore& operator=(const TPlanStore&) = delete;

    // Every plan of this database, pending and claimed, earliest due first. Files that
    // cannot be read are left alone and named in Notice(), one line each. The files are
    // read again only when one of them changed (name, size, time or inode).
    std::vector<TPlan> Plans();
    const QString& Notice() const { return m_notice; }
    // How many plan files have been read so far: the window asks every second, and a large
    // plan is read once.
    std::size_t FilesRead() const { return m_filesRead; }

    // Writes a new plan (or replaces a pending one) as a whole: written aside, synced, read
    // back and only then renamed into place, so that a failed write leaves the old plan.
    bool Save(const TPlan& plan);
    // Deletes a pending plan; false when it is not pending (gone, or being carried out).
    bool Remove(const QString& id);

    // Takes a plan for this store: an exclusive lock on the plan's lock file, held until
    // Finish or Release (or the process's end), decides which of two runs at once gets it;
    // the plan file is then renamed to show it is being carried out. A claimed plan whose
    // run died (its lock is free) is taken again. Nothing when another run holds it or it
    // is gone. Whatever else keeps it from being taken (its files cannot be made or renamed,
    // it cannot be read) is told in ClaimFailure(); empty when another run holds it or it is
    // gone.
    std::optional<TPlan> Claim(const QString& id);
    const QString& ClaimFailure() const { return m_claimFailure; }
    // A claimed plan carried out: its file goes.
    bool Finish(const QString& id);
    // A claimed plan that could not (wholly) run goes back to pending, as `plan` now says.
    bool Release(const TPlan& plan);

    const QString& WriteFailure() const { return m_writeFailure; }
    const QString& Key() const { return m_key; }
    static QString NewId() { return TJournal::NewId(); }

private:
    QString PendingName(const QString& id) const;
    QString ClaimedName(const QString& id) const;
    QString LockName(const QString& id) const;
    void Unlock(const QString& id);
    bool Write(const QString& fileName, const TPlan& plan);
    std::optional<TPlan> Read(const QString& fileName);
    QByteArray Encode(const TPlan& plan) const;
    // The names, sizes, times and inodes of this database's plan files, as one text.
    QByteArray Signature() const;

    QString m_directory;
    QString m_key;
    QString m_prefix; // "plan-<hash of the key>-"
    QString m_notice;
    QString m_writeFailure;
    QString m_claimFailure;
    QByteArray m_readSignature; // of the files that m_plans and m_notice were read from
    std::vector<TPlan> m_plans;
    std::size_t m_filesRead = 0;
    std::map<QString, int> m_locks; // plan id → descriptor of its locked lock file
};

} // namespace records
