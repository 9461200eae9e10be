/*
 * Checks the German texts the save pages build: the change list shown before an article save or
 * take-back, and the headline, details and message kind shown after a save, a cancel or a
 * take-back. Plan, save and take-back results are first turned into outcomes by PlanOutcome,
 * ArticleSaveOutcome and TakeBackOutcome, and DescribeOutcome then turns those outcomes into text,
 * so several tests pass through both steps. Every test runs under the German locale that the
 * fixture sets, because the expected strings use comma decimals and dot thousands separators. The
 * fixture sets the C locale back afterwards so that later tests do not inherit it.
 */
#include "app/pages/SaveDetails.h"

#include <QElapsedTimer>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

class SaveDetails : public testing::Test
{
protected:
    // QLocale::setDefault applies to every QLocale made after it in the process, so the code under
    // test writes 7,00 and 1.200 exactly as the expected strings hold them.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // Restores the C locale so that tests in other files that format numbers do not see the German
    // separators.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Builds a preview whose new side is slot 0 at 19 % on both sides; the old rate is 7 for slot 1
// and 19 for any other slot, so Article(..., 1, 0, ...) gives in-house 7 → 19 and out-of-house 19
// → 19.
vat::TArticleChangePreview Article(const char* name, const char* group, int ih, int ah, bool unchanged)
{
    vat::TArticleChangePreview p;
    p.artikelbezeichnung = QString::fromUtf8(name);
    p.warengruppe = QString::fromUtf8(group);
    p.oldSlotInHouse = ih;
    p.oldSlotOutOfHouse = ah;
    p.oldRateInHouse = ih == 1 ? 7 : 19;
    p.oldRateOutOfHouse = ah == 1 ? 7 : 19;
    p.newSlotInHouse = 0;
    p.newSlotOutOfHouse = 0;
    p.newRateInHouse = 19;
    p.newRateOutOfHouse = 19;
    // An article marked unchanged already holds the choice, so the details list it apart under its
    // own heading and do not count it among the changed ones.
    p.unchanged = unchanged;
    return p;
}

} // namespace

// Cola is marked unchanged, so the headline counts only two articles, and Cola follows a blank
// line with its current rates and no arrow; an empty group is written as "ohne Warengruppe".
TEST_F(SaveDetails, ArticlesAlreadyOnTheChoiceAreListedApart)
{
    const std::vector<vat::TArticleChangePreview> changes = {
        Article("Pils 0,5", "Getränke", 1, 1, false),
        Article("Cola", "Getränke", 0, 0, true),
        Article("Brezel", "", 1, 0, false),
    };
    EXPECT_EQ(
        app::ArticleChangeDetails(changes),
        QStringLiteral("2 Artikel werden geändert:\n"
                       "Pils 0,5 (Getränke): im Haus 7,00 % (Satz 1) → 19,00 % (Satz 0), außer Haus 7,00 % "
                       "(Satz 1) → 19,00 % (Satz 0)\n"
                       "Brezel (ohne Warengruppe): im Haus 7,00 % (Satz 1) → 19,00 % (Satz 0), außer Haus "
                       "19,00 % (Satz 0) → 19,00 % (Satz 0)\n"
                       "\n"
                       "unverändert (1 Artikel, haben die Auswahl schon):\n"
                       "Cola (Getränke): im Haus 19,00 % (Satz 0), außer Haus 19,00 % (Satz 0)"));
}

// Each outcome has its own headline, counts in the user's digits; the details name each
// reason once with its count and each item once under it.
TEST_F(SaveDetails, EachOutcomeHasItsHeadlineAndGroupedReasons)
{
    // Builds n items that share one reason, named Artikel 1 to Artikel n, so each case can check
    // that the reason is named once above its items.
    auto items = [](int n, const char* why) {
        std::vector<app::TOutcomeItem> out;
        for (int i = 1; i <= n; ++i)
            out.push_back({QStringLiteral("Artikel %1 (Getränke)").arg(i), QString::fromUtf8(why)});
        return out;
    };
    struct Case
    {
        const char* name;
        app::TSaveOutcome outcome;
        const char* headline;
        const char* details;
        // The shown cases expect Information for a full save and for a take-back that wrote
        // nothing and failed nothing, and Warning for every other case.
        win::MsgKind kind;
    };
    // A full save, with everything written, nothing left over and no failure; it is the only case
    // whose text is clean.
    app::TSaveOutcome saved;
    saved.total = saved.written = 1200;
    // A cancel part-way through: the headline counts written of total, and the details heading
    // drops the trailing period of the shared cancel reason.
    app::TSaveOutcome cancelled;
    cancelled.total = 30340;
    cancelled.written = 11011;
    cancelled.cancelled = true;
    cancelled.notWritten = items(3, "Nicht gespeichert: abgebrochen.");
    // A take-back with two locked items and one left alone: the headline counts 2 of 5 reset and 2
    // not, and the details give one block per reason, separated by a blank line, with the
    // not-written block first.
    app::TSaveOutcome locked;
    locked.verb = app::TOutcomeVerb::TakeBack;
    locked.total = 5;
    locked.written = 2;
    locked.notWritten = items(2, "von einer anderen Kasse gesperrt");
    locked.leftAlone = {{QStringLiteral("Cola (Getränke)"), QStringLiteral("inzwischen geändert")}};
    // Nothing is written and nothing fails, and only items are left alone: the headline says
    // nothing was reset and 2 were kept, and the kind stays Information.
    app::TSaveOutcome skippedOnly;
    skippedOnly.verb = app::TOutcomeVerb::TakeBack;
    skippedOnly.total = 2;
    skippedOnly.leftAlone = items(2, "inzwischen geändert");
    // A take-back of rate slots rather than articles: counts are given in Mwst Sätzen, the reason
    // heading for a left-alone account carries a bare count, and a journal failure adds a second
    // headline line and ends the details with the journal's own message.
    app::TSaveOutcome slotsPartly;
    slotsPartly.verb = app::TOutcomeVerb::TakeBack;
    slotsPartly.rateSlots = true;
    slotsPartly.total = slotsPartly.written = 2;
    slotsPartly.leftAlone = {
        {QStringLiteral("Konto 1600 Kasse"), QStringLiteral("inzwischen geändert (Mwst Satz 1)")}};
    slotsPartly.journalFailure = QStringLiteral("No space left on device");
    // A run-level failure with nothing written: the headline says nothing was saved, and the
    // failure text makes up the whole of the details.
    app::TSaveOutcome nothing;
    nothing.rateSlots = true;
    nothing.total = 1;
    nothing.failure = QStringLiteral("Die Verbindung ist weg.");

    const Case cases[] = {
        {"saved", saved, "Die Änderungen sind gespeichert (1.200 Artikel).", "", win::MsgKind::Information},
        {"cancelled", cancelled,
         "Der Speichervorgang wurde abgebrochen. 11.011 von 30.340 Artikeln gespeichert.",
         "Nicht gespeichert: abgebrochen (3 Artikel):\n    Artikel 1 (Getränke)\n    Artikel 2 (Getränke)\n"
         "    Artikel 3 (Getränke)",
         win::MsgKind::Warning},
        {"partly", locked,
         "Beim Rückgängigmachen ist ein Fehler aufgetreten!\r\n2 von 5 Artikeln zurückgesetzt, 2 nicht.",
         "von einer anderen Kasse gesperrt (2 Artikel):\n    Artikel 1 (Getränke)\n    Artikel 2 "
         "(Getränke)\n\n"
         "inzwischen geändert (1 Artikel):\n    Cola (Getränke)",
         win::MsgKind::Warning},
        {"nothing written, all left alone", skippedOnly, "Es wurde nichts zurückgesetzt, 2 belassen.",
         "inzwischen geändert (2 Artikel):\n    Artikel 1 (Getränke)\n    Artikel 2 (Getränke)",
         win::MsgKind::Information},
        {"an account left alone, journal not written", slotsPartly,
         "Die Änderung ist rückgängig gemacht, zum Teil: 2 von 2 Mwst Sätzen zurückgesetzt, 1 belassen.\r\n"
         "Die Rücknahme konnte nicht im Änderungsjournal vermerkt werden; die Änderung wird weiter zum "
         "Rückgängigmachen angeboten.",
         "inzwischen geändert (Mwst Satz 1) (1):\n    Konto 1600 Kasse\n\nÄnderungsjournal: No space left on "
         "device",
         win::MsgKind::Warning},
        {"nothing written, failed", nothing,
         "Beim Speichern ist ein Fehler aufgetreten!\r\nEs wurde nichts gespeichert.",
         "Die Verbindung ist weg.", win::MsgKind::Warning},
    };
    for (const Case& c : cases) {
        const app::TOutcomeText text = app::DescribeOutcome(c.outcome);
        EXPECT_EQ(text.headline, QString::fromUtf8(c.headline)) << c.name;
        EXPECT_EQ(text.details, QString::fromUtf8(c.details)) << c.name;
        EXPECT_EQ(text.kind, c.kind) << c.name;
        // Only the fully saved case is clean; every other case, including the Information case
        // with items left alone, is not.
        EXPECT_EQ(text.clean, std::string(c.name) == "saved") << c.name;
    }
}

// A cancel of a chain's save leaves tens of thousands of articles of one reason: the reason
// is named once.
TEST_F(SaveDetails, ManyItemsOfOneReasonNameItOnce)
{
    // Uses 19329 items of one reason: the details hold one heading line and one line per item, and
    // since the last item has no trailing newline, the newline count equals the item count.
    app::TSaveOutcome o;
    o.cancelled = true;
    o.total = 30340;
    o.written = 11011;
    for (int i = 0; i < 19329; ++i)
        o.notWritten.push_back({QStringLiteral("Artikel %1 (Speisen)").arg(i),
                                QStringLiteral("Nicht gespeichert: abgebrochen.")});
    const QString details = app::DescribeOutcome(o).details;
    // The word appears only in the heading, because each item line carries just the item's name.
    EXPECT_EQ(details.count(QStringLiteral("abgebrochen")), 1);
    // The count 19.329 is written with the German thousands separator.
    EXPECT_TRUE(details.startsWith(QStringLiteral("Nicht gespeichert: abgebrochen (19.329 Artikel):\n")));
    EXPECT_EQ(details.count(QLatin1Char('\n')), 19329);
}

// A plan's reason lines ("what: why") come apart into items; the rows that moved on are
// left alone, the rest not written, and a line without an item is the run's own failure.
TEST_F(SaveDetails, PlanResultsReadAsOutcomes)
{
    // An articles plan result with 3 written, 1 skipped and 2 failed; the outcome's total is their
    // sum, 6.
    data::TPlanResult r;
    r.kind = data::TPageKind::Articles;
    r.written = 3;
    r.skipped = 1;
    r.failed = 2;
    // Each reason splits at its first ": " into what and why, which is why the cancel reason keeps
    // its own inner colon; Pils, the one skipped row, lands in leftAlone and the two failed rows
    // land in notWritten.
    r.reasons = {QStringLiteral("Pils (Getränke): inzwischen geändert"),
                 QStringLiteral("Cola (Getränke): von einer anderen Kasse gesperrt"),
                 QStringLiteral("Fanta (Getränke): Nicht gespeichert: abgebrochen.")};
    const app::TSaveOutcome o = app::PlanOutcome(r);
    EXPECT_EQ(o.total, 6u);
    ASSERT_EQ(o.leftAlone.size(), 1u);
    EXPECT_EQ(o.leftAlone[0].what, QStringLiteral("Pils (Getränke)"));
    ASSERT_EQ(o.notWritten.size(), 2u);
    EXPECT_EQ(o.notWritten[1].why, QStringLiteral("Nicht gespeichert: abgebrochen."));
    // A partial articles save adds a third headline line saying that whatever was not written
    // stays planned.
    EXPECT_EQ(app::DescribeOutcome(o).headline,
              QStringLiteral(
                  "Beim Speichern ist ein Fehler aufgetreten!\r\n3 von 6 Artikeln gespeichert, 2 nicht.\r\n"
                  "Was nicht geschrieben wurde, bleibt vorgemerkt."));

    // A general plan's reason that has no "what: " part is no item, so it becomes the outcome's
    // failure.
    data::TPlanResult general;
    general.kind = data::TPageKind::General;
    general.failed = 1;
    general.reasons = {QStringLiteral("Keine Verbindung zur Datenbank.")};
    EXPECT_EQ(app::PlanOutcome(general).failure, QStringLiteral("Keine Verbindung zur Datenbank."));
}

// A save's and a take-back's result read as outcomes: articles found done are left alone,
// failed ones not written with their reason, and the run's own failure only where no item
// tells it.
TEST_F(SaveDetails, SaveAndTakeBackResultsReadAsOutcomes)
{
    // Two written, one found already done and one failed make a total of 4; passing true marks the
    // outcome cancelled.
    data::TArticleSaveResult saved;
    saved.written = 2;
    saved.alreadyDone = {{7, QStringLiteral("Pils"), QStringLiteral("Getränke")}};
    saved.failed = {{8, QStringLiteral("Cola"), QStringLiteral("Getränke"),
                     data::TDbFailure::FromText(QStringLiteral("von einer anderen Kasse gesperrt"))}};
    // The run's failure is dropped while a failed article carries its own reason, and it is kept
    // once no article does.
    saved.failure = data::TDbFailure::FromText(QStringLiteral("Keine Verbindung zur Datenbank."));
    const app::TSaveOutcome o = app::ArticleSaveOutcome(saved, true);
    EXPECT_TRUE(o.cancelled);
    EXPECT_EQ(o.total, 4u);
    ASSERT_EQ(o.leftAlone.size(), 1u);
    EXPECT_EQ(o.leftAlone[0].what, QStringLiteral("Pils (Getränke)"));
    ASSERT_EQ(o.notWritten.size(), 1u);
    EXPECT_EQ(o.notWritten[0].what, QStringLiteral("Cola (Getränke)"));
    EXPECT_TRUE(o.failure.isEmpty()) << "the article tells it";
    saved.failed.clear();
    EXPECT_FALSE(app::ArticleSaveOutcome(saved, false).failure.isEmpty());

    // For rate slots, a problem flagged true is left alone, and one flagged false is not written
    // and keeps its reason.
    data::TTakeBackResult back;
    back.total = 3;
    back.restored = 1;
    back.problems = {{QStringLiteral("Mwst Satz 2"), QStringLiteral("inzwischen geändert"), true},
                     {QStringLiteral("Mwst Satz 3"), QStringLiteral("gesperrt"), false}};
    back.failure = data::TDbFailure::FromText(QStringLiteral("Verbindung verloren"));
    back.journalFailure = QStringLiteral("Datenträger voll");
    // TakeBackOutcome sets the take-back verb and the rate-slots flag, takes restored as written,
    // and passes the journal failure through unchanged.
    const app::TSaveOutcome t = app::TakeBackOutcome(back, true);
    EXPECT_EQ(t.verb, app::TOutcomeVerb::TakeBack);
    EXPECT_TRUE(t.rateSlots);
    EXPECT_EQ(t.total, 3u);
    EXPECT_EQ(t.written, 1u);
    ASSERT_EQ(t.leftAlone.size(), 1u);
    ASSERT_EQ(t.notWritten.size(), 1u);
    EXPECT_EQ(t.notWritten[0].why, QStringLiteral("gesperrt"));
    EXPECT_TRUE(t.failure.isEmpty());
    EXPECT_EQ(t.journalFailure, QStringLiteral("Datenträger voll"));
    // Once only the left-alone problem remains, no item tells of a failure, so the run's own
    // failure is shown.
    back.problems.pop_back();
    EXPECT_FALSE(app::TakeBackOutcome(back, true).failure.isEmpty());
}

// A side left "(unverändert)" is left out of the details; only the side the save changes is
// told, and an article whose changed side holds the choice already is listed apart.
TEST_F(SaveDetails, OneSideChangeTellsThatSideOnly)
{
    // keepsOutOfHouse leaves that side out of the line; only the in-house change is told.
    vat::TArticleChangePreview inHouse = Article("Pils 0,5", "Getränke", 1, 1, false);
    inHouse.keepsOutOfHouse = true;
    inHouse.newSlotOutOfHouse = 1;
    inHouse.newRateOutOfHouse = 7;
    vat::TArticleChangePreview outOfHouse = Article("Cola", "Getränke", 1, 1, false);
    outOfHouse.keepsInHouse = true;
    outOfHouse.newSlotInHouse = 1;
    outOfHouse.newRateInHouse = 7;
    // An unchanged article is listed apart with the current rates of both sides, including the
    // kept side.
    vat::TArticleChangePreview already = Article("Wasser", "Getränke", 0, 1, true);
    already.keepsOutOfHouse = true;
    already.newSlotOutOfHouse = 1;
    already.newRateOutOfHouse = 7;
    EXPECT_EQ(app::ArticleChangeDetails({inHouse, outOfHouse, already}),
              QStringLiteral("2 Artikel werden geändert:\n"
                             "Pils 0,5 (Getränke): im Haus 7,00 % (Satz 1) → 19,00 % (Satz 0)\n"
                             "Cola (Getränke): außer Haus 7,00 % (Satz 1) → 19,00 % (Satz 0)\n"
                             "\n"
                             "unverändert (1 Artikel, haben die Auswahl schon):\n"
                             "Wasser (Getränke): im Haus 19,00 % (Satz 0), außer Haus 7,00 % (Satz 1)"));
}

// One article is one: "wird", not "werden".
TEST_F(SaveDetails, OneArticleTakesTheSingular)
{
    EXPECT_TRUE(app::ArticleChangeDetails({Article("Pils 0,5", "Getränke", 1, 1, false)})
                    .startsWith(QStringLiteral("1 Artikel wird geändert:\n")));
    // In a take-back preview, the old fields hold what the row holds now, and the new fields hold
    // what it goes back to.
    vat::TArticleChangePreview back = Article("Pils 0,5", "Getränke", 0, 0, false);
    back.newSlotInHouse = back.newSlotOutOfHouse = 1;
    back.newRateInHouse = back.newRateOutOfHouse = 7;
    EXPECT_TRUE(
        app::TakeBackArticleDetails({back}).startsWith(QStringLiteral("1 Artikel wird zurückgesetzt:\n")));
}

// The take-back's question tells, from the rows as they are now, what goes back and what
// stays and why, with what a changed row holds now.
TEST_F(SaveDetails, TakeBackQuestionNamesWhatStaysAndWhy)
{
    vat::TArticleChangePreview goes = Article("Pils 0,5", "Getränke", 0, 0, false);
    goes.newSlotInHouse = goes.newSlotOutOfHouse = 1;
    goes.newRateInHouse = goes.newRateOutOfHouse = 7;
    vat::TArticleChangePreview changed = goes;
    changed.artikelbezeichnung = QStringLiteral("Cola");
    // leftAlone names why a row is kept; a changed row shows what it holds now through its old
    // fields, here slot 3 at 10,70 %.
    changed.leftAlone = QStringLiteral("inzwischen geändert");
    changed.oldSlotInHouse = 3;
    changed.oldRateInHouse = 10.7;
    vat::TArticleChangePreview gone = goes;
    gone.artikelbezeichnung = QStringLiteral("Fanta");
    // A row that is gone from the table is listed by its name only.
    gone.leftAlone = QStringLiteral("nicht mehr vorhanden");
    vat::TArticleChangePreview back = goes;
    back.artikelbezeichnung = QStringLiteral("Weizen");
    // Here unchanged means already reset, which gets its own heading.
    back.unchanged = true;
    EXPECT_EQ(
        app::TakeBackArticleDetails({goes, changed, gone, back}),
        QStringLiteral("1 Artikel wird zurückgesetzt:\n"
                       "Pils 0,5 (Getränke): im Haus 19,00 % (Satz 0) → 7,00 % (Satz 1), außer Haus 19,00 % "
                       "(Satz 0) → 7,00 % (Satz 1)\n"
                       "\n"
                       "belassen, inzwischen geändert (1 Artikel):\n"
                       "    Cola (Getränke): im Haus 10,70 % (Satz 3), außer Haus 19,00 % (Satz 0)\n"
                       "\n"
                       "belassen, nicht mehr vorhanden (1 Artikel):\n"
                       "    Fanta (Getränke)\n"
                       "\n"
                       "schon zurückgesetzt (1 Artikel):\n"
                       "    Weizen (Getränke)"));
    // With no row going back, the first line reads as a sentence instead of a count.
    EXPECT_EQ(app::TakeBackArticleDetails({changed}).section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Kein Artikel wird zurückgesetzt."));

    // A slot preview lists its accounts beneath it; an account that has a reason is marked
    // belassen, followed by the reason.
    vat::TSlotChangePreview slot;
    slot.slot = 1;
    slot.oldRate = 5;
    slot.newRate = 7;
    slot.accounts = {{8300, QStringLiteral("Erlöse 7 %"), {}},
                     {1600, QStringLiteral("Kasse"), QStringLiteral("inzwischen geändert")}};
    // A slot that is left alone shows no arrow, only its reason and its current rate, taken from
    // oldRate.
    vat::TSlotChangePreview moved;
    moved.slot = 2;
    moved.oldRate = 16;
    moved.newRate = 0;
    moved.leftAlone = QStringLiteral("inzwischen geändert");
    EXPECT_EQ(app::TakeBackGeneralDetails({slot, moved}),
              QStringLiteral("Mwst Satz 1: 5,00 % → 7,00 %\n"
                             "    Konto 8300 Erlöse 7 %\n"
                             "    Konto 1600 Kasse: belassen, inzwischen geändert\n"
                             "Mwst Satz 2: belassen, inzwischen geändert (jetzt 16,00 %)"));
}

// Ten thousand selected articles are a chain's ordinary night: every one is described, and
// the time it took is recorded with the test's result.
TEST_F(SaveDetails, TenThousandArticlesAreAllDescribed)
{
    // Every tenth article is unchanged, so 9000 articles are changed and 1000 are listed apart.
    std::vector<vat::TArticleChangePreview> changes;
    for (int i = 0; i < 10000; ++i)
        changes.push_back(Article("Artikel mit einem langen Namen", "Warengruppe", 1, 2, i % 10 == 0));
    QElapsedTimer clock;
    clock.start();
    const QString text = app::ArticleChangeDetails(changes);
    const qint64 ms = clock.elapsed();
    // There are 10003 lines in all (two headings, the blank line between the blocks and 10000
    // article lines), and each line but the last ends in a newline.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 10000 + 2);
    // Counted in the user's digits.
    EXPECT_TRUE(text.startsWith(QStringLiteral("9.000 Artikel werden geändert:\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nunverändert (1.000 Artikel, haben die Auswahl schon):\n")));
    // The elapsed time is stored as a test property and is not checked against any limit.
    RecordProperty("milliseconds", static_cast<int>(ms));
}
