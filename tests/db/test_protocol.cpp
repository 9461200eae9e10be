#include "ConnectedModule.h"
#include "HostDb.h"
#include "data/MainData.h"
#include "data/TransactionSteps.h"
#include "fb/FbError.h"

#include <gtest/gtest.h>

using testsupport::HostDb;
using testsupport::ProtocolForm;

namespace {

// A data module connected straight to a fresh host database, as the open sequence leaves it.
struct ProtocolModule : testsupport::ConnectedModule
{
    ProtocolModule(ProtocolForm form, std::int32_t version, std::int16_t kassenId)
        : ConnectedModule(form, Connect::Later)
    {
        connect(version, kassenId);
    }

    // A standalone entry: the insert wrapped in a step of its own.
    void write(const QString& text, std::int32_t category)
    {
        data::PassingWriteStep(dm->trcKovantel, [&] { dm->WriteProtocol(dm->Mitarbeiter, text, category); });
    }
};

// Every column of the single protocol row; NULL shows as "<null>" so that an empty name
// and a missing one stay apart.
QStringList onlyProtocolRow(HostDb& host, bool versionEightColumns)
{
    const QString sql =
        versionEightColumns
            ? QStringLiteral(
                  "select coalesce(kellnerid, '<null>'), coalesce(kellner, '<null>'), "
                  "coalesce(kassenid, '<null>'), coalesce(kategorie, '<null>'), "
                  "coalesce(vorgangsnr, '<null>'), coalesce(signaturtyp, '<null>') from vorgangsprotokoll")
            : QStringLiteral("select coalesce(kellner, '<null>'), coalesce(kassenid, '<null>'), "
                             "coalesce(kategorie, '<null>') from vorgangsprotokoll");
    const auto rows = host.rows(sql);
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? QStringList() : rows.front();
}

struct FormCase
{
    const char* name;
    ProtocolForm form;
    std::int32_t version;
    std::int16_t kassenId;
    std::int32_t category;
    QStringList expected; // columns as onlyProtocolRow reads them
};

void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProtocolEntry : public testing::TestWithParam<FormCase>
{
};

// The version-8 table has columns the older form lacks, so an insert of the wrong form is
// refused there; the four-column table shows that versions other than 8 use the short form.
TEST_P(ProtocolEntry, IsWrittenInTheFormOfTheDatabaseVersion)
{
    const FormCase& c = GetParam();
    ProtocolModule m(c.form, c.version, c.kassenId);

    m.write(QStringLiteral("Eintrag"), c.category);

    EXPECT_FALSE(m.dm->trcKovantel.Active());
    EXPECT_EQ(onlyProtocolRow(m.host, c.form == ProtocolForm::V8), c.expected);
    EXPECT_EQ(m.host.scalar(QStringLiteral("select vorgang from vorgangsprotokoll")),
              QStringLiteral("Eintrag"));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ProtocolEntry,
    testing::Values(
        FormCase{"Version8", ProtocolForm::V8, 8, 3, 6, {"0", "", "3", "6", "0", "0"}},
        FormCase{"Version8NegativeRegister", ProtocolForm::V8, 8, -2, 9, {"0", "", "-2", "9", "0", "0"}},
        FormCase{"Version7", ProtocolForm::V7, 7, 0, 6, {"", "0", "6"}},
        FormCase{"Version9", ProtocolForm::V7, 9, 4, 9, {"", "4", "9"}},
        FormCase{"Version6", ProtocolForm::V7, 6, 0, 9, {"", "0", "9"}}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

class ProtocolWriter : public testing::TestWithParam<ProtocolForm>
{
protected:
    std::int32_t version() const { return GetParam() == ProtocolForm::V8 ? 8 : 7; }
};

TEST_P(ProtocolWriter, StoresTheTextByteForByteInWindows1252)
{
    ProtocolModule m(GetParam(), version(), 1);

    m.write(QStringLiteral("Änderung Mwst Sätze\r\nÄnderung Mwst Satz 1:     7,00 %--->     5,00 %"), 6);

    EXPECT_EQ(m.host.rawBytes(QStringLiteral("vorgangsprotokoll"), QStringLiteral("vorgang")),
              QByteArray("\xC4nderung Mwst S\xE4tze\r\n\xC4nderung Mwst Satz 1:     7,00 %--->     5,00 %"));
}

TEST_P(ProtocolWriter, RefusedInsertLeavesNoRowNoTransactionAndPassesTheError)
{
    ProtocolModule m(GetParam(), version(), 1);
    const QString tooLong(2001, QLatin1Char('x'));

    EXPECT_THROW(m.write(tooLong, 6), fb::FbError);

    EXPECT_FALSE(m.dm->trcKovantel.Active());
    EXPECT_EQ(m.host.protocolCount(), 0);
    // The text is not cut to fit: exactly the column's length still goes in.
    m.write(QString(2000, QLatin1Char('x')), 6);
    EXPECT_EQ(m.host.protocolCount(), 1);
}

// The entry never commits by itself: it becomes final with the caller's change when the
// caller's step commits, and goes with it when that step rolls back; without an open
// transaction nothing is written.
TEST_P(ProtocolWriter, IsPartOfTheCallersTransactionAndNeverCommitsOnItsOwn)
{
    ProtocolModule m(GetParam(), version(), 1);
    m.host.setRate(1, 7.0);
    auto rateChange = [&m](double rate) {
        m.dm->qrySetVatRate.ParamByName(QStringLiteral("Schluessel"))
            .setAsString(QStringLiteral("MwstSatz1"));
        m.dm->qrySetVatRate.ParamByName(QStringLiteral("NumWert")).setAsFloat(rate);
        m.dm->qrySetVatRate.ExecQuery();
    };
    const QString rate1 = QStringLiteral("select numwert from einstellungen where schluessel = 'MwstSatz1'");

    EXPECT_THROW(m.dm->WriteProtocol(m.dm->Mitarbeiter, QStringLiteral("ohne Transaktion"), 6), fb::FbError);
    EXPECT_EQ(m.host.protocolCount(), 0);

    m.dm->trcKovantel.StartTransaction();
    rateChange(6.0);
    m.dm->WriteProtocol(m.dm->Mitarbeiter, QStringLiteral("Satz 1"), 6);
    EXPECT_TRUE(m.dm->trcKovantel.Active());
    m.dm->trcKovantel.Rollback();
    EXPECT_EQ(m.host.scalar(rate1), QStringLiteral("7"));
    EXPECT_EQ(m.host.protocolCount(), 0);

    data::PassingWriteStep(m.dm->trcKovantel, [&] {
        rateChange(5.0);
        m.dm->WriteProtocol(m.dm->Mitarbeiter, QStringLiteral("Satz 1"), 6);
    });
    EXPECT_FALSE(m.dm->trcKovantel.Active());
    EXPECT_EQ(m.host.scalar(rate1), QStringLiteral("5"));
    EXPECT_EQ(m.host.protocolCount(), 1);

    EXPECT_THROW(data::PassingWriteStep(m.dm->trcKovantel,
                                        [&] {
                                            rateChange(4.0);
                                            m.dm->WriteProtocol(m.dm->Mitarbeiter,
                                                                QString(2001, QLatin1Char('x')), 6);
                                        }),
                 fb::FbError);
    EXPECT_FALSE(m.dm->trcKovantel.Active());
    EXPECT_EQ(m.host.scalar(rate1), QStringLiteral("5"));
    EXPECT_EQ(m.host.protocolCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, ProtocolWriter, testing::Values(ProtocolForm::V8, ProtocolForm::V7),
                         testing::PrintToStringParamName());

} // namespace
