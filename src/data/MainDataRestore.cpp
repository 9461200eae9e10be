#include "data/MainData.h"

#include "data/RowChecks.h"
#include "data/TransactionSteps.h"
#include "fb/Currency.h"
#include "fb/FbError.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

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

TMainDM::TArticleOutcome TMainDM::WhatTheRowHolds(std::int32_t artikelid, const std::optional<vat::TSlotNumber>& ih,
                                                  const std::optional<vat::TSlotNumber>& ah)
{
    dseArticlePair.ParamByName(QStringLiteral("ArtikelID")).setAsInteger(artikelid);
    const fb::FbOpenedDataSet opened(dseArticlePair);
    if (dseArticlePair.Eof())
        return TArticleOutcome::Gone;
    if ((!ih || SlotNumberOf(dseArticlePair.FieldByName(QStringLiteral("MwstSatziH"))) == *ih) &&
        (!ah || SlotNumberOf(dseArticlePair.FieldByName(QStringLiteral("MwstSatzaH"))) == *ah))
        return TArticleOutcome::AlreadyDone;
    return TArticleOutcome::Changed;
}

TTakeBackResult TMainDM::TakeBackArticleSet()
{
    m_journalFailure.clear();
    TTakeBackResult result = TArticleTakeBack(*this, trcKovantel).Run();
    if (m_journalFailure.isEmpty())
        m_journalFailure = result.journalFailure;
    return result;
}

TTakeBackResult TMainDM::TakeBackGeneralSet()
{
    m_journalFailure.clear();
    TTakeBackResult result =
        TGeneralTakeBack(*this, {trcKovantel, qryRestoreVatRate, qryRestoreKassenbuchkonto}).Run();
    if (m_journalFailure.isEmpty())
        m_journalFailure = result.journalFailure;
    return result;
}

} // namespace data
