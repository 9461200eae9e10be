/*
 * Tests three transaction-step helpers against a live host database. Each test drives them through
 * `run()`, which hands a step a piece of work that inserts row 1, opens a read and can then insert
 * row 1 again to force a primary key violation. `StepResult` records whether the work ran, what
 * the guarded step returned and any `FbError` that escaped. Afterwards the tests check that the
 * transaction has ended, and use the row count to tell a commit (1 row) from a roll-back (0 rows).
 * The `FailedStart` suite gives the transaction a parameter buffer the server refuses, so each
 * step fails before its work.
 */
#include "Credentials.h"
#include "HostDb.h"
#include "data/TransactionSteps.h"
#include "fb/FbDatabase.h"
#include "fb/FbError.h"
#include "fb/FbStatement.h"
#include "fb/FbTransaction.h"

#include <firebird/Interface.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

using testsupport::HostDb;

namespace {

// Selects which step helper `run()` calls, and is the parameter of the `FailedStart` suite.
enum class Form { Read, GuardedWrite, PassingWrite };

// Gives the names used both in gtest's printouts and as the suffixes of the parameterised test
// names.
std::string nameOf(Form form)
{
    switch (form) {
    case Form::Read:
        return "ReadStep";
    case Form::GuardedWrite:
        return "GuardedWriteStep";
    case Form::PassingWrite:
        // `PassingWrite` leaves the switch so that the final return covers it and every path
        // returns a value.
        break;
    }
    return "PassingWriteStep";
}

// gtest finds this through argument-dependent lookup and uses it to print a `Form` parameter in
// failure messages.
void PrintTo(Form form, std::ostream* os)
{
    *os << nameOf(form);
}

// What a step left behind.
struct StepResult
{
    // Set first thing inside the work, so a test can tell whether the step ever called it.
    bool workRan = false;
    // Filled only for `GuardedWrite`, and only when that step returns instead of throwing.
    std::optional<bool> guardedResult;
    // A copy of the error that left the step, kept so its code can be checked after `run()`
    // returns.
    std::optional<fb::FbError> passedOn;
};

// A connection with the host installation's transaction, and a table the work writes into,
// so that a commit and a roll-back leave different traces.
class TransactionStep : public testing::Test
{
protected:
    void SetUp() override
    {
        // The table is created over the host's own connection before the tested connection opens.
        host.exec(QStringLiteral("create table schritt (id integer not null primary key)"));
        testsupport::openWithTestLogin(db, host.connectionString(), {QStringLiteral("sql_role_name=")});
    }

    // Writes row 1, then reads; `fail` makes the second write collide with the first, a real
    // error of the server.
    StepResult run(Form form, bool fail)
    {
        StepResult r;
        auto work = [&] {
            r.workRan = true;
            insert.ParamByName(QStringLiteral("id")).setAsInteger(1);
            insert.ExecQuery();
            read.Open();
            // The second insert reuses id 1 after a row was written and the read opened, so the
            // server itself raises a primary key violation.
            if (fail)
                insert.ExecQuery();
        };
        // Only `FbError` is caught; any other exception escapes and fails the test.
        try {
            switch (form) {
            case Form::Read:
                data::ReadStep(tr, {&read}, work);
                break;
            case Form::GuardedWrite:
                // This step reports failure through its return value and `lastError` instead of
                // throwing.
                r.guardedResult = data::GuardedWriteStep(tr, work, &lastError);
                break;
            case Form::PassingWrite:
                data::PassingWriteStep(tr, work);
                break;
            }
        } catch (const fb::FbError& e) {
            r.passedOn = e;
        }
        return r;
    }

    // Counts over the host's connection rather than `tr`, so it shows only what the step left
    // committed.
    int rowsKept() { return host.scalar(QStringLiteral("select count(*) from schritt")).toInt(); }

    HostDb host;
    fb::FbDatabase db;
    // Takes the address of `db`, and the queries below take both, so these members must stay in
    // this declaration order.
    fb::FbTransaction tr{&db};
    fb::FbQuery insert{&db, &tr, QStringLiteral("insert into schritt (id) values (:id)")};
    fb::FbDataSet read{&db, &tr, QStringLiteral("select id from schritt")};
    data::TDbFailure lastError;
};

// Firebird's code for a primary key violation.
constexpr std::intptr_t UniqueKeyViolation = 335544665;

TEST_F(TransactionStep, ReadStepCommitsAlsoAfterAFailedRead)
{
    const StepResult ok = run(Form::Read, false);
    EXPECT_FALSE(ok.passedOn.has_value());
    EXPECT_FALSE(tr.Active());
    EXPECT_FALSE(read.Active());
    EXPECT_EQ(rowsKept(), 1);

    // Empties the table between the two runs, so the second count reflects that run alone.
    host.exec(QStringLiteral("delete from schritt"));
    const StepResult failed = run(Form::Read, true);
    ASSERT_TRUE(failed.passedOn.has_value()) << "the error must reach the enclosing operation";
    EXPECT_TRUE(failed.passedOn->hasCode(UniqueKeyViolation)) << failed.passedOn->what();
    EXPECT_FALSE(tr.Active());
    EXPECT_FALSE(read.Active()) << "closed before the commit";
    EXPECT_EQ(rowsKept(), 1) << "committed, not rolled back";
}

TEST_F(TransactionStep, GuardedWriteStepRollsBackAndReportsFailure)
{
    const StepResult ok = run(Form::GuardedWrite, false);
    EXPECT_EQ(ok.guardedResult, true);
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(rowsKept(), 1);

    host.exec(QStringLiteral("delete from schritt"));
    const StepResult failed = run(Form::GuardedWrite, true);
    EXPECT_EQ(failed.guardedResult, false);
    EXPECT_FALSE(failed.passedOn.has_value()) << "the error is consumed";
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(rowsKept(), 0) << "the row written before the error is gone";
    EXPECT_FALSE(lastError.message.isEmpty());
}

TEST_F(TransactionStep, PassingWriteStepRollsBackAndPassesTheErrorOn)
{
    const StepResult ok = run(Form::PassingWrite, false);
    EXPECT_FALSE(ok.passedOn.has_value());
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(rowsKept(), 1);

    host.exec(QStringLiteral("delete from schritt"));
    const StepResult failed = run(Form::PassingWrite, true);
    ASSERT_TRUE(failed.passedOn.has_value());
    EXPECT_TRUE(failed.passedOn->hasCode(UniqueKeyViolation)) << failed.passedOn->what();
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(rowsKept(), 0);
}

// A transaction that is already running is used as it is, and ended by the step.
TEST_F(TransactionStep, AnActiveTransactionIsTakenOverAndEnded)
{
    // A transaction already started before the step runs; the step must use it and still end it.
    tr.StartTransaction();
    const StepResult r = run(Form::PassingWrite, false);
    EXPECT_TRUE(r.workRan);
    EXPECT_FALSE(r.passedOn.has_value());
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(rowsKept(), 1);
}

// Combines the fixture with a `Form` parameter, so one test body runs against every step.
class FailedStart : public TransactionStep, public testing::WithParamInterface<Form>
{
};

// The start lies before the protected part: even the guarded step lets the error through,
// and the work never runs.
TEST_P(FailedStart, PassesOnAtOnce)
{
    // The server refuses a transaction that asks for two isolation levels at once.
    const char twoLevels[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_concurrency};
    // Replaces the transaction parameter buffer, so starting the transaction fails on the server.
    tr.setBuffer(QByteArray(twoLevels, sizeof twoLevels));
    const StepResult r = run(GetParam(), false);
    EXPECT_FALSE(r.workRan);
    // An empty value shows the error left `GuardedWriteStep` before it could return `false`.
    EXPECT_FALSE(r.guardedResult.has_value()) << "a failed start is not a failed write";
    ASSERT_TRUE(r.passedOn.has_value());
    EXPECT_NE(r.passedOn->errorCode(), 0) << "the server's own error: " << r.passedOn->what();
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(rowsKept(), 0);
}

// Runs once per form, with the test names taken from `nameOf`.
INSTANTIATE_TEST_SUITE_P(AllForms, FailedStart,
                         testing::Values(Form::Read, Form::GuardedWrite, Form::PassingWrite),
                         [](const auto& info) { return nameOf(info.param); });

} // namespace
