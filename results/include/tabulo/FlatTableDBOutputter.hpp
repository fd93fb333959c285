#ifndef TABULO_FLAT_TABLE_DB_OUTPUTTER_HPP
#define TABULO_FLAT_TABLE_DB_OUTPUTTER_HPP

#include <cstdint>
#include <memory>
#include <string>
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
	// variants is written in one transaction.
	class FlatTableDBOutputter: public SinkWithBuffering {
	public:
		typedef std::unique_ptr< FlatTableDBOutputter > UniquePtr ;
		typedef DBOutputter::Metadata Metadata ;
		typedef DBOutputter::Clock Clock ;

		// Opens the database and records the analysis (see DBOutputter).
		FlatTableDBOutputter(
			std::string const& filename,
			std::string const& analysis_name,
			std::string const& analysis_description,
			Metadata const& metadata,
			std::string const& snp_match_fields = "position,alleles",
			Clock clock = Clock()
		) ;
		// Writes nothing more: rows still buffered are dropped and the
		// analysis keeps the status "incomplete".
		~FlatTableDBOutputter() override ;

		// Writes into the table of this name instead. Accepts letters, digits
		// and "_" only, and only names that SQLite takes as a table name;
		// raises ruzerev::BadArgumentError otherwise. Call before any block
		// is written.
		void set_table_name( std::string const& table_name ) ;
		std::string const& get_table_name() const { return m_table_name ; }

		// Writes the buffered rows (creating the table if no block was written
		// yet); with bit 0 set, then indexes the table on variant_id and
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

		void store_block() override ;
		bool columns_are_fixed() const override { return bool( m_insert_data_statement ) ; }
		void create_schema() ;
		void create_variables() ;
		void store_data_for_variant( std::size_t row, DBOutputter::VariantId variant_id ) ;
	} ;
}

#endif
