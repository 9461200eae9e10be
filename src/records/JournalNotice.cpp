// What a read of the journal found and did to its file (set it aside, marked damaged lines),
// kept beside it until a window has told it: a timer's run that did it has no one to tell
// but its log.

#include "records/Journal.h"

#include "records/RecordLines.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace records {

namespace {

// Between two kept notices; a notice's own lines are single line breaks.
const QByteArray Separator = QByteArrayLiteral("\n\n");

} // namespace

QString TJournal::KeptNoticeFileName() const
{
    return m_fileName + QStringLiteral(".hinweis");
}

void TJournal::KeepForWindow(const QString& notice)
{
    if (notice.isEmpty())
        return;
    // Under its own lock: the window may be taking it while a timer's run adds to it.
    TLockedFile file;
    QString failure;
    if (file.Open(KeptNoticeFileName(), true, failure)) {
        const QByteArray bytes = (file.Size() > 0 ? Separator : QByteArray()) + notice.toUtf8();
        file.AppendSynced(bytes, failure);
    }
    // A notice that cannot be kept is still told by this process.
}

QString TJournal::TakeNotice()
{
    QString notice = std::exchange(m_notice, QString());
    const QString kept = KeptNoticeFileName();
    if (!QFileInfo::exists(kept))
        return notice;
    TLockedFile lock;
    QString failure;
    if (!lock.Open(kept, false, failure))
        return notice;
    QFile file(kept);
    if (!file.open(QIODevice::ReadOnly))
        return notice;
    const QByteArray bytes = file.readAll();
    file.close();
    // Gone before the lock is let go: another window takes nothing twice.
    if (!QFile::remove(kept))
        return notice;
    SyncDirectory(QFileInfo(kept).absolutePath());
    // What this process found itself is in both.
    for (const QString& piece : QString::fromUtf8(bytes).split(QString::fromLatin1(Separator), Qt::SkipEmptyParts))
        if (!notice.contains(piece))
            notice = notice.isEmpty() ? piece : notice + QString::fromLatin1(Separator) + piece;
    return notice;
}

} // namespace records
