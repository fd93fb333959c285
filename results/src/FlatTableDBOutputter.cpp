#include <string>
#include <sqlite3.h>
#include "db/Error.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "tabulo/FlatTableDBOutputter.hpp"

namespace tabulo {
	namespace {
		char const* const table_name_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_" ;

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
	}

	FlatTableDBOutputter::FlatTableDBOutputter(
		std::string const& filename,
		std::string const& analysis_name,
		std::string const& analysis_description,
		Metadata const& metadata,
		std::string const& snp_match_fields,
		Clock clock
	):
		SinkWithBuffering( "tabulo::FlatTableDBOutputter" ),
		m_outputter( filename, analysis_name, analysis_description, metadata, snp_match_fields, clock ),
		m_table_name( "Analysis" + std::to_string( m_outputter.analysis_id() ) ),
		m_finalised( false )
	{}

	FlatTableDBOutputter::~FlatTableDBOutputter() {}

	void FlatTableDBOutputter::set_table_name( std::string const& table_name ) {
		RUZ_CHECK( !m_insert_data_statement ) ;
		std::string const function = "tabulo::FlatTableDBOutputter::set_table_name()" ;
		std::string const arguments = "table_name=\"" + table_name + "\"" ;
		if( table_name.find_first_not_of( table_name_characters ) != std::string::npos ) {
			throw ruzerev::BadArgumentError( function, arguments ) ;
		}
		// The name goes unquoted into the table's statements. Let SQLite's own
		// parser judge it now (an empty name, a leading digit, a keyword, a
		// reserved "sqlite_" name), rather than after the first 1000 variants
		// have been computed.
		bool acceptable = !table_name.empty() ;
		if( acceptable ) {
			try {
				m_outputter.connection().get_statement( "CREATE TABLE IF NOT EXISTS " + table_name + " ( analysis_id INT )" ) ;
			}
			catch( db::StatementPreparationError const& e ) {
				if( e.get_error() != SQLITE_ERROR ) {
					throw ;
				}
				acceptable = false ;
			}
		}
		if( !acceptable ) {
			throw ruzerev::BadArgumentError( function, arguments, "SQLite does not accept this as a table name." ) ;
		}
		m_table_name = table_name ;
	}

	void FlatTableDBOutputter::create_schema() {
		std::string const& T = m_table_name ;
		std::vector< std::string > const& names = variables() ;

		std::string table_sql = "CREATE TABLE IF NOT EXISTS " + T
			+ " ( analysis_id INT NOT NULL REFERENCES Entity( id ), variant_id INT NOT NULL REFERENCES Variant( id ), chromosome TEXT, position INTEGER" ;
		for( std::string const& name: names ) {
			table_sql += ", " + quote_identifier( name ) + " NULL" ;
		}
		table_sql += " ) ; " ;
		m_outputter.connection().run_statement( table_sql ) ;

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
		db::Transaction::UniquePtr transaction = m_outputter.open_transaction() ;
		if( !m_insert_data_statement ) {
			create_schema() ;
		}
		for( std::size_t row = 0; row < number_of_buffered_variants(); ++row ) {
			store_data_for_variant( row, m_outputter.get_or_create_variant( buffered_variant( row ) ) ) ;
		}
		transaction->commit() ;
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
		if( options & 1 ) {
			db::Transaction::UniquePtr transaction = m_outputter.open_transaction() ;
			m_outputter.connection().run_statement(
				"CREATE INDEX IF NOT EXISTS " + m_table_name + "_index ON " + m_table_name + "( variant_id )"
			) ;
			transaction->commit() ;
		}
		m_outputter.finalise( options ) ;
		m_finalised = true ;
	}
}
