#pragma once

// The line format of the files the tool keeps for itself (the journal, the plans): one
// record per line, fields separated by tabs, a field's own tab, line break or percent sign
// written as %09, %0A, %0D or %25, so that a person can read them and a cut line is seen.

#include "records/JournalTypes.h"
#include "vat/VatTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include <sys/types.h>

namespace records {

// The fields joined into one line's text, without its line break.
QByteArray JoinFields(const QStringList& fields);
// The fields of one line's text.
QStringList SplitFields(const QByteArray& line);
// The text of one field as it stands in a line.
QString FieldText(QByteArrayView field);

// A whole line with its line break, sealed by a checksum of its text, so that a changed
// character or a line cut short is seen when it is read.
QByteArray SealedLine(const QStringList& fields);
// The fields of a sealed line (without its line break), or nothing when its checksum does
// not match.
std::optional<QStringList> OpenSealedLine(const QByteArray& line);

// The checksum that seals a line: the CRC-16 of ISO 3309 (as qChecksum makes it), by
// table, as a journal of a million lines is checked at every start.
quint16 LineChecksum(QByteArrayView payload);

// A slot number as a field: "-" for none.
QString SlotText(const vat::TSlotNumber& n);
bool ParseSlot(const QString& s, vat::TSlotNumber& out);
// The slot a side goes to as a field: "=" where that side is not changed. Files written
// before a side could be changed alone hold a number on both sides.
QString NewSlotText(const std::optional<std::int32_t>& n);
bool ParseNewSlot(QStringView s, std::optional<std::int32_t>& out);
// A rate as a field, exact to the last bit of the double.
QString RateText(double r);

// Reads the numbers in a line's fields. A field that holds none marks the line bad, so
// that a record is read field by field and checked once at its end.
class TFieldReader
{
public:
    int Int(const QString& s);
    double Rate(const QString& s);
    vat::TSlotNumber Slot(const QString& s);
    std::optional<std::int32_t> NewSlot(const QString& s);
    void Require(bool condition) { m_ok = m_ok && condition; }
    bool Ok() const { return m_ok; }

private:
    bool m_ok = true;
};

// An article's change as the journal's and the plans' "ART" lines carry it, after the line's
// own leading fields: the id, the old pair, the new pair, the group and the name.
inline constexpr qsizetype ArticleFieldCount = 7;
QStringList ArticleFields(const TArticleChange& a);
// Those fields from `f`, starting at `at`; a field that is not what it must be marks `r`.
TArticleChange ReadArticleFields(const QStringList& f, qsizetype at, TFieldReader& r);

// Makes a file's new name, or its removal, in `directory` survive a crash.
void SyncDirectory(const QString& directory);

// The system calls through which the files are changed. Tests put failing ones in their
// place to see a full disk or a refused rename; the program never changes them.
struct TFileCalls
{
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*rename)(const char* from, const char* to);
};
TFileCalls& FileCalls();

// A file opened for appending (made when missing) and held under an exclusive lock for as
// long as the object lives, so that two processes (the window and a timer's run) never
// write into one file at once, nor one of them cuts back or renames while the other writes.
// It is always the file that has the name: one set aside by another process meanwhile is
// let go and the name opened again.
class TLockedFile
{
public:
    TLockedFile() = default;
    ~TLockedFile();
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;

    // `create` false: a missing file is not made (false, with an empty failure).
    bool Open(const QString& fileName, bool create, QString& failure);
    bool IsOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }
    qint64 Size() const;
    // Appends and syncs `bytes`. On a failed or short write the file gets back the length
    // it had before, so that what was synced earlier stays whole, and the failure is told.
    bool AppendSynced(const QByteArray& bytes, QString& failure);
    // Cuts the file back to `size` and syncs it (a tail cut short by a crash).
    bool CutTo(qint64 size, QString& failure);
    // Lets go of the lock but keeps the file open (its handle stays valid until destroyed).
    void Unlock();
    void Close();

private:
    QString m_fileName;
    int m_fd = -1;
    bool m_locked = false;
};

// Renames a file and makes the new name survive a crash. A failure is told, never taken
// as done.
bool RenameSynced(const QString& from, const QString& to, QString& failure);

// A lock on one byte of a file, tied to the open file: it goes when the process ends in any
// way. Marks work that is under way in a process (a batch of the journal written before its
// commit), so that another process leaves it alone while its writer lives.
bool LockByte(int fd, qint64 offset, bool wait);

} // namespace records
