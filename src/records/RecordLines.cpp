/*
 * Carries the tool's record lines between fields and bytes, and does the file work its writers
 * need. A record goes out as ArticleFields or other field lists, through Escape and JoinFields
 * into one tab-separated line, sealed by SealedLine with a four-digit hex checksum; reading runs
 * back through OpenSealedLine, SplitFields, Unescape and a TFieldReader that collects every bad
 * field into one Ok(). TLockedFile must be opened with Open before Size, AppendSynced or CutTo
 * touch its descriptor. Writes and renames go through FileCalls(), so replacing those calls
 * changes what every appending and renaming caller sees.
 */
#include "records/RecordLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {

namespace {

QByteArray Checksum(const QByteArray& payload)
{
    // Padded to a fixed width of four: a checksum of 0x3a is written as "003a", so the text
    // compares equal to the tail of the line as written.
    return QByteArray::number(LineChecksum(payload), 16).rightJustified(4, '0');
}

// Built once, by the static in LineChecksum, so that a long journal is checked a byte per table
// lookup instead of eight shifts.
struct TCrcTable
{
    quint16 entry[256];
    TCrcTable()
    {
        for (int i = 0; i < 256; ++i) {
            quint16 crc = static_cast<quint16>(i);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0x8408) : static_cast<quint16>(crc >> 1);
            entry[i] = crc;
        }
    }
};

// Only the percent sign, tab and line breaks are escaped; every other character, including
// non-ASCII, passes through unchanged, and the UTF-8 conversion is left to JoinFields.
QString Escape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '%':
            out += QStringLiteral("%25");
            break;
        case '\t':
            out += QStringLiteral("%09");
            break;
        case '\n':
            out += QStringLiteral("%0A");
            break;
        case '\r':
            out += QStringLiteral("%0D");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString Unescape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A percent sign without two hex digits after it is kept as it stands: "50%" reads back as
        // "50%", while "%25" becomes "%".
        if (s[i] == QLatin1Char('%') && i + 2 < s.size()) {
            bool ok = false;
            const int code = s.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

} // namespace

quint16 LineChecksum(QByteArrayView payload)
{
    static const TCrcTable table;
    quint16 crc = 0xFFFF;
    for (const char c : payload)
        crc = static_cast<quint16>((crc >> 8) ^ table.entry[(crc ^ static_cast<quint8>(c)) & 0xFF]);
    return static_cast<quint16>(~crc);
}

QByteArray SealedLine(const QStringList& fields)
{
    const QByteArray payload = JoinFields(fields);
    return payload + '\t' + Checksum(payload) + '\n';
}

std::optional<QStringList> OpenSealedLine(const QByteArray& line)
{
    // The last tab is taken because the checksum is always the final field and escaped fields hold
    // no tab of their own; a line with no tab at all cannot be sealed.
    const qsizetype tab = line.lastIndexOf('\t');
    if (tab < 0)
        return std::nullopt;
    const QByteArray payload = line.left(tab);
    // A line cut short loses or changes its tail, so the comparison fails and the whole line is
    // refused rather than partly read.
    if (line.mid(tab + 1) != Checksum(payload))
        return std::nullopt;
    return SplitFields(payload);
}

QByteArray JoinFields(const QStringList& fields)
{
    QStringList escaped;
    escaped.reserve(fields.size());
    for (const QString& f : fields)
        escaped << Escape(f);
    return escaped.join(QLatin1Char('\t')).toUtf8();
}

QStringList SplitFields(const QByteArray& line)
{
    QStringList fields;
    for (const QString& f : QString::fromUtf8(line).split(QLatin1Char('\t')))
        fields << Unescape(f);
    return fields;
}

QString FieldText(QByteArrayView field)
{
    const QString text = QString::fromUtf8(field);
    // The unescape pass is skipped when no percent sign is present, since nothing could then be
    // decoded.
    return field.contains('%') ? Unescape(text) : text;
}

QString SlotText(const vat::TSlotNumber& n)
{
    return n ? QString::number(*n) : QStringLiteral("-");
}

bool ParseSlot(const QString& s, vat::TSlotNumber& out)
{
    if (s == QLatin1String("-")) {
        out.reset();
        return true;
    }
    bool ok = false;
    // An empty or non-numeric field makes toInt fail, and the false is passed up; `out` then holds
    // 0, not nothing.
    out = s.toInt(&ok);
    return ok;
}

QString NewSlotText(const std::optional<std::int32_t>& n)
{
    return n ? QString::number(*n) : QStringLiteral("=");
}

bool ParseNewSlot(QStringView s, std::optional<std::int32_t>& out)
{
    if (s == u"=") {
        out.reset();
        return true;
    }
    bool ok = false;
    out = s.toInt(&ok);
    return ok;
}

int TFieldReader::Int(const QString& s)
{
    bool good = false;
    // The value is returned even when the field was bad; the caller reads on and learns of the
    // failure only from Ok() at the record's end.
    const int v = s.toInt(&good);
    Require(good);
    return v;
}

double TFieldReader::Rate(const QString& s)
{
    bool good = false;
    const double v = s.toDouble(&good);
    Require(good);
    return v;
}

vat::TSlotNumber TFieldReader::Slot(const QString& s)
{
    vat::TSlotNumber n;
    Require(ParseSlot(s, n));
    return n;
}

std::optional<std::int32_t> TFieldReader::NewSlot(const QString& s)
{
    std::optional<std::int32_t> n;
    Require(ParseNewSlot(s, n));
    return n;
}

QString RateText(double r)
{
    return QString::number(r, 'g', 17);
}

void SyncDirectory(const QString& directory)
{
    // A directory that cannot be opened is passed over in silence: the rename or removal has
    // already happened, only its durability is not forced.
    const int dir = ::open(QFile::encodeName(directory).constData(), O_RDONLY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

namespace {

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString FileFailure(const QString& fileName, int code)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), SystemError(code));
}

} // namespace

TFileCalls& FileCalls()
{
    // Holds the real system calls from the first use on; handing out a reference lets a caller
    // swap one entry for every later write or rename.
    static TFileCalls calls{&::write, &::rename};
    return calls;
}

TLockedFile::~TLockedFile()
{
    Close();
}

void TLockedFile::Close()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // lets go of the lock as well
    m_fd = -1;
    m_locked = false;
}

void TLockedFile::Unlock()
{
    if (m_fd >= 0 && m_locked)
        ::flock(m_fd, LOCK_UN);
    m_locked = false;
}

bool TLockedFile::Open(const QString& fileName, bool create, QString& failure)
{
    Close();
    m_fileName = fileName;
    const QByteArray name = QFile::encodeName(fileName);
    // Each attempt opens, waits for the lock, then checks the name still points at the locked
    // file; up to 100 replacements in a row are tolerated before giving up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
        if (fd < 0) {
            const int code = errno;
            // With `create` false a missing file is an expected outcome, so the failure text is
            // cleared and callers can tell it from a real error.
            if (!create && code == ENOENT)
                failure.clear();
            else
                failure = FileFailure(fileName, code);
            return false;
        }
        int rc;
        // Blocks until the lock is free; only an interrupted wait is retried, any other error ends
        // the attempt.
        while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            failure = FileFailure(fileName, errno);
            ::close(fd);
            return false;
        }
        // The name may have been given to another file while this one waited for the lock
        // (set aside, or made anew): then this is no longer the file.
        struct stat held{}, named{};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_fd = fd;
            m_locked = true;
            return true;
        }
        ::close(fd);
        // The file was removed while this attempt waited: without `create` that counts as gone,
        // not as a failure.
        if (!create && !QFileInfo::exists(fileName)) {
            failure.clear();
            return false;
        }
    }
    failure = QStringLiteral("%1: die Datei wird fortwährend ersetzt.").arg(QDir::toNativeSeparators(fileName));
    return false;
}

qint64 TLockedFile::Size() const
{
    struct stat st{};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? static_cast<qint64>(st.st_size) : -1;
}

bool TLockedFile::AppendSynced(const QByteArray& bytes, QString& failure)
{
    // The length before writing is the point a failed write goes back to; if even that cannot be
    // read, nothing is written.
    const qint64 before = Size();
    if (before < 0) {
        failure = FileFailure(m_fileName, errno);
        return false;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    int code = 0;
    while (left > 0) {
        const ssize_t n = FileCalls().write(m_fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes no bytes would loop forever, so it is reported as a full disk.
            code = n < 0 ? errno : ENOSPC;
            break;
        }
        data += n;
        left -= n;
    }
    if (code == 0 && ::fsync(m_fd) != 0)
        code = errno;
    if (code == 0)
        return true;
    failure = FileFailure(m_fileName, code);
    // Back to the length before this write, never shorter: what an earlier write synced
    // stays as it was.
    if (::ftruncate(m_fd, before) == 0)
        ::fsync(m_fd);
    return false;
}

bool TLockedFile::CutTo(qint64 size, QString& failure)
{
    // errno is that of whichever of the two calls failed, since the second runs only when the
    // first succeeded.
    if (::ftruncate(m_fd, size) != 0 || ::fsync(m_fd) != 0) {
        failure = FileFailure(m_fileName, errno);
        return false;
    }
    return true;
}

bool RenameSynced(const QString& from, const QString& to, QString& failure)
{
    if (FileCalls().rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int code = errno;
        failure = QStringLiteral("%1 → %2: %3")
                      .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), SystemError(code));
        return false;
    }
    // The directory holding the new name is synced, which for a rename within one directory is
    // also the old name's.
    SyncDirectory(QFileInfo(to).absolutePath());
    return true;
}

bool LockByte(int fd, qint64 offset, bool wait)
{
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    lock.l_pid = 0;
    int rc;
    // An open-file-description lock belongs to this descriptor, not the process: a second
    // descriptor in the same process conflicts with it, and it ends when the descriptor closes.
    // Without `wait` a held byte returns false at once.
    while ((rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

QStringList ArticleFields(const TArticleChange& a)
{
    return {QString::number(a.artikelid), SlotText(a.oldIh),  SlotText(a.oldAh), NewSlotText(a.newIh),
            NewSlotText(a.newAh),         a.warengruppe,      a.artikelbezeichnung};
}

TArticleChange ReadArticleFields(const QStringList& f, qsizetype at, TFieldReader& r)
{
    TArticleChange a;
    // Too few fields marks the reader bad and returns a default article without indexing past the
    // list's end.
    r.Require(f.size() >= at + ArticleFieldCount);
    if (f.size() < at + ArticleFieldCount)
        return a;
    // The offsets follow ArticleFields' order: id, old pair, new pair, group, name.
    a.artikelid = r.Int(f[at]);
    a.oldIh = r.Slot(f[at + 1]);
    a.oldAh = r.Slot(f[at + 2]);
    a.newIh = r.NewSlot(f[at + 3]);
    a.newAh = r.NewSlot(f[at + 4]);
    a.warengruppe = f[at + 5];
    a.artikelbezeichnung = f[at + 6];
    return a;
}

} // namespace records
