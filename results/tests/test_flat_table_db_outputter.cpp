/*
 * Runs a results outputter against a real SQLite file and then reads that file back through
 * separate queries. Variables are declared or arrive with values, variants are opened and given
 * values, and the outputter holds them in memory until a block is full or finalise() is called.
 * Until then the file has only the run's analysis records, so many checks compare its state before
 * and after one call. The fixture holds the temporary directory, the file name and a tick counter,
 * and outputters made in one test write to the same file unless given another name. The later
 * tests cover what is refused (names, foreign tables, missing columns, too many columns) and what
 * must be left in the database afterwards.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ResultsDatabase.hpp"
#include "TempDir.hpp"
#include "db/Connection.hpp"
#include "db/Error.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "tabulo/FlatTableDBOutputter.hpp"

using ruzerev::Chromosome ;
using ruzerev::GenomePosition ;
using ruzerev::VariantEntry ;
using ruzerev::VariantIdentifyingData ;
using tabulo::FlatTableDBOutputter ;

using testing_support::change_counter ;
using testing_support::has_object ;
using testing_support::query ;

namespace {
	// A row is compared as text: an SQL NULL reads back as "NULL" and a number as its digits, so a
	// check that cares about the stored type has to ask for typeof() as well.
	typedef std::vector< std::string > Row ;
	typedef std::vector< Row > Rows ;

	// An empty chromosome name selects the default-constructed Chromosome, the case of a variant
	// whose chromosome is not known. The alleles are fixed, so variants made here differ only in
	// rsid, position and chromosome.
	VariantIdentifyingData make_variant( std::string const& rsid, GenomePosition::Position position, std::string const& chromosome = "1" ) {
		return VariantIdentifyingData(
			rsid, GenomePosition( chromosome.empty() ? Chromosome() : Chromosome( chromosome ), position ), "A", "G"
		) ;
	}

	// GoogleTest builds a new fixture for each test, so each starts with its own directory and a
	// tick count of 0.
	struct FlatTableDBOutputterTest: public ::testing::Test {
		TempDir dir ;
		// Members are initialised in the order they are declared, so dir has to stay above
		// filename, which is built from it.
		std::string const filename = dir.path( "results.sqlite" ) ;
		int ticks = 0 ;

		// Gives a repeatable time in place of the real one: the first call returns "2024-01-02
		// 03:04:01", the second ends in "02". The function captures the fixture and counts in its
		// ticks, so outputters of one test share one sequence and must not outlive the fixture.
		FlatTableDBOutputter::Clock clock() {
			return [this]() { return "2024-01-02 03:04:0" + std::to_string( ++ticks ) ; } ;
		}

		// Starts a run on the fixture's file with no table name, so the table is called after the
		// analysis id. A second call in the same test opens the same database and adds another
		// analysis to it.
		std::unique_ptr< FlatTableDBOutputter > make( std::string const& name = "run" ) {
			return std::unique_ptr< FlatTableDBOutputter >(
				new FlatTableDBOutputter( filename, name, "desc", { { "-odb", { { filename }, "user" } } }, "position,alleles", clock() )
			) ;
		}

		// n variants at positions 1..n, each with the value x = its position.
		void store_variants( FlatTableDBOutputter& outputter, int n ) {
			// Counting from 1 makes rsid, position and x agree (variant 3 is "rs3" at position 3
			// with x = 3), so a query can check each row against itself.
			for( int i = 1; i <= n; ++i ) {
				VariantIdentifyingData const variant = make_variant( "rs" + std::to_string( i ), i ) ;
				outputter.create_new_variant( variant ) ;
				outputter.store_per_variant_data( variant, "x", i ) ;
			}
		}
	} ;
}

TEST_F( FlatTableDBOutputterTest, WritesTableViewVariablesAndRows ) {
	std::unique_ptr< FlatTableDBOutputter > outputter = make() ;
	// In a new database the first run has id 1, and the default table name is "Analysis" followed
	// by that id.
	EXPECT_EQ( outputter->analysis_id(), 1 ) ;
	EXPECT_EQ( outputter->get_table_name(), "Analysis1" ) ;
	outputter->add_variable( "beta" ) ;
	outputter->add_variable( "pvalue" ) ;

	VariantIdentifyingData const v1 = make_variant( "rs1", 100 ) ;
	VariantIdentifyingData const v2 = make_variant( "rs2", 200 ) ;
	outputter->create_new_variant( v1 ) ;
	outputter->store_per_variant_data( v1, "pvalue", 0.05 ) ;
	// "n" was not declared. A variable that first appears with a value gets its column after those
	// already known, hence the order beta, pvalue, n, comment below.
	outputter->store_per_variant_data( v1, "n", 12 ) ;
	outputter->create_new_variant( v2 ) ;
	outputter->store_per_variant_data( v2, "beta", 1.25 ) ;
	outputter->store_per_variant_data( v2, "comment", "ok" ) ;
	// The same variant opened again (a record a file repeats) is another
	// row, with a Variant row of its own.
	outputter->create_new_variant( v1 ) ;
	// Nothing but the analysis records before the first block.
	EXPECT_FALSE( has_object( filename, "Analysis1" ) ) ;
	// Bit 0 of the argument asks for the indexes. The three variants are far fewer than a full
	// block, so this call is also what creates the table and writes them.
	outputter->finalise( 1 ) ;

	// Ordering by rowid shows the order of creation: table, view, index. SQLite keeps the
	// statement text as it was given, so the comparison is exact down to the spaces.
	EXPECT_EQ(
		query( filename, "SELECT type, name, sql FROM sqlite_master WHERE tbl_name LIKE 'Analysis1%' ORDER BY rowid" ),
		Rows( {
			{ "table", "Analysis1", "CREATE TABLE Analysis1 ( analysis_id INT NOT NULL REFERENCES Analysis( id ), variant_id INT NOT NULL REFERENCES Variant( id ), chromosome TEXT, position INTEGER, \"beta\" NULL, \"pvalue\" NULL, \"n\" NULL, \"comment\" NULL )" },
			{ "view", "Analysis1View", "CREATE VIEW \"Analysis1View\" AS SELECT V.rsid, V.alleleA, V.alleleB, A.name AS analysis, T.* FROM \"Analysis1\" T INNER JOIN Variant V ON V.id = T.variant_id INNER JOIN Analysis A ON A.id = T.analysis_id" },
			{ "index", "Analysis1_index", "CREATE INDEX Analysis1_index ON Analysis1( variant_id )" }
		} )
	) ;
	// The value columns have no declared type, so each value keeps its own: 0.05 is real and 12 is
	// integer. The third row is v1 opened again with nothing stored, and it takes over none of the
	// first row's values.
	EXPECT_EQ(
		query( filename, "SELECT *, typeof( pvalue ), typeof( n ) FROM Analysis1 ORDER BY rowid" ),
		Rows( {
			{ "1", "1", "1", "100", "NULL", "0.05", "12", "NULL", "real", "integer" },
			{ "1", "2", "1", "200", "1.25", "NULL", "NULL", "ok", "null", "null" },
			{ "1", "3", "1", "100", "NULL", "NULL", "NULL", "NULL", "null", "null" }
		} )
	) ;
	// The view uses inner joins, so a result row shows up only if its variant_id and analysis_id
	// both match a record. Three rows here mean that all the ids resolve.
	EXPECT_EQ(
		query( filename, "SELECT rsid, alleleA, alleleB, analysis, position, comment FROM Analysis1View ORDER BY rowid" ),
		Rows( {
			{ "rs1", "A", "G", "run", "100", "NULL" },
			{ "rs2", "A", "G", "run", "200", "ok" },
			{ "rs1", "A", "G", "run", "100", "NULL" }
		} )
	) ;
	// There is one record for each column, in column order, however many variants carry a value.
	// The column name table is quoted because it is an SQL keyword.
	EXPECT_EQ(
		query( filename, "SELECT analysis_id, `table`, name, description FROM Variable ORDER BY rowid" ),
		Rows( {
			{ "1", "Analysis1", "beta", "NULL" },
			{ "1", "Analysis1", "pvalue", "NULL" },
			{ "1", "Analysis1", "n", "NULL" },
			{ "1", "Analysis1", "comment", "NULL" }
		} )
	) ;
	EXPECT_EQ( testing_support::count_rows( filename, "Variant" ), 3 ) ;
	EXPECT_TRUE( has_object( filename, "Variant_rsid_index" ) ) ;
	EXPECT_EQ( query( filename, "SELECT status FROM AnalysisStatus" ), Rows( { { "success" } } ) ) ;
}

TEST_F( FlatTableDBOutputterTest, FinaliseWithoutVariantsCreatesTheEmptyTable ) {
	std::unique_ptr< FlatTableDBOutputter > outputter = make() ;
	outputter->add_variable( "beta" ) ;
	// The table is normally made along with the first block. With no variants there is none, so
	// finalise() has to make the table and view from the declared variables alone.
	outputter->finalise( 0 ) ;
	EXPECT_TRUE( has_object( filename, "Analysis1" ) ) ;
	EXPECT_TRUE( has_object( filename, "Analysis1View" ) ) ;
	EXPECT_EQ( testing_support::count_rows( filename, "Analysis1" ), 0 ) ;
	EXPECT_EQ( query( filename, "SELECT name FROM Variable" ), Rows( { { "beta" } } ) ) ;
	// Without bit 0 no index at all.
	EXPECT_FALSE( has_object( filename, "Analysis1_index" ) ) ;
	EXPECT_FALSE( has_object( filename, "Variant_rsid_index" ) ) ;
	EXPECT_EQ( query( filename, "SELECT status FROM AnalysisStatus" ), Rows( { { "success" } } ) ) ;
}

TEST_F( FlatTableDBOutputterTest, TableName ) {
	std::string const rule = "a table name is made of letters (A-Z, a-z), digits and \"_\", begins with a letter or \"_\", "
		"is not an SQL keyword such as \"select\" nor begins with \"sqlite_\", "
		"and is none of the names the database uses for all runs ("
		"Analysis, AnalysisProperty, AnalysisStatus, Variable, Variant, VariantIdentifier and their views)" ;
	// An empty reason marks a usable name. Otherwise the reason is the first half of the message,
	// and the rule above follows it.
	struct Case { char const* name ; char const* reason ; } const cases[] = {
		{ "MyResults", "" },
		{ "_x1", "" },
		// Keywords that SQLite takes as names all the same.
		{ "Range", "" },
		{ "Key", "" },
		{ "my-results", "\"my-results\" holds a character other than a letter, a digit or \"_\"" },
		{ "my results", "\"my results\" holds a character other than a letter, a digit or \"_\"" },
		{ "a\"b", "\"a\"b\" holds a character other than a letter, a digit or \"_\"" },
		{ "x;DROP TABLE Variant", "\"x;DROP TABLE Variant\" holds a character other than a letter, a digit or \"_\"" },
		{ "Ergebnis\xc3\xa4", "\"Ergebnis\xc3\xa4\" holds a character other than a letter, a digit or \"_\"" },
		// Right characters, but SQLite does not take them as a table name.
		{ "", "the name is empty" },
		{ "1abc", "SQLite does not accept \"1abc\" as a table name" },
		{ "select", "SQLite does not accept \"select\" as a table name" },
		{ "sqlite_results", "SQLite does not accept \"sqlite_results\" as a table name" },
		// The database's own tables and views, in any case.
		{ "Variant", "\"Variant\" is taken by Variant, which the database keeps for all runs" },
		{ "analysisstatus", "\"analysisstatus\" is taken by AnalysisStatus, which the database keeps for all runs" },
		{ "VariantView", "\"VariantView\" is taken by VariantView, which the database keeps for all runs" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		// For the name "" this gives "the name is empty; a table name is made of letters ...",
		// with the same rule after each reason.
		std::string const expected = *c.reason ? ( std::string( c.reason ) + "; " + rule ) : std::string() ;
		// The judgement needs no database.
		EXPECT_EQ( FlatTableDBOutputter::why_table_name_is_unusable( c.name ), expected ) ;

		// Each case gets a database of its own, so the analysis id is 1 each time and the count of
		// tables at the end is not changed by earlier cases.
		TempDir case_dir ;
		std::string const name = case_dir.path( "r.sqlite" ) ;
		FlatTableDBOutputter outputter( name, "run", "desc", {}, "position,alleles", clock() ) ;
		if( expected.empty() ) {
			outputter.set_table_name( c.name ) ;
			EXPECT_EQ( outputter.get_table_name(), c.name ) ;
		} else {
			// The setter must refuse exactly the names the static function refuses, with the same
			// text, and must also report the name as its argument.
			try {
				outputter.set_table_name( c.name ) ;
				ADD_FAILURE() << c.name ;
			} catch( ruzerev::BadArgumentError const& e ) {
				EXPECT_EQ( e.get_function(), "tabulo::FlatTableDBOutputter::set_table_name()" ) ;
				EXPECT_EQ( e.get_arguments(), "table_name=\"" + std::string( c.name ) + "\"" ) ;
				EXPECT_EQ( e.get_message(), expected ) ;
			}
			// The default stays.
			EXPECT_EQ( outputter.get_table_name(), "Analysis1" ) ;
		}
		// A run goes on after a refused name: the variant is written to the default table, whose
		// view and index are named after it too.
		outputter.create_new_variant( make_variant( "rs1", 1 ) ) ;
		outputter.finalise( 1 ) ;
		std::string const table = outputter.get_table_name() ;
		EXPECT_EQ( testing_support::count_rows( name, table ), 1 ) ;
		EXPECT_TRUE( has_object( name, table + "View" ) ) ;
		EXPECT_TRUE( has_object( name, table + "_index" ) ) ;
		// The second argument stands where a table name would in the query, so a condition can
		// follow it. Seven tables are the results table and the six that the rule lists for all
		// runs.
		EXPECT_EQ( testing_support::count_rows( name, "sqlite_master WHERE type = 'table'" ), 7 ) ;
	}
}

// A name that an object of the database other than a results table holds,
// or whose view or index name another object holds, is refused before
// anything is written: the database keeps its change counter, its
// analyses and its objects. The table, view and index of an earlier run
// under the name are not in the way (the run adds its rows to the table).
TEST_F( FlatTableDBOutputterTest, ANameAnotherObjectHoldsIsRefusedBeforeTheDatabaseChanges ) {
	{
		// The last constructor argument names the table at once, where set_table_name() would do
		// so after the run has been recorded. The block ends this run before another connection
		// changes the database.
		std::unique_ptr< FlatTableDBOutputter > earlier(
			new FlatTableDBOutputter( filename, "earlier", "desc", {}, "position,alleles", clock(), "res" )
		) ;
		store_variants( *earlier, 2 ) ;
		earlier->finalise( 1 ) ;
	}
	{
		// Each object stands in the way in its own manner: some hold the wanted name itself,
		// others the name with "View" or "_index" added. Mine and MineView look like a table with
		// its own view, which is not a clash.
		std::unique_ptr< db::Connection > connection = db::Connection::create( filename ) ;
		connection->run_statement( "CREATE TABLE Mine ( a INT )" ) ;
		connection->run_statement( "CREATE VIEW MineView AS SELECT a FROM Mine" ) ;
		connection->run_statement( "CREATE INDEX Their_index ON Mine( a )" ) ;
		connection->run_statement( "CREATE TRIGGER Tr AFTER INSERT ON Mine BEGIN SELECT 1 ; END" ) ;
		connection->run_statement( "CREATE VIEW LoneView AS SELECT 1" ) ;
		connection->run_statement( "CREATE TABLE Other_index ( a INT )" ) ;
	}
	std::string const database = "the database \"" + filename + "\" already holds " ;
	std::string const what_to_do = ". Give -table_name a name that no table, view, index or trigger of the database has "
		"(or the name of a results table of an earlier run, to add this run's rows to it)" ;
	std::string const view_role = "the view that joins the results table to its variants" ;
	std::string const index_role = "the index of the results table on variant_id" ;
	// The message gives the name as the database spells it: asking for "RESVIEW" reports
	// "resView", since SQLite ignores letter case in names. "Mine" counts as free although it
	// lacks the columns of a results table, because only names are judged here.
	struct Case { char const* name ; std::string reason ; } const cases[] = {
		{ "resView", database + "a view named \"resView\", so the results cannot go into a table of that name" + what_to_do },
		{ "RESVIEW", database + "a view named \"resView\", so the results cannot go into a table of that name" + what_to_do },
		{ "res_index", database + "an index named \"res_index\" (on the table \"res\"), so the results cannot go into a table of that name" + what_to_do },
		{ "Tr", database + "a trigger named \"Tr\" (on the table \"Mine\"), so the results cannot go into a table of that name" + what_to_do },
		// The names the table's view and index would get.
		{ "Lone", database + "a view named \"LoneView\", the name a results table \"Lone\" would give " + view_role + what_to_do },
		{ "Their", database + "an index named \"Their_index\" (on the table \"Mine\"), the name a results table \"Their\" would give " + index_role + what_to_do },
		{ "Other", database + "a table named \"Other_index\", the name a results table \"Other\" would give " + index_role + what_to_do },
		// An existing table with its view, and an earlier run's table: free.
		{ "Mine", "" },
		{ "res", "" },
		{ "RES", "" },
		{ "fresh", "" },
	} ;
	std::unique_ptr< db::Connection > connection = db::Connection::create( filename ) ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		EXPECT_EQ( FlatTableDBOutputter::why_table_name_is_taken( *connection, c.name ), c.reason ) ;
	}
	// The connection is closed before the state to compare with is read, so the checks below see
	// only what the refused outputters do.
	connection.reset() ;

	// SQLite raises this counter in the file when a transaction changes the database, so an equal
	// value later means that nothing was committed in between.
	std::uint32_t const changes = change_counter( filename ) ;
	Rows const objects = query( filename, "SELECT type, name FROM sqlite_master ORDER BY name" ) ;
	// Only the taken names are tried here. A free name would start a run, which records its
	// analysis and so changes the counter and the row count.
	for( Case const& c: cases ) {
		if( c.reason.empty() ) {
			continue ;
		}
		SCOPED_TRACE( c.name ) ;
		try {
			FlatTableDBOutputter outputter( filename, "later", "desc", {}, "position,alleles", clock(), c.name ) ;
			ADD_FAILURE() << "not refused" ;
		} catch( ruzerev::BadArgumentError const& e ) {
			EXPECT_EQ( e.get_arguments(), "table_name=\"" + std::string( c.name ) + "\"" ) ;
			EXPECT_EQ( e.get_message(), c.reason ) ;
		}
		EXPECT_EQ( change_counter( filename ), changes ) ;
		EXPECT_EQ( query( filename, "SELECT type, name FROM sqlite_master ORDER BY name" ), objects ) ;
		// The one record is that of the run "earlier": a name refused in the constructor leaves no
		// trace of the run it was meant for.
		EXPECT_EQ( testing_support::count_rows( filename, "Analysis" ), 1 ) ;
	}

	// Given later, the name is refused all the same, before the table.
	std::unique_ptr< FlatTableDBOutputter > outputter = make() ;
	// Here the constructor has already recorded the run as analysis 2, so the refusal only keeps
	// the table name from changing.
	EXPECT_THROW( outputter->set_table_name( "resView" ), ruzerev::BadArgumentError ) ;
	EXPECT_EQ( outputter->get_table_name(), "Analysis2" ) ;

	// A later run into the earlier run's table adds its rows there.
	{
		FlatTableDBOutputter later( filename, "later", "desc", {}, "position,alleles", clock(), "res" ) ;
		store_variants( later, 3 ) ;
		later.finalise( 1 ) ;
	}
	// Two rows from the run "earlier" and three from "later" make five.
	EXPECT_EQ( testing_support::count_rows( filename, "res" ), 5 ) ;
	// The second run finds the view already there and makes no other.
	EXPECT_EQ( testing_support::count_rows( filename, "sqlite_master WHERE type = 'view' AND name LIKE 'res%'" ), 1 ) ;
}

TEST_F( FlatTableDBOutputterTest, HostileVariableNamesAreStoredAsTheyAre ) {
	std::vector< std::string > const names = {
		"a\"b",
		"\"",
		"x);DROP TABLE Variant;--",
		"x\");DROP TABLE Variant;--",
		"with space",
		"'quoted'"
	} ;
	std::unique_ptr< FlatTableDBOutputter > outputter = make() ;
	VariantIdentifyingData const variant = make_variant( "rs1", 1 ) ;
	outputter->create_new_variant( variant ) ;
	for( std::size_t i = 0; i < names.size(); ++i ) {
		// Each name is stored as its own value, so one variant shows that the name survives as a
		// column, as a Variable record and as a value.
		outputter->store_per_variant_data( variant, names[i], names[i] ) ;
	}
	outputter->finalise( 1 ) ;

	// The four fixed columns come first in every results table, before the variables.
	Rows expected_columns = { { "analysis_id" }, { "variant_id" }, { "chromosome" }, { "position" } } ;
	Rows expected_variables ;
	for( std::string const& name: names ) {
		expected_columns.push_back( { name } ) ;
		expected_variables.push_back( { name } ) ;
	}
	EXPECT_EQ( query( filename, "SELECT name FROM pragma_table_info( 'Analysis1' ) ORDER BY cid" ), expected_columns ) ;
	EXPECT_EQ( query( filename, "SELECT name FROM Variable ORDER BY rowid" ), expected_variables ) ;
	Row expected_row = { "1", "1", "1", "1" } ;
	expected_row.insert( expected_row.end(), names.begin(), names.end() ) ;
	EXPECT_EQ( query( filename, "SELECT * FROM Analysis1" ), Rows( { expected_row } ) ) ;
	// Some of the names hold a statement that would drop Variant if it ran. The table is still
	// there with its one row, so the names were taken as names only.
	EXPECT_EQ( testing_support::count_rows( filename, "Variant" ), 1 ) ;
}

TEST_F( FlatTableDBOutputterTest, WritesOneTransactionPerBlockOfAThousandVariants ) {
	std::unique_ptr< FlatTableDBOutputter > outputter = make() ;
	outputter->add_variable( "x" ) ;
	store_variants( *outputter, 1000 ) ;
	// A thousand variants fill the block but do not write it. The last one may still be given
	// values, so the block waits until another variant is opened or the run is finalised.
	EXPECT_FALSE( has_object( filename, "Analysis1" ) ) ;

	std::uint32_t const before = change_counter( filename ) ;
	VariantIdentifyingData const late = make_variant( "rs1001", 1001 ) ;
	outputter->create_new_variant( late ) ;
	// Table, view, variables, 1000 variants and their rows: one commit.
	EXPECT_EQ( change_counter( filename ), before + 1 ) ;
	EXPECT_EQ( testing_support::count_rows( filename, "Analysis1" ), 1000 ) ;
	// In SQLite a comparison yields 0 or 1, so the sum counts the rows whose x equals their
	// position. A sum of 1000 means that no value slid to another row of the block.
	EXPECT_EQ( query( filename, "SELECT MIN( x ), MAX( x ), SUM( x = position ) FROM Analysis1" ), Rows( { { "1", "1000", "1000" } } ) ) ;
	EXPECT_EQ( testing_support::count_rows( filename, "Variant" ), 1000 ) ;

	// The columns are fixed now.
	outputter->add_variable( "x" ) ;
	// "x" is already a column, so it is accepted both as a declaration and as a value. This value
	// belongs to variant 1001, which is now waiting in the second block.
	outputter->store_per_variant_data( late, "x", 1001 ) ;
	try {
		// The table was created from the variables known at the first block, so a name that comes
		// later has no column to go to.
		outputter->store_per_variant_data( late, "new", 1 ) ;
		ADD_FAILURE() ;
	} catch( ruzerev::BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "tabulo::FlatTableDBOutputter::store_per_variant_data()" ) ;
		EXPECT_EQ( e.get_arguments(), "variable=\"new\"" ) ;
	}
	try {
		outputter->add_variable( "new" ) ;
		ADD_FAILURE() ;
	} catch( ruzerev::BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "tabulo::FlatTableDBOutputter::add_variable()" ) ;
		EXPECT_EQ( e.get_arguments(), "variable=\"new\"" ) ;
	}

	outputter->finalise( 0 ) ;
	// The first block's 1000 rows, and the one variant that finalise() wrote from the unfinished
	// block.
	EXPECT_EQ( testing_support::count_rows( filename, "Analysis1" ), 1001 ) ;
	EXPECT_EQ( query( filename, "SELECT x FROM Analysis1 WHERE position = 1001" ), Rows( { { "1001" } } ) ) ;
}

TEST_F( FlatTableDBOutputterTest, DestroyedWithoutFinaliseLeavesTheAnalysisIncomplete ) {
	{
		std::unique_ptr< FlatTableDBOutputter > outputter = make() ;
		// Opening variant 1001 writes the first 1000. The other 500 are still in memory when the
		// outputter is destroyed, and the destructor does not write them.
		store_variants( *outputter, 1500 ) ;
	}
	// The first block was written; the second is lost.
	EXPECT_EQ( testing_support::count_rows( filename, "Analysis1" ), 1000 ) ;
	EXPECT_EQ(
		query( filename, "SELECT completed, status FROM AnalysisStatus" ),
		Rows( { { "NULL", "incomplete" } } )
	) ;
}

TEST_F( FlatTableDBOutputterTest, RunsSharingATable ) {
	VariantIdentifyingData const v1 = make_variant( "rs1", 1 ) ;
	VariantIdentifyingData const v2 = make_variant( "rs2", 2 ) ;
	{
		std::unique_ptr< FlatTableDBOutputter > first = make( "first" ) ;
		first->set_table_name( "Shared" ) ;
		// No create_new_variant() here: storing a value for a variant that is not the current one
		// opens it. The next call names the same variant and adds to the same row.
		first->store_per_variant_data( v1, "a", 1 ) ;
		first->store_per_variant_data( v1, "b", 2 ) ;
		first->finalise( 1 ) ;
	}
	{
		// Fewer variables: the missing column is NULL.
		std::unique_ptr< FlatTableDBOutputter > second = make( "second" ) ;
		second->set_table_name( "Shared" ) ;
		second->store_per_variant_data( v1, "a", 3 ) ;
		second->store_per_variant_data( v2, "a", 4 ) ;
		second->finalise( 1 ) ;
	}
	// The second run's rs1 has variant_id 1 again: a variant that an earlier run recorded keeps
	// its Variant row. Only a repeat within one run gets a new one.
	EXPECT_EQ(
		query( filename, "SELECT analysis_id, variant_id, a, b FROM Shared ORDER BY rowid" ),
		Rows( { { "1", "1", "1", "2" }, { "2", "1", "3", "NULL" }, { "2", "2", "4", "NULL" } } )
	) ;
	EXPECT_EQ(
		query( filename, "SELECT analysis, rsid, a FROM SharedView ORDER BY rowid" ),
		Rows( { { "first", "rs1", "1" }, { "second", "rs1", "3" }, { "second", "rs2", "4" } } )
	) ;
	{
		// A variable the table lacks cannot be stored into it: refused, with
		// the reason, before anything is written into the table.
		std::unique_ptr< FlatTableDBOutputter > third = make( "third" ) ;
		third->set_table_name( "Shared" ) ;
		// This is accepted, as the values are only held in memory. With no second variant to
		// trigger the check, the missing column comes to light in finalise().
		third->store_per_variant_data( v1, "c", 5 ) ;
		try {
			third->finalise( 1 ) ;
			ADD_FAILURE() << "no error" ;
		} catch( ruzerev::InputError const& e ) {
			EXPECT_EQ( e.get_source(), filename ) ;
			EXPECT_EQ(
				e.get_message(),
				"the results table \"Shared\" was made by an earlier run with other columns: it has no column \"c\" for the results of this run. "
				"Write this run's results to a table of their own (another -table_name) or to a new database file (another -odb)"
			) ;
		}
	}
	// The refused run keeps its analysis record, and its status shows that it never ended.
	EXPECT_EQ(
		query( filename, "SELECT analysis_id, status FROM AnalysisStatus ORDER BY analysis_id" ),
		Rows( { { "1", "success" }, { "2", "success" }, { "3", "incomplete" } } )
	) ;
	EXPECT_EQ( testing_support::count_rows( filename, "Shared" ), 3 ) ;
}

// A table of the chosen name that another program made, without the
// columns every results table has, is refused with the way out, as soon as
// the name is given (given to the constructor, before the database changes).
TEST_F( FlatTableDBOutputterTest, ATableOfAnotherProgramIsRefused ) {
	// This table happens to have a position column, so the message below names three missing
	// columns and not all four. The temporary connection closes at the end of the statement.
	db::Connection::create( filename )->run_statement( "CREATE TABLE Theirs ( name TEXT, value REAL, position INTEGER )" ) ;
	std::uint32_t const changes = testing_support::change_counter( filename ) ;
	try {
		FlatTableDBOutputter( filename, "run", "desc", {}, "position,alleles", clock(), "Theirs" ) ;
		ADD_FAILURE() << "no error" ;
	} catch( ruzerev::InputError const& e ) {
		EXPECT_EQ( e.get_source(), filename ) ;
		EXPECT_EQ(
			e.get_message(),
			"the database already holds a table \"Theirs\" without the column(s) \"analysis_id\", \"variant_id\", \"chromosome\""
			" that every results table has: another program made it. Write this run's results to a table of their own"
			" (another -table_name) or to a new database file (another -odb)"
		) ;
	}
	EXPECT_EQ( testing_support::change_counter( filename ), changes ) ;
	// Even the tables that the database keeps for all runs are absent, so the check comes before
	// the constructor sets anything up.
	EXPECT_FALSE( testing_support::has_object( filename, "Analysis" ) ) ;
	std::unique_ptr< FlatTableDBOutputter > outputter = make() ;
	// Now the run exists before the name is given. The same error is accepted from any of the
	// three calls; what matters is its text and that the table stays empty.
	try {
		outputter->set_table_name( "Theirs" ) ;
		outputter->store_per_variant_data( make_variant( "rs1", 1 ), "a", 1 ) ;
		outputter->finalise( 1 ) ;
		ADD_FAILURE() << "no error" ;
	} catch( ruzerev::InputError const& e ) {
		EXPECT_EQ( e.get_source(), filename ) ;
		EXPECT_EQ(
			e.get_message(),
			"the database already holds a table \"Theirs\" without the column(s) \"analysis_id\", \"variant_id\", \"chromosome\""
			" that every results table has: another program made it. Write this run's results to a table of their own"
			" (another -table_name) or to a new database file (another -odb)"
		) ;
	}
	EXPECT_EQ( testing_support::count_rows( filename, "Theirs" ), 0 ) ;
}

// A run whose columns an existing table lacks learns it as soon as the
// sink knows the columns: before the first variant when they were declared,
// at the next variant when the first one brought them. Nothing is written
// into the table, and the analysis stays incomplete.
TEST_F( FlatTableDBOutputterTest, ColumnsAnExistingTableLacksAreFoundBeforeTheFirstBlock ) {
	VariantIdentifyingData const v1 = make_variant( "rs1", 1 ) ;
	VariantIdentifyingData const v2 = make_variant( "rs2", 2 ) ;
	{
		std::unique_ptr< FlatTableDBOutputter > first = make( "first" ) ;
		first->set_table_name( "Shared" ) ;
		first->add_variable( "a" ) ;
		first->add_variable( "b" ) ;
		first->store_per_variant_data( v1, "a", 1 ) ;
		first->finalise( 1 ) ;
	}
	std::string const advice = " for the results of this run. Write this run's results to a table of their own "
		"(another -table_name) or to a new database file (another -odb)" ;
	// One case is one run into the table with columns a and b. Only the missing columns are named:
	// declaring a, x, b, y gives "x", "y". Of twelve missing ones, ten are listed and the rest
	// counted as "and 2 more".
	struct Case {
		std::string name ;
		std::vector< std::string > declared ;
		// Stored for the first variant before the second one is begun.
		std::vector< std::string > stored ;
		// The variant at which the refusal comes (0: none), and its columns.
		int refused_at ;
		std::string columns ;
	} const cases[] = {
		{ "declared", { "a", "x", "b", "y" }, {}, 1, "\"x\", \"y\"" },
		{ "stored with the first variant", {}, { "b", "z" }, 2, "\"z\"" },
		// Column names are compared as SQLite compares them.
		{ "another letter case", { "A", "B" }, { "B" }, 0, "" },
		{ "fewer columns", { "b" }, {}, 0, "" },
		{ "many", { "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10", "c11", "c12" }, {}, 1,
			"\"c1\", \"c2\", \"c3\", \"c4\", \"c5\", \"c6\", \"c7\", \"c8\", \"c9\", \"c10\" and 2 more" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		// Counted anew for each case, because the accepted ones add to the table: it has 1 row at
		// first, 3 after "another letter case" and 5 after "fewer columns".
		std::int64_t const rows_before = testing_support::count_rows( filename, "Shared" ) ;
		std::unique_ptr< FlatTableDBOutputter > run = make( c.name ) ;
		run->set_table_name( "Shared" ) ;
		for( std::string const& name: c.declared ) {
			run->add_variable( name ) ;
		}
		int refused_at = 0 ;
		std::string message ;
		try {
			// The number is set before each step, so when an exception is caught it tells which
			// step threw: 1 and 2 for the variants, 3 for finalise(). It returns to 0 only when
			// all have passed.
			refused_at = 1 ;
			run->create_new_variant( v1 ) ;
			for( std::string const& name: c.stored ) {
				run->store_per_variant_data( v1, name, 7 ) ;
			}
			refused_at = 2 ;
			run->create_new_variant( v2 ) ;
			refused_at = 3 ;
			run->finalise( 1 ) ;
			refused_at = 0 ;
		} catch( ruzerev::InputError const& e ) {
			EXPECT_EQ( e.get_source(), filename ) ;
			message = e.get_message() ;
		}
		EXPECT_EQ( refused_at, c.refused_at ) << message ;
		if( c.refused_at != 0 ) {
			EXPECT_EQ(
				message,
				"the results table \"Shared\" was made by an earlier run with other columns: it has no column " + c.columns + advice
			) ;
			// The run is refused as a whole: the variants it had already taken in are not written
			// either.
			EXPECT_EQ( testing_support::count_rows( filename, "Shared" ), rows_before ) ;
			EXPECT_EQ(
				query( filename, "SELECT status FROM AnalysisStatus WHERE analysis_id = " + std::to_string( run->analysis_id() ) ),
				Rows( { { "incomplete" } } )
			) ;
		} else {
			// Both variants count, also v2, for which no value was stored.
			EXPECT_EQ( testing_support::count_rows( filename, "Shared" ), rows_before + 2 ) ;
		}
	}
	// The table kept its columns.
	EXPECT_EQ(
		query( filename, "SELECT name FROM pragma_table_info( 'Shared' )" ),
		Rows( { { "analysis_id" }, { "variant_id" }, { "chromosome" }, { "position" }, { "a" }, { "b" } } )
	) ;
}

TEST_F( FlatTableDBOutputterTest, ChromosomeAndPositionColumns ) {
	std::unique_ptr< FlatTableDBOutputter > outputter = make() ;
	// Built by hand because make_variant() always gives two alleles. With only one, alleleB is
	// stored as ".".
	VariantIdentifyingData one_allele( "rs3" ) ;
	one_allele.set_position( GenomePosition( Chromosome( "X" ), 5 ) ) ;
	one_allele.add_allele( "T" ) ;
	// An unknown chromosome is written in two ways: "NA" in the results table and NULL in Variant.
	outputter->create_new_variant( make_variant( "rs1", 100, "" ) ) ;
	// 4294967295 is 2^32 - 1, the largest unsigned 32-bit value. It must come back as a positive
	// integer, not wrapped to a negative one.
	outputter->create_new_variant( make_variant( "rs2", 4294967295u, "22" ) ) ;
	outputter->create_new_variant( one_allele ) ;
	outputter->create_new_variant( one_allele ) ;
	outputter->finalise( 1 ) ;
	EXPECT_EQ(
		query( filename, "SELECT R.chromosome, R.position, typeof( R.position ), V.chromosome, V.position, V.alleleB FROM Analysis1 R INNER JOIN Variant V ON V.id = R.variant_id ORDER BY R.rowid" ),
		Rows( {
			{ "NA", "100", "integer", "NULL", "100", "G" },
			{ "22", "4294967295", "integer", "22", "4294967295", "G" },
			{ "X", "5", "integer", "X", "5", "." },
			{ "X", "5", "integer", "X", "5", "." }
		} )
	) ;
	// The record given twice has a Variant row for each time.
	EXPECT_EQ( testing_support::count_rows( filename, "Variant" ), 4 ) ;
}

// A table and its view past SQLite's column limit are refused at the first
// block, whether the variables were declared or came with values, before
// any table is made, and the run's analysis is taken out again.
TEST_F( FlatTableDBOutputterTest, ColumnsPastSQLitesLimitAreRefusedBeforeTheDatabaseChanges ) {
	// An earlier run whose records must stay as they are.
	{
		std::unique_ptr< FlatTableDBOutputter > earlier = make( "earlier" ) ;
		store_variants( *earlier, 2 ) ;
		earlier->finalise( 1 ) ;
	}
	// Both the schema and the rows are kept, so that the comparison also notices a record that was
	// added or changed in a table that already existed.
	Rows const schema = query( filename, "SELECT type, name, sql FROM sqlite_master ORDER BY name" ) ;
	char const* const tables[] = { "Analysis", "AnalysisStatus", "AnalysisProperty", "Variable", "Variant", "Analysis1" } ;
	std::vector< Rows > contents ;
	for( char const* table: tables ) {
		contents.push_back( query( filename, std::string( "SELECT * FROM " ) + table + " ORDER BY rowid" ) ) ;
	}
	// The view has the table's columns and four more: 2000 - 8 variables fit.
	for( bool const declared: { true, false } ) {
		SCOPED_TRACE( declared ? "declared" : "with a value" ) ;
		std::unique_ptr< FlatTableDBOutputter > outputter = make( "wide" ) ;
		VariantIdentifyingData const variant = make_variant( "rs1", 1 ) ;
		// These fill the limit exactly: 4 + 1992 = 1996 columns in the table and four more, 2000,
		// in the view. One more variable gives 1997 and 2001, so it is the view that goes over
		// while the table alone would fit.
		for( int i = 0; i < 1992; ++i ) {
			outputter->add_variable( "v" + std::to_string( i ) ) ;
		}
		try {
			// The extra variable comes either before the variant is opened or with a value for it
			// afterwards. Both ways must end in the same message.
			if( declared ) {
				outputter->add_variable( "one_too_many" ) ;
				outputter->create_new_variant( variant ) ;
			} else {
				outputter->create_new_variant( variant ) ;
				outputter->store_per_variant_data( variant, "one_too_many", 1 ) ;
			}
			outputter->finalise( 1 ) ;
			// FAIL() also leaves the test function, so the comparisons below do not run if the
			// error did not come.
			FAIL() << "no error raised" ;
		} catch( ruzerev::InputError const& e ) {
			EXPECT_EQ( e.get_source(), filename ) ;
			EXPECT_EQ(
				e.get_message(),
				"this run's results need a table of 1997 columns (1993 results and 4 for the variant) and a view of 2001, "
				"more than the 2000 columns SQLite allows in a table or a view, so they cannot be stored in the database (which is left as it was). "
				"A results file (-o) has no limit on its columns: write them with -o instead of -odb"
			) ;
		}
		// The outputter is destroyed before the database is compared, so whatever its destructor
		// does is covered as well.
		outputter.reset() ;
		EXPECT_EQ( query( filename, "SELECT type, name, sql FROM sqlite_master ORDER BY name" ), schema ) ;
		for( std::size_t t = 0; t < contents.size(); ++t ) {
			// Analysis and AnalysisStatus are among these tables, so equal contents mean that the
			// refused run's own records are gone. A run refused for missing columns, by contrast,
			// stays there as incomplete.
			EXPECT_EQ( query( filename, std::string( "SELECT * FROM " ) + tables[t] + " ORDER BY rowid" ), contents[t] ) << tables[t] ;
		}
	}
	// At the limit, the table and its view are made.
	std::unique_ptr< FlatTableDBOutputter > outputter = make( "widest" ) ;
	// With "x", which store_variants() stores, 1992 variables.
	for( int i = 0; i < 1991; ++i ) {
		outputter->add_variable( "v" + std::to_string( i ) ) ;
	}
	store_variants( *outputter, 1 ) ;
	outputter->finalise( 1 ) ;
	// The name is asked for because it depends on the analysis id. Reading one row through the
	// view shows that SQLite accepts it at 2000 columns.
	EXPECT_EQ( testing_support::count_rows( filename, outputter->get_table_name() + "View" ), 1 ) ;
}
