#pragma once

// The measured paths of the comparison run; each adds its rows to the table.

#include "Compare.h"

namespace bench {

void RunSavePath(const Options& o, Table& table);
void RunBigSavePath(const Options& o, Table& table);
// Keys floor (20,000 articles) and bigfloor (100,000): the save against the bare block's floor.
void RunSaveFloorPaths(const Options& o, Table& table);
void RunArticlesPagePaths(const Options& o, Table& table);
void RunOpenPath(const Options& o, Table& table);
void RunStartPath(const Options& o, Table& table);
void RunMemoryPath(const Options& o, Table& table);
void RunJournalPath(const Options& o, Table& table);
void RunReportPath(const Options& o, Table& table);
// Keys return: a change for a limited time planned with its return, and the return run.
void RunReturnPaths(const Options& o, Table& table);
void RunChainPaths(const Options& o, Table& table);
// Keys line-articles, line-batch, loop-batch, loop-bigbatch, line-general, line-enter, line-open,
// loop-preview, line-preview.
void RunSlowLinePaths(const Options& o, Table& table);
void RunLinePagePath(const Options& o, Table& table);
void RunLineOpenPath(const Options& o, Table& table);

// The child process of the memory path: opens the window on the program folder's
// Kovantel.ini, fills both lists and prints its resident memory. Returns the exit code.
int MemoryProbeMain(const QString& programFolder);
// The child process of the journal path: reads the journal in `directory`, records one set
// and prints times and peak memory.
int JournalProbeMain(const QString& directory);

} // namespace bench
