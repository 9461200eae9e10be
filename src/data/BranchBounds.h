#pragma once

#include <QString>

namespace data {

// The bounds of a run over branch offices, in milliseconds.
struct TBranchBounds
{
    int openMs = 15000;     // from the start of a branch until its session is open
    int quietMs = 60000;    // while working: the longest time without a sign of progress; 0 none
    int stopGraceMs = 2000; // after a stop: how long a working branch may take to answer
    int parallel = 8;       // branches worked on at the same time
};

// What [Allgemein] of the configuration sets for a chain of branch offices. A value that is
// missing, no whole number or out of its range keeps its default: a typing error in the file
// must not leave a branch waited for without end, nor start hundreds of sessions at once.
struct TChainSettings
{
    int parallel = 8;        // FilialenParallel, 1..64
    int connectSeconds = 15; // FilialeVerbindenSekunden, 1..600: each connection attempt
    int quietSeconds = 60;   // FilialeStillSekunden, 1..3600: without progress while working
    // FilialeWiederholenMinuten, 0..720: "--apply-due" tries a branch it cannot reach again,
    // with a growing pause, until this long after the minute of its earliest due plan.
    int retryMinutes = 10;
    int boardSeconds = 0;    // UebersichtSekunden, 0..86400: "Alle Filialen" reads anew; 0 never

    // The runner's bounds: a branch counts as not reachable once its connect bound is over.
    TBranchBounds Bounds() const;
};

// Read from the configuration file `iniFile`; the defaults when it is empty or unreadable.
TChainSettings ReadChainSettings(const QString& iniFile);
// Read from the configuration file the program in `programFolder` reads.
TChainSettings ConfiguredChainSettings(const QString& programFolder);

} // namespace data
