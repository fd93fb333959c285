#include <string>
#include "core/InfoMeasureComputation.hpp"
#include "ruzerev/check.hpp"

namespace core {
	namespace impl {
		double compute_variance( Eigen::Vector3d const& levels, Eigen::Vector3d const& squared_levels, Eigen::Vector3d const& p ) {
			double const mean = levels.dot( p ) ;
			return squared_levels.dot( p ) - mean * mean ;
		}

		double compute_sum_of_variances(
			Eigen::Vector3d const& levels,
			Eigen::Ref< Eigen::MatrixXd const > const& rows,
			Eigen::Vector3d const& fallback,
			Eigen::Ref< Eigen::VectorXd const > const& weights
		) {
			RUZ_CHECK( rows.cols() == 3 ) ;
			RUZ_CHECK( weights.size() == rows.rows() ) ;
			// The variance of each row written out, as this runs for every
			// sample of every set of every variant.
			double const l0 = levels( 0 ), l1 = levels( 1 ), l2 = levels( 2 ) ;
			double const f0 = fallback( 0 ), f1 = fallback( 1 ), f2 = fallback( 2 ) ;
			Eigen::Index const n = rows.rows() ;
			double const* const g0 = rows.col( 0 ).data() ;
			double const* const g1 = rows.col( 1 ).data() ;
			double const* const g2 = rows.col( 2 ).data() ;
			double const* const weight = weights.data() ;
			// Two running sums, of the even and the odd rows, so that each
			// addition need not wait for the one before.
			double sums[2] = { 0.0, 0.0 } ;
			for( Eigen::Index i = 0; i < n; ++i ) {
				if( weight[i] == 1.0 ) {
					double const missing = 1.0 - ( g0[i] + g1[i] + g2[i] ) ;
					double const p0 = g0[i] + missing * f0 ;
					double const p1 = g1[i] + missing * f1 ;
					double const p2 = g2[i] + missing * f2 ;
					double const mean = l0 * p0 + l1 * p1 + l2 * p2 ;
					sums[ i & 1 ] += ( l0 * l0 * p0 + l1 * l1 * p1 + l2 * l2 * p2 ) - mean * mean ;
				}
			}
			return sums[0] + sums[1] ;
		}
	}

	InfoMeasureComputation::InfoMeasureComputation( std::string const& name, SampleRanges const& samples ):
		m_name( name ),
		m_samples( samples )
	{}

	std::string InfoMeasureComputation::get_summary( std::string const& prefix ) const {
		return prefix + "InfoMeasureComputation( " + m_name + " )" ;
	}

	void InfoMeasureComputation::list_variables( VariableCallback callback ) const {
		callback( m_name + "_info" ) ;
		callback( m_name + "_impute_info" ) ;
	}

	void InfoMeasureComputation::operator()(
		ruzerev::VariantIdentifyingData const&,
		Genotypes const& genotypes,
		Ploidy const& ploidy,
		SampleRanges const& included_samples,
		ResultCallback callback
	) {
		RUZ_CHECK( genotypes.cols() == 3 ) ;
		RUZ_CHECK( ploidy.size() == genotypes.rows() ) ;
		SampleRanges const in = ridar::impl::intersect_ranges( m_samples, included_samples ) ;
		Eigen::Index const N = genotypes.rows() ;
		// Per sample 1 when haploid, when diploid, and always; only the
		// entries of the samples in the set are used (and written).
		m_haploid.resize( N ) ;
		m_diploid.resize( N ) ;
		if( m_ones.size() != N ) {
			m_ones.setOnes( N ) ;
		}
		double const* const g0 = genotypes.col( 0 ).data() ;
		double const* const g1 = genotypes.col( 1 ).data() ;
		double const* const g2 = genotypes.col( 2 ).data() ;
		double const* const p = ploidy.data() ;
		double* const haploid = m_haploid.data() ;
		double* const diploid = m_diploid.data() ;

		double A = 0, B = 0, C = 0, E = 0, n_h = 0, n_d = 0 ;
		int n = 0 ;
		for( ridar::SampleRange const& range: in ) {
			for( int i = range.begin(); i < range.end(); ++i ) {
				double const h = ( p[i] == 1.0 ) ? 1.0 : 0.0 ;
				double const d = ( p[i] == 2.0 ) ? 1.0 : 0.0 ;
				haploid[i] = h ;
				diploid[i] = d ;
				double const r = g0[i] + g1[i] + g2[i] ;
				A += d * ( g1[i] + 2 * g2[i] ) + h * g1[i] ;
				B += 2 * d * r + h * r ;
				C += g1[i] + 2 * g2[i] ;
				E += 2 * r ;
				n_h += h ;
				n_d += d ;
			}
			n += range.size() ;
		}
		// The B-allele frequency over haploid and diploid alleles, and counting
		// every sample as diploid.
		double const f = A / B ;
		double const f2 = C / E ;

		Eigen::Vector3d const levels( 0, 1, 2 ) ;
		Eigen::Vector3d const haploid_fallback( 1 - f, f, 0 ) ;
		Eigen::Vector3d const diploid_fallback( ( 1 - f ) * ( 1 - f ), 2 * f * ( 1 - f ), f * f ) ;
		Eigen::Vector3d const zero_fallback( 0, 0, 0 ) ;
		double H = 0, D = 0, I = 0 ;
		for( ridar::SampleRange const& range: in ) {
			auto const rows = genotypes.middleRows( range.begin(), range.size() ) ;
			// Without samples of a ploidy its sum is 0 and need not be formed
			// (the division still happens: by 0 it gives NaN).
			double const haploid_sum = ( n_h > 0 ) ? impl::compute_sum_of_variances( levels, rows, haploid_fallback, m_haploid.segment( range.begin(), range.size() ) ) : 0.0 ;
			double const diploid_sum = ( n_d > 0 ) ? impl::compute_sum_of_variances( levels, rows, diploid_fallback, m_diploid.segment( range.begin(), range.size() ) ) : 0.0 ;
			H -= haploid_sum / ( ( 1 - f ) * f ) ;
			D -= diploid_sum / ( 2 * f * ( 1 - f ) ) ;
			I -= impl::compute_sum_of_variances( levels, rows, zero_fallback, m_ones.segment( range.begin(), range.size() ) ) / ( 2 * f2 * ( 1 - f2 ) ) ;
		}
		if( n_h + n_d > 0 ) {
			H /= ( n_h + n_d ) ;
			D /= ( n_h + n_d ) ;
		}
		if( n > 0 ) {
			I /= n ;
		}
		callback( m_name + "_info", ( D + 1 ) + H ) ;
		callback( m_name + "_impute_info", I + 1 ) ;
	}
}
