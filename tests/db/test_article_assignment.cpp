/*
 * Checks the article page of the data module against a live host database: how the article list is
 * read, sorted, cut and shown with its rates, how articles are selected and filtered, and how a
 * save writes each changed article's new slot pair together with a protocol entry of category 9.
 * The Articles fixture fills the host first, then connects through open(), so every test builds
 * its rows, triggers and tables before the module reads anything. Results are checked on the host
 * side (pairOf, entries, raw protocol bytes) and on the module side (the reloaded list through
 * row). The save tests run against both forms of the protocol table, and the failure tests show
 * that one failing article leaves the others written and stays selected.
 */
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

using data::TMainDM;
using testsupport::ProtocolForm;

namespace {

// Slots 0..4 at 19, 7, 0, 10.7 and 5.5 %; product groups "Getränke" and "Speisen"; a data
// module connected the way the open sequence leaves it, with the rates loaded as the
// general page loads them.
struct Articles : testsupport::ConnectedModule
{
    // Connect::Later defers the connection so that each test can still add articles, triggers or
    // delete settings before open() reads them.
    explicit Articles(ProtocolForm form = ProtocolForm::V8) : ConnectedModule(form, Connect::Later)
    {
        host.fillStandard();
        host.addWarengruppe(1, QStringLiteral("Speisen"));
        host.addWarengruppe(2, QStringLiteral("Getränke"));
    }

    // Connects after the test has built its rows, triggers and control tables.
    TMainDM& open()
    {
        // Reads the host's schema, not the fixture's form: the protocol table counts as version
        // eight exactly when it has the SIGNATURTYP column, so a V7 fixture connects as 7 and a V8
        // one as 8.
        const bool versionEightProtocol =
            host.scalar(QStringLiteral("select count(*) from rdb$relation_fields where "
                                       "rdb$relation_name = 'VORGANGSPROTOKOLL' and "
                                       "rdb$field_name = 'SIGNATURTYP'"))
                .toInt() == 1;
        connect(versionEightProtocol ? 8 : 7);
        // Loads the rates and then opens the article page, in the order the window takes them, so
        // the list and its lookup lists see the loaded slots.
        dm->LoadVatRates();
        testsupport::page(*dm).OpenArticleData();
        return *dm;
    }

    // Returns the stored slot pair as "ih/ah", e.g. "0/2", read straight from the host, or an
    // empty string once the row is deleted.
    QString pairOf(int id)
    {
        const auto r =
            host.rows(QStringLiteral("select mwstsatzih, mwstsatzah from artikel where artikelid = :id"),
                      {{QStringLiteral("id"), id}});
        return r.empty() ? QString() : r.front().join(QLatin1Char('/'));
    }
    // Protocol entries of category 9 that name the article.
    int entries(const QString& name)
    {
        // Matches by prefix, so a name counts every entry whose article name starts with it; the
        // long-name check passes the 30-character cut "Mineralwasser mit Kohlensäure " (ending in
        // a space) for that reason.
        return host
            .scalar(QStringLiteral("select count(*) from vorgangsprotokoll where kategorie = 9 and "
                                   "vorgang starting with :h"),
                    {{QStringLiteral("h"), QStringLiteral("Artikel VK \"%1\"").arg(name)}})
            .toInt();
    }
    // Looks the article up in the module's list as last read, not on the host; it gives nullptr
    // for an article the list no longer holds, as for the deleted article in the failure test.
    const vat::TArticleRow* row(int id) { return testsupport::page(*dm).vdseArticles.Locate(id); }
};

// Expected protocol texts are compared as the bytes the host column holds, so the UTF-8 literals
// here are converted to Windows-1252 first.
QByteArray cp1252(const char* utf8)
{
    return text::toWindows1252(QString::fromUtf8(utf8));
}

} // namespace

TEST(ArticleList, ReadsEveryArticleAsTheListShowsIt)
{
    // Deleting the MwstSatz3 setting leaves slot 3 without a row, which drives both the zero rates
    // of article 3 and the missing 10.7 % entry in the lookup list.
    Articles a;
    a.host.exec(QStringLiteral("delete from einstellungen where schluessel = 'MwstSatz3'"));
    a.host.addArtikel(1, QStringLiteral("Schnitzel Wiener Art mit Pommes frites und Salat"), 1, 1, 2);
    // No name in the database: the list shows the placeholder "Eingabe Artikelbezeichnung" in its
    // place, checked below.
    a.host.addArtikel(2, QVariant(), 2, 0, 0);                        // no name
    a.host.addArtikel(3, QStringLiteral("Brezel"), QVariant(), 3, 7); // no group, slot without row, slot 7
    a.host.addArtikel(4, QStringLiteral("apfelschorle"), 2, 0, 1);
    // A negative id is left out of the list entirely, so the list holds four rows, not five.
    a.host.addArtikel(-1, QStringLiteral("Gutschein"), 1, 0, 0); // not an article of the list
    TMainDM& dm = a.open();

    const auto& rows = testsupport::page(dm).vdseArticles.Rows();
    ASSERT_EQ(rows.size(), 4u);
    // By product group, then by name, both without regard to case; no group first, and
    // the host's own order puts an article without name first in its group.
    EXPECT_EQ(rows[0].artikelid, 3);
    EXPECT_EQ(rows[1].artikelid, 2);
    EXPECT_EQ(rows[2].artikelid, 4);
    EXPECT_EQ(rows[3].artikelid, 1);

    // The 48-character name is cut to its first 30 characters in the list.
    EXPECT_EQ(a.row(1)->artikelbezeichnung, QStringLiteral("Schnitzel Wiener Art mit Pomme"));
    EXPECT_EQ(a.row(1)->artikelbezeichnung.size(), 30);
    EXPECT_EQ(a.row(2)->artikelbezeichnung, QStringLiteral("Eingabe Artikelbezeichnung"));
    EXPECT_EQ(a.row(2)->warengruppe, QStringLiteral("Getränke"));
    EXPECT_EQ(a.row(3)->warengruppe, QString());
    EXPECT_EQ(a.row(3)->idmwstsatzih, 3);
    // Slot 3 has no setting row and slot 7 is outside the five slots; both read as a rate of 0.0
    // while the row keeps the slot numbers 3 and 7.
    EXPECT_EQ(a.row(3)->mwstsatzih, 0.0);
    EXPECT_EQ(a.row(3)->idmwstsatzah, 7);
    EXPECT_EQ(a.row(3)->mwstsatzah, 0.0);
    // Slot 1 carries 7 %: article 1 is in-house slot 1, article 4 out-of-house slot 1.
    EXPECT_EQ(a.row(1)->mwstsatzih, 7.0);
    EXPECT_EQ(a.row(4)->mwstsatzah, 7.0);
    for (const auto& r : rows)
        EXPECT_EQ(r.ausgewaehlt, 0);
    // Reading the list must not leave the module's transaction open.
    EXPECT_FALSE(dm.trcKovantel.Active());

    // The lookup lists offer the slots that exist, by their rates.
    ASSERT_EQ(testsupport::page(dm).dsoVatRares.rowCount(), 4);
    QStringList offered;
    for (int i = 0; i < 4; ++i)
        offered << testsupport::page(dm).dsoVatRares.index(i).data().toString() + QLatin1Char('=') +
                       testsupport::page(dm).dsoVatRares.index(i).data(vat::TVatRatesListSource::KeyRole).toString();
    // Rates are formatted in the German locale, with a comma and two decimals; slot 3 is absent
    // because its setting was deleted above.
    EXPECT_EQ(offered.join(QLatin1Char(' ')), QStringLiteral("19,00 %=0 7,00 %=1 0,00 %=2 5,50 %=4"));
    // A fresh page proposes slot 1 in-house and slot 2 out-of-house as the new pair.
    EXPECT_EQ(testsupport::page(dm).vdseVatRates.Record()->imhaus, 1);
    EXPECT_EQ(testsupport::page(dm).vdseVatRates.Record()->ausserhaus, 2);
}

TEST(ArticleList, SelectingFindsTheArticleByKeyAndIgnoresUnknownKeys)
{
    Articles a;
    for (int id = 1; id <= 5; ++id)
        a.host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 1, 1, 2);
    TMainDM& dm = a.open();
    // Selecting 4 twice counts once, and the unknown key 99 is ignored, so exactly articles 2 and
    // 4 end up selected.
    testsupport::page(dm).SelectArticle(4);
    testsupport::page(dm).SelectArticle(2);
    testsupport::page(dm).SelectArticle(99);
    testsupport::page(dm).SelectArticle(4);
    EXPECT_EQ(testsupport::page(dm).vdseArticles.SelectedCount(), 2u);
    // Filter 1 shows the two selected articles, filter 0 the three unselected; ClearFilter brings
    // back all five for the lookups that follow.
    testsupport::page(dm).vdseArticles.SetFilter(1);
    EXPECT_EQ(testsupport::page(dm).vdseArticles.RecordCount(), 2u);
    testsupport::page(dm).vdseArticles.SetFilter(0);
    EXPECT_EQ(testsupport::page(dm).vdseArticles.RecordCount(), 3u);
    testsupport::page(dm).vdseArticles.ClearFilter();
    testsupport::page(dm).UnselectArticle(4);
    // Unselecting an unknown key, like selecting one, changes nothing and raises no error.
    testsupport::page(dm).UnselectArticle(99);
    EXPECT_EQ(a.row(4)->ausgewaehlt, 0);
    EXPECT_EQ(a.row(2)->ausgewaehlt, 1);
}

TEST(ArticleList, EveryEntryStartsFromSlotsOneAndTwo)
{
    Articles a;
    a.host.addArtikel(1, QStringLiteral("Pils 0,5"), 2, 1, 2);
    TMainDM& dm = a.open();
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 0);
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, 4);
    testsupport::page(dm).SelectArticle(1);
    ASSERT_TRUE(testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Record()));
    // The choice is kept after a save ...
    EXPECT_EQ(testsupport::page(dm).vdseVatRates.Record()->imhaus, 0);
    EXPECT_EQ(testsupport::page(dm).vdseVatRates.Record()->ausserhaus, 4);
    // ... and forgotten when the page is left.
    testsupport::page(dm).CloseArticleData();
    EXPECT_FALSE(testsupport::page(dm).vdseArticles.Active());
    EXPECT_EQ(testsupport::page(dm).dsoVatRares.rowCount(), 0);
    testsupport::page(dm).OpenArticleData();
    EXPECT_EQ(testsupport::page(dm).vdseVatRates.Record()->imhaus, 1);
    EXPECT_EQ(testsupport::page(dm).vdseVatRates.Record()->ausserhaus, 2);
    EXPECT_EQ(a.row(1)->ausgewaehlt, 0);
}

class ArticleSave : public testing::TestWithParam<ProtocolForm>
{
};

TEST_P(ArticleSave, WritesEachChangedArticleWithItsEntry)
{
    Articles a(GetParam());
    // Only in-house slot 0 is set before saving, so the new pair is 0 with the default
    // out-of-house slot 2, i.e. 0/2 for every selected article.
    a.host.addArtikel(1, QStringLiteral("Pils 0,5"), 2, 1, 2);    // in-house changes only
    a.host.addArtikel(2, QStringLiteral("Käsespätzle"), 1, 1, 1); // both change
    a.host.addArtikel(3, QStringLiteral("Cola"), 2, 0, 2);        // already the pair
    a.host.addArtikel(4, QStringLiteral("Wasser"), 2, 1, 1);      // not selected
    a.host.addArtikel(5, QStringLiteral("Mineralwasser mit Kohlensäure 0,75 l"), 2, 1, 2); // long name
    TMainDM& dm = a.open();
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 0);
    for (int id : {1, 2, 3, 5})
        testsupport::page(dm).SelectArticle(id);

    // SaveArticles returns the per-article result, where SaveArticleVatRates returns just a flag;
    // Saved() is checked together with an empty failure list.
    const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());
    ASSERT_TRUE(saved.Saved());
    EXPECT_TRUE(saved.failed.empty());
    EXPECT_FALSE(dm.trcKovantel.Active());

    EXPECT_EQ(a.pairOf(1), QStringLiteral("0/2"));
    EXPECT_EQ(a.pairOf(2), QStringLiteral("0/2"));
    EXPECT_EQ(a.pairOf(3), QStringLiteral("0/2"));
    EXPECT_EQ(a.pairOf(4), QStringLiteral("1/1"));
    // Articles 1, 2 and 5 are logged; article 3 is written but already held 0/2, so it gets no
    // entry.
    EXPECT_EQ(a.host.protocolCount(), 3) << "the article already on the pair is not logged";
    EXPECT_EQ(a.entries(QStringLiteral("Cola")), 0);

    // Article 1 moves only in-house (1→0, i.e. 7 % to 19 %), so its entry has only the in-house
    // line; article 2 moves on both sides and gets a second line after CR LF.
    EXPECT_EQ(a.host.rawBytes(QStringLiteral("vorgangsprotokoll"), QStringLiteral("vorgang"),
                              QStringLiteral("vorgang starting with 'Artikel VK \"Pils'")),
              cp1252("Artikel VK \"Pils 0,5\" geändert\r\nMwst Satz im Haus:     7,00 %--->    19,00 %"));
    EXPECT_EQ(a.host.rawBytes(QStringLiteral("vorgangsprotokoll"), QStringLiteral("vorgang"),
                              QStringLiteral("vorgang starting with 'Artikel VK \"K'")),
              cp1252("Artikel VK \"Käsespätzle\" geändert\r\nMwst Satz im Haus:     7,00 %--->    19,00 %"
                     "\r\nMwst Satz außer Haus:     7,00 %--->     0,00 %"));
    // The entry names the article as the list cut it to 30 characters, not by its full stored
    // name.
    EXPECT_EQ(a.entries(QStringLiteral("Mineralwasser mit Kohlensäure ")), 1)
        << "the name as the list cut it";

    // The distinct query must return one row, so every entry carries the same till 1, category 9
    // and, in the V8 form, employee 0 with an empty name, sequence number 0 and signature type 0.
    const bool v8 = GetParam() == ProtocolForm::V8;
    const auto meta = a.host.rows(
        v8 ? QStringLiteral(
                 "select distinct kassenid, kategorie, kellnerid, kellner, vorgangsnr, signaturtyp "
                 "from vorgangsprotokoll")
           : QStringLiteral("select distinct kassenid, kategorie, kellner from vorgangsprotokoll"));
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(meta.front().join(QLatin1Char('|')),
              v8 ? QStringLiteral("1|9|0||0|0") : QStringLiteral("1|9|"));

    // Reloaded: new rates, nothing selected.
    EXPECT_EQ(a.row(1)->mwstsatzih, 19.0);
    EXPECT_EQ(testsupport::page(dm).vdseArticles.SelectedCount(), 0u);
}

TEST_P(ArticleSave, NothingSelectedWritesNothing)
{
    Articles a(GetParam());
    a.host.addArtikel(1, QStringLiteral("Pils 0,5"), 2, 1, 2);
    TMainDM& dm = a.open();
    // The host changes the row behind the open list; the empty save still succeeds without entries
    // and still rereads the list, which is what makes the new slot 4 visible.
    a.host.exec(QStringLiteral("update artikel set mwstsatzih = 4"));
    ASSERT_TRUE(testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Record()));
    EXPECT_EQ(a.host.protocolCount(), 0);
    EXPECT_EQ(a.row(1)->idmwstsatzih, 4) << "the list is read again";
}

// Runs each ArticleSave test once against the version-eight protocol table and once against the
// version-seven one.
INSTANTIATE_TEST_SUITE_P(BothProtocolForms, ArticleSave, testing::Values(ProtocolForm::V8, ProtocolForm::V7));

TEST(ArticleSaveRates, MissingSlotsAndSlotsOutsideTheFivePrintAsZero)
{
    Articles a;
    // Article 1 uses slot 7, outside the five, in-house and slot 3 out-of-house; slot 3 is then
    // marked missing in the module, so both old rates print as 0,00 %.
    a.host.addArtikel(1, QStringLiteral("Brezel"), 1, 7, 3);
    a.host.addArtikel(2, QStringLiteral("Laugenstange"), 1, -1, 2);
    TMainDM& dm = a.open();
    // Changed in the module only, after loading, so the host's setting for slot 3 is untouched.
    dm.VatRates[3].Exists = false; // as after a load that did not find the slot
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 0);
    testsupport::page(dm).SelectArticle(1);
    testsupport::page(dm).SelectArticle(2);
    ASSERT_TRUE(testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Record()));
    // The out-of-house line is still written although both rates print 0,00 %, because the slot
    // number changes from 3 to 2.
    EXPECT_EQ(a.host.rawBytes(QStringLiteral("vorgangsprotokoll"), QStringLiteral("vorgang"),
                              QStringLiteral("vorgang starting with 'Artikel VK \"Brezel'")),
              cp1252("Artikel VK \"Brezel\" geändert\r\nMwst Satz im Haus:     0,00 %--->    19,00 %\r\n"
                     "Mwst Satz außer Haus:     0,00 %--->     0,00 %"));
    EXPECT_EQ(a.entries(QStringLiteral("Laugenstange")), 1);
    // A negative in-house slot is replaced like any other: article 2 ends on 0/2 with one entry.
    EXPECT_EQ(a.pairOf(2), QStringLiteral("0/2"));
}

// Each of these articles fails for its own reason while the others around it are written:
// none is reported as written, none is half written, and each stays selected for another try.
TEST(ArticleSaveFailures, OnlyTheFailedArticleIsLeftAndItStaysSelected)
{
    Articles a;
    // The trigger refuses any protocol entry whose text contains a name from protokoll_sperre, so
    // an article called "Abgelehnt" gets its update but not its entry.
    a.host.exec(QStringLiteral("create table protokoll_sperre (name varchar(40))"));
    a.host.exec(QStringLiteral("create exception protokoll_gesperrt 'Protokolleintrag abgelehnt'"));
    a.host.exec(QStringLiteral(
        "create trigger vorgang_pruefen for vorgangsprotokoll before insert as begin "
        "if (exists(select 1 from protokoll_sperre s where new.vorgang containing s.name)) then "
        "exception protokoll_gesperrt; end"));
    a.host.exec(QStringLiteral("insert into protokoll_sperre (name) values ('Abgelehnt')"));
    a.host.addArtikel(1, QStringLiteral("Apfelsaft"), 2, 1, 2);
    a.host.addArtikel(2, QStringLiteral("Abgelehnt"), 2, 1, 2);     // its entry is refused
    a.host.addArtikel(3, QStringLiteral("Bier gesperrt"), 2, 1, 2); // another till holds its row
    a.host.addArtikel(4, QStringLiteral("Cola gelöscht"), 2, 1, 2); // deleted since the list was read
    a.host.addArtikel(5, QStringLiteral("Dunkles"), 2, 1, 2);
    TMainDM& dm = a.open();
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 0);
    for (int id = 1; id <= 5; ++id)
        testsupport::page(dm).SelectArticle(id);
    // Deleted on the host after the list was read and after selection, so the module still tries
    // to save article 4.
    a.host.exec(QStringLiteral("delete from artikel where artikelid = 4"));
    // Another till holds a lock on article 3's row for the length of the save.
    testsupport::OtherTill till(a.host);
    till.holdArticle(3);

    const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());
    EXPECT_FALSE(saved.Saved());
    EXPECT_FALSE(dm.trcKovantel.Active());

    EXPECT_EQ(a.pairOf(1), QStringLiteral("0/2"));
    EXPECT_EQ(a.pairOf(5), QStringLiteral("0/2"));
    EXPECT_EQ(a.entries(QStringLiteral("Apfelsaft")), 1);
    EXPECT_EQ(a.entries(QStringLiteral("Dunkles")), 1);
    // The update and its entry are undone together, so the refused article keeps its old pair and
    // no article is half written.
    EXPECT_EQ(a.pairOf(2), QStringLiteral("1/2")) << "the refused entry takes its update back";
    EXPECT_EQ(a.entries(QStringLiteral("Abgelehnt")), 0);
    EXPECT_EQ(a.entries(QStringLiteral("Cola gelöscht")), 0) << "nothing recorded for a vanished article";
    EXPECT_EQ(a.host.protocolCount(), 2);

    const auto& failures = saved.failed;
    // Failures come in article order: 2 refused by the trigger (not a lock conflict), 3 locked, 4
    // gone but reported with the name the list had read.
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].artikelid, 2);
    EXPECT_FALSE(failures[0].reason.lockConflict);
    EXPECT_TRUE(failures[0].reason.message.contains(QStringLiteral("Protokolleintrag abgelehnt")))
        << failures[0].reason.message.toStdString();
    EXPECT_EQ(failures[1].artikelid, 3);
    EXPECT_TRUE(failures[1].reason.lockConflict) << failures[1].reason.message.toStdString();
    EXPECT_EQ(failures[2].artikelid, 4);
    EXPECT_EQ(failures[2].artikelbezeichnung, QStringLiteral("Cola gelöscht"));

    // Written ones are back in the list with their new rate; failed ones stay selected.
    EXPECT_EQ(a.row(1)->ausgewaehlt, 0);
    EXPECT_EQ(a.row(1)->mwstsatzih, 19.0);
    EXPECT_EQ(a.row(2)->ausgewaehlt, 1);
    EXPECT_EQ(a.row(3)->ausgewaehlt, 1);
    // The reread list no longer holds the deleted article, so only 2 and 3 remain selected.
    EXPECT_EQ(a.row(4), nullptr);
    EXPECT_EQ(testsupport::page(dm).vdseArticles.SelectedCount(), 2u);

    // Once the other till is done, the same save writes the rest.
    till.release();
    a.host.exec(QStringLiteral("delete from protokoll_sperre"));
    EXPECT_TRUE(testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Record()));
    EXPECT_EQ(a.pairOf(2), QStringLiteral("0/2"));
    EXPECT_EQ(a.pairOf(3), QStringLiteral("0/2"));
    EXPECT_EQ(a.host.protocolCount(), 4);
}

TEST(ArticleSaveFailures, ALostConnectionEndsThePassAndReportsEveryArticleLeft)
{
    Articles a;
    for (int id = 1; id <= 3; ++id)
        a.host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
    TMainDM& dm = a.open();
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 0);
    for (int id = 1; id <= 3; ++id)
        testsupport::page(dm).SelectArticle(id);
    // Closing the connection before the save makes every selected article a failure; nothing is
    // written and no entry is made.
    dm.dbKovantel.Close();
    const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());
    EXPECT_FALSE(saved.Saved());
    EXPECT_EQ(saved.failed.size(), 3u);
    EXPECT_EQ(a.host.protocolCount(), 0);
    EXPECT_EQ(a.pairOf(1), QStringLiteral("1/2"));
}
