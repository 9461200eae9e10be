#include "records/PlanStore.h"

#include "records/RecordLines.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {

namespace {

const QString Magic = QStringLiteral("KOVANTEL-MWST-PLAN");
const QString PendingSuffix = QStringLiteral(".txt");
const QString ClaimedSuffix = QStringLiteral(".claimed");
const QString DueFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

QString DueText(const QDateTime& t)
{
    return t.toString(DueFormat);
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString Native(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

// Writes `bytes` as the whole of `fileName`, synced, and reads them back: empty when all of
// it is there, else why not. A short write (a full disk, a size limit) is a failure.
QString WriteWhole(const QString& fileName, const QByteArray& bytes)
{
    const int fd =
        ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return ErrnoText(errno);
    QString why;
    qsizetype done = 0;
    while (why.isEmpty() && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            why = n < 0 ? ErrnoText(errno) : QStringLiteral("Die Datei wurde nicht ganz geschrieben.");
        else
            done += n;
    }
    if (why.isEmpty() && ::fsync(fd) != 0)
        why = ErrnoText(errno);
    if (::close(fd) != 0 && why.isEmpty())
        why = ErrnoText(errno);
    if (why.isEmpty()) {
        QFile back(fileName);
        if (!back.open(QIODevice::ReadOnly) || back.readAll() != bytes)
            why = QStringLiteral("Die Datei enthält nach dem Schreiben nicht, was geschrieben wurde.");
    }
    return why;
}

} // namespace

TPlanStore::TPlanStore(const QString& directory, const QString& key) : m_directory(directory), m_key(key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    m_prefix = QStringLiteral("plan-") + QString::fromLatin1(hash) + QLatin1Char('-');
}

TPlanStore::~TPlanStore()
{
    for (const auto& [id, fd] : m_locks)
        ::close(fd);
}

QString TPlanStore::LockName(const QString& id) const
{
    return m_directory + QLatin1Char('/') + m_prefix + id + QStringLiteral(".lock");
}

void TPlanStore::Unlock(const QString& id)
{
    const auto it = m_locks.find(id);
    if (it == m_locks.end())
        return;
    ::close(it->second);
    m_locks.erase(it);
}

QString TPlanStore::PendingName(const QString& id) const
{
    return m_directory + QLatin1Char('/') + m_prefix + id + PendingSuffix;
}

QString TPlanStore::ClaimedName(const QString& id) const
{
    return m_directory + QLatin1Char('/') + m_prefix + id + ClaimedSuffix;
}

QByteArray TPlanStore::Encode(const TPlan& plan) const
{
    QByteArray bytes = SealedLine({Magic, QString::number(FormatVersion), m_key});
    bytes +=
        SealedLine({QStringLiteral("PLAN"), plan.id, DueText(plan.due),
                    plan.kind == TPageKind::General ? QStringLiteral("ALLGEMEIN") : QStringLiteral("ARTIKEL"),
                    plan.station});
    if (!plan.stamp.Empty())
        bytes += SealedLine(QStringList{QStringLiteral("KOPF")} + plan.stamp.Fields());
    if (!plan.reason.isEmpty())
        bytes += SealedLine({QStringLiteral("GRUND"), plan.reason});
    for (const TPlanArticle& a : plan.articles)
        bytes += SealedLine(QStringList{QStringLiteral("ART")} + ArticleFields(a));
    if (plan.rule) {
        QStringList fields{QStringLiteral("REGEL")};
        for (const TPlanRule::Side* side : {&plan.rule->inHouse, &plan.rule->outOfHouse})
            fields << SlotText(side->from) << RateText(side->fromRate) << SlotText(side->to) << RateText(side->toRate);
        fields += plan.rule->groups;
        bytes += SealedLine(fields);
    }
    for (const TPlanSlot& s : plan.rateSlots)
        bytes += SealedLine(
            {QStringLiteral("SLOT"), QString::number(s.slot), RateText(s.oldRate), RateText(s.newRate)});
    if (plan.isReturn)
        bytes += SealedLine(QStringList{QStringLiteral("RUECKKEHR"), plan.returnOf} + plan.returnSets);
    if (!plan.returnPlan.isEmpty())
        bytes += SealedLine({QStringLiteral("BEFRISTET"), plan.returnPlan});
    // The counts see lines that went missing whole, each with its own checksum intact.
    bytes += SealedLine({QStringLiteral("ENDE"), QString::number(plan.articles.size()),
                         QString::number(plan.rateSlots.size())});
    return bytes;
}

bool TPlanStore::Write(const QString& fileName, const TPlan& plan)
{
    m_writeFailure.clear();
    if (!QDir().mkpath(m_directory)) {
        m_writeFailure = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(Native(m_directory));
        return false;
    }
    // Written aside and renamed into place only when whole: a reader sees the old plan or
    // the new one, and a write that fails leaves the old one as it was.
    const QString aside = fileName + QStringLiteral(".neu");
    QString why = WriteWhole(aside, Encode(plan));
    if (why.isEmpty() &&
        std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(fileName).constData()) != 0)
        why = ErrnoText(errno);
    if (!why.isEmpty()) {
        QFile::remove(aside);
        m_writeFailure = QStringLiteral("%1: %2").arg(Native(fileName), why);
        return false;
    }
    SyncDirectory(m_directory);
    return true;
}

std::optional<TPlan> TPlanStore::Read(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt; // taken or deleted by another run meanwhile
    ++m_filesRead;
    QList<QByteArray> lines = file.readAll().split('\n');
    auto bad = [&](const QString& why) {
        m_notice += QStringLiteral("Die vorgemerkte Änderung %1 %2.\n").arg(Native(fileName), why);
        return std::nullopt;
    };
    const QString damaged = QStringLiteral("ist beschädigt");
    if (lines.size() < 2 || !lines.back().isEmpty())
        return bad(damaged); // cut short: its last line has no end
    lines.removeLast();
    // The first version's lines carry no checksum; its plans are still read, as are the
    // second's, which knew no returns.
    auto header = OpenSealedLine(lines.front());
    const bool sealed = header && header->size() == 3 && header->at(0) == Magic &&
                        (header->at(1) == QLatin1String("2") || header->at(1) == QString::number(FormatVersion));
    const bool withReturns = sealed && header->at(1) == QString::number(FormatVersion);
    if (!sealed)
        header = SplitFields(lines.front());
    if (header->size() != 3 || header->at(0) != Magic || (!sealed && header->at(1) != QLatin1String("1")))
        return bad(damaged);
    if (header->at(2) != m_key)
        return bad(QStringLiteral("gehört zu einer anderen Datenbank"));
    TPlan plan;
    bool ended = false;
    TFieldReader r;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (ended)
            return bad(damaged); // nothing may follow the end
        const std::optional<QStringList> fields = sealed ? OpenSealedLine(lines[i]) : SplitFields(lines[i]);
        if (!fields)
            return bad(damaged);
        const QStringList& f = *fields;
        if (f[0] == QLatin1String("PLAN") && f.size() == 5 && plan.id.isEmpty()) {
            plan.id = f[1];
            plan.due = QDateTime::fromString(f[2], DueFormat);
            plan.due.setTimeSpec(Qt::UTC);
            plan.kind = f[3] == QLatin1String("ALLGEMEIN") ? TPageKind::General : TPageKind::Articles;
            plan.station = f[4];
            r.Require(plan.due.isValid() &&
                      (f[3] == QLatin1String("ALLGEMEIN") || f[3] == QLatin1String("ARTIKEL")));
        } else if (f[0] == QLatin1String("KOPF") && TSetStamp::Parse(f.mid(1), plan.stamp)) {
        } else if (f[0] == QLatin1String("GRUND") && f.size() == 2) {
            plan.reason = f[1];
        } else if (f[0] == QLatin1String("ART") && f.size() == 1 + ArticleFieldCount) {
            plan.articles.push_back(ReadArticleFields(f, 1, r));
        } else if (f[0] == QLatin1String("REGEL") && f.size() >= 9 && !plan.rule) {
            TPlanRule rule;
            int i = 1;
            for (TPlanRule::Side* side : {&rule.inHouse, &rule.outOfHouse}) {
                side->from = r.Slot(f[i++]);
                side->fromRate = r.Rate(f[i++]);
                side->to = r.Slot(f[i++]);
                side->toRate = r.Rate(f[i++]);
            }
            rule.groups = f.mid(i);
            plan.rule = std::move(rule);
        } else if (f[0] == QLatin1String("SLOT") && f.size() == 4) {
            plan.rateSlots.push_back({r.Int(f[1]), r.Rate(f[2]), r.Rate(f[3])});
            r.Require(plan.rateSlots.back().slot >= 0 && plan.rateSlots.back().slot < 5);
        } else if (withReturns && f[0] == QLatin1String("RUECKKEHR") && f.size() >= 2 && !plan.isReturn) {
            plan.isReturn = true;
            plan.returnOf = f[1];
            plan.returnSets = f.mid(2);
        } else if (withReturns && f[0] == QLatin1String("BEFRISTET") && f.size() == 2 && plan.returnPlan.isEmpty()) {
            plan.returnPlan = f[1];
            r.Require(!plan.returnPlan.isEmpty());
        } else if (f[0] == QLatin1String("ENDE") && (!sealed || f.size() == 3)) {
            ended = true;
            if (sealed)
                r.Require(r.Int(f[1]) == static_cast<int>(plan.articles.size()) &&
                          r.Int(f[2]) == static_cast<int>(plan.rateSlots.size()));
        } else {
            return bad(damaged);
        }
        if (!r.Ok())
            return bad(damaged);
    }
    if (!ended || plan.id.isEmpty())
        return bad(damaged);
    return plan;
}

QByteArray TPlanStore::Signature() const
{
    QByteArray signature;
    const QDir dir(m_directory);
    for (const QString& name : dir.entryList({m_prefix + QLatin1Char('*')}, QDir::Files, QDir::Name)) {
        if (!name.endsWith(ClaimedSuffix) && !name.endsWith(PendingSuffix))
            continue;
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(dir.filePath(name)).constData(), &st) != 0)
            continue;
        signature += QFile::encodeName(name) + ' ' + QByteArray::number(static_cast<qulonglong>(st.st_ino)) +
                     ' ' + QByteArray::number(static_cast<qlonglong>(st.st_size)) + ' ' +
                     QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + '.' +
                     QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec)) + '\n';
    }
    return signature;
}

std::vector<TPlan> TPlanStore::Plans()
{
    // A plan file is replaced by renaming a new one into place, so a changed plan has a new
    // inode as well as a new time: an unchanged listing means unchanged plans.
    const QByteArray signature = Signature();
    if (!m_readSignature.isNull() && signature == m_readSignature)
        return m_plans;
    m_notice.clear();
    std::vector<TPlan> plans;
    const QDir dir(m_directory);
    const QStringList names = dir.entryList({m_prefix + QLatin1Char('*')}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const bool claimed = name.endsWith(ClaimedSuffix);
        if (!claimed && !name.endsWith(PendingSuffix))
            continue;
        auto plan = Read(dir.filePath(name));
        if (!plan)
            continue;
        plan->claimed = claimed;
        plans.push_back(*plan);
    }
    // Plans of the same minute run in the order they were made (their ids begin with the
    // time of making), not in the order the directory happens to list their files.
    std::sort(plans.begin(), plans.end(), [](const TPlan& a, const TPlan& b) {
        return a.due != b.due ? a.due < b.due : a.id < b.id;
    });
    m_plans = plans;
    // A file that went or came while they were read is seen at the next call.
    m_readSignature = signature.isNull() ? QByteArray("") : signature;
    return plans;
}

bool TPlanStore::Save(const TPlan& plan)
{
    return Write(PendingName(plan.id), plan);
}

bool TPlanStore::Remove(const QString& id)
{
    const bool removed = QFile::remove(PendingName(id));
    if (removed)
        records::SyncDirectory(m_directory);
    return removed;
}

std::optional<TPlan> TPlanStore::Claim(const QString& id)
{
    m_claimFailure.clear();
    if (m_locks.count(id))
        return std::nullopt; // this store carries it out already
    auto cannot = [&](const QString& why) {
        m_claimFailure = QStringLiteral("Die vorgemerkte Änderung %1 kann nicht übernommen werden: %2")
                             .arg(Native(PendingName(id)), why);
        return std::nullopt;
    };
    // The kernel lets go of the lock when its process ends, however it ends: a run that
    // died leaves the plan to the next one.
    const int fd = ::open(QFile::encodeName(LockName(id)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return cannot(ErrnoText(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return std::nullopt; // another run has it
        return cannot(ErrnoText(error));
    }
    m_locks[id] = fd;
    // Under the lock, the plan file says where it stands: pending, claimed by a run that
    // died, or gone (carried out or deleted before the lock came to us).
    const QByteArray from = QFile::encodeName(PendingName(id));
    const QByteArray to = QFile::encodeName(ClaimedName(id));
    if (std::rename(from.constData(), to.constData()) == 0) {
        SyncDirectory(m_directory);
    } else if (const int error = errno; error != ENOENT) {
        Unlock(id);
        return cannot(ErrnoText(error));
    } else if (!QFile::exists(ClaimedName(id))) {
        Unlock(id);
        return std::nullopt;
    }
    const QString noticeBefore = m_notice;
    auto plan = Read(ClaimedName(id));
    if (!plan) {
        const QString why = m_notice.mid(noticeBefore.size()).trimmed();
        m_notice = noticeBefore;
        Unlock(id);
        m_claimFailure =
            why.isEmpty()
                ? QStringLiteral("Die vorgemerkte Änderung %1 ist verschwunden.").arg(Native(ClaimedName(id)))
                : why;
        return std::nullopt;
    }
    plan->claimed = true;
    return plan;
}

bool TPlanStore::Finish(const QString& id)
{
    // The plan file goes first: whoever takes the lock next finds nothing left to run. The
    // lock file goes too; a run that opened it meanwhile finds no plan under it.
    const bool removed = QFile::remove(ClaimedName(id));
    records::SyncDirectory(m_directory);
    QFile::remove(LockName(id));
    Unlock(id);
    return removed;
}

bool TPlanStore::Release(const TPlan& plan)
{
    // The claimed file is rewritten first and only then renamed back, so that the plan is
    // never pending twice nor pending with content another run might not see.
    if (!Write(ClaimedName(plan.id), plan)) {
        // The claimed file still holds the whole plan: the next run (this process's too,
        // once a minute) takes it again, and what was written already is not written twice.
        Unlock(plan.id);
        return false;
    }
    const QByteArray from = QFile::encodeName(ClaimedName(plan.id));
    const QByteArray to = QFile::encodeName(PendingName(plan.id));
    if (std::rename(from.constData(), to.constData()) != 0) {
        m_writeFailure =
            QStringLiteral("%1 kann nicht zurückgestellt werden.").arg(QDir::toNativeSeparators(from));
        Unlock(plan.id);
        return false;
    }
    records::SyncDirectory(m_directory);
    Unlock(plan.id);
    return true;
}

} // namespace records
