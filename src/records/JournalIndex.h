#pragma once

// What the journal keeps of its file in memory: one entry per change set (who, when, how
// many items, what is left to take back, whether a line of it is damaged) and, per item,
// only its key and state. The items' texts stay in the file and are read when a set is taken
// back or shown, so that memory and the time of a read grow with the sets, not with the
// lines. Fed line by line, in the file's order, from the first line after the header.

#include "records/JournalTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

namespace records {

// One item of a set: an article (by its id) or a rate slot (by its number).
struct TIndexedItem
{
    std::int32_t key = 0;
    bool slot = false;
    TItemState state = TItemState::Open;
    std::uint16_t note = 0; // of a skipped item, in TJournalIndex::Note
};

// A change set as the index keeps it.
struct TSetSummary
{
    QString id;
    QDateTime time; // UTC
    QString station;
    TPageKind kind = TPageKind::Articles;
    int articles = 0;
    int rates = 0; // rate slots
    int takenBack = 0;
    int skipped = 0;
    int open = 0;
    std::vector<TChangeSet::TTakeBack> takenBackBy;
    std::vector<qint64> damagedLines; // numbers of the file's lines, from 1
    int intended = -1;   // articles its pass meant to write, where its head said so
    bool closed = false; // its pass ended with every batch in the journal

    bool Damaged() const { return !damagedLines.empty(); }
    // Its pass stopped at a batch the journal could not take (or ended before it could say
    // otherwise): the set holds fewer articles than were meant.
    bool CutShort() const { return intended >= 0 && !closed; }
    bool HasOpenItems() const { return open > 0; }
    // Offered for take-back: something open and nothing of it damaged.
    bool CanTakeBack() const { return open > 0 && !Damaged(); }

    // Where its lines lie in the file: from its head to the end of its last item.
    qint64 headOffset = 0;
    qint64 itemsEnd = 0;
    std::vector<TIndexedItem> items;
    bool itemsSorted = true;
};

// The lines of a batch written before its commit whose end is not yet recorded.
struct TPendingLines
{
    QString setId;
    QString token;
    qint64 offset = 0; // of its BATCH line, the byte its writer holds locked
    qint64 expected = 0;
    struct TLine
    {
        QByteArray text;
        qint64 offset;
        qint64 number;
    };
    std::vector<TLine> lines;
};

// A damaged line and the set it is counted to (or only the id it names, when no set of
// that id is known: its head line is damaged as well).
struct TDamagedLine
{
    qint64 number = 0;
    int set = -1;
    QString namedId;
};

class TJournalIndex
{
public:
    void Clear();
    // One whole line (its text without the line break) at byte `offset`, line `number`.
    void Add(QByteArrayView line, qint64 offset, qint64 number);

    const std::vector<TSetSummary>& Sets() const { return m_sets; }
    const TSetSummary* Find(const QString& id) const;
    // The item of `set`, or nullptr; its position in set.items in `position`.
    const TIndexedItem* Item(const TSetSummary& set, bool slot, std::int32_t key, std::size_t* position = nullptr);
    const QString& Note(std::uint16_t n) const { return m_notes[n]; }
    const std::map<QString, TPendingLines>& Pending() const { return m_pending; }
    const std::vector<TDamagedLine>& Damaged() const { return m_damaged; }
    // Damaged lines already told (a DEFEKT line names them).
    bool Marked(qint64 number) const { return m_marked.contains(number); }

private:
    bool Apply(const std::vector<QByteArrayView>& f, QByteArrayView line, qint64 offset, qint64 number);
    void Damage(const std::vector<QByteArrayView>& f, bool sealed, qint64 number);
    int SetOf(QByteArrayView id) const;
    TIndexedItem* FindItem(TSetSummary& set, bool slot, std::int32_t key, std::size_t* position = nullptr);
    void Resolve(const std::vector<QByteArrayView>& f, bool apply);
    std::uint16_t NoteNumber(const QString& note);

    std::vector<TSetSummary> m_sets;
    QHash<QByteArray, int> m_byId;
    std::vector<QByteArray> m_idBytes; // of each set, as in its lines
    mutable int m_lastFound = -1;
    int m_lastHead = -1;
    std::map<QString, TPendingLines> m_pending; // by token
    QString m_filling;                          // token of the batch whose lines come now
    std::vector<TDamagedLine> m_damaged;
    QSet<qint64> m_marked;
    std::vector<QString> m_notes{QString()};
};

// The fields of a sealed line's text as views into it, or none when its checksum does not
// match. Texts in them are still escaped.
bool SealedFields(QByteArrayView line, std::vector<QByteArrayView>& fields);
// The article of an ART line's fields (`ok` false when a number in them is not one).
TJournalArticle ArticleOfFields(const QStringList& f, bool& ok);

} // namespace records
