#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include "TempDir.hpp"
#include "db/Connection.hpp"
#include "db/Error.hpp"
#include "db/SQLite3Connection.hpp"

namespace {
	typedef std::chrono::steady_clock Clock ;

	// Stands in for sleeping: records each requested wait and returns at
	// once, so lock waits of seconds are observed in microseconds.
	struct SleepRecorder {
		std::vector< long > sleeps ;
		std::function< void() > on_sleep ;

		db::SQLite3Connection::SleepFunction function() {
			return [this]( std::chrono::milliseconds duration ) {
				sleeps.push_back( static_cast< long >( duration.count() ) ) ;
				if( on_sleep ) {
					on_sleep() ;
				}
			} ;
		}
	} ;

	// What the busy callback sleeps during one lock wait that never ends:
	// 1, 2, ..., 101 milliseconds.
	std::vector< long > one_busy_wait() {
		std::vector< long > result( 101 ) ;
		std::iota( result.begin(), result.end(), 1L ) ;
		return result ;
	}

	std::vector< long > concatenate( std::vector< std::vector< long > > const& pieces ) {
		std::vector< long > result ;
		for( auto const& piece: pieces ) {
			result.insert( result.end(), piece.begin(), piece.end() ) ;
		}
		return result ;
	}

	struct DbTransaction: public ::testing::Test {
		TempDir dir ;
		std::string const filename = dir.path( "results.sqlite" ) ;
		SleepRecorder recorder ;
		// The connection under test, and another one in the same file that
		// plays the other process holding the lock.
		db::SQLite3Connection connection{ filename, true, recorder.function() } ;
		db::Connection::UniquePtr other = db::Connection::create( filename ) ;

		void SetUp() override {
			connection.run_statement( "CREATE TABLE t ( x INTEGER )" ) ;
		}

		std::int64_t count_rows( db::Connection& on ) {
			db::SQLStatement::UniquePtr count = on.get_statement( "SELECT COUNT(*) FROM t" ) ;
			EXPECT_TRUE( count->step() ) ;
			return count->get_column_int64( 0 ) ;
		}
	} ;
}

TEST_F( DbTransaction, CommittedChangesAreSeenByOtherConnections ) {
	db::Transaction::UniquePtr transaction = connection.open_transaction( 1 ) ;
	ASSERT_TRUE( transaction ) ;
	connection.run_statement( "INSERT INTO t VALUES( 1 )" ) ;
	EXPECT_EQ( count_rows( *other ), 0 ) ;
	transaction->commit() ;
	EXPECT_EQ( count_rows( *other ), 1 ) ;
	testing::internal::CaptureStderr() ;
	transaction.reset() ;
	EXPECT_EQ( testing::internal::GetCapturedStderr(), "" ) ;
	EXPECT_TRUE( recorder.sleeps.empty() ) ;
}

TEST_F( DbTransaction, BusyCallbackSleepsOneToOneHundredAndOneMillisecondsThenGivesUp ) {
	other->run_statement( "BEGIN IMMEDIATE TRANSACTION" ) ;
	try {
		connection.run_statement( "INSERT INTO t VALUES( 1 )" ) ;
		FAIL() << "no error raised" ;
	} catch( db::StatementStepError const& e ) {
		EXPECT_EQ( e.get_error(), SQLITE_BUSY ) ;
	}
	EXPECT_EQ( recorder.sleeps, one_busy_wait() ) ;
	// 5151 milliseconds in all before a statement fails.
	EXPECT_EQ( std::accumulate( recorder.sleeps.begin(), recorder.sleeps.end(), 0L ), 5151 ) ;
}

TEST_F( DbTransaction, OpeningRetriesLimitTimesOneHundredThenGivesEmpty ) {
	other->run_statement( "BEGIN IMMEDIATE TRANSACTION" ) ;
	struct Case { double limit ; int attempts ; } const cases[] = { { 0.02, 2 }, { 0.05, 5 }, { 0.001, 1 } } ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.limit ) ;
		recorder.sleeps.clear() ;
		EXPECT_FALSE( connection.open_transaction( c.limit ) ) ;
		// Each attempt waits in the busy callback, then pauses 10 milliseconds.
		std::vector< long > attempt = one_busy_wait() ;
		attempt.push_back( 10 ) ;
		EXPECT_EQ( recorder.sleeps, concatenate( std::vector< std::vector< long > >( c.attempts, attempt ) ) ) ;
	}
}

TEST_F( DbTransaction, OpeningSucceedsAsSoonAsTheLockIsFree ) {
	other->run_statement( "BEGIN IMMEDIATE TRANSACTION" ) ;
	other->run_statement( "INSERT INTO t VALUES( 1 )" ) ;
	// The other process finishes during the pause after the first failed attempt.
	recorder.on_sleep = [this]() {
		if( recorder.sleeps.size() == one_busy_wait().size() + 1 ) {
			other->run_statement( "COMMIT" ) ;
		}
	} ;
	db::Transaction::UniquePtr transaction = connection.open_transaction( 7200 ) ;
	ASSERT_TRUE( transaction ) ;
	std::vector< long > expected = one_busy_wait() ;
	expected.push_back( 10 ) ;
	EXPECT_EQ( recorder.sleeps, expected ) ;
	connection.run_statement( "INSERT INTO t VALUES( 2 )" ) ;
	transaction->commit() ;
	EXPECT_EQ( count_rows( *other ), 2 ) ;
}

TEST_F( DbTransaction, NonWaitingOpenGivesEmptyAtOnce ) {
	// With the real sleep: nothing may be waited for.
	db::Connection::UniquePtr waiting = db::Connection::create( filename ) ;
	for( bool locked: { false, true } ) {
		SCOPED_TRACE( locked ) ;
		if( locked ) {
			other->run_statement( "BEGIN IMMEDIATE TRANSACTION" ) ;
		}
		Clock::time_point const start = Clock::now() ;
		EXPECT_FALSE( waiting->open_transaction( 0 ) ) ;
		EXPECT_LT( Clock::now() - start, std::chrono::milliseconds( 50 ) ) ;
	}
	other->run_statement( "COMMIT" ) ;
	// Nothing was begun: the lock is still free for others.
	EXPECT_TRUE( other->open_transaction( 0.01 ) ) ;
}

TEST_F( DbTransaction, RealWaitEndsWhenAnotherProcessReleasesTheLock ) {
	// The default sleep, against a lock held for about 30 milliseconds by a
	// connection on another thread (as another process would hold it).
	db::Connection::UniquePtr waiting = db::Connection::create( filename ) ;
	std::promise< void > locked ;
	std::thread holder( [this, &locked]() {
		db::Connection::UniquePtr holding = db::Connection::create( filename ) ;
		holding->run_statement( "BEGIN IMMEDIATE TRANSACTION" ) ;
		holding->run_statement( "INSERT INTO t VALUES( 1 )" ) ;
		locked.set_value() ;
		std::this_thread::sleep_for( std::chrono::milliseconds( 30 ) ) ;
		holding->run_statement( "COMMIT" ) ;
	} ) ;
	locked.get_future().wait() ;
	Clock::time_point const start = Clock::now() ;
	db::Transaction::UniquePtr transaction ;
	EXPECT_NO_THROW( transaction = waiting->open_transaction( 1 ) ) ;
	Clock::duration const waited = Clock::now() - start ;
	holder.join() ;
	ASSERT_TRUE( transaction ) ;
	EXPECT_GE( waited, std::chrono::milliseconds( 20 ) ) ;
	EXPECT_LT( waited, std::chrono::seconds( 3 ) ) ;
	transaction->commit() ;
	EXPECT_EQ( count_rows( *waiting ), 1 ) ;
}

TEST_F( DbTransaction, FailuresOtherThanALockAreNotRetried ) {
	db::Transaction::UniquePtr transaction = connection.open_transaction( 7200 ) ;
	ASSERT_TRUE( transaction ) ;
	// A transaction inside a transaction can never begin; retrying would hang.
	try {
		connection.open_transaction( 7200 ) ;
		FAIL() << "no error raised" ;
	} catch( db::StatementStepError const& e ) {
		EXPECT_EQ( e.get_error(), SQLITE_ERROR ) ;
	}
	EXPECT_TRUE( recorder.sleeps.empty() ) ;
	transaction->commit() ;
}

TEST_F( DbTransaction, UnwindingCommitsWhatWasDone ) {
	testing::internal::CaptureStderr() ;
	try {
		db::Transaction::UniquePtr transaction = connection.open_transaction( 1 ) ;
		connection.run_statement( "INSERT INTO t VALUES( 1 )" ) ;
		connection.run_statement( "INSERT INTO nowhere VALUES( 2 )" ) ;
	} catch( db::StatementPreparationError const& ) {
	}
	EXPECT_EQ( testing::internal::GetCapturedStderr(), "" ) ;
	EXPECT_EQ( count_rows( *other ), 1 ) ;
	// The connection is out of the transaction and can begin another.
	EXPECT_TRUE( connection.open_transaction( 1 ) ) ;
}

namespace {
	// Holds a read lock on the file, which keeps any commit from finishing.
	struct Reader {
		db::SQLStatement::UniquePtr select ;
		explicit Reader( db::Connection& on ): select( on.get_statement( "SELECT x FROM t" ) ) {
			select->step() ;
		}
	} ;
}

TEST_F( DbTransaction, FailedCommitIsReportedAndRolledBack ) {
	connection.run_statement( "INSERT INTO t VALUES( 0 )" ) ;
	{
		// A limit of one attempt: the commit gives up after one busy wait.
		db::Transaction::UniquePtr transaction = connection.open_transaction( 0.01 ) ;
		connection.run_statement( "INSERT INTO t VALUES( 1 )" ) ;
		Reader reader( *other ) ;
		recorder.sleeps.clear() ;
		try {
			transaction->commit() ;
			FAIL() << "no error raised" ;
		} catch( db::StatementStepError const& e ) {
			EXPECT_EQ( e.get_error(), SQLITE_BUSY ) ;
		}
		EXPECT_EQ( recorder.sleeps, one_busy_wait() ) ;
		reader.select.reset() ;
		// The caller has the error already: the rollback is silent.
		testing::internal::CaptureStderr() ;
		transaction.reset() ;
		EXPECT_EQ( testing::internal::GetCapturedStderr(), "" ) ;
	}
	EXPECT_EQ( count_rows( *other ), 1 ) ;
	EXPECT_TRUE( connection.open_transaction( 1 ) ) ;
}

TEST_F( DbTransaction, DestructorNeverThrows ) {
	connection.run_statement( "INSERT INTO t VALUES( 0 )" ) ;
	{
		// The commit in the destructor fails: reported, rolled back, not thrown.
		Reader reader( *other ) ;
		db::Transaction::UniquePtr transaction = connection.open_transaction( 0.01 ) ;
		connection.run_statement( "INSERT INTO t VALUES( 1 )" ) ;
		testing::internal::CaptureStderr() ;
		EXPECT_NO_THROW( transaction.reset() ) ;
		std::string const message = testing::internal::GetCapturedStderr() ;
		EXPECT_EQ(
			message,
			"!! Error: could not commit a transaction: SQLite3Connection::step_statement(): database \""
			+ filename + "\": SQLite error 5 (database is locked) running SQL \"COMMIT\". Its changes are rolled back.\n"
		) ;
	}
	EXPECT_EQ( count_rows( *other ), 1 ) ;
	{
		// The transaction was ended behind the object's back.
		db::Transaction::UniquePtr transaction = connection.open_transaction( 1 ) ;
		connection.run_statement( "ROLLBACK" ) ;
		testing::internal::CaptureStderr() ;
		EXPECT_NO_THROW( transaction.reset() ) ;
		EXPECT_EQ(
			testing::internal::GetCapturedStderr(),
			"!! Error: a transaction on database \"" + filename + "\" was ended by an earlier error; its changes were not saved.\n"
		) ;
	}
	EXPECT_TRUE( connection.open_transaction( 1 ) ) ;
}

// A reader's lock keeps a commit from finishing: the commit is tried again,
// as the beginning of a transaction is, until the reader lets go (or the
// limit's attempts are spent); a wait says once what it waits for, both
// when the commit is explicit and when the destructor commits.
TEST_F( DbTransaction, CommitWaitsForReadersAndSaysSo ) {
	// A row for the reader to stop at, holding its lock.
	connection.run_statement( "INSERT INTO t VALUES( 0 )" ) ;
	for( bool const explicit_commit: { true, false } ) {
		SCOPED_TRACE( explicit_commit ? "commit()" : "destructor" ) ;
		std::unique_ptr< Reader > reader ;
		{
			db::Transaction::UniquePtr transaction = connection.open_transaction( 7200 ) ;
			connection.run_statement( "INSERT INTO t VALUES( 1 )" ) ;
			reader.reset( new Reader( *other ) ) ;
			recorder.sleeps.clear() ;
			// The reader finishes during the pause after the third failed attempt.
			recorder.on_sleep = [this, &reader]() {
				if( recorder.sleeps.size() == 3 * ( one_busy_wait().size() + 1 ) ) {
					reader.reset() ;
				}
			} ;
			testing::internal::CaptureStderr() ;
			if( explicit_commit ) {
				EXPECT_NO_THROW( transaction->commit() ) ;
			}
		}
		EXPECT_EQ(
			testing::internal::GetCapturedStderr(),
			"Waiting to save this run's rows in the database \"" + filename + "\": another connection holds its lock "
			"(a run writing to it, or a reader such as a query in sqlite3). The run goes on as soon as it is released.\n"
		) ;
		recorder.on_sleep = nullptr ;
		std::vector< long > attempt = one_busy_wait() ;
		attempt.push_back( 10 ) ;
		EXPECT_EQ( recorder.sleeps, concatenate( std::vector< std::vector< long > >( 3, attempt ) ) ) ;
	}
	EXPECT_EQ( count_rows( *other ), 3 ) ;
}

TEST_F( DbTransaction, OpeningSaysOnceWhatItWaitsFor ) {
	other->run_statement( "BEGIN IMMEDIATE TRANSACTION" ) ;
	struct Case { double limit ; char const* message ; } const cases[] = {
		// One attempt: nothing is waited for beyond SQLite's busy wait.
		{ 0.01, "" },
		{ 0.05,
			"Waiting to write to the database \"{}\": another connection holds its lock "
			"(a run writing to it, or a reader such as a query in sqlite3). The run goes on as soon as it is released.\n" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.limit ) ;
		testing::internal::CaptureStderr() ;
		EXPECT_FALSE( connection.open_transaction( c.limit ) ) ;
		std::string expected = c.message ;
		std::string::size_type const slot = expected.find( "{}" ) ;
		if( slot != std::string::npos ) {
			expected.replace( slot, 2, filename ) ;
		}
		EXPECT_EQ( testing::internal::GetCapturedStderr(), expected ) ;
	}
	other->run_statement( "COMMIT" ) ;
}
