#include <algorithm>
#include <iostream>
#include <string>
#include <vector>
#include <sqlite3.h>
#include "db/Error.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruvuzezezo/get_current_time_as_string.hpp"
#include "tabulo/DBOutputter.hpp"

namespace tabulo {
	namespace {
		typedef ruzerev::string_utils::slice slice ;

		// Long enough to outlast any other run writing to the same file.
		double const transaction_limit = 7200 ;

		// Stands for an allele the variant does not have, as in the flat file.
		// Binding NULL instead would never match a stored row (NULL = NULL is
		// not true in SQL) and would add a duplicate Variant row every time.
		char const* const absent_allele = "." ;

		// Identifiers that mean "no identifier" in the input formats.
		bool is_placeholder_identifier( slice const& identifier ) {
			return identifier == "---" || identifier == "." ;
		}

		char const* const schema[] = {
			"CREATE TABLE IF NOT EXISTS Variant ( id INTEGER PRIMARY KEY, rsid TEXT, chromosome TEXT, position INTEGER, alleleA TEXT, alleleB TEXT )",
			"CREATE INDEX IF NOT EXISTS Variant_position_index ON Variant( chromosome, position )",
			"CREATE TABLE IF NOT EXISTS VariantIdentifier ( variant_id INTEGER NOT NULL, identifier TEXT, FOREIGN KEY( variant_id ) REFERENCES Variant( id ) ) ",
			"CREATE INDEX IF NOT EXISTS VariantIdentifierIdentifierIndex ON VariantIdentifier( identifier )",
			"CREATE TABLE IF NOT EXISTS Analysis ( id INTEGER PRIMARY KEY, name TEXT, chunk TEXT)",
			"CREATE TABLE IF NOT EXISTS AnalysisProperty( analysis_id INTEGER NOT NULL REFERENCES Analysis( id ), property TEXT NOT NULL, value TEXT, source TEXT)",
			"CREATE VIEW IF NOT EXISTS AnalysisPropertyView AS SELECT analysis_id, name, property, value FROM AnalysisProperty AP INNER JOIN Analysis A ON A.id = AP.analysis_id",
			"CREATE TABLE IF NOT EXISTS AnalysisStatus ( analysis_id INTEGER NOT NULL REFERENCES Analysis( id ), started TEXT NOT NULL, completed TEXT, status TEXT NOT NULL )",
			"CREATE VIEW IF NOT EXISTS AnalysisStatusView AS SELECT analysis_id, name AS analysis, chunk, started, completed, status FROM AnalysisStatus AST INNER JOIN Analysis A ON A.id == AST.analysis_id",
			"CREATE TABLE IF NOT EXISTS Variable ( `analysis_id` INTEGER NOT NULL REFERENCES Analysis( id ), `table` TEXT NOT NULL, `name` TEXT NOT NULL, `description` TEXT)",
			"CREATE VIEW IF NOT EXISTS VariantView AS SELECT          V.id AS id, V.rsid AS rsid, V.chromosome AS chromosome, V.position AS position, V.alleleA AS alleleA, V.alleleB AS alleleB, GROUP_CONCAT( VI.identifier ) AS alternate_identifier FROM Variant V LEFT OUTER JOIN VariantIdentifier VI   ON VI.variant_id = V.id GROUP BY V.id"
		} ;

		// The shared objects the schema above makes, with the columns a run
		// writes or reads in each (none listed for a view). An object of one
		// of these names that another program made is found before the
		// schema's statements, which would skip it (IF NOT EXISTS) and fail
		// later on a column it lacks.
		struct SharedObject {
			char const* name ;
			char const* type ;
			std::vector< char const* > columns ;
		} ;
		std::vector< SharedObject > const& shared_objects() {
			static std::vector< SharedObject > const objects = {
				{ "Variant", "table", { "id", "rsid", "chromosome", "position", "alleleA", "alleleB" } },
				{ "VariantIdentifier", "table", { "variant_id", "identifier" } },
				{ "Analysis", "table", { "id", "name", "chunk" } },
				{ "AnalysisProperty", "table", { "analysis_id", "property", "value", "source" } },
				{ "AnalysisPropertyView", "view", {} },
				{ "AnalysisStatus", "table", { "analysis_id", "started", "completed", "status" } },
				{ "AnalysisStatusView", "view", {} },
				{ "Variable", "table", { "analysis_id", "table", "name", "description" } },
				{ "VariantView", "view", {} }
			} ;
			return objects ;
		}

		// "a", "a and b", "a, b and c".
		std::string join_in_words( std::vector< std::string > const& items ) {
			std::string result ;
			for( std::size_t i = 0; i < items.size(); ++i ) {
				if( i > 0 ) {
					result += ( i + 1 == items.size() ) ? " and " : ", " ;
				}
				result += items[i] ;
			}
			return result ;
		}

		char const* const finalise_indexes[] = {
			"CREATE INDEX IF NOT EXISTS Variant_rsid_index ON Variant( rsid )",
			"CREATE INDEX IF NOT EXISTS VariantIdentifierVariantIndex ON VariantIdentifier( variant_id )"
		} ;
	}

	namespace impl {
		// Matches as "IFNULL( chromosome, '.' ) == ?1" would (a missing
		// chromosome is bound as "." and finds rows holding NULL or "."), but
		// in a form that Variant_position_index serves: the IFNULL hides the
		// column from every index, so each lookup would read the whole table
		// and a run would take time growing with the square of its variants.
		// Each branch of the OR is a search on ( chromosome, position ).
		// Ordering by id returns the earliest stored match, as a scan of the
		// table did, also when rows with NULL and "." both match.
		std::string find_variant_sql( bool match_rsid ) {
			return std::string(
				"SELECT id, rsid FROM Variant"
				" WHERE ( chromosome == ?1 OR ( chromosome IS NULL AND ?1 == '.' ) )"
				" AND position == ?2 AND alleleA = ?3 AND alleleB = ?4"
			)
			+ ( match_rsid ? " AND rsid == ?5" : "" )
			+ " ORDER BY id LIMIT 1" ;
		}

		std::string const find_named_variants_sql =
			"SELECT id FROM Variant"
			" WHERE ( chromosome == ?1 OR ( chromosome IS NULL AND ?1 == '.' ) )"
			" AND position == ?2 AND alleleA = ?3 AND alleleB = ?4 AND rsid == ?5"
			" ORDER BY id" ;

		std::vector< std::string > const& shared_schema_names() {
			static std::vector< std::string > const names = {
				"Analysis", "AnalysisProperty", "AnalysisPropertyView", "AnalysisStatus", "AnalysisStatusView",
				"Variable", "Variant", "VariantIdentifier", "VariantView"
			} ;
			return names ;
		}

		// A search of the index on identifier (or, in a database that an
		// earlier run finalised, of the one on variant_id).
		char const* const find_variant_identifier_sql = "SELECT * FROM VariantIdentifier WHERE variant_id == ?1 AND identifier == ?2" ;

		bool get_match_rsid( std::string const& spec ) {
			std::vector< std::string > const pieces = ruzerev::string_utils::split_and_strip( spec, ",", " \t\n" ) ;
			auto has = [&pieces]( char const* name ) {
				return std::find( pieces.begin(), pieces.end(), name ) != pieces.end() ;
			} ;
			if( !has( "position" ) || !has( "alleles" ) ) {
				throw ruzerev::BadArgumentError(
					"tabulo::impl::get_match_rsid()",
					"spec=\"" + spec + "\"",
					"Spec must include position and alleles."
				) ;
			}
			return has( "rsid" ) ;
		}
	}

	DBOutputter::DBOutputter(
		std::string const& filename,
		std::string const& analysis_name,
		std::string const& analysis_description,
		Metadata const& metadata,
		std::string const& snp_match_fields,
		Clock clock,
		Check const& check_before_writing,
		NameUse name_use
	):
		m_analysis_name( analysis_name ),
		m_analysis_description( analysis_description ),
		m_metadata( metadata ),
		m_match_rsid( impl::get_match_rsid( snp_match_fields ) ),
		m_name_use( name_use ),
		m_clock( clock ? clock : Clock( &ruvuzezezo::get_current_time_as_string ) ),
		m_connection( db::Connection::create( filename ) ),
		m_analysis_id( 0 )
	{
		set_pragmas() ;
		db::Transaction::UniquePtr transaction = open_transaction() ;
		check_shared_objects() ;
		if( check_before_writing ) {
			check_before_writing( *m_connection ) ;
		}
		check_no_completed_analysis_of_the_name( false ) ;
		create_schema() ;
		construct_statements() ;
		store_metadata() ;
		transaction->commit() ;
	}

	DBOutputter::~DBOutputter() {}

	void DBOutputter::set_pragmas() {
		// Not syncing speeds up the writes; it risks the file only when the
		// whole machine stops, not when this process is killed.
		try {
			m_connection->run_statement( "PRAGMA synchronous = OFF" ) ;
		}
		catch( db::Error const& ) {
			// Ended by a line break: whatever comes next (the error of a
			// file that is not a database, say) starts a line of its own.
			std::cerr << "tabulo::DBOutputter::DBOutputter(): unable to set PRAGMA synchronous=OFF, is another connection using this database?\n" ;
		}
	}

	db::Transaction::UniquePtr DBOutputter::open_transaction() {
		db::Transaction::UniquePtr transaction = m_connection->open_transaction( transaction_limit ) ;
		if( !transaction ) {
			// Going on outside a transaction would only fail statement by
			// statement on the same lock.
			throw db::Error(
				"tabulo::DBOutputter::open_transaction()", m_connection->get_spec(), SQLITE_BUSY,
				"another connection kept the database locked for longer than this run waits"
			) ;
		}
		return transaction ;
	}

	void DBOutputter::check_shared_objects() {
		db::SQLStatement::UniquePtr const find = m_connection->get_statement(
			"SELECT type, name FROM sqlite_master WHERE name = ?1 COLLATE NOCASE"
		) ;
		std::vector< std::string > all_names ;
		for( SharedObject const& object: shared_objects() ) {
			all_names.push_back( object.name ) ;
		}
		std::string const way_out = ". A results database keeps the variants and analyses of all its runs in "
			+ join_in_words( all_names ) + ", whatever -table_name says, so another -table_name cannot avoid this:"
			" give -odb a new database file (or one written by this program)" ;
		for( SharedObject const& object: shared_objects() ) {
			find->reset() ;
			find->bind( 1, std::string( object.name ) ) ;
			if( !find->step() ) {
				continue ;
			}
			std::string const type = find->get_column< std::string >( 0 ) ;
			std::string const name = find->get_column< std::string >( 1 ) ;
			if( type != object.type ) {
				throw db::Error(
					"tabulo::DBOutputter::check_shared_objects()", m_connection->get_spec(), SQLITE_ERROR,
					"the database already holds a " + type + " named \"" + name + "\" where this program keeps a "
						+ object.type + " of that name" + way_out
				) ;
			}
			if( object.columns.empty() ) {
				continue ;
			}
			// The name is one of the fixed names above, safe to write into the SQL.
			db::SQLStatement::UniquePtr const columns = m_connection->get_statement( "PRAGMA table_info( " + std::string( object.name ) + " )" ) ;
			std::vector< std::string > present ;
			while( columns->step() ) {
				present.push_back( ruzerev::string_utils::to_lower( columns->get_column< std::string >( 1 ) ) ) ;
			}
			std::vector< std::string > lacking ;
			for( char const* column: object.columns ) {
				if( std::find( present.begin(), present.end(), ruzerev::string_utils::to_lower( column ) ) == present.end() ) {
					lacking.push_back( column ) ;
				}
			}
			if( !lacking.empty() ) {
				throw db::Error(
					"tabulo::DBOutputter::check_shared_objects()", m_connection->get_spec(), SQLITE_ERROR,
					"the database already holds a table \"" + name + "\" without the column"
						+ ( lacking.size() == 1 ? " " : "s " ) + join_in_words( lacking )
						+ " that this program stores there: another program made it" + way_out
				) ;
			}
		}
	}

	void DBOutputter::check_no_completed_analysis_of_the_name( bool while_running ) {
		if( m_name_use == name_may_repeat ) {
			return ;
		}
		bool const with_description = ( m_name_use == name_and_description_are_unique ) ;
		// A new database has no analyses yet (check_shared_objects() has
		// made sure that tables of these names are this program's).
		db::SQLStatement::UniquePtr const tables = m_connection->get_statement(
			"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name COLLATE NOCASE IN ( 'Analysis', 'AnalysisStatus' )"
		) ;
		tables->step() ;
		if( tables->get_column< int >( 0 ) != 2 ) {
			return ;
		}
		// The name is bound, never pasted into the SQL.
		db::SQLStatement::UniquePtr const find = m_connection->get_statement(
			"SELECT A.id, S.started, IFNULL( S.completed, '' ) FROM Analysis A INNER JOIN AnalysisStatus S ON S.analysis_id = A.id"
			" WHERE A.name = ?1 AND S.status = 'success' AND A.id != ?2 AND ( ?3 = 0 OR A.chunk = ?4 ) ORDER BY A.id LIMIT 1"
		) ;
		find->bind( 1, m_analysis_name ).bind( 2, m_analysis_id ).bind( 3, with_description ? 1 : 0 ).bind( 4, m_analysis_description ) ;
		if( !find->step() ) {
			return ;
		}
		std::string const earlier = "analysis " + std::to_string( find->get_column< std::int64_t >( 0 ) )
			+ ", started " + find->get_column< std::string >( 1 ) + ", completed " + find->get_column< std::string >( 2 ) ;
		std::string const which = "An analysis with name \"" + m_analysis_name + "\""
			+ ( with_description ? " and description \"" + m_analysis_description + "\"" : std::string() ) ;
		std::string const recipe = "remove the earlier analysis (the recipe in the README's \"Into one database\" section), then run this job again" ;
		// The run may be another job of the study (another chromosome or
		// piece) given a name that is taken: it shares no variant with the
		// completed analysis, and removing that analysis would delete the
		// other job's results. Only a rerun of the same job replaces it.
		std::string const another_job = with_description
			? "If this run is another job of the study, give it an -analysis_description of its own (or another -analysis_name)"
			: "If this run is another job of the study (another chromosome or piece), give it an -analysis_name of its own,"
				" or an -analysis_description that tells it apart" ;
		std::string const message = while_running
			? ( which + " completed in the database \"" + m_connection->get_spec()
				+ "\" while this run went on (" + earlier + "). This run's rows are kept under analysis " + std::to_string( m_analysis_id )
				+ ", which stays \"incomplete\" so that the export of completed analyses gives each variant once. To keep this run's rather than the earlier one's, "
				+ recipe + "; to keep both, give this run another -analysis_name" )
			: ( which + " already exists in the database \"" + m_connection->get_spec()
				+ "\" and completed (" + earlier + "): the name" + ( with_description ? " and description are" : " is" )
				+ " taken by that completed analysis. Nothing was written. " + another_job
				+ "; only to replace that same job's results, " + recipe ) ;
		throw AnalysisNameTakenError(
			"tabulo::DBOutputter::check_no_completed_analysis_of_the_name()",
			"analysis_name=\"" + m_analysis_name + "\"",
			message
		) ;
	}

	void DBOutputter::create_schema() {
		for( char const* sql: schema ) {
			m_connection->run_statement( sql ) ;
		}
	}

	void DBOutputter::construct_statements() {
		m_insert_variable_statement = m_connection->get_statement(
			"INSERT INTO Variable ( analysis_id, `table`, `name`, `description` ) VALUES( ?, ?, ?, ? )"
		) ;
		m_insert_analysis_statement = m_connection->get_statement(
			"INSERT INTO Analysis( name, chunk ) VALUES ( ?1, ?2 )"
		) ;
		m_insert_analysis_property_statement = m_connection->get_statement(
			"INSERT OR REPLACE INTO AnalysisProperty ( analysis_id, property, value, source ) VALUES ( ?1, ?2, ?3, ?4 )"
		) ;
		m_find_variant_statement = m_connection->get_statement( impl::find_variant_sql( m_match_rsid ) ) ;
		m_find_named_variants_statement = m_connection->get_statement( impl::find_named_variants_sql ) ;
		m_insert_variant_statement = m_connection->get_statement(
			"INSERT INTO Variant ( rsid, chromosome, position, alleleA, alleleB ) VALUES( ?1, ?2, ?3, ?4, ?5 )"
		) ;
		m_find_variant_identifier_statement = m_connection->get_statement( impl::find_variant_identifier_sql ) ;
		m_insert_variant_identifier_statement = m_connection->get_statement(
			"INSERT INTO VariantIdentifier( variant_id, identifier ) VALUES ( ?1, ?2 )"
		) ;
	}

	void DBOutputter::store_metadata() {
		try {
			m_analysis_id = create_analysis( m_analysis_name, m_analysis_description ) ;
		}
		catch( db::StatementStepError const& e ) {
			// Only a constraint (a database whose Analysis table was made
			// unique on name and chunk) means the analysis exists already;
			// any other failure is reported as it is.
			if( ( e.get_error() & 0xff ) != SQLITE_CONSTRAINT ) {
				throw ;
			}
			throw ruzerev::BadArgumentError(
				"tabulo::DBOutputter::store_metadata()",
				"analysis_name=\"" + m_analysis_name + "\"",
				"An analysis with name \"" + m_analysis_name + "\" and chunk \"" + m_analysis_description + "\" already exists"
			) ;
		}
		start_analysis( m_analysis_id ) ;
		for( Metadata::value_type const& option: m_metadata ) {
			set_analysis_property(
				m_analysis_id,
				option.first,
				ruzerev::string_utils::join( option.second.first, "," ),
				option.second.second
			) ;
		}
	}

	DBOutputter::AnalysisId DBOutputter::create_analysis( std::string const& name, std::string const& description ) {
		db::SQLStatement& statement = *m_insert_analysis_statement ;
		statement.bind( 1, name ).bind( 2, description ) ;
		statement.step() ;
		AnalysisId const result = m_connection->get_last_insert_row_id() ;
		statement.reset() ;
		return result ;
	}

	void DBOutputter::start_analysis( AnalysisId analysis_id ) {
		db::SQLStatement::UniquePtr statement = m_connection->get_statement(
			"INSERT INTO AnalysisStatus( analysis_id, started, status ) VALUES( ?, ?, ? )"
		) ;
		statement->bind( 1, analysis_id ).bind( 2, m_clock() ).bind( 3, "incomplete" ) ;
		statement->step() ;
	}

	void DBOutputter::end_analysis( AnalysisId analysis_id ) {
		db::SQLStatement::UniquePtr statement = m_connection->get_statement(
			"UPDATE AnalysisStatus SET completed = ?, status = ? WHERE analysis_id == ?"
		) ;
		statement->bind( 1, m_clock() ).bind( 2, "success" ).bind( 3, analysis_id ) ;
		statement->step() ;
	}

	void DBOutputter::set_analysis_property(
		AnalysisId analysis_id,
		std::string const& property,
		std::string const& value,
		std::string const& source
	) {
		db::SQLStatement& statement = *m_insert_analysis_property_statement ;
		statement
			.bind( 1, analysis_id )
			.bind( 2, property )
			.bind( 3, ruzerev::VariantEntry( value ) )
			.bind( 4, source ) ;
		statement.step() ;
		statement.reset() ;
	}

	void DBOutputter::create_variable( std::string const& table_name, std::string const& variable_name ) {
		db::SQLStatement& statement = *m_insert_variable_statement ;
		statement
			.bind( 1, m_analysis_id )
			.bind( 2, table_name )
			.bind( 3, variable_name ) ;
		statement.step() ;
		statement.reset() ;
	}

	void DBOutputter::add_variant_identifier( VariantId variant_id, slice const& identifier ) {
		db::SQLStatement& find = *m_find_variant_identifier_statement ;
		find.bind( 1, variant_id ).bind( 2, identifier ) ;
		bool const exists = find.step() ;
		find.reset() ;
		if( !exists ) {
			db::SQLStatement& insert = *m_insert_variant_identifier_statement ;
			insert.bind( 1, variant_id ).bind( 2, identifier ) ;
			insert.step() ;
			insert.reset() ;
		}
	}

	void DBOutputter::add_alternative_variant_identifier( VariantId variant_id, slice const& identifier, slice const& rsid ) {
		if( identifier != rsid && !is_placeholder_identifier( identifier ) ) {
			add_variant_identifier( variant_id, identifier ) ;
		}
	}

	void DBOutputter::bind_alleles( db::SQLStatement& statement, std::size_t first_index, ruzerev::VariantIdentifyingData const& variant ) const {
		std::size_t const number_of_alleles = variant.number_of_alleles() ;
		for( std::size_t i = 0; i < 2; ++i ) {
			if( i < number_of_alleles ) {
				statement.bind( first_index + i, variant.get_allele( i ) ) ;
			} else {
				statement.bind( first_index + i, absent_allele ) ;
			}
		}
	}

	void DBOutputter::bind_lookup( db::SQLStatement& statement, ruzerev::VariantIdentifyingData const& variant ) const {
		ruzerev::Chromosome const& chromosome = variant.get_position().chromosome() ;
		if( chromosome.is_missing() ) {
			statement.bind( 1, "." ) ;
		} else {
			statement.bind( 1, chromosome.name() ) ;
		}
		// Bound as a 64-bit integer: SQLite's 32-bit binding would turn
		// positions above 2^31 - 1 negative.
		statement.bind( 2, std::int64_t( variant.get_position().position() ) ) ;
		bind_alleles( statement, 3, variant ) ;
	}

	DBOutputter::VariantId DBOutputter::get_or_create_variant( ruzerev::VariantIdentifyingData const& variant ) {
		slice const rsid = variant.get_primary_id() ;

		db::SQLStatement& find = *m_find_variant_statement ;
		bind_lookup( find, variant ) ;
		if( m_match_rsid ) {
			find.bind( 5, rsid ) ;
		}
		bool const found = find.step() ;
		VariantId id = 0 ;
		std::string stored_rsid ;
		if( found ) {
			id = find.get_column< std::int64_t >( 0 ) ;
			stored_rsid = find.get_column< std::string >( 1 ) ;
		}
		// Done with the lookup before anything is written.
		find.reset() ;

		if( !found ) {
			id = insert_variant( variant ) ;
			variant.get_identifiers(
				[this,id,&rsid]( slice const& identifier ) { add_alternative_variant_identifier( id, identifier, rsid ) ; },
				1
			) ;
		} else {
			if( rsid != stored_rsid && !is_placeholder_identifier( rsid ) ) {
				add_variant_identifier( id, rsid ) ;
			}
			slice const stored( stored_rsid ) ;
			variant.get_identifiers(
				[this,id,&stored]( slice const& identifier ) { add_alternative_variant_identifier( id, identifier, stored ) ; },
				1
			) ;
		}
		return id ;
	}

	DBOutputter::VariantId const DBOutputter::ClaimedVariants::dense_limit ;

	bool DBOutputter::ClaimedVariants::contains( VariantId id ) const {
		if( id >= 0 && id < dense_limit ) {
			return static_cast< std::size_t >( id ) < m_dense.size() && m_dense[ static_cast< std::size_t >( id ) ] ;
		}
		return m_sparse.find( id ) != m_sparse.end() ;
	}

	void DBOutputter::ClaimedVariants::insert( VariantId id ) {
		if( id >= 0 && id < dense_limit ) {
			std::size_t const index = static_cast< std::size_t >( id ) ;
			if( index >= m_dense.size() ) {
				// Doubling keeps the cost per variant constant.
				m_dense.resize( std::max( index + 1, 2 * m_dense.size() ), false ) ;
			}
			m_dense[ index ] = true ;
		} else {
			m_sparse.insert( id ) ;
		}
	}

	DBOutputter::VariantId DBOutputter::insert_variant( ruzerev::VariantIdentifyingData const& variant ) {
		ruzerev::Chromosome const& chromosome = variant.get_position().chromosome() ;
		slice const rsid = variant.get_primary_id() ;
		db::SQLStatement& insert = *m_insert_variant_statement ;
		insert.bind( 1, rsid ) ;
		if( chromosome.is_missing() ) {
			insert.bind_NULL( 2 ) ;
		} else {
			insert.bind( 2, chromosome.name() ) ;
		}
		insert.bind( 3, std::int64_t( variant.get_position().position() ) ) ;
		bind_alleles( insert, 4, variant ) ;
		insert.step() ;
		VariantId const id = m_connection->get_last_insert_row_id() ;
		insert.reset() ;
		return id ;
	}

	DBOutputter::VariantId DBOutputter::claim_variant( ruzerev::VariantIdentifyingData const& variant ) {
		slice const rsid = variant.get_primary_id() ;
		db::SQLStatement& find = *m_find_named_variants_statement ;
		bind_lookup( find, variant ) ;
		find.bind( 5, rsid ) ;
		// The earliest row of the name that no earlier variant of this run
		// holds: a rerun of the same files finds the rows of the run before
		// in the same order, duplicated records included.
		VariantId id = 0 ;
		bool found = false ;
		while( !found && find.step() ) {
			id = find.get_column< std::int64_t >( 0 ) ;
			found = !m_claimed.contains( id ) ;
		}
		// Done with the lookup before anything is written.
		find.reset() ;
		if( !found ) {
			id = insert_variant( variant ) ;
		}
		variant.get_identifiers(
			[this,id,&rsid]( slice const& identifier ) { add_alternative_variant_identifier( id, identifier, rsid ) ; },
			1
		) ;
		m_claimed.insert( id ) ;
		return id ;
	}

	void DBOutputter::withdraw_analysis() {
		db::Transaction::UniquePtr transaction = open_transaction() ;
		// Children first, so that the deletions hold also where foreign
		// keys are enforced.
		char const* const deletions[] = {
			"DELETE FROM Variable WHERE analysis_id == ?1",
			"DELETE FROM AnalysisProperty WHERE analysis_id == ?1",
			"DELETE FROM AnalysisStatus WHERE analysis_id == ?1",
			"DELETE FROM Analysis WHERE id == ?1"
		} ;
		for( char const* sql: deletions ) {
			db::SQLStatement::UniquePtr statement = m_connection->get_statement( sql ) ;
			statement->bind( 1, m_analysis_id ) ;
			statement->step() ;
		}
		transaction->commit() ;
	}

	void DBOutputter::finalise( int64_t options ) {
		if( options & 1 ) {
			db::Transaction::UniquePtr transaction = open_transaction() ;
			for( char const* sql: finalise_indexes ) {
				m_connection->run_statement( sql ) ;
			}
			transaction->commit() ;
		}
		{
			db::Transaction::UniquePtr transaction = open_transaction() ;
			check_no_completed_analysis_of_the_name( true ) ;
			end_analysis( m_analysis_id ) ;
			transaction->commit() ;
		}
	}
}
