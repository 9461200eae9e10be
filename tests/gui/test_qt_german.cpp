// Qt's own texts speak German once the program has loaded Qt's translation: the buttons and
// questions of the report's file dialog, an edit field's context menu, standard buttons.
// And the report's file dialog starts where a user keeps documents, never in the program's
// folder.

#include "app/QtTranslation.h"
#include "app/report/ReportDialog.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestQtGerman : public QObject
{
    Q_OBJECT
private slots:
    void qtTextsAreGerman();
    void reportFolderIsTheDocumentsElseTheHomeFolder();
};

void TestQtGerman::qtTextsAreGerman()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY2(app::LoadQtTranslation(*qApp), "qtbase_de.qm is not installed (qt6-translations-l10n)");

    QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Speichern"));

    QLineEdit edit(QStringLiteral("19,00"));
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text().section(QLatin1Char('\t'), 0, 0); // without the shortcut
    QVERIFY2(items.contains(QStringLiteral("&Rückgängig")), qPrintable(items.join(QLatin1Char('|'))));
    QVERIFY2(items.contains(QStringLiteral("Einf&ügen")), qPrintable(items.join(QLatin1Char('|'))));

    // The widget dialog, as on a till without a desktop: its labels and its question
    // whether to replace a file.
    QFileDialog dialog(nullptr, QStringLiteral("Bericht speichern"), QDir::tempPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    QVERIFY(lookIn);
    QCOMPARE(lookIn->text(), QStringLiteral("Suchen in:"));
    const QString replace =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
    QVERIFY2(replace.contains(QStringLiteral("existiert bereits")), qPrintable(replace));
}

void TestQtGerman::reportFolderIsTheDocumentsElseTheHomeFolder()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray previousHome = qgetenv("HOME");
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    // Root on a till: no documents folder.
    QCOMPARE(app::report::TReportDialog::DefaultFolder(), home.path());
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    QCOMPARE(app::report::TReportDialog::DefaultFolder(), home.filePath(QStringLiteral("Documents")));
    qputenv("HOME", previousHome);
    if (previousConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previousConfig);
}

QTEST_MAIN(TestQtGerman)
#include "test_qt_german.moc"
