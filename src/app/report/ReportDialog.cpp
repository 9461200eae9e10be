/*
 * A dialog lists report entries, each item keeping its id under Qt::UserRole and, under UserRole +
 * 1, whether a return may be planned for it. Save loads the chosen entry through the m_load
 * callback, asks for a file name through AskSaveName, writes it with a progress window and shows
 * the result in the status label. The buttons never take the focus and each one answers a
 * QShortcut, so the list keeps the keyboard. The return button stays hidden until OfferReturn
 * supplies a callback, and EnableReturn re-checks it whenever the current row changes. AskFileName
 * and Folder are static and shared by every caller of AskSaveName.
 */
#include "app/report/ReportDialog.h"

#include "app/report/ReportFiles.h"
#include "widgets/SaveProgress.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <memory>

namespace app::report {

// The default opens a save dialog in the suggested path's folder with its file name preselected,
// and returns the first selected file, or an empty string when the user cancels.
TReportDialog::TAskFileName TReportDialog::AskFileName = [](QWidget* parent, const QString& suggested,
                                                            const QString& filter) {
    QFileDialog dialog(parent, QStringLiteral("Bericht speichern"), QFileInfo(suggested).path(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds the extension itself, so that its overwrite question asks about the
    // file that will be written.
    dialog.setDefaultSuffix(QFileInfo(suggested).suffix());
    dialog.selectFile(QFileInfo(suggested).fileName());
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
};
// An empty Folder makes AskSaveName use DefaultFolder().
QString TReportDialog::Folder;

namespace {

// Formats the saved file's size in the user's locale, in powers of 1024 with one decimal place.
QString SizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

QString TReportDialog::DefaultFolder()
{
    // A till's root or service account often has no documents folder; a file dialog given
    // one that is missing opens in the working folder, which is the program's.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // isDir also rejects a documents path that is reported but does not exist.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString TReportDialog::AskSaveName(QWidget* parent, const QString& baseName, const QString& extension,
                                   const QString& filter)
{
    const QString folder = Folder.isEmpty() ? DefaultFolder() : Folder;
    QString fileName = AskFileName(parent, QDir(folder).filePath(baseName + extension), filter);
    if (fileName.isEmpty())
        return {};
    // The test ignores case, so "A.PDF" is kept as it is. A name typed with another extension,
    // such as "x.txt" when a PDF is being saved, becomes "x.txt.pdf".
    if (!fileName.endsWith(extension, Qt::CaseInsensitive)) {
        fileName += extension;
        // The dialog asked about the name as typed; the file written is another one.
        if (QFileInfo::exists(fileName) &&
            win::MessageDlg(QStringLiteral("Die Datei %1 ist bereits vorhanden.\r\nMöchten Sie sie ersetzen?")
                                .arg(QDir::toNativeSeparators(fileName)),
                            win::MsgKind::Confirmation, win::MsgButtons::YesNo, win::MsgResult::No) != win::MsgResult::Yes)
            return {};
    }
    return fileName;
}

TReportDialog::TReportDialog(QWidget* parent, const std::vector<TReportEntry>& entries, TLoad load)
    : QDialog(parent), m_load(std::move(load))
{
    setObjectName(QStringLiteral("dlgReport"));
    setWindowTitle(QStringLiteral("Bericht"));
    setAccessibleName(QStringLiteral("Bericht"));

    auto* caption = new QLabel(QStringLiteral("Änderungen und Vormerkungen:"), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstReports"));
    m_list->setAccessibleName(QStringLiteral("Änderungen und Vormerkungen"));
    m_list->setMinimumSize(720, 260);
    caption->setBuddy(m_list);
    // The entries keep the order given, and the first row is selected so that the save buttons
    // have something to act on.
    for (const TReportEntry& e : entries) {
        auto* item = new QListWidgetItem(EntryText(e), m_list);
        item->setData(Qt::UserRole, e.id);
        // A change set with something left to take back can get a return.
        item->setData(Qt::UserRole + 1, e.of == TReportOf::ChangeSet && e.damagedLines.empty() &&
                                            e.items > e.takenBack + e.skipped);
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);

    auto button = [this](const char* name, const QString& text, const QKeySequence& keys, const QString& spoken) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(text);
        // The list keeps the focus; the buttons answer their shortcuts.
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(QStringLiteral("%1 (%2)").arg(text, spoken));
        auto* shortcut = new QShortcut(keys, this);
        // QPushButton::click does nothing on a disabled button, so a shortcut obeys the same
        // enabled state as the mouse does.
        connect(shortcut, &QShortcut::activated, b, &QPushButton::click);
        return b;
    };
    m_pdf = button("btnReportPdf", QStringLiteral("Als PDF speichern …"), QKeySequence(Qt::CTRL | Qt::Key_P),
                   QStringLiteral("Strg+P"));
    m_csv = button("btnReportCsv", QStringLiteral("Als CSV speichern …"), QKeySequence(Qt::CTRL | Qt::Key_E),
                   QStringLiteral("Strg+E"));
    m_close = button("btnReportClose", QStringLiteral("Schließen"), QKeySequence(Qt::Key_Escape),
                     QStringLiteral("Esc"));
    // With an empty list both save buttons stay disabled, and their shortcuts with them.
    m_pdf->setEnabled(m_list->count() > 0);
    m_csv->setEnabled(m_list->count() > 0);
    m_return = button("btnReportReturn", QStringLiteral("Rückkehr vormerken …"), QKeySequence(Qt::CTRL | Qt::Key_R),
                      QStringLiteral("Strg+R"));
    m_return->hide();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblReportStatus"));
    m_status->setAccessibleName(QStringLiteral("Gespeicherter Bericht"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pdf);
    buttons->addWidget(m_csv);
    buttons->addWidget(m_return);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(m_list);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(m_pdf, &QPushButton::clicked, this, [this] { win::Guarded([this] { Save(TFormat::Pdf); }); });
    connect(m_csv, &QPushButton::clicked, this, [this] { win::Guarded([this] { Save(TFormat::Csv); }); });
    connect(m_close, &QPushButton::clicked, this, [this] { win::Guarded([this] { reject(); }); });
    // Activating a row, by double-click or Enter, saves that entry as PDF.
    connect(m_list, &QListWidget::itemActivated, this, [this] { win::Guarded([this] { Save(TFormat::Pdf); }); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { win::Guarded([this] { EnableReturn(); }); });
    connect(m_return, &QPushButton::clicked, this, [this] {
        win::Guarded([this] {
            const QListWidgetItem* item = m_list->currentItem();
            // The callback, the current item and the enabled state are all checked again when the
            // click arrives.
            if (m_planReturn && item && m_return->isEnabled())
                m_planReturn(item->data(Qt::UserRole).toString());
        });
    });
}

void TReportDialog::OfferReturn(std::function<void(const QString& id)> planReturn)
{
    m_planReturn = std::move(planReturn);
    // Passing an empty function hides the button again, and EnableReturn then disables it.
    m_return->setVisible(static_cast<bool>(m_planReturn));
    EnableReturn();
}

void TReportDialog::EnableReturn()
{
    const QListWidgetItem* item = m_list->currentItem();
    // The flag is the one stored for the item in the constructor under UserRole + 1.
    m_return->setEnabled(m_planReturn && item && item->data(Qt::UserRole + 1).toBool());
}

void TReportDialog::Save(TFormat format)
{
    const bool pdf = format == TFormat::Pdf;
    QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole).toString();
    // The entry can have gone from the source since the list was built; the user then gets a
    // warning and nothing is written.
    std::optional<TReport> report = m_load(id);
    if (!report) {
        win::MessageDlg(QStringLiteral("Diese Änderung ist nicht mehr vorhanden."), win::MsgKind::Warning,
                        win::MsgButtons::Ok, win::MsgResult::Ok);
        return;
    }
    const QString fileName =
        AskSaveName(this, DefaultBaseName(*report), pdf ? QStringLiteral(".pdf") : QStringLiteral(".csv"),
                    pdf ? QStringLiteral("PDF-Dateien (*.pdf)") : QStringLiteral("CSV-Dateien (*.csv)"));
    if (fileName.isEmpty())
        return;

    widgets::TSaveProgress progress(QStringLiteral("Bericht wird geschrieben"), window());
    // The answer from Step is handed back to the writer, so cancelling the progress window makes
    // the writer stop and discard the file.
    const TProgress step = [&progress](std::size_t done, std::size_t total) {
        return progress.Step({qint64(done), qint64(total), qint64(done), 0});
    };
    const TWriteResult result =
        pdf ? WritePdf(*report, fileName, step) : WriteCsv(*report, fileName, step);
    // The progress window is hidden before any message box or status text appears.
    progress.hide();
    if (result.cancelled) {
        m_status->setText(QStringLiteral("Abgebrochen: nichts gespeichert."));
        return;
    }
    if (!result.ok) {
        win::MessageDlg(QStringLiteral("Der Bericht konnte nicht gespeichert werden."), win::MsgKind::Error,
                        win::MsgButtons::Ok, win::MsgResult::Ok, result.failure);
        return;
    }
    // Only a successful save updates LastSaved(); a cancel or a failure leaves the previous name
    // in place.
    m_lastSaved = fileName;
    m_status->setText(QStringLiteral("Gespeichert: %1 (%2)")
                          .arg(QDir::toNativeSeparators(fileName), SizeText(QFileInfo(fileName).size())));
}

} // namespace app::report
