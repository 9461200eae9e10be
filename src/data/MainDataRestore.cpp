#include "data/MainData.h"

#include "data/RowChecks.h"
#include "data/TransactionSteps.h"
#include "fb/Currency.h"
#include "fb/FbError.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace data {

QString TMainDM::JournalKey() const
{
    // A module connected without the configuration (as the tests do) goes by its connection.
    return m_journalKey.isEmpty() ? dbKovantel.DBName : m_journalKey;
}

TJournal& TMainDM::Journal()
{
    const QString key = JournalKey();
    if (!m_journal || m_journal->Key() != key) {
        m_journal = std::make_unique<TJournal>(TJournal::DefaultDirectory(), key);
        m_journal->StampOfNewSets = [this] { return records::TSetStamp{m_process.UserName, VatRates}; };
        m_journal->Load();
    }
    return *m_journal;
}

void TMainDM::ReadJournalAgain()
{
    const bool readBefore = m_journal && m_journal->Key() == JournalKey();
    TJournal& journal = Journal();
    // Another window or a plan's run appends to the same file: what was read is old once
    // the file has grown. Read only: a line cut short now is another process's record
    // still being written, not a crash's leftover to cut off.
    const QFileInfo file(journal.FileName());
    const QString seen = QStringLiteral("%1|%2|%3")
                             .arg(journal.FileName())
                             .arg(file.exists() ? file.size() : -1)
                             .arg(file.lastModified().toMSecsSinceEpoch());
    if (seen == m_journalSeen)
        return;
    if (readBefore)
        journal.Load(false);
    m_journalSeen = seen;
}

TArticleOutcome WhatTheRowHolds(TMainDM& session, std::int32_t artikelid, const std::optional<vat::TSlotNumber>& ih,
                                const std::optional<vat::TSlotNumber>& ah)
{
    fb::FbDataSet& pair = session.dseArticlePair;
    pair.ParamByName(QStringLiteral("ArtikelID")).setAsInteger(artikelid);
    const fb::FbOpenedDataSet opened(pair);
    if (pair.Eof())
        return TArticleOutcome::Gone;
    if ((!ih || TMainDM::SlotNumberOf(pair.FieldByName(QStringLiteral("MwstSatziH"))) == *ih) &&
        (!ah || TMainDM::SlotNumberOf(pair.FieldByName(QStringLiteral("MwstSatzaH"))) == *ah))
        return TArticleOutcome::AlreadyDone;
    return TArticleOutcome::Changed;
}

} // namespace data
