#include "records/PlanStore.h"

#include "records/RecordLines.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace records {

namespace {

const QString Magic = QStringLiteral("KOVANTEL-MWST-PLAN");
const QString PendingSuffix = QStringLiteral(".txt");
const QString ClaimedSuffix = QStringLiteral(".claimed");

QByteArray Line(const QStringList& fields)
{
    return records::JoinFields(fields) + '\n';
}

QString DueText(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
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

bool TPlanStore::Write(const QString& fileName, const TPlan& plan)
{
    m_writeFailure.clear();
    if (!QDir().mkpath(m_directory)) {
        m_writeFailure = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.")
                             .arg(QDir::toNativeSeparators(m_directory));
        return false;
    }
    QByteArray bytes = Line({Magic, QString::number(FormatVersion), m_key});
    bytes += Line({QStringLiteral("PLAN"), plan.id, DueText(plan.due),
                   plan.kind == TPageKind::General ? QStringLiteral("ALLGEMEIN") : QStringLiteral("ARTIKEL"),
                   plan.station});
    if (!plan.reason.isEmpty())
        bytes += Line({QStringLiteral("GRUND"), plan.reason});
    for (const TPlanArticle& a : plan.articles)
        bytes += Line({QStringLiteral("ART"), QString::number(a.artikelid), records::SlotText(a.oldIh),
                       records::SlotText(a.oldAh), QString::number(a.newIh), QString::number(a.newAh),
                       a.warengruppe, a.artikelbezeichnung});
    for (const TPlanSlot& s : plan.rateSlots)
        bytes += Line({QStringLiteral("SLOT"), QString::number(s.slot), records::RateText(s.oldRate),
                       records::RateText(s.newRate)});
    bytes += Line({QStringLiteral("ENDE")});
    // Written aside and renamed into place: a reader sees the old plan or the new one whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_writeFailure = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString());
        return false;
    }
    records::SyncDirectory(m_directory);
    return true;
}

std::optional<TPlan> TPlanStore::Read(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt; // taken or deleted by another run meanwhile
    const QList<QByteArray> lines = file.readAll().split('\n');
    auto bad = [&] {
        m_notice += QStringLiteral("Die vorgemerkte Änderung %1 ist beschädigt.\n")
                        .arg(QDir::toNativeSeparators(fileName));
        return std::nullopt;
    };
    TPlan plan;
    bool ended = false;
    records::TFieldReader r;
    for (qsizetype i = 0; i < lines.size() && !ended; ++i) {
        const QStringList f = records::SplitFields(lines[i]);
        if (i == 0) {
            if (f.size() != 3 || f[0] != Magic || f[1] != QString::number(FormatVersion) || f[2] != m_key)
                return bad();
        } else if (f[0] == QLatin1String("PLAN") && f.size() == 5) {
            plan.id = f[1];
            plan.due = QDateTime::fromString(f[2], QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            plan.due.setTimeSpec(Qt::UTC);
            plan.kind = f[3] == QLatin1String("ALLGEMEIN") ? TPageKind::General : TPageKind::Articles;
            plan.station = f[4];
            r.Require(plan.due.isValid());
        } else if (f[0] == QLatin1String("GRUND") && f.size() == 2) {
            plan.reason = f[1];
        } else if (f[0] == QLatin1String("ART") && f.size() == 8) {
            TPlanArticle a;
            a.artikelid = r.Int(f[1]);
            a.oldIh = r.Slot(f[2]);
            a.oldAh = r.Slot(f[3]);
            a.newIh = r.Int(f[4]);
            a.newAh = r.Int(f[5]);
            a.warengruppe = f[6];
            a.artikelbezeichnung = f[7];
            plan.articles.push_back(a);
        } else if (f[0] == QLatin1String("SLOT") && f.size() == 4) {
            plan.rateSlots.push_back({r.Int(f[1]), r.Rate(f[2]), r.Rate(f[3])});
        } else if (f[0] == QLatin1String("ENDE")) {
            ended = true;
        } else {
            return bad();
        }
        if (!r.Ok())
            return bad();
    }
    if (!ended || plan.id.isEmpty())
        return bad();
    return plan;
}

std::vector<TPlan> TPlanStore::Plans()
{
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
    std::stable_sort(plans.begin(), plans.end(),
                     [](const TPlan& a, const TPlan& b) { return a.due < b.due; });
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
    if (m_locks.count(id))
        return std::nullopt; // this store carries it out already
    // The kernel lets go of the lock when its process ends, however it ends: a run that
    // died leaves the plan to the next one.
    const int fd = ::open(QFile::encodeName(LockName(id)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    m_locks[id] = fd;
    // Under the lock, the plan file says where it stands: pending, claimed by a run that
    // died, or gone (carried out or deleted before the lock came to us).
    const QByteArray from = QFile::encodeName(PendingName(id));
    const QByteArray to = QFile::encodeName(ClaimedName(id));
    if (std::rename(from.constData(), to.constData()) == 0)
        records::SyncDirectory(m_directory);
    else if (!QFile::exists(ClaimedName(id))) {
        Unlock(id);
        return std::nullopt;
    }
    auto plan = Read(ClaimedName(id));
    if (!plan) {
        Unlock(id);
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
    if (!Write(ClaimedName(plan.id), plan))
        return false;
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
