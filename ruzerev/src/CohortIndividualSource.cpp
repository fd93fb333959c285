/*
 * Describes the columns of a sample table, opens sample sources, and supplies the default queries
 * that sources share. A column spec keeps names and types as two parallel lists, so index i means
 * the same column in both, and a lookup by name is turned into an index first. Control starts at
 * create(), which picks the input by the scheme of its argument and returns an owned source. The
 * queries at the end work on such a source through its column spec, its entries and its number of
 * individuals, and they keep no state between calls.
 */
#include <cstddef>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/CategoricalCohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	// Identifying and missingness columns share the code 0, so the printed code does not tell
	// those two apart; the other four types each have a letter of their own.
	std::ostream& operator<<( std::ostream& out, CohortIndividualSource::ColumnType const& type ) {
		switch( type ) {
			case CohortIndividualSource::eIdentifyingColumn:
			case CohortIndividualSource::eMissingnessColumn:
				out << "0" ;
				break ;
			case CohortIndividualSource::eDiscreteCovariate:
				out << "D" ;
				break ;
			case CohortIndividualSource::eContinuousCovariate:
				out << "C" ;
				break ;
			case CohortIndividualSource::eBinaryPhenotype:
				out << "B" ;
				break ;
			case CohortIndividualSource::eContinuousPhenotype:
				out << "P" ;
				break ;
			default:
				// Not a type any source produces; printed as nothing.
				break ;
		}
		return out ;
	}

	// A continuous covariate called age prints as age:C.
	std::ostream& operator<<( std::ostream& out, CohortIndividualSource::SingleColumnSpec const& spec ) {
		return out << spec.name() << ":" << spec.type() ;
	}

	CohortIndividualSource::SingleColumnSpec::SingleColumnSpec( std::string const& name, ColumnType const type ):
		m_name( name ),
		m_type( type )
	{}

	// A binary phenotype counts as discrete. Identifying and missingness columns are neither
	// discrete nor continuous, so false here does not mean that is_continuous() is true.
	bool CohortIndividualSource::SingleColumnSpec::is_discrete() const {
		return m_type == eDiscreteCovariate || m_type == eBinaryPhenotype ;
	}

	bool CohortIndividualSource::SingleColumnSpec::is_continuous() const {
		return m_type == eContinuousCovariate || m_type == eContinuousPhenotype ;
	}

	// This division cuts across the discrete and continuous one: a binary phenotype is both
	// discrete and a phenotype. Identifying and missingness columns are neither phenotypes nor
	// covariates.
	bool CohortIndividualSource::SingleColumnSpec::is_phenotype() const {
		return m_type == eBinaryPhenotype || m_type == eContinuousPhenotype ;
	}

	bool CohortIndividualSource::SingleColumnSpec::is_covariate() const {
		return m_type == eDiscreteCovariate || m_type == eContinuousCovariate ;
	}

	CohortIndividualSource::ColumnSpec::ColumnSpec(
		std::vector< std::string > const& column_names,
		std::vector< ColumnType > const& column_types
	):
		m_column_names( column_names ),
		m_column_types( column_types )
	{
		// The other members use one index for both lists, so lists of different lengths must be
		// stopped here.
		RUZ_CHECK( m_column_names.size() == m_column_types.size() ) ;
	}

	// The result is built anew and returned by value, so it stays usable after the spec is gone.
	CohortIndividualSource::SingleColumnSpec CohortIndividualSource::ColumnSpec::operator[]( std::size_t const i ) const {
		RUZ_CHECK( i < m_column_names.size() ) ;
		return SingleColumnSpec( m_column_names[i], m_column_types[i] ) ;
	}

	// An unknown name leaves as the BadArgumentError thrown by find_column().
	CohortIndividualSource::SingleColumnSpec CohortIndividualSource::ColumnSpec::operator[]( std::string const& column_name ) const {
		return (*this)[ find_column( column_name ) ] ;
	}

	// Apart from id_1, names must match exactly, letter case included. When a name occurs twice
	// the first column wins. A name that is not found throws, so the returned index needs no test
	// for a "not found" value.
	std::size_t CohortIndividualSource::ColumnSpec::find_column( std::string const& column_name ) const {
		// The first column is the sample identifier whatever it is called, so
		// every spelling of id_1 names it.
		if( string_utils::to_lower( column_name ) == "id_1" ) {
			return 0 ;
		}
		for( std::size_t i = 0; i < m_column_names.size(); ++i ) {
			if( m_column_names[i] == column_name ) {
				return i ;
			}
		}
		throw BadArgumentError(
			"CohortIndividualSource::ColumnSpec::find_column()",
			"column_name=\"" + column_name + "\".\n",
			"Column not found"
		) ;
	}

	// Names are compared exactly, letter case included, and an absent one gives false instead of
	// an exception.
	bool CohortIndividualSource::ColumnSpec::check_for_column( std::string const& column_name ) const {
		for( std::size_t i = 0; i < m_column_names.size(); ++i ) {
			if( m_column_names[i] == column_name ) {
				return true ;
			}
		}
		return false ;
	}

	// Identifying and missingness columns count neither here nor among the phenotypes, so the two
	// counts can add up to less than the number of columns.
	std::size_t CohortIndividualSource::ColumnSpec::get_number_of_covariates() const {
		std::size_t result = 0 ;
		for( std::size_t i = 0; i < m_column_types.size(); ++i ) {
			result += ( m_column_types[i] == eDiscreteCovariate || m_column_types[i] == eContinuousCovariate ) ? 1 : 0 ;
		}
		return result ;
	}

	std::size_t CohortIndividualSource::ColumnSpec::get_number_of_phenotypes() const {
		std::size_t result = 0 ;
		for( std::size_t i = 0; i < m_column_types.size(); ++i ) {
			result += ( m_column_types[i] == eBinaryPhenotype || m_column_types[i] == eContinuousPhenotype ) ? 1 : 0 ;
		}
		return result ;
	}

	// The columns of the other spec follow these, their indices shifted by the size of this one:
	// after 3 columns, the other's column 0 becomes column 3. Repeated names are kept, and a
	// lookup by name then finds the left one.
	CohortIndividualSource::ColumnSpec CohortIndividualSource::ColumnSpec::operator+( ColumnSpec const& other ) const {
		std::vector< std::string > names = m_column_names ;
		names.insert( names.end(), other.m_column_names.begin(), other.m_column_names.end() ) ;
		std::vector< ColumnType > types = m_column_types ;
		types.insert( types.end(), other.m_column_types.begin(), other.m_column_types.end() ) ;
		return ColumnSpec( names, types ) ;
	}

	// Order matters: the same columns in a different order make unequal specs.
	bool CohortIndividualSource::ColumnSpec::operator!=( ColumnSpec const& other ) const {
		return m_column_names != other.m_column_names || m_column_types != other.m_column_types ;
	}

	// The spec is taken by value because a missing scheme is added to it below. The caller owns
	// the returned source.
	CohortIndividualSource::UniquePtr CohortIndividualSource::create(
		std::string source_spec,
		std::string const& missing_values,
		std::string const& choice
	) {
		// Both the flavour and the scheme are checked before anything is read.
		if( choice != "categorical" ) {
			throw BadArgumentError(
				"ruzerev::CohortIndividualSource::create()",
				"choice=\"" + choice + "\"",
				"Unknown sample source flavour (the only flavour is \"categorical\")"
			) ;
		}
		if( source_spec.find( "://" ) == std::string::npos ) {
			source_spec = "file://" + source_spec ;
		}
		if( source_spec.compare( 0, 7, "data://" ) == 0 ) {
			std::istringstream stream( source_spec.substr( 7 ) ) ;
			return UniquePtr( new CategoricalCohortIndividualSource( stream, missing_values ) ) ;
		} else if( source_spec.compare( 0, 7, "file://" ) == 0 ) {
			return UniquePtr( new CategoricalCohortIndividualSource( source_spec.substr( 7 ), missing_values ) ) ;
		} else {
			throw BadArgumentError(
				"ruzerev::CohortIndividualSource::create()",
				"source_spec=\"" + source_spec + "\"",
				"Unsupported source scheme (expected \"file://\" or \"data://\")"
			) ;
		}
	}

	bool CohortIndividualSource::check_for_column( std::string const& column_name ) const {
		return get_column_spec().check_for_column( column_name ) ;
	}

	// Calls back once per individual, in index order, with the index and the entry.
	void CohortIndividualSource::get_column_values( std::string const& column_name, ColumnValueCallback callback ) const {
		// Looked up once before the loop, so an unknown column throws before the first callback,
		// even when there are no individuals.
		std::size_t const column_i = get_column_spec().find_column( column_name ) ;
		for( std::size_t i = 0; i < get_number_of_individuals(); ++i ) {
			callback( i, get_entry( i, column_i ) ) ;
		}
	}

	// By default a source is its own base and its own parent. The reference is to this object and
	// is valid only as long as it lives.
	CohortIndividualSource const& CohortIndividualSource::get_base_source() const {
		return *this ;
	}

	CohortIndividualSource const& CohortIndividualSource::get_parent_source() const {
		return *this ;
	}

	std::string CohortIndividualSource::get_source_spec() const {
		return "(unknown)" ;
	}

	// The default offers no text: it returns false and leaves the pointer's target untouched, so a
	// caller must test the result before using the view.
	bool CohortIndividualSource::get_text( std::size_t, std::size_t, std::string_view* ) const {
		return false ;
	}

	// The indices come out in ascending order, and the result is empty when no entry equals the
	// given one. The column is named afresh for each individual, so with no individuals the name
	// is never looked up.
	std::vector< std::size_t > CohortIndividualSource::find_samples_by_value( std::string const& column_name, Entry const& entry ) const {
		std::vector< std::size_t > result ;
		for( std::size_t i = 0; i < get_number_of_individuals(); ++i ) {
			if( get_entry( i, column_name ) == entry ) {
				result.push_back( i ) ;
			}
		}
		return result ;
	}
}
