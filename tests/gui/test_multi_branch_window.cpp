#include "ArticlesPage.h"
#include "WindowControls.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"
#include "AppHarness.h"
#include "GuiSteps.h"
#include "app/ErrorReport.h"
#include "app/pages/RateSelectDialog.h"
#include "data/MainData.h"
#include "widgets/ArticleGrid.h"
#include "widgets/LookupComboBox.h"
#include "widgets/RateEdit.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QToolButton>

using namespace testsupport;
using win::MsgResult;

namespace {

// Three branch offices: "Kovantel" (the open one) and "Nord" on the main server, "Süd" on the
// other; Nord holds slot 1 at 5 % where the others hold 7 %.
struct ThreeBranches
{
    ThreeBranches() : sued(ProtocolForm::V8, QStringLiteral("d20240101"))
    {
        h.host().fillStandard();
        nord.fillStandard();
        nord.setRate(1, 5);
        sued.fillStandard();
        h.writeIniText(QStringLiteral("[Allgemein]\r\nDatenbank=Kovantel\r\n\r\n[Filialen]\r\n"
                                      "Kovantel=%1Daten;%2;%3\r\nNord=%1Daten;%4;%5\r\nSüd=%1Daten;%6;%7\r\n")
                           .arg(h.programFolder(), h.host().server(), h.host().path(), nord.server(),
                                nord.path(), sued.server(), sued.path()));
    }
    bool open()
    {
        frm = h.start();
        if (!h.waitForOpen() || !frm->EditMode())
            return false;
        win::clearShownMessages();
        // Noon of tomorrow on the tool's clock: the offered midnight is never a moment away.
        testsupport::session()->PassTime(testsupport::session()->ServerNow().msecsTo(
            QDateTime(testsupport::session()->ServerNow().date().addDays(1), QTime(12, 0), Qt::UTC)));
        return true;
    }
    // The plans of `name` as a module of its own finds them.
    std::vector<data::TPlan> plansOf(const QString& name)
    {
        data::TMainDM dm(nullptr, testsupport::session()->Process());
        dm.FilialeName = name;
        data::OpenDatabase(dm);
        return dm.Plans();
    }

    AppHarness h;
    HostDb nord;
    HostDb sued;
    app::TMainFrm* frm = nullptr;
};

// Runs `step` on the plan dialog as soon as it is open (inside its own loop).
void onPlanDialog(const std::function<void(QDialog*)>& step)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("dlgPlan"))
            return;
        poll->stop();
        poll->deleteLater();
        step(dialog);
    });
    poll->start(20);
}

} // namespace

class TestMultiBranchWindow : public QObject
{
    Q_OBJECT
private slots:
    void planForAllBranchesLandsInEachBranchsStore();
    void handPickedArticlesArePlannedForThisBranchOnly();
    void saveForChosenBranchesWritesEachOwnRowsAndJournal();
    void ruleSavedForAllBranchesChangesEachBranchsOwnArticles();
    void abbrechenLetsGoOfASilentBranchAtOnce();
};

// Slot 1 onto 19 % for all branches, chosen by keyboard in the plan dialog: Kovantel and Süd
// each hold a plan of their own, Nord (slot 1 at 5 %) is named as skipped in the summary.
void TestMultiBranchWindow::planForAllBranchesLandsInEachBranchsStore()
{
    ThreeBranches b;
    QVERIFY(b.open());
    app::TMainFrm* frm = b.frm;
    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    edtVatRate(frm, 1)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("19"));

    QStringList listed;
    bool listHiddenFirst = false;
    onPlanDialog([&](QDialog* dialog) {
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("chkAllBranches"));
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lstBranches"));
        if (!box || !list)
            return dialog->reject();
        listHiddenFirst = !list->isVisibleTo(dialog);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text() +
                          (list->item(i)->checkState() == Qt::Checked ? QStringLiteral("+") : QString());
        listed << (list->isVisibleTo(dialog) ? QStringLiteral("shown") : QStringLiteral("hidden"));
        listed << box->accessibleName() + QLatin1Char('|') + list->accessibleName();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnPlanOk")), Qt::LeftButton);
    });
    win::setNextAnswer(MsgResult::Ok); // the summary
    QTest::mouseClick(btnPlanGeneralVatRates(frm), Qt::LeftButton);

    QVERIFY(listHiddenFirst);
    QCOMPARE(listed, (QStringList{QStringLiteral("Kovantel (geöffnet)+"), QStringLiteral("Nord+"),
                                  QStringLiteral("Süd+"), QStringLiteral("shown"),
                                  QStringLiteral("für alle Filialen|Filialen")}));
    const auto& shown = win::shownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("Die Änderung ist in 2 von 3 Filialen vorgemerkt.\r\nNicht alles "
                                           "wurde ausgeführt, siehe Details."));
    QCOMPARE(shown[0].details, QStringLiteral("Kovantel: vorgemerkt (1)\n"
                                              "Nord: nichts zu ändern\n"
                                              "    übersprungen: Mwst Satz 1: hier 5,00 % statt 7,00 %\n"
                                              "Süd: vorgemerkt (1)"));
    for (const QString& name : {QStringLiteral("Kovantel"), QStringLiteral("Süd")}) {
        const std::vector<data::TPlan> plans = b.plansOf(name);
        QCOMPARE(plans.size(), std::size_t(1));
        QCOMPARE(plans.front().rateSlots.size(), std::size_t(1));
        QCOMPARE(plans.front().rateSlots.front().slot, 1);
    }
    QVERIFY(b.plansOf(QStringLiteral("Nord")).empty());
}

// A hand-ticked list: the box is there, disabled, and says why; the plan is this branch's alone.
void TestMultiBranchWindow::handPickedArticlesArePlannedForThisBranchOnly()
{
    ThreeBranches b;
    b.h.host().addWarengruppe(2, QStringLiteral("Speisen"));
    b.h.host().addArtikel(1, QStringLiteral("Suppe"), 2, 1, 1);
    QVERIFY(b.open());
    app::TMainFrm* frm = b.frm;
    clickTab(frm, 1);
    moveSelected(frm, {QStringLiteral("Speisen")});
    QVERIFY(actPlanArticlesVatRates(frm)->isEnabled());
    QString seen;
    onPlanDialog([&](QDialog* dialog) {
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("chkAllBranches"));
        if (box)
            seen = QStringLiteral("%1|%2").arg(
                box->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"), box->toolTip());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnPlanOk")), Qt::LeftButton);
    });
    win::setNextAnswer(MsgResult::Ok); // when it will run
    QTest::mouseClick(btnPlanArticleVatRates(frm), Qt::LeftButton);
    QVERIFY2(seen.startsWith(QStringLiteral("disabled|Nur für diese Filiale")), qPrintable(seen));
    QCOMPARE(b.plansOf(QStringLiteral("Kovantel")).size(), std::size_t(1));
    QVERIFY(b.plansOf(QStringLiteral("Süd")).empty());
}

// "Ändern" with the page's box ticked and Nord left out: Süd gets slot 1 with its own entry and
// journal set, Nord is untouched, and the summary lists both written branches.
void TestMultiBranchWindow::saveForChosenBranchesWritesEachOwnRowsAndJournal()
{
    ThreeBranches b;
    QVERIFY(b.open());
    app::TMainFrm* frm = b.frm;
    auto* box = tsGeneral(frm)->findChild<QCheckBox*>(QStringLiteral("chkAllBranches"));
    auto* list = tsGeneral(frm)->findChild<QListWidget*>(QStringLiteral("lstBranches"));
    QVERIFY(box && list);
    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    edtVatRate(frm, 1)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("19"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(list->isVisible());
    list->item(1)->setCheckState(Qt::Unchecked); // Nord

    win::setNextAnswer(MsgResult::Yes); // the save question
    win::setAnswerAllWith(MsgResult::Ok);
    QTest::mouseClick(btnSetGeneralVatRates(frm), Qt::LeftButton);
    win::setAnswerAllWith(std::nullopt);

    const auto& shown = win::shownMessages();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.front().details.contains(QStringLiteral("Danach auch in den Filialen: Süd")),
             qPrintable(shown.front().details));
    QCOMPARE(shown.back().text, QStringLiteral("Die Änderung ist in 2 von 2 Filialen gespeichert."));
    QCOMPARE(shown.back().details, QStringLiteral("Kovantel: geschrieben (1)\nSüd: geschrieben (1)"));
    auto rate = [](HostDb& host) {
        return host.scalar(
            QStringLiteral("select numwert from einstellungen where schluessel = 'MwstSatz1'"));
    };
    QCOMPARE(rate(b.h.host()), QStringLiteral("19"));
    QCOMPARE(rate(b.sued), QStringLiteral("19"));
    QCOMPARE(rate(b.nord), QStringLiteral("5"));
    QCOMPARE(b.sued.scalar(QStringLiteral("select count(*) from vorgangsprotokoll where kategorie = 6")),
             QStringLiteral("1"));
    data::TMainDM sued(nullptr, testsupport::session()->Process());
    sued.FilialeName = QStringLiteral("Süd");
    data::OpenDatabase(sued);
    QVERIFY(sued.Journal().LatestOpen(data::TPageKind::General) != nullptr);
}

// A selection by rate saved with "Ändern" and the articles page's box ticked: each branch's
// own articles on the rule's slot change (ids name other articles elsewhere), one summary
// tells all three; a hand-ticked list leaves the box disabled, saying why.
void TestMultiBranchWindow::ruleSavedForAllBranchesChangesEachBranchsOwnArticles()
{
    ThreeBranches b;
    for (HostDb* host : {&b.h.host(), &b.nord, &b.sued})
        host->addWarengruppe(2, QStringLiteral("Speisen"));
    b.h.host().addArtikel(1, QStringLiteral("Suppe"), 2, 1, 1);
    b.h.host().addArtikel(2, QStringLiteral("Pils"), 2, 0, 0);
    b.nord.addArtikel(1, QStringLiteral("Wein"), 2, 2, 2);
    b.nord.addArtikel(7, QStringLiteral("Salat"), 2, 1, 1);
    b.sued.addArtikel(3, QStringLiteral("Kuchen"), 2, 1, 1);
    b.sued.addArtikel(4, QStringLiteral("Eis"), 2, 1, 2);
    QVERIFY(b.open());
    app::TMainFrm* frm = b.frm;
    clickTab(frm, 1);
    auto* box = grpAusgewaehlteArtikel(frm)->findChild<QCheckBox*>(QStringLiteral("chkAllBranches"));
    auto* list = grpAusgewaehlteArtikel(frm)->findChild<QListWidget*>(QStringLiteral("lstBranches"));
    QVERIFY(box && list);
    QVERIFY(!box->isEnabled()); // nothing selected yet

    // Strg+R, in-house "7,00 %" by the arrow keys, Return.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        auto* dialog = qobject_cast<app::TRateSelectDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        dialog->cmbInHouse->setFocus();
        QTest::keyClick(dialog->cmbInHouse, Qt::Key_Down); // "19,00 %"
        QTest::keyClick(dialog->cmbInHouse, Qt::Key_Down); // "7,00 %"
        QTest::keyClick(dialog->cmbInHouse, Qt::Key_Return);
        if (QApplication::activeModalWidget() == dialog)
            dialog->reject(); // fails below rather than waits forever
    });
    poll->start(20);
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    QTest::keyClick(frm, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(testsupport::shownWindow()->Articles().vdseArticles.SelectionRule());
    QCOMPARE(grdAusgewArtikel(frm)->ArticleCount(), 1);
    QVERIFY(box->isEnabled());
    QVERIFY(box->toolTip().isEmpty());

    auto pick = [](widgets::TDBLookupComboBox* lookup, const QString& text) {
        lookup->setFocus();
        QTest::keyClick(lookup, Qt::Key_Home);
        for (int i = 0; i < lookup->count() && lookup->currentText() != text; ++i)
            QTest::keyClick(lookup, Qt::Key_Down);
        QCOMPARE(lookup->currentText(), text);
    };
    pick(DBAuswahlArtikelMwstSatziH(frm), QStringLiteral("19,00 %"));
    pick(DBAuswahlArtikelMwstSatzaH(frm), QStringLiteral("(unverändert)"));
    const int gridTop = grdAusgewArtikel(frm)->y();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(list->isVisible());
    // The list pushes the selected articles down, never over them.
    QVERIFY(grdAusgewArtikel(frm)->y() >= list->mapTo(grpAusgewaehlteArtikel(frm), QPoint(0, list->height())).y());
    QVERIFY(grdAusgewArtikel(frm)->y() > gridTop);
    if (const QString folder = qEnvironmentVariable("KOVANTEL_SCREENSHOTS"); !folder.isEmpty()) {
        QTest::qWait(200);
        frm->grab().save(folder + QStringLiteral("/articles-all-branches.png"));
    }

    win::setNextAnswer(MsgResult::Yes); // the save question
    win::setAnswerAllWith(MsgResult::Ok);
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);
    win::setAnswerAllWith(std::nullopt);

    const auto& shown = win::shownMessages();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.front().details.contains(QStringLiteral("Danach auch in den Filialen: Nord, Süd")),
             qPrintable(shown.front().details));
    QCOMPARE(shown.back().text, QStringLiteral("Die Änderung ist in 3 von 3 Filialen gespeichert."));
    QCOMPARE(shown.back().details,
             QStringLiteral("Kovantel: geschrieben (1)\nNord: geschrieben (1)\nSüd: geschrieben (2)"));
    auto pairs = [](HostDb& host) {
        QStringList out;
        for (const QStringList& row : host.rows(QStringLiteral(
                 "select artikelid, mwstsatzih, mwstsatzah from artikel order by artikelid")))
            out << row.join(QLatin1Char('/'));
        return out;
    };
    QCOMPARE(pairs(b.h.host()), (QStringList{QStringLiteral("1/0/1"), QStringLiteral("2/0/0")}));
    QCOMPARE(pairs(b.nord), (QStringList{QStringLiteral("1/2/2"), QStringLiteral("7/0/1")}));
    QCOMPARE(pairs(b.sued), (QStringList{QStringLiteral("3/0/1"), QStringLiteral("4/0/2")}));
    QCOMPARE(b.sued.scalar(QStringLiteral("select count(*) from vorgangsprotokoll")), QStringLiteral("2"));

    // Ticked by hand: the box is off, unticked, and says why.
    moveSelected(frm, {QStringLiteral("Speisen")});
    QVERIFY(!box->isEnabled());
    QVERIFY(!box->isChecked());
    QVERIFY2(box->toolTip().startsWith(QStringLiteral("Nur für diese Filiale")), qPrintable(box->toolTip()));
}

// "Abbrechen" while the next branch's server takes the connection and never answers: that
// branch is let go at once, the one after it is not tried, and the window does not wait out
// the bound; the summary names both.
void TestMultiBranchWindow::abbrechenLetsGoOfASilentBranchAtOnce()
{
    ThreeBranches b;
    // Listening without ever accepting: the kernel completes the connection, nobody answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(silent >= 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    QVERIFY(::bind(silent, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(silent, 8) == 0 &&
            ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
    // One branch at a time, so that Süd still waits for its turn when Stumm is given up.
    b.h.writeIniText(
        QStringLiteral("[Allgemein]\r\nDatenbank=Kovantel\r\nFilialenParallel=1\r\n\r\n[Filialen]\r\n"
                       "Kovantel=%1Daten;%2;%3\r\nStumm=%1Daten;127.0.0.1/%4;/stumm.fdb\r\n"
                       "Süd=%1Daten;%5;%6\r\n")
            .arg(b.h.programFolder(), b.h.host().server(), b.h.host().path(),
                 QString::number(ntohs(addr.sin_port)), b.sued.server(), b.sued.path()));
    QVERIFY(b.open());
    app::TMainFrm* frm = b.frm;
    auto* box = tsGeneral(frm)->findChild<QCheckBox*>(QStringLiteral("chkAllBranches"));
    QVERIFY(box);
    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    edtVatRate(frm, 1)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("19"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);

    QElapsedTimer took;
    qint64 cancelledAt = -1;
    QString labelAtCancel;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (cancelledAt >= 0 || !progress ||
            !progress->labelText().contains(QStringLiteral("Stumm: wird geöffnet")))
            return;
        // One line per branch, in the ini's order: Süd still waits its turn.
        labelAtCancel = progress->labelText();
        QTest::qWait(300);
        cancelledAt = took.elapsed();
        QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("btnBranchCancel")), Qt::LeftButton);
    });
    poll.start(20);
    win::setNextAnswer(MsgResult::Yes); // the save question
    win::setAnswerAllWith(MsgResult::Ok);
    took.start();
    QTest::mouseClick(btnSetGeneralVatRates(frm), Qt::LeftButton);
    const qint64 ended = took.elapsed();
    win::setAnswerAllWith(std::nullopt);
    poll.stop();

    QVERIFY(cancelledAt >= 0);
    QCOMPARE(labelAtCancel, QStringLiteral("Stumm: wird geöffnet …\nSüd: wartet"));
    QVERIFY2(ended - cancelledAt < 3000, qPrintable(QString::number(ended - cancelledAt)));
    const auto& shown = win::shownMessages();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.back().details, QStringLiteral("Kovantel: geschrieben (1)\nStumm: abgebrochen, nicht bearbeitet\n"
                                                  "Süd: abgebrochen, nicht bearbeitet"));
    QCOMPARE(b.sued.scalar(QStringLiteral("select numwert from einstellungen where schluessel = 'MwstSatz1'")),
             QStringLiteral("7"));
    // The let-go thread's connection is refused once the socket goes; it writes nothing.
    ::close(silent);
    QTest::qWait(300);
}

int main(int argc, char** argv)
{
    win::Application app(argc, argv);
    app::InstallErrorReport();
    PrepareGuiTestApplication();
    TestMultiBranchWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_multi_branch_window.moc"
