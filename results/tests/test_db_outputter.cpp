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
#include "ruzerev/VariantIdentifyingData.hpp"
#include "tabulo/DBOutputter.hpp"

using ruzerev::Chromosome ;
using ruzerev::GenomePosition ;
using ruzerev::VariantIdentifyingData ;
using tabulo::DBOutputter ;

using testing_support::change_counter ;
using testing_support::query ;

namespace {
	typedef std::vector< std::string > Row ;
	typedef std::vector< Row > Rows ;

	VariantIdentifyingData make_variant(
		std::string const& rsid, std::string const& chromosome, GenomePosition::Position position,
		std::string const& a = "A", std::string const& b = "G"
	) {
		return VariantIdentifyingData(
			rsid, GenomePosition( chromosome.empty() ? Chromosome() : Chromosome( chromosome ), position ), a, b
		) ;
	}

	// The schema as SQLite keeps it: the statements without "IF NOT EXISTS".
	Rows const expected_schema = {
		{ "table", "Variant", "CREATE TABLE Variant ( id INTEGER PRIMARY KEY, rsid TEXT, chromosome TEXT, position INTEGER, alleleA TEXT, alleleB TEXT )" },
		{ "index", "Variant_position_index", "CREATE INDEX Variant_position_index ON Variant( chromosome, position )" },
		{ "table", "VariantIdentifier", "CREATE TABLE VariantIdentifier ( variant_id INTEGER NOT NULL, identifier TEXT, FOREIGN KEY( variant_id ) REFERENCES Variant( id ) )" },
		{ "index", "VariantIdentifierIdentifierIndex", "CREATE INDEX VariantIdentifierIdentifierIndex ON VariantIdentifier( identifier )" },
		{ "table", "Analysis", "CREATE TABLE Analysis ( id INTEGER PRIMARY KEY, name TEXT, chunk TEXT)" },
		{ "table", "AnalysisProperty", "CREATE TABLE AnalysisProperty( analysis_id INTEGER NOT NULL REFERENCES Analysis( id ), property TEXT NOT NULL, value TEXT, source TEXT)" },
		{ "view", "AnalysisPropertyView", "CREATE VIEW AnalysisPropertyView AS SELECT analysis_id, name, property, value FROM AnalysisProperty AP INNER JOIN Analysis A ON A.id = AP.analysis_id" },
		{ "table", "AnalysisStatus", "CREATE TABLE AnalysisStatus ( analysis_id INTEGER NOT NULL REFERENCES Analysis( id ), started TEXT NOT NULL, completed TEXT, status TEXT NOT NULL )" },
		{ "view", "AnalysisStatusView", "CREATE VIEW AnalysisStatusView AS SELECT analysis_id, name AS analysis, chunk, started, completed, status FROM AnalysisStatus AST INNER JOIN Analysis A ON A.id == AST.analysis_id" },
		{ "table", "Variable", "CREATE TABLE Variable ( `analysis_id` INTEGER NOT NULL REFERENCES Analysis( id ), `table` TEXT NOT NULL, `name` TEXT NOT NULL, `description` TEXT)" },
		{ "view", "VariantView", "CREATE VIEW VariantView AS SELECT          V.id AS id, V.rsid AS rsid, V.chromosome AS chromosome, V.position AS position, V.alleleA AS alleleA, V.alleleB AS alleleB, GROUP_CONCAT( VI.identifier ) AS alternate_identifier FROM Variant V LEFT OUTER JOIN VariantIdentifier VI   ON VI.variant_id = V.id GROUP BY V.id" }
	} ;

	std::string const schema_query = "SELECT type, name, sql FROM sqlite_master ORDER BY rowid" ;

	struct DBOutputterTest: public ::testing::Test {
		TempDir dir ;
		std::string const filename = dir.path( "results.sqlite" ) ;
		int ticks = 0 ;

		// A clock that advances one second per reading, so each time stamp
		// shows when it was taken.
		DBOutputter::Clock clock() {
			return [this]() { return "2024-01-02 03:04:0" + std::to_string( ++ticks ) ; } ;
		}

		std::unique_ptr< DBOutputter > make(
			std::string const& name = "run",
			std::string const& spec = "position,alleles",
			DBOutputter::Metadata const& metadata = {}
		) {
			return std::unique_ptr< DBOutputter >( new DBOutputter( filename, name, "desc", metadata, spec, clock() ) ) ;
		}

		// Variant rows are written inside a transaction, as the sink does.
		DBOutputter::VariantId store( DBOutputter& outputter, VariantIdentifyingData const& variant ) {
			db::Transaction::UniquePtr transaction = outputter.open_transaction() ;
			DBOutputter::VariantId const result = outputter.get_or_create_variant( variant ) ;
			transaction->commit() ;
			return result ;
		}
	} ;
}

TEST_F( DBOutputterTest, CreatesExactlyTheSharedSchemaOnceInOneTransaction ) {
	make() ;
	EXPECT_EQ( query( filename, schema_query ), expected_schema ) ;
	// Schema and analysis records were committed together.
	EXPECT_EQ( change_counter( filename ), 1u ) ;
	// A second run on the file leaves the schema as it is.
	make() ;
	EXPECT_EQ( query( filename, schema_query ), expected_schema ) ;
}

TEST_F( DBOutputterTest, KeepsTheRollbackJournal ) {
	std::unique_ptr< DBOutputter > outputter = make() ;
	db::SQLStatement::UniquePtr mode = outputter->connection().get_statement( "PRAGMA journal_mode" ) ;
	ASSERT_TRUE( mode->step() ) ;
	EXPECT_EQ( mode->get_column_string( 0 ), "delete" ) ;
	db::SQLStatement::UniquePtr synchronous = outputter->connection().get_statement( "PRAGMA synchronous" ) ;
	ASSERT_TRUE( synchronous->step() ) ;
	EXPECT_EQ( synchronous->get_column_int( 0 ), 0 ) ;
}

TEST_F( DBOutputterTest, RecordsTheAnalysisWithPropertiesAndStatus ) {
	DBOutputter::Metadata const metadata = {
		{ "-o", { { "x.db" }, "user" } },
		{ "-chunk", { { "100" }, "default" } },
		{ "-covariates", { { "sex", "age" }, "user" } },
		{ "-snpid", { {}, "user" } }
	} ;
	std::unique_ptr< DBOutputter > outputter = make( "run", "position,alleles", metadata ) ;
	EXPECT_EQ( outputter->analysis_id(), 1 ) ;
	EXPECT_EQ( query( filename, "SELECT id, name, chunk FROM Analysis" ), Rows( { { "1", "run", "desc" } } ) ) ;
	EXPECT_EQ(
		query( filename, "SELECT analysis_id, property, value, source FROM AnalysisProperty ORDER BY rowid" ),
		Rows( {
			{ "1", "-chunk", "100", "default" },
			{ "1", "-covariates", "sex,age", "user" },
			{ "1", "-o", "x.db", "user" },
			{ "1", "-snpid", "", "user" }
		} )
	) ;
	EXPECT_EQ(
		query( filename, "SELECT analysis_id, analysis, chunk, started, completed, status FROM AnalysisStatusView" ),
		Rows( { { "1", "run", "desc", "2024-01-02 03:04:01", "NULL", "incomplete" } } )
	) ;

	outputter->finalise( 0 ) ;
	EXPECT_EQ(
		query( filename, "SELECT analysis_id, started, completed, status FROM AnalysisStatus" ),
		Rows( { { "1", "2024-01-02 03:04:01", "2024-01-02 03:04:02", "success" } } )
	) ;
}

TEST_F( DBOutputterTest, FinaliseCreatesTheVariantIndexesOnlyWithBitZero ) {
	struct Case { std::int64_t options ; std::int64_t indexes ; } const cases[] = { { 0, 0 }, { 2, 0 }, { 1, 2 }, { 3, 2 } } ;
	for( Case const& c: cases ) {
		TempDir case_dir ;
		std::string const name = case_dir.path( "r.sqlite" ) ;
		DBOutputter outputter( name, "run", "desc", {}, "position,alleles", clock() ) ;
		std::uint32_t const before = change_counter( name ) ;
		outputter.finalise( c.options ) ;
		EXPECT_EQ(
			std::stoll( query( name, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ( 'Variant_rsid_index', 'VariantIdentifierVariantIndex' )" )[0][0] ),
			c.indexes
		) << c.options ;
		// Each step is committed in a transaction of its own.
		EXPECT_EQ( change_counter( name ), before + ( c.indexes ? 2u : 1u ) ) << c.options ;
		EXPECT_EQ( query( name, "SELECT status FROM AnalysisStatus" ), Rows( { { "success" } } ) ) ;
	}
}

TEST_F( DBOutputterTest, SecondRunGetsItsOwnAnalysisAndReusesVariants ) {
	VariantIdentifyingData const a = make_variant( "rs1", "1", 100 ) ;
	VariantIdentifyingData const b = make_variant( "rs2", "2", 200 ) ;
	DBOutputter::VariantId id_a = 0, id_b = 0 ;
	{
		std::unique_ptr< DBOutputter > first = make() ;
		id_a = store( *first, a ) ;
		id_b = store( *first, b ) ;
		// Destroyed without finalise().
	}
	std::unique_ptr< DBOutputter > second = make() ;
	EXPECT_EQ( second->analysis_id(), 2 ) ;
	EXPECT_EQ( store( *second, b ), id_b ) ;
	EXPECT_EQ( store( *second, a ), id_a ) ;
	EXPECT_EQ( testing_support::count_rows( filename, "Variant" ), 2 ) ;
	second->finalise( 1 ) ;
	EXPECT_EQ(
		query( filename, "SELECT id, name, chunk FROM Analysis ORDER BY id" ),
		Rows( { { "1", "run", "desc" }, { "2", "run", "desc" } } )
	) ;
	EXPECT_EQ(
		query( filename, "SELECT analysis_id, completed IS NULL, status FROM AnalysisStatus ORDER BY analysis_id" ),
		Rows( { { "1", "1", "incomplete" }, { "2", "0", "success" } } )
	) ;
}

TEST_F( DBOutputterTest, FindsOrCreatesVariantRows ) {
	std::unique_ptr< DBOutputter > outputter = make() ;
	VariantIdentifyingData const base = make_variant( "rs1", "1", 100, "A", "G" ) ;
	DBOutputter::VariantId const id = store( *outputter, base ) ;
	EXPECT_EQ( store( *outputter, base ), id ) ;

	// Same chromosome, position and alleles under another name: the same
	// row, the name recorded once however often the variant comes again.
	VariantIdentifyingData const renamed = make_variant( "rs9", "1", 100, "A", "G" ) ;
	EXPECT_EQ( store( *outputter, renamed ), id ) ;
	EXPECT_EQ( store( *outputter, renamed ), id ) ;
	// Names meaning "no name" are not recorded.
	EXPECT_EQ( store( *outputter, make_variant( "---", "1", 100 ) ), id ) ;
	EXPECT_EQ( store( *outputter, make_variant( ".", "1", 100 ) ), id ) ;

	// Anything else that differs makes another row.
	struct Case { char const* what ; VariantIdentifyingData variant ; } const different[] = {
		{ "alleles swapped", make_variant( "rs1", "1", 100, "G", "A" ) },
		{ "other chromosome", make_variant( "rs1", "2", 100 ) },
		{ "other position", make_variant( "rs1", "1", 101 ) },
		{ "other second allele", make_variant( "rs1", "1", 100, "A", "T" ) },
		{ "no chromosome", make_variant( "rs1", "", 100 ) },
		// Above 2^31 - 1: must be stored as it is, not wrapped to negative.
		{ "late position", make_variant( "rs1", "1", 3000000000u ) }
	} ;
	std::vector< DBOutputter::VariantId > ids ;
	for( Case const& c: different ) {
		DBOutputter::VariantId const new_id = store( *outputter, c.variant ) ;
		EXPECT_NE( new_id, id ) << c.what ;
		for( DBOutputter::VariantId other: ids ) {
			EXPECT_NE( new_id, other ) << c.what ;
		}
		// ...which later lookups find again.
		EXPECT_EQ( store( *outputter, c.variant ), new_id ) << c.what ;
		ids.push_back( new_id ) ;
	}

	EXPECT_EQ(
		query( filename, "SELECT id, rsid, chromosome, position, alleleA, alleleB FROM Variant ORDER BY id" ),
		Rows( {
			{ "1", "rs1", "1", "100", "A", "G" },
			{ "2", "rs1", "1", "100", "G", "A" },
			{ "3", "rs1", "2", "100", "A", "G" },
			{ "4", "rs1", "1", "101", "A", "G" },
			{ "5", "rs1", "1", "100", "A", "T" },
			{ "6", "rs1", "NULL", "100", "A", "G" },
			{ "7", "rs1", "1", "3000000000", "A", "G" }
		} )
	) ;
	EXPECT_EQ( query( filename, "SELECT variant_id, identifier FROM VariantIdentifier" ), Rows( { { "1", "rs9" } } ) ) ;
}

TEST_F( DBOutputterTest, RecordsFurtherIdentifiers ) {
	std::unique_ptr< DBOutputter > outputter = make() ;
	VariantIdentifyingData variant = make_variant( "rs1", "1", 100 ) ;
	variant.add_identifier( "snp1" ) ;
	variant.add_identifier( "---" ) ;
	variant.add_identifier( "." ) ;
	variant.add_identifier( "rs1" ) ;
	DBOutputter::VariantId const id = store( *outputter, variant ) ;
	EXPECT_EQ( query( filename, "SELECT variant_id, identifier FROM VariantIdentifier" ), Rows( { { "1", "snp1" } } ) ) ;

	// Found again under another name carrying the first name as a further
	// identifier: the new name is recorded, the stored rsid is not.
	VariantIdentifyingData again = make_variant( "rs7", "1", 100 ) ;
	again.add_identifier( "rs1" ) ;
	again.add_identifier( "snp1" ) ;
	again.add_identifier( "snp2" ) ;
	EXPECT_EQ( store( *outputter, again ), id ) ;
	EXPECT_EQ(
		query( filename, "SELECT variant_id, identifier FROM VariantIdentifier ORDER BY rowid" ),
		Rows( { { "1", "snp1" }, { "1", "rs7" }, { "1", "snp2" } } )
	) ;
	// The view gives one row per variant (the order of the joined
	// identifiers is up to SQLite).
	EXPECT_EQ(
		query( filename, "SELECT id, rsid, LENGTH( alternate_identifier ) FROM VariantView" ),
		Rows( { { "1", "rs1", "13" } } )
	) ;
}

TEST_F( DBOutputterTest, MissingAllelesAreStoredAsADotAndFoundAgain ) {
	std::unique_ptr< DBOutputter > outputter = make() ;
	VariantIdentifyingData one_allele( "rs1" ) ;
	one_allele.set_position( GenomePosition( Chromosome( "1" ), 100 ) ) ;
	VariantIdentifyingData no_allele = one_allele ;
	one_allele.add_allele( "A" ) ;

	DBOutputter::VariantId const id1 = store( *outputter, one_allele ) ;
	DBOutputter::VariantId const id0 = store( *outputter, no_allele ) ;
	EXPECT_EQ( store( *outputter, one_allele ), id1 ) ;
	EXPECT_EQ( store( *outputter, no_allele ), id0 ) ;
	EXPECT_EQ(
		query( filename, "SELECT id, alleleA, alleleB FROM Variant ORDER BY id" ),
		Rows( { { "1", "A", "." }, { "2", ".", "." } } )
	) ;
}

TEST_F( DBOutputterTest, MatchSpecification ) {
	struct Case { char const* spec ; bool valid ; bool match_rsid ; } const cases[] = {
		{ "position,alleles", true, false },
		{ " alleles ,\tposition\n", true, false },
		{ "position,alleles,rsid", true, true },
		{ "rsid, alleles, position, ids", true, true },
		{ "position", false, false },
		{ "alleles", false, false },
		{ "", false, false },
		{ "position alleles", false, false },
		{ "Position,Alleles", false, false }
	} ;
	for( Case const& c: cases ) {
		if( c.valid ) {
			EXPECT_EQ( tabulo::impl::get_match_rsid( c.spec ), c.match_rsid ) << c.spec ;
		} else {
			try {
				tabulo::impl::get_match_rsid( c.spec ) ;
				ADD_FAILURE() << c.spec ;
			} catch( ruzerev::BadArgumentError const& e ) {
				EXPECT_EQ( e.get_function(), "tabulo::impl::get_match_rsid()" ) ;
				EXPECT_EQ( e.get_arguments(), "spec=\"" + std::string( c.spec ) + "\"" ) ;
				EXPECT_EQ( e.get_message(), "Spec must include position and alleles." ) ;
			}
		}
	}
	EXPECT_THROW( make( "run", "position" ), ruzerev::BadArgumentError ) ;
}

TEST_F( DBOutputterTest, MatchingOnRsidSeparatesVariantsByName ) {
	std::unique_ptr< DBOutputter > outputter = make( "run", "position,alleles,rsid" ) ;
	DBOutputter::VariantId const id1 = store( *outputter, make_variant( "rs1", "1", 100 ) ) ;
	DBOutputter::VariantId const id2 = store( *outputter, make_variant( "rs2", "1", 100 ) ) ;
	EXPECT_NE( id1, id2 ) ;
	EXPECT_EQ( store( *outputter, make_variant( "rs2", "1", 100 ) ), id2 ) ;
	EXPECT_EQ( testing_support::count_rows( filename, "VariantIdentifier" ), 0 ) ;
}

TEST_F( DBOutputterTest, ExistingAnalysisIsRefusedByName ) {
	// A database whose Analysis table allows each name and chunk only once.
	{
		db::Connection::UniquePtr connection = db::Connection::create( filename ) ;
		connection->run_statement( "CREATE TABLE Analysis ( id INTEGER PRIMARY KEY, name TEXT, chunk TEXT, UNIQUE( name, chunk ) )" ) ;
		connection->run_statement( "INSERT INTO Analysis( name, chunk ) VALUES( 'run', 'desc' )" ) ;
	}
	try {
		make( "run" ) ;
		ADD_FAILURE() ;
	} catch( ruzerev::BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "tabulo::DBOutputter::store_metadata()" ) ;
		EXPECT_EQ( e.get_arguments(), "analysis_name=\"run\"" ) ;
		EXPECT_EQ( e.get_message(), "An analysis with name \"run\" and chunk \"desc\" already exists" ) ;
	}
	EXPECT_NO_THROW( make( "other run" ) ) ;
}

// With name_is_unique, a completed analysis of the name refuses a run at
// opening, before anything is written; one that completes while the run
// goes on refuses its completion, and the run's analysis stays incomplete.
// Incomplete analyses of the name, and any name without the rule, pass.
TEST_F( DBOutputterTest, AUniqueNameRefusesASecondCompletedAnalysis ) {
	auto unique = [this]( std::string const& name ) {
		return std::unique_ptr< DBOutputter >( new DBOutputter(
			filename, name, "desc", {}, "position,alleles", clock(), DBOutputter::Check(), DBOutputter::name_is_unique
		) ) ;
	} ;
	// A new database, and one whose analyses of the name are incomplete.
	std::unique_ptr< DBOutputter > slow = unique( "job" ) ;
	std::unique_ptr< DBOutputter > fast = unique( "job" ) ;
	fast->finalise( 0 ) ;
	std::uint32_t const changes = change_counter( filename ) ;
	try {
		unique( "job" ) ;
		ADD_FAILURE() << "no error" ;
	} catch( ruzerev::BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "tabulo::DBOutputter::check_no_completed_analysis_of_the_name()" ) ;
		EXPECT_EQ( e.get_arguments(), "analysis_name=\"job\"" ) ;
		EXPECT_EQ( e.get_message(),
			"An analysis with name \"job\" already exists in the database \"" + filename + "\" and completed"
			" (analysis 2, started 2024-01-02 03:04:02, completed 2024-01-02 03:04:03): the name is taken by that completed analysis."
			" Nothing was written. If this run is another job of the study (another chromosome or piece), give it an -analysis_name of"
			" its own, or an -analysis_description that tells it apart; only to replace that same job's results, remove the earlier"
			" analysis (the recipe in the README's \"Into one database\" section), then run this job again" ) ;
	}
	EXPECT_EQ( change_counter( filename ), changes ) ;
	try {
		slow->finalise( 0 ) ;
		ADD_FAILURE() << "no error" ;
	} catch( ruzerev::BadArgumentError const& e ) {
		EXPECT_EQ( e.get_message(),
			"An analysis with name \"job\" completed in the database \"" + filename + "\" while this run went on"
			" (analysis 2, started 2024-01-02 03:04:02, completed 2024-01-02 03:04:03). This run's rows are kept under analysis 1,"
			" which stays \"incomplete\" so that the export of completed analyses gives each variant once. To keep this run's rather than"
			" the earlier one's, remove the earlier analysis (the recipe in the README's \"Into one database\" section), then run this job again;"
			" to keep both, give this run another -analysis_name" ) ;
	}
	EXPECT_EQ(
		query( filename, "SELECT analysis_id, status FROM AnalysisStatus ORDER BY analysis_id" ),
		Rows( { { "1", "incomplete" }, { "2", "success" } } )
	) ;
	// Without the rule, and under another name, runs go through.
	EXPECT_NO_THROW( make( "job" )->finalise( 0 ) ) ;
	EXPECT_NO_THROW( unique( "other job" )->finalise( 0 ) ) ;

	// Parts of one name told apart by their descriptions pass; a part again
	// is refused, naming both, and told first to take a description of its
	// own (another part) rather than remove the completed one.
	auto part = [this]( std::string const& description ) {
		return std::unique_ptr< DBOutputter >( new DBOutputter(
			filename, "study", description, {}, "position,alleles", clock(), DBOutputter::Check(), DBOutputter::name_and_description_are_unique
		) ) ;
	} ;
	EXPECT_NO_THROW( part( "piece 1" )->finalise( 0 ) ) ;
	EXPECT_NO_THROW( part( "piece 2" )->finalise( 0 ) ) ;
	try {
		part( "piece 1" ) ;
		ADD_FAILURE() << "no error" ;
	} catch( ruzerev::BadArgumentError const& e ) {
		EXPECT_EQ( e.get_message(),
			"An analysis with name \"study\" and description \"piece 1\" already exists in the database \"" + filename + "\" and completed"
			" (analysis 5, started 2024-01-02 03:04:08, completed 2024-01-02 03:04:09): the name and description are taken by that completed"
			" analysis. Nothing was written. If this run is another job of the study, give it an -analysis_description of its own (or another"
			" -analysis_name); only to replace that same job's results, remove the earlier analysis (the recipe in the README's"
			" \"Into one database\" section), then run this job again" ) ;
	}
}

TEST_F( DBOutputterTest, OtherFailuresRecordingTheAnalysisAreNotReportedAsDuplicates ) {
	{
		db::Connection::UniquePtr connection = db::Connection::create( filename ) ;
		connection->run_statement( "CREATE TABLE Analysis ( id INTEGER PRIMARY KEY, name TEXT, chunk TEXT)" ) ;
		// Fails every insert with an integer overflow, not a constraint.
		connection->run_statement(
			"CREATE TRIGGER overflow AFTER INSERT ON Analysis BEGIN SELECT abs( -9223372036854775807 - 1 ) ; END"
		) ;
	}
	EXPECT_THROW( make(), db::StatementStepError ) ;
}

namespace {
	// The detail column of each step of the statement's query plan.
	std::vector< std::string > query_plan( db::Connection& connection, std::string const& sql ) {
		db::SQLStatement::UniquePtr statement = connection.get_statement( "EXPLAIN QUERY PLAN " + sql ) ;
		std::vector< std::string > result ;
		while( statement->step() ) {
			result.push_back( statement->get_column_string( 3 ) ) ;
		}
		return result ;
	}

	std::string joined( std::vector< std::string > const& steps ) {
		std::string result ;
		for( std::string const& step: steps ) {
			result += "\n  " + step ;
		}
		return result ;
	}

	bool starts_with( std::string const& text, std::string const& prefix ) {
		return text.compare( 0, prefix.size(), prefix ) == 0 ;
	}
}

// Finding a variant or an identifier reads only the matching entries of an
// index, whatever the database holds: a plan that scans a table makes a run
// take time growing with the square of its variants.
TEST_F( DBOutputterTest, PerVariantLookupsSearchAnIndex ) {
	// What earlier runs left in the database.
	struct State { char const* what ; int variants ; bool finalised ; bool analysed ; } const states[] = {
		{ "new database", 0, false, false },
		{ "variants stored", 3000, false, false },
		// Finalising adds the indexes on rsid and on variant_id.
		{ "earlier run finalised", 3000, true, false },
		// Statistics let the planner weigh the indexes against each other.
		{ "analysed", 3000, true, true }
	} ;
	for( State const& state: states ) {
		for( bool const match_rsid: { false, true } ) {
			SCOPED_TRACE( std::string( state.what ) + ( match_rsid ? ", matching on rsid" : "" ) ) ;
			TempDir case_dir ;
			std::string const name = case_dir.path( "r.sqlite" ) ;
			if( state.variants > 0 ) {
				DBOutputter earlier( name, "earlier", "desc", {}, "position,alleles", clock() ) ;
				db::Transaction::UniquePtr transaction = earlier.open_transaction() ;
				for( int i = 0; i < state.variants; ++i ) {
					// Several chromosomes, and some variants without one.
					VariantIdentifyingData variant = make_variant(
						"rs" + std::to_string( i ), i % 4 ? std::to_string( i % 3 + 1 ) : "", GenomePosition::Position( 1000 + i )
					) ;
					variant.add_identifier( "SNP" + std::to_string( i ) ) ;
					earlier.get_or_create_variant( variant ) ;
				}
				transaction->commit() ;
				if( state.finalised ) {
					earlier.finalise( 1 ) ;
				}
				if( state.analysed ) {
					earlier.connection().run_statement( "ANALYZE" ) ;
				}
			}
			DBOutputter outputter( name, "run", "desc", {}, match_rsid ? "position,alleles,rsid" : "position,alleles", clock() ) ;
			struct Lookup { std::string sql ; std::string table ; } const lookups[] = {
				{ tabulo::impl::find_variant_sql( match_rsid ), "Variant" },
				{ tabulo::impl::find_named_variants_sql, "Variant" },
				{ tabulo::impl::find_variant_identifier_sql, "VariantIdentifier" }
			} ;
			for( Lookup const& lookup: lookups ) {
				std::vector< std::string > const plan = query_plan( outputter.connection(), lookup.sql ) ;
				bool searches = false ;
				for( std::string const& step: plan ) {
					EXPECT_FALSE( starts_with( step, "SCAN" ) ) << lookup.sql << joined( plan ) ;
					searches = searches || starts_with( step, "SEARCH " + lookup.table + " USING INDEX " ) ;
				}
				EXPECT_TRUE( searches ) << lookup.sql << joined( plan ) ;
			}
		}
	}
}

// A missing chromosome is looked up as "." and finds a row holding NULL or
// the name "."; a named chromosome finds only its own name. Where several
// stored rows match, the earliest is the variant's row.
TEST_F( DBOutputterTest, MissingChromosomeMatchesNullOrADotAndTheEarliestRowWins ) {
	std::unique_ptr< DBOutputter > outputter = make() ;
	outputter->connection().run_statement(
		"INSERT INTO Variant ( id, rsid, chromosome, position, alleleA, alleleB ) VALUES"
		" ( 1, 'rs1', '.', 100, 'A', 'G' ), ( 2, 'rs2', NULL, 100, 'A', 'G' ),"
		" ( 3, 'rs3', NULL, 200, 'A', 'G' ), ( 4, 'rs4', '.', 200, 'A', 'G' ),"
		" ( 5, 'rs5', 'NA', 300, 'A', 'G' ),"
		" ( 6, 'rs6', NULL, 400, 'A', 'G' )"
	) ;
	struct Case { char const* chromosome ; GenomePosition::Position position ; DBOutputter::VariantId expected ; } const cases[] = {
		{ "", 100, 1 }, { ".", 100, 1 },
		{ "", 200, 3 }, { ".", 200, 3 },
		// "NA" is a name like any other.
		{ "NA", 300, 5 }, { "", 300, 7 },
		{ "", 400, 6 }, { "1", 400, 8 }, { "1", 400, 8 },
		// A new variant without a chromosome, then found under ".".
		{ "", 500, 9 }, { ".", 500, 9 }, { "", 500, 9 }
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( store( *outputter, make_variant( "rs1", c.chromosome, c.position ) ), c.expected )
			<< "chromosome \"" << c.chromosome << "\" at " << c.position ;
	}
	EXPECT_EQ(
		query( filename, "SELECT id, chromosome, position FROM Variant WHERE id > 6 ORDER BY id" ),
		Rows( { { "7", "NULL", "300" }, { "8", "1", "400" }, { "9", "NULL", "500" } } )
	) ;
}

namespace {
	DBOutputter::VariantId claim( DBOutputter& outputter, VariantIdentifyingData const& variant ) {
		db::Transaction::UniquePtr transaction = outputter.open_transaction() ;
		DBOutputter::VariantId const result = outputter.claim_variant( variant ) ;
		transaction->commit() ;
		return result ;
	}
}

// The variants of one run never share a Variant row: not two names at one
// position with the same alleles, not a record repeated whole. A rerun of
// the same variants claims the same rows in the same order, whatever order
// the rows were made in; a name no stored row has gets a row of its own.
TEST_F( DBOutputterTest, ClaimedVariantsKeepRowsOfTheirOwnAcrossRuns ) {
	VariantIdentifyingData a = make_variant( "rsA", "1", 100 ) ;
	a.add_identifier( "SNP1" ) ;
	VariantIdentifyingData const b = make_variant( "rsB", "1", 100 ) ;
	std::vector< VariantIdentifyingData > const run = { a, b, b, make_variant( "rsA", "", 100 ), a } ;
	std::vector< DBOutputter::VariantId > first_ids ;
	{
		std::unique_ptr< DBOutputter > first = make( "first" ) ;
		for( VariantIdentifyingData const& variant: run ) {
			first_ids.push_back( claim( *first, variant ) ) ;
		}
	}
	EXPECT_EQ( first_ids, std::vector< DBOutputter::VariantId >( { 1, 2, 3, 4, 5 } ) ) ;
	EXPECT_EQ(
		query( filename, "SELECT id, rsid, chromosome, alternate_identifier FROM VariantView ORDER BY id" ),
		Rows( { { "1", "rsA", "1", "SNP1" }, { "2", "rsB", "1", "NULL" }, { "3", "rsB", "1", "NULL" }, { "4", "rsA", "NULL", "NULL" }, { "5", "rsA", "1", "SNP1" } } )
	) ;

	// The same variants again, and in another order.
	struct Case { char const* what ; std::vector< std::size_t > order ; std::vector< DBOutputter::VariantId > expected ; } const cases[] = {
		{ "same order", { 0, 1, 2, 3, 4 }, { 1, 2, 3, 4, 5 } },
		{ "reversed", { 4, 3, 2, 1, 0 }, { 1, 4, 2, 3, 5 } },
		{ "fewer", { 1, 0 }, { 2, 1 } }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		std::unique_ptr< DBOutputter > again = make( c.what ) ;
		std::vector< DBOutputter::VariantId > ids ;
		for( std::size_t i: c.order ) {
			ids.push_back( claim( *again, run[i] ) ) ;
		}
		EXPECT_EQ( ids, c.expected ) ;
		EXPECT_EQ( testing_support::count_rows( filename, "Variant" ), 5 ) ;
		EXPECT_EQ( testing_support::count_rows( filename, "VariantIdentifier" ), 2 ) ;
	}

	// Named otherwise by a later run: a row of that name. A name that is
	// another row's further identifier is not that row's name.
	std::unique_ptr< DBOutputter > renamed = make( "renamed" ) ;
	EXPECT_EQ( claim( *renamed, make_variant( "rsC", "1", 100 ) ), 6 ) ;
	EXPECT_EQ( claim( *renamed, make_variant( "SNP1", "1", 100 ) ), 7 ) ;
	EXPECT_EQ( claim( *renamed, make_variant( "rsA", "1", 100, "G", "A" ) ), 8 ) ;
	// get_or_create_variant(), for comparison, matches on position and
	// alleles alone.
	EXPECT_EQ( store( *renamed, make_variant( "rsD", "1", 100 ) ), 1 ) ;
}
