#include <algorithm>
#include <string>
#include "newml/GenotypeCountComputation.hpp"
#include "core/probability_row.hpp"
#include "ruzerev/check.hpp"

namespace core {
	GenotypeCountComputation::GenotypeCountComputation( std::string const& name, SampleRanges const& samples ):
		PerSampleSetComputation( "GenotypeCountComputation", name, samples ),
		m_set_size( ridar::impl::count_range( samples ) )
	{
		char const* const suffixes[ eNumberOfColumns ] = {
			"_A", "_B", "_AA", "_AB", "_BB", "_incorrectly_coded", "_missing_ploidy", "_NULL", "_total", "_maf"
		} ;
		for( int c = 0; c < eNumberOfColumns; ++c ) {
			m_columns[c] = name + suffixes[c] ;
		}
	}

	void GenotypeCountComputation::list_variables( VariableCallback callback ) const {
		for( std::string const& column: m_columns ) {
			callback( column ) ;
		}
	}

	void GenotypeCountComputation::compute(
		Genotypes const& genotypes,
		Ploidy const& ploidy,
		SampleRanges const& in,
		int n_in,
		ResultCallback callback
	) {
		double const* const g0 = genotypes.col( 0 ).data() ;
		double const* const g1 = genotypes.col( 1 ).data() ;
		double const* const g2 = genotypes.col( 2 ).data() ;
		double const* const p = ploidy.data() ;
		// Only where some sample is not diploid are the sums formed by ploidy.
		if( compute_if_all_diploid( genotypes, ploidy, n_in, callback ) ) {
			return ;
		}
		// By ploidy 1, 2 and -1; ploidy 0 adds only to the missing mass. The
		// sums are kept in locals, so that nothing waits on memory from one
		// sample to the next.
		double h0 = 0, h1 = 0, h2 = 0, d0 = 0, d1 = 0, d2 = 0, u0 = 0, u1 = 0, u2 = 0 ;
		double null = 0 ;
		for( ridar::SampleRange const& range: in ) {
			for( int i = range.begin(); i < range.end(); ++i ) {
				// Each sample's own missing mass, of a row taken as every
				// summary takes it (divided by its sum where that is above 1).
				double const total = ( g0[i] + g1[i] ) + g2[i] ;
				double const scale = probability_row::scale( total ) ;
				double const a = g0[i] * scale, b = g1[i] * scale, c = g2[i] * scale ;
				double const q = p[i] ;
				RUZ_CHECK( q >= -1 && q <= 2 ) ;
				null += probability_row::missing( total ) ;
				if( q == 2 ) {
					d0 += a ;
					d1 += b ;
					d2 += c ;
				} else if( q == 1 ) {
					h0 += a ;
					h1 += b ;
					h2 += c ;
				} else if( q == -1 ) {
					u0 += a ;
					u1 += b ;
					u2 += c ;
				}
			}
		}
		double const haploid[3] = { h0, h1, h2 } ;
		double const diploid[3] = { d0, d1, d2 } ;
		double const unknown[3] = { u0, u1, u2 } ;
		report( haploid, diploid, unknown, null, n_in, callback ) ;
	}

	void GenotypeCountComputation::compute_diploid( DiploidSums const& sums, int n_in, ResultCallback callback ) {
		double const none[3] = { 0, 0, 0 } ;
		double const diploid[3] = { sums.aa, sums.ab, sums.bb } ;
		report( none, diploid, none, sums.missing, n_in, callback ) ;
	}

	void GenotypeCountComputation::report(
		double const ( &haploid )[3],
		double const ( &diploid )[3],
		double const ( &unknown )[3],
		double null,
		int n_in,
		ResultCallback callback
	) const {
		int const n_set = m_set_size ;
		callback( m_columns[ eTotal ], double( n_set ) ) ;
		callback( m_columns[ eA ], haploid[0] ) ;
		callback( m_columns[ eB ], haploid[1] ) ;
		callback( m_columns[ eAA ], diploid[0] ) ;
		callback( m_columns[ eAB ], diploid[1] ) ;
		callback( m_columns[ eBB ], diploid[2] ) ;
		if( haploid[2] > 0 ) {
			callback( m_columns[ eIncorrectlyCoded ], haploid[2] ) ;
		}
		double const missing_ploidy = unknown[0] + unknown[1] + unknown[2] ;
		if( missing_ploidy > 0 ) {
			callback( m_columns[ eMissingPloidy ], missing_ploidy ) ;
		}
		callback( m_columns[ eNull ], double( n_set - n_in ) + null ) ;
		// The B-allele frequency over every called allele. Without any there
		// is no frequency: 0/0, NaN, whose minimum below is NaN as well.
		double const f = ( haploid[1] + diploid[1] + 2 * diploid[2] )
			/ ( haploid[0] + haploid[1] + 2 * ( diploid[0] + diploid[1] + diploid[2] ) ) ;
		callback( m_columns[ eMaf ], std::min( f, 1.0 - f ) ) ;
	}
}
