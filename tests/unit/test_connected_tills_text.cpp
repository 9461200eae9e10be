/*
 * Tests the German texts that warn about other connections to the database: a notice that counts
 * them, a save question that puts that notice above the question and lists each connection in its
 * details, and a restart headline. A fixture makes German the default locale for each test and
 * sets the C locale back afterwards, so numbers and dates come out with German separators. Two
 * helpers build the inputs: a known list of a given size, and a list whose state is unknown and
 * which carries only a reason.
 */
#include "app/pages/ConnectedTillsText.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

class ConnectedTillsText : public testing::Test
{
protected:
    // German grouping is what turns 1200 into "1.200" in the notice.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

data::TConnectedTills Tills(std::size_t count)
{
    data::TConnectedTills t;
    t.known = true;
    for (std::size_t i = 0; i < count; ++i) {
        data::TOtherConnection c;
        c.id = static_cast<std::int64_t>(i + 10);
        c.host = QStringLiteral("KASSE%1").arg(i + 1);
        c.address = QStringLiteral("192.168.0.%1/50123").arg(i + 11);
        c.process = QStringLiteral("C:\\Kovantel\\Kasse.exe");
        c.user = QStringLiteral("SYSDBA");
        c.since = QDateTime(QDate(2026, 12, 31), QTime(21, 4), Qt::UTC);
        t.others.push_back(c);
    }
    return t;
}

// Only the reason is set here, and the unknown-case tests expect that reason in the details.
data::TConnectedTills Unknown()
{
    data::TConnectedTills t;
    t.reason = QStringLiteral("Der Benutzer KASSE darf die Verbindungen anderer Benutzer nicht sehen.");
    return t;
}

} // namespace

TEST_F(ConnectedTillsText, NoticeCountsInGermanAndSaysWhenItCannotTell)
{
    // Every non-empty notice ends with this sentence, and that includes the unknown case.
    const QString restart = QStringLiteral(" Kassen übernehmen die neuen Sätze erst nach einem Neustart.");
    struct Case
    {
        data::TConnectedTills tills;
        QString notice;
    } cases[] = {
        {Tills(0), QString()},
        {Tills(1), QStringLiteral("An der Datenbank ist noch 1 weitere Verbindung angemeldet.") + restart},
        {Tills(3), QStringLiteral("An der Datenbank sind noch 3 weitere Verbindungen angemeldet.") + restart},
        {Unknown(), QStringLiteral("Ob noch weitere Verbindungen an der Datenbank angemeldet sind, konnte nicht "
                                   "festgestellt werden.") +
                        restart},
    };
    // The streamed size tells which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(app::ConnectedTillsNotice(c.tills), c.notice) << c.tills.others.size();
    // Large counts in the user's digits.
    EXPECT_TRUE(app::ConnectedTillsNotice(Tills(1200)).contains(QStringLiteral("noch 1.200 weitere")));
}

TEST_F(ConnectedTillsText, QuestionKeepsItsWordsAndListsTheConnections)
{
    const QString ask = QStringLiteral("Sollen die Änderungen gespeichert werden?");
    const QString preview = QStringLiteral("Mwst Satz 1: 7,00 % → 5,00 %");

    const app::TTillsQuestion alone = app::WithConnectedTills(ask, preview, Tills(0));
    EXPECT_EQ(alone.text, ask);
    EXPECT_EQ(alone.details, preview);

    const app::TTillsQuestion two = app::WithConnectedTills(ask, preview, Tills(2));
    EXPECT_TRUE(two.text.startsWith(QStringLiteral("An der Datenbank sind noch 2 weitere")));
    // A blank line made of \r\n pairs separates the notice from the question, which keeps its
    // words unchanged.
    EXPECT_TRUE(two.text.endsWith(QStringLiteral("\r\n\r\n") + ask));
    EXPECT_TRUE(two.details.startsWith(preview + QStringLiteral("\n\n")));
    EXPECT_TRUE(two.details.contains(
        QStringLiteral("KASSE1 (192.168.0.11/50123), C:\\Kovantel\\Kasse.exe, Benutzer SYSDBA, seit 31.12.2026 21:04")))
        << two.details.toStdString();
    EXPECT_TRUE(two.details.contains(QStringLiteral("KASSE2 (192.168.0.12/50123)")));

    const app::TTillsQuestion unknown = app::WithConnectedTills(ask, preview, Unknown());
    EXPECT_TRUE(unknown.text.endsWith(ask));
    EXPECT_TRUE(unknown.details.contains(Unknown().reason)) << unknown.details.toStdString();

    // A connection without a network (on the server itself) and with nothing more told.
    data::TConnectedTills bare = Tills(0);
    // A default connection has no address, so its entry is expected to end with "auf dem Server".
    bare.others.push_back({});
    EXPECT_TRUE(app::WithConnectedTills(ask, {}, bare).details.endsWith(QStringLiteral("auf dem Server")));
}

TEST_F(ConnectedTillsText, RestartNamesWhoIsConnectedAfterTheSave)
{
    // Who is still there after the commit counts; the list from before stands in when the
    // second read fails; nobody there: nothing to tell.
    const app::TTillsToRestart after = app::TillsToRestart(Tills(3), Tills(1));
    // Only the list read after the save counts: one connection remains, so KASSE2 from the earlier
    // three is not named.
    EXPECT_TRUE(after.headline.contains(QStringLiteral("noch 1 weitere Verbindung angemeldet: ist es eine Kasse, muss sie neu gestartet werden")))
        << after.headline.toStdString();
    EXPECT_TRUE(after.details.contains(QStringLiteral("KASSE1")));
    EXPECT_FALSE(after.details.contains(QStringLiteral("KASSE2")));

    // If the second read is unknown, the list from before stands in, and the headline switches to
    // the plural wording.
    const app::TTillsToRestart fallback = app::TillsToRestart(Tills(2), Unknown());
    EXPECT_TRUE(fallback.headline.contains(QStringLiteral("noch 2 weitere Verbindungen angemeldet: die Kassen darunter müssen neu gestartet werden")));
    EXPECT_TRUE(fallback.details.contains(QStringLiteral("KASSE2")));

    // An empty headline is expected when nobody is left after the save, and also when both reads
    // are unknown.
    EXPECT_TRUE(app::TillsToRestart(Tills(2), Tills(0)).headline.isEmpty());
    EXPECT_TRUE(app::TillsToRestart(Unknown(), Unknown()).headline.isEmpty());
}
