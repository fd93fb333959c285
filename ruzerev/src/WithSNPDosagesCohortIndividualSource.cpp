/*
 * Adds columns of allele dosages, computed from genotype data, to a wrapped table of samples.
 * create() takes over the wrapped source and runs setup(), which reads the genotype source from
 * its current place to its end and appends one column per wanted variant and dosage kind through
 * add_column(). From then on both get_entry() overloads answer from the wrapped source for its own
 * columns and from the parallel vectors of names, types and values for the added ones, which come
 * after them. Samples are paired by index alone, so both sources must hold the same samples in the
 * same order.
 */
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <functional>
#include <utility>
#include <vector>
#include "ruzerev/WithSNPDosagesCohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/MissingValue.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	namespace {
		typedef std::array< double, 3 > Probabilities ;

		// The dosage kinds in the order their columns are added: each kind's
		// column-name suffix and its value from (AA, AB, BB).
		struct DosageKind {
			char const* kind ;
			double ( *value )( Probabilities const& ) ;
		} ;
		// For probabilities (0.1, 0.3, 0.6) the values are add 0.3 + 2 * 0.6 = 1.5, dom 0.9, het
		// 0.3 and rec 0.6. A NaN in the triple carries through each formula, which is how a
		// missing sample reaches add_column().
		DosageKind const dosage_kinds[] = {
			{ "add", []( Probabilities const& p ) { return p[1] + 2.0 * p[2] ; } },
			{ "dom", []( Probabilities const& p ) { return p[1] + p[2] ; } },
			{ "het", []( Probabilities const& p ) { return p[1] ; } },
			{ "rec", []( Probabilities const& p ) { return p[2] ; } }
		} ;
	}

	WithSNPDosagesCohortIndividualSource::UniquePtr WithSNPDosagesCohortIndividualSource::create(
		ConstUniquePtr source,
		SNPDataSource& genotypes,
		Request const& request,
		Orientation const& orientation,
		Reading const& reading
	) {
		// Owned before setup() runs, so an exception thrown there destroys the half-filled object.
		UniquePtr result( new WithSNPDosagesCohortIndividualSource( std::move( source ) ) ) ;
		result->setup( genotypes, request, orientation, reading ) ;
		return result ;
	}

	// Turns "key<separator>value" into a test. A lone value is taken as an rsid: "rs12" becomes
	// the pair ("rsid", "rs12") and then the test text "rsid~rs12".
	VariantIdentifyingDataTest::UniquePtr WithSNPDosagesCohortIndividualSource::create_snp_matcher(
		std::string const& spec,
		std::string const& separators
	) {
		std::vector< std::string > pieces = string_utils::split_and_strip( spec, separators, " " ) ;
		std::string const arguments = "test_spec = \"" + spec + "\"" ;
		if( pieces.empty() || pieces.size() > 2 ) {
			throw BadArgumentError( "SNPMatcher::create()", arguments ) ;
		}
		if( pieces.size() == 1 ) {
			pieces.insert( pieces.begin(), "rsid" ) ;
		}
		// These references are bound after the insertion above, which may move the vector's
		// elements.
		std::string const& key = pieces[0] ;
		std::string const& value = pieces[1] ;
		if( key == "rsid" || key == "snpid" ) {
			return VariantIdentifyingDataTest::UniquePtr( new SNPIDMatchesTest( key + "~" + value ) ) ;
		}
		if( key == "pos" || key == "position" ) {
			return VariantIdentifyingDataTest::UniquePtr( new PositionMatchesTest( GenomePosition( value ) ) ) ;
		}
		throw BadArgumentError( "ruzerev::create_matcher()", arguments ) ;
	}

	// The base class is initialised first and takes over the pointer, so the count must come from
	// m_source: the parameter has been moved from by then.
	WithSNPDosagesCohortIndividualSource::WithSNPDosagesCohortIndividualSource( ConstUniquePtr source ):
		CompositeCohortIndividualSource( std::move( source ), "with-snp-dosages:" ),
		m_wrapped_column_count( m_source->get_column_spec().size() )
	{}

	void WithSNPDosagesCohortIndividualSource::setup(
		SNPDataSource& genotypes,
		Request const& request,
		Orientation const& orientation,
		Reading const& reading
	) {
		std::size_t const number_of_samples = m_source->get_number_of_individuals() ;
		RUZ_CHECK( number_of_samples == genotypes.number_of_samples() ) ;

		// The variants wanted, in the order of the request. Tests with the
		// same display text recognise the same variants, so requests that
		// share it are one variant with all their kinds: each variant is
		// then counted, and its columns added, once.
		struct Wanted {
			// Borrowed from the request, which outlives this local list.
			VariantIdentifyingDataTest const* test ;
			std::string display ;
			std::set< std::string > kinds ;
			std::size_t matches ;
		} ;
		std::vector< Wanted > wanted ;
		// A linear search keeps the order of the request. Two entries with one display text and
		// kinds {add} and {rec} end as one element with {add, rec}.
		for( auto const& entry: request ) {
			RUZ_CHECK( entry.first ) ;
			std::string const display = entry.first->display() ;
			auto same = wanted.begin() ;
			while( same != wanted.end() && same->display != display ) {
				++same ;
			}
			if( same == wanted.end() ) {
				wanted.push_back( Wanted{ entry.first.get(), display, entry.second, 0 } ) ;
			} else {
				same->kinds.insert( entry.second.begin(), entry.second.end() ) ;
			}
		}

		std::vector< Probabilities > probabilities( number_of_samples ) ;
		std::vector< double > values( number_of_samples ) ;
		SNPDataSource::GenotypeProbabilitySetter const setter = [&probabilities]( uint64_t i, double aa, double ab, double bb ) {
			RUZ_CHECK( i < probabilities.size() ) ;
			probabilities[i] = { aa, ab, bb } ;
		} ;

		VariantIdentifyingData variant ;
		// Each pass must consume the variant's genotype block, by ignoring or reading it, before
		// the next identifying data can be read.
		while( genotypes.get_snp_identifying_data( &variant ) ) {
			// A variant goes to the first test it passes.
			auto found = wanted.begin() ;
			while( found != wanted.end() && !( *found->test )( variant ) ) {
				++found ;
			}
			if( found == wanted.end() ) {
				genotypes.ignore_snp_probability_data() ;
				continue ;
			}
			// Samples the reader sends nothing for are missing, like those
			// it sends as all zeros.
			probabilities.assign( number_of_samples, Probabilities{ { 0.0, 0.0, 0.0 } } ) ;
			if( reading ) {
				reading( genotypes, variant, setter ) ;
			} else {
				genotypes.read_snp_probability_data( setter ) ;
			}
			// All three become NaN, so the swap below cannot disturb a missing sample and every
			// kind gives NaN for it.
			for( Probabilities& p: probabilities ) {
				if( p[0] + p[1] + p[2] == 0.0 ) {
					p.fill( std::numeric_limits< double >::quiet_NaN() ) ;
				}
			}

			// Checked before any column of this second match is added; one test may match one
			// variant only.
			if( ++found->matches > 1 ) {
				throw DuplicateSNPError( genotypes.get_source_spec(), found->display ) ;
			}
			// With the swap, (0.1, 0.3, 0.6) becomes (0.6, 0.3, 0.1), and its add value goes from
			// 1.5 to 0.5.
			if( orientation && orientation( found->display, variant ) ) {
				// The genotypes count the other allele: BB of the columns'
				// allele is AA as read.
				for( Probabilities& p: probabilities ) {
					std::swap( p[0], p[2] ) ;
				}
			}
			m_found.emplace_back( found->display, variant ) ;
			// Walking the table rather than the set of kinds fixes the column order as add, dom,
			// het, rec.
			for( DosageKind const& kind: dosage_kinds ) {
				if( found->kinds.count( kind.kind ) == 0 ) {
					continue ;
				}
				// As read: probabilities that do not sum to 1 are not rescaled.
				for( std::size_t i = 0; i < number_of_samples; ++i ) {
					values[i] = kind.value( probabilities[i] ) ;
				}
				add_column( found->display + ":" + kind.kind, values ) ;
			}
		}

		// Absence is known only once the source is exhausted. The first unmatched variant in
		// request order is the one reported.
		for( Wanted const& each: wanted ) {
			if( each.matches == 0 ) {
				throw KeyNotFoundError( genotypes.get_source_spec(), each.display ) ;
			}
		}
	}

	// Both checks come before the three push_back calls, so a refused column leaves names, types
	// and values in step.
	void WithSNPDosagesCohortIndividualSource::add_column( std::string const& name, std::vector< double > const& values ) {
		if( check_for_column( name ) ) {
			throw ColumnAlreadyExistsError( get_source_spec(), name ) ;
		}
		RUZ_CHECK( values.size() == get_number_of_individuals() ) ;
		std::vector< Entry > column ;
		column.reserve( values.size() ) ;
		for( double value: values ) {
			// Two branches rather than a conditional expression: the compiler
			// cannot then mistake the temporary's unused alternatives for
			// uninitialised reads.
			if( std::isnan( value ) ) {
				column.emplace_back( MissingValue() ) ;
			} else {
				column.emplace_back( value ) ;
			}
		}
		m_column_names.push_back( name ) ;
		m_column_types.push_back( eContinuousCovariate ) ;
		m_column_values.push_back( std::move( column ) ) ;
	}

	std::size_t WithSNPDosagesCohortIndividualSource::get_number_of_individuals() const {
		return m_source->get_number_of_individuals() ;
	}

	// The wrapped columns come first; get_entry() by index relies on this order.
	CohortIndividualSource::ColumnSpec WithSNPDosagesCohortIndividualSource::get_column_spec() const {
		return m_source->get_column_spec() + ColumnSpec( m_column_names, m_column_types ) ;
	}

	CohortIndividualSource::Entry WithSNPDosagesCohortIndividualSource::get_entry( std::size_t sample_i, std::string const& column_name ) const {
		RUZ_CHECK( sample_i < get_number_of_individuals() ) ;
		// The wrapped source answers first, and "id_1" goes to it in whatever case it is written.
		if( string_utils::to_lower( column_name ) == "id_1" || m_source->check_for_column( column_name ) ) {
			return m_source->get_entry( sample_i, column_name ) ;
		}
		for( std::size_t j = 0; j < m_column_names.size(); ++j ) {
			if( m_column_names[j] == column_name ) {
				return m_column_values[j][ sample_i ] ;
			}
		}
		// Raises the column-not-found error.
		get_column_spec().find_column( column_name ) ;
		RUZ_CHECK( false ) ;
		return Entry() ;
	}

	CohortIndividualSource::Entry WithSNPDosagesCohortIndividualSource::get_entry( std::size_t sample_i, std::size_t column_i ) const {
		RUZ_CHECK( sample_i < get_number_of_individuals() ) ;
		if( column_i < m_wrapped_column_count ) {
			return m_source->get_entry( sample_i, column_i ) ;
		}
		// The subtraction cannot wrap, since smaller indices returned above. With 3 wrapped
		// columns, column 4 is element 1 of the added ones.
		RUZ_CHECK( column_i - m_wrapped_column_count < m_column_values.size() ) ;
		return m_column_values[ column_i - m_wrapped_column_count ][ sample_i ] ;
	}
}
