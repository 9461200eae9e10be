#include "records/StoreKey.h"

#include "records/RecordLines.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace records {

namespace {

const QString KeyMagic = QStringLiteral("KOVANTEL-MWST-KEY");
const QString LockSuffix = QStringLiteral(".lock");

QString JournalName(const QString& directory, const QString& key)
{
    return directory + QStringLiteral("/journal-") + StoreKeyHash(key) + QStringLiteral(".txt");
}

QString PlanPrefix(const QString& key)
{
    return QStringLiteral("plan-") + StoreKeyHash(key) + QLatin1Char('-');
}

QString KeyFileName(const QString& directory, const QString& configuredKey)
{
    return directory + QStringLiteral("/key-") + StoreKeyHash(configuredKey) + QStringLiteral(".txt");
}

// The first line of one of the tool's files with `newKey` in place of `oldKey`, sealed as it
// was; nothing when it is not a first line of ours naming `oldKey`.
std::optional<QByteArray> HeaderFor(const QByteArray& line, const QString& oldKey, const QString& newKey)
{
    const std::optional<QStringList> sealed = OpenSealedLine(line);
    QStringList fields = sealed ? *sealed : SplitFields(line);
    if (fields.size() < 3 || !fields.at(0).startsWith(QLatin1String("KOVANTEL-MWST-")) || fields.at(2) != oldKey)
        return std::nullopt;
    fields[2] = newKey;
    return sealed ? SealedLine(fields) : JoinFields(fields) + '\n';
}

// 0 when written and synced, else the error; nothing is left behind on an error.
int WriteSynced(const QString& fileName, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    qsizetype done = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(QFile::encodeName(fileName).constData());
    return error;
}

enum class TMove { Moved, NotOurs, Gone, Failed };

// Copies `from` to `to` under the new key and removes `from`. The copy is complete and
// synced before it gets its name, and the name is taken only when free: a second run
// taking the same files over at the same moment finds it taken and leaves it.
TMove MoveUnderKey(const QString& from, const QString& to, const QString& oldKey, const QString& newKey,
                   QString& failure)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        if (!in.exists())
            return TMove::Gone;
        failure = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(from), in.errorString());
        return TMove::Failed;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    const qsizetype lineEnd = bytes.indexOf('\n');
    const std::optional<QByteArray> header =
        lineEnd < 0 ? std::nullopt : HeaderFor(bytes.left(lineEnd), oldKey, newKey);
    if (!header)
        return TMove::NotOurs;

    const QString temp = to + QStringLiteral(".neu-") + QString::number(::getpid());
    const QByteArray tempName = QFile::encodeName(temp);
    if (const int error = WriteSynced(temp, *header + bytes.mid(lineEnd + 1)); error != 0) {
        failure = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(temp), QString::fromLocal8Bit(std::strerror(error)));
        return TMove::Failed;
    }
    const int linked = ::link(tempName.constData(), QFile::encodeName(to).constData());
    const int linkError = errno;
    ::unlink(tempName.constData());
    if (linked != 0 && linkError != EEXIST) {
        failure = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(to), QString::fromLocal8Bit(std::strerror(linkError)));
        return TMove::Failed;
    }
    ::unlink(QFile::encodeName(from).constData());
    return TMove::Moved;
}

} // namespace

QString StoreKeyHash(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

bool AdoptStoreFiles(const QString& directory, const QString& oldKey, const QString& newKey, QString* failure)
{
    if (failure)
        failure->clear();
    if (oldKey == newKey || !QDir(directory).exists())
        return true;
    QString why;
    auto fail = [&] {
        SyncDirectory(directory);
        if (failure)
            *failure = why;
        return false;
    };

    // The journal first: while it cannot move, the plans stay with it under the old key.
    const QString oldJournal = JournalName(directory, oldKey);
    const QString newJournal = JournalName(directory, newKey);
    if (QFile::exists(oldJournal) && !QFile::exists(newJournal) &&
        MoveUnderKey(oldJournal, newJournal, oldKey, newKey, why) == TMove::Failed)
        return fail();

    // One file per plan, each named by its own id: a plan kept under the old key joins those
    // under the new one (one made by a start that could not take the journal over). A lock
    // file holds nothing: one left under the old name belongs to no plan.
    const QDir dir(directory);
    const QString oldPrefix = PlanPrefix(oldKey);
    const QString newPrefix = PlanPrefix(newKey);
    bool ok = true;
    for (const QString& name : dir.entryList({oldPrefix + QLatin1Char('*')}, QDir::Files, QDir::Name)) {
        if (name.endsWith(LockSuffix))
            continue;
        const QString to = dir.filePath(newPrefix + name.mid(oldPrefix.size()));
        if (!QFile::exists(to) && MoveUnderKey(dir.filePath(name), to, oldKey, newKey, why) == TMove::Failed)
            ok = false;
    }
    if (!ok)
        return fail();
    SyncDirectory(directory);
    return true;
}

QString RememberedStoreKey(const QString& directory, const QString& configuredKey)
{
    QFile file(KeyFileName(directory, configuredKey));
    if (!file.open(QIODevice::ReadOnly))
        return configuredKey;
    QByteArray line = file.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    const std::optional<QStringList> fields = OpenSealedLine(line);
    if (!fields || fields->size() != 3 || fields->at(0) != KeyMagic || fields->at(1) != configuredKey ||
        fields->at(2).isEmpty())
        return configuredKey;
    return fields->at(2);
}

bool RememberStoreKey(const QString& directory, const QString& configuredKey, const QString& storeKey)
{
    if (RememberedStoreKey(directory, configuredKey) == storeKey)
        return true;
    if (!QDir().mkpath(directory))
        return false;
    QSaveFile file(KeyFileName(directory, configuredKey));
    const QByteArray bytes = SealedLine({KeyMagic, configuredKey, storeKey});
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    SyncDirectory(directory);
    return true;
}

} // namespace records
