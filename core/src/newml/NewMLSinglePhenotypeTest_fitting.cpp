#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <Eigen/QR>
#include "core/NewMLSinglePhenotypeTest.hpp"
#include "classic/covariate_separation.hpp"
#include "classic/design_columns.hpp"
#include "classic/separation.hpp"
#include "newml/CholeskyStepper.hpp"
#include "newml/FixedParametersLogLikelihood.hpp"
#include "newml/UncarriedLevels.hpp"
#include "newml/fit_limits.hpp"
#include "ridar/NewtonRaphson.hpp"
#include "ridar/case_control/LevelProbabilities.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "core/RunData.hpp"

// The per-variant work of the likelihood-based test: coding, the skip rule,
// the null fit (over all usable samples or by strata), the alternative fits
// from the null estimates, and the comments gathered on the way.

namespace core {
	namespace {
		// The process's user plus system CPU time, in seconds.
		double cpu_seconds() {
			timespec now ;
			if( clock_gettime( CLOCK_PROCESS_CPUTIME_ID, &now ) != 0 ) {
				return std::numeric_limits< double >::quiet_NaN() ;
			}
			return double( now.tv_sec ) + 1e-9 * double( now.tv_nsec ) ;
		}

		std::string fixed_three_decimals( double seconds ) {
			char buffer[64] ;
			std::snprintf( buffer, sizeof( buffer ), "%.3f", seconds ) ;
			return buffer ;
		}

		typedef core::impl::CholeskyStepper< ridar::case_control::LogLikelihood > Stepper ;

		// A multinomial fit's steps are the same under any naming of
		// categories and levels, where the information is not positive
		// definite as well (which outcome is the baseline moves every
		// parameter of the fit). A binary fit keeps the modified Cholesky
		// factor's steps.
		void measure_steps_by_the_metric( Stepper& stepper, ridar::case_control::LogLikelihood const& model ) {
			if( model.number_of_outcomes() > 2 ) {
				stepper.use_metric( [&model]() { return impl::parameter_metric( model ) ; } ) ;
			}
		}

		typedef impl::LimitFinding Finding ;
		using impl::examine_fit ;
		using impl::separation_estimate_limit ;

		// Whether the model, at its present point with `information`,
		// is flat to rounding along some direction that moves the genetic
		// effects: measured against the parameters' metric (the same under
		// any naming of categories and levels), that direction's
		// information is so small that moving its rows by a whole unit of
		// the linear predictor changes the log-likelihood by no more than
		// its rounding, and its genetic part, by the metric, is more than a
		// hundredth of it. Such a point is no maximum the data determine:
		// the steps rest wherever the effects got to, thousands of units
		// out, and the likelihood can rise further from elsewhere along
		// the flat directions.
		// With `flat` in place of twice the rounding: a direction along
		// which a whole unit of the linear predictor gains no more than
		// half of it.
		bool genetic_flat_within( ridar::case_control::LogLikelihood const& model, Eigen::MatrixXd const& information, double flat, Eigen::VectorXd* found = nullptr ) {
			typedef Eigen::MatrixXd Matrix ;
			Matrix const metric_matrix = impl::parameter_metric( model ) ;
			Eigen::LLT< Matrix > const metric( metric_matrix ) ;
			if( metric.info() != Eigen::Success || information.rows() != metric_matrix.rows() ) {
				return false ;
			}
			Matrix const G = metric.matrixL() ;
			Matrix relative = G.triangularView< Eigen::Lower >().solve( information ) ;
			relative = G.triangularView< Eigen::Lower >().solve( Matrix( relative.transpose() ) ) ;
			relative = 0.5 * ( relative + relative.transpose() ).eval() ;
			Eigen::SelfAdjointEigenSolver< Matrix > const eigen( relative ) ;
			if( eigen.info() != Eigen::Success ) {
				return false ;
			}
			ridar::case_control::LogLikelihood::IntegerMatrix const identity = model.identify_parameters() ;
			int const W = model.get_design().get_number_of_predictor_columns() ;
			for( Eigen::Index k = 0; k < eigen.eigenvalues().size(); ++k ) {
				if( !( std::abs( eigen.eigenvalues()( k ) ) <= flat ) ) {
					continue ;
				}
				// Back in the parameters (d = G^-T w, of metric length 1).
				Eigen::VectorXd const direction = G.transpose().triangularView< Eigen::Upper >().solve( Eigen::VectorXd( eigen.eigenvectors().col( k ) ) ) ;
				Eigen::VectorXd genetic = Eigen::VectorXd::Zero( direction.size() ) ;
				for( Eigen::Index r = 0; r < direction.size(); ++r ) {
					int const c = identity( r, 1 ) ;
					genetic( r ) = ( c >= 1 && c <= W ) ? direction( r ) : 0.0 ;
				}
				if( genetic.dot( metric_matrix * genetic ) > 1e-2 ) {
					if( found ) {
						*found = direction ;
					}
					return true ;
				}
			}
			return false ;
		}

		bool genetic_flat_to_rounding( ridar::case_control::LogLikelihood const& model, Eigen::MatrixXd const& information ) {
			return genetic_flat_within( model, information, 2.0 * separation::Check::rounding_of( model.get_value_of_function() ) ) ;
		}

		// Information relative to the parameters' metric below which a
		// multinomial fit's genetic direction is a ridge its steps may
		// have stopped on short of a limit.
		double const ridge_information = 1e-2 ;

		// A Bayesian fit with a coefficient running away is taken on until
		// Newton's step moves no parameter by more than this.
		double const settled_step = 1e-8 ;

		// Information below this share of the largest, at a fit whose
		// covariates' effects ran to their limit, is that of those effects
		// alone (what is left of the samples they separate).
		double const covariate_limit_rounding = 1e-8 ;

		// Whether a column but the baseline moves two outcomes' log odds
		// apart by more than the limit above (impl::column_spreads, which
		// the categories' names do not change): a coefficient that may
		// be running away.
		bool runs_away( ridar::case_control::LogLikelihood const& model ) {
			Eigen::VectorXd const spreads = impl::column_spreads( model ) ;
			return spreads.size() > 1 && spreads.tail( spreads.size() - 1 ).maxCoeff() > separation_estimate_limit ;
		}

		// Whether the likelihood's second derivative at its present point
		// has no eigenvalue above 0 beyond rounding (relative to the
		// largest): one singular in exact arithmetic (collinear predictors,
		// a stratum's genetic column all 0) comes out with its zero
		// eigenvalue a little above or below 0 by the order of its sums,
		// and that is no sign of a point below a maximum; the information
		// matrix's check says it is near singular instead.
		bool curves_down( ridar::case_control::LogLikelihood const& likelihood ) {
			Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > const eigen( likelihood.get_value_of_second_derivative(), Eigen::EigenvaluesOnly ) ;
			Eigen::VectorXd const& eigenvalues = eigen.eigenvalues() ;
			if( eigenvalues.size() == 0 ) {
				return true ;
			}
			double const rounding = 1e-12 * eigenvalues.cwiseAbs().maxCoeff() ;
			return !( eigenvalues.maxCoeff() > rounding ) ;
		}

		enum class Climb { maximum, unconverged, none } ;

		// From the likelihood's present point, where its steps came to rest
		// but it curves up: along the eigenvector of the second derivative's
		// largest eigenvalue, on either side, as far as the likelihood keeps
		// rising (1, 2, 4, ... 1024 in the parameters, or where 1 is too
		// far the first of 1/2, 1/4, ... 1/1024 that rises), then by
		// `climb( from )`, which takes Newton's steps from `from` and
		// returns its fit. Where every side that rises comes to rest at a
		// maximum, the likelihood is left at the highest (Climb::maximum);
		// where a side stopped at the iteration limit (Climb::unconverged,
		// a higher -max_iterations may reach it), at the highest point such
		// a side reached (on its way to a limit, if it runs to one, where
		// the fit's limit check looks); otherwise at the point it started
		// from, none rising or one having come to rest where the
		// likelihood still curves up (Climb::none). A side at rest where it
		// curves up is first taken on by `settle( likelihood )` (true where
		// that reaches a maximum, the likelihood left there): along a
		// direction the data barely inform, where steps that gain less
		// than the tolerance stop follows their path (the categories' and
		// levels' names, the samples' order), and so does whether the
		// likelihood still curves up there. Each
		// side's iterations are added to *iterations. The likelihood is
		// left evaluated with two derivatives. With `given`, along that
		// direction instead.
		template< typename Steps, typename Settle >
		Climb climb_from_saddle( ridar::case_control::LogLikelihood& likelihood, Steps const& climb, Settle const& settle, int* iterations, Eigen::VectorXd const* given = nullptr ) {
			typedef Eigen::VectorXd Vector ;
			Vector const start = likelihood.get_parameters() ;
			double const at_start = likelihood.get_value_of_function() ;
			Vector direction ;
			if( given ) {
				direction = *given ;
			} else {
				Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > const eigen( likelihood.get_value_of_second_derivative() ) ;
				if( eigen.info() != Eigen::Success ) {
					return Climb::none ;
				}
				direction = eigen.eigenvectors().col( eigen.eigenvalues().size() - 1 ) ;
			}
			int const doublings = 10 ;
			bool found = false ;
			bool unconverged = false ;
			bool short_of_a_maximum = false ;
			Vector best, stopped ;
			double best_value = 0, stopped_value = 0 ;
			for( double const side: { 1.0, -1.0 } ) {
				auto const value = [&]( double t ) {
					likelihood.evaluate_at( start + ( side * t ) * direction, 0 ) ;
					return likelihood.get_value_of_function() ;
				} ;
				double t = 0 ;
				double const at_one = value( 1.0 ) ;
				if( at_one > at_start ) {
					t = 1.0 ;
					double highest = at_one ;
					for( int i = 1; i <= doublings; ++i ) {
						double const next = value( double( 1 << i ) ) ;
						if( !( next > highest ) ) {
							break ;
						}
						t = double( 1 << i ) ;
						highest = next ;
					}
				} else {
					for( int i = 1; i <= doublings && t == 0; ++i ) {
						if( value( 1.0 / double( 1 << i ) ) > at_start ) {
							t = 1.0 / double( 1 << i ) ;
						}
					}
				}
				if( t == 0 ) {
					continue ;
				}
				NewMLSinglePhenotypeTest::Fit const fit = climb( Vector( start + ( side * t ) * direction ) ) ;
				*iterations += fit.number_of_iterations ;
				if( !fit.converged ) {
					if( !unconverged || likelihood.get_value_of_function() > stopped_value ) {
						stopped = likelihood.get_parameters() ;
						stopped_value = likelihood.get_value_of_function() ;
					}
					unconverged = true ;
				} else if( !curves_down( likelihood ) && !settle( likelihood ) ) {
					short_of_a_maximum = true ;
				} else if( !found || likelihood.get_value_of_function() > best_value ) {
					found = true ;
					best_value = likelihood.get_value_of_function() ;
					best = likelihood.get_parameters() ;
				}
			}
			Climb const result = unconverged ? Climb::unconverged : ( ( found && !short_of_a_maximum ) ? Climb::maximum : Climb::none ) ;
			likelihood.evaluate_at( ( result == Climb::maximum ) ? best : ( ( result == Climb::unconverged ) ? stopped : start ), 2 ) ;
			return result ;
		}

		// The number of samples in both lists of ascending disjoint ranges,
		// without making their intersection.
		int count_in_both( ridar::SampleRanges const& a, ridar::SampleRanges const& b ) {
			int result = 0 ;
			auto i = a.begin() ;
			auto j = b.begin() ;
			while( i != a.end() && j != b.end() ) {
				int const begin = std::max( i->begin(), j->begin() ) ;
				int const end = std::min( i->end(), j->end() ) ;
				if( end > begin ) {
					result += end - begin ;
				}
				if( i->end() < j->end() ) {
					++i ;
				} else {
					++j ;
				}
			}
			return result ;
		}

		// Calls f( i ) for each sample of `all` outside `part`, a subset of
		// it; both lists of ascending disjoint ranges. Nothing is visited
		// where `part` is `all`, whatever their lengths.
		// The cross products of a column of ones and the C columns of x
		// from `first`, over `samples`, into the lower triangle of *result
		// ((C + 1) x (C + 1)): read in place a run of samples at a time,
		// one symmetric rank update each.
		void sum_covariate_products( Eigen::MatrixXd const& x, Eigen::Index first, Eigen::Index C, ridar::SampleRanges const& samples, Eigen::MatrixXd* result ) {
			result->setZero( C + 1, C + 1 ) ;
			for( ridar::SampleRange const& range: samples ) {
				auto const block = x.block( range.begin(), first, range.size(), C ) ;
				( *result )( 0, 0 ) += double( range.size() ) ;
				result->col( 0 ).tail( C ) += block.colwise().sum().transpose() ;
				result->bottomRightCorner( C, C ).selfadjointView< Eigen::Lower >().rankUpdate( block.transpose() ) ;
			}
		}

		template< typename Visit >
		void for_each_outside( ridar::SampleRanges const& all, ridar::SampleRanges const& part, Visit&& f ) {
			auto j = part.begin() ;
			for( ridar::SampleRange const& range: all ) {
				int i = range.begin() ;
				while( i < range.end() ) {
					while( j != part.end() && j->end() <= i ) {
						++j ;
					}
					if( j != part.end() && j->begin() <= i ) {
						i = std::min( range.end(), j->end() ) ;
						continue ;
					}
					int const stop = ( j == part.end() ) ? range.end() : std::min( range.end(), j->begin() ) ;
					for( ; i < stop; ++i ) {
						f( i ) ;
					}
				}
			}
		}

		// Whether the outcome takes more than one value over the samples in
		// both lists of ascending disjoint ranges (stopping at the first
		// change).
		bool varies_in_both( ridar::SampleRanges const& a, ridar::SampleRanges const& b, Eigen::VectorXd const& outcome ) {
			bool seen = false ;
			double first = 0 ;
			auto i = a.begin() ;
			auto j = b.begin() ;
			while( i != a.end() && j != b.end() ) {
				int const begin = std::max( i->begin(), j->begin() ) ;
				int const end = std::min( i->end(), j->end() ) ;
				for( int k = begin; k < end; ++k ) {
					if( !seen ) {
						seen = true ;
						first = outcome( k ) ;
					} else if( outcome( k ) != first ) {
						return true ;
					}
				}
				if( i->end() < j->end() ) {
					++i ;
				} else {
					++j ;
				}
			}
			return false ;
		}
	}

	namespace {
		// Marks in seen (K entries) the outcomes 0 .. K - 1 that the samples
		// in both lists of ascending disjoint ranges have, stopping once all
		// are seen; returns how many are.
		int outcomes_in_both( ridar::SampleRanges const& a, ridar::SampleRanges const& b, Eigen::VectorXd const& outcome, int K, char* seen ) {
			int count = 0 ;
			auto i = a.begin() ;
			auto j = b.begin() ;
			while( i != a.end() && j != b.end() && count < K ) {
				int const begin = std::max( i->begin(), j->begin() ) ;
				int const end = std::min( i->end(), j->end() ) ;
				for( int k = begin; k < end && count < K; ++k ) {
					double const y = outcome( k ) ;
					if( y >= 0 && y < double( K ) && !seen[ std::size_t( y ) ] ) {
						seen[ std::size_t( y ) ] = 1 ;
						++count ;
					}
				}
				if( i->end() < j->end() ) {
					++i ;
				} else {
					++j ;
				}
			}
			return count ;
		}
	}

	void NewMLSinglePhenotypeTest::operator()(
		ruzerev::VariantIdentifyingData const& variant,
		Genotypes const& genotypes,
		Ploidy const& ploidy,
		SampleRanges const& included_samples,
		ResultCallback callback
	) {
		test_variant( variant, genotypes, ploidy, included_samples, callback, nullptr ) ;
	}

	void NewMLSinglePhenotypeTest::take_genotypes(
		ruzerev::VariantIdentifyingData const& variant,
		Genotypes* genotypes,
		Ploidy const& ploidy,
		SampleRanges const& included_samples,
		ResultCallback callback
	) {
		RUZ_CHECK( genotypes != nullptr ) ;
		test_variant( variant, *genotypes, ploidy, included_samples, callback, genotypes ) ;
	}

	void NewMLSinglePhenotypeTest::test_variant(
		ruzerev::VariantIdentifyingData const& variant,
		Genotypes const& genotypes,
		Ploidy const& ploidy,
		SampleRanges const& included_samples,
		ResultCallback callback,
		Genotypes* handover
	) {
		RUZ_CHECK( handover == nullptr || handover == &genotypes ) ;
		m_comments.clear() ;
		if( m_debug_log ) {
			*m_debug_log << "core::NewMLSinglePhenotypeTest::operator(): Looking at SNP " << variant << "...\n" ;
		}
		Matrix levels ;
		ruzerev::Chromosome const& chromosome = variant.get_position().chromosome() ;
		// Where samples may be haploid, the genotypes a comment names are
		// those their ploidy allows.
		m_variant_ploidy = chromosome.is_sex_determining() ? &ploidy : nullptr ;
		if( handover != nullptr && levels_are_genotypes( m_genetic_model, chromosome ) && genotypes.cols() == 3 ) {
			// What get_dosage() would copy: every row as it is, those below
			// the threshold being zeros already. Only the levels are made.
			Matrix none ;
			get_diploid_dosage( Genotypes( 0, 3 ), m_genetic_model, &none, &levels ) ;
			m_level_probabilities.swap( *handover ) ;
		} else {
			get_dosage( genotypes, m_genetic_model, chromosome, ploidy, &m_level_probabilities, &levels ) ;
		}
		// The samples tested: those with a genotype less the samples the
		// covariates alone separate. The counts that decide whether the
		// variant is tested are theirs, as in the run without the others.
		SampleRanges const& tested = tested_samples( included_samples ) ;
		Vector const counts = compute_minor_predictor_counts( m_level_probabilities, levels, tested, m_genetic_model ) ;
		RUZ_CHECK( counts.size() > 0 ) ;
		callback( "minor_predictor_count", counts( 0 ) ) ;
		// The limit is a count of alleles of diploid samples. On X and Y the
		// additive predictor is the B-allele fraction (levels 0, 1/2, 1), whose
		// count is half that: it is compared doubled, so that calls give the
		// same decision there as on an autosome with males written as
		// homozygotes (8 heterozygous females: 4 reported, 8 compared).
		Vector compared = counts ;
		if( ( m_genetic_model == "add" || m_genetic_model == "gen" ) && levels.rows() > 0 ) {
			double const alleles_per_sample = levels.col( 0 ).maxCoeff() ;
			if( alleles_per_sample > 0 && alleles_per_sample < 2 ) {
				compared( 0 ) *= 2 / alleles_per_sample ;
			}
		}
		double const smallest = compared.minCoeff() ;
		m_variant_is_conditioning = m_is_conditioning_variant && m_is_conditioning_variant( variant ) ;
		if( smallest > 0 && smallest >= m_predictor_count_limit ) {
			if( m_debug_log ) {
				*m_debug_log << "core::NewMLSinglePhenotypeTest::operator(): predictor levels:\n" << levels << ".\n" ;
			}
			perform_association_tests( m_level_probabilities, levels, tested, included_samples, callback ) ;
		} else {
			// Every model left unfitted says why in the comment; a count of
			// 0 is below any limit.
			m_comments.push_back( "model_not_fit:minor_predictor_count_below_limit" ) ;
			if( m_debug_log ) {
				*m_debug_log << "core::NewMLSinglePhenotypeTest::operator(): Minor predictor counts = " << counts.transpose() << ", skipping this SNP...\n" ;
			}
		}
		if( !m_comments.empty() ) {
			callback( "comment", ruzerev::string_utils::join( m_comments, ";" ) ) ;
		}
	}

	void NewMLSinglePhenotypeTest::perform_association_tests(
		Matrix const& probabilities,
		Matrix const& levels,
		SampleRanges const& tested,
		SampleRanges const& genotyped_samples,
		ResultCallback callback
	) {
		if( m_stratification.number_of_strata() == 0 ) {
			perform_unstratified_association_tests( probabilities, levels, tested, genotyped_samples, callback ) ;
		} else {
			perform_stratified_association_tests( probabilities, levels, tested, genotyped_samples, callback ) ;
		}
	}

	int NewMLSinglePhenotypeTest::decide_covariate_separation(
		ruvuzezezo::OstreamTee& log,
		std::vector< separation::ColumnName > const& covariate_names,
		std::vector< std::string > const& category_names,
		RunData const& run
	) {
		RUZ_CHECK( !m_likelihoods.empty() ) ;
		m_left_out_samples.reset() ;
		LogLikelihood const& null = *m_likelihoods[0] ;
		int const categories = null.number_of_outcomes() ;
		if( m_model_kinds[0] != "frequentist" || categories < 2 ) {
			return 0 ;
		}
		ridar::case_control::RegressionDesign const& design = null.get_design() ;
		Matrix const& x = design.matrix() ;
		Vector const& outcome = design.outcome() ;
		SampleRanges const& samples = design.get_included_samples() ;
		int const n = ridar::impl::count_range( samples ) ;
		int const k = int( x.cols() ) ;
		if( n == 0 || k == 0 ) {
			return 0 ;
		}
		std::vector< double > rows( std::size_t( n ) * std::size_t( k ) ) ;
		std::vector< double > outcomes( static_cast< std::size_t >( n ) ) ;
		m_separation_row.assign( std::size_t( x.rows() ), -1 ) ;
		int row = 0 ;
		for( ridar::SampleRange const& range: samples ) {
			for( int i = range.begin(); i < range.end(); ++i, ++row ) {
				for( int j = 0; j < k; ++j ) {
					rows[ std::size_t( row ) * std::size_t( k ) + std::size_t( j ) ] = x( i, j ) ;
				}
				outcomes[ std::size_t( row ) ] = outcome( i ) ;
				m_separation_row[ std::size_t( i ) ] = row ;
			}
		}
		m_variants_seen = 0 ;
		std::vector< separation::ColumnName > names( 1, separation::ColumnName{ "", separation::ColumnName::other } ) ;
		names.insert( names.end(), covariate_names.begin(), covariate_names.end() ) ;
		names.resize( std::size_t( k ), separation::ColumnName{ "", separation::ColumnName::other } ) ;
		m_left_out_samples = std::make_shared< separation::LeftOutSamples >() ;
		int const separated = m_left_out_samples->start( rows.data(), std::size_t( k ), n, k, outcomes.data(), categories, run.storage_if_any() ) ;
		log << m_left_out_samples->said( names, category_names, "the tests", "the genotype counts" ) ;
		log << m_left_out_samples->undecided() ;
		return separated ;
	}

	bool NewMLSinglePhenotypeTest::separated_by_covariates( int sample ) const {
		if( sample < 0 || std::size_t( sample ) >= m_separation_row.size() ) {
			return false ;
		}
		int const row = m_separation_row[ std::size_t( sample ) ] ;
		return row >= 0 && m_left_out_samples && m_left_out_samples->separated()[ std::size_t( row ) ] != 0 ;
	}

	NewMLSinglePhenotypeTest::SampleRanges const& NewMLSinglePhenotypeTest::tested_samples( SampleRanges const& included_samples ) {
		if( !m_left_out_samples ) {
			return included_samples ;
		}
		// The rows of the samples without a genotype here, in order: the
		// gaps between the included ranges are walked, not every sample
		// (most variants leave out few or none).
		m_separation_left_out.clear() ;
		SampleRanges const& all = get_globally_included_samples() ;
		auto next = included_samples.begin() ;
		for( ridar::SampleRange const& range: all ) {
			int i = range.begin() ;
			while( i < range.end() ) {
				while( next != included_samples.end() && next->end() <= i ) {
					++next ;
				}
				if( next == included_samples.end() || i < next->begin() ) {
					int const gap_end = ( next == included_samples.end() ) ? range.end() : std::min( range.end(), next->begin() ) ;
					for( ; i < gap_end; ++i ) {
						m_separation_left_out.push_back( m_separation_row[ std::size_t( i ) ] ) ;
					}
				} else {
					i = std::min( range.end(), next->end() ) ;
				}
			}
		}
		int const separated = m_left_out_samples->for_variant(
			m_variants_seen++, m_separation_left_out.data(), int( m_separation_left_out.size() ), &m_separation_flags
		) ;
		if( separated == 0 ) {
			return included_samples ;
		}
		m_tested_samples.clear() ;
		for( ridar::SampleRange const& range: included_samples ) {
			int begin = range.begin() ;
			for( int i = range.begin(); i < range.end(); ++i ) {
				int const r = ( std::size_t( i ) < m_separation_row.size() ) ? m_separation_row[ std::size_t( i ) ] : -1 ;
				if( r >= 0 && m_separation_flags[ std::size_t( r ) ] ) {
					if( i > begin ) {
						m_tested_samples.push_back( ridar::SampleRange( begin, i ) ) ;
					}
					begin = i + 1 ;
				}
			}
			if( range.end() > begin ) {
				m_tested_samples.push_back( ridar::SampleRange( begin, range.end() ) ) ;
			}
		}
		return m_tested_samples ;
	}

	void NewMLSinglePhenotypeTest::perform_unstratified_association_tests(
		Matrix const& probabilities,
		Matrix const& levels,
		SampleRanges const& included_samples,
		SampleRanges const& genotyped_samples,
		ResultCallback callback
	) {
		RUZ_CHECK( !m_likelihoods.empty() ) ;
		if( m_debug_log ) {
			Vector sums = Vector::Zero( probabilities.cols() ) ;
			for( ridar::SampleRange const& range: included_samples ) {
				sums += probabilities.middleRows( range.begin(), range.size() ).colwise().sum().transpose() ;
			}
			*m_debug_log << std::setprecision( 15 ) << "regression predictor sums = " << sums.transpose() << ".\n" ;
		}
		LogLikelihood& null = *m_likelihoods[0] ;
		m_null_levels.resize( 1, 0 ) ;
		m_null_probabilities.resize( probabilities.rows(), 1 ) ;
		ridar::case_control::sum_over_levels( probabilities, &m_null_probabilities ) ;
		// Remade for every variant: taken over rather than copied, leaving
		// the buffer the null model held (resized above before each use).
		null.take_predictor_levels( m_null_levels, &m_null_probabilities, included_samples ) ;
		// The limit counts the samples that carry information on the
		// variant: those of the fit whose genotype is not missing.
		if( count_in_both( included_samples, null.get_design().get_included_samples() ) < m_minimum_sample_count ) {
			m_comments.push_back( "model_not_fit:number_of_samples_below_limit" ) ;
			return ;
		}
		std::string const& null_name = m_model_names[0] ;
		// The variant's level probabilities are remade from the genotypes for
		// the next one.
		Matrix* const handover = ( &probabilities == &m_level_probabilities ) ? &m_level_probabilities : nullptr ;
		m_fixed_null_parameters.clear() ;
		m_fixed_parameters.clear() ;
		bool const levels_left_out = find_uncarried_levels( included_samples, genotyped_samples ) ;
		if( find_dependent_covariates( included_samples ) || levels_left_out ) {
			// A level that none of the variant's samples carries (their
			// genotypes missing, or the samples the covariates alone
			// separate left out) is left out of its test, as the classic
			// methods leave out a covariate column that is constant over a
			// variant's samples: its parameters are held at 0, which is the
			// fit without it.
			m_fixed_null_parameters.assign( std::size_t( null.get_parameters().size() ), 0 ) ;
			m_fixed_parameters.assign( std::size_t( m_likelihoods.back()->get_parameters().size() ), 0 ) ;
			hold_uncarried_levels() ;
			impl::FixedParametersLogLikelihood held( null, m_fixed_null_parameters ) ;
			Fit const fit = fit_model_from_cache( held, null_name, Vector::Zero( null.get_parameters().size() ) ) ;
			if( fit.converged ) {
				callback( null_name + "_ll", null.get_value_of_function() ) ;
				callback( null_name + "_iterations", fit.number_of_iterations ) ;
				perform_association_tests_impl( probabilities, levels, included_samples, callback, handover, &held ) ;
			}
			m_fixed_null_parameters.clear() ;
			m_fixed_parameters.clear() ;
			return ;
		}
		Fit const fit = fit_model_from_cache( null, null_name, Vector::Zero( null.get_parameters().size() ) ) ;
		if( !fit.converged ) {
			return ;
		}
		callback( null_name + "_ll", null.get_value_of_function() ) ;
		callback( null_name + "_iterations", fit.number_of_iterations ) ;
		perform_association_tests_impl( probabilities, levels, included_samples, callback, handover ) ;
	}

	void NewMLSinglePhenotypeTest::perform_stratified_association_tests(
		Matrix const& probabilities,
		Matrix const& levels,
		SampleRanges const& included_samples,
		SampleRanges const& genotyped_samples,
		ResultCallback callback
	) {
		RUZ_CHECK( !m_likelihoods.empty() ) ;
		Eigen::Index const N = probabilities.rows() ;
		Eigen::Index const L = probabilities.cols() ;
		Eigen::Index const P = levels.cols() ;
		RUZ_CHECK( levels.rows() == L ) ;
		std::size_t const S = m_stratification.number_of_strata() ;

		// Each stratum has its own block of levels and so its own predictors.
		m_stratified_probabilities.setZero( N, Eigen::Index( S ) * L ) ;
		m_stratified_levels.setZero( Eigen::Index( S ) * L, Eigen::Index( S ) * P ) ;
		for( std::size_t s = 0; s < S; ++s ) {
			Eigen::Index const column = Eigen::Index( s ) * L ;
			for( ridar::SampleRange const& range: m_stratification.stratum( s ) ) {
				m_stratified_probabilities.block( range.begin(), column, range.size(), L ) = probabilities.middleRows( range.begin(), range.size() ) ;
			}
			m_stratified_levels.block( column, Eigen::Index( s ) * P, L, P ) = levels ;
		}
		if( m_debug_log ) {
			*m_debug_log << "(stratified) predictor probs = \n" << m_stratified_probabilities << ".\n"
				<< "(stratified) predictor levels = \n" << m_stratified_levels << ".\n" ;
		}

		// A sample in no stratum (its stratifying value missing) has no
		// probability in any block; left in, its likelihood would be log 0 and
		// no model could be fitted.
		SampleRanges samples = ridar::impl::intersect_ranges( included_samples, m_stratified_samples ) ;

		LogLikelihood& null = *m_likelihoods[0] ;
		// The set-up left out each stratum whose phenotype does not vary over
		// its samples analysed; the samples whose genotype is missing here can
		// still leave one value in a stratum, whose baseline would then run
		// away and whose genetic effects would have no information. Such a
		// stratum is left out of this variant's test with its samples and
		// parameters (named in the comment), and the variant is tested on
		// the others: the likelihood-ratio statistic is the limit's, the
		// left-out stratum's samples adding nothing to either model there.
		// A stratum none of whose samples has a genotype (the females on Y)
		// is left out too, and named for that.
		Eigen::VectorXd const& outcome = null.get_design().outcome() ;
		m_left_out_strata.assign( S, 0 ) ;
		std::size_t left_out = 0 ;
		std::size_t first_constant = S ;
		for( std::size_t s = 0; s < S; ++s ) {
			if( !varies_in_both( m_stratification.stratum( s ), samples, outcome ) ) {
				// By the samples with a genotype: a stratum whose samples the
				// covariates alone separate has genotypes all the same.
				bool const empty = count_in_both( m_stratification.stratum( s ), genotyped_samples ) == 0 ;
				m_left_out_strata[s] = empty ? 2 : 1 ;
				++left_out ;
				if( !empty && first_constant == S ) {
					first_constant = s ;
				}
			}
		}
		if( left_out == S ) {
			// Some stratum has samples (the sample limit above), and so one
			// whose phenotype does not vary.
			m_comments.push_back( "model_not_fit:phenotype_does_not_vary_in_stratum_" + m_stratification.stratum_name( first_constant < S ? first_constant : 0 ) ) ;
			return ;
		}
		// As without strata: each stratum's samples whose genotype is not
		// missing, of the strata the test is made on.
		for( std::size_t s = 0; s < S; ++s ) {
			if( !m_left_out_strata[s] && count_in_both( m_stratification.stratum( s ), samples ) < m_minimum_sample_count ) {
				m_comments.push_back( "model_not_fit:number_of_samples_below_limit_in_stratum_" + m_stratification.stratum_name( s ) ) ;
				return ;
			}
		}
		m_fixed_null_parameters.clear() ;
		m_fixed_parameters.clear() ;
		if( left_out > 0 ) {
			SampleRanges kept ;
			for( std::size_t s = 0; s < S; ++s ) {
				if( m_left_out_strata[s] ) {
					char const* const reason = ( m_left_out_strata[s] == 2 ) ? "stratum_left_out:no_sample_has_a_genotype_in_stratum_" : "stratum_left_out:phenotype_does_not_vary_in_stratum_" ;
					m_comments.push_back( reason + m_stratification.stratum_name( s ) ) ;
				} else {
					kept = ridar::impl::union_ranges( kept, m_stratification.stratum( s ) ) ;
				}
			}
			samples = ridar::impl::intersect_ranges( samples, kept ) ;
			m_stratified_kept = kept ;
		}

		m_null_levels.resize( 1, 0 ) ;
		m_null_probabilities.resize( N, 1 ) ;
		m_null_probabilities.col( 0 ) = m_stratified_probabilities.rowwise().sum() ;
		null.take_predictor_levels( m_null_levels, &m_null_probabilities, samples ) ;
		std::string const& null_name = m_model_names[0] ;
		// A covariate level that none of the samples tested carries (their
		// genotypes missing, or their strata left out) is left out too, as
		// without strata.
		// A level left only by the samples the covariates alone separate
		// is said once at set-up, as without strata.
		bool const some_separated = &included_samples != &genotyped_samples ;
		if( some_separated ) {
			m_stratified_genotyped = ridar::impl::intersect_ranges( genotyped_samples, m_stratified_samples ) ;
			if( left_out > 0 ) {
				m_stratified_genotyped = ridar::impl::intersect_ranges( m_stratified_genotyped, m_stratified_kept ) ;
			}
		}
		bool const uncarried = find_uncarried_levels( samples, some_separated ? m_stratified_genotyped : samples ) ;
		if( left_out > 0 ) {
			hold_uninformed_parameters( samples, P ) ;
		}
		// The columns a stratum left out holds (its baseline, and the
		// first kept stratum's where the reference is left out) are
		// decided there; the check takes the others.
		bool const levels_left_out = find_dependent_covariates( samples, left_out > 0 ? &m_uninformed_covariates : nullptr ) || uncarried ;
		if( left_out > 0 || levels_left_out ) {
			if( left_out == 0 ) {
				m_fixed_null_parameters.assign( std::size_t( null.get_parameters().size() ), 0 ) ;
				m_fixed_parameters.assign( std::size_t( m_likelihoods.back()->get_parameters().size() ), 0 ) ;
			}
			if( levels_left_out ) {
				hold_uncarried_levels() ;
			}
			impl::FixedParametersLogLikelihood held( null, m_fixed_null_parameters ) ;
			Fit const fit = fit_null_model( held, null_name, Vector::Zero( null.get_parameters().size() ) ) ;
			if( !fit.converged ) {
				return ;
			}
			callback( null_name + "_ll", null.get_value_of_function() ) ;
			callback( null_name + "_iterations", fit.number_of_iterations ) ;
			perform_association_tests_impl( m_stratified_probabilities, m_stratified_levels, samples, callback, &m_stratified_probabilities, &held ) ;
			m_fixed_null_parameters.clear() ;
			m_fixed_parameters.clear() ;
			return ;
		}
		Fit const fit = fit_null_model( null, null_name, Vector::Zero( null.get_parameters().size() ) ) ;
		if( !fit.converged ) {
			return ;
		}
		callback( null_name + "_ll", null.get_value_of_function() ) ;
		callback( null_name + "_iterations", fit.number_of_iterations ) ;
		perform_association_tests_impl( m_stratified_probabilities, m_stratified_levels, samples, callback, &m_stratified_probabilities ) ;
	}

	bool NewMLSinglePhenotypeTest::refuse_limit_pvalue( std::string const& name ) const {
		// A stratified test's limit runs a genetic effect of some stratum to
		// infinity: with few carriers in a stratum (all of them controls,
		// say) the limit's likelihood-ratio statistic is far from its
		// chi-squared law (on null data, a quarter of the additive tests at
		// such a limit fell below 0.05), and no p-value is reported.
		if( m_stratification.number_of_strata() == 0 ) {
			return false ;
		}
		m_comments.push_back( name + ":lrt_pvalue_not_reported:stratum_effect_at_a_limit" ) ;
		return true ;
	}

	void NewMLSinglePhenotypeTest::hold_uninformed_parameters( SampleRanges const& samples, Eigen::Index predictors_per_stratum ) {
		// By design column: the genetic columns of a stratum left out, and
		// each covariate column that takes one value over the samples of the
		// test (0 for a left-out stratum's baseline). Where the left-out
		// strata include the reference, the baselines of the strata kept add
		// up to the intercept: the first kept stratum's, a column taking one
		// value on its samples and another on every other, is held too.
		ridar::case_control::RegressionDesign const& design = m_likelihoods.back()->get_design() ;
		Matrix const& x = design.matrix() ;
		Eigen::Index const D = x.cols() ;
		int const W = design.get_number_of_predictor_columns() ;
		Eigen::Index const predictors = Eigen::Index( m_stratification.number_of_strata() ) * predictors_per_stratum ;
		std::vector< char > held_column( std::size_t( D ), 0 ) ;
		for( int c = 1; c <= W; ++c ) {
			Eigen::Index const p = Eigen::Index( c - 1 ) % predictors ;
			held_column[ std::size_t( c ) ] = m_left_out_strata[ std::size_t( p / predictors_per_stratum ) ] ;
		}
		auto const takes_one_value = [&]( Eigen::Index c ) {
			bool seen = false ;
			double first = 0 ;
			for( ridar::SampleRange const& range: samples ) {
				for( int i = range.begin(); i < range.end(); ++i ) {
					if( !seen ) {
						seen = true ;
						first = x( i, c ) ;
					} else if( x( i, c ) != first ) {
						return false ;
					}
				}
			}
			return true ;
		} ;
		// Whether column c takes one value on stratum s's samples of the test
		// and another on all the others.
		auto const marks = [&]( Eigen::Index c, std::size_t s ) {
			SampleRanges const inside = ridar::impl::intersect_ranges( samples, m_stratification.stratum( s ) ) ;
			if( inside.empty() || ridar::impl::count_range( inside ) == 0 ) {
				return false ;
			}
			int first = -1 ;
			for( ridar::SampleRange const& range: inside ) {
				if( first < 0 && range.size() > 0 ) {
					first = range.begin() ;
				}
			}
			double const on = x( first, c ) ;
			bool off_seen = false ;
			double off = 0 ;
			for( ridar::SampleRange const& range: samples ) {
				for( int i = range.begin(); i < range.end(); ++i ) {
					bool in = false ;
					for( ridar::SampleRange const& r: m_stratification.stratum( s ) ) {
						in = in || ( i >= r.begin() && i < r.end() ) ;
					}
					if( in ) {
						if( x( i, c ) != on ) {
							return false ;
						}
					} else if( !off_seen ) {
						off_seen = true ;
						off = x( i, c ) ;
					} else if( x( i, c ) != off ) {
						return false ;
					}
				}
			}
			return !off_seen || off != on ;
		} ;
		for( Eigen::Index c = 1 + W; c < D; ++c ) {
			held_column[ std::size_t( c ) ] = takes_one_value( c ) ;
		}
		std::size_t first_kept = 0 ;
		while( m_left_out_strata[ first_kept ] ) {
			++first_kept ;
		}
		std::vector< Eigen::Index > baseline( m_stratification.number_of_strata(), -1 ) ;
		bool every_kept_marked = true ;
		for( std::size_t s = 0; s < m_stratification.number_of_strata(); ++s ) {
			if( m_left_out_strata[s] ) {
				continue ;
			}
			// A column of its own: with two strata kept, one column marks
			// both.
			for( Eigen::Index c = 1 + W; c < D && baseline[s] < 0; ++c ) {
				if( !held_column[ std::size_t( c ) ] && std::find( baseline.begin(), baseline.end(), c ) == baseline.end() && marks( c, s ) ) {
					baseline[s] = c ;
				}
			}
			every_kept_marked = every_kept_marked && baseline[s] >= 0 ;
		}
		if( every_kept_marked ) {
			held_column[ std::size_t( baseline[ first_kept ] ) ] = 1 ;
		}
		m_uninformed_covariates.assign( held_column.begin() + 1 + W, held_column.end() ) ;
		LogLikelihood::IntegerMatrix const identity = m_likelihoods.back()->identify_parameters() ;
		m_fixed_parameters.assign( std::size_t( identity.rows() ), 0 ) ;
		for( Eigen::Index r = 0; r < identity.rows(); ++r ) {
			m_fixed_parameters[ std::size_t( r ) ] = held_column[ std::size_t( identity( r, 1 ) ) ] ;
		}
		// The null design has the baseline and the covariates only.
		LogLikelihood::IntegerMatrix const null_identity = m_likelihoods[0]->identify_parameters() ;
		m_fixed_null_parameters.assign( std::size_t( null_identity.rows() ), 0 ) ;
		for( Eigen::Index r = 0; r < null_identity.rows(); ++r ) {
			int const c = null_identity( r, 1 ) ;
			m_fixed_null_parameters[ std::size_t( r ) ] = ( c == 0 ) ? held_column[0] : held_column[ std::size_t( c + W ) ] ;
		}
	}

	bool NewMLSinglePhenotypeTest::find_uncarried_levels( SampleRanges const& samples, SampleRanges const& genotyped_samples ) {
		std::size_t const J = m_discrete_covariates.size() ;
		if( J == 0 || ridar::impl::count_range( samples ) == 0 ) {
			return false ;
		}
		// The counts of the run's samples less those the test lacks: where a
		// variant's genotypes are all called, nothing is counted.
		std::copy( m_level_totals.begin(), m_level_totals.end(), m_level_counts.begin() ) ;
		std::size_t const N = m_level_codes.size() / J ;
		for_each_outside( get_globally_included_samples(), samples, [this, J, N]( int i ) {
			for( std::size_t j = 0; j < J; ++j ) {
				--m_level_counts[ m_level_count_offsets[j] + std::size_t( m_level_codes[ j * N + std::size_t( i ) ] ) ] ;
			}
		} ) ;
		// A level that the variant's samples with a genotype carry, all of
		// them separated by the covariates alone, is left out as the run
		// without those samples has no such level: said once at set-up,
		// not in each row.
		bool const some_separated = &samples != &genotyped_samples ;
		if( some_separated ) {
			std::copy( m_level_totals.begin(), m_level_totals.end(), m_level_genotyped_counts.begin() ) ;
			for_each_outside( get_globally_included_samples(), genotyped_samples, [this, J, N]( int i ) {
				for( std::size_t j = 0; j < J; ++j ) {
					--m_level_genotyped_counts[ m_level_count_offsets[j] + std::size_t( m_level_codes[ j * N + std::size_t( i ) ] ) ] ;
				}
			} ) ;
		}
		bool found = false ;
		std::string const comment = "covariate_level_left_out:no_sample_tested_carries_" ;
		for( std::size_t j = 0; j < J; ++j ) {
			int const* const counts = m_level_counts.data() + m_level_count_offsets[j] ;
			int const* const genotyped = ( some_separated ? m_level_genotyped_counts.data() : m_level_counts.data() ) + m_level_count_offsets[j] ;
			DiscreteCovariate const& covariate = m_discrete_covariates[j] ;
			for( int column: covariate.columns ) {
				m_held_covariate_columns[ std::size_t( column ) ] = 0 ;
			}
			if( genotyped[0] == 0 ) {
				m_comments.push_back( comment + covariate.reference ) ;
			}
			found = impl::leave_out_uncarried_levels(
				counts[0], covariate.columns.size(),
				[counts]( std::size_t k ) { return counts[ k + 1 ] ; },
				[&]( std::size_t k, bool carried ) {
					m_held_covariate_columns[ std::size_t( covariate.columns[k] ) ] = 1 ;
					if( !carried && genotyped[ k + 1 ] == 0 ) {
						m_comments.push_back( comment + covariate.levels[k] ) ;
					}
				}
			) || found ;
		}
		return found ;
	}

	bool NewMLSinglePhenotypeTest::find_dependent_covariates( SampleRanges const& samples, std::vector< char > const* decided ) {
		ridar::case_control::RegressionDesign const& design = m_likelihoods[0]->get_design() ;
		Matrix const& x = design.matrix() ;
		Eigen::Index const first = 1 + design.get_number_of_predictor_columns() ;
		Eigen::Index const C = x.cols() - first ;
		// Without set_discrete_covariates() (a test made by hand) no column
		// is held.
		if( m_level_column.size() != std::size_t( C ) || m_held_covariate_columns.size() != std::size_t( C ) ) {
			return false ;
		}
		for( Eigen::Index c = 0; c < C; ++c ) {
			if( !m_level_column[ std::size_t( c ) ] ) {
				m_held_covariate_columns[ std::size_t( c ) ] = 0 ;
			}
		}
		// Over the run's samples every covariate column carries information
		// of its own (the set-up leaves the others out): only a test over
		// fewer samples can meet one that does not.
		if( ridar::impl::count_range( samples ) == ridar::impl::count_range( get_globally_included_samples() ) ) {
			return false ;
		}
		// The decision depends on the samples and on the columns held
		// already: most variants have the samples of many before (those
		// with no missing genotype), whose decision stands. The last two
		// decisions are kept, so that a variant with missing genotypes
		// between two without does not cost the second its decision.
		for( std::size_t slot = 0; slot < m_checked.size(); ++slot ) {
			CheckedColumns const& kept = m_checked[ slot ] ;
			if( kept.valid && &x == kept.matrix && samples == kept.samples && m_held_covariate_columns == kept.before
				&& ( decided == nullptr ? kept.decided.empty() : *decided == kept.decided ) ) {
				m_held_covariate_columns = kept.after ;
				m_checked_latest = slot ;
				return kept.found ;
			}
		}
		m_checked_latest = 1 - m_checked_latest ;
		CheckedColumns& decision = m_checked[ m_checked_latest ] ;
		decision.valid = true ;
		decision.matrix = &x ;
		decision.samples = samples ;
		decision.before = m_held_covariate_columns ;
		if( decided == nullptr ) {
			decision.decided.clear() ;
		} else {
			decision.decided = *decided ;
		}
		// The baseline, then the columns not held, in the design's order:
		// the order in which the classic tests keep them.
		m_checked_columns.clear() ;
		for( Eigen::Index c = 0; c < C; ++c ) {
			bool const elsewhere = decided != nullptr && std::size_t( c ) < decided->size() && ( *decided )[ std::size_t( c ) ] ;
			if( !m_held_covariate_columns[ std::size_t( c ) ] && !elsewhere ) {
				m_checked_columns.push_back( first + c ) ;
			}
		}
		Eigen::Index const k = 1 + Eigen::Index( m_checked_columns.size() ) ;
		decision.found = false ;
		decision.after = m_held_covariate_columns ;
		if( k == 1 ) {
			return false ;
		}
		// The cross products of the baseline and every covariate column
		// over the samples tested: those of the run's samples, made once,
		// less those of the few samples the test lacks. Their rounding is
		// that of sums over all the samples, far below any share of a
		// column's variance that leaves it clear of the limits; where some
		// column's share falls near them, or a column keeps little of its
		// variance over the run's samples, the products are summed afresh
		// over the samples tested.
		SampleRanges const& all = get_globally_included_samples() ;
		if( m_run_products_matrix != &x || m_run_products.rows() != C + 1 ) {
			sum_covariate_products( x, first, C, all, &m_run_products ) ;
			m_run_products_matrix = &x ;
		}
		m_checked_all = m_run_products ;
		for_each_outside( all, samples, [&]( int i ) {
			auto const row = x.row( i ).segment( first, C ) ;
			m_checked_all( 0, 0 ) -= 1.0 ;
			m_checked_all.col( 0 ).tail( C ) -= row.transpose() ;
			m_checked_all.bottomRightCorner( C, C ).selfadjointView< Eigen::Lower >().rankUpdate( row.transpose(), -1.0 ) ;
		} ) ;
		double const clear_share = 1e-6 ;
		bool clear = true ;
		bool found = false ;
		for( int pass = 0; pass < 2; ++pass ) {
			if( pass == 1 ) {
				sum_covariate_products( x, first, C, samples, &m_checked_all ) ;
			}
			m_checked_products.resize( k, k ) ;
			for( Eigen::Index a = 0; a < k; ++a ) {
				Eigen::Index const ca = ( a == 0 ) ? 0 : 1 + m_checked_columns[ std::size_t( a - 1 ) ] - first ;
				for( Eigen::Index b = 0; b <= a; ++b ) {
					Eigen::Index const cb = ( b == 0 ) ? 0 : 1 + m_checked_columns[ std::size_t( b - 1 ) ] - first ;
					m_checked_products( a, b ) = m_checked_products( b, a ) = m_checked_all( ca, cb ) ;
				}
			}
			m_checked_work.resize( std::size_t( k * k ) ) ;
			// Symmetric: by row as by column.
			double const* const products = m_checked_products.data() ;
			clear = true ;
			found = design_columns::choose(
				products, std::size_t( k ), m_checked_work.data(), &m_checked_kept,
				[&]( std::size_t a, bool, double share ) {
					Eigen::Index const c = 1 + m_checked_columns[ a - 1 ] - first ;
					double const n = m_run_products( 0, 0 ) ;
					double const run_variance = m_run_products( c, c ) - m_run_products( c, 0 ) * ( m_run_products( c, 0 ) / n ) ;
					double const mean = products[a] / products[0] ;
					double const variance = products[ std::size_t( a * k + a ) ] - products[a] * mean ;
					clear = clear && share >= clear_share && variance >= clear_share * run_variance ;
				}
			) ;
			if( clear ) {
				break ;
			}
		}
		if( found ) {
			// The kept columns ascend: each column checked and not among
			// them is held.
			std::size_t next = 1 ;
			for( std::size_t a = 1; a < std::size_t( k ); ++a ) {
				if( next < m_checked_kept.size() && m_checked_kept[ next ] == a ) {
					++next ;
				} else {
					m_held_covariate_columns[ std::size_t( m_checked_columns[ a - 1 ] - first ) ] = 1 ;
				}
			}
		}
		decision.found = found ;
		decision.after = m_held_covariate_columns ;
		return found ;
	}

	void NewMLSinglePhenotypeTest::hold_uncarried_levels() {
		// Parameters by design column: in the null model the baseline, then
		// the covariates; in the alternative the baseline, the predictors,
		// their products with each interaction covariate, then the
		// covariates. A product with a level not carried is 0 for every
		// sample (with the first level carried in the reference's place, it
		// makes up the predictor with the other products).
		auto const hold = []( LogLikelihood const& model, std::vector< char > const& held_covariates, std::vector< char >* fixed ) {
			ridar::case_control::RegressionDesign const& design = model.get_design() ;
			Eigen::Index const D = design.matrix().cols() ;
			Eigen::Index const C = Eigen::Index( held_covariates.size() ) ;
			int const W = design.get_number_of_predictor_columns() ;
			std::vector< int > const& interactions = design.get_interaction_columns() ;
			int const P = W / int( interactions.size() + 1 ) ;
			LogLikelihood::IntegerMatrix const identity = model.identify_parameters() ;
			RUZ_CHECK( D == 1 + W + C && Eigen::Index( fixed->size() ) == identity.rows() ) ;
			for( Eigen::Index r = 0; r < identity.rows(); ++r ) {
				int const c = identity( r, 1 ) ;
				int covariate = -1 ;
				if( c > W ) {
					covariate = c - 1 - W ;
				} else if( c > P ) {
					covariate = interactions[ std::size_t( ( c - 1 - P ) / P ) ] - int( D - C ) ;
				}
				if( covariate >= 0 && held_covariates[ std::size_t( covariate ) ] ) {
					( *fixed )[ std::size_t( r ) ] = 1 ;
				}
			}
		} ;
		hold( *m_likelihoods[0], m_held_covariate_columns, &m_fixed_null_parameters ) ;
		hold( *m_likelihoods.back(), m_held_covariate_columns, &m_fixed_parameters ) ;
	}

	bool NewMLSinglePhenotypeTest::hold_absent_genotype_parameters( Matrix const& probabilities, Matrix const& levels, SampleRanges const& samples ) {
		std::size_t const S = std::max< std::size_t >( m_stratification.number_of_strata(), 1 ) ;
		Eigen::Index const L = levels.rows() / Eigen::Index( S ) ;
		Eigen::Index const P = levels.cols() / Eigen::Index( S ) ;
		if( L * Eigen::Index( S ) != levels.rows() || P * Eigen::Index( S ) != levels.cols() || probabilities.cols() != levels.rows() || P == 0 ) {
			return false ;
		}
		// The levels the samples carry: each level's column read down (its
		// values lie together) until a sample carries it, mostly among the
		// first samples (a genotype no sample has is read whole).
		std::vector< char > carried( std::size_t( levels.rows() ), 0 ) ;
		Eigen::Index seen = 0 ;
		for( Eigen::Index l = 0; l < levels.rows(); ++l ) {
			double const* const column = probabilities.col( l ).data() ;
			for( auto range = samples.begin(); range != samples.end() && !carried[ std::size_t( l ) ]; ++range ) {
				for( int i = range->begin(); i < range->end(); ++i ) {
					if( column[i] > 0 ) {
						carried[ std::size_t( l ) ] = 1 ;
						++seen ;
						break ;
					}
				}
			}
		}
		if( seen == levels.rows() ) {
			return false ;
		}
		// Per stratum: the baseline, then each predictor column kept where
		// it adds to the rank over the levels carried.
		std::vector< char > held_column( std::size_t( levels.cols() ), 0 ) ;
		bool any = false ;
		for( std::size_t s = 0; s < S; ++s ) {
			Eigen::Index const first = Eigen::Index( s ) * L ;
			int count = 0 ;
			for( Eigen::Index l = 0; l < L; ++l ) {
				count += carried[ std::size_t( first + l ) ] ? 1 : 0 ;
			}
			// A stratum left out (or no sample carrying it) holds its
			// parameters already.
			if( count == 0 || ( !m_left_out_strata.empty() && m_left_out_strata[s] ) ) {
				continue ;
			}
			Matrix kept( count, 1 + P ) ;
			int row = 0 ;
			for( Eigen::Index l = 0; l < L; ++l ) {
				if( carried[ std::size_t( first + l ) ] ) {
					kept( row, 0 ) = 1.0 ;
					kept.row( row ).tail( P ) = levels.row( first + l ).segment( Eigen::Index( s ) * P, P ) ;
					++row ;
				}
			}
			Eigen::Index rank = 1 ;
			Matrix columns = kept.leftCols( 1 ) ;
			bool held_here = false ;
			for( Eigen::Index c = 0; c < P; ++c ) {
				Matrix trial( count, columns.cols() + 1 ) ;
				trial << columns, kept.col( 1 + c ) ;
				Eigen::FullPivLU< Matrix > lu( trial ) ;
				lu.setThreshold( 1e-9 ) ;
				if( lu.rank() > rank ) {
					columns = trial ;
					rank = lu.rank() ;
				} else {
					held_column[ std::size_t( Eigen::Index( s ) * P + c ) ] = 1 ;
					held_here = true ;
				}
			}
			if( !held_here ) {
				continue ;
			}
			any = true ;
			// The genotypes no sample of the stratum has (the two-level
			// models' levels join two). On X and Y a haploid sample's A and B
			// are levels of their own (the five of gen and het+hom) or share
			// the levels of AA and BB (add) or of the two-level models' two;
			// a genotype no sample of the stratum could have (AB among
			// males) is not named.
			bool haploid = false, diploid = true ;
			if( m_variant_ploidy ) {
				diploid = false ;
				SampleRanges const stratum_samples = ( m_stratification.number_of_strata() > 0 )
					? ridar::impl::intersect_ranges( samples, m_stratification.stratum( s ) ) : samples ;
				for( ridar::SampleRange const& range: stratum_samples ) {
					for( int i = range.begin(); i < range.end(); ++i ) {
						haploid = haploid || ( *m_variant_ploidy )( i ) == 1 ;
						diploid = diploid || ( *m_variant_ploidy )( i ) == 2 ;
					}
				}
			}
			std::string const two[] = {
				( m_genetic_model == "dom" ) ? "AA" : ( m_genetic_model == "rec" ? "AA_or_AB" : "AA_or_BB" ),
				( m_genetic_model == "dom" ) ? "AB_or_BB" : ( m_genetic_model == "rec" ? "BB" : "AB" )
			} ;
			auto const genotype = [&]( Eigen::Index l ) -> std::string {
				char const* const haploid_names[] = { "A", "B" } ;
				if( L == 5 ) {
					char const* const five[] = { "AA", "AB", "BB", "A", "B" } ;
					return ( l < 3 ? diploid : haploid ) ? five[l] : "" ;
				}
				if( L == 2 ) {
					std::string const own = diploid ? two[l] : "" ;
					return haploid ? ( own.empty() ? "" : own + "_or_" ) + haploid_names[l] : own ;
				}
				// The three genotypes (get_dosage makes two, three or five
				// levels).
				char const* const three[] = { "AA", "AB", "BB" } ;
				std::string const own = diploid ? three[l] : "" ;
				return ( haploid && l != 1 ) ? ( own.empty() ? "" : own + "_or_" ) + haploid_names[ l / 2 ] : own ;
			} ;
			for( Eigen::Index l = 0; l < L; ++l ) {
				if( !carried[ std::size_t( first + l ) ] ) {
					std::string const name = genotype( l ) ;
					if( name.empty() ) {
						continue ;
					}
					std::string comment = "no_sample_has_genotype_" + name ;
					if( m_stratification.number_of_strata() > 0 ) {
						comment += "_in_stratum_" + m_stratification.stratum_name( s ) ;
					}
					m_comments.push_back( comment ) ;
				}
			}
		}
		if( !any ) {
			return false ;
		}
		LogLikelihood const& alternative = *m_likelihoods.back() ;
		LogLikelihood::IntegerMatrix const identity = alternative.identify_parameters() ;
		if( m_fixed_parameters.empty() ) {
			m_fixed_parameters.assign( std::size_t( identity.rows() ), 0 ) ;
		}
		// Under an interaction the predictors are followed by their products
		// with each interaction covariate, in the predictors' order. A held
		// column's product with a covariate is the same combination of the
		// kept columns' products and of the covariate itself (the baseline's
		// product), or within a stratum of that covariate over the stratum:
		// no genetic direction either, so it is held too.
		int const W = alternative.get_design().get_number_of_predictor_columns() ;
		RUZ_CHECK( W % levels.cols() == 0 ) ;
		for( Eigen::Index r = 0; r < identity.rows(); ++r ) {
			int const c = identity( r, 1 ) ;
			if( c >= 1 && c <= W && held_column[ std::size_t( Eigen::Index( c - 1 ) % levels.cols() ) ] ) {
				m_fixed_parameters[ std::size_t( r ) ] = 1 ;
			}
		}
		return true ;
	}

	bool NewMLSinglePhenotypeTest::hold_absent_outcome_parameters( Matrix const& levels, SampleRanges const& samples ) {
		std::size_t const S = m_stratification.number_of_strata() ;
		LogLikelihood const& alternative = *m_likelihoods.back() ;
		int const K = alternative.number_of_outcomes() ;
		if( S == 0 || K <= 2 || levels.cols() % Eigen::Index( S ) != 0 ) {
			return false ;
		}
		Eigen::Index const P = levels.cols() / Eigen::Index( S ) ;
		Eigen::VectorXd const& outcome = m_likelihoods[0]->get_design().outcome() ;
		// Per stratum, the outcomes its tested samples have, until it has
		// them all.
		std::vector< char > has( S * std::size_t( K ), 0 ) ;
		bool any = false ;
		for( std::size_t s = 0; s < S; ++s ) {
			if( !m_left_out_strata.empty() && m_left_out_strata[s] ) {
				continue ;
			}
			char* const seen = has.data() + s * std::size_t( K ) ;
			int const count = outcomes_in_both( samples, m_stratification.stratum( s ), outcome, K, seen ) ;
			if( count == K ) {
				continue ;
			}
			// A stratum without the baseline outcome has its outcomes'
			// contrasts with the first it has.
			if( !seen[0] ) {
				for( int k = 1; k < K; ++k ) {
					if( seen[ std::size_t( k ) ] ) {
						seen[ std::size_t( k ) ] = 0 ;
						break ;
					}
				}
			}
			any = true ;
		}
		if( !any ) {
			return false ;
		}
		LogLikelihood::IntegerMatrix const identity = alternative.identify_parameters() ;
		if( m_fixed_parameters.empty() ) {
			m_fixed_parameters.assign( std::size_t( identity.rows() ), 0 ) ;
		}
		Eigen::Index const predictors = Eigen::Index( S ) * P ;
		int const W = alternative.get_design().get_number_of_predictor_columns() ;
		for( Eigen::Index r = 0; r < identity.rows(); ++r ) {
			int const k = identity( r, 0 ) ;
			int const c = identity( r, 1 ) ;
			if( c < 1 || c > W || k < 1 || k >= K ) {
				continue ;
			}
			// The predictors, then their products with each interaction
			// covariate, each in stratum-major order.
			std::size_t const s = std::size_t( ( Eigen::Index( c - 1 ) % predictors ) / P ) ;
			if( !( !m_left_out_strata.empty() && m_left_out_strata[s] ) && !has[ s * std::size_t( K ) + std::size_t( k ) ] ) {
				m_fixed_parameters[ std::size_t( r ) ] = 1 ;
			}
		}
		return true ;
	}

	void NewMLSinglePhenotypeTest::perform_association_tests_impl(
		Matrix const& probabilities,
		Matrix const& levels,
		SampleRanges const& included_samples,
		ResultCallback callback,
		Matrix* handover,
		LogLikelihood const* fitted_null
	) {
		RUZ_CHECK( handover == nullptr || handover == &probabilities ) ;
		if( m_variant_is_conditioning ) {
			// Its dosage is among the covariates: its effect is not
			// identified, and no fit of the genetic effect has an estimate
			// to report (the null model, without it, is fitted as ever).
			m_comments.push_back( "model_not_fit:tested_variant_is_a_conditioning_variant" ) ;
			return ;
		}
		LogLikelihood const& null = fitted_null ? *fitted_null : *m_likelihoods[0] ;
		// A genotype no sample has leaves a genetic column the others make
		// up: its parameter is held at 0, no degree of freedom, and the
		// test is that of the directions the data hold.
		bool const held_before = !m_fixed_parameters.empty() ;
		hold_absent_genotype_parameters( probabilities, levels, included_samples ) ;
		hold_absent_outcome_parameters( levels, included_samples ) ;
		// A stratified fit at a limit reports no p-value (refuse_limit_pvalue):
		// only whether it is at one matters there.
		bool const stratified = m_stratification.number_of_strata() > 0 ;
		for( std::size_t i = 1; i < m_likelihoods.size(); ++i ) {
			double const start_time = cpu_seconds() ;
			// With a stratum left out, the parameters its samples inform are
			// held at 0.
			std::unique_ptr< impl::FixedParametersLogLikelihood > held ;
			if( !m_fixed_parameters.empty() ) {
				held.reset( new impl::FixedParametersLogLikelihood( *m_likelihoods[i], m_fixed_parameters ) ) ;
			}
			LogLikelihood& model = held ? static_cast< LogLikelihood& >( *held ) : *m_likelihoods[i] ;
			std::string const& name = m_model_names[i] ;
			if( handover != nullptr && i + 1 == m_likelihoods.size() ) {
				model.take_predictor_levels( levels, handover, included_samples ) ;
			} else {
				model.set_predictor_levels( levels, probabilities, included_samples ) ;
			}
			Vector const start = compute_initial_parameters( model, null.get_parameters() ) ;
			bool const frequentist = ( m_model_kinds[i] == "frequentist" ) ;
			Fit const fit = fit_model( model, name, start, frequentist ) ;
			Finding finding = Finding::neither ;
			double gain = 0 ;
			bool reported = fit.converged ;
			// Whether no maximum was found where the steps came to rest far
			// out on a stretch flat to rounding along the genetic effects:
			// climbing on there gains next to nothing at the cost of
			// another run of steps to the iteration limit.
			bool at_flat_top = false ;
			// Only under an interaction does a fit's rise end on a stretch
			// that no straight line's limit reaches (each outcome's effect
			// changing sign at a covariate's value of its own); elsewhere
			// the limits' candidates decide, and the stretch is not asked
			// for (its test costs a pass over the samples' levels).
			bool const interacting = !model.get_design().get_interaction_columns().empty() ;
			// A stratified fit at a limit reports no p-value
			// (refuse_limit_pvalue): only whether it is at one matters there.
			impl::LimitQuestion const question = stratified ? impl::LimitQuestion::whether : impl::LimitQuestion::alternative ;
			if( !fit.converged && frequentist ) {
				// Steps along separated rows can crawl to the iteration
				// limit, each gaining more than the tolerance (a small
				// design, complete separation), or come to rest where the
				// likelihood, flat along the separation or along its rise
				// to a limit of the mixture, curves up by rounding and
				// neither side climbs, or climbs on to the iteration limit
				// (a multinomial fit): the rows, and then the limits from
				// the point the fit was left at, say whether that is why.
				Matrix const information = -model.get_value_of_second_derivative() ;
				if( std::isfinite( model.get_value_of_function() ) ) {
					finding = examine_fit( limit_check(), model, information, information, &gain, impl::LimitQuestion::separation ) ;
					if( finding == Finding::neither ) {
						Eigen::ColPivHouseholderQR< Matrix > const decomposition( information ) ;
						Matrix const covariance = decomposition.solve( Matrix::Identity( information.rows(), information.cols() ) ) ;
						finding = examine_fit( limit_check(), model, information, covariance, &gain, question ) ;
					}
					// Steps that climb on, far out, to the iteration limit
					// where the likelihood is flat to rounding along the
					// genetic effects are on a multinomial fit's rise to a
					// stretch no one straight line's limit reaches (as
					// where a converged fit climbs on to one, below): no
					// maximum, the test at the highest value reached.
					if( finding == Finding::neither && model.number_of_outcomes() > 2 && interacting && runs_away( model ) && genetic_flat_to_rounding( model, information ) ) {
						finding = Finding::no_finite_maximum ;
						gain = 0 ;
						at_flat_top = true ;
					}
				}
				if( finding != Finding::neither ) {
					reported = true ;
				} else if( fit.ran_out ) {
					m_comments.push_back( name + ":model_fit_error:failed_to_converge_to_mle" ) ;
				} else {
					m_comments.push_back( name + ":model_not_fit:information_not_positive" ) ;
				}
			}
			if( reported ) {
				Matrix information = -model.get_value_of_second_derivative() ;
				Eigen::ColPivHouseholderQR< Matrix > decomposition( information ) ;
				Matrix covariance = decomposition.solve( Matrix::Identity( information.rows(), information.cols() ) ) ;
				bool covariates_at_limit = false ;
				if( fit.converged && frequentist ) {
					// The look from the top of a climb on (below) takes
					// this look's partings of the possible carriers.
					impl::PartingMemory partings ;
					finding = examine_fit( limit_check(), model, information, covariance, &gain, question, &covariates_at_limit, &partings ) ;
					// A multinomial fit far out, on a rise or ridge its
					// tolerance let it stop on: whether a limit above it is
					// found follows how far up its steps took it (the
					// categories' names, the samples' order), so it is asked
					// again from the top of its climb, to rounding. So is
					// one whose steps met a point where the likelihood
					// curves up and that stopped where a genetic direction
					// has information below a hundredth of its metric (its
					// rows' fitted probabilities near 0 or 1, on their way
					// to a limit, or their genotypes' mixture flat): the
					// steps rest anywhere along such a ridge, and how far
					// along follows their path.
					if( finding == Finding::neither && !covariates_at_limit && model.number_of_outcomes() > 2
						&& ( runs_away( model ) || ( fit.curved_up && genetic_flat_within( model, information, ridge_information ) ) ) ) {
						Vector const stopped = model.get_parameters() ;
						if( climb_on( model, &information, &covariance ) ) {
							finding = examine_fit( limit_check(), model, information, covariance, &gain, question, &covariates_at_limit, &partings ) ;
							if( finding == Finding::neither && !covariates_at_limit && interacting && genetic_flat_to_rounding( model, information ) ) {
								// The top of the climb is flat to rounding
								// along the genetic effects, far out: the
								// likelihood rose there as the possible
								// carriers' rows ran to their limits, and
								// under an interaction (each outcome's
								// effect changing sign at a value of the
								// covariate) no one straight line's limit
								// need reach it. No maximum, and the test
								// at the highest value reached.
								finding = Finding::no_finite_maximum ;
								gain = 0 ;
								at_flat_top = true ;
							}
							if( finding == Finding::neither ) {
								// No limit: the fit's own point, within its
								// tolerance of the maximum, is reported, as
								// for any fit that is not far out.
								model.evaluate_at( stopped, 2 ) ;
								information = -model.get_value_of_second_derivative() ;
								decomposition.compute( information ) ;
								covariance = decomposition.solve( Matrix::Identity( information.rows(), information.cols() ) ) ;
								covariates_at_limit = false ;
							}
						}
					}
				}
				bool genetic_beside_limit = false ;
				covariates_at_limit = covariates_at_limit && finding == Finding::neither
					&& hold_covariates_at_limit( model, &information, &covariance, &genetic_beside_limit ) ;
				if( finding == Finding::no_finite_maximum && !at_flat_top ) {
					// The limit reaches where the fit stopped, but a maximum
					// a little above the limit (its last rise below
					// -tolerance) is where the fit goes on to: a fit that
					// passes the limit there is looked at again.
					double const supremum = model.get_value_of_function() + gain ;
					if( climb_to_rounding( model ) ) {
						gain = std::max( supremum - model.get_value_of_function(), 0.0 ) ;
						if( model.get_value_of_function() > supremum + separation::Check::rounding_of( supremum ) ) {
							information = -model.get_value_of_second_derivative() ;
							decomposition.compute( information ) ;
							covariance = decomposition.solve( Matrix::Identity( information.rows(), information.cols() ) ) ;
							finding = examine_fit( limit_check(), model, information, covariance, &gain, question ) ;
							// A climb past the limit that comes to rest where
							// the likelihood is flat to rounding along the
							// genetic effects has found no maximum either,
							// only a higher value on the way to one of the
							// limits: the finding stands, with the test at
							// the highest value reached.
							if( finding == Finding::neither && genetic_flat_to_rounding( model, information ) ) {
								finding = Finding::no_finite_maximum ;
								gain = 0 ;
							}
						}
					}
				}
				// Beside the covariates' limit a genetic effect the data
				// barely inform has information that vanishes with how far
				// along the fit's steps took it, the limit's directions
				// with it: its check would follow the steps' path (the
				// categories' and levels' names, the samples' order) at
				// any point short of the limit, and at the limit the
				// check fails for the covariates' sake alone. The
				// likelihood-ratio test is that of the fit (within the
				// tolerance of the supremum whether the genetic effect
				// runs off or stops far out), the information not asked.
				bool const information_asked = !genetic_beside_limit ;
				// (A posterior's prior has units of its own: a Bayesian fit is
				// checked in its parameters' units.)
				if( finding == Finding::neither && !covariates_at_limit && frequentist && fit.converged && information_asked
					&& !covariance_passes( model, information, covariance ) && climb_to_rounding( model ) ) {
					// Along a direction the data barely inform, where the
					// fit's steps come to rest within the tolerance follows
					// its path (the categories' and levels' names, the
					// samples' order), and so does the information there:
					// a fit that fails the check is asked again at the
					// maximum, to rounding, which is one under any naming.
					information = -model.get_value_of_second_derivative() ;
					decomposition.compute( information ) ;
					covariance = decomposition.solve( Matrix::Identity( information.rows(), information.cols() ) ) ;
				}
				callback( name + "_ll", model.get_value_of_function() ) ;
				if( finding == Finding::separated ) {
					// No estimate exists; the likelihood-ratio statistic is
					// its limit.
					m_comments.push_back( name + ":model_not_fit:perfect_separation" ) ;
					// The null fit's rows may be separated too (by the
					// covariates alone): its supremum then counts. It is
					// that of the null fit, decided once for every variant
					// that shares the fit (a covariate level without some
					// category makes every variant's separated fit ask).
					if( !refuse_limit_pvalue( name ) ) {
						compute_frequentist_summary( null, model, name, callback, gain - null_limit_gain( null ) ) ;
					}
				} else if( finding == Finding::no_finite_maximum ) {
					// Nor here; the statistic is that of the limit the fit was
					// running to, above the fit by the gain.
					m_comments.push_back( name + ":model_not_fit:no_finite_maximum" ) ;
					if( !refuse_limit_pvalue( name ) ) {
						compute_frequentist_summary( null, model, name, callback, gain ) ;
					}
				} else if( covariates_at_limit ) {
					// Only covariates' effects run away: the genetic test is
					// that of the profile maximum with them at their limit.
					m_comments.push_back( name + ":covariate_effect_at_a_limit" ) ;
					output_parameter_estimates( model, name, covariance, m_model_kinds[i], callback ) ;
					// The null fit runs to the same limit; its supremum
					// counts, not where its steps stopped.
					compute_frequentist_summary( null, model, name, callback, -null_limit_gain( null ) ) ;
				} else if( !information_asked && frequentist ) {
					// Whether that effect runs off or stops far out, no
					// point short of the limit is a maximum the data
					// determine: no estimate, and the test of the fit,
					// within the tolerance of the supremum either way.
					m_comments.push_back( name + ":information_matrix_is_near_singular" ) ;
					compute_frequentist_summary( null, model, name, callback ) ;
				} else if( information_asked && !( frequentist ? check_model_fit( model, information, covariance, name ) : check_model_fit( information, covariance, name ) ) ) {
					output_parameter_estimates( model, name, covariance, m_model_kinds[i], callback, &information ) ;
				} else {
					output_parameter_estimates( model, name, covariance, m_model_kinds[i], callback ) ;
					if( frequentist ) {
						// The test compares the two maxima, and the null's
						// is taken to rounding: the alternative's is its
						// maximum to second order.
						double const highest = value_to_second_order( model, covariance, fit.decrement ) ;
						compute_frequentist_summary( null, model, name, callback, highest - model.get_value_of_function() ) ;
					} else {
						RUZ_CHECK( m_model_kinds[i] == "bayesian" ) ;
						Eigen::ColPivHouseholderQR< Matrix > const null_decomposition( Matrix( -null.get_value_of_second_derivative() ) ) ;
						compute_bayesian_summary(
							null, null_decomposition.logAbsDeterminant(),
							model, decomposition.logAbsDeterminant(),
							name, callback
						) ;
					}
				}
			}
			callback( name + "_fit_time", fixed_three_decimals( cpu_seconds() - start_time ) ) ;
			callback( name + "_iterations", fit.number_of_iterations ) ;
		}
		if( !held_before ) {
			m_fixed_parameters.clear() ;
		}
	}

	double NewMLSinglePhenotypeTest::null_limit_gain( LogLikelihood const& null ) {
		// A null fit of other samples has other parameters (the fits are
		// made for each set of samples, or taken from the cache of them).
		Vector const& parameters = null.get_parameters() ;
		if( m_null_limit_parameters.size() == parameters.size() && m_null_limit_parameters == parameters ) {
			return m_null_limit_gain ;
		}
		double gain = 0 ;
		Matrix const information = -null.get_value_of_second_derivative() ;
		if( examine_fit( limit_check(), null, information, information, &gain, impl::LimitQuestion::null_model ) != Finding::separated ) {
			gain = 0 ;
		}
		m_null_limit_parameters = parameters ;
		m_null_limit_gain = gain ;
		return gain ;
	}

	bool NewMLSinglePhenotypeTest::hold_covariates_at_limit( LogLikelihood& model, Matrix* information, Matrix* covariance, bool* genetic_beside_limit ) const {
		*genetic_beside_limit = false ;
		// The fit goes on until its steps change the log-likelihood by no
		// more than rounding: the covariates' effects that run away are
		// then where the samples they separate carry nothing, and the
		// others at the profile maximum of that limit (a fit whose
		// -tolerance is below that rounding is there already).
		// Where a genetic effect is barely informed there, it may be at a
		// limit of its own, which this does not decide: the fit is left as
		// it was. (Not the size of a genetic estimate: a rare variant's
		// effect on one category against another can be 3 at a finite
		// maximum, and which pair of categories a parameter contrasts
		// follows their names.)
		Vector const stopped = model.get_parameters() ;
		double const rounding = separation::Check::rounding_of( model.get_value_of_function() ) ;
		if( rounding < m_tolerance ) {
			Stepper stepper( rounding, m_max_iterations, nullptr ) ;
			measure_steps_by_the_metric( stepper, model ) ;
			ridar::find_maximum_by_modified_newton_raphson_with_line_search( model, stopped, stepper, 0.1 ) ;
			if( !stepper.converged() || std::isnan( stepper.target_loglikelihood() ) ) {
				model.evaluate_at( stopped, 2 ) ;
				*information = -model.get_value_of_second_derivative() ;
				return false ;
			}
		}
		*information = -model.get_value_of_second_derivative() ;
		// Their directions have no information left: the covariance is
		// that of the others, the directions of information below rounding
		// of the largest left out. Information is measured against the
		// parameters' metric (impl::parameter_metric), so that which
		// directions are left out does not follow the categories' and
		// levels' names.
		Eigen::LLT< Matrix > const metric( impl::parameter_metric( model ) ) ;
		if( metric.info() != Eigen::Success ) {
			model.evaluate_at( stopped, 2 ) ;
			*information = -model.get_value_of_second_derivative() ;
			return false ;
		}
		Matrix const G = metric.matrixL() ;
		Matrix relative = G.triangularView< Eigen::Lower >().solve( *information ) ;
		relative = G.triangularView< Eigen::Lower >().solve( Matrix( relative.transpose() ) ) ;
		relative = 0.5 * ( relative + relative.transpose() ).eval() ;
		Eigen::SelfAdjointEigenSolver< Matrix > const eigen( relative ) ;
		if( eigen.info() != Eigen::Success ) {
			model.evaluate_at( stopped, 2 ) ;
			*information = -model.get_value_of_second_derivative() ;
			return false ;
		}
		Vector const& values = eigen.eigenvalues() ;
		double const largest = values.cwiseAbs().maxCoeff() ;
		Vector inverse = Vector::Zero( values.size() ) ;
		for( Eigen::Index k = 0; k < values.size(); ++k ) {
			if( values( k ) < -covariate_limit_rounding * largest ) {
				// No maximum of the others: refused as ever.
				model.evaluate_at( stopped, 2 ) ;
				*information = -model.get_value_of_second_derivative() ;
				return false ;
			}
			inverse( k ) = ( values( k ) > covariate_limit_rounding * largest ) ? 1.0 / values( k ) : 0.0 ;
		}
		// Back in the parameters: d = G^-T w.
		Matrix const directions = G.transpose().triangularView< Eigen::Upper >().solve( eigen.eigenvectors() ) ;
		// The directions left out are the covariates' limit's: where some
		// of them moves a genetic effect (its genetic part, by the metric,
		// more than a hundredth of it), the genetic effects run on with
		// them, to a limit this does not decide.
		{
			Matrix const metric_matrix = impl::parameter_metric( model ) ;
			LogLikelihood::IntegerMatrix const identity = model.identify_parameters() ;
			int const W = model.get_design().get_number_of_predictor_columns() ;
			std::vector< Eigen::Index > left_out ;
			for( Eigen::Index k = 0; k < values.size(); ++k ) {
				if( inverse( k ) == 0.0 ) {
					left_out.push_back( k ) ;
				}
			}
			if( !left_out.empty() ) {
				Matrix genetic_part = Matrix::Zero( directions.rows(), Eigen::Index( left_out.size() ) ) ;
				for( std::size_t j = 0; j < left_out.size(); ++j ) {
					for( Eigen::Index r = 0; r < directions.rows(); ++r ) {
						int const c = identity( r, 1 ) ;
						genetic_part( r, Eigen::Index( j ) ) = ( c >= 1 && c <= W ) ? directions( r, left_out[j] ) : 0.0 ;
					}
				}
				Matrix const shares = genetic_part.transpose() * metric_matrix * genetic_part ;
				Eigen::SelfAdjointEigenSolver< Matrix > const most( shares, Eigen::EigenvaluesOnly ) ;
				if( most.info() != Eigen::Success || !( most.eigenvalues().maxCoeff() <= 1e-2 ) ) {
					*genetic_beside_limit = most.info() == Eigen::Success ;
					model.evaluate_at( stopped, 2 ) ;
					*information = -model.get_value_of_second_derivative() ;
					return false ;
				}
			}
		}
		Matrix const left = directions * inverse.asDiagonal() * directions.transpose() ;
		if( impl::genetic_barely_informed( model, left ) ) {
			*genetic_beside_limit = true ;
			model.evaluate_at( stopped, 2 ) ;
			*information = -model.get_value_of_second_derivative() ;
			return false ;
		}
		*covariance = left ;
		return true ;
	}

	double NewMLSinglePhenotypeTest::value_to_second_order( LogLikelihood const& model, Matrix const& covariance, double decrement ) const {
		double const at_fit = model.get_value_of_function() ;
		if( !( decrement >= separation::Check::rounding_of( at_fit ) ) ) {
			return at_fit ;
		}
		Vector const& g = model.get_value_of_first_derivative() ;
		double const gain = 0.5 * g.dot( covariance * g ) ;
		return ( std::isfinite( gain ) && gain > 0 ) ? at_fit + gain : at_fit ;
	}

	bool NewMLSinglePhenotypeTest::climb_to_rounding( LogLikelihood& model ) const {
		Vector const stopped = model.get_parameters() ;
		double const tolerance = separation::Check::rounding_of( model.get_value_of_function() ) ;
		if( !( tolerance < m_tolerance ) ) {
			return false ;
		}
		Stepper stepper( tolerance, m_max_iterations, nullptr ) ;
		measure_steps_by_the_metric( stepper, model ) ;
		ridar::find_maximum_by_modified_newton_raphson_with_line_search( model, stopped, stepper, 0.1 ) ;
		if( stepper.converged() && !std::isnan( stepper.target_loglikelihood() ) && curves_down( model ) ) {
			return true ;
		}
		model.evaluate_at( stopped, 2 ) ;
		return false ;
	}

	bool NewMLSinglePhenotypeTest::climb_on( LogLikelihood& model, Matrix* information, Matrix* covariance ) const {
		Vector const stopped = model.get_parameters() ;
		double const at_stop = model.get_value_of_function() ;
		double const tolerance = separation::Check::rounding_of( at_stop ) ;
		if( !( tolerance < m_tolerance ) ) {
			return false ;
		}
		Stepper stepper( tolerance, m_max_iterations, nullptr ) ;
		measure_steps_by_the_metric( stepper, model ) ;
		ridar::find_maximum_by_modified_newton_raphson_with_line_search( model, stopped, stepper, 0.1 ) ;
		// Where the climb runs on to a limit, it ends wherever its
		// iterations do: that point, higher than the fit's, is the one
		// examined.
		if( !( model.get_value_of_function() > at_stop ) || !std::isfinite( model.get_value_of_function() ) ) {
			model.evaluate_at( stopped, 2 ) ;
			return false ;
		}
		*information = -model.get_value_of_second_derivative() ;
		Eigen::ColPivHouseholderQR< Matrix > const decomposition( *information ) ;
		*covariance = decomposition.solve( Matrix::Identity( information->rows(), information->cols() ) ) ;
		return true ;
	}

	separation::Check& NewMLSinglePhenotypeTest::limit_check() {
		if( !m_limit_check ) {
			Eigen::Index largest = 0 ;
			for( LogLikelihood::UniquePtr const& likelihood: m_likelihoods ) {
				largest = std::max( largest, likelihood->get_parameters().size() ) ;
			}
			m_limit_check.reset( new separation::Check( int( largest ) ) ) ;
		}
		return *m_limit_check ;
	}

	NewMLSinglePhenotypeTest::Fit NewMLSinglePhenotypeTest::fit_model_from_cache(
		LogLikelihood& likelihood,
		std::string const& name,
		Vector const& start
	) {
		// Looked up by the samples where they are; a key is made only for a
		// fit that is stored.
		SampleRanges const& samples = likelihood.get_design().get_predictor_level_samples() ;
		auto const where = m_null_fit_cache.find( NullFitProbe{ name, samples } ) ;
		++m_null_fit_cache_uses ;
		if( where != m_null_fit_cache.end() ) {
			where->second.last_use = m_null_fit_cache_uses ;
			// The value changes with the variant (through the samples' total
			// probabilities); the derivatives are read only by the Bayes factor.
			bool const derivatives_needed = std::find( m_model_kinds.begin(), m_model_kinds.end(), "bayesian" ) != m_model_kinds.end() ;
			likelihood.evaluate_at( where->second.parameters, derivatives_needed ? 2 : 0 ) ;
			return Fit{ true, 0, false } ;
		}
		Fit const result = fit_null_model( likelihood, name, start ) ;
		// Only a maximum is worth reusing: a failed fit stored here would come
		// back later as a converged one at a point that is no maximum.
		if( result.converged ) {
			// Past the limit, the fits are made again.
			std::size_t const ranges = samples.size() + 1 ;
			if( m_null_fit_cache_ranges + ranges > m_null_fit_cache_limit ) {
				m_null_fit_cache.clear() ;
				m_null_fit_cache_ranges = 0 ;
			}
			if( m_null_fit_cache.size() >= null_fit_cache_entries ) {
				auto oldest = m_null_fit_cache.begin() ;
				for( auto entry = m_null_fit_cache.begin(); entry != m_null_fit_cache.end(); ++entry ) {
					if( entry->second.last_use < oldest->second.last_use ) {
						oldest = entry ;
					}
				}
				m_null_fit_cache_ranges -= oldest->second.ranges ;
				m_null_fit_cache.erase( oldest ) ;
			}
			m_null_fit_cache_ranges += ranges ;
			m_null_fit_cache.emplace( NullFitKey( name, samples ), NullFit{ likelihood.get_parameters(), ranges, m_null_fit_cache_uses } ) ;
		}
		return result ;
	}

	NewMLSinglePhenotypeTest::Fit NewMLSinglePhenotypeTest::fit_null_model(
		LogLikelihood& null,
		std::string const& name,
		Vector const& start
	) const {
		Fit const result = fit_model( null, name, start ) ;
		// The test compares the two models' maxima (suprema). The null
		// fit, stopped by the tolerance, can end up to half of it below its
		// own maximum (or as far below its supremum at a coefficient's
		// limit, where the samples of a covariate's level lack some
		// outcome), and every variant's statistic would gain up to twice
		// that. Made once for the variants that share its samples, it is
		// taken on until the likelihood changes by no more than rounding:
		// to the maximum, or so far toward the limit that the level's
		// samples lack nothing more; each alternative fit starts there,
		// at the null's likelihood, and stays at that limit. Where the
		// climb fails the fit stays as it stopped.
		if( result.converged ) {
			climb_to_rounding( null ) ;
		}
		return result ;
	}

	NewMLSinglePhenotypeTest::Fit NewMLSinglePhenotypeTest::fit_model(
		LogLikelihood& likelihood,
		std::string const& name,
		Vector const& start,
		bool failure_said_by_caller
	) const {
		RUZ_CHECK( start.size() == likelihood.get_parameters().size() ) ;
		Fit result{ false, 0, false } ;
		bool const bayesian = std::find( m_model_kinds.begin(), m_model_kinds.end(), "bayesian" ) != m_model_kinds.end() ;
		likelihood.evaluate_at( start, 2 ) ;
		if( m_debug_log ) {
			Eigen::SelfAdjointEigenSolver< Matrix > const eigen( likelihood.get_value_of_second_derivative(), Eigen::EigenvaluesOnly ) ;
			*m_debug_log << "Eigenvalues of 2nd derivative: " << eigen.eigenvalues().transpose() << ".\n" ;
		}
		// Newton's steps from `from`, the modified Cholesky factor making
		// each an ascent where the second derivative is not negative
		// definite; at least one step: the start's decrement (for the
		// alternative model, the score statistic at no genetic effect) may
		// be below the tolerance although the maximum is elsewhere, and the
		// start would then be reported as the estimate (an effect of exactly
		// 0, a p-value of 1).
		auto const climb_once = [&]( Vector const& from ) {
			Stepper stepper( m_tolerance, m_max_iterations, m_debug_log, 1 ) ;
			measure_steps_by_the_metric( stepper, likelihood ) ;
			ridar::find_maximum_by_modified_newton_raphson_with_line_search( likelihood, from, stepper, 0.1 ) ;
			if( m_debug_log ) {
				m_comments.push_back( name + ":iterations=" + std::to_string( stepper.iteration() ) ) ;
			}
			bool const converged = stepper.converged() && !std::isnan( stepper.target_loglikelihood() ) ;
			Fit fit{ converged, stepper.iteration(), !converged, stepper.decrement() } ;
			fit.curved_up = stepper.curved_up() ;
			return fit ;
		} ;
		// A multinomial fit whose steps crossed a region where the
		// likelihood curves up, and then crawled along a covariate's way
		// to its limit, can run out of iterations on a path that no naming
		// shortens: it goes on from where it stopped, up to twice more,
		// while its last round rose by more than the tolerance. (One that
		// met no such point, crawling along separated rows, is left to
		// the limit checks as it is.)
		// Under an interaction, steps that ran out far out where the
		// likelihood is flat to rounding along the genetic effects are on
		// a rise to a stretch no one straight line's limit reaches: that
		// is decided where they ran out (as the limit checks do), not
		// from wherever more rounds would take them along it.
		bool const interacting = !likelihood.get_design().get_interaction_columns().empty() ;
		auto const on_flat_stretch = [&]( LogLikelihood const& model ) {
			return interacting && runs_away( model ) && genetic_flat_to_rounding( model, Matrix( -model.get_value_of_second_derivative() ) ) ;
		} ;
		auto const climb = [&]( Vector const& from ) {
			double at_start = -std::numeric_limits< double >::infinity() ;
			Fit fit = climb_once( from ) ;
			for( int round = 0; round < 2 && fit.ran_out && fit.curved_up && likelihood.number_of_outcomes() > 2; ++round ) {
				double const at_stop = likelihood.get_value_of_function() ;
				if( !( at_stop > at_start + m_tolerance ) || on_flat_stretch( likelihood ) ) {
					break ;
				}
				at_start = at_stop ;
				Fit const before = fit ;
				fit = climb_once( Vector( likelihood.get_parameters() ) ) ;
				fit.number_of_iterations += before.number_of_iterations ;
				fit.curved_up = fit.curved_up || before.curved_up ;
			}
			return fit ;
		} ;
		result = climb( start ) ;
		// A multinomial fit whose steps met a point where the likelihood
		// curves up can come to rest on a stretch where a genetic direction
		// is flat against the parameters' metric: a long step took its
		// rows' fitted probabilities for a genotype near 0, where the
		// likelihood levels out below a maximum nearer. Such a rest is no
		// maximum its steps could leave: the likelihood is climbed from it
		// on either side along that direction (of the metric, the same
		// under any naming), and the higher maximum reached, if any, is
		// the fit.
		if( result.converged && result.curved_up && likelihood.number_of_outcomes() > 2 && curves_down( likelihood ) ) {
			Eigen::VectorXd flat ;
			if( genetic_flat_within( likelihood, Matrix( -likelihood.get_value_of_second_derivative() ), ridge_information, &flat ) ) {
				Vector const at = likelihood.get_parameters() ;
				double const value = likelihood.get_value_of_function() ;
				int iterations = 0 ;
				Climb const outcome = climb_from_saddle( likelihood, climb, [this]( LogLikelihood& model ) {
					return climb_to_rounding( model ) ;
				}, &iterations, &flat ) ;
				result.number_of_iterations += iterations ;
				// Under an interaction a climb that ends on a stretch still
				// flat against the metric has risen towards a limit no one
				// straight line reaches, not to a maximum: the fit stays
				// where it came to rest, for the limit checks to decide.
				bool const reached = outcome == Climb::maximum && likelihood.get_value_of_function() > value
					&& !( interacting && genetic_flat_within( likelihood, Matrix( -likelihood.get_value_of_second_derivative() ), ridge_information ) ) ;
				if( !reached ) {
					likelihood.evaluate_at( at, 2 ) ;
				}
			}
		}
		bool refused = false ;
		if( result.converged && !curves_down( likelihood ) ) {
			result.curved_up = true ;
			// At rest where the likelihood still curves up (the mixture
			// of a stratum's few uncertain carriers can put the start, or
			// a point the steps reach, there): no maximum, but the
			// likelihood rises on either side along the direction of most
			// upward curvature. Each side is climbed, and the higher of
			// the maxima reached is the fit; a side that reaches none
			// leaves none to report.
			Climb const outcome = climb_from_saddle( likelihood, climb, [this]( LogLikelihood& model ) {
				return climb_to_rounding( model ) ;
			}, &result.number_of_iterations ) ;
			result.converged = ( outcome == Climb::maximum ) ;
			result.ran_out = ( outcome == Climb::unconverged ) ;
			if( outcome == Climb::none ) {
				if( !failure_said_by_caller ) {
					m_comments.push_back( name + ":model_not_fit:information_not_positive" ) ;
				}
				refused = true ;
			}
		}
		if( result.converged && bayesian && runs_away( likelihood ) ) {
			// A coefficient running away (a covariate level whose samples
			// all have one outcome) leaves the log posterior settled long
			// before its curvature: the Laplace determinant, and so the
			// Bayes factor, would follow the tolerance. The fit goes on to
			// the mode its prior gives that coefficient, where the
			// determinant no longer moves and the level's samples carry
			// nothing, as the run without them has it.
			// Newton's full steps, the posterior being concave, until
			// they no longer move any parameter.
			bool settled = false ;
			for( int i = 0; i < m_max_iterations && !settled; ++i ) {
				Eigen::LDLT< Matrix > const solver( Matrix( -likelihood.get_value_of_second_derivative() ) ) ;
				if( solver.info() != Eigen::Success || !solver.isPositive() ) {
					break ;
				}
				Vector const h = solver.solve( likelihood.get_value_of_first_derivative() ) ;
				if( !h.allFinite() ) {
					break ;
				}
				double const before = likelihood.get_value_of_function() ;
				Vector const next = likelihood.get_parameters() + h ;
				likelihood.evaluate_at( next, 2 ) ;
				++result.number_of_iterations ;
				if( !( likelihood.get_value_of_function() >= before - m_tolerance ) ) {
					break ;
				}
				settled = h.cwiseAbs().maxCoeff() < settled_step ;
			}
			result.converged = settled ;
			result.ran_out = !settled ;
		}
		if( !result.converged && !refused && !( result.ran_out && failure_said_by_caller ) ) {
			m_comments.push_back( name + ":model_fit_error:failed_to_converge_to_mle" ) ;
			if( m_debug_log ) {
				*m_debug_log << name << ": unable to maximise model because Newton-Raphson did not converge.  Stopped after "
					<< result.number_of_iterations << " iterations.\n" ;
			}
		}
		if( m_debug_log ) {
			ruvuzezezo::OstreamTee& log = *m_debug_log ;
			log << "--> " << name << " status: " << ( result.converged ? "converged" : "failed to converge" ) << ".\n" ;
			if( result.converged ) {
				log << std::setprecision( 15 )
					<< "--> " << name << " params:" << likelihood.get_parameters().transpose() << ".\n"
					<< "--> " << name << " loglikelihood: " << likelihood.get_value_of_function() << ".\n" ;
				log << std::setprecision( 5 )
					<< "--> " << name << " derivative:" << likelihood.get_value_of_first_derivative().transpose() << ".\n"
					<< "--> " << name << " information matrix:\n" << Matrix( -likelihood.get_value_of_second_derivative() ) << ".\n" ;
			}
		}
		return result ;
	}

	NewMLSinglePhenotypeTest::Vector NewMLSinglePhenotypeTest::compute_initial_parameters(
		LogLikelihood const& likelihood,
		Vector const& null_parameters
	) const {
		Vector result = Vector::Zero( likelihood.get_parameters().size() ) ;
		LogLikelihood::IntegerMatrix const identity = likelihood.identify_parameters() ;
		RUZ_CHECK( identity.rows() == result.size() ) ;
		int const W = likelihood.get_design().get_number_of_predictor_columns() ;
		Eigen::Index j = 0 ;
		for( Eigen::Index r = 0; r < result.size(); ++r ) {
			int const column = identity( r, 1 ) ;
			if( column == 0 || column > W ) {
				RUZ_CHECK( j < null_parameters.size() ) ;
				result( r ) = null_parameters( j++ ) ;
			}
		}
		return result ;
	}
}
