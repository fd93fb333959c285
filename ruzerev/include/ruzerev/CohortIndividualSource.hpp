#ifndef RUZEREV_COHORT_INDIVIDUAL_SOURCE_HPP
#define RUZEREV_COHORT_INDIVIDUAL_SOURCE_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "ruzerev/VariantEntry.hpp"

// A sample source: one row per sample of a cohort and a fixed list of named,
// typed columns (identifiers, missingness, phenotypes, covariates). Sources are
// complete when constructed and never change afterwards.

namespace ruzerev {
	struct CohortIndividualSource {
	public:
		typedef std::unique_ptr< CohortIndividualSource > UniquePtr ;
		typedef std::unique_ptr< CohortIndividualSource const > ConstUniquePtr ;
		typedef VariantEntry Entry ;
		typedef std::function< void( std::size_t, Entry ) > ColumnValueCallback ;

		enum ColumnType: std::int32_t {
			eIdentifyingColumn = 0,
			eMissingnessColumn = 1,
			eDiscreteCovariate = 2,
			eContinuousCovariate = 3,
			eBinaryPhenotype = 4,
			eContinuousPhenotype = 5
		} ;

		struct SingleColumnSpec {
		public:
			SingleColumnSpec( std::string const& name, ColumnType const type ) ;
			SingleColumnSpec( SingleColumnSpec const& other ) = default ;
			SingleColumnSpec& operator=( SingleColumnSpec const& other ) = default ;

			std::string const& name() const { return m_name ; }
			ColumnType type() const { return m_type ; }

			bool is_discrete() const ;
			bool is_continuous() const ;
			bool is_phenotype() const ;
			bool is_covariate() const ;

		private:
			std::string m_name ;
			ColumnType m_type ;
		} ;

		struct ColumnSpec {
		public:
			ColumnSpec( std::vector< std::string > const& column_names, std::vector< ColumnType > const& column_types ) ;
			ColumnSpec( ColumnSpec const& other ) = default ;
			ColumnSpec& operator=( ColumnSpec const& other ) = default ;

			std::size_t size() const { return m_column_names.size() ; }
			SingleColumnSpec operator[]( std::size_t const i ) const ;
			SingleColumnSpec operator[]( std::string const& column_name ) const ;
			// Index of the named column: any letter case of id_1 gives column 0,
			// otherwise the first column whose name matches exactly.
			std::size_t find_column( std::string const& column_name ) const ;
			// True if a column has exactly this name (no case folding, no id_1 rule).
			bool check_for_column( std::string const& column_name ) const ;
			std::vector< std::string > get_names() const { return m_column_names ; }
			std::size_t get_number_of_covariates() const ;
			std::size_t get_number_of_phenotypes() const ;

			ColumnSpec operator+( ColumnSpec const& other ) const ;
			bool operator!=( ColumnSpec const& other ) const ;

		private:
			std::vector< std::string > m_column_names ;
			std::vector< ColumnType > m_column_types ;
		} ;

	public:
		// Opens a source from a specification: a file name, "file://" and a file
		// name, or "data://" followed by the text of a sample file. The only
		// flavour is "categorical".
		static UniquePtr create(
			std::string source_spec,
			std::string const& missing_values,
			std::string const& choice
		) ;

	public:
		virtual ~CohortIndividualSource() {}
		virtual std::size_t get_number_of_individuals() const = 0 ;
		virtual ColumnSpec get_column_spec() const = 0 ;
		virtual bool check_for_column( std::string const& column_name ) const ;
		virtual Entry get_entry( std::size_t sample_i, std::string const& column_name ) const = 0 ;
		virtual Entry get_entry( std::size_t sample_i, std::size_t column_i ) const = 0 ;
		// The text of a cell that holds a text, in place (valid as long as
		// the source), true; false for a cell of any other kind, and for a
		// source that cannot lend it (here, every one): get_entry then says
		// what the cell holds.
		virtual bool get_text( std::size_t sample_i, std::size_t column_i, std::string_view* text ) const ;
		virtual void get_column_values( std::string const& column_name, ColumnValueCallback callback ) const ;
		virtual CohortIndividualSource const& get_base_source() const ;
		virtual CohortIndividualSource const& get_parent_source() const ;
		virtual std::string get_source_spec() const ;

		// Ascending indices of the samples whose value in the named column equals
		// the given entry (tagged-value equality: an integer never equals a double).
		std::vector< std::size_t > find_samples_by_value( std::string const& column_name, Entry const& entry ) const ;
	} ;

	std::ostream& operator<<( std::ostream& out, CohortIndividualSource::ColumnType const& type ) ;
	std::ostream& operator<<( std::ostream& out, CohortIndividualSource::SingleColumnSpec const& spec ) ;
}

#endif
