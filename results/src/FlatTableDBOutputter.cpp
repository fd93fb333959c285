#include <cstddef>
#include <set>
#include <string>
#include <vector>
#include <sqlite3.h>
#include "db/Error.hpp"
#include "db/SQLite3Connection.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "tabulo/FlatTableDBOutputter.hpp"

namespace tabulo {
	namespace {
		char const* const table_name_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_" ;

		std::string const usable_table_name =
			"a table name is made of letters (A-Z, a-z), digits and \"_\", begins with a letter or \"_\", "
			"is not an SQL keyword such as \"select\" nor begins with \"sqlite_\", "
			"and is none of the names the database uses for all runs ("
			"Analysis, AnalysisProperty, AnalysisStatus, Variable, Variant, VariantIdentifier and their views)" ;

		// How many of the columns a table lacks are named in a message.
		std::size_t const columns_named = 10 ;

		// A variable's name as an SQL identifier: in double quotes, with each
		// double quote inside doubled, so any name is one column name.
		std::string quote_identifier( std::string const& name ) {
			std::string result = "\"" ;
			for( char c: name ) {
				result.push_back( c ) ;
				if( c == '"' ) {
					result.push_back( '"' ) ;
				}
			}
			result.push_back( '"' ) ;
			return result ;
		}

		bool is_locked( int error ) {
			return ( error & 0xff ) == SQLITE_BUSY || ( error & 0xff ) == SQLITE_LOCKED ;
		}

		std::string const function_name = "tabulo::FlatTableDBOutputter::set_table_name()" ;

		// Refuses a name that cannot be used, whatever the database holds.
		void check_table_name_is_usable( std::string const& table_name ) {
			std::string const reason = FlatTableDBOutputter::why_table_name_is_unusable( table_name ) ;
			if( !reason.empty() ) {
				throw ruzerev::BadArgumentError( function_name, "table_name=\"" + table_name + "\"", reason ) ;
			}
		}

		// The columns every results table has that a table of these columns
		// lacks, quoted and separated by commas; empty when it has them all.
		std::string fixed_columns_missing( std::vector< std::string > const& table_columns ) ;

		// Raises ruzerev::InputError for a table that lacks the columns every
		// results table has: another program made it.
		void refuse_table_of_another_program( std::string const& database, std::string const& table_name, std::string const& missing ) {
			throw ruzerev::InputError(
				database,
				"the database already holds a table \"" + table_name + "\" without the column(s) " + missing
				+ " that every results table has: another program made it. Write this run's results to a table of their own "
				"(another -table_name) or to a new database file (another -odb)"
			) ;
		}

		std::vector< std::string > columns_of( db::Connection& connection, std::string const& table_name ) {
			// The name is bound, not pasted into the SQL.
			db::SQLStatement::UniquePtr statement = connection.get_statement( "SELECT name FROM pragma_table_info( ?1 )" ) ;
			statement->bind( 1, table_name ) ;
			std::vector< std::string > result ;
			while( statement->step() ) {
				result.push_back( statement->get_column_string( 0 ) ) ;
			}
			return result ;
		}

		void check_table_name_is_free( db::Connection& connection, std::string const& table_name ) {
			std::string const reason = FlatTableDBOutputter::why_table_name_is_taken( connection, table_name ) ;
			if( !reason.empty() ) {
				throw ruzerev::BadArgumentError( function_name, "table_name=\"" + table_name + "\"", reason ) ;
			}
			// A table of the name that another program made is refused here,
			// before this run records anything, rather than at its first block.
			std::vector< std::string > const columns = columns_of( connection, table_name ) ;
			if( !columns.empty() ) {
				std::string const missing = fixed_columns_missing( columns ) ;
				if( !missing.empty() ) {
					refuse_table_of_another_program( connection.get_spec(), table_name, missing ) ;
				}
			}
		}

		// The check the database is opened with: none for the default name.
		DBOutputter::Check check_for( std::string const& table_name ) {
			if( table_name.empty() ) {
				return DBOutputter::Check() ;
			}
			check_table_name_is_usable( table_name ) ;
			return [table_name]( db::Connection& connection ) { check_table_name_is_free( connection, table_name ) ; } ;
		}

		// SQLite compares column names without regard to the case of ASCII letters.
		std::string fold_case( std::string const& name ) {
			std::string result = name ;
			for( char& c: result ) {
				if( c >= 'A' && c <= 'Z' ) {
					c = char( c - 'A' + 'a' ) ;
				}
			}
			return result ;
		}

		std::string fixed_columns_missing( std::vector< std::string > const& table_columns ) {
			std::set< std::string > present ;
			for( std::string const& column: table_columns ) {
				present.insert( fold_case( column ) ) ;
			}
			std::string missing ;
			for( char const* fixed: { "analysis_id", "variant_id", "chromosome", "position" } ) {
				if( present.find( fold_case( fixed ) ) == present.end() ) {
					missing += ( missing.empty() ? "" : ", " ) + quote_identifier( fixed ) ;
				}
			}
			return missing ;
		}
	}

	FlatTableDBOutputter::FlatTableDBOutputter(
		std::string const& filename,
		std::string const& analysis_name,
		std::string const& analysis_description,
		Metadata const& metadata,
		std::string const& snp_match_fields,
		Clock clock,
		std::string const& table_name,
		DBOutputter::NameUse name_use
	) try :
		SinkWithBuffering( "tabulo::FlatTableDBOutputter" ),
		m_outputter( filename, analysis_name, analysis_description, metadata, snp_match_fields, clock, check_for( table_name ), name_use ),
		m_table_name( table_name.empty() ? "Analysis" + std::to_string( m_outputter.analysis_id() ) : table_name ),
		m_finalised( false ),
		m_existing_columns_read( false ),
		m_number_of_variables_checked( 0 ),
		m_rows_saved( 0 )
	{}
	catch( db::Error& error ) {
		// Setting up is one transaction: what failed in it left nothing.
		if( ( error.get_error() & 0xff ) == SQLITE_FULL ) {
			error.add_advice(
				"The disk holding \"" + filename + "\" is full (or the database reached the largest size allowed to it), so the database could not record this run;"
				" nothing of it was stored. Make room on the disk, or give -odb a database on a disk with room, and run the job again."
			) ;
		}
		// The error passes on by itself.
	}

	FlatTableDBOutputter::~FlatTableDBOutputter() {}

	std::string FlatTableDBOutputter::why_table_name_is_unusable( std::string const& table_name ) {
		std::string reason ;
		if( table_name.empty() ) {
			reason = "the name is empty" ;
		} else if( table_name.find_first_not_of( table_name_characters ) != std::string::npos ) {
			reason = "\"" + table_name + "\" holds a character other than a letter, a digit or \"_\"" ;
		} else {
			std::string const folded = fold_case( table_name ) ;
			for( std::string const& shared: impl::shared_schema_names() ) {
				if( folded == fold_case( shared ) ) {
					reason = "\"" + table_name + "\" is taken by " + shared + ", which the database keeps for all runs" ;
					break ;
				}
			}
			// The name goes unquoted into the table's statements: let SQLite's
			// own parser judge it (a leading digit, a keyword, a reserved
			// "sqlite_" name) on a scratch database, so that no database file
			// is touched before the name is known to be good.
			if( reason.empty() && !db::SQLite3Connection::compiles_on_empty_database( "CREATE TABLE " + table_name + " ( analysis_id INT )" ) ) {
				reason = "SQLite does not accept \"" + table_name + "\" as a table name" ;
			}
		}
		return reason.empty() ? reason : ( reason + "; " + usable_table_name ) ;
	}

	std::string FlatTableDBOutputter::why_table_name_is_taken( db::Connection& connection, std::string const& table_name ) {
		// Every name is bound, not pasted into the SQL.
		db::SQLStatement::UniquePtr const find = connection.get_statement(
			"SELECT type, name, tbl_name FROM sqlite_master WHERE name = ?1 COLLATE NOCASE"
		) ;
		struct Object {
			bool exists = false ;
			std::string type, name, table ;
		} ;
		auto look_up = [&find]( std::string const& name ) {
			Object result ;
			find->reset() ;
			find->bind( 1, name ) ;
			if( find->step() ) {
				result.exists = true ;
				result.type = find->get_column< std::string >( 0 ) ;
				result.name = find->get_column< std::string >( 1 ) ;
				result.table = find->get_column< std::string >( 2 ) ;
			}
			find->reset() ;
			return result ;
		} ;
		std::string const database = "the database \"" + connection.get_spec() + "\"" ;
		auto a = []( std::string const& type ) { return ( type == "index" ? "an " : "a " ) + type ; } ;
		std::string const what_to_do = ". Give -table_name a name that no table, view, index or trigger of the database has "
			"(or the name of a results table of an earlier run, to add this run's rows to it)" ;

		Object const table = look_up( table_name ) ;
		if( table.exists && table.type != "table" ) {
			std::string const on = ( table.type == "index" || table.type == "trigger" )
				? " (on the table \"" + table.table + "\")" : std::string() ;
			return database + " already holds " + a( table.type ) + " named \"" + table.name + "\"" + on
				+ ", so the results cannot go into a table of that name" + what_to_do ;
		}
		bool const table_exists = table.exists ;
		struct Companion {
			std::string name ;
			char const* type ;
			char const* role ;
		} const companions[] = {
			{ table_name + "View", "view", "the view that joins the results table to its variants" },
			{ table_name + "_index", "index", "the index of the results table on variant_id" }
		} ;
		for( Companion const& companion: companions ) {
			Object const object = look_up( companion.name ) ;
			if( !object.exists ) {
				continue ;
			}
			// The view and the index an earlier run made for its table of
			// this name: this run adds to that table, and keeps them.
			bool const made_for_the_table = table_exists && object.type == companion.type
				&& ( object.type == "view" || fold_case( object.table ) == fold_case( table.name ) ) ;
			if( !made_for_the_table ) {
				std::string const on = ( object.type == "index" || object.type == "trigger" )
					? " (on the table \"" + object.table + "\")" : std::string() ;
				return database + " already holds " + a( object.type ) + " named \"" + object.name + "\"" + on
					+ ", the name a results table \"" + table_name + "\" would give " + companion.role + what_to_do ;
			}
		}
		return "" ;
	}

	void FlatTableDBOutputter::set_table_name( std::string const& table_name ) {
		RUZ_CHECK( !m_insert_data_statement ) ;
		check_table_name_is_usable( table_name ) ;
		check_table_name_is_free( m_outputter.connection(), table_name ) ;
		m_table_name = table_name ;
	}

	void FlatTableDBOutputter::check_column_limit() {
		// The table holds four columns besides the variables, and its view
		// four more besides the table's.
		std::size_t const table_columns = 4 + variables().size() ;
		std::size_t const view_columns = table_columns + 4 ;
		int const limit = m_outputter.connection().get_column_limit() ;
		if( limit <= 0 || view_columns <= static_cast< std::size_t >( limit ) ) {
			return ;
		}
		// Refused before the table is made, and this run's analysis taken
		// out again: the database is left as it was before the run.
		m_outputter.withdraw_analysis() ;
		throw ruzerev::InputError(
			m_outputter.connection().get_spec(),
			"this run's results need a table of " + std::to_string( table_columns ) + " columns (" + std::to_string( variables().size() )
			+ " results and 4 for the variant) and a view of " + std::to_string( view_columns )
			+ ", more than the " + std::to_string( limit ) + " columns SQLite allows in a table or a view, so they cannot be stored in the database"
			" (which is left as it was). A results file (-o) has no limit on its columns: write them with -o instead of -odb"
		) ;
	}

	void FlatTableDBOutputter::create_new_variant( ruzerev::VariantIdentifyingData const& variant ) {
		// Only until the first block has created or adopted the table, and
		// only when variables came since the last check: the cost per variant
		// is one comparison.
		if( !columns_are_fixed() && m_number_of_variables_checked < variables().size() ) {
			if( !m_existing_columns_read ) {
				try {
					m_existing_columns = read_table_columns() ;
				}
				catch( db::Error const& e ) {
					// Another run is committing and kept the lock past the busy
					// wait: the check made inside the first block's
					// transaction, which waits as long as it takes, will do.
					if( !is_locked( e.get_error() ) ) {
						throw ;
					}
				}
				m_existing_columns_read = true ;
			}
			// A table that does not exist yet is made with every column.
			if( !m_existing_columns.empty() ) {
				check_variables_fit( m_existing_columns ) ;
			}
			m_number_of_variables_checked = variables().size() ;
		}
		SinkWithBuffering::create_new_variant( variant ) ;
	}

	std::vector< std::string > FlatTableDBOutputter::read_table_columns() {
		return columns_of( m_outputter.connection(), m_table_name ) ;
	}

	void FlatTableDBOutputter::check_variables_fit( std::vector< std::string > const& table_columns ) {
		std::set< std::string > present ;
		for( std::string const& column: table_columns ) {
			present.insert( fold_case( column ) ) ;
		}
		// A table of this name that another program made since the name was
		// checked may lack even the columns every results table has.
		std::string const fixed_missing = fixed_columns_missing( table_columns ) ;
		if( !fixed_missing.empty() ) {
			refuse_table_of_another_program( m_outputter.connection().get_spec(), m_table_name, fixed_missing ) ;
		}
		std::vector< std::string > missing ;
		for( std::string const& variable: variables() ) {
			if( present.find( fold_case( variable ) ) == present.end() ) {
				missing.push_back( variable ) ;
			}
		}
		if( missing.empty() ) {
			return ;
		}
		std::string named ;
		for( std::size_t i = 0; i < missing.size() && i < columns_named; ++i ) {
			named += ( i == 0 ? "" : ", " ) + quote_identifier( missing[i] ) ;
		}
		if( missing.size() > columns_named ) {
			named += " and " + std::to_string( missing.size() - columns_named ) + " more" ;
		}
		throw ruzerev::InputError(
			m_outputter.connection().get_spec(),
			"the results table \"" + m_table_name + "\" was made by an earlier run with other columns: it has no column "
			+ named + " for the results of this run. Write this run's results to a table of their own "
			"(another -table_name) or to a new database file (another -odb)"
		) ;
	}

	void FlatTableDBOutputter::create_schema() {
		std::string const& T = m_table_name ;
		std::vector< std::string > const& names = variables() ;

		std::string table_sql = "CREATE TABLE IF NOT EXISTS " + T
			+ " ( analysis_id INT NOT NULL REFERENCES Analysis( id ), variant_id INT NOT NULL REFERENCES Variant( id ), chromosome TEXT, position INTEGER" ;
		for( std::string const& name: names ) {
			table_sql += ", " + quote_identifier( name ) + " NULL" ;
		}
		table_sql += " ) ; " ;
		m_outputter.connection().run_statement( table_sql ) ;
		// A table made by an earlier run (or by another run since the check
		// before the first variant) is kept as it is: it must hold every
		// column, which only now, inside the transaction, is certain.
		check_variables_fit( read_table_columns() ) ;

		m_outputter.connection().run_statement(
			"CREATE VIEW IF NOT EXISTS \"" + T + "View\" AS "
			"SELECT V.rsid, V.alleleA, V.alleleB, A.name AS analysis, T.* FROM \"" + T + "\" T "
			"INNER JOIN Variant V ON V.id = T.variant_id "
			"INNER JOIN Analysis A ON A.id = T.analysis_id"
		) ;

		std::string columns = "( analysis_id, variant_id, chromosome, position" ;
		std::string values = "VALUES( ?1, ?2, ?3, ?4" ;
		for( std::size_t k = 0; k < names.size(); ++k ) {
			columns += ", " + quote_identifier( names[k] ) ;
			values += ", ?" + std::to_string( 5 + k ) ;
		}
		columns += ") " ;
		values += ") ; " ;
		m_insert_data_statement = m_outputter.connection().get_statement( "INSERT INTO " + T + " " + columns + " " + values ) ;

		create_variables() ;
	}

	void FlatTableDBOutputter::create_variables() {
		for( std::string const& name: variables() ) {
			m_outputter.create_variable( m_table_name, name ) ;
		}
	}

	void FlatTableDBOutputter::store_block() {
		RUZ_CHECK( !m_finalised ) ;
		if( !m_insert_data_statement ) {
			// Only now are the columns known: a test may add some with its
			// first values. Before the transaction, which taking the
			// analysis out needs.
			check_column_limit() ;
		}
		try {
			db::Transaction::UniquePtr transaction = m_outputter.open_transaction() ;
			if( !m_insert_data_statement ) {
				create_schema() ;
			}
			for( std::size_t row = 0; row < number_of_buffered_variants(); ++row ) {
				store_data_for_variant( row, m_outputter.claim_variant( buffered_variant( row ) ) ) ;
			}
			transaction->commit() ;
		}
		catch( db::Error& error ) {
			advise_on_full_database( error ) ;
			throw ;
		}
		m_rows_saved += number_of_buffered_variants() ;
	}

	void FlatTableDBOutputter::advise_on_full_database( db::Error& error ) {
		if( ( error.get_error() & 0xff ) != SQLITE_FULL ) {
			return ;
		}
		std::string const kept = ( m_rows_saved == 0 )
			? std::string( "no rows (none was saved before)" )
			: "the " + std::to_string( m_rows_saved ) + ( m_rows_saved == 1 ? " row" : " rows" ) + " saved before, in the table \"" + m_table_name + "\"," ;
		error.add_advice(
			"The disk holding \"" + m_outputter.connection().get_spec() + "\" is full (or the database reached the largest size allowed to it)."
			" This run's analysis \"" + m_outputter.analysis_name() + "\" (analysis " + std::to_string( m_outputter.analysis_id() ) + ") keeps "
			+ kept + " and is recorded \"incomplete\" (the export of completed analyses leaves it out)."
			" Make room on the disk (or give -odb a database on a disk with room), remove the analysis (the recipe in the README's"
			" \"Into one database\" section) and run the job again."
		) ;
	}

	void FlatTableDBOutputter::store_data_for_variant( std::size_t row, DBOutputter::VariantId variant_id ) {
		ruzerev::VariantIdentifyingData const& variant = buffered_variant( row ) ;
		db::SQLStatement& statement = *m_insert_data_statement ;
		statement
			.bind( 1, m_outputter.analysis_id() )
			.bind( 2, variant_id )
			// The name; "NA" for a missing chromosome.
			.bind( 3, static_cast< std::string >( variant.get_position().chromosome() ) )
			// 64-bit, so that positions above 2^31 - 1 stay positive.
			.bind( 4, std::int64_t( variant.get_position().position() ) ) ;
		std::size_t const number_of_variables = variables().size() ;
		for( std::size_t k = 0; k < number_of_variables; ++k ) {
			statement.bind( 5 + k, get_value( row, k ) ) ;
		}
		statement.step() ;
		statement.reset() ;
	}

	void FlatTableDBOutputter::finalise( int64_t options ) {
		RUZ_CHECK( !m_finalised ) ;
		store_and_clear_block() ;
		try {
			if( options & 1 ) {
				db::Transaction::UniquePtr transaction = m_outputter.open_transaction() ;
				m_outputter.connection().run_statement(
					"CREATE INDEX IF NOT EXISTS " + m_table_name + "_index ON " + m_table_name + "( variant_id )"
				) ;
				transaction->commit() ;
			}
			m_outputter.finalise( options ) ;
		}
		catch( db::Error& error ) {
			advise_on_full_database( error ) ;
			throw ;
		}
		m_finalised = true ;
	}
}
