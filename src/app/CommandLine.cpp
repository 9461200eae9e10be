/*
 * Turns the program's arguments into a TCommandLine in two passes. OptionTokens keeps only the
 * "--" options and their values, drops the station and other host arguments, and takes --report's
 * optional id itself. A QCommandLineParser built from the Options table then checks the option
 * names, and CheckCombination decides the command and which options may go with it. Every error
 * gets the --help hint appended. HelpText is built from the same table, and ChooseBranch resolves
 * the configuration file and the branch a command reads.
 */
#include "app/CommandLine.h"

#include "data/Configuration.h"
#include "host/StationIdentity.h"

#include <QCommandLineParser>

namespace app {

namespace {

struct TOptionText
{
    const char* name;
    // A value name in brackets marks an optional value, which OptionTokens takes before the parser
    // sees it.
    const char* valueName; // empty for a switch
    const char* description;
};

// The one list both the parser and --help are made from. The man page repeats it.
const TOptionText Options[] = {
    {"help", "", "Zeigt diese Hilfe und endet."},
    {"version", "", "Zeigt Version, Build, Qt- und Firebird-Client-Version und die gelesene Konfiguration."},
    {"ini", "DATEI", "Liest die Konfiguration aus DATEI statt sie zu suchen."},
    {"apply-due", "", "Führt alle fälligen Vormerkungen aller Filialen aus, ohne Fenster (für den Timer)."},
    {"journal", "", "Zeigt die Änderungssätze des Änderungsjournals, ohne Fenster."},
    {"status", "",
     "Zeigt die Übersicht aller Filialen wie „Alle Filialen“, ohne Fenster; 0 nur, wenn alles in Ordnung ist."},
    {"report", "[KENNUNG|letzte]",
     "Schreibt den Bericht einer Änderung oder Vormerkung (ohne Kennung: die letzte Änderung); verlangt --out."},
    {"out", "DATEI", "Zieldatei des Berichts; die Endung .pdf oder .csv bestimmt das Format."},
    {"filiale", "NAME", "Die Filiale für --report, --journal und --status, wie in [Filialen] benannt."},
};

QString Hint()
{
    return QStringLiteral("Hinweis: »kovantel-mwst --help« zeigt alle Optionen.");
}

// Hands the parser the options and their values only: the station and whatever else the
// host puts on the line are no concern of it, and "-KASSE2" must not read as options
// K, A, S, … . The optional id of --report is taken here, as the parser has no optional
// values.
QStringList OptionTokens(const QStringList& arguments, TCommandLine& line)
{
    // The first argument is kept because QCommandLineParser::parse treats it as the program name.
    QStringList tokens{arguments.value(0)};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // Arguments without "--", such as "/KASSE2" or "-KASSE2", are dropped, and so is a bare
        // "--".
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--"))
            continue;
        // "--report=7" gives id "7"; 9 is the length of "--report=".
        if (a.startsWith(QLatin1String("--report="))) {
            line.reportId = a.mid(9);
            tokens << QStringLiteral("--report");
            continue;
        }
        tokens << a;
        const bool hasNext = i + 1 < arguments.size();
        const bool nextIsOption = hasNext && arguments.at(i + 1).startsWith(QLatin1String("--"));
        // A value is taken only if a next argument exists and does not start with "--": "--out
        // --status" fails with "Die Option --out verlangt einen Wert."
        if (host::OptionTakesValue(a)) {
            if (!hasNext || nextIsOption) {
                line.error = QStringLiteral("Die Option %1 verlangt einen Wert.").arg(a);
                // Parsing stops at the first missing value; ParseCommandLine reports the error
                // before running the parser.
                return tokens;
            }
            tokens << arguments.at(++i);
        } else if (host::OptionMayTakeValue(a) && hasNext && !nextIsOption) {
            line.reportId = arguments.at(++i);
        }
    }
    return tokens;
}

void CheckCombination(const QCommandLineParser& parser, TCommandLine& line)
{
    // All command options that are set are collected so that the error names each of them, e.g.
    // "--status, --report".
    QStringList commands;
    for (const char* name : {"apply-due", "journal", "status", "report"})
        if (parser.isSet(QString::fromLatin1(name)))
            commands << QStringLiteral("--") + QString::fromLatin1(name);
    if (commands.size() > 1) {
        line.error = QStringLiteral("Die Optionen %1 schließen einander aus.").arg(commands.join(QStringLiteral(", ")));
        return;
    }
    if (parser.isSet(QStringLiteral("apply-due")))
        line.command = TCommand::ApplyDue;
    else if (parser.isSet(QStringLiteral("journal")))
        line.command = TCommand::Journal;
    else if (parser.isSet(QStringLiteral("status")))
        line.command = TCommand::Status;
    else if (parser.isSet(QStringLiteral("report")))
        line.command = TCommand::Report;

    // The rules form an else-if chain, so only the first broken rule is reported; --filiale
    // without any command, or with --apply-due, is refused.
    if (!line.branch.isEmpty() && line.command != TCommand::Journal && line.command != TCommand::Report &&
        line.command != TCommand::Status)
        line.error = QStringLiteral("--filiale gilt nur mit --report, --journal oder --status; --apply-due arbeitet "
                                    "alle Filialen ab.");
    else if (!line.out.isEmpty() && line.command != TCommand::Report)
        line.error = QStringLiteral("--out gilt nur mit --report.");
    else if (line.command == TCommand::Report && line.out.isEmpty())
        line.error = QStringLiteral("--report verlangt --out Datei.pdf oder --out Datei.csv.");
    else if (line.command == TCommand::Report && !line.out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) &&
             !line.out.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        line.error = QStringLiteral("Die Zieldatei »%1« endet weder auf .pdf noch auf .csv; die Endung bestimmt "
                                    "das Format des Berichts.")
                         .arg(line.out);
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    TCommandLine line;
    const QStringList tokens = OptionTokens(arguments, line);
    QCommandLineParser parser;
    for (const TOptionText& o : Options) {
        const QString value = QString::fromLatin1(o.valueName);
        // --report's id is taken before the parser sees the line.
        const bool parserValue = !value.isEmpty() && !value.startsWith(QLatin1Char('['));
        parser.addOption(QCommandLineOption(QString::fromLatin1(o.name), QString::fromUtf8(o.description),
                                            parserValue ? value : QString()));
    }
    // Options are declared before this check only so the order stays simple; on error the parser
    // is never run.
    if (!line.error.isEmpty()) {
        line.error += QLatin1Char('\n') + Hint();
        return line;
    }
    // Unknown options are listed with their "--" restored; other parse errors use the parser's own
    // text.
    if (!parser.parse(tokens)) {
        const QStringList unknown = parser.unknownOptionNames();
        line.error = unknown.isEmpty()
                         ? parser.errorText()
                         : QStringLiteral("Unbekannte Option: --%1").arg(unknown.join(QStringLiteral(", --")));
        line.error += QLatin1Char('\n') + Hint();
        return line;
    }
    // --help wins over every other option and skips all combination checks; --version reads only
    // --ini.
    if (parser.isSet(QStringLiteral("help"))) {
        line.command = TCommand::Help;
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.command = TCommand::Version;
        line.ini = parser.value(QStringLiteral("ini"));
        return line;
    }
    line.ini = parser.value(QStringLiteral("ini"));
    line.branch = parser.value(QStringLiteral("filiale"));
    line.out = parser.value(QStringLiteral("out"));
    // An option that is set but has an empty value is refused; if several are, the message names
    // the last of ini, filiale, out.
    for (const char* name : {"ini", "filiale", "out"})
        if (parser.isSet(QString::fromLatin1(name)) && parser.value(QString::fromLatin1(name)).isEmpty())
            line.error = QStringLiteral("Die Option --%1 verlangt einen Wert.").arg(QString::fromLatin1(name));
    // The combination is checked only when every value is present.
    if (line.error.isEmpty())
        CheckCombination(parser, line);
    if (!line.error.isEmpty())
        line.error += QLatin1Char('\n') + Hint();
    return line;
}

QString HelpText()
{
    QString text = QStringLiteral(
        "Aufruf: kovantel-mwst [/STATION] [OPTIONEN]\n"
        "Ändert die Mehrwertsteuersätze der Kassendatenbank. Ohne Option öffnet sich das Fenster;\n"
        "das erste Argument, das keine Option ist, benennt die Station (ohne sein erstes Zeichen).\n\n"
        "Optionen:\n");
    for (const TOptionText& o : Options) {
        QString head = QStringLiteral("  --") + QString::fromLatin1(o.name);
        if (*o.valueName)
            head += QLatin1Char(' ') + QString::fromLatin1(o.valueName);
        // Headings are padded to 36 characters so that the descriptions line up; longer headings
        // are not cut.
        text += head.leftJustified(36) + QString::fromUtf8(o.description) + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "\nKonfiguration: Kovantel.ini im Programmordner, sonst in $XDG_CONFIG_HOME/kovantel-mwst/\n"
        "(~/.config/kovantel-mwst/), sonst in /etc/kovantel-mwst/; --ini nennt eine Datei.\n\n"
        "Rückgabewerte:\n"
        "  0  erledigt\n"
        "  1  --apply-due: etwas übersprungen, fehlgeschlagen oder eine Filiale nicht erreicht;\n"
        "     --status: eine Filiale nicht erreicht oder eine fällige Vormerkung nicht ausgeführt;\n"
        "     --report: nichts geschrieben; --journal, --report, --status: keine Konfiguration\n"
        "  2  falscher Aufruf; --apply-due: keine Filiale erreicht; --journal: Journal beschädigt\n\n"
        "Mehr in »man kovantel-mwst«.\n");
    return text;
}

QString VersionText(const TVersionFacts& f)
{
    QString text = QStringLiteral("kovantel-mwst %1\n").arg(f.version);
    text += QStringLiteral("Build: %1\n").arg(f.commit.isEmpty() ? QStringLiteral("unbekannt") : f.commit);
    text += QStringLiteral("Qt: %1\n").arg(f.qtVersion);
    // An empty client version means the library could not be loaded, so the failure is shown
    // instead.
    text += f.clientVersion.isEmpty()
                ? QStringLiteral("Firebird-Client: %1 nicht geladen (%2)\n").arg(f.clientLibrary, f.clientFailure)
                : QStringLiteral("Firebird-Client: %1 %2\n").arg(f.clientLibrary, f.clientVersion);
    text += f.configurationFile.isEmpty()
                ? QStringLiteral("Konfiguration: keine gefunden; gesucht: %1\n")
                      .arg(f.configurationPlaces.join(QStringLiteral(", ")))
                : QStringLiteral("Konfiguration: %1\n").arg(f.configurationFile);
    return text;
}

TCommandBranch ChooseBranch(const QString& programFolder, const QString& wanted)
{
    TCommandBranch choice;
    choice.iniFile = data::ConfigurationFileName(programFolder);
    // No configuration gives exit code 1, as the help text lists for --journal, --report and
    // --status.
    if (choice.iniFile.isEmpty()) {
        choice.error = NoConfigurationText(data::ConfigurationPlaces(programFolder));
        choice.exitCode = 1;
        return choice;
    }
    const QStringList names = data::BranchOfficeNames(choice.iniFile);
    choice.chain = names.size() > 1;
    // Without --filiale, name stays empty so the data module uses the branch that [Allgemein]
    // names.
    if (wanted.isEmpty()) {
        choice.shownName = data::ConfiguredBranchOfficeName(choice.iniFile);
        return choice;
    }
    // Names in a profile file match in any letter case, as the window takes them.
    for (const QString& n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0) {
            choice.name = n;
            choice.shownName = n;
            return choice;
        }
    // An unknown branch is a usage error (code 2), listing the names present, or "keine" when
    // there are none.
    choice.error = QStringLiteral("Die Filiale »%1« steht nicht in [Filialen] von %2. Vorhanden: %3")
                       .arg(wanted, choice.iniFile,
                            names.isEmpty() ? QStringLiteral("keine") : names.join(QStringLiteral(", ")));
    choice.exitCode = UsageExitCode;
    return choice;
}

QString NoConfigurationText(const QStringList& places)
{
    return QStringLiteral("Konfigurationsdatei nicht gefunden. Gesucht: %1").arg(places.join(QStringLiteral(", ")));
}

} // namespace app
