#include <cmath>
#include <limits>
#include <string>
#include "newml/InfoMeasureComputation.hpp"
#include "core/probability_row.hpp"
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
		PerSampleSetComputation( "InfoMeasureComputation", name, samples ),
		m_info_column( name + "_info" ),
		m_impute_info_column( name + "_impute_info" )
	{}

	void InfoMeasureComputation::list_variables( VariableCallback callback ) const {
		callback( m_info_column ) ;
		callback( m_impute_info_column ) ;
	}

	// The sums of variances are formed in the same pass as the frequencies
	// they depend on. With the row's missing mass m = 1 - r filled from a
	// fallback F, its variance is
	//     v + m s_F - 2 m mu mu_F - m^2 mu_F^2,
	// v = (g1 + 4 g2) - mu^2 the variance of the row as it stands, mu =
	// g1 + 2 g2, and mu_F, s_F the fallback's first two moments; so per
	// ploidy it is enough to sum v, m, m mu and m^2 over the samples and put
	// in the fallback, which needs the frequency, at the end. For a row
	// without missing mass (the common case) the sum of v is exactly the sum
	// of the variances.
	void InfoMeasureComputation::compute(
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

		// Only where some sample is not diploid are the sums formed here, row
		// by row.
		if( compute_if_all_diploid( genotypes, ploidy, n_in, callback ) ) {
			return ;
		}
		Sums s ;
		for( ridar::SampleRange const& range: in ) {
			for( int i = range.begin(); i < range.end(); ++i ) {
				bool const is_haploid = ( p[i] == 1.0 ) ;
				bool const is_diploid = ( p[i] == 2.0 ) ;
				double const h = is_haploid ? 1.0 : 0.0 ;
				double const d = is_diploid ? 1.0 : 0.0 ;
				// A row summing to more than 1 is taken divided by its sum.
				double const total = ( g0[i] + g1[i] ) + g2[i] ;
				double const scale = probability_row::scale( total ) ;
				double const a1 = g1[i] * scale ;
				double const a2 = g2[i] * scale ;
				double const r = probability_row::mass( total ) ;
				double const mu = a1 + 2 * a2 ;
				s.A += d * mu + h * a1 ;
				s.B += 2 * d * r + h * r ;
				s.C += mu ;
				s.E += 2 * r ;
				s.n_h += h ;
				s.n_d += d ;
				double const v = ( a1 + 4 * a2 ) - mu * mu ;
				double const m = 1.0 - r ;
				s.all_v += v ;
				// Selected rather than multiplied by h or d: a sample of the
				// other ploidy takes no part, whatever its values.
				s.hv += is_haploid ? v : 0.0 ;
				s.hm += is_haploid ? m : 0.0 ;
				s.hmu += is_haploid ? m * mu : 0.0 ;
				s.hmm += is_haploid ? m * m : 0.0 ;
				s.dv += is_diploid ? v : 0.0 ;
				s.dm += is_diploid ? m : 0.0 ;
				s.dmu += is_diploid ? m * mu : 0.0 ;
				s.dmm += is_diploid ? m * m : 0.0 ;
			}
			s.n += range.size() ;
		}
		report( s, !in.empty(), callback ) ;
	}

	void InfoMeasureComputation::compute_diploid( DiploidSums const& sums, int n_in, ResultCallback callback ) {
		Sums s ;
		s.C = sums.mean ;
		s.A = s.C ;
		s.B = s.E = 2 * sums.total ;
		s.n = n_in ;
		s.n_d = n_in ;
		s.dv = sums.variance ;
		s.all_v = s.dv ;
		s.dm = sums.missing ;
		s.dmu = sums.missing_mean ;
		s.dmm = sums.missing_squared ;
		report( s, n_in > 0, callback ) ;
	}

	void InfoMeasureComputation::report( Sums const& s, bool any_sample, ResultCallback callback ) const {
		if( !any_sample ) {
			// No sample of the set has a called genotype: there is no
			// information to measure, which is not the same as certain
			// genotypes (1).
			double const missing = std::numeric_limits< double >::quiet_NaN() ;
			callback( m_info_column, missing ) ;
			callback( m_impute_info_column, missing ) ;
			return ;
		}
		double const A = s.A, B = s.B, C = s.C, E = s.E, n_h = s.n_h, n_d = s.n_d ;
		double const hv = s.hv, hm = s.hm, hmu = s.hmu, hmm = s.hmm ;
		double const dv = s.dv, dm = s.dm, dmu = s.dmu, dmm = s.dmm ;
		double const all_v = s.all_v ;
		int const n = s.n ;
		// The B-allele frequency over haploid and diploid alleles, and counting
		// every sample as diploid.
		double const f = A / B ;
		double const f2 = C / E ;

		// Fallbacks: haploid (1 - f, f, 0), diploid ((1 - f)^2, 2 f (1 - f),
		// f^2), with means and second moments over the levels (0, 1, 2);
		// the sums of variances as in compute_sum_of_variances.
		double const haploid_mean = f ;
		double const haploid_square = f ;
		double const diploid_mean = 2 * f * ( 1 - f ) + 2 * f * f ;
		double const diploid_square = 2 * f * ( 1 - f ) + 4 * f * f ;
		// Without samples of a ploidy its sum is 0 and need not be formed
		// (the division still happens: by 0 it gives NaN).
		double const haploid_sum = ( n_h > 0 )
			? hv + haploid_square * hm - 2 * haploid_mean * hmu - haploid_mean * haploid_mean * hmm
			: 0.0 ;
		double const diploid_sum = ( n_d > 0 )
			? dv + diploid_square * dm - 2 * diploid_mean * dmu - diploid_mean * diploid_mean * dmm
			: 0.0 ;
		double H = -haploid_sum / ( ( 1 - f ) * f ) ;
		double D = -diploid_sum / ( 2 * f * ( 1 - f ) ) ;
		double I = -all_v / ( 2 * f2 * ( 1 - f2 ) ) ;
		if( n_h + n_d > 0 ) {
			H /= ( n_h + n_d ) ;
			D /= ( n_h + n_d ) ;
		}
		if( n > 0 ) {
			I /= n ;
		}
		// Where every sample carries the same allele the measures' divisors
		// are 0: there is no information to measure, and a row with missing
		// mass would otherwise turn that into an infinity.
		double const missing = std::numeric_limits< double >::quiet_NaN() ;
		double const info = ( D + 1 ) + H ;
		double const impute_info = I + 1 ;
		callback( m_info_column, std::isfinite( info ) ? info : missing ) ;
		callback( m_impute_info_column, std::isfinite( impute_info ) ? impute_info : missing ) ;
	}
}
