#include "AppHarness.h"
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

const QString SaveQuestion = QStringLiteral("Sollen die Änderungen gespeichert werden?");
const QString SaveFailed = QStringLiteral("Beim Speichern ist ein Fehler aufgetreten!");

// The usual host (slots 19, 7, 0, 10.7, 5.5) with a few product groups; `articles` adds
// rows before the tool connects. The window is open and on the articles page.
std::unique_ptr<AppHarness> openArticles(const std::function<void(HostDb&)>& articles)
{
    auto h = std::make_unique<AppHarness>(ProtocolForm::V8);
    h->host().fillStandard();
    h->host().addWarengruppe(1, QStringLiteral("Speisen"));
    h->host().addWarengruppe(2, QStringLiteral("Getränke"));
    h->host().addWarengruppe(3, QStringLiteral("alkoholfrei"));
    if (articles)
        articles(h->host());
    h->writeIni();
    h->start();
    if (!h->waitForOpen() || !h->window()->FEditMode)
        return nullptr;
    win::clearShownMessages();
    clickTab(h->window(), 1);
    if (h->window()->pgcVatRates->currentIndex() != 1)
        return nullptr;
    return h;
}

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
    QStringList out;
    QAbstractItemModel* m = grid->model();
    for (int g = 0; g < m->rowCount(); ++g) {
        const QModelIndex group = m->index(g, 0);
        QString groupName;
        for (int c = 0; c < m->columnCount() && groupName.isEmpty(); ++c)
            groupName = m->index(g, c).data().toString();
        for (int a = 0; a < m->rowCount(group); ++a) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(group); ++c) {
                const QString t = m->index(a, c, group).data().toString();
                if (!t.isEmpty())
                    cells << t;
            }
            out << groupName + QStringLiteral(": ") + cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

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

QString pairOf(HostDb& host, int id)
{
    return host
        .rows(QStringLiteral("select mwstsatzih || '/' || mwstsatzah from artikel where artikelid = :id"),
              {{QStringLiteral("id"), id}})
        .front()
        .front();
}

} // namespace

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
    auto h = openArticles({});
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QCOMPARE(frm->grpVorhandeneArtikel->geometry(), QRect(10, 5, 523, 576));
    QCOMPARE(frm->grdVorhandeneArtikel->geometry(), QRect(10, 25, 501, 486));
    QCOMPARE(frm->grpAusgewaehlteArtikel->geometry(), QRect(601, 5, 375, 578));
    QCOMPARE(frm->grdAusgewArtikel->geometry(), QRect(10, 65, 351, 446));
    QCOMPARE(frm->btnSelectArticle->geometry(), QRect(549, 165, 41, 41));
    QCOMPARE(frm->btnUnselectArticle->geometry(), QRect(549, 315, 41, 41));
    QCOMPARE(frm->btnSetArticleVatRates->geometry(), QRect(248, 525, 110, 41));
    QCOMPARE(frm->DBAuswahlArtikelMwstSatziH->geometry(), QRect(77, 27, 90, 26));
    QCOMPARE(frm->DBAuswahlArtikelMwstSatzaH->geometry(), QRect(270, 27, 90, 26));

    QVERIFY(!frm->grdVorhandeneArtikel->isEnabled());
    QVERIFY(!frm->grdAusgewArtikel->isEnabled());
    QCOMPARE(frm->grdVorhandeneArtikel->ArticleCount(), 0);
    for (QToolButton* b :
         {frm->btnContractAvailableArticles, frm->btnExpandAvailableArticles,
          frm->btnContractSelectedArticles, frm->btnExpandSelectedArticles, frm->btnSetArticleVatRates})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(frm->btnSelectArticle->isEnabled());
    QVERIFY(frm->btnUnselectArticle->isEnabled());

    // What a screen reader and a keyboard user meet.
    QCOMPARE(frm->btnSelectArticle->accessibleName(), QStringLiteral("Auswählen"));
    QCOMPARE(frm->btnUnselectArticle->accessibleName(), QStringLiteral("Abwählen"));
    QCOMPARE(frm->DBAuswahlArtikelMwstSatziH->accessibleName(), QStringLiteral("im Haus:"));
    QCOMPARE(frm->DBAuswahlArtikelMwstSatzaH->accessibleName(), QStringLiteral("außer Haus:"));
    QCOMPARE(frm->grdAusgewArtikel->accessibleName(), QStringLiteral("ausgewählte Artikel"));
    for (QToolButton* b : frm->tsArticles->findChildren<QToolButton*>()) {
        QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    // The choice starts at slots 1 and 2, shown by their rates; "(unverändert)" leads the five.
    QCOMPARE(frm->DBAuswahlArtikelMwstSatziH->currentText(), QStringLiteral("7,00 %"));
    QCOMPARE(frm->DBAuswahlArtikelMwstSatzaH->currentText(), QStringLiteral("0,00 %"));
    QCOMPARE(frm->DBAuswahlArtikelMwstSatziH->count(), 6);
    QCOMPARE(frm->DBAuswahlArtikelMwstSatzaH->itemText(0), QStringLiteral("(unverändert)"));
}

void TestArticlesPage::entersWithEverythingAvailableAndGrouped()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QVERIFY(frm->grdVorhandeneArtikel->isEnabled());
    QVERIFY(frm->btnExpandAvailableArticles->isEnabled());
    QVERIFY(!frm->grdAusgewArtikel->isEnabled());
    QVERIFY(!frm->actSetArticlesVatRates->isEnabled());
    QCOMPARE(frm->grdVorhandeneArtikel->GroupCount(), 4);
    QVERIFY(!anyExpandedOrTicked(frm->grdVorhandeneArtikel));
    QCOMPARE(listed(frm->grdVorhandeneArtikel),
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
    moveSelected(frm, {QStringLiteral("Getränke")});

    QCOMPARE(listed(frm->grdAusgewArtikel),
             (QStringList{QStringLiteral("Getränke: Pils 0,5"), QStringLiteral("Getränke: Weizen")}));
    QCOMPARE(frm->grdVorhandeneArtikel->ArticleCount(), 3);
    QVERIFY(frm->grdAusgewArtikel->isEnabled());
    QVERIFY(frm->actSetArticlesVatRates->isEnabled());
    QVERIFY(frm->btnExpandSelectedArticles->isEnabled());
    QVERIFY(!anyExpandedOrTicked(frm->grdAusgewArtikel));
    QVERIFY(!anyExpandedOrTicked(frm->grdVorhandeneArtikel));

    // And one of them back.
    frm->grdAusgewArtikel->ExpandAllGroups();
    const QModelIndex group = groupRow(frm->grdAusgewArtikel, QStringLiteral("Getränke"));
    tickRow(frm->grdAusgewArtikel->model()->index(1, 0, group));
    QTest::mouseClick(frm->btnUnselectArticle, Qt::LeftButton);
    QCOMPARE(listed(frm->grdAusgewArtikel), QStringList{QStringLiteral("Getränke: Pils 0,5")});
    QCOMPARE(frm->grdVorhandeneArtikel->ArticleCount(), 4);
}

void TestArticlesPage::arrowWithNothingTickedRebuildsAndContracts()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QTest::mouseClick(frm->btnExpandAvailableArticles, Qt::LeftButton);
    QVERIFY(frm->grdVorhandeneArtikel->isExpanded(
        groupRow(frm->grdVorhandeneArtikel, QStringLiteral("Speisen"))));
    moveSelected(frm);
    QVERIFY(!anyExpandedOrTicked(frm->grdVorhandeneArtikel));
    QCOMPARE(frm->grdVorhandeneArtikel->ArticleCount(), 5);
    QVERIFY(!frm->actSetArticlesVatRates->isEnabled());
}

void TestArticlesPage::savingAsksAndWritesTheSelection()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Getränke")});
    // In-house 19 % (slot 0); out-of-house stays at slot 2.
    frm->DBAuswahlArtikelMwstSatziH->setCurrentIndex(
        frm->DBAuswahlArtikelMwstSatziH->findText(QStringLiteral("19,00 %")));
    emit frm->DBAuswahlArtikelMwstSatziH->activated(frm->DBAuswahlArtikelMwstSatziH->currentIndex());

    // Move Schnitzel too, whose pair is already the choice after this pick.
    answerNext({MsgResult::No});
    QTest::mouseClick(frm->btnSetArticleVatRates, Qt::LeftButton);
    QCOMPARE(win::shownMessages().last().text, SaveQuestion);
    QCOMPARE(
        win::shownMessages().last().details,
        QStringLiteral("2 Artikel werden geändert:\n"
                       "Pils 0,5 (Getränke): im Haus 7,00 % (Satz 1) → 19,00 % (Satz 0), außer Haus 7,00 % "
                       "(Satz 1) → 0,00 % (Satz 2)\n"
                       "Weizen (Getränke): im Haus 7,00 % (Satz 1) → 19,00 % (Satz 0), außer Haus 7,00 % "
                       "(Satz 1) → 0,00 % (Satz 2)"));
    QVERIFY(frm->actSetArticlesVatRates->isEnabled());
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("1/1"));

    // The check above connected on its own: no other connection is to be told of.
    h->host().disconnect();
    answerNext({MsgResult::Yes});
    QTest::mouseClick(frm->btnSetArticleVatRates, Qt::LeftButton);
    QCOMPARE(win::shownMessages().size(), 2);
    QVERIFY(!frm->actSetArticlesVatRates->isEnabled());
    QVERIFY(!frm->grdAusgewArtikel->isEnabled());
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("0/2"));
    QCOMPARE(pairOf(h->host(), 2), QStringLiteral("0/2"));
    QCOMPARE(h->host().protocolCount(), 2);
    QVERIFY(listed(frm->grdVorhandeneArtikel).contains(QStringLiteral("Getränke: Pils 0,5|19,00 %|0,00 %")));
    // The choice is kept for the next round.
    QCOMPARE(frm->DBAuswahlArtikelMwstSatziH->currentText(), QStringLiteral("19,00 %"));
}

void TestArticlesPage::leavingWithSelectionAndNoForgetsEverything()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Speisen")});
    emit frm->DBAuswahlArtikelMwstSatzaH->activated(
        frm->DBAuswahlArtikelMwstSatzaH->findText(QStringLiteral("5,50 %")));
    QCOMPARE(frm->DBAuswahlArtikelMwstSatzaH->currentText(), QStringLiteral("5,50 %"));

    answerNext({MsgResult::No});
    clickTab(frm, 0);
    QCOMPARE(frm->pgcVatRates->currentIndex(), 0);
    QCOMPARE(win::shownMessages().last().text, SaveQuestion);
    QCOMPARE(h->host().protocolCount(), 0);

    clickTab(frm, 1);
    QCOMPARE(frm->grdVorhandeneArtikel->ArticleCount(), 5);
    QCOMPARE(frm->grdAusgewArtikel->ArticleCount(), 0);
    QCOMPARE(frm->DBAuswahlArtikelMwstSatziH->currentText(), QStringLiteral("7,00 %"));
    QCOMPARE(frm->DBAuswahlArtikelMwstSatzaH->currentText(), QStringLiteral("0,00 %"));

    // "Beenden" asks while something is selected.
    moveSelected(frm, {QStringLiteral("Speisen")});
    answerNext({MsgResult::No});
    QTest::mouseClick(frm->btnClose, Qt::LeftButton);
    QVERIFY(frm->isVisible());
    QCOMPARE(win::shownMessages().last().text,
             QStringLiteral("Es liegen Änderungen vor.\r\nSollen diese verworfen werden?"));
}

void TestArticlesPage::articleLockedByAnotherTillStaysSelected()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Getränke"), QStringLiteral("Speisen")});

    OtherTill till(h->host());
    till.holdArticle(2);

    // Leaving the page saves first; the failure keeps the page. The till, still connected,
    // is named last as one to restart.
    answerNext({MsgResult::Yes, MsgResult::Ok, MsgResult::Ok});
    clickTab(frm, 0);
    till.release();
    QCOMPARE(frm->pgcVatRates->currentIndex(), 1);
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
    QVERIFY2(!why.contains(QStringLiteral("deadlock")), qPrintable(why));
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("1/2"));
    QCOMPARE(pairOf(h->host(), 3), QStringLiteral("1/2"));
    QCOMPARE(pairOf(h->host(), 2), QStringLiteral("1/1"));
    QCOMPARE(listed(frm->grdAusgewArtikel), QStringList{QStringLiteral("Getränke: Weizen")});
    QVERIFY(frm->actSetArticlesVatRates->isEnabled());
    QVERIFY(listed(frm->grdVorhandeneArtikel).contains(QStringLiteral("Getränke: Pils 0,5|7,00 %|0,00 %")));
}

void TestArticlesPage::longSaveShowsItsProgress()
{
    auto h = openArticles([](HostDb& host) {
        for (int id = 1; id <= 40; ++id)
            host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 1, 1, 1);
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Speisen")});

    const int before = widgets::TSaveProgress::ShowAfterMs;
    widgets::TSaveProgress::ShowAfterMs = 0;
    QStringList seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* p = frm->findChild<widgets::TSaveProgress*>(); p && p->isVisible())
            seen << p->Text();
    });
    watch.start(1);
    answerNext({MsgResult::Yes});
    QTest::mouseClick(frm->btnSetArticleVatRates, Qt::LeftButton);
    watch.stop();
    widgets::TSaveProgress::ShowAfterMs = before;

    QVERIFY(!seen.isEmpty());
    QVERIFY2(seen.first().startsWith(QStringLiteral("Artikel werden gespeichert\n")),
             qPrintable(seen.first()));
    QVERIFY2(seen.last().endsWith(QStringLiteral(" von 40")), qPrintable(seen.last()));
    QVERIFY(!frm->findChild<widgets::TSaveProgress*>());
    QCOMPARE(h->host().protocolCount(), 40);
}

void TestArticlesPage::refusedEntryIsNamedInTheDetails()
{
    auto h = openArticles([](HostDb& host) {
        standardArticles(host);
        host.exec(QStringLiteral("create exception eintrag_abgelehnt 'Protokoll ist gesperrt'"));
        host.exec(
            QStringLiteral("create trigger vorgang_sperre for vorgangsprotokoll before insert as begin "
                           "if (new.vorgang containing 'Weizen') then exception eintrag_abgelehnt; end"));
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Getränke")});
    answerNext({MsgResult::Yes, MsgResult::Ok});
    QTest::mouseClick(frm->btnSetArticleVatRates, Qt::LeftButton);
    QCOMPARE(win::shownMessages().last().text,
             SaveFailed + QStringLiteral("\r\n1 von 2 Artikeln gespeichert, 1 nicht."));
    // The server's words head their group, its further lines indented; the article under it.
    const QStringList why = win::shownMessages().last().details.split(QLatin1Char('\n'));
    QVERIFY(why.size() >= 2);
    for (const QString& more : why.mid(1))
        QVERIFY2(more.startsWith(QStringLiteral("  ")), qPrintable(more));
    QVERIFY2(why.last() == QStringLiteral("    Weizen (Getränke)"), qPrintable(why.last()));
    QVERIFY2(why.filter(QStringLiteral("(1 Artikel):")).size() == 1, qPrintable(why.join(QLatin1Char('\n'))));
    QVERIFY(win::shownMessages().last().details.contains(QStringLiteral("Protokoll ist gesperrt")));
    QCOMPARE(pairOf(h->host(), 2), QStringLiteral("1/1"));
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("1/2"));
    QCOMPARE(listed(frm->grdAusgewArtikel), QStringList{QStringLiteral("Getränke: Weizen")});
}

// Save, then "Rückgängig": the question lists what goes back, No (here through Ctrl+Z)
// changes nothing, Yes brings back every pair and the lists as they were before the save.
void TestArticlesPage::undoTakesTheSaveBack()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QVERIFY(!frm->btnUndoArticleVatRates->isEnabled());
    QCOMPARE(frm->btnUndoArticleVatRates->focusPolicy(), Qt::NoFocus);
    QCOMPARE(frm->btnUndoArticleVatRates->accessibleName(), QStringLiteral("Rückgängig"));
    QVERIFY(frm->actUndoArticlesVatRates->toolTip().contains(QStringLiteral("Strg+Z")));
    const QStringList before = listed(frm->grdVorhandeneArtikel);
    tickRow(groupRow(frm->grdVorhandeneArtikel, QStringLiteral("Getränke")));
    tickRow(groupRow(frm->grdVorhandeneArtikel, QStringLiteral("Speisen")));
    QTest::mouseClick(frm->btnSelectArticle, Qt::LeftButton);
    frm->DBAuswahlArtikelMwstSatziH->setCurrentIndex(
        frm->DBAuswahlArtikelMwstSatziH->findText(QStringLiteral("19,00 %")));
    emit frm->DBAuswahlArtikelMwstSatziH->activated(frm->DBAuswahlArtikelMwstSatziH->currentIndex());
    win::setNextAnswer(MsgResult::Yes);
    QTest::mouseClick(frm->btnSetArticleVatRates, Qt::LeftButton);
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("0/2"));
    QCOMPARE(pairOf(h->host(), 3), QStringLiteral("0/2"));
    QVERIFY(frm->btnUndoArticleVatRates->isEnabled());
    win::clearShownMessages();

    // Articles moved into the selection would be lost: "Rückgängig" asks first, and No
    // keeps them.
    moveSelected(frm, {QStringLiteral("alkoholfrei")});
    QVERIFY(frm->actSetArticlesVatRates->isEnabled());
    answerNext({MsgResult::No});
    frm->activateWindow();
    frm->grdVorhandeneArtikel->setFocus();
    QTest::keyClick(frm->grdVorhandeneArtikel, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().last().text,
             QStringLiteral("Es liegen Änderungen vor.\r\nSollen diese verworfen werden?"));
    QCOMPARE(frm->grdAusgewArtikel->ArticleCount(), 1);
    win::clearShownMessages();

    answerNext({MsgResult::Yes, MsgResult::No});
    QTest::keyClick(frm->grdVorhandeneArtikel, Qt::Key_Z, Qt::ControlModifier);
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
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("0/2"));

    answerNext({MsgResult::Yes, MsgResult::Yes});
    QTest::mouseClick(frm->btnUndoArticleVatRates, Qt::LeftButton);
    QCOMPARE(win::shownMessages().size(), 4); // a take-back that went through whole says nothing more
    QCOMPARE(pairOf(h->host(), 1), QStringLiteral("1/1"));
    QCOMPARE(pairOf(h->host(), 2), QStringLiteral("1/1"));
    QCOMPARE(pairOf(h->host(), 3), QStringLiteral("1/2"));
    QCOMPARE(listed(frm->grdVorhandeneArtikel), before);
    QCOMPARE(h->host().protocolCount(), 6);
    QVERIFY(!frm->btnUndoArticleVatRates->isEnabled());

    // The general page shows the database as it is, with nothing of its own to take back.
    clickTab(frm, 0);
    QCOMPARE(frm->pgcVatRates->currentIndex(), 0);
    QVERIFY(!frm->btnUndoGeneralVatRates->isEnabled());
}

// The general page's rates cannot be read (two settings rows answer for slot 4): the switch
// fails and the articles page stays. It must show its data again, so that what the boxes
// show is what a save writes; the former page showed blank boxes over closed data and then
// wrote slots 0/0.
void TestArticlesPage::failedPageSwitchLeavesTheArticlesPageWhole()
{
    auto h = openArticles([](HostDb& host) {
        standardArticles(host);
        host.addKonto(1, QStringLiteral("Erlöse 5,5 %"), 5.5);
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    const QStringList before = listed(frm->grdVorhandeneArtikel);
    h->host().exec(
        QStringLiteral("insert into einstellungen (schluessel, numwert) values ('MWSTSATZ4', 5.5)"));
    win::setNextAnswer(MsgResult::Ok); // the error report of the failed switch
    clickTab(frm, 0);
    QCOMPARE(frm->pgcVatRates->currentIndex(), 1);
    QCOMPARE(win::shownMessages().size(), 1);
    QVERIFY2(win::shownMessages().first().text.contains(QStringLiteral("multiple rows")),
             qPrintable(win::shownMessages().first().text));

    QCOMPARE(listed(frm->grdVorhandeneArtikel), before);
    QVERIFY(frm->grdVorhandeneArtikel->isEnabled());
    QCOMPARE(frm->DBAuswahlArtikelMwstSatziH->currentText(), QStringLiteral("7,00 %"));
    for (widgets::TDBLookupComboBox* box :
         {frm->DBAuswahlArtikelMwstSatziH, frm->DBAuswahlArtikelMwstSatzaH}) {
        box->setCurrentIndex(box->findText(QStringLiteral("5,50 %")));
        emit box->activated(box->currentIndex());
        QCOMPARE(box->currentText(), QStringLiteral("5,50 %"));
    }
    moveSelected(frm, {QStringLiteral("Speisen")});
    answerNext({MsgResult::Yes});
    QVERIFY(frm->actSetArticlesVatRates->isEnabled());
    frm->grdAusgewArtikel->setFocus();
    QTest::keyClick(frm->grdAusgewArtikel, Qt::Key_S, Qt::ControlModifier);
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
    answerNext({MsgResult::Yes, MsgResult::Ok, MsgResult::Ok, MsgResult::Ok});
    win::clearShownMessages();
    QTest::mouseClick(frm->btnSetArticleVatRates, Qt::LeftButton);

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
    QVERIFY2(!frm->actSetArticlesVatRates->isEnabled(), "nothing to save in an empty list");

    till.release();
    h->host().exec(QStringLiteral("delete from einstellungen where schluessel = 'MWSTSATZ1'"));
    clickTab(frm, 0);
    clickTab(frm, 1);
    QCOMPARE(frm->pgcVatRates->currentIndex(), 1);
    QCOMPARE(listed(frm->grdAusgewArtikel), QStringList{QStringLiteral("Getränke: Weizen")});
    QVERIFY(frm->actSetArticlesVatRates->isEnabled());
}

// From the first page to a saved article with the keyboard alone: Ctrl+Tab, Tab into the
// list, arrows and Space, Ctrl+Right, a pick with the arrow keys, Ctrl+S.
void TestArticlesPage::keyboardAloneSavesAnArticle()
{
    AppHarness h(ProtocolForm::V8);
    h.host().fillStandard();
    h.host().addWarengruppe(1, QStringLiteral("Speisen"));
    h.host().addArtikel(3, QStringLiteral("Schnitzel"), 1, 1, 2);
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    // Keys go where a keyboard's go: to the control with the focus, or the window.
    auto key = [frm](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : frm, static_cast<Qt::Key>(k), m);
    };
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(frm->edtVatRate[0]));
    key(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(frm->pgcVatRates->currentIndex(), 1);
    for (int i = 0; i < 10 && QApplication::focusWidget() != frm->grdVorhandeneArtikel; ++i)
        key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), frm->grdVorhandeneArtikel);
    frm->grdVorhandeneArtikel->setCurrentIndex(QModelIndex());
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    key(Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(listed(frm->grdAusgewArtikel), QStringList{QStringLiteral("Speisen: Schnitzel")});
    while (QApplication::focusWidget() != frm->DBAuswahlArtikelMwstSatziH)
        key(Qt::Key_Tab);
    key(Qt::Key_Up); // from 7,00 % (slot 1) to 19,00 % (slot 0)
    QCOMPARE(frm->DBAuswahlArtikelMwstSatziH->currentText(), QStringLiteral("19,00 %"));
    answerNext({MsgResult::Yes});
    key(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(pairOf(h.host(), 3), QStringLiteral("0/2"));
    QCOMPARE(h.host().protocolCount(), 1);
    QVERIFY(frm->actSetArticlesVatRates->toolTip().contains(QStringLiteral("Strg+S")));
    QVERIFY(frm->actSelectArticle->toolTip().contains(QStringLiteral("Strg+Rechts")));
}

// Ctrl+F into the field of the list in use; typing filters by name, any letter case; a
// group ticked while filtered ticks only what is shown; the arrow moves what is shown
// ticked, and the hidden tick stays; Escape shows the list as it was.
void TestArticlesPage::searchFiltersTicksAndMovesWhileFiltered()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QCOMPARE(frm->edtSearchAvailable->accessibleName(), QStringLiteral("Suchen"));
    QCOMPARE(frm->edtSearchAvailable->placeholderText(), QStringLiteral("Suchen …"));
    QVERIFY(frm->grpVorhandeneArtikel->isAncestorOf(frm->edtSearchAvailable));
    QVERIFY(frm->grpAusgewaehlteArtikel->isAncestorOf(frm->edtSearchSelected));
    // Apfelschorle ticked before the search stays ticked while hidden.
    tickRow(frm->grdVorhandeneArtikel->model()->index(
        0, 0, groupRow(frm->grdVorhandeneArtikel, QStringLiteral("alkoholfrei"))));
    frm->grdVorhandeneArtikel->setFocus();
    QTest::keyClick(frm->grdVorhandeneArtikel, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), frm->edtSearchAvailable);
    QTest::keyClicks(frm->edtSearchAvailable, QStringLiteral("PIL"));
    QCOMPARE(listed(frm->grdVorhandeneArtikel),
             QStringList{QStringLiteral("Getränke: Pils 0,5|7,00 %|7,00 %")});
    tickRow(groupRow(frm->grdVorhandeneArtikel, QStringLiteral("Getränke")));
    QTest::keyClick(frm->edtSearchAvailable, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(listed(frm->grdAusgewArtikel), QStringList{QStringLiteral("Getränke: Pils 0,5")});
    QCOMPARE(frm->grdVorhandeneArtikel->HiddenCheckedNotice(),
             QStringLiteral("1 angehakter Artikel ausgeblendet"));
    QTest::keyClick(frm->edtSearchAvailable, Qt::Key_Escape);
    QVERIFY(frm->edtSearchAvailable->text().isEmpty());
    QVERIFY(listed(frm->grdVorhandeneArtikel).contains(QStringLiteral("Getränke: Weizen|7,00 %|7,00 %")));
    QCOMPARE(listed(frm->grdVorhandeneArtikel).size(), 4);
    QCOMPARE(frm->grdVorhandeneArtikel->CheckedArticleIds(), std::vector<std::int32_t>{4});
}

// Pictures of the page for the documentation, taken only when KOVANTEL_SCREENSHOTS names a
// folder (under a real X server: the lookup list is a window of its own).
void TestArticlesPage::screenshotsWhenAsked()
{
    const QString folder = qEnvironmentVariable("KOVANTEL_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("KOVANTEL_SCREENSHOTS is not set");
    auto h = openArticles([](HostDb& host) {
        standardArticles(host);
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
    frm->edtSearchAvailable->setFocus();
    QTest::keyClicks(frm->edtSearchAvailable, QStringLiteral("pils"));
    QTest::qWait(200);
    auto shoot = [&](const QString& name) {
        const QRect r = frm->frameGeometry();
        frm->screen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .save(folder + QLatin1Char('/') + name);
    };
    shoot(QStringLiteral("articles-search.png"));
    frm->DBAuswahlArtikelMwstSatziH->setFocus();
    frm->DBAuswahlArtikelMwstSatziH->showPopup();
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
    host.addArtikel(23, QStringLiteral("Apfelstrudel mit Vanillesoße (groß)"), 4, 1, 2);
}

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

    QTest::newRow("the group unticked in the search: nothing moves")
        << true << "Tiramisu" << int(Qt::Unchecked) << QStringList{} << "3 angehakte Artikel ausgeblendet"
        << 3;
    QTest::newRow("only the shown tick moves")
        << true << "tiramisu" << -1 << QStringList{QStringLiteral("Desserts: Tiramisu")}
        << "3 angehakte Artikel ausgeblendet" << 3;
    QTest::newRow("a group's name shows and moves all of it")
        << false << "DESS" << int(Qt::Checked) << AllDesserts << "" << 0;
    QTest::newRow("the whole name is searched, not the shown one")
        << false << "groß" << int(Qt::Checked)
        << QStringList{QStringLiteral("Desserts: Apfelstrudel mit Vanillesoße (")} << "" << 0;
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
    widgets::TArticleGrid* grid = frm->grdVorhandeneArtikel;
    grid->setExpanded(groupRow(grid, QStringLiteral("Getränke")), true);
    grid->setExpanded(groupRow(grid, QStringLiteral("Speisen")), true);
    if (tickDessertsFirst)
        tickRow(groupRow(grid, QStringLiteral("Desserts")));
    if (!search.isEmpty()) {
        frm->edtSearchAvailable->setFocus();
        QTest::keyClicks(frm->edtSearchAvailable, search);
    }
    if (shownBoxAfterSearch >= 0) {
        const QModelIndex box = checkable(groupRow(grid, QStringLiteral("Desserts")));
        QVERIFY(grid->model()->setData(box, shownBoxAfterSearch, Qt::CheckStateRole));
    }
    QCOMPARE(grid->HiddenCheckedNotice(), notice);

    QTest::mouseClick(frm->btnSelectArticle, Qt::LeftButton);
    QCOMPARE(listed(frm->grdAusgewArtikel), moved);
    QCOMPARE(grid->HiddenCheckedNotice(), notice);
    QCOMPARE(grid->CheckedArticleIds().size(), std::size_t(tickedLeft));

    if (search.isEmpty())
        return; // the refill without a search contracts every group, as ever
    QTest::keyClick(frm->edtSearchAvailable, Qt::Key_Escape);
    QCOMPARE(grid->HiddenCheckedNotice(), QString());
    QCOMPARE(grid->CheckedArticleIds().size(), std::size_t(tickedLeft));
    QCOMPARE(grid->ShownArticleCount(), grid->ArticleCount());
    for (const char* group : {"Getränke", "Speisen"})
        QVERIFY2(grid->isExpanded(groupRow(grid, QString::fromUtf8(group))), group);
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
    QCOMPARE(frm->pgcVatRates->currentIndex(), 1);
    QCOMPARE(frm->grdVorhandeneArtikel->ArticleCount(), 6);
    QCOMPARE(listed(frm->grdVorhandeneArtikel),
             (QStringList{QStringLiteral(": Brezel|10,70 %|0,00 %"),
                          QStringLiteral("alkoholfrei: Apfelschorle|7,00 %|0,00 %"),
                          QStringLiteral("Getränke: Caf\u0192 cr\u00e8me|7,00 %|0,00 %"),
                          QStringLiteral("Getränke: Pils 0,5|7,00 %|7,00 %"),
                          QStringLiteral("Getränke: Weizen|7,00 %|7,00 %"),
                          QStringLiteral("Speisen: Schnitzel|7,00 %|0,00 %")}));
    const auto& shown = win::shownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.front().kind, win::MsgKind::Warning);
    QVERIFY2(shown.front().text.contains(QStringLiteral("Artikel 6: „Caf\u0192 cr\u00e8me“")),
             qPrintable(shown.front().text));
    QVERIFY(!shown.front().text.contains(QStringLiteral("transliterate")));

    // Back on the articles page after "Allgemein", the list is read again and told again.
    win::clearShownMessages();
    clickTab(frm, 0);
    clickTab(frm, 1);
    QCOMPARE(frm->pgcVatRates->currentIndex(), 1);
    QCOMPARE(win::shownMessages().size(), 1);
}

int main(int argc, char** argv)
{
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
        for (int id = 1; id <= 40; ++id)
            host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 1, 1, 1);
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Speisen")});
    const int before = widgets::TSaveProgress::ShowAfterMs;
    widgets::TSaveProgress::ShowAfterMs = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* p = frm->findChild<widgets::TSaveProgress*>(); p && p->isVisible())
            p->RequestCancel();
    });
    watch.start(1);
    answerNext({MsgResult::Yes, MsgResult::Ok});
    QTest::mouseClick(frm->btnSetArticleVatRates, Qt::LeftButton);
    watch.stop();
    widgets::TSaveProgress::ShowAfterMs = before;

    const int saved = h->host().protocolCount();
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
    QCOMPARE(result.details.count(QStringLiteral("abgebrochen")), 1);
    QCOMPARE(result.details.count(QLatin1Char('\n')), 40 - saved);
    QCOMPARE(frm->grdAusgewArtikel->ArticleCount(), 40 - saved);
}

// Articles that already have the chosen pair change nothing: the page says so and asks
// nothing.
void TestArticlesPage::nothingToChangeIsSaidAndNotAsked()
{
    auto h = openArticles(standardArticles);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    moveSelected(frm, {QStringLiteral("Speisen")}); // Schnitzel, on 1/2 as the boxes show
    answerNext({MsgResult::Ok});
    QTest::mouseClick(frm->btnSetArticleVatRates, Qt::LeftButton);
    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().first().text,
             QStringLiteral("Es gibt nichts zu speichern: die ausgewählten Artikel haben die gewählten Mwst "
                            "Sätze schon."));
    QCOMPARE(win::shownMessages().first().kind, win::MsgKind::Information);
    QVERIFY(win::shownMessages().first().details.startsWith(QStringLiteral("Kein Artikel wird geändert.\n")));
    QCOMPARE(h->host().protocolCount(), 0);
}

#include "test_articles_page.moc"
