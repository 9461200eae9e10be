#include "ConnectedModule.h"
#include "OtherTill.h"
#include "data/MainData.h"
#include "text/Cp1252.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using vat::TVatRateSlot;
using vat::TVatRateSlots;
using testsupport::OtherTill;
using testsupport::ProtocolForm;

namespace {

const std::array<double, 5> StandardRates = {19, 7, 0, 10.7, 5.5};

TVatRateSlots existing(const std::array<float, 5>& rates)
{
    TVatRateSlots s;
    for (std::size_t n = 0; n < 5; ++n)
        s[n] = TVatRateSlot{true, rates[n]};
    return s;
}

// A host database with its slots and a data module connected to it the way the open
// sequence leaves it.
struct Installation : testsupport::ConnectedModule
{
    explicit Installation(ProtocolForm form = ProtocolForm::V8,
                          std::optional<std::array<double, 5>> rates = StandardRates)
        : ConnectedModule(form, Connect::Later)
    {
        if (rates)
            for (int n = 0; n < 5; ++n)
                host.setRate(n, (*rates)[static_cast<std::size_t>(n)]);
        connect();
    }

    // Stored values as the host reads them ("19", "10.7", "" for NULL or no row).
    QString slot(int n, const QString& key = {})
    {
        return host.scalar(
            QStringLiteral("select numwert from einstellungen where schluessel = :k"),
            {{QStringLiteral("k"), key.isEmpty() ? QStringLiteral("MwstSatz%1").arg(n) : key}});
    }
    QStringList storedSlots()
    {
        QStringList out;
        for (int n = 0; n < 5; ++n)
            out << slot(n);
        return out;
    }
    QStringList accounts()
    {
        QStringList out;
        for (const QStringList& row :
             host.rows(QStringLiteral("select steuersatz from kassenbuchkonten order by kontonr")))
            out << row.front();
        return out;
    }
    std::vector<std::pair<QString, int>> mapping() const
    {
        std::vector<std::pair<QString, int>> out;
        for (const auto& row : dm->vdseKassenbuchkonten.Rows())
            out.emplace_back(row.kontobezeichnung, row.mwstsatznr);
        return out;
    }
    QByteArray protocolText()
    {
        return host.rawBytes(QStringLiteral("vorgangsprotokoll"), QStringLiteral("vorgang"));
    }
};

void expectSlots(const TVatRateSlots& actual, const TVatRateSlots& expected)
{
    for (std::size_t n = 0; n < 5; ++n) {
        EXPECT_EQ(actual[n].Exists, expected[n].Exists) << "slot " << n;
        if (std::isnan(expected[n].Rate))
            EXPECT_TRUE(std::isnan(actual[n].Rate)) << "slot " << n;
        else
            EXPECT_EQ(actual[n].Rate, expected[n].Rate) << "slot " << n;
    }
}

QByteArray cp1252(const char* utf8)
{
    return text::toWindows1252(QString::fromUtf8(utf8));
}

// ---------------------------------------------------------------------------------------
// Saving the general rates

class GeneralSave : public testing::TestWithParam<ProtocolForm>
{
};

TEST_P(GeneralSave, SlotIsFollowedOnlyByTheAccountsAtItsOldRate)
{
    Installation inst(GetParam());
    inst.host.addKonto(1, QStringLiteral("Speisen"), 7);
    inst.host.addKonto(2, QStringLiteral("Kaffee"), 7);
    inst.host.addKonto(3, QStringLiteral("Bier"), 19);
    inst.host.addKonto(4, QStringLiteral("Speisen"), 19); // same name, another rate
    inst.dm->LoadVatRates();

    const TVatRateSlots next = existing({19, 5, 0, 10.7f, 5.5f});
    const data::TGeneralSaveResult saved = data::SaveGeneral(*inst.dm, next);
    ASSERT_TRUE(saved.saved) << saved.failure.message.toStdString();

    EXPECT_EQ(inst.storedSlots(), QStringList({"19", "5", "0", "10.7", "5.5"}));
    EXPECT_EQ(inst.accounts(), QStringList({"5", "5", "19", "19"}));
    EXPECT_EQ(inst.host.protocolCount(), 1);
    EXPECT_EQ(inst.protocolText(),
              cp1252("Änderung Mwst Sätze\r\nÄnderung Mwst Satz 1:     7,00 %--->     5,00 %"));
    EXPECT_EQ(inst.host.scalar(QStringLiteral("select kategorie from vorgangsprotokoll")),
              QStringLiteral("6"));
    EXPECT_FALSE(inst.dm->trcKovantel.Active());
    expectSlots(inst.dm->VatRates, next);
}

// More accounts follow a slot than one statement carries: each name is updated in its
// turn, and the journal names exactly the accounts of the names that moved, in every
// statement alike. A name met twice moves its rows the first time.
TEST(GeneralSaveAccounts, ManyAccountsFollowTheirSlotAcrossStatements)
{
    Installation inst;
    QStringList expected;
    for (int k = 1; k <= 45; ++k) {
        const bool other = k % 9 == 0; // at another rate: stays
        inst.host.addKonto(k, QStringLiteral("Konto %1 \"ä'ß\"").arg(k % 30), other ? 19 : 7);
        expected << (other ? QStringLiteral("19") : QStringLiteral("5"));
    }
    inst.dm->LoadVatRates();

    const data::TGeneralSaveResult saved = data::SaveGeneral(*inst.dm, existing({19, 5, 0, 10.7f, 5.5f}));
    ASSERT_TRUE(saved.saved) << saved.failure.message.toStdString();
    EXPECT_EQ(inst.accounts(), expected);
    ASSERT_EQ(saved.written.size(), 1u);
    std::vector<std::int32_t> recorded;
    for (const auto& account : saved.written[0].accounts)
        recorded.push_back(account.kontonr);
    std::sort(recorded.begin(), recorded.end());
    std::vector<std::int32_t> moved;
    for (int k = 1; k <= 45; ++k)
        if (k % 9 != 0)
            moved.push_back(k);
    EXPECT_EQ(recorded, moved);
}

// The page keeps its values after a save and does not reload, so a second save follows on
// from the first: the accounts that followed the slot must follow it again.
TEST_P(GeneralSave, SecondSaveWithoutReloadMovesTheSameAccountsOn)
{
    Installation inst(GetParam());
    inst.host.addKonto(1, QStringLiteral("Speisen"), 10.7);
    inst.host.addKonto(2, QStringLiteral("Speisen"), 19);
    inst.dm->LoadVatRates();

    ASSERT_TRUE(data::SaveGeneral(*inst.dm, existing({19, 7, 0, 9.3f, 5.5f})).saved);
    ASSERT_TRUE(data::SaveGeneral(*inst.dm, existing({19, 7, 0, 8.15f, 5.5f})).saved);

    EXPECT_EQ(inst.slot(3), QStringLiteral("8.15"));
    EXPECT_EQ(inst.accounts(), QStringList({"8.15", "19"}));
    EXPECT_EQ(inst.host.protocolCount(), 2);
}

// The entry is part of the save: when it cannot be written, nothing of the save remains,
// and since the current slots stay as they were, saving again repeats the whole change.
TEST_P(GeneralSave, RefusedProtocolEntryUndoesTheWholeSave)
{
    Installation inst(GetParam());
    inst.host.addKonto(1, QStringLiteral("Speisen"), 7);
    inst.host.exec(QStringLiteral("create exception protokoll_gesperrt 'Protokoll gesperrt'"));
    inst.host.exec(QStringLiteral("create trigger protokoll_sperre for vorgangsprotokoll before insert as "
                                  "begin exception protokoll_gesperrt; end"));
    const TVatRateSlots loaded = inst.dm->LoadVatRates();

    const TVatRateSlots next = existing({16, 5, 0, 10.7f, 5.5f});
    EXPECT_FALSE(data::SaveGeneral(*inst.dm, next).saved);

    EXPECT_EQ(inst.storedSlots(), QStringList({"19", "7", "0", "10.7", "5.5"}));
    EXPECT_EQ(inst.accounts(), QStringList({"7"}));
    EXPECT_EQ(inst.host.protocolCount(), 0);
    EXPECT_FALSE(inst.dm->trcKovantel.Active());
    EXPECT_FALSE(inst.dm->vdseKassenbuchkonten.Filtered());
    expectSlots(inst.dm->VatRates, loaded);

    inst.host.exec(QStringLiteral("drop trigger protokoll_sperre"));
    // A connection keeps the triggers of the statements it prepared; a fresh one sees the drop.
    inst.dm->dbKovantel.Close();
    inst.dm->dbKovantel.Open();
    const data::TGeneralSaveResult saved = data::SaveGeneral(*inst.dm, next);
    ASSERT_TRUE(saved.saved) << saved.failure.message.toStdString();
    EXPECT_EQ(inst.storedSlots(), QStringList({"16", "5", "0", "10.7", "5.5"}));
    EXPECT_EQ(inst.accounts(), QStringList({"5"}));
    EXPECT_EQ(inst.host.protocolCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, GeneralSave, testing::Values(ProtocolForm::V8, ProtocolForm::V7),
                         testing::PrintToStringParamName());

struct SaveCase
{
    const char* name;
    std::array<double, 5> start;
    TVatRateSlots given;
    QStringList stored;   // every slot after the save; each slot's account follows it or not
    const char* protocol; // nullptr: no entry
};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class SlotsWritten : public testing::TestWithParam<SaveCase>
{
};

TEST_P(SlotsWritten, ExactlyWhereTheVisibleValueChanged)
{
    const SaveCase& c = GetParam();
    Installation inst(ProtocolForm::V8, c.start);
    for (int n = 0; n < 5; ++n)
        inst.host.addKonto(n, QStringLiteral("Konto %1").arg(n), c.start[static_cast<std::size_t>(n)]);
    inst.dm->LoadVatRates();

    const data::TGeneralSaveResult saved = data::SaveGeneral(*inst.dm, c.given);
    ASSERT_TRUE(saved.saved) << saved.failure.message.toStdString();

    EXPECT_EQ(inst.storedSlots(), c.stored);
    EXPECT_EQ(inst.accounts(), c.stored);
    if (c.protocol) {
        EXPECT_EQ(inst.host.protocolCount(), 1);
        EXPECT_EQ(inst.protocolText(), cp1252(c.protocol));
    } else {
        EXPECT_EQ(inst.host.protocolCount(), 0);
    }
    EXPECT_FALSE(inst.dm->trcKovantel.Active());
    // The given slots become current as they were passed, skipped ones included.
    expectSlots(inst.dm->VatRates, c.given);
}

TVatRateSlots withSlot(TVatRateSlots s, int n, TVatRateSlot slot)
{
    s[static_cast<std::size_t>(n)] = slot;
    return s;
}

const TVatRateSlots Standard = existing({19, 7, 0, 10.7f, 5.5f});

INSTANTIATE_TEST_SUITE_P(
    Cases, SlotsWritten,
    testing::Values(SaveCase{"TwoSlotsInSlotOrder",
                             StandardRates,
                             existing({16, 7, 0, 9.5f, 5.5f}),
                             {"16", "7", "0", "9.5", "5.5"},
                             "Änderung Mwst Sätze\r\n"
                             "Änderung Mwst Satz 0:    19,00 %--->    16,00 %\r\n"
                             "Änderung Mwst Satz 3:    10,70 %--->     9,50 %"},
                    SaveCase{"SlotWithoutKeyNeverWritten",
                             StandardRates,
                             withSlot(withSlot(Standard, 2, {false, 99}), 1, {true, 5}),
                             {"19", "5", "0", "10.7", "5.5"},
                             "Änderung Mwst Sätze\r\nÄnderung Mwst Satz 1:     7,00 %--->     5,00 %"},
                    SaveCase{"OneHundredthAboveAHalf",
                             {19, 7, 0, 10.7, 0.5},
                             withSlot(Standard, 4, {true, 0.51f}),
                             {"19", "7", "0", "10.7", "0.51"},
                             "Änderung Mwst Sätze\r\nÄnderung Mwst Satz 4:     0,50 %--->     0,51 %"},
                    SaveCase{"OneHundredth",
                             StandardRates,
                             withSlot(Standard, 0, {true, 19.01f}),
                             {"19.01", "7", "0", "10.7", "5.5"},
                             "Änderung Mwst Sätze\r\nÄnderung Mwst Satz 0:    19,00 %--->    19,01 %"},
                    SaveCase{"BelowTheShownPrecision",
                             StandardRates,
                             withSlot(Standard, 0, {true, 19.004f}),
                             {"19", "7", "0", "10.7", "5.5"},
                             nullptr},
                    SaveCase{
                        "NothingChanged", StandardRates, Standard, {"19", "7", "0", "10.7", "5.5"}, nullptr},
                    // The page shows and gives back two decimals; the host's finer value must
                    // survive a save that does not change it.
                    SaveCase{"FourDecimalsKeptWhileUnchanged",
                             {19, 7.1234, 0, 10.7, 5.5},
                             existing({16, 7.12f, 0, 10.7f, 5.5f}),
                             {"16", "7.1234", "0", "10.7", "5.5"},
                             "Änderung Mwst Sätze\r\nÄnderung Mwst Satz 0:    19,00 %--->    16,00 %"},
                    // Single precision cannot hold it; the stored value must not be replaced
                    // by the rounded one.
                    SaveCase{"ValueBeyondSinglePrecisionKeptWhileUnchanged",
                             {19, 1e12, 0, 10.7, 5.5},
                             existing({16, 1e12f, 0, 10.7f, 5.5f}),
                             {"16", "1000000000000", "0", "10.7", "5.5"},
                             "Änderung Mwst Sätze\r\nÄnderung Mwst Satz 0:    19,00 %--->    16,00 %"}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// Not a number, or a number beyond what a four-decimal fixed point can hold.
TEST(GeneralSaveFailure, RateThatCannotBeStoredWritesNothing)
{
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e16f}) {
        Installation inst;
        inst.host.addKonto(1, QStringLiteral("Speisen"), 19);
        const TVatRateSlots loaded = inst.dm->LoadVatRates();

        // Slot 0 is valid and comes first: its update must not survive either.
        const data::TGeneralSaveResult saved =
            data::SaveGeneral(*inst.dm, withSlot(existing({16, 7, 0, 10.7f, 5.5f}), 4, {true, bad}));
        EXPECT_FALSE(saved.saved) << bad;
        EXPECT_FALSE(saved.failure.message.isEmpty()) << bad;

        EXPECT_EQ(inst.storedSlots(), QStringList({"19", "7", "0", "10.7", "5.5"})) << bad;
        EXPECT_EQ(inst.accounts(), QStringList({"19"})) << bad;
        EXPECT_EQ(inst.host.protocolCount(), 0) << bad;
        EXPECT_FALSE(inst.dm->trcKovantel.Active()) << bad;
        expectSlots(inst.dm->VatRates, loaded);
    }
}

TEST(GeneralSaveFailure, SettingsRowHeldByAnotherTransactionWritesNothing)
{
    Installation inst;
    inst.host.addKonto(1, QStringLiteral("Speisen"), 7);
    const TVatRateSlots loaded = inst.dm->LoadVatRates();

    OtherTill till(inst.host);
    till.holdSetting(QStringLiteral("MwstSatz1"));

    // Slot 0 is written before slot 1 runs into the lock.
    EXPECT_FALSE(data::SaveGeneral(*inst.dm, existing({16, 5, 0, 10.7f, 5.5f})).saved);
    EXPECT_FALSE(inst.dm->trcKovantel.Active());
    till.release();

    EXPECT_EQ(inst.storedSlots(), QStringList({"19", "7", "0", "10.7", "5.5"}));
    EXPECT_EQ(inst.accounts(), QStringList({"7"}));
    EXPECT_EQ(inst.host.protocolCount(), 0);
    expectSlots(inst.dm->VatRates, loaded);
}

// Another till changed slots after the page read them: slot 1 from 7 to 8 (the user sets
// 5), slot 2 from 0 to 3 (the user leaves it), slot 3 to 9 (the user sets 9 as well). The
// entry and the journal tell the 8 the row held; slot 2 keeps the other till's rate; slot 3
// needs no write and gets no line.
TEST(GeneralSaveAgainstAnotherTill, TheEntryTellsTheRateTheRowHeld)
{
    Installation inst;
    inst.dm->LoadVatRates();
    inst.host.setRate(1, 8);
    inst.host.setRate(2, 3);
    inst.host.setRate(3, 9);

    const data::TGeneralSaveResult saved = data::SaveGeneral(*inst.dm, existing({19, 5, 0, 9, 5.5f}));
    ASSERT_TRUE(saved.saved) << saved.failure.message.toStdString();

    EXPECT_EQ(inst.storedSlots(), QStringList({"19", "5", "3", "9", "5.5"}));
    EXPECT_EQ(inst.protocolText(),
              cp1252("Änderung Mwst Sätze\r\nÄnderung Mwst Satz 1:     8,00 %--->     5,00 %"));
    const data::TChangeSet* set = inst.dm->NextToTakeBack(data::TPageKind::General);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->rateSlots.size(), 1u);
    EXPECT_EQ(set->rateSlots.front().slot, 1);
    EXPECT_FLOAT_EQ(set->rateSlots.front().oldRate, 8);
}

// A planned change writes only where the row still holds the rate it was planned from; the
// check is part of its transaction, so nothing is written when one slot moved on.
TEST(GeneralSaveAgainstAnotherTill, APlannedChangeRefusesASlotThatMovedOn)
{
    Installation inst;
    inst.host.addKonto(1, QStringLiteral("Speisen"), 7);
    inst.dm->LoadVatRates();
    inst.host.setRate(3, 9);

    const data::TGeneralSaveResult saved = data::SaveGeneral(*inst.dm, existing({19, 5, 0, 8, 5.5f}), data::TShownRates::MustStillHold);
    EXPECT_FALSE(saved.saved);

    EXPECT_EQ(saved.failure.message, QStringLiteral("Mwst Satz 3 wurde inzwischen geändert."));
    EXPECT_EQ(inst.storedSlots(), QStringList({"19", "7", "0", "9", "5.5"}));
    EXPECT_EQ(inst.accounts(), QStringList({"7"}));
    EXPECT_EQ(inst.host.protocolCount(), 0);
}

// The settings row of a slot was deleted after the page read it: an update would touch
// nothing, so there is no change to record; the save fails and names the slot.
TEST(GeneralSaveAgainstAnotherTill, ASlotWhoseRowIsGoneFailsTheSave)
{
    Installation inst;
    inst.dm->LoadVatRates();
    inst.host.exec(QStringLiteral("delete from einstellungen where schluessel = 'MwstSatz3'"));

    const data::TGeneralSaveResult saved = data::SaveGeneral(*inst.dm, existing({19, 5, 0, 8, 5.5f}));
    EXPECT_FALSE(saved.saved);

    EXPECT_EQ(saved.failure.message,
              QStringLiteral("Mwst Satz 3 ist nicht mehr in der Datenbank vorhanden."));
    EXPECT_EQ(inst.storedSlots(), QStringList({"19", "7", "0", "", "5.5"}));
    EXPECT_EQ(inst.host.protocolCount(), 0);
}

// ---------------------------------------------------------------------------------------
// Loading the slots and the account mapping

TEST(AccountMapping, AnAccountEqualToTwoSlotsBelongsToTheLowerOne)
{
    Installation inst(ProtocolForm::V8, std::array<double, 5>{19, 7, 0, 7, 5.5});
    inst.host.addKonto(1, QStringLiteral("Doppelt"), 7);
    inst.dm->LoadVatRates();
    EXPECT_EQ(inst.mapping(), (std::vector<std::pair<QString, int>>{{QStringLiteral("Doppelt"), 1}}));

    ASSERT_TRUE(data::SaveGeneral(*inst.dm, existing({19, 7, 0, 8, 5.5f})).saved);
    EXPECT_EQ(inst.slot(3), QStringLiteral("8"));
    EXPECT_EQ(inst.accounts(), QStringList({"7"}));
}

TEST(AccountMapping, LongNamesAreKeptWholeAndUnnamedAccountsLeftAlone)
{
    Installation inst;
    const QString longName = QStringLiteral("Speisen außer Haus, ermäßigter Satz (Lieferdienst)");
    ASSERT_GT(longName.size(), 30);
    inst.host.addKonto(1, QVariant(), 7);
    inst.host.addKonto(2, longName, 7);
    inst.dm->LoadVatRates();
    EXPECT_EQ(inst.mapping(), (std::vector<std::pair<QString, int>>{{longName, 1}}));

    ASSERT_TRUE(data::SaveGeneral(*inst.dm, existing({19, 5, 0, 10.7f, 5.5f})).saved);
    EXPECT_EQ(inst.accounts(), QStringList({"7", "5"}));
}

struct KeyCase
{
    const char* name;
    const char* key;
    QVariant value;
    int slot; // the slot that exists afterwards, -1 for none
    float rate;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsKey : public testing::TestWithParam<KeyCase>
{
};

TEST_P(SettingsKey, ReadsAsItsSlot)
{
    const KeyCase& c = GetParam();
    Installation inst(ProtocolForm::V8, std::nullopt);
    inst.host.setRate(0, c.value, QString::fromLatin1(c.key));

    TVatRateSlots expected{};
    if (c.slot >= 0)
        expected[static_cast<std::size_t>(c.slot)] = {true, c.rate};
    const TVatRateSlots loaded = inst.dm->LoadVatRates();
    expectSlots(loaded, expected);
    expectSlots(inst.dm->VatRates, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsKey,
                         testing::Values(KeyCase{"AsTheHostWritesIt", "MwstSatz1", 7.0, 1, 7},
                                         KeyCase{"LowerCase", "mwstsatz3", 10.7, 3, 10.7f},
                                         KeyCase{"UpperCase", "MWSTSATZ4", 5.5, 4, 5.5f},
                                         KeyCase{"NullValue", "MwstSatz2", QVariant(), 2, 0},
                                         KeyCase{"Negative", "MwstSatz1", -7.0, 1, -7},
                                         KeyCase{"FourDecimals", "MwstSatz1", 7.1234, 1, 7.1234f},
                                         KeyCase{"LargerThanAnyRate", "MwstSatz1", 1e12, 1, 1e12f},
                                         KeyCase{"LongerKeyIsNoSlot", "MwstSatz30", 8.0, -1, 0}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

// A key in another letter case is the same slot for the save as well: its row is written
// and its accounts follow.
TEST(AccountMapping, SlotStoredInLowerCaseIsSavedWithItsAccounts)
{
    Installation inst(ProtocolForm::V8, std::array<double, 5>{19, 7, 0, 0, 5.5});
    inst.host.exec(QStringLiteral("delete from einstellungen where schluessel = 'MwstSatz3'"));
    inst.host.setRate(3, 10.7, QStringLiteral("mwstsatz3"));
    inst.host.addKonto(1, QStringLiteral("Hotel"), 10.7);
    inst.dm->LoadVatRates();

    ASSERT_TRUE(data::SaveGeneral(*inst.dm, existing({19, 7, 0, 9, 5.5f})).saved);
    EXPECT_EQ(inst.slot(3, QStringLiteral("mwstsatz3")), QStringLiteral("9"));
    EXPECT_EQ(inst.accounts(), QStringList({"9"}));
    EXPECT_EQ(inst.protocolText(),
              cp1252("Änderung Mwst Sätze\r\nÄnderung Mwst Satz 3:    10,70 %--->     9,00 %"));
}

TEST(AccountMapping, WithoutConnectionFiveMissingSlotsAndTheMappingKept)
{
    Installation inst;
    inst.host.addKonto(1, QStringLiteral("Speisen"), 7);
    inst.dm->LoadVatRates();
    const auto mapped = inst.mapping();
    ASSERT_EQ(mapped.size(), 1u);
    inst.dm->CloseDatabase();

    const TVatRateSlots loaded = inst.dm->LoadVatRates();

    expectSlots(loaded, TVatRateSlots{});
    expectSlots(inst.dm->VatRates, TVatRateSlots{});
    EXPECT_EQ(inst.mapping(), mapped);
}

} // namespace
