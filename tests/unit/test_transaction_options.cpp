#include "fb/FbTransaction.h"

#include <firebird/Interface.h>

#include <gtest/gtest.h>

#include <initializer_list>

using fb::ReadCommittedMode;
using fb::TransactionAccess;
using fb::TransactionIsolation;
using fb::TransactionOptions;
using fb::TransactionWait;

namespace {

QByteArray bytes(std::initializer_list<int> tags)
{
    QByteArray b;
    for (int t : tags)
        b.append(char(t));
    return b;
}

struct BufferCase
{
    const char* name;
    TransactionOptions options;
    QByteArray expected;
};

// Every choice reaches the server as its own tag. The first row is the tool's own transaction:
// the same bytes, in the same order, as the words "write", "isc_tpb_nowait", "rec_version",
// "read_committed" gave before the choices replaced them.
TEST(TransactionOptions, BufferHoldsTheChosenTags)
{
    const BufferCase cases[] = {
        {"ToolsOwn", {},
         bytes({isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_rec_version, isc_tpb_read_committed})},
        {"Snapshot", {.isolation = TransactionIsolation::Concurrency, .wait = TransactionWait::Wait},
         bytes({isc_tpb_version3, isc_tpb_write, isc_tpb_wait, isc_tpb_concurrency})},
        {"ReadOnlyConsistency",
         {.access = TransactionAccess::Read, .isolation = TransactionIsolation::Consistency},
         bytes({isc_tpb_version3, isc_tpb_read, isc_tpb_nowait, isc_tpb_consistency})},
        {"NoRecordVersion", {.readCommitted = ReadCommittedMode::NoRecordVersion},
         bytes({isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_no_rec_version, isc_tpb_read_committed})},
        {"ModeIgnoredOutsideReadCommitted",
         {.isolation = TransactionIsolation::Concurrency, .readCommitted = ReadCommittedMode::NoRecordVersion},
         bytes({isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_concurrency})},
    };
    for (const BufferCase& c : cases)
        EXPECT_EQ(c.options.buffer().toHex(' ').toStdString(), c.expected.toHex(' ').toStdString()) << c.name;
}

} // namespace
