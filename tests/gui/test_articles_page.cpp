/*
 * Qt Test GUI tests for the articles page of the rate window, where articles get a new pair of
 * in-house and out-of-house rate slots. Each test builds its own AppHarness over a host database,
 * starts the tool and reaches the articles page through openArticles, or opens the window itself.
 * The tests then drive the page with clicks, keys, ticks and emitted activated signals, and check
 * widget state, the boxes recorded by win::shownMessages and rows read back from the host. Answers
 * to message boxes are queued with answerNext or setNextAnswer before the action that shows them.
 * The helpers in the anonymous namespaces fill the host, flatten a grid into comparable strings
 * and read an article's slot pair.
 */
#include "AppHarness.h"
#include "WindowControls.h"
#include "GuiSteps.h"
#include "OtherTill.h"
#include "app/ErrorReport.h"
#include "widgets/ArticleGrid.h"
#include "widgets/LookupComboBox.h"
#include "widgets/PageControl.h"
#include "widgets/RateEdit.h"
#include "widgets/SaveProgress.h"
#include "widgets/SearchField.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace testsupport;
using win::MsgResult;

namespace {

// Text of the question shown before a save or before leaving with a selection; the tests compare
// it with the last recorded box.
const QString SaveQuestion = QStringLiteral("Sollen die Änderungen gespeichert werden?");
// Head of the failure report; the tests append "\r\n" and the count line, e.g. "1 von 3 Artikeln
// gespeichert, 1 nicht."
const QString SaveFailed = QStringLiteral("Beim Speichern ist ein Fehler aufgetreten!");

// The usual host (slots 19, 7, 0, 10.7, 5.5) with a few product groups; `articles` adds
// rows before the tool connects. The window is open and on the articles page.
std::unique_ptr<AppHarness> openArticles(const std::function<void(HostDb&)>& articles)
{
    // Each call builds a fresh harness and host, so no test sees rows, locks or triggers left by
    // another.
    auto h = std::make_unique<AppHarness>(ProtocolForm::V8);
    h->host().fillStandard();
    h->host().addWarengruppe(1, QStringLiteral("Speisen"));
    h->host().addWarengruppe(2, QStringLiteral("Getränke"));
    h->host().addWarengruppe(3, QStringLiteral("alkoholfrei"));
    // The callback runs after the three groups exist, so its articles can use group ids 1 to 3.
    if (articles)
        articles(h->host());
    // The host is complete before the ini is written and the tool starts, so the first load
    // already sees every row the test added.
    h->writeIni();
    h->start();
    // Any failure yields nullptr; each caller's QVERIFY(h) then fails the test instead of using a
    // half-opened window.
    if (!h->waitForOpen() || !h->window()->EditMode())
        return nullptr;
    // Only the boxes shown while opening are cleared; boxes shown by entering the articles page
    // stay recorded, which nameTheServerCannotCapitaliseIsListedAndNamed counts on.
    win::clearShownMessages();
    clickTab(h->window(), 1);
    // A refused page switch leaves index 0, which also counts as a failed open.
    if (pgcVatRates(h->window())->currentIndex() != 1)
        return nullptr;
    return h;
}

// The arguments read as id, name, group, in-house slot and out-of-house slot, going by pairOf and
// the listed rates: Pils (2, 1, 1) lists under Getränke as 7,00 %|7,00 %, and Schnitzel (1, 1, 2)
// reads back as "1/2".
void standardArticles(HostDb& host)
{
    host.addArtikel(1, QStringLiteral("Pils 0,5"), 2, 1, 1);
    host.addArtikel(2, QStringLiteral("Weizen"), 2, 1, 1);
    host.addArtikel(3, QStringLiteral("Schnitzel"), 1, 1, 2);
    host.addArtikel(4, QStringLiteral("Apfelschorle"), 3, 1, 2);
    host.addArtikel(5, QStringLiteral("Brezel"), QVariant(), 3, 7); // no group; no slot 7, so no rate
}

// "Gruppe: Artikel (Mwst i. H., Mwst a. H.)" of every article row, group by group.
QStringList listed(widgets::TArticleGrid* grid)
{
    // Walks the two-level model, groups at the top and articles under them, into one string per
    // article; a group with no articles adds no string.
    QStringList out;
    QAbstractItemModel* m = grid->model();
    for (int g = 0; g < m->rowCount(); ++g) {
        const QModelIndex group = m->index(g, 0);
        QString groupName;
        // The group's name is taken from its first non-empty column, so the test does not depend
        // on which column the grid puts the name in; the ungrouped row yields an empty name, hence
        // ": Brezel".
        for (int c = 0; c < m->columnCount() && groupName.isEmpty(); ++c)
            groupName = m->index(g, c).data().toString();
        for (int a = 0; a < m->rowCount(group); ++a) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(group); ++c) {
                const QString t = m->index(a, c, group).data().toString();
                // Empty cells are skipped, so a grid that shows only the name yields "Getränke:
                // Pils 0,5" and the available grid yields "Getränke: Pils 0,5|7,00 %|7,00 %".
                if (!t.isEmpty())
                    cells << t;
            }
            out << groupName + QStringLiteral(": ") + cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

// Looks only at group rows: it returns true at the first group that is expanded or whose box is
// checked or partly checked, and false when every group is contracted and unticked.
bool anyExpandedOrTicked(widgets::TArticleGrid* grid)
{
    QAbstractItemModel* m = grid->model();
    for (int g = 0; g < m->rowCount(); ++g) {
        const QModelIndex group = m->index(g, 0);
        if (grid->isExpanded(group) || checkable(group).data(Qt::CheckStateRole).toInt() != Qt::Unchecked)
            return true;
    }
    return false;
}

// The query joins the two slot columns with '/', so an article on in-house slot 1 and out-of-house
// slot 2 reads "1/2"; the first column of the first row is returned.
QString pairOf(HostDb& host, int id)
{
    return host
        .rows(QStringLiteral("select mwstsatzih || '/' || mwstsatzah from artikel where artikelid = :id"),
              {{QStringLiteral("id"), id}})
        .front()
        .front();
}

} // namespace

// QTest::qExec runs the private slots as test functions in the order they are declared here;
// searchActsOnWhatItShows runs once for each row that searchActsOnWhatItShows_data adds.
class TestArticlesPage : public QObject
{
    Q_OBJECT
private slots:
    void emptyHostDisablesBothLists();
    void entersWithEverythingAvailableAndGrouped();
    void tickedGroupMovesWholeEvenContracted();
    void arrowWithNothingTickedRebuildsAndContracts();
    void savingAsksAndWritesTheSelection();
    void leavingWithSelectionAndNoForgetsEverything();
    void articleLockedByAnotherTillStaysSelected();
    void longSaveShowsItsProgress();
    void refusedEntryIsNamedInTheDetails();
    void undoTakesTheSaveBack();
    void failedPageSwitchLeavesTheArticlesPageWhole();
    void failedReloadIsToldAndTheSelectionComesBack();
    void keyboardAloneSavesAnArticle();
    void searchFiltersTicksAndMovesWhileFiltered();
    void screenshotsWhenAsked();
    void cancelledSaveSaysHowManyWereSaved();
    void nothingToChangeIsSaidAndNotAsked();
    void searchActsOnWhatItShows_data();
    void searchActsOnWhatItShows();
    void nameTheServerCannotCapitaliseIsListedAndNamed();
};

void TestArticlesPage::emptyHostDisablesBothLists()
{
    // An empty callback leaves the host without articles.
    auto h = openArticles({});
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    // The geometries are fixed pixel rectangles, so a layout change to the page shows up here
    // first.
    QCOMPARE(grpVorhandeneArtikel(frm)->geometry(), QRect(10, 5, 523, 576));
    QCOMPARE(grdVorhandeneArtikel(frm)->geometry(), QRect(10, 25, 501, 486));
    QCOMPARE(grpAusgewaehlteArtikel(frm)->geometry(), QRect(601, 5, 375, 578));
    // Shorter by the row of "Befristet bis:" and "Rückkehr vormerken …" under it.
    QCOMPARE(grdAusgewArtikel(frm)->geometry(), QRect(10, 65, 351, 406));
    QCOMPARE(btnSelectArticle(frm)->geometry(), QRect(549, 165, 41, 41));
    QCOMPARE(btnUnselectArticle(frm)->geometry(), QRect(549, 315, 41, 41));
    QCOMPARE(btnSetArticleVatRates(frm)->geometry(), QRect(248, 525, 110, 41));
    QCOMPARE(DBAuswahlArtikelMwstSatziH(frm)->geometry(), QRect(77, 27, 90, 26));
    QCOMPARE(DBAuswahlArtikelMwstSatzaH(frm)->geometry(), QRect(270, 27, 90, 26));

    // With no articles both grids are disabled, but the two arrow buttons stay enabled.
    QVERIFY(!grdVorhandeneArtikel(frm)->isEnabled());
    QVERIFY(!grdAusgewArtikel(frm)->isEnabled());
    QCOMPARE(grdVorhandeneArtikel(frm)->ArticleCount(), 0);
    for (QToolButton* b :
         {btnContractAvailableArticles(frm), btnExpandAvailableArticles(frm),
          btnContractSelectedArticles(frm), btnExpandSelectedArticles(frm), btnSetArticleVatRates(frm)})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(btnSelectArticle(frm)->isEnabled());
    QVERIFY(btnUnselectArticle(frm)->isEnabled());

    // What a screen reader and a keyboard user meet.
    QCOMPARE(btnSelectArticle(frm)->accessibleName(), QStringLiteral("Auswählen"));
    QCOMPARE(btnUnselectArticle(frm)->accessibleName(), QStringLiteral("Abwählen"));
    QCOMPARE(DBAuswahlArtikelMwstSatziH(frm)->accessibleName(), QStringLiteral("im Haus:"));
    QCOMPARE(DBAuswahlArtikelMwstSatzaH(frm)->accessibleName(), QStringLiteral("außer Haus:"));
    QCOMPARE(grdAusgewArtikel(frm)->accessibleName(), QStringLiteral("ausgewählte Artikel"));
    // Every tool button on the page needs an accessible name and takes no focus, so Tab passes
    // over them to the lists and boxes.
    for (QToolButton* b : tsArticles(frm)->findChildren<QToolButton*>()) {
        QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    // The choice starts at slots 1 and 2, shown by their rates; "(unverändert)" leads the five.
    QCOMPARE(DBAuswahlArtikelMwstSatziH(frm)->currentText(), QStringLiteral("7,00 %"));
    QCOMPARE(DBAuswahlArtikelMwstSatzaH(frm)->currentText(), QStringLiteral("0,00 %"));
    QCOMPARE(DBAuswahlArtikelMwstSatziH(frm)->count(), 6);
    QCOMPARE(DBAuswahlArtikelMwstSatzaH(frm)->itemText(0), QStringLiteral("(unverändert)"));
}

void TestArticlesPage::entersWithEverythingAvailableAndGrouped()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QVERIFY(grdVorhandeneArtikel(frm)->isEnabled());
    QVERIFY(btnExpandAvailableArticles(frm)->isEnabled());
    QVERIFY(!grdAusgewArtikel(frm)->isEnabled());
    QVERIFY(!actSetArticlesVatRates(frm)->isEnabled());
    // Four groups: the three from openArticles plus the row for Brezel, which has no group.
    QCOMPARE(grdVorhandeneArtikel(frm)->GroupCount(), 4);
    QVERIFY(!anyExpandedOrTicked(grdVorhandeneArtikel(frm)));
    // The expected order puts the ungrouped row first, then the groups by name without regard to
    // case, and the articles by name inside each group.
    QCOMPARE(listed(grdVorhandeneArtikel(frm)),
             (QStringList{QStringLiteral(": Brezel|10,70 %|0,00 %"),
                          QStringLiteral("alkoholfrei: Apfelschorle|7,00 %|0,00 %"),
                          QStringLiteral("Getränke: Pils 0,5|7,00 %|7,00 %"),
                          QStringLiteral("Getränke: Weizen|7,00 %|7,00 %"),
                          QStringLiteral("Speisen: Schnitzel|7,00 %|0,00 %")}));
}

void TestArticlesPage::tickedGroupMovesWholeEvenContracted()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    // Only the group is named, not its articles, and no group is expanded first.
    moveSelected(frm, {QStringLiteral("Getränke")});

    QCOMPARE(listed(grdAusgewArtikel(frm)),
             (QStringList{QStringLiteral("Getränke: Pils 0,5"), QStringLiteral("Getränke: Weizen")}));
    // Two of the five articles left, so three stay available.
    QCOMPARE(grdVorhandeneArtikel(frm)->ArticleCount(), 3);
    QVERIFY(grdAusgewArtikel(frm)->isEnabled());
    QVERIFY(actSetArticlesVatRates(frm)->isEnabled());
    QVERIFY(btnExpandSelectedArticles(frm)->isEnabled());
    QVERIFY(!anyExpandedOrTicked(grdAusgewArtikel(frm)));
    QVERIFY(!anyExpandedOrTicked(grdVorhandeneArtikel(frm)));

    // And one of them back.
    grdAusgewArtikel(frm)->ExpandAllGroups();
    const QModelIndex group = groupRow(grdAusgewArtikel(frm), QStringLiteral("Getränke"));
    tickRow(grdAusgewArtikel(frm)->model()->index(1, 0, group));
    QTest::mouseClick(btnUnselectArticle(frm), Qt::LeftButton);
    QCOMPARE(listed(grdAusgewArtikel(frm)), QStringList{QStringLiteral("Getränke: Pils 0,5")});
    // Weizen is back among the available articles: 3 + 1 = 4.
    QCOMPARE(grdVorhandeneArtikel(frm)->ArticleCount(), 4);
}

void TestArticlesPage::arrowWithNothingTickedRebuildsAndContracts()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QTest::mouseClick(btnExpandAvailableArticles(frm), Qt::LeftButton);
    QVERIFY(grdVorhandeneArtikel(frm)->isExpanded(
        groupRow(grdVorhandeneArtikel(frm), QStringLiteral("Speisen"))));
    // Called with no groups, so the arrow is pressed with nothing ticked: all five articles stay
    // available, the list is rebuilt contracted and there is still nothing to save.
    moveSelected(frm);
    QVERIFY(!anyExpandedOrTicked(grdVorhandeneArtikel(frm)));
    QCOMPARE(grdVorhandeneArtikel(frm)->ArticleCount(), 5);
    QVERIFY(!actSetArticlesVatRates(frm)->isEnabled());
}

void TestArticlesPage::savingAsksAndWritesTheSelection()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Getränke")});
    // In-house 19 % (slot 0); out-of-house stays at slot 2.
    DBAuswahlArtikelMwstSatziH(frm)->setCurrentIndex(
        DBAuswahlArtikelMwstSatziH(frm)->findText(QStringLiteral("19,00 %")));
    emit DBAuswahlArtikelMwstSatziH(frm)->activated(DBAuswahlArtikelMwstSatziH(frm)->currentIndex());

    // Move Schnitzel too, whose pair is already the choice after this pick.
    answerNext({MsgResult::No});
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);
    QCOMPARE(win::shownMessages().last().text, SaveQuestion);
    QCOMPARE(
        win::shownMessages().last().details,
        QStringLiteral("2 Artikel werden geändert:\n"
                       "Pils 0,5 (Getränke): im Haus 7,00 % (Satz 1) → 19,00 % (Satz 0), außer Haus 7,00 % "
                       "(Satz 1) → 0,00 % (Satz 2)\n"
                       "Weizen (Getränke): im Haus 7,00 % (Satz 1) → 19,00 % (Satz 0), außer Haus 7,00 % "
                       "(Satz 1) → 0,00 % (Satz 2)"));
    QVERIFY(actSetArticlesVatRates(frm)->isEnabled());
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("1/1"));

    // The check above connected on its own: no other connection is to be told of.
    h->host().disconnect();
    answerNext({MsgResult::Yes});
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);
    // Two boxes in all, the refused question and this one: a save that writes everything shows
    // nothing after it.
    QCOMPARE(win::shownMessages().size(), 2);
    QVERIFY(!actSetArticlesVatRates(frm)->isEnabled());
    QVERIFY(!grdAusgewArtikel(frm)->isEnabled());
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("0/2"));
    QCOMPARE(pairOf(h->host(), 2), QStringLiteral("0/2"));
    // One protocol entry for each changed article.
    QCOMPARE(h->host().protocolCount(), 2);
    QVERIFY(listed(grdVorhandeneArtikel(frm)).contains(QStringLiteral("Getränke: Pils 0,5|19,00 %|0,00 %")));
    // The choice is kept for the next round.
    QCOMPARE(DBAuswahlArtikelMwstSatziH(frm)->currentText(), QStringLiteral("19,00 %"));
}

void TestArticlesPage::leavingWithSelectionAndNoForgetsEverything()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Speisen")});
    // Only activated is emitted here, with no setCurrentIndex first; the next check shows that the
    // page's handler itself moves the box to the picked slot.
    emit DBAuswahlArtikelMwstSatzaH(frm)->activated(
        DBAuswahlArtikelMwstSatzaH(frm)->findText(QStringLiteral("5,50 %")));
    QCOMPARE(DBAuswahlArtikelMwstSatzaH(frm)->currentText(), QStringLiteral("5,50 %"));

    // No to the save question still lets the tab switch go through, and nothing is written.
    answerNext({MsgResult::No});
    clickTab(frm, 0);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 0);
    QCOMPARE(win::shownMessages().last().text, SaveQuestion);
    QCOMPARE(h->host().protocolCount(), 0);

    // Coming back rebuilds the page: all five articles available, the selection empty and both
    // boxes back on slots 1 and 2.
    clickTab(frm, 1);
    QCOMPARE(grdVorhandeneArtikel(frm)->ArticleCount(), 5);
    QCOMPARE(grdAusgewArtikel(frm)->ArticleCount(), 0);
    QCOMPARE(DBAuswahlArtikelMwstSatziH(frm)->currentText(), QStringLiteral("7,00 %"));
    QCOMPARE(DBAuswahlArtikelMwstSatzaH(frm)->currentText(), QStringLiteral("0,00 %"));

    // "Beenden" asks while something is selected.
    moveSelected(frm, {QStringLiteral("Speisen")});
    // The close button asks to discard while something is selected; No keeps the window open.
    answerNext({MsgResult::No});
    QTest::mouseClick(btnClose(frm), Qt::LeftButton);
    QVERIFY(frm->isVisible());
    QCOMPARE(win::shownMessages().last().text,
             QStringLiteral("Es liegen Änderungen vor.\r\nSollen diese verworfen werden?"));
}

void TestArticlesPage::articleLockedByAnotherTillStaysSelected()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    // Three articles selected: Pils, Weizen and Schnitzel.
    moveSelected(frm, {QStringLiteral("Getränke"), QStringLiteral("Speisen")});

    OtherTill till(h->host());
    // Article 2, Weizen, is held by the other till for the whole save.
    till.holdArticle(2);

    // Leaving the page saves first; the failure keeps the page. The till, still connected,
    // is named last as one to restart.
    answerNext({MsgResult::Yes, MsgResult::Ok, MsgResult::Ok});
    clickTab(frm, 0);
    // The lock is released only after the tab click has returned, so it lasts for the whole save.
    till.release();
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    // The failure report is the box before the last one, the last being the restart notice.
    const qsizetype told = win::shownMessages().size() - 2;
    QVERIFY(win::shownMessages().last().text.contains(QStringLiteral("neu gestartet werden")));
    QCOMPARE(win::shownMessages().at(told).text,
             SaveFailed + QStringLiteral("\r\n1 von 3 Artikeln gespeichert, 1 nicht."));
    QCOMPARE(win::shownMessages().at(told).kind, win::MsgKind::Warning);
    // Each reason once, in German, with its articles under it.
    const QString why = win::shownMessages().at(told).details;
    QVERIFY2(why.startsWith(QStringLiteral("Die Daten sind von einer anderen Kasse gesperrt")),
             qPrintable(why));
    QVERIFY2(why.contains(QStringLiteral(" (1 Artikel):\n    Weizen (Getränke)\n\n"
                                         "hatte die Auswahl schon (1 Artikel):\n    Schnitzel (Speisen)")),
             qPrintable(why));
    // The report gives the reasons in German; the word "deadlock" must not show through.
    QVERIFY2(!why.contains(QStringLiteral("deadlock")), qPrintable(why));
    // The choice was slots 1/2: Pils moved from 1/1 to it, Schnitzel already had it and the held
    // Weizen kept 1/1.
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("1/2"));
    QCOMPARE(pairOf(h->host(), 3), QStringLiteral("1/2"));
    QCOMPARE(pairOf(h->host(), 2), QStringLiteral("1/1"));
    // Only the article that was not written stays selected.
    QCOMPARE(listed(grdAusgewArtikel(frm)), QStringList{QStringLiteral("Getränke: Weizen")});
    QVERIFY(actSetArticlesVatRates(frm)->isEnabled());
    // The written Pils is listed again among the available articles with its new out-of-house
    // rate.
    QVERIFY(listed(grdVorhandeneArtikel(frm)).contains(QStringLiteral("Getränke: Pils 0,5|7,00 %|0,00 %")));
}

void TestArticlesPage::longSaveShowsItsProgress()
{
    auto h = openArticles([](HostDb& host) {
        // Forty articles, all in group 1 on slots 1/1, so one save has enough rows for the
        // progress to be seen.
        for (int id = 1; id <= 40; ++id)
            host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 1, 1, 1);
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Speisen")});

    // ShowAfterMs is static: it is set to 0 so the progress shows at once, and put back afterwards
    // because it would otherwise carry into the later tests.
    const int before = widgets::TSaveProgress::ShowAfterMs;
    widgets::TSaveProgress::ShowAfterMs = 0;
    QStringList seen;
    QTimer watch;
    // The timer can only fire while the click is still running if the save lets the event loop
    // run; a non-empty `seen` proves it does.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* p = frm->findChild<widgets::TSaveProgress*>(); p && p->isVisible())
            seen << p->Text();
    });
    watch.start(1);
    answerNext({MsgResult::Yes});
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);
    watch.stop();
    widgets::TSaveProgress::ShowAfterMs = before;

    QVERIFY(!seen.isEmpty());
    QVERIFY2(seen.first().startsWith(QStringLiteral("Artikel werden gespeichert\n")),
             qPrintable(seen.first()));
    QVERIFY2(seen.last().endsWith(QStringLiteral(" von 40")), qPrintable(seen.last()));
    // Once the save is done, no progress widget is left under the window.
    QVERIFY(!frm->findChild<widgets::TSaveProgress*>());
    QCOMPARE(h->host().protocolCount(), 40);
}

void TestArticlesPage::refusedEntryIsNamedInTheDetails()
{
    auto h = openArticles([](HostDb& host) {
        standardArticles(host);
        // The trigger raises this exception for any protocol entry whose text contains "Weizen",
        // so Weizen's entry is refused while Pils's goes through.
        host.exec(QStringLiteral("create exception eintrag_abgelehnt 'Protokoll ist gesperrt'"));
        host.exec(
            QStringLiteral("create trigger vorgang_sperre for vorgangsprotokoll before insert as begin "
                           "if (new.vorgang containing 'Weizen') then exception eintrag_abgelehnt; end"));
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Getränke")});
    // Yes to the save question, Ok to the failure report.
    answerNext({MsgResult::Yes, MsgResult::Ok});
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);
    QCOMPARE(win::shownMessages().last().text,
             SaveFailed + QStringLiteral("\r\n1 von 2 Artikeln gespeichert, 1 nicht."));
    // The server's words head their group, its further lines indented; the article under it.
    const QStringList why = win::shownMessages().last().details.split(QLatin1Char('\n'));
    QVERIFY(why.size() >= 2);
    // Every line after the first starts with at least two spaces: further lines of the server's
    // message and the article lines below them.
    for (const QString& more : why.mid(1))
        QVERIFY2(more.startsWith(QStringLiteral("  ")), qPrintable(more));
    QVERIFY2(why.last() == QStringLiteral("    Weizen (Getränke)"), qPrintable(why.last()));
    // Exactly one group header, since only one article failed.
    QVERIFY2(why.filter(QStringLiteral("(1 Artikel):")).size() == 1, qPrintable(why.join(QLatin1Char('\n'))));
    QVERIFY(win::shownMessages().last().details.contains(QStringLiteral("Protokoll ist gesperrt")));
    // Weizen keeps 1/1, so the refused entry leaves its pair unwritten, while Pils got the choice
    // 1/2.
    QCOMPARE(pairOf(h->host(), 2), QStringLiteral("1/1"));
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("1/2"));
    QCOMPARE(listed(grdAusgewArtikel(frm)), QStringList{QStringLiteral("Getränke: Weizen")});
}

// Save, then "Rückgängig": the question lists what goes back, No (here through Ctrl+Z)
// changes nothing, Yes brings back every pair and the lists as they were before the save.
void TestArticlesPage::undoTakesTheSaveBack()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    // Nothing has been saved yet, so there is nothing to take back.
    QVERIFY(!btnUndoArticleVatRates(frm)->isEnabled());
    QCOMPARE(btnUndoArticleVatRates(frm)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(btnUndoArticleVatRates(frm)->accessibleName(), QStringLiteral("Rückgängig"));
    QVERIFY(actUndoArticlesVatRates(frm)->toolTip().contains(QStringLiteral("Strg+Z")));
    const QStringList before = listed(grdVorhandeneArtikel(frm));
    // Ticking Getränke and Speisen and pressing the arrow selects Pils, Weizen and Schnitzel.
    tickRow(groupRow(grdVorhandeneArtikel(frm), QStringLiteral("Getränke")));
    tickRow(groupRow(grdVorhandeneArtikel(frm), QStringLiteral("Speisen")));
    QTest::mouseClick(btnSelectArticle(frm), Qt::LeftButton);
    DBAuswahlArtikelMwstSatziH(frm)->setCurrentIndex(
        DBAuswahlArtikelMwstSatziH(frm)->findText(QStringLiteral("19,00 %")));
    emit DBAuswahlArtikelMwstSatziH(frm)->activated(DBAuswahlArtikelMwstSatziH(frm)->currentIndex());
    win::setNextAnswer(MsgResult::Yes);
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);
    // Both boxes were on 0/2 at the save, in-house from the pick and out-of-house from the start.
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("0/2"));
    QCOMPARE(pairOf(h->host(), 3), QStringLiteral("0/2"));
    QVERIFY(btnUndoArticleVatRates(frm)->isEnabled());
    // From here on the recorded boxes start again from zero, which the counts below rely on.
    win::clearShownMessages();

    // Articles moved into the selection would be lost: "Rückgängig" asks first, and No
    // keeps them.
    moveSelected(frm, {QStringLiteral("alkoholfrei")});
    QVERIFY(actSetArticlesVatRates(frm)->isEnabled());
    answerNext({MsgResult::No});
    frm->activateWindow();
    grdVorhandeneArtikel(frm)->setFocus();
    // Ctrl+Z goes to the available grid, which has the focus; the window must be active for the
    // key to reach it.
    QTest::keyClick(grdVorhandeneArtikel(frm), Qt::Key_Z, Qt::ControlModifier);
    // Only the discard question was shown, and No keeps Apfelschorle selected (count 1) and asks
    // nothing about undoing.
    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().last().text,
             QStringLiteral("Es liegen Änderungen vor.\r\nSollen diese verworfen werden?"));
    QCOMPARE(grdAusgewArtikel(frm)->ArticleCount(), 1);
    win::clearShownMessages();

    // Yes discards the selection, then No refuses the take-back question that follows it.
    answerNext({MsgResult::Yes, MsgResult::No});
    QTest::keyClick(grdVorhandeneArtikel(frm), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(win::shownMessages().size(), 2);
    const win::ShownMessage question = win::shownMessages().last();
    QCOMPARE(question.text, QStringLiteral("Soll die letzte Änderung rückgängig gemacht werden?"));
    QCOMPARE(question.title, QStringLiteral("Bestätigen"));
    QCOMPARE(question.kind, win::MsgKind::Confirmation);
    QCOMPARE(
        question.details,
        QStringLiteral("3 Artikel werden zurückgesetzt:\n"
                       "Pils 0,5 (Getränke): im Haus 19,00 % (Satz 0) → 7,00 % (Satz 1), außer Haus 0,00 % "
                       "(Satz 2) → 7,00 % (Satz 1)\n"
                       "Weizen (Getränke): im Haus 19,00 % (Satz 0) → 7,00 % (Satz 1), außer Haus 0,00 % "
                       "(Satz 2) → 7,00 % (Satz 1)\n"
                       "Schnitzel (Speisen): im Haus 19,00 % (Satz 0) → 7,00 % (Satz 1), außer Haus 0,00 % "
                       "(Satz 2) → 0,00 % (Satz 2)"));
    // No changes nothing: Pils is still 0/2.
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("0/2"));

    // Two more boxes, both answered Yes; size 4 means nothing is shown after them.
    answerNext({MsgResult::Yes, MsgResult::Yes});
    QTest::mouseClick(btnUndoArticleVatRates(frm), Qt::LeftButton);
    QCOMPARE(win::shownMessages().size(), 4); // a take-back that went through whole says nothing more
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("1/1"));
    QCOMPARE(pairOf(h->host(), 2), QStringLiteral("1/1"));
    QCOMPARE(pairOf(h->host(), 3), QStringLiteral("1/2"));
    QCOMPARE(listed(grdVorhandeneArtikel(frm)), before);
    // Three entries from the save and three from the take-back.
    QCOMPARE(h->host().protocolCount(), 6);
    // The take-back used up what there was to undo.
    QVERIFY(!btnUndoArticleVatRates(frm)->isEnabled());

    // The general page shows the database as it is, with nothing of its own to take back.
    clickTab(frm, 0);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 0);
    QVERIFY(!btnUndoGeneralVatRates(frm)->isEnabled());
}

// The general page's rates cannot be read (two settings rows answer for slot 4): the switch
// fails and the articles page stays. It must show its data again, so that what the boxes
// show is what a save writes; the former page showed blank boxes over closed data and then
// wrote slots 0/0.
void TestArticlesPage::failedPageSwitchLeavesTheArticlesPageWhole()
{
    auto h = openArticles([](HostDb& host) {
        standardArticles(host);
        // Adds an account with rate 5.5; the test then only needs slot 4 at 5,50 % in the boxes.
        host.addKonto(1, QStringLiteral("Erlöse 5,5 %"), 5.5);
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    const QStringList before = listed(grdVorhandeneArtikel(frm));
    h->host().exec(
        QStringLiteral("insert into einstellungen (schluessel, numwert) values ('MWSTSATZ4', 5.5)"));
    // A single Ok, for the error box the failed switch shows.
    win::setNextAnswer(MsgResult::Ok); // the error report of the failed switch
    clickTab(frm, 0);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    // The failed switch shows exactly one box, the error report, and its text carries the server's
    // "multiple rows".
    QCOMPARE(win::shownMessages().size(), 1);
    QVERIFY2(win::shownMessages().first().text.contains(QStringLiteral("multiple rows")),
             qPrintable(win::shownMessages().first().text));

    // The list is read again and matches what was shown before the failed switch, and the grid is
    // usable.
    QCOMPARE(listed(grdVorhandeneArtikel(frm)), before);
    QVERIFY(grdVorhandeneArtikel(frm)->isEnabled());
    QCOMPARE(DBAuswahlArtikelMwstSatziH(frm)->currentText(), QStringLiteral("7,00 %"));
    // Both boxes still take a pick after the failure; each is set to slot 4 and activated like a
    // user's choice.
    for (widgets::TDBLookupComboBox* box :
         {DBAuswahlArtikelMwstSatziH(frm), DBAuswahlArtikelMwstSatzaH(frm)}) {
        box->setCurrentIndex(box->findText(QStringLiteral("5,50 %")));
        emit box->activated(box->currentIndex());
        QCOMPARE(box->currentText(), QStringLiteral("5,50 %"));
    }
    moveSelected(frm, {QStringLiteral("Speisen")});
    answerNext({MsgResult::Yes});
    QVERIFY(actSetArticlesVatRates(frm)->isEnabled());
    grdAusgewArtikel(frm)->setFocus();
    // Ctrl+S on the selected grid saves, with the queued Yes answering the question.
    QTest::keyClick(grdAusgewArtikel(frm), Qt::Key_S, Qt::ControlModifier);
    // Schnitzel gets 4/4, the slots the boxes showed, and one protocol entry is written.
    QCOMPARE(pairOf(h->host(), 3), QStringLiteral("4/4")); // what the boxes showed
    QCOMPARE(h->host().protocolCount(), 1);
}

// The list cannot be read after the save (an entry's trigger makes the host's settings
// ambiguous): the user is told, and the article that was not written comes back selected
// once the list can be read again.
void TestArticlesPage::failedReloadIsToldAndTheSelectionComesBack()
{
    auto h = openArticles([](HostDb& host) {
        standardArticles(host);
        // After Pils's protocol entry is written, this trigger adds a second MWSTSATZ1 row, so
        // reading the list after the save finds two rows for slot 1.
        host.exec(
            QStringLiteral("create trigger zweiter_satz for vorgangsprotokoll after insert as begin "
                           "if (new.vorgang containing 'Pils') then "
                           "insert into einstellungen (schluessel, numwert) values ('MWSTSATZ1', 7); end"));
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Getränke")});
    OtherTill till(h->host());
    till.holdArticle(2);
    // Four answers: Yes to the save, then Ok to the failure report, the reload error and the
    // restart notice.
    answerNext({MsgResult::Yes, MsgResult::Ok, MsgResult::Ok, MsgResult::Ok});
    win::clearShownMessages();
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);

    // Pils was written with the choice 1/2 before the list failed to load.
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("1/2"));
    const auto& shown = win::shownMessages();
    // Last, the till that is still connected, to be restarted for the article written.
    QCOMPARE(shown.size(), 4);
    QVERIFY(shown.at(3).text.contains(QStringLiteral("neu gestartet werden")));
    QCOMPARE(shown.at(1).text, SaveFailed + QStringLiteral("\r\n1 von 2 Artikeln gespeichert, 1 nicht."));
    QVERIFY(shown.at(1).details.endsWith(QStringLiteral("(1 Artikel):\n    Weizen (Getränke)")));
    QCOMPARE(shown.at(2).text,
             QStringLiteral("Die Artikelliste konnte nach dem Speichern nicht neu gelesen werden."));
    QVERIFY2(shown.at(2).details.contains(QStringLiteral("multiple rows")), qPrintable(shown.at(2).details));
    // The list that could not be read is left empty, so saving is disabled.
    QVERIFY2(!actSetArticlesVatRates(frm)->isEnabled(), "nothing to save in an empty list");

    till.release();
    // With the lock gone and the extra settings row removed, leaving and coming back reads the
    // list again.
    h->host().exec(QStringLiteral("delete from einstellungen where schluessel = 'MWSTSATZ1'"));
    clickTab(frm, 0);
    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    // Weizen, the article that was not written, is selected again.
    QCOMPARE(listed(grdAusgewArtikel(frm)), QStringList{QStringLiteral("Getränke: Weizen")});
    QVERIFY(actSetArticlesVatRates(frm)->isEnabled());
}

// From the first page to a saved article with the keyboard alone: Ctrl+Tab, Tab into the
// list, arrows and Space, Ctrl+Right, a pick with the arrow keys, Ctrl+S.
void TestArticlesPage::keyboardAloneSavesAnArticle()
{
    // Built by hand instead of through openArticles, because this test starts on the first page
    // and reaches the articles page by keyboard; the host has only Speisen and Schnitzel.
    AppHarness h(ProtocolForm::V8);
    h.host().fillStandard();
    h.host().addWarengruppe(1, QStringLiteral("Speisen"));
    h.host().addArtikel(3, QStringLiteral("Schnitzel"), 1, 1, 2);
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    frm->activateWindow();
    // The window must be active, or the key clicks below do not reach the focused control.
    QVERIFY(QTest::qWaitForWindowActive(frm));
    // Keys go where a keyboard's go: to the control with the focus, or the window.
    auto key = [frm](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : frm, static_cast<Qt::Key>(k), m);
    };
    // The first Tab lands in the rate edit of slot 0 on the first page.
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edtVatRate(frm, 0)));
    key(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    // At most ten Tabs to reach the available grid; the QCOMPARE below fails if it was not
    // reached.
    for (int i = 0; i < 10 && QApplication::focusWidget() != grdVorhandeneArtikel(frm); ++i)
        key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), grdVorhandeneArtikel(frm));
    // With no current index, Down lands on the first row, the Speisen group, and Space ticks it.
    grdVorhandeneArtikel(frm)->setCurrentIndex(QModelIndex());
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    // Ctrl+Right works like the select arrow, its shortcut named in the tooltip checked at the
    // end.
    key(Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(listed(grdAusgewArtikel(frm)), QStringList{QStringLiteral("Speisen: Schnitzel")});
    while (QApplication::focusWidget() != DBAuswahlArtikelMwstSatziH(frm))
        key(Qt::Key_Tab);
    key(Qt::Key_Up); // from 7,00 % (slot 1) to 19,00 % (slot 0)
    QCOMPARE(DBAuswahlArtikelMwstSatziH(frm)->currentText(), QStringLiteral("19,00 %"));
    answerNext({MsgResult::Yes});
    key(Qt::Key_S, Qt::ControlModifier);
    // In-house slot 0 from the pick, out-of-house slot 2 as the box started.
    QCOMPARE(pairOf(h.host(), 3), QStringLiteral("0/2"));
    QCOMPARE(h.host().protocolCount(), 1);
    QVERIFY(actSetArticlesVatRates(frm)->toolTip().contains(QStringLiteral("Strg+S")));
    QVERIFY(actSelectArticle(frm)->toolTip().contains(QStringLiteral("Strg+Rechts")));
}

// Ctrl+F into the field of the list in use; typing filters by name, any letter case; a
// group ticked while filtered ticks only what is shown; the arrow moves what is shown
// ticked, and the hidden tick stays; Escape shows the list as it was.
void TestArticlesPage::searchFiltersTicksAndMovesWhileFiltered()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QCOMPARE(edtSearchAvailable(frm)->accessibleName(), QStringLiteral("Suchen"));
    QCOMPARE(edtSearchAvailable(frm)->placeholderText(), QStringLiteral("Suchen …"));
    QVERIFY(grpVorhandeneArtikel(frm)->isAncestorOf(edtSearchAvailable(frm)));
    QVERIFY(grpAusgewaehlteArtikel(frm)->isAncestorOf(edtSearchSelected(frm)));
    // Apfelschorle ticked before the search stays ticked while hidden.
    tickRow(grdVorhandeneArtikel(frm)->model()->index(
        0, 0, groupRow(grdVorhandeneArtikel(frm), QStringLiteral("alkoholfrei"))));
    grdVorhandeneArtikel(frm)->setFocus();
    // Ctrl+F in a grid moves the focus to the search field of that grid's list.
    QTest::keyClick(grdVorhandeneArtikel(frm), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), edtSearchAvailable(frm));
    // Upper-case "PIL" still finds "Pils 0,5", so the filter ignores letter case.
    QTest::keyClicks(edtSearchAvailable(frm), QStringLiteral("PIL"));
    QCOMPARE(listed(grdVorhandeneArtikel(frm)),
             QStringList{QStringLiteral("Getränke: Pils 0,5|7,00 %|7,00 %")});
    // With only Pils shown, ticking Getränke ticks Pils and not the hidden Weizen.
    tickRow(groupRow(grdVorhandeneArtikel(frm), QStringLiteral("Getränke")));
    // Ctrl+Right from inside the search field moves what is ticked and shown.
    QTest::keyClick(edtSearchAvailable(frm), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(listed(grdAusgewArtikel(frm)), QStringList{QStringLiteral("Getränke: Pils 0,5")});
    // The notice counts the hidden tick on Apfelschorle.
    QCOMPARE(grdVorhandeneArtikel(frm)->HiddenCheckedNotice(),
             QStringLiteral("1 angehakter Artikel ausgeblendet"));
    // Escape clears the search and shows all the remaining articles again.
    QTest::keyClick(edtSearchAvailable(frm), Qt::Key_Escape);
    QVERIFY(edtSearchAvailable(frm)->text().isEmpty());
    QVERIFY(listed(grdVorhandeneArtikel(frm)).contains(QStringLiteral("Getränke: Weizen|7,00 %|7,00 %")));
    // Four left: the five articles less the moved Pils.
    QCOMPARE(listed(grdVorhandeneArtikel(frm)).size(), 4);
    // Apfelschorle, id 4, is still the only tick.
    QCOMPARE(grdVorhandeneArtikel(frm)->CheckedArticleIds(), std::vector<std::int32_t>{4});
}

// Pictures of the page for the documentation, taken only when KOVANTEL_SCREENSHOTS names a
// folder (under a real X server: the lookup list is a window of its own).
void TestArticlesPage::screenshotsWhenAsked()
{
    const QString folder = qEnvironmentVariable("KOVANTEL_SCREENSHOTS");
    // Without a folder the test is skipped, not failed.
    if (folder.isEmpty())
        QSKIP("KOVANTEL_SCREENSHOTS is not set");
    auto h = openArticles([](HostDb& host) {
        standardArticles(host);
        // Ids 10 to 39 give names "Pils n", or "Cola n" where n divides by 3, in group 1 when odd
        // and group 2 when even: id 12 becomes "Cola 12" in Getränke, id 11 "Pils 11" in Speisen.
        for (int id = 10; id < 40; ++id)
            host.addArtikel(
                id,
                QStringLiteral("%1 %2").arg(id % 3 ? QStringLiteral("Pils") : QStringLiteral("Cola")).arg(id),
                id % 2 ? 1 : 2, 1, 2);
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    moveSelected(frm, {QStringLiteral("alkoholfrei")});
    edtSearchAvailable(frm)->setFocus();
    QTest::keyClicks(edtSearchAvailable(frm), QStringLiteral("pils"));
    // The waits give the window and the popup time to paint before a picture is taken.
    QTest::qWait(200);
    auto shoot = [&](const QString& name) {
        // frameGeometry takes in the window's frame; grabWindow with window id 0 grabs that
        // rectangle of the whole screen, so the lookup's own popup window is in the picture.
        const QRect r = frm->frameGeometry();
        frm->screen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .save(folder + QLatin1Char('/') + name);
    };
    shoot(QStringLiteral("articles-search.png"));
    DBAuswahlArtikelMwstSatziH(frm)->setFocus();
    // The popup is opened, Down moves within it and Escape closes it afterwards.
    DBAuswahlArtikelMwstSatziH(frm)->showPopup();
    QTest::qWait(300);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::qWait(200);
    shoot(QStringLiteral("lookup-open.png"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

namespace {

// The standard articles and a group of desserts, one with a name longer than the list shows.
void dessertArticles(HostDb& host)
{
    standardArticles(host);
    host.addWarengruppe(4, QStringLiteral("Desserts"));
    host.addArtikel(20, QStringLiteral("Tiramisu"), 4, 1, 2);
    host.addArtikel(21, QStringLiteral("Panna cotta"), 4, 1, 2);
    host.addArtikel(22, QStringLiteral("Eis"), 4, 1, 2);
    // This name is longer than the list shows; the tests expect its listed text to stop at
    // "Vanillesoße (".
    host.addArtikel(23, QStringLiteral("Apfelstrudel mit Vanillesoße (groß)"), 4, 1, 2);
}

// The four desserts in the order listed returns them, by name.
const QStringList AllDesserts{QStringLiteral("Desserts: Apfelstrudel mit Vanillesoße ("),
                              QStringLiteral("Desserts: Eis"), QStringLiteral("Desserts: Panna cotta"),
                              QStringLiteral("Desserts: Tiramisu")};

} // namespace

void TestArticlesPage::searchActsOnWhatItShows_data()
{
    QTest::addColumn<bool>("tickDessertsFirst");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("shownBoxAfterSearch"); // a Qt::CheckState to set, -1 leaves it
    QTest::addColumn<QStringList>("moved");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("tickedLeft");

    // Desserts are ticked, the search shows only Tiramisu and the group box is then unticked: the
    // shown tick goes, the three hidden ones stay, so nothing moves.
    QTest::newRow("the group unticked in the search: nothing moves")
        << true << "Tiramisu" << int(Qt::Unchecked) << QStringList{} << "3 angehakte Artikel ausgeblendet"
        << 3;
    // The lower-case search leaves the group's box as ticked: only the shown Tiramisu moves, three
    // hidden ticks stay.
    QTest::newRow("only the shown tick moves")
        << true << "tiramisu" << -1 << QStringList{QStringLiteral("Desserts: Tiramisu")}
        << "3 angehakte Artikel ausgeblendet" << 3;
    // The search matches the group's name, so all four desserts are shown, ticked and moved, with
    // no notice left.
    QTest::newRow("a group's name shows and moves all of it")
        << false << "DESS" << int(Qt::Checked) << AllDesserts << "" << 0;
    // "groß" is only in the part of the long name the list does not show, yet that article is
    // found.
    QTest::newRow("the whole name is searched, not the shown one")
        << false << "groß" << int(Qt::Checked)
        << QStringList{QStringLiteral("Desserts: Apfelstrudel mit Vanillesoße (")} << "" << 0;
    // With no search nothing is hidden, so all four ticked desserts move.
    QTest::newRow("without a search every tick moves") << true << "" << -1 << AllDesserts << "" << 0;
}

// What the user sees is what acts: a group's box and the arrow act on the articles the search
// shows, ticks it hides stay and the list's header says how many; clearing the search brings
// the groups back expanded and contracted as before it.
void TestArticlesPage::searchActsOnWhatItShows()
{
    QFETCH(bool, tickDessertsFirst);
    QFETCH(QString, search);
    QFETCH(int, shownBoxAfterSearch);
    QFETCH(QStringList, moved);
    QFETCH(QString, notice);
    QFETCH(int, tickedLeft);

    auto h = openArticles(dessertArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    widgets::TArticleGrid* grid = grdVorhandeneArtikel(frm);
    // Two groups are expanded first so the check after Escape can see that the expansion comes
    // back.
    grid->setExpanded(groupRow(grid, QStringLiteral("Getränke")), true);
    grid->setExpanded(groupRow(grid, QStringLiteral("Speisen")), true);
    if (tickDessertsFirst)
        tickRow(groupRow(grid, QStringLiteral("Desserts")));
    if (!search.isEmpty()) {
        edtSearchAvailable(frm)->setFocus();
        QTest::keyClicks(edtSearchAvailable(frm), search);
    }
    if (shownBoxAfterSearch >= 0) {
        const QModelIndex box = checkable(groupRow(grid, QStringLiteral("Desserts")));
        // The model's setData stands in for a click on the group's box.
        QVERIFY(grid->model()->setData(box, shownBoxAfterSearch, Qt::CheckStateRole));
    }
    QCOMPARE(grid->HiddenCheckedNotice(), notice);

    // The arrow button moves what is ticked and shown.
    QTest::mouseClick(btnSelectArticle(frm), Qt::LeftButton);
    QCOMPARE(listed(grdAusgewArtikel(frm)), moved);
    QCOMPARE(grid->HiddenCheckedNotice(), notice);
    // The hidden ticks stay after the move and are counted here.
    QCOMPARE(grid->CheckedArticleIds().size(), std::size_t(tickedLeft));

    if (search.isEmpty())
        return; // the refill without a search contracts every group, as ever
    // Escape clears the search; the notice goes, the ticks stay and every remaining article is
    // shown.
    QTest::keyClick(edtSearchAvailable(frm), Qt::Key_Escape);
    QCOMPARE(grid->HiddenCheckedNotice(), QString());
    QCOMPARE(grid->CheckedArticleIds().size(), std::size_t(tickedLeft));
    QCOMPARE(grid->ShownArticleCount(), grid->ArticleCount());
    for (const char* group : {"Getränke", "Speisen"})
        QVERIFY2(grid->isExpanded(groupRow(grid, QString::fromUtf8(group))), group);
    // "" names the ungrouped row; it and alkoholfrei stay contracted as they were before the
    // search.
    for (const char* group : {"", "alkoholfrei"})
        QVERIFY2(!grid->isExpanded(groupRow(grid, QString::fromUtf8(group))), group);
}

// Windows-1252 "ƒ" in a name makes the server refuse the list's order: the page opens all the
// same, lists every article and names the one to mend.
void TestArticlesPage::nameTheServerCannotCapitaliseIsListedAndNamed()
{
    auto h = openArticles([](HostDb& host) {
        standardArticles(host);
        host.addArtikel(6, QStringLiteral("Caf\u0192 cr\u00e8me"), 2, 1, 2);
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    // All six articles are listed even though the server refused the list's order.
    QCOMPARE(grdVorhandeneArtikel(frm)->ArticleCount(), 6);
    QCOMPARE(listed(grdVorhandeneArtikel(frm)),
             (QStringList{QStringLiteral(": Brezel|10,70 %|0,00 %"),
                          QStringLiteral("alkoholfrei: Apfelschorle|7,00 %|0,00 %"),
                          QStringLiteral("Getränke: Caf\u0192 cr\u00e8me|7,00 %|0,00 %"),
                          QStringLiteral("Getränke: Pils 0,5|7,00 %|7,00 %"),
                          QStringLiteral("Getränke: Weizen|7,00 %|7,00 %"),
                          QStringLiteral("Speisen: Schnitzel|7,00 %|0,00 %")}));
    const auto& shown = win::shownMessages();
    // A single warning box, naming article 6 by its number and name.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.front().kind, win::MsgKind::Warning);
    QVERIFY2(shown.front().text.contains(QStringLiteral("Artikel 6: „Caf\u0192 cr\u00e8me“")),
             qPrintable(shown.front().text));
    // The server's own text about transliteration does not reach the user.
    QVERIFY(!shown.front().text.contains(QStringLiteral("transliterate")));

    // Back on the articles page after "Allgemein", the list is read again and told again.
    win::clearShownMessages();
    // Leaving and coming back reads the list again, and the warning is shown again: one box.
    clickTab(frm, 0);
    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    QCOMPARE(win::shownMessages().size(), 1);
}

int main(int argc, char** argv)
{
    // The application object comes first so widgets can be made; the error report and the test
    // preparation are installed before qExec runs the test slots.
    win::Application app(argc, argv);
    app::InstallErrorReport();
    PrepareGuiTestApplication();
    TestArticlesPage test;
    return QTest::qExec(&test, argc, argv);
}

// "Abbrechen" in the progress: the box says the save was cancelled and how many were saved,
// and names the reason once for all the articles it did not come to.
void TestArticlesPage::cancelledSaveSaysHowManyWereSaved()
{
    auto h = openArticles([](HostDb& host) {
        // Forty articles, so the save lasts long enough to be cancelled.
        for (int id = 1; id <= 40; ++id)
            host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 1, 1, 1);
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Speisen")});
    // ShowAfterMs is static: set to 0 so the progress appears at once, and restored afterwards.
    const int before = widgets::TSaveProgress::ShowAfterMs;
    widgets::TSaveProgress::ShowAfterMs = 0;
    QTimer watch;
    // The first time the progress is visible, the timer asks it to cancel.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* p = frm->findChild<widgets::TSaveProgress*>(); p && p->isVisible())
            p->RequestCancel();
    });
    watch.start(1);
    // Yes to the save question, Ok to the result box.
    answerNext({MsgResult::Yes, MsgResult::Ok});
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);
    watch.stop();
    widgets::TSaveProgress::ShowAfterMs = before;

    const int saved = h->host().protocolCount();
    // The cancel came before all forty were written; how many depends on timing, so the text is
    // built from the count.
    QVERIFY(saved < 40);
    const win::ShownMessage result = win::shownMessages().last();
    QCOMPARE(result.text,
             saved == 0
                 ? QStringLiteral("Der Speichervorgang wurde abgebrochen. Es wurde nichts gespeichert.")
                 : QStringLiteral("Der Speichervorgang wurde abgebrochen. %1 von 40 Artikeln "
                                  "gespeichert.")
                       .arg(saved));
    QCOMPARE(result.kind, win::MsgKind::Warning);
    QVERIFY2(result.details.startsWith(
                 QStringLiteral("Nicht gespeichert: abgebrochen (%1 Artikel):\n    ").arg(40 - saved)),
             qPrintable(result.details));
    // The reason appears once for all the articles not reached.
    QCOMPARE(result.details.count(QStringLiteral("abgebrochen")), 1);
    // One newline for each article not saved: the head line ends with one, and each following
    // article line starts with one.
    QCOMPARE(result.details.count(QLatin1Char('\n')), 40 - saved);
    // The articles not saved stay selected.
    QCOMPARE(grdAusgewArtikel(frm)->ArticleCount(), 40 - saved);
}

// Articles that already have the chosen pair change nothing: the page says so and asks
// nothing.
void TestArticlesPage::nothingToChangeIsSaidAndNotAsked()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Speisen")}); // Schnitzel, on 1/2 as the boxes show
    // A single Ok, for the information box.
    answerNext({MsgResult::Ok});
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);
    // Only the information box is shown, no save question.
    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().first().text,
             QStringLiteral("Es gibt nichts zu speichern: die ausgewählten Artikel haben die gewählten Mwst "
                            "Sätze schon."));
    QCOMPARE(win::shownMessages().first().kind, win::MsgKind::Information);
    QVERIFY(win::shownMessages().first().details.startsWith(QStringLiteral("Kein Artikel wird geändert.\n")));
    // Nothing was written.
    QCOMPARE(h->host().protocolCount(), 0);
}

#include "test_articles_page.moc"
