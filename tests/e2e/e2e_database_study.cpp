// A study database as jobs and readers share it: every variant of a run in
// a row of its own, also where records repeat a position; a reader holding
// its lock for longer than SQLite's busy wait delays a writing run and
// nothing else; a results table past SQLite's column limit refused before
// the database changes; results tables that reference Analysis, so that
// the README's delete recipe holds with foreign keys enforced; and the
// database messages that name the real cause on lines of their own.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "ResultsDatabase.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"

using namespace testing_support ;

namespace {
	typedef std::vector< std::string > Row ;
	typedef std::vector< Row > Rows ;

	// Six samples, half of them cases.
	std::string const samples =
		"ID_1 ID_2 missing status\n"
		"0 0 0 B\n"
		"s1 s1 0 0\n"
		"s2 s2 0 1\n"
		"s3 s3 0 0\n"
		"s4 s4 0 1\n"
		"s5 s5 0 0\n"
		"s6 s6 0 1\n" ;

	std::string gen_of( std::vector< VariantId > const& variants ) {
		std::string result ;
		for( std::size_t i = 0; i < variants.size(); ++i ) {
			// Genotypes that differ from variant to variant, so that each
			// row's counts show whose they are.
			std::vector< int > calls( 6 ) ;
			for( std::size_t s = 0; s < calls.size(); ++s ) {
				calls[s] = int( ( i * 7 + s * ( i % 3 + 1 ) ) % 3 ) ;
			}
			result += gen_line( variants[i], call_probabilities( calls ) ) ;
		}
		return result ;
	}

	std::vector< VariantId > many_variants( int count ) {
		std::vector< VariantId > result ;
		for( int i = 0; i < count; ++i ) {
			result.push_back( { "SNP" + std::to_string( i ), "rs" + std::to_string( i ), "01", uint32_t( 1000 + i ) } ) ;
		}
		return result ;
	}

	// Statements run through a writable connection of this process.
	void execute( std::string const& filename, std::string const& sql ) {
		sqlite3* db = nullptr ;
		if( sqlite3_open_v2( filename.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr ) != SQLITE_OK ) {
			sqlite3_close( db ) ;
			throw std::runtime_error( "cannot open " + filename ) ;
		}
		char* message = nullptr ;
		int const code = sqlite3_exec( db, sql.c_str(), nullptr, nullptr, &message ) ;
		std::string const text = message ? message : "" ;
		sqlite3_free( message ) ;
		sqlite3_close( db ) ;
		if( code != SQLITE_OK ) {
			throw std::runtime_error( "\"" + sql + "\" failed: " + text ) ;
		}
	}

	// A reader in this process (so another process than the program's) that
	// holds the database's shared lock from construction to release(), as a
	// long query in sqlite3 holds it.
	class ReadLock {
	public:
		explicit ReadLock( std::string const& filename ) {
			if( sqlite3_open_v2( filename.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr ) != SQLITE_OK ) {
				throw std::runtime_error( "cannot open " + filename ) ;
			}
			// Waits out a writer that is committing at this moment.
			sqlite3_busy_timeout( m_db, 10000 ) ;
			if( sqlite3_exec( m_db, "BEGIN ; SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr ) != SQLITE_OK ) {
				throw std::runtime_error( std::string( "cannot take the read lock: " ) + sqlite3_errmsg( m_db ) ) ;
			}
		}
		~ReadLock() { release() ; }

		// The first column of the query's first row, read under the lock.
		std::string read( std::string const& sql ) const {
			sqlite3_stmt* statement = nullptr ;
			std::string result = "NULL" ;
			if( sqlite3_prepare_v2( m_db, sql.c_str(), -1, &statement, nullptr ) == SQLITE_OK && sqlite3_step( statement ) == SQLITE_ROW ) {
				unsigned char const* text = sqlite3_column_text( statement, 0 ) ;
				result = text ? reinterpret_cast< char const* >( text ) : "NULL" ;
			}
			sqlite3_finalize( statement ) ;
			return result ;
		}

		void release() {
			if( m_db ) {
				sqlite3_exec( m_db, "COMMIT", nullptr, nullptr, nullptr ) ;
				sqlite3_close( m_db ) ;
				m_db = nullptr ;
			}
		}
	private:
		sqlite3* m_db = nullptr ;
	} ;

	// Longer than SQLite's busy wait (5.2 s) by a margin.
	std::chrono::seconds const reader_hold( 8 ) ;

	std::string const waiting_to_save = "Waiting to save this run's rows in the database" ;

	struct StudyDatabase: public ::testing::Test {
		TempDir dir ;
		std::string const db = dir.path( "study.sqlite" ) ;

		StudyDatabase() {
			dir.write( "s.sample", samples ) ;
		}

		Result run( std::vector< std::string > const& arguments ) {
			return run_taliven( dir, arguments ) ;
		}
	} ;
}

// Records that repeat a position and alleles (duplicated records of an
// imputed panel) each keep a variant row of their own, also under newml,
// which writes no index column; a rerun of the same files finds the same
// variant rows; a variant another run names otherwise gets a row of its own
// name, and the further identifiers are recorded as before.
TEST_F( StudyDatabase, EveryVariantOfARunHasARowOfItsOwn ) {
	std::vector< VariantId > const variants = {
		{ "SNP1", "rsA", "01", 1000 },
		{ "SNP2", "rsB", "01", 1000 },
		// A record repeated whole.
		{ "SNP2", "rsB", "01", 1000 },
		{ "SNP4", "rs4", "01", 2000 }
	} ;
	dir.write( "g.gen", gen_of( variants ) ) ;
	std::vector< std::string > const options = { "-data", "g.gen", "s.sample", "-pheno", "status", "-method", "newml", "-frequentist", "1" } ;
	auto with = [&options]( std::vector< std::string > const& more ) {
		std::vector< std::string > result = options ;
		result.insert( result.end(), more.begin(), more.end() ) ;
		return result ;
	} ;
	Result const file = run( with( { "-o", "r.csv" } ) ) ;
	ASSERT_EQ( file.status, 0 ) << file.out ;
	CsvTable const expected = read_csv_table( read_file( dir.path( "r.csv" ) ) ) ;
	ASSERT_EQ( expected.rows.size(), variants.size() ) ;

	Result const first = run( with( { "-odb", "study.sqlite", "-table_name", "Study", "-analysis_name", "first" } ) ) ;
	ASSERT_EQ( first.status, 0 ) << first.out << first.err ;
	Rows const rows = query( db, "SELECT S.variant_id, S.rsid, S.all_AA, S.all_AB, S.all_BB FROM StudyView S ORDER BY S.rowid" ) ;
	ASSERT_EQ( rows.size(), variants.size() ) ;
	std::vector< std::string > ids ;
	for( std::size_t i = 0; i < rows.size(); ++i ) {
		SCOPED_TRACE( i ) ;
		EXPECT_EQ( rows[i][1], expected.rows[i].at( "rsid" ) ) ;
		for( std::size_t k = 2; k < 5; ++k ) {
			char const* const column[] = { "", "", "all_AA", "all_AB", "all_BB" } ;
			EXPECT_DOUBLE_EQ( std::stod( rows[i][k] ), std::stod( expected.rows[i].at( column[k] ) ) ) << column[k] ;
		}
		for( std::string const& id: ids ) {
			EXPECT_NE( rows[i][0], id ) ;
		}
		ids.push_back( rows[i][0] ) ;
	}
	EXPECT_EQ(
		query( db, "SELECT rsid, alternate_identifier FROM VariantView ORDER BY id" ),
		Rows( { { "rsA", "SNP1" }, { "rsB", "SNP2" }, { "rsB", "SNP2" }, { "rs4", "SNP4" } } )
	) ;

	// The same files again: the same variant rows, in the same order.
	Result const again = run( with( { "-odb", "study.sqlite", "-table_name", "Study", "-analysis_name", "again" } ) ) ;
	ASSERT_EQ( again.status, 0 ) << again.out << again.err ;
	EXPECT_EQ( count_rows( db, "Variant" ), 4 ) ;
	EXPECT_EQ( count_rows( db, "VariantIdentifier" ), 4 ) ;
	Rows rerun_ids ;
	for( std::string const& id: ids ) {
		rerun_ids.push_back( { id } ) ;
	}
	EXPECT_EQ( query( db, "SELECT variant_id FROM Study WHERE analysis_id = 2 ORDER BY rowid" ), rerun_ids ) ;

	// A file that names the last variant otherwise: a row of that name.
	std::vector< VariantId > renamed = variants ;
	renamed[3].rsid = "rs4x" ;
	dir.write( "g.gen", gen_of( renamed ) ) ;
	Result const other = run( with( { "-odb", "study.sqlite", "-table_name", "Study", "-analysis_name", "other" } ) ) ;
	ASSERT_EQ( other.status, 0 ) << other.out << other.err ;
	EXPECT_EQ( count_rows( db, "Variant" ), 5 ) ;
	EXPECT_EQ(
		query( db, "SELECT rsid FROM StudyView WHERE analysis = 'other' ORDER BY rowid" ),
		Rows( { { "rsA" }, { "rsB" }, { "rsB" }, { "rs4x" } } )
	) ;
}

// A reader that holds the database while a run commits a block, or when a
// run starts, delays the run and nothing else: every row, the analysis
// "success", and a line on the screen while the run waits.
TEST_F( StudyDatabase, AReaderHoldingTheDatabaseOnlyDelaysARun ) {
	int const number_of_variants = 20000 ;
	dir.write( "g.gen", gen_of( many_variants( number_of_variants ) ) ) ;
	std::vector< std::string > const options = { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "study.sqlite", "-table_name", "Study" } ;
	auto with_name = [&options]( std::string const& name ) {
		std::vector< std::string > result = options ;
		result.insert( result.end(), { "-analysis_name", name } ) ;
		return result ;
	} ;

	// Mid-run: the lock is taken once the first block is stored.
	{
		Result result ;
		std::thread job( [&]() { result = run( with_name( "mid-run" ) ) ; } ) ;
		std::string status_under_lock, rows_under_lock ;
		{
			std::unique_ptr< ReadLock > lock ;
			for( int i = 0; i < 3000 && !lock; ++i ) {
				std::this_thread::sleep_for( std::chrono::milliseconds( 5 ) ) ;
				struct stat info ;
				if( ::stat( db.c_str(), &info ) == 0 ) {
					std::unique_ptr< ReadLock > candidate( new ReadLock( db ) ) ;
					if( candidate->read( "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Study'" ) == "1" ) {
						lock = std::move( candidate ) ;
					}
				}
			}
			ASSERT_TRUE( lock ) ;
			status_under_lock = lock->read( "SELECT status FROM AnalysisStatus WHERE analysis_id = 1" ) ;
			rows_under_lock = lock->read( "SELECT COUNT(*) FROM Study" ) ;
			std::this_thread::sleep_for( reader_hold ) ;
		}
		job.join() ;
		// The run was still writing when the reader took its lock.
		EXPECT_EQ( status_under_lock, "incomplete" ) ;
		EXPECT_LT( std::stoi( rows_under_lock ), number_of_variants ) ;
		EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
		EXPECT_NE( result.err.find( waiting_to_save ), std::string::npos ) << result.err ;
		EXPECT_EQ( count_rows( db, "Study WHERE analysis_id = 1" ), number_of_variants ) ;
	}

	// At start-up: the lock is held before the run begins.
	{
		Result result ;
		std::chrono::steady_clock::time_point const start = std::chrono::steady_clock::now() ;
		{
			ReadLock lock( db ) ;
			std::thread job( [&]() { result = run( with_name( "start-up" ) ) ; } ) ;
			std::this_thread::sleep_for( reader_hold ) ;
			lock.release() ;
			job.join() ;
		}
		EXPECT_GE( std::chrono::steady_clock::now() - start, reader_hold ) ;
		EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
		EXPECT_NE( result.err.find( waiting_to_save ), std::string::npos ) << result.err ;
		EXPECT_EQ( count_rows( db, "Study WHERE analysis_id = 2" ), number_of_variants ) ;
	}
	EXPECT_EQ(
		query( db, "SELECT analysis_id, analysis, status FROM AnalysisStatusView ORDER BY analysis_id" ),
		Rows( { { "1", "mid-run", "success" }, { "2", "start-up", "success" } } )
	) ;
}

// A results table past SQLite's column limit (a -stratify_on column of 40
// levels under newml) is refused before the database changes, saying how
// many columns it needs, the limit and that -o has none; -o runs it.
TEST_F( StudyDatabase, ATablePastTheColumnLimitIsRefusedBeforeTheDatabaseChanges ) {
	// The levels' names are short: the log prints the design of the fit, a
	// column per stratum and per level but the first, on one line.
	std::vector< std::pair< std::string, std::string > > people ;
	for( int i = 0; i < 160; ++i ) {
		people.push_back( { "p" + std::to_string( i ), std::to_string( i % 2 ) + " s" + std::to_string( i / 4 ) } ) ;
	}
	dir.write( "strata.sample", sample_file( "status site", "B D", people ) ) ;
	std::string gen ;
	for( int v = 0; v < 2; ++v ) {
		std::vector< int > calls ;
		for( int i = 0; i < 160; ++i ) {
			calls.push_back( ( i * ( v + 1 ) + i / 3 ) % 3 ) ;
		}
		gen += gen_line( { "SNP" + std::to_string( v ), "rs" + std::to_string( v ), "01", uint32_t( 1000 + v ) }, call_probabilities( calls ) ) ;
	}
	dir.write( "strata.gen", gen ) ;
	std::vector< std::string > const options = {
		"-data", "strata.gen", "strata.sample", "-pheno", "status", "-method", "newml", "-frequentist", "1", "-stratify_on", "site"
	} ;
	auto with = [&options]( std::vector< std::string > const& more ) {
		std::vector< std::string > result = options ;
		result.insert( result.end(), more.begin(), more.end() ) ;
		return result ;
	} ;
	Result const file = run( with( { "-o", "r.csv" } ) ) ;
	ASSERT_EQ( file.status, 0 ) << file.out ;
	std::size_t results = 0 ;
	for( std::string const& column: read_csv_table( read_file( dir.path( "r.csv" ) ) ).columns ) {
		bool const of_the_variant = column == "alternate_ids" || column == "rsid" || column == "chromosome"
			|| column == "position" || column == "alleleA" || column == "alleleB" ;
		results += of_the_variant ? 0 : 1 ;
	}
	ASSERT_GT( results, 2000u ) ;

	// A study database that holds an earlier run.
	dir.write( "g.gen", gen_of( many_variants( 3 ) ) ) ;
	Result const earlier = run( { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "study.sqlite" } ) ;
	ASSERT_EQ( earlier.status, 0 ) << earlier.out ;
	Rows const before = query( db, "SELECT type, name, sql FROM sqlite_master ORDER BY name" ) ;
	std::vector< std::string > const tables = { "Analysis", "AnalysisStatus", "AnalysisProperty", "Variable", "Variant" } ;
	std::map< std::string, Rows > contents ;
	for( std::string const& table: tables ) {
		contents[ table ] = query( db, "SELECT * FROM " + table + " ORDER BY rowid" ) ;
	}

	Result const refused = run( with( { "-odb", "study.sqlite" } ) ) ;
	EXPECT_NE( refused.status, 0 ) ;
	std::string const needed = "need a table of " + std::to_string( results + 4 ) + " columns (" + std::to_string( results )
		+ " results and 4 for the variant) and a view of " + std::to_string( results + 8 ) ;
	EXPECT_NE( refused.out.find( needed ), std::string::npos ) << refused.out ;
	EXPECT_NE( refused.out.find( "more than the 2000 columns SQLite allows in a table or a view" ), std::string::npos ) << refused.out ;
	EXPECT_NE( refused.out.find( "A results file (-o) has no limit on its columns" ), std::string::npos ) << refused.out ;
	EXPECT_EQ( refused.out.find( "CREATE TABLE" ), std::string::npos ) ;
	for( std::string const& line: split( refused.out, '\n' ) ) {
		EXPECT_LT( line.size(), 1000u ) ;
	}
	EXPECT_EQ( query( db, "SELECT type, name, sql FROM sqlite_master ORDER BY name" ), before ) ;
	for( std::string const& table: tables ) {
		EXPECT_EQ( query( db, "SELECT * FROM " + table + " ORDER BY rowid" ), contents[ table ] ) << table ;
	}
}

// New results tables reference Analysis, so the README's recipe that
// removes a job's analysis runs with foreign keys enforced; tables an
// earlier version made are left as they are.
TEST_F( StudyDatabase, TheDeleteRecipeHoldsWithForeignKeysEnforced ) {
	dir.write( "g.gen", gen_of( many_variants( 5 ) ) ) ;
	for( std::string const name: { "study chr06", "study chr07" } ) {
		Result const job = run( { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "study.sqlite", "-table_name", "Study", "-analysis_name", name } ) ;
		ASSERT_EQ( job.status, 0 ) << job.out ;
	}
	std::string const schema = query( db, "SELECT sql FROM sqlite_master WHERE name = 'Study'" ).at( 0 ).at( 0 ) ;
	EXPECT_NE( schema.find( "analysis_id INT NOT NULL REFERENCES Analysis( id )" ), std::string::npos ) << schema ;
	EXPECT_EQ( schema.find( "Entity" ), std::string::npos ) << schema ;

	// The README's recipe, word for word, with foreign keys on.
	std::string const recipe =
		"PRAGMA foreign_keys = ON ;"
		"BEGIN;"
		"DELETE FROM Study WHERE analysis_id IN ( SELECT id FROM Analysis WHERE name = 'study chr07' );"
		"DELETE FROM AnalysisStatus WHERE analysis_id IN ( SELECT id FROM Analysis WHERE name = 'study chr07' );"
		"DELETE FROM AnalysisProperty WHERE analysis_id IN ( SELECT id FROM Analysis WHERE name = 'study chr07' );"
		"DELETE FROM Variable WHERE analysis_id IN ( SELECT id FROM Analysis WHERE name = 'study chr07' );"
		"DELETE FROM Analysis WHERE name = 'study chr07';"
		"COMMIT;" ;
	EXPECT_NO_THROW( execute( db, recipe ) ) ;
	EXPECT_EQ( query( db, "SELECT DISTINCT analysis FROM StudyView" ), Rows( { { "study chr06" } } ) ) ;
	EXPECT_EQ( count_rows( db, "Study" ), 5 ) ;
	EXPECT_EQ( count_rows( db, "Analysis" ), 1 ) ;
	// Enforced: the analysis of rows still present cannot go.
	EXPECT_THROW( execute( db, "PRAGMA foreign_keys = ON ; DELETE FROM Analysis" ), std::runtime_error ) ;

	// A table that an earlier version made keeps its reference; this run
	// adds its rows to it.
	std::string old_table = "CREATE TABLE Old ( analysis_id INT NOT NULL REFERENCES Entity( id ), variant_id INT NOT NULL REFERENCES Variant( id ), chromosome TEXT, position INTEGER" ;
	for( Row const& column: query( db, "SELECT name FROM pragma_table_info( 'Study' ) WHERE cid >= 4" ) ) {
		old_table += ", \"" + column.at( 0 ) + "\" NULL" ;
	}
	execute( db, old_table + " )" ) ;
	Result const old = run( { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "study.sqlite", "-table_name", "Old" } ) ;
	EXPECT_EQ( old.status, 0 ) << old.out ;
	EXPECT_EQ( count_rows( db, "Old" ), 5 ) ;
	EXPECT_EQ( query( db, "SELECT sql FROM sqlite_master WHERE name = 'Old'" ).at( 0 ).at( 0 ), old_table + " )" ) ;
}

// A file that is not a database, and a database whose folder takes no new
// file (its journal): each message on a line of its own, naming the cause
// and what to do.
TEST_F( StudyDatabase, DatabaseMessagesNameTheCauseOnLinesOfTheirOwn ) {
	dir.write( "g.gen", gen_of( many_variants( 3 ) ) ) ;
	dir.write( "notes.txt", std::string( 200, 'x' ) + "\n" ) ;
	Result const not_a_database = run_taliven( dir, { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "notes.txt" }, "", true ) ;
	EXPECT_NE( not_a_database.status, 0 ) ;
	EXPECT_NE(
		not_a_database.out.find( "tabulo::DBOutputter::DBOutputter(): unable to set PRAGMA synchronous=OFF, is another connection using this database?\n" ),
		std::string::npos
	) << not_a_database.out ;
	EXPECT_NE( not_a_database.out.find( "(file is not a database)" ), std::string::npos ) << not_a_database.out ;
	EXPECT_NE(
		not_a_database.out.find( "\n\"notes.txt\" is not an SQLite database (nor one that SQLite can read), so nothing can be stored in it; it is left as it is. "
			"Name a database written by this program, or a file that does not exist yet.\n" ),
		std::string::npos
	) << not_a_database.out ;
	EXPECT_EQ( read_file( dir.path( "notes.txt" ) ), std::string( 200, 'x' ) + "\n" ) ;

	// A database in a folder that is read-only. Permissions do not stop the
	// superuser, who runs the program as "nobody" for this (where setpriv is
	// there to do so).
	bool const as_nobody = ::geteuid() == 0 ;
	if( as_nobody && ::access( "/usr/bin/setpriv", X_OK ) != 0 ) {
		GTEST_SKIP() << "running as root without /usr/bin/setpriv: the read-only folder cannot be tried" ;
	}
	std::string const folder = dir.path( "locked" ) ;
	ASSERT_EQ( ::mkdir( folder.c_str(), 0777 ), 0 ) ;
	Result const made = run( { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "locked/study.sqlite" } ) ;
	ASSERT_EQ( made.status, 0 ) << made.out ;
	// The run's log goes to the folder above, which stays writable.
	ASSERT_EQ( ::chmod( dir.path( "" ).c_str(), 0777 ), 0 ) ;
	for( std::string const name: { "g.gen", "s.sample" } ) {
		ASSERT_EQ( ::chmod( dir.path( name ).c_str(), 0644 ), 0 ) ;
	}
	ASSERT_EQ( ::chmod( dir.path( "locked/study.sqlite" ).c_str(), 0666 ), 0 ) ;
	ASSERT_EQ( ::chmod( folder.c_str(), 0555 ), 0 ) ;
	std::vector< std::string > arguments = { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "locked/study.sqlite" } ;
	Result read_only_folder ;
	if( as_nobody ) {
		RunOptions options ;
		options.working_directory = dir.path( "" ) ;
		options.merge_standard_error = true ;
		arguments.insert( arguments.begin(), { "--reuid=65534", "--regid=65534", "--clear-groups", TALIVEN_EXECUTABLE } ) ;
		read_only_folder = run_program( "/usr/bin/setpriv", arguments, options ) ;
	} else {
		read_only_folder = run_taliven( dir, arguments, "", true ) ;
	}
	::chmod( folder.c_str(), 0777 ) ;
	EXPECT_NE( read_only_folder.status, 0 ) ;
	EXPECT_NE( read_only_folder.out.find( "(attempt to write a readonly database)" ), std::string::npos ) << read_only_folder.out ;
	EXPECT_NE(
		read_only_folder.out.find( "\nThe folder \"locked\" must be writable: while SQLite writes to \"locked/study.sqlite\" it keeps a journal, "
			"\"locked/study.sqlite-journal\", in the same folder, and it cannot create one there. Make the folder writable, or use a database in a folder that is.\n" ),
		std::string::npos
	) << read_only_folder.out ;
	EXPECT_EQ( count_rows( dir.path( "locked/study.sqlite" ), "Analysis" ), 1 ) ;
}

// A -table_name naming a table that another program made (without the
// columns of every results table) is refused before the database changes:
// no schema of this program's, no analysis, nothing committed.
TEST_F( StudyDatabase, ATableOfAnotherProgramIsRefusedBeforeTheDatabaseChanges ) {
	dir.write( "g.gen", gen_of( many_variants( 5 ) ) ) ;
	{
		// Another program's database.
		sqlite3* theirs = nullptr ;
		ASSERT_EQ( sqlite3_open_v2( db.c_str(), &theirs, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr ), SQLITE_OK ) ;
		sqlite3_close( theirs ) ;
	}
	execute( db, "CREATE TABLE Study ( a, b ) ; INSERT INTO Study VALUES( 1, 2 )" ) ;
	Rows const before = query( db, "SELECT type, name, sql FROM sqlite_master ORDER BY name" ) ;
	std::uint32_t const changes = change_counter( db ) ;
	Result const refused = run( { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "study.sqlite", "-table_name", "Study" } ) ;
	EXPECT_EQ( refused.status, 255 ) ;
	EXPECT_NE( refused.out.find(
		"the database already holds a table \"Study\" without the column(s) \"analysis_id\", \"variant_id\", \"chromosome\", \"position\""
		" that every results table has: another program made it. Write this run's results to a table of their own (another -table_name)"
		" or to a new database file (another -odb)"
	), std::string::npos ) << refused.out ;
	EXPECT_EQ( query( db, "SELECT type, name, sql FROM sqlite_master ORDER BY name" ), before ) ;
	EXPECT_EQ( query( db, "SELECT * FROM Study" ), Rows( { { "1", "2" } } ) ) ;
	EXPECT_EQ( change_counter( db ), changes ) ;
}

// A job given a name under which the database holds a completed analysis is
// refused before it writes anything, naming the earlier analysis; the
// earlier rows stay, once each. Names of incomplete analyses, other names and
// default names (which hold the start time) go through.
TEST_F( StudyDatabase, ACompletedJobRunAgainUnderItsNameIsRefused ) {
	dir.write( "g.gen", gen_of( many_variants( 5 ) ) ) ;
	std::vector< std::string > const job = { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "study.sqlite", "-table_name", "Study" } ;
	auto with = [&job]( std::vector< std::string > const& more ) {
		std::vector< std::string > result = job ;
		result.insert( result.end(), more.begin(), more.end() ) ;
		return result ;
	} ;
	ASSERT_EQ( run( with( { "-analysis_name", "study chr07" } ) ).status, 0 ) ;
	std::uint32_t const changes = change_counter( db ) ;
	Rows const analyses = query( db, "SELECT * FROM AnalysisStatusView" ) ;
	Result const again = run( with( { "-analysis_name", "study chr07" } ) ) ;
	EXPECT_EQ( again.status, 255 ) ;
	EXPECT_NE( again.out.find(
		"An analysis with name \"study chr07\" already exists in the database \"study.sqlite\" and completed (analysis 1, started "
	), std::string::npos ) << again.out ;
	EXPECT_NE( again.out.find(
		"the name is taken by that completed analysis. Nothing was written. If this run is another job of the study (another chromosome"
		" or piece), give it an -analysis_name of its own, or an -analysis_description that tells it apart; only to replace that same"
		" job's results, remove the earlier analysis (the recipe in the README's \"Into one database\" section), then run this job again"
	), std::string::npos ) << again.out ;
	// No fault of the command line's form: no pointer to the usage.
	EXPECT_EQ( again.out.find( "for usage information" ), std::string::npos ) << again.out ;
	EXPECT_EQ( change_counter( db ), changes ) ;
	EXPECT_EQ( query( db, "SELECT * FROM AnalysisStatusView" ), analyses ) ;
	EXPECT_EQ( query( db, "SELECT count(*), count( DISTINCT variant_id ) FROM Study" ), Rows( { { "5", "5" } } ) ) ;

	// An incomplete analysis of the name (a job that stopped) does not stand
	// in the way: the export leaves it out.
	execute( db, "UPDATE AnalysisStatus SET status = 'incomplete', completed = NULL" ) ;
	EXPECT_EQ( run( with( { "-analysis_name", "study chr07" } ) ).status, 0 ) ;
	EXPECT_EQ( run( with( { "-analysis_name", "study chr08" } ) ).status, 0 ) ;
	EXPECT_EQ( run( job ).status, 0 ) ;
	EXPECT_EQ( run( job ).status, 0 ) ;
	// Jobs of one name whose descriptions tell the parts apart (as
	// scripts/split-example runs them) go through; a part again does not.
	EXPECT_EQ( run( with( { "-analysis_name", "study", "-analysis_description", "piece 1" } ) ).status, 0 ) ;
	EXPECT_EQ( run( with( { "-analysis_name", "study", "-analysis_description", "piece 2" } ) ).status, 0 ) ;
	Result const part_again = run( with( { "-analysis_name", "study", "-analysis_description", "piece 2" } ) ) ;
	EXPECT_EQ( part_again.status, 255 ) ;
	EXPECT_NE( part_again.out.find( "An analysis with name \"study\" and description \"piece 2\" already exists in the database \"study.sqlite\" and completed (analysis 7," ),
		std::string::npos ) << part_again.out ;
	EXPECT_EQ(
		query( db, "SELECT analysis_id, status FROM AnalysisStatus ORDER BY analysis_id" ),
		Rows( { { "1", "incomplete" }, { "2", "success" }, { "3", "success" }, { "4", "success" }, { "5", "success" }, { "6", "success" }, { "7", "success" } } )
	) ;
}

// An empty -analysis_description is no description: a job given it is
// checked by its name alone, both ways round, and is stored as a job given
// none (so the removal recipe's "no description" finds it); a description
// proper still tells a part apart.
TEST_F( StudyDatabase, AnEmptyDescriptionIsNoDescription ) {
	dir.write( "g.gen", gen_of( many_variants( 5 ) ) ) ;
	std::vector< std::string > const job = {
		"-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "study.sqlite", "-table_name", "Study", "-analysis_name", "study"
	} ;
	std::vector< std::string > const none = {} ;
	std::vector< std::string > const empty = { "-analysis_description", "" } ;
	std::vector< std::string > const piece = { "-analysis_description", "piece 1" } ;
	struct Case {
		char const* what ;
		std::vector< std::string > first ;
		std::vector< std::string > then ;
		int status ;
	} ;
	std::vector< Case > const cases = {
		{ "no description, then an empty one", none, empty, 255 },
		{ "an empty description, then none", empty, none, 255 },
		{ "an empty description twice", empty, empty, 255 },
		{ "an empty description, then a described part", empty, piece, 0 },
	} ;
	for( Case const& c: cases ) {
		std::remove( db.c_str() ) ;
		std::vector< std::string > first = job ;
		first.insert( first.end(), c.first.begin(), c.first.end() ) ;
		Result const done = run( first ) ;
		ASSERT_EQ( done.status, 0 ) << c.what << "\n" << done.out ;
		std::vector< std::string > then = job ;
		then.insert( then.end(), c.then.begin(), c.then.end() ) ;
		Result const again = run( then ) ;
		EXPECT_EQ( again.status, c.status ) << c.what << "\n" << again.out ;
		if( c.status != 0 ) {
			EXPECT_NE( again.out.find( "An analysis with name \"study\" already exists in the database \"study.sqlite\" and completed (analysis 1," ),
				std::string::npos ) << c.what << "\n" << again.out ;
			EXPECT_EQ( count_rows( db, "Analysis" ), 1 ) << c.what ;
		}
		// Described as a job given none: by the default description, which
		// holds the start time.
		EXPECT_EQ(
			query( db, "SELECT count(*) FROM Analysis WHERE chunk = '' OR ( chunk NOT LIKE 'TALIVEN v% analysis, started %' AND chunk != 'piece 1' )" ),
			Rows( { { "0" } } )
		) << c.what ;
	}
}

// A database that can no longer grow (a full disk, made here by a copy of the
// program whose database file stops growing at a given size) ends the run
// with SQLite's words, then what was kept and what to do, without the usage
// hint: the rows of the blocks committed before, under an analysis left
// "incomplete", in a database that is still sound.
TEST_F( StudyDatabase, AFullDiskSaysWhatWasKeptAndWhatToDo ) {
	dir.write( "g.gen", gen_of( many_variants( 3000 ) ) ) ;
	std::vector< std::string > const job = {
		"-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "study.sqlite", "-table_name", "Study", "-analysis_name", "study chr07"
	} ;
	Result const whole = run( job ) ;
	ASSERT_EQ( whole.status, 0 ) << whole.out ;
	std::uint64_t const whole_size = read_file( db ).size() ;
	std::remove( db.c_str() ) ;

	auto run_on_a_full_disk = [this, &job]( std::uint64_t bytes ) {
		setenv( "TALIVEN_TEST_DATABASE_BYTES", std::to_string( bytes ).c_str(), 1 ) ;
		RunOptions options ;
		options.working_directory = dir.path( "" ) ;
		Result const result = run_program( TALIVEN_FULL_DISK_EXECUTABLE, job, options ) ;
		unsetenv( "TALIVEN_TEST_DATABASE_BYTES" ) ;
		return result ;
	} ;
	std::string const full = "SQLite error 13 (database or disk is full) running SQL \"COMMIT\"\n"
		"The disk holding \"study.sqlite\" is full (or the database reached the largest size allowed to it)." ;
	std::string const what_to_do = " and is recorded \"incomplete\" (the export of completed analyses leaves it out). Make room on the disk"
		" (or give -odb a database on a disk with room), remove the analysis (the recipe in the README's \"Into one database\" section)"
		" and run the job again.\n" ;

	// Full during the third of the three blocks, or the second.
	Result const late = run_on_a_full_disk( whole_size * 6 / 10 ) ;
	EXPECT_EQ( late.status, 255 ) ;
	std::int64_t const kept = count_rows( db, "Study" ) ;
	EXPECT_TRUE( kept == 1000 || kept == 2000 ) << kept ;
	EXPECT_NE( late.out.find( full + " This run's analysis \"study chr07\" (analysis 1) keeps the " + std::to_string( kept )
		+ " rows saved before, in the table \"Study\"," + what_to_do ), std::string::npos ) << late.out ;
	EXPECT_EQ( late.out.find( "for usage information" ), std::string::npos ) << late.out ;
	EXPECT_EQ( query( db, "SELECT status, completed FROM AnalysisStatus" ), Rows( { { "incomplete", "NULL" } } ) ) ;
	EXPECT_EQ( query( db, "PRAGMA integrity_check" ), Rows( { { "ok" } } ) ) ;
	EXPECT_EQ( query( db, "SELECT count( DISTINCT variant_id ), min( position ), max( position ) FROM Study" ),
		Rows( { { std::to_string( kept ), "1000", std::to_string( 999 + kept ) } } ) ) ;
	std::remove( db.c_str() ) ;

	// Full at the first block: no rows kept.
	Result const first_block = run_on_a_full_disk( 40000 ) ;
	EXPECT_EQ( first_block.status, 255 ) ;
	EXPECT_NE( first_block.out.find( full + " This run's analysis \"study chr07\" (analysis 1) keeps no rows (none was saved before)" + what_to_do ),
		std::string::npos ) << first_block.out ;
	EXPECT_EQ( query( db, "SELECT status FROM AnalysisStatus" ), Rows( { { "incomplete" } } ) ) ;
	std::remove( db.c_str() ) ;

	// Full at once: the run is not even recorded.
	Result const at_once = run_on_a_full_disk( 0 ) ;
	EXPECT_EQ( at_once.status, 255 ) ;
	EXPECT_NE( at_once.out.find( "SQLite error 13 (database or disk is full) running SQL \"COMMIT\"\nThe disk holding \"study.sqlite\" is full"
		" (or the database reached the largest size allowed to it), so the database could not record this run; nothing of it was stored."
		" Make room on the disk, or give -odb a database on a disk with room, and run the job again.\n" ), std::string::npos ) << at_once.out ;
	EXPECT_EQ( at_once.out.find( "for usage information" ), std::string::npos ) << at_once.out ;
}
