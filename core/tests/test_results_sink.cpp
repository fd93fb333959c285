// Choosing and building the results sink from the output options.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "db/Connection.hpp"
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "ruzerev/Error.hpp"
#include "tabulo/FlatFileOutputter.hpp"
#include "tabulo/FlatTableDBOutputter.hpp"
#include "test_context_support.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

using context_testing::Settings ;

namespace {
	using testing_support::read_file ;

	// The names of the database's tables, in name order.
	std::vector< std::string > tables_of( std::string const& path ) {
		// The connection is declared before the statement, so on return the statement is destroyed
		// first, while its connection is still open.
		db::Connection::UniquePtr connection = db::Connection::create( path ) ;
		db::SQLStatement::UniquePtr statement = connection->get_statement(
			"SELECT name FROM sqlite_master WHERE type == 'table' ORDER BY name"
		) ;
		std::vector< std::string > result ;
		// Each successful step() stands on one row, whose only column is the name; a database
		// without tables gives an empty vector.
		while( statement->step() ) {
			result.push_back( statement->get_column_string( 0 ) ) ;
		}
		return result ;
	}

	// Compares whole names, case included, so "analysis1" would not pass for "Analysis1".
	bool has( std::vector< std::string > const& names, std::string const& name ) {
		for( auto const& n: names ) {
			if( n == name ) {
				return true ;
			}
		}
		return false ;
	}

	// Kept apart from ::testing::Test, which is abstract, so that a test can make a new one inside
	// a loop and give each case its own directory, settings and captured output.
	struct ResultsSink: public Settings {
		TempDir dir ;
		// Puts the input files ahead of the options under test, so { "-odb", path } is processed
		// as -data a.gen a.sample -odb path. An exception from processing or from building the
		// sink passes to the caller, which the refusal tests rely on.
		tabulo::Storage::UniquePtr sink_for( std::vector< std::string > arguments ) {
			arguments.insert( arguments.begin(), { "-data", "a.gen", "a.sample" } ) ;
			process( arguments ) ;
			return params().get_results_sink() ;
		}
	} ;
}


namespace {
	struct ResultsSinkChoice: public ::testing::Test, public ResultsSink {} ;
}

TEST_F( ResultsSinkChoice, DashOWritesAFlatFileOfTheOptionsGiven ) {
	std::string const path = dir.path( "out.csv" ) ;
	// -table_name without -odb is accepted and has no effect.
	auto sink = sink_for( { "-o", path, "-chunk", "7", "-table_name", "T" } ) ;
	ASSERT_TRUE( dynamic_cast< tabulo::FlatFileOutputter* >( sink.get() ) ) ;
	// No result is written before this. The file is read while the sink still exists, so the
	// header and the closing line must have reached it by the time finalise() returns.
	sink->finalise( 1 ) ;
	std::string const text = read_file( path ) ;
	EXPECT_NE( text.find( "-chunk 7 (user" ), std::string::npos ) << text ;
	// Options left at their defaults are not listed.
	EXPECT_EQ( text.find( "-filetype" ), std::string::npos ) << text ;
	EXPECT_NE( text.find( "alternate_ids,rsid,chromosome,position,alleleA,alleleB" ), std::string::npos ) << text ;
	EXPECT_NE( text.find( "# Completed successfully at " ), std::string::npos ) << text ;
}

TEST_F( ResultsSinkChoice, DashOdbWritesTheNamedTableOfADatabase ) {
	// With no -table_name the default name is expected.
	struct Case { std::vector< std::string > table_option ; std::string table ; } const cases[] = {
		{ { "-table_name", "My_results_2" }, "My_results_2" },
		{ {}, "Analysis1" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.table ) ;
		ResultsSink fixture ;
		std::string const path = fixture.dir.path( "out.sqlite" ) ;
		std::vector< std::string > arguments = { "-odb", path } ;
		arguments.insert( arguments.end(), c.table_option.begin(), c.table_option.end() ) ;
		auto sink = fixture.sink_for( arguments ) ;
		auto const* db_sink = dynamic_cast< tabulo::FlatTableDBOutputter* >( sink.get() ) ;
		ASSERT_TRUE( db_sink ) ;
		EXPECT_EQ( db_sink->get_table_name(), c.table ) ;
		sink->finalise( 1 ) ;
		// Destroys the sink before tables_of() opens the same path with a connection of its own;
		// db_sink dangles from here on.
		sink.reset() ;
		EXPECT_TRUE( has( tables_of( path ), c.table ) ) ;
	}
}

// An unusable table name is refused before the database is opened, so no
// database is left holding an analysis that never ran.
TEST_F( ResultsSinkChoice, AnUnusableTableNameIsRefusedBeforeTheDatabaseIsMade ) {
	for( std::string const name: { "my-table", "1abc", "" } ) {
		SCOPED_TRACE( name ) ;
		ResultsSink fixture ;
		std::string const path = fixture.dir.path( "out.sqlite" ) ;
		try {
			fixture.sink_for( { "-odb", path, "-table_name", name } ) ;
			FAIL() << "no error" ;
		}
		catch( ruvuzezezo::OptionValueInvalidException const& e ) {
			EXPECT_EQ( e.get_option(), "-table_name" ) ;
			EXPECT_EQ( e.get_values(), std::vector< std::string >( { name } ) ) ;
			// The reason is taken from the outputter's own function, so the two wordings cannot
			// drift apart; the fixed phrase looked for next keeps an empty reason from passing.
			EXPECT_EQ(
				e.get_message(),
				"The value \"" + name + "\" of -table_name cannot be used: " + tabulo::FlatTableDBOutputter::why_table_name_is_unusable( name )
			) ;
			EXPECT_NE( e.get_message().find( "a table name is made of letters" ), std::string::npos ) ;
		}
		// Checked while the fixture and its directory are still alive, so a missing file means
		// none was made, not that it was tidied away.
		EXPECT_FALSE( std::filesystem::exists( path ) ) ;
	}
}

TEST_F( ResultsSinkChoice, WithoutAnOutputOptionTheRunStops ) {
	try {
		sink_for( {} ) ;
		FAIL() << "no error" ;
	}
	catch( ruvuzezezo::OptionProcessingException const& e ) {
		// Neither option was given, so the error names both in one label and has no values to
		// show.
		EXPECT_EQ( e.get_option(), "-o/-odb" ) ;
		EXPECT_TRUE( e.get_values().empty() ) ;
		EXPECT_EQ( e.get_message(), "You must supply either -o or -odb." ) ;
	}
}

TEST_F( ResultsSinkChoice, NoClobberRefusesAnythingAtTheOutputPath ) {
	std::string const file = dir.write( "taken.txt", "keep me\n" ) ;
	std::string const directory = dir.path( "" ) ;
	// Whatever exists at the path is refused, a directory as much as a file, and for either output
	// option.
	struct Case { std::string option ; std::string path ; bool refused ; } const cases[] = {
		{ "-o", file, true },
		{ "-odb", file, true },
		{ "-o", directory, true },
		{ "-o", dir.path( "free.txt" ), false },
		// A leading part that is not a directory: nothing can be there.
		{ "-o", file + "/below.txt", false },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.option + " " + c.path ) ;
		// The paths lie in the outer test's directory; this fixture supplies only fresh settings
		// and output, so the screen holds this case's text alone.
		ResultsSink fixture ;
		// A refusal halts with code 0, so 1 marks a case that was never halted.
		int status = 1 ;
		try {
			fixture.sink_for( { c.option, c.path, "-no_clobber" } ) ;
		}
		catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
			status = e.return_code() ;
		}
		catch( std::exception const& ) {
			// Building a sink on the impossible path may fail later, when it
			// writes; it is not refused here.
		}
		if( c.refused ) {
			EXPECT_EQ( status, 0 ) ;
			EXPECT_EQ( fixture.screen(), "!! -no_clobber was specified and the output file \"" + c.path + "\" exists.  I will not overwrite.\n" ) ;
			EXPECT_EQ( fixture.log(), fixture.screen() ) ;
		} else {
			EXPECT_EQ( status, 1 ) ;
			EXPECT_EQ( fixture.screen(), "" ) ;
		}
	}
	// Three of the cases name this file or a path below it, and none may have changed its
	// contents.
	EXPECT_EQ( read_file( file ), "keep me\n" ) ;
}
