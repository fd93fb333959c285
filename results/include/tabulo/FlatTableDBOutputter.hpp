#ifndef TABULO_FLAT_TABLE_DB_OUTPUTTER_HPP
#define TABULO_FLAT_TABLE_DB_OUTPUTTER_HPP

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include "db/Connection.hpp"
#include "db/Error.hpp"
#include "db/SQLStatement.hpp"
#include "tabulo/DBOutputter.hpp"
#include "tabulo/SinkWithBuffering.hpp"

namespace tabulo {
	// Writes the results of a run into an SQLite results database (see
	// DBOutputter) as one table, by default named "Analysis<id>":
	//
	//	analysis_id, variant_id, chromosome, position, <one column per variable>
	//
	// with the view "<table>View" joining each row to its Variant and
	// Analysis rows, and one Variable row per variable. The table, view and
	// Variable rows are created with the first block written (the 1001st
	// variant or finalise()), which fixes the columns. Each block of 1000
	// variants is written in one transaction. analysis_id references
	// Analysis( id ) and variant_id Variant( id ); each row's variant row is
	// DBOutputter::claim_variant()'s, so no two rows of a run share one.
	class FlatTableDBOutputter: public SinkWithBuffering {
	public:
		typedef std::unique_ptr< FlatTableDBOutputter > UniquePtr ;
		typedef DBOutputter::Metadata Metadata ;
		typedef DBOutputter::Clock Clock ;

		// Opens the database and records the analysis (see DBOutputter). A
		// table name given is used in place of the default, and is refused,
		// with ruzerev::BadArgumentError, before the database is opened when
		// it is unusable (why_table_name_is_unusable()), and before anything
		// is written to the database when an object of the database other
		// than a results table of that name holds it (see
		// why_table_name_is_taken()) or when a table of that name lacks the
		// columns every results table has (another program made it: refused
		// with ruzerev::InputError, as the first block would refuse it).
		// A database too full to be written (SQLite's SQLITE_FULL: the disk,
		// or the file's page limit) raises db::Error with advice that says
		// what was kept: the rows of the blocks saved before, under an
		// analysis left "incomplete", and how to run again.
		FlatTableDBOutputter(
			std::string const& filename,
			std::string const& analysis_name,
			std::string const& analysis_description,
			Metadata const& metadata,
			std::string const& snp_match_fields = "position,alleles",
			Clock clock = Clock(),
			std::string const& table_name = "",
			DBOutputter::NameUse name_use = DBOutputter::name_may_repeat
		) ;
		// Writes nothing more: rows still buffered are dropped and the
		// analysis keeps the status "incomplete".
		~FlatTableDBOutputter() override ;

		// What makes a name unusable as the results table's name, as a
		// sentence that also says what a usable name is; empty for a usable
		// name. A usable name is made of letters, digits and "_", is taken by
		// SQLite as a table name without quoting (so not "1a", "select" or
		// "sqlite_x"), and is none of the database's shared tables and views.
		// Needs no database, so that a name can be refused before the
		// database file is opened or created.
		static std::string why_table_name_is_unusable( std::string const& table_name ) ;

		// What in the database stands in the way of a results table of this
		// (usable) name, as a sentence naming the object; empty when nothing
		// does. The results table may exist already (a run adds its rows to
		// the table of an earlier run), but no view, index or trigger may
		// have its name, and the names of the view and the index the run
		// makes for its table ("<name>View", "<name>_index") may be held only
		// by that view and that index of an existing table of the name.
		// Reads the database only; SQLite's names are compared without
		// regard to the case of ASCII letters, as SQLite compares them.
		static std::string why_table_name_is_taken( db::Connection& connection, std::string const& table_name ) ;

		// Writes into the table of this name instead; raises
		// ruzerev::BadArgumentError, explained as why_table_name_is_unusable()
		// or why_table_name_is_taken() says, for a name that cannot be used.
		// Call before any block is written. (The analysis is recorded in the
		// database by then: give the name to the constructor to have it
		// refused before that.)
		void set_table_name( std::string const& table_name ) ;
		std::string const& get_table_name() const { return m_table_name ; }

		// Before the row is started, checks the variables declared since the
		// last variant against a results table that earlier runs created: a
		// table lacking one of this run's columns is reported (as
		// ruzerev::InputError naming the database) now, not after the first
		// block of variants has been computed.
		void create_new_variant( ruzerev::VariantIdentifyingData const& variant ) override ;

		// Writes the buffered rows (creating the table if no block was written
		// yet, after refusing, as ruzerev::InputError naming the database,
		// variables that need more columns than SQLite allows in a table and
		// its view; the run's analysis is then taken out of the database
		// again); with bit 0 set, then indexes the table on variant_id and
		// creates DBOutputter's indexes; last marks the analysis "success".
		// Nothing can be stored afterwards.
		void finalise( int64_t options ) override ;
		int64_t analysis_id() const override { return m_outputter.analysis_id() ; }

	private:
		// Declared before the insert statement, which must be destroyed before
		// the outputter's connection.
		DBOutputter m_outputter ;
		std::string m_table_name ;
		db::SQLStatement::UniquePtr m_insert_data_statement ;
		bool m_finalised ;
		// The columns of the table as earlier runs left it (empty when it did
		// not exist), read once, before the first block; and how many
		// variables have been checked against them.
		bool m_existing_columns_read ;
		std::vector< std::string > m_existing_columns ;
		std::size_t m_number_of_variables_checked ;
		// The rows committed to the table so far.
		std::size_t m_rows_saved ;

		void store_block() override ;
		bool columns_are_fixed() const override { return bool( m_insert_data_statement ) ; }
		// The table's column names, in its order; empty when there is no such table.
		std::vector< std::string > read_table_columns() ;
		// Raises ruzerev::InputError when the table's columns lack one of the variables.
		void check_variables_fit( std::vector< std::string > const& table_columns ) ;
		// Raises ruzerev::InputError, after taking this run's analysis out of
		// the database again, when the variables need more columns than SQLite
		// allows in the table or its view; says how many and the limit.
		void check_column_limit() ;
		void create_schema() ;
		void create_variables() ;
		void store_data_for_variant( std::size_t row, DBOutputter::VariantId variant_id ) ;
		// Adds to an error of a full database what this run kept and what to do.
		void advise_on_full_database( db::Error& error ) ;
	} ;
}

#endif
