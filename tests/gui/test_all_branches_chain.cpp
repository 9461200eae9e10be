// "Alle Filialen" over a chain whose branches differ: a rate of its own, tills connected,
// one port closed and one server that holds the line.

#include "AppHarness.h"
#include "BranchChain.h"
#include "app/ErrorReport.h"
#include "GuiSteps.h"
#include "app/pages/AllBranches.h"
#include "app/report/ReportDialog.h"
#include "win/Guarded.h"

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using testsupport::BranchChain;

namespace {
// Returns the cell's text, or an empty string where the grid holds no item at that place, so a row
// left unfilled compares equal to QString() instead of dereferencing a null item.
QString cell(app::TAllBranchesDialog& d, int row, int column)
{
    const QTableWidgetItem* item = d.grdBranches->item(row, column);
    return item ? item->text() : QString();
}
} // namespace

class TestAllBranchesChain : public QObject
{
    Q_OBJECT
private slots:
    void showsEachBranchAsItIsAndMarksTheHeldOneWithinTheBound();
    void namesASecondEntryOfOneDatabaseAfterTheFirst();
    void refreshesAndSavesTheBoardByKeyboard();
};

// Nord and Süd answer, Ost's port is closed and West holds the line without answering. Column 1
// tells whether a branch was reached, column 4 its rate, and column 10 is expected to read 2 for
// Nord, matching the two till names passed to connectTills, and 0 for Süd.
void TestAllBranchesChain::showsEachBranchAsItIsAndMarksTheHeldOneWithinTheBound()
{
    BranchChain chain;
    const QStringList names{QStringLiteral("Nord"), QStringLiteral("Süd"), QStringLiteral("Ost"),
                            QStringLiteral("West")};
    chain.writeIni(names);
    chain.connectTills({QStringLiteral("Kasse7.exe"), QStringLiteral("Kasse8.exe")});

    app::TAllBranchesDialog d(chain.process(), names);
    // Bounds the wait for a branch to 1500 ms, so West is given up within it; the expected text
    // for West names 2 seconds.
    d.WaitMs = 1500;
    // Counts 100 ms timer ticks while ReadAll runs. With West held for up to 1500 ms, about 15
    // ticks fit, and at least 10 are required, so the window's event loop must keep running during
    // the read.
    int ticks = 0;
    QTimer alive;
    connect(&alive, &QTimer::timeout, [&ticks] { ++ticks; });
    alive.start(100);
    d.ReadAll();
    // One step per branch, including the two unreachable ones: 4 of 4.
    QCOMPARE(d.prgBranches->value(), 4);
    QCOMPARE(cell(d, 0, 1), QStringLiteral("ja"));
    QCOMPARE(cell(d, 0, 4), QStringLiteral("7,00 %"));
    QCOMPARE(cell(d, 0, 10), QStringLiteral("2"));
    QCOMPARE(cell(d, 1, 1), QStringLiteral("ja"));
    QCOMPARE(cell(d, 1, 4), QStringLiteral("5,00 %"));
    QCOMPARE(cell(d, 1, 10), QStringLiteral("0"));
    // Only the prefix is checked for Ost; the text after the colon is the connection error, whose
    // wording is not fixed here.
    QVERIFY2(cell(d, 2, 1).startsWith(QStringLiteral("nicht erreichbar: ")), qPrintable(cell(d, 2, 1)));
    QCOMPARE(cell(d, 3, 1), QStringLiteral("nicht erreichbar: keine Antwort innerhalb von 2 Sekunden"));
    QVERIFY2(ticks >= 10, "the window's events stopped while a branch did not answer");
    QVERIFY(d.btnClose->isEnabled());
}

// A second name with Nord's spelling is named after Nord without being read; Süd is read
// as always.
void TestAllBranchesChain::namesASecondEntryOfOneDatabaseAfterTheFirst()
{
    BranchChain chain;
    const QStringList entries{QStringLiteral("Nord"), QStringLiteral("Süd"),
                              QStringLiteral("Nord zwei=Nord")};
    chain.writeIni(entries);
    // The dialog gets the display name "Nord zwei", while the ini entry "Nord zwei=Nord" ties it
    // to Nord's database.
    app::TAllBranchesDialog d(chain.process(),
                              {QStringLiteral("Nord"), QStringLiteral("Süd"), QStringLiteral("Nord zwei")});
    d.ReadAll();
    QCOMPARE(cell(d, 0, 1), QStringLiteral("ja"));
    QCOMPARE(cell(d, 1, 1), QStringLiteral("ja"));
    QCOMPARE(cell(d, 2, 1), QStringLiteral("gleiche Datenbank wie Nord"));
    // The duplicate row is not read, so its rate cell stays empty. It still counts in the progress
    // bar, making 3 of 3.
    QCOMPARE(cell(d, 2, 4), QString());
    QCOMPARE(d.prgBranches->value(), 3);
}

// F5 reads again, the interval of the configuration too; Ctrl+E saves the board as CSV
// through the report's file question, the name typed without extension over an existing
// file asked about once more.
void TestAllBranchesChain::refreshesAndSavesTheBoardByKeyboard()
{
    BranchChain chain;
    const QStringList names{QStringLiteral("Nord"), QStringLiteral("Ost")};
    // The extra ini line sets the board's refresh interval in seconds: 1 becomes a 1000 ms timer.
    chain.writeIni(names, QStringLiteral("UebersichtSekunden=1"));
    app::TAllBranchesDialog d(chain.process(), names);
    QCOMPARE(d.tmrRefresh->interval(), 1000);
    // Stops the timed refresh so that only the reads this test starts change Readings().
    d.RefreshEvery(0);
    d.show();
    // Keyboard shortcuts reach the dialog only once its window is active.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.ReadAll();
    QCOMPARE(d.Readings(), 1);
    QCOMPARE(cell(d, 0, 4), QStringLiteral("7,00 %"));
    QCOMPARE(cell(d, 0, 11), QStringLiteral("stimmt"));
    QCOMPARE(cell(d, 0, 12), QStringLiteral("nicht angefordert"));
    // The unreachable Ost row carries an accessible description for screen readers.
    QVERIFY(!d.grdBranches->item(1, 1)->data(Qt::AccessibleDescriptionRole).toString().isEmpty());
    // Whole texts: no cell is cut to "…".
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < d.grdBranches->columnCount(); ++column)
            QVERIFY2(d.grdBranches->columnWidth(column) >=
                         d.grdBranches->fontMetrics().horizontalAdvance(cell(d, row, column)),
                     qPrintable(cell(d, row, column)));

    // Changes Nord's rate to 8 so the F5 read shows a different value from the first read's 7,00
    // %.
    chain.nord.setRate(1, 8);
    // A button's shortcut clicks it a moment later, as a click shown.
    QTest::keyClick(d.grdBranches, Qt::Key_F5);
    // Polled, because the shortcut clicks its button only after a moment.
    QTRY_COMPARE(d.Readings(), 2);
    QCOMPARE(cell(d, 0, 4), QStringLiteral("8,00 %"));

    QTemporaryDir folder;
    // Points the report's save folder at the temporary directory.
    app::report::TReportDialog::Folder = folder.path();
    const QString target = folder.filePath(QStringLiteral("Filialen.csv"));
    // Writes a file named Filialen.csv in advance, so that saving to that name must ask before
    // overwriting it.
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("alt");
    existing.close();
    QString suggested;
    // The dialog's file question is replaced by a stub and restored after the save. The stub
    // records the suggested name and answers with "Filialen", without an extension.
    const auto ask = app::report::TReportDialog::AskFileName;
    app::report::TReportDialog::AskFileName = [&](QWidget*, const QString& s, const QString&) {
        suggested = s;
        return folder.filePath(QStringLiteral("Filialen"));
    };
    // Answers the overwrite question with Yes. The name typed without an extension gains ".csv",
    // which lands on the existing file.
    testsupport::answerNext({win::MsgResult::Yes});
    QTest::keyClick(d.grdBranches, Qt::Key_E, Qt::ControlModifier);
    // The saved path carries the added extension.
    QTRY_COMPARE(d.LastSaved(), target);
    app::report::TReportDialog::AskFileName = ask;
    QVERIFY2(suggested.startsWith(folder.filePath(QStringLiteral("Mwst-Filialen-"))) &&
                 suggested.endsWith(QStringLiteral(".csv")),
             qPrintable(suggested));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    const QByteArray bytes = existing.readAll();
    // The export starts with a UTF-8 byte order mark, and the remaining text is read after those 3
    // bytes.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString csv = QString::fromUtf8(bytes.mid(3));
    QVERIFY2(csv.startsWith(QStringLiteral("Filiale;Erreichbar;")), qPrintable(csv));
    // Fields are separated by semicolons and rows end in CRLF. The rate is written as "8,00",
    // without the percent sign the grid shows.
    QVERIFY2(csv.contains(QStringLiteral("\r\nNord;ja;")) && csv.contains(QStringLiteral(";8,00;")), qPrintable(csv));
    QVERIFY2(csv.contains(QStringLiteral("\r\nOst;nicht erreichbar: ")), qPrintable(csv));

    // Turns the timer back on at 1 s and waits up to 10 s for a third reading, then stops it so no
    // read runs after the test.
    d.RefreshEvery(1);
    QTRY_COMPARE_WITH_TIMEOUT(d.Readings(), 3, 10000);
    d.RefreshEvery(0);
}

int main(int argc, char** argv)
{
    // The application object and the error report are set up before the GUI test preparation and
    // the test run.
    win::Application app(argc, argv);
    app::InstallErrorReport();
    testsupport::PrepareGuiTestApplication();
    TestAllBranchesChain test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_all_branches_chain.moc"
