// The frequentist tests of the single-phenotype test that take each design
// sample's genotype as known: the likelihood-ratio test of two logistic
// regressions for a case/control phenotype, the F test of a least-squares
// regression for a continuous one.
//
// The fits work on a packed copy of the design (one column after another,
// each as long as the run has samples) rather than on the wide design matrix,
// whose rows are far apart in memory. Without covariates, samples whose
// genetic values are equal share one design row, and the logistic fits sum
// over the distinct rows with their counts instead of over the samples: the
// same sums, added in another order.

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstddef>
#include <string>
#include <vector>
#include <newmat/newmat.h>
#include "ridar/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "classic/SinglePhenotypeTest.hpp"
#include "classic/fit_support.hpp"
#include "classic/missing_data_kernels.hpp"
#include "classic/regression_kernels.hpp"
#include "classic/separation.hpp"
#include "classic/tail_probabilities.hpp"

namespace core {
	using namespace fit_support ;

	namespace {
		// The fits sum over distinct design rows only when there are at most
		// this share of the samples.
		int const samples_per_group = 4 ;
		double const deviance_change_limit = 0.001 ;
		int const iteration_limit = 100 ;
	}

	struct SinglePhenotypeTest::FitWork: public fit_support::PackedDesign {
		explicit FitWork( int samples ):
			PackedDesign( samples ),
			groups( std::max( samples / samples_per_group, 1 ) ),
			information( max_parameters * max_parameters, 0.0 ),
			inverse( max_parameters * max_parameters, 0.0 ),
			scratch( 2 * max_parameters * max_parameters, 0.0 ),
			cross_products( max_parameters * max_parameters, 0.0 ),
			score( max_parameters, 0.0 ),
			parameters( max_parameters, 0.0 ),
			vector( max_parameters, 0.0 ),
			separation( max_parameters )
		{}

		// The rows that no separating direction moves, for the fit at the
		// supremum: the design's columns of those rows (the genetic ones
		// first), each row with its count and cases.
		std::vector< double > limit_x ;
		std::vector< double > limit_count ;
		std::vector< double > limit_cases ;
		// The linear predictors of the rows of a fit.
		std::vector< double > eta ;
		// The design with rows for the spread of uncertain genotypes
		// (check_mixture_design), made where a design needs it.
		std::vector< double > spread_design ;

		regression::RowGroups groups ;
		// Small matrices and vectors of the parameters.
		std::vector< double > information ;
		std::vector< double > inverse ;
		std::vector< double > scratch ;
		std::vector< double > cross_products ;
		std::vector< double > score ;
		std::vector< double > parameters ;
		std::vector< double > vector ;
		separation::Check separation ;
		bool genetic[ max_parameters ] ;
	} ;

	SinglePhenotypeTest::SinglePhenotypeTest( RunData const& run ):
		Taliven2Base( run ),
		m_design_phenotype_is_constant( false ),
		m_tested_is_conditioning( false )
	{}

	SinglePhenotypeTest::~SinglePhenotypeTest() {}

	SinglePhenotypeTest::FitWork& SinglePhenotypeTest::fit_work() {
		if( !m_fit_work ) {
			m_fit_work.reset( new FitWork( probs.Nrows() ) ) ;
		}
		return *m_fit_work ;
	}

	fit_support::PackedDesign& SinglePhenotypeTest::packed_design() {
		return fit_work() ;
	}

	int SinglePhenotypeTest::start_fit( int model, char const* limit_caller, double* mean1, double* mean2 ) {
		int const g = genetic_columns_of( model ) ;
		betas.assign( g, missing_value ) ;
		ses.assign( g, missing_value ) ;
		if( number_of_samples < params.lower_sample_limit ) {
			throw ridar::ModelFitError(
				limit_caller,
				"Model at SNP has fewer than the limit of " + ruzerev::string_utils::to_string( params.lower_sample_limit ) + " individuals"
			) ;
		}
		// Left to the fits, its rounding remainders would pass for an effect.
		if( m_design_phenotype_is_constant ) {
			throw ridar::ModelFitError( limit_caller, "Phenotype is constant among the samples analysed" ) ;
		}
		bool const scale_free = params.method == ml_method || params.method == em_method || params.method == score_method ;
		set_genetic_effect_matrix( &probs, &Gmat, model, mean1, mean2, scale_free ) ;
		return g ;
	}

	int SinglePhenotypeTest::open_fit( int model, char const* title, char const* unknown_model, char const* limit_caller, double* mean1, double* mean2 ) {
		if( title && params.debugxq ) {
			ruvuzezezo::OstreamTee& out = output_tee() ;
			out << title << "\n" ;
			out << " model : " << model_description( model, unknown_model ) << "\n" ;
		}
		return start_fit( model, limit_caller, mean1, mean2 ) ;
	}

	void SinglePhenotypeTest::pack_design( int k, int g ) {
		FitWork& work = fit_work() ;
		int const n = number_of_samples ;
		int const p = k + g ;
		RUZ_CHECK( n >= 0 && std::size_t( n ) <= work.stride && p <= max_parameters ) ;
		RUZ_CHECK( k >= 1 && k <= Xmat.Ncols() && g <= Gmat.Ncols() ) ;
		work.reserve_columns( p ) ;
		// The intercept, then the covariates' columns as create_matrices
		// packed them.
		if( k > 1 ) {
			ensure_packed_covariate_design() ;
		} else {
			std::fill( work.design.data(), work.design.data() + n, 1.0 ) ;
		}
		work.pack_columns( Gmat, 0, k, g, n ) ;
		work.pack_response( Ymat, n, p ) ;
	}

	void SinglePhenotypeTest::check_design_singular_values(
		double const* cross_products,
		int k,
		int g,
		bool packed,
		double mean1,
		char const* caller
	) {
		FitWork& work = fit_work() ;
		int const n = number_of_samples ;
		// Most designs show clear of the limit from their cross products
		// at once; the others are packed for the factorisation.
		double smallest = 0 ;
		if( genetic_columns_clear( cross_products, k, g, nullptr, 0, n, &smallest ) ) {
			return ;
		}
		if( !packed ) {
			pack_design( k, g ) ;
		}
		if( !genetic_columns_clear( cross_products, k, g, work.design.data(), work.stride, n, &smallest ) ) {
			throw_design_singular( smallest, mean1, caller ) ;
		}
	}

	bool SinglePhenotypeTest::genetic_columns_clear(
		double const* cross_products,
		int k,
		int g,
		double const* design,
		std::size_t stride,
		int n,
		double* smallest
	) {
		int const p = k + g ;
		double const limit = params.singular_value_limit ;
		// The test's statistic depends on the intercept and covariates only
		// through the span of their columns, which neither the choice of a
		// discrete covariate's reference level nor a covariate's scale
		// changes; so does what they leave of the genetic columns, whose
		// smallest singular value is compared with the limit. It is never
		// below the whole design's. Most designs show either clear of the
		// limit from their cross products at once (the whole design's not
		// where a rare level is the reference).
		double* const scratch = fit_work().scratch.data() ;
		if( regression::singular_values_clear_of( cross_products, p, n, limit, scratch )
			|| regression::residual_singular_values_clear_of( cross_products, p, g, n, limit, scratch ) ) {
			return true ;
		}
		if( !design ) {
			return false ;
		}
		*smallest = regression::smallest_residual_singular_value( design, 1, stride, n, p, g ) ;
		if( std::isnan( *smallest ) ) {
			// Covariate columns that are combinations of each other (or
			// fewer samples than columns) leave no fit to test in: refused
			// by the whole design's smallest singular value, 0 up to
			// rounding.
			*smallest = regression::smallest_singular_value( design, 1, stride, n, p ) ;
		}
		// The computed value may stand off the exact one by the rounding of
		// the sums and the factorisation, about 2 p (n + p + 1) eps times the
		// genetic columns' norm, which the design's coding and order move: a
		// value within that of the limit is taken as the limit, which is not
		// below it.
		double genetic_squares = 0.0 ;
		for( int j = k; j < p; ++j ) {
			genetic_squares += cross_products[ j * p + j ] ;
		}
		double const allowance = 2.0 * double( p ) * ( double( n ) + double( p ) + 1.0 ) * std::numeric_limits< double >::epsilon() * std::sqrt( genetic_squares ) ;
		return !( *smallest < limit - allowance ) ;
	}

	void SinglePhenotypeTest::throw_design_singular( double smallest, double mean1, char const* caller ) const {
		throw ridar::ModelFitError(
			caller,
			"Smallest singular value of design matrix is " + ruzerev::string_utils::to_string( smallest )
			+ " which is below the internal limit of " + ruzerev::string_utils::to_string( params.singular_value_limit )
			+ ".  Estimated allele frequency at SNP is " + ruzerev::string_utils::to_string( mean1 / 2.0 ) + "."
		) ;
	}

	void SinglePhenotypeTest::pack_and_check_design( int k, int g, double mean1, char const* caller ) {
		double* const cross_products = fit_work().cross_products.data() ;
		pack_design_with_cross_products( k, g, cross_products ) ;
		check_design_singular_values( cross_products, k, g, true, mean1, caller ) ;
	}

	void SinglePhenotypeTest::check_mixture_design( int k, int g, double mean1, char const* caller ) {
		FitWork& work = fit_work() ;
		int const n = number_of_samples ;
		int const p = k + g ;
		double* const cross_products = work.cross_products.data() ;
		pack_design_with_cross_products( k, g, cross_products ) ;
		double smallest = 0 ;
		if( genetic_columns_clear( cross_products, k, g, work.design.data(), work.stride, n, &smallest ) ) {
			return ;
		}
		// The likelihood's rows are a sample's possible genotypes, each
		// weighted by its probability: their cross products are those of
		// the expected coding plus, in the genetic block, the sum S of each
		// sample's spread of its coding about its expected one (0 for a
		// hard call). They are those of the expected coding's design with
		// g rows more, 0 in the other columns and L' (S = L L') in the
		// genetic ones, whose singular values are taken as above.
		double spread[4] = { 0, 0, 0, 0 } ;
		if( !genotype_spread( g, spread ) ) {
			throw_design_singular( smallest, mean1, caller ) ;
		}
		double factor[4] = { 0, 0, 0, 0 } ;
		factor[0] = std::sqrt( std::max( spread[0], 0.0 ) ) ;
		if( g == 2 ) {
			factor[2] = ( factor[0] > 0 ) ? spread[2] / factor[0] : 0.0 ;
			factor[3] = std::sqrt( std::max( spread[3] - factor[2] * factor[2], 0.0 ) ) ;
		}
		for( int a = 0; a < g; ++a ) {
			for( int b = 0; b < g; ++b ) {
				cross_products[ ( k + a ) * p + k + b ] += spread[ a * g + b ] ;
			}
		}
		std::size_t const rows = std::size_t( n + g ) ;
		if( work.spread_design.size() < rows * std::size_t( p ) ) {
			work.spread_design.resize( rows * std::size_t( p ) ) ;
		}
		double* const design = work.spread_design.data() ;
		for( int j = 0; j < p; ++j ) {
			double* const column = design + std::size_t( j ) * rows ;
			std::copy( work.design.data() + std::size_t( j ) * work.stride, work.design.data() + std::size_t( j ) * work.stride + std::size_t( n ), column ) ;
			for( int m = 0; m < g; ++m ) {
				column[ n + m ] = ( j >= k ) ? factor[ ( j - k ) * g + m ] : 0.0 ;
			}
		}
		if( !genetic_columns_clear( cross_products, k, g, design, rows, n + g, &smallest ) ) {
			throw_design_singular( smallest, mean1, caller ) ;
		}
	}

	double SinglePhenotypeTest::binary_1( int model ) {
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		number_of_genetic_columns = genetic_columns_of( model ) ;
		double mean1 = 0, mean2 = 0 ;
		int const g = open_fit(
			model, " binary_1 : frequentist logistic regression with fixed genotypes ", "unknown", "SinglePhenotypeTest::binary_1()", &mean1, &mean2
		) ;
		int const n = number_of_samples ;
		int const k = number_of_design_columns ;
		int const p = k + g ;
		if( debug ) {
			out << " design matrix : " << p << " cols, " << n << " rows." << "\n" ;
		}

		FitWork& work = fit_work() ;
		regression::LogisticData null_data, alternative_data ;
		double* const cross_products = work.cross_products.data() ;
		bool const grouped = ( k == 1 ) && work.groups.assign(
			Gmat.Store(), std::size_t( Gmat.Ncols() ), g, Ymat.Store(), std::size_t( Ymat.Ncols() ), n, n / samples_per_group
		) ;
		if( grouped ) {
			null_data = work.groups.all_samples() ;
			alternative_data = work.groups.data() ;
			work.groups.cross_products( cross_products ) ;
		} else {
			pack_design_with_cross_products( k, g, cross_products ) ;
			null_data = work.samples( k ) ;
			alternative_data = work.samples( p ) ;
		}
		check_design_singular_values( cross_products, k, g, !grouped, mean1, "SinglePhenotypeTest::binary_1()" ) ;

		// Each fit's deviance is that of its supremum where its rows are
		// separated (the separated rows at their limit). A direction that
		// separates the null model's rows separates the alternative's (with
		// no genetic part): the null's rows need a look only where the
		// alternative's are separated.
		double null_deviance = fit_logistic( null_data, 1, false ) ;
		double alternative_deviance = fit_logistic( alternative_data, g, true ) ;
		bool any_separation = false ;
		bool const separated = limit_of_fit( alternative_data, g, false, &alternative_deviance, &any_separation ) ;
		if( any_separation ) {
			limit_of_fit( null_data, 0, true, &null_deviance, &any_separation ) ;
		}
		double const statistic = null_deviance - alternative_deviance ;
		if( debug ) {
			out << " null model deviance = " << null_deviance << "\n" ;
			out << " alt model deviance = " << alternative_deviance << "\n" ;
			out << " -2log(LR) = " << statistic << "\n" ;
		}
		if( statistic < -params.tolerance ) {
			throw ridar::ModelFitError( "SinglePhenotypeTest::binary_1()", "Null is more likely than alternative." ) ;
		}
		double const pvalue = checked_chdtrc( g, std::max( statistic, 0.0 ) ) ;
		if( debug ) {
			out << " p-value = " << pvalue << "\n" ;
		}
		if( separated ) {
			mark_separated( model ) ;
		}
		return pvalue ;
	}

	void SinglePhenotypeTest::mark_without_estimate( int model, char const* reason, char const* trace ) {
		betas.assign( betas.size(), missing_value ) ;
		ses.assign( ses.size(), missing_value ) ;
		info_measure = missing_value ;
		variant_results.comments.push_back( "frequentist_" + get_risk_model_name( model ) + ":model_not_fit:" + reason ) ;
		if( params.debugxq ) {
			output_tee() << trace ;
		}
	}

	void SinglePhenotypeTest::mark_separated( int model ) {
		mark_without_estimate( model, "perfect_separation", " the data are separated: no maximum likelihood estimate exists\n" ) ;
	}

	bool SinglePhenotypeTest::limit_of_fit( regression::LogisticData const& data, int g, bool look, double* deviance, bool* any_separation ) {
		FitWork& work = fit_work() ;
		int const p = data.p ;
		RUZ_CHECK( g >= 0 && g < p && p <= max_parameters ) ;
		// Each row with its count of cases and of controls, as one row per
		// outcome present.
		auto const rows = [&data]( auto&& visit ) {
			double x[ max_parameters ] ;
			for( int i = 0; i < data.rows; ++i ) {
				for( int j = 0; j < data.p; ++j ) {
					x[j] = data.x[ std::size_t( j ) * data.stride + std::size_t( i ) ] ;
				}
				double const cases = data.count ? data.cases[i] : data.y[i] ;
				double const controls = data.count ? data.count[i] - data.cases[i] : 1.0 - data.y[i] ;
				if( cases > 0 ) {
					visit( x, 1.0, cases ) ;
				}
				if( controls > 0 ) {
					visit( x, -1.0, controls ) ;
				}
			}
		} ;
		// Separated rows leave the fit with a row whose outcome has a
		// probability near 1: along a separating direction b the
		// log-likelihood rises at sum( ( 1 - pi ) a'b ), at least the least
		// 1 - pi times sum( a'b ), where a is the row times its outcome's
		// sign and pi the fitted probability of the outcome; and that rise
		// is at most sqrt( s' I^-1 s ) sqrt( b' I b ), the latter at most
		// sum( a'b ) / 2 (s the score, I the information). So where every
		// 1 - pi is above half the first root no row is separated: the
		// rows are looked at only otherwise. No reparametrisation changes
		// either side.
		double const* const inverse = work.inverse.data() ;
		double const* const score = work.score.data() ;
		double const* const beta = work.parameters.data() ;
		double decrement = 0 ;
		for( int a = 0; a < p; ++a ) {
			for( int b = 0; b < p; ++b ) {
				decrement += score[a] * inverse[ a * p + b ] * score[b] ;
			}
		}
		double const bound = 0.5 * std::sqrt( std::max( decrement, 0.0 ) ) * ( 1.0 + 1e-6 ) ;
		// A score of exactly 0 may be one whose separated rows' terms were
		// lost to rounding: the rows are looked at then too.
		bool possible = look || !( bound > 0 && bound < 0.5 ) ;
		if( !possible ) {
			// 1 - pi <= bound where a case has eta >= -logit( bound ) or a
			// control eta <= logit( bound ): the linear predictors, a
			// column at a time, and their extremes by outcome.
			double const logit = std::log( bound ) - std::log1p( -bound ) ;
			std::size_t const n = std::size_t( data.rows ) ;
			if( work.eta.size() < n ) {
				work.eta.resize( n ) ;
			}
			double* const eta = work.eta.data() ;
			std::fill( eta, eta + n, 0.0 ) ;
			for( int j = 0; j < p; ++j ) {
				double const* const x = data.x + std::size_t( j ) * data.stride ;
				double const b = beta[j] ;
				for( std::size_t i = 0; i < n; ++i ) {
					eta[i] += x[i] * b ;
				}
			}
			double case_highest = -HUGE_VAL, control_lowest = HUGE_VAL ;
			if( data.count ) {
				for( std::size_t i = 0; i < n; ++i ) {
					if( data.cases[i] > 0 ) {
						case_highest = std::max( case_highest, eta[i] ) ;
					}
					if( data.count[i] - data.cases[i] > 0 ) {
						control_lowest = std::min( control_lowest, eta[i] ) ;
					}
				}
			} else {
				// y is 0 or 1: the other outcome's rows pushed out of reach,
				// without a branch.
				double const away = 1e300 ;
				double const* const y = data.y ;
				for( std::size_t i = 0; i < n; ++i ) {
					double const as_case = eta[i] - ( 1.0 - y[i] ) * away ;
					double const as_control = eta[i] + y[i] * away ;
					case_highest = ( as_case > case_highest ) ? as_case : case_highest ;
					control_lowest = ( as_control < control_lowest ) ? as_control : control_lowest ;
				}
			}
			possible = !( case_highest < -logit ) || !( control_lowest > logit ) ;
		}
		if( !possible ) {
			return false ;
		}
		for( int j = 0; j < p; ++j ) {
			work.genetic[j] = ( j >= p - g ) ;
		}
		separation::Check::Verdict const verdict = work.separation.decide(
			[&rows]( auto&& visit ) {
				rows( [&visit]( double const* x, double s, double ) { visit( x, s ) ; } ) ;
			},
			p, work.genetic
		) ;
		*any_separation = ( verdict != separation::Check::Verdict::not_separated ) ;
		if( !*any_separation ) {
			return false ;
		}
		// The supremum: the fit on the rows no separating direction moves,
		// each of the others at its limit, a deviance of 0. Columns that
		// those rows leave undetermined are left out (the genetic ones
		// first kept, which are determined unless they run away too).
		separation::Cone const& cone = work.separation.cone() ;
		int kept = 0 ;
		int row = 0 ;
		std::size_t const room = std::size_t( cone.rows() ) ;
		if( work.limit_count.size() < room ) {
			work.limit_count.resize( room ) ;
			work.limit_cases.resize( room ) ;
		}
		if( work.limit_x.size() < room * std::size_t( p ) ) {
			work.limit_x.resize( room * std::size_t( p ) ) ;
		}
		// The columns in the order they are kept: the genetic ones first.
		int order[ max_parameters ] ;
		for( int j = 0; j < p; ++j ) {
			order[j] = ( j < g ) ? p - g + j : j - g ;
		}
		rows( [&]( double const* x, double s, double count ) {
			if( !cone.separated( row++ ) ) {
				for( int c = 0; c < p; ++c ) {
					work.limit_x[ std::size_t( c ) * room + std::size_t( kept ) ] = x[ order[c] ] ;
				}
				work.limit_count[ std::size_t( kept ) ] = count ;
				work.limit_cases[ std::size_t( kept ) ] = ( s > 0 ) ? count : 0.0 ;
				++kept ;
			}
		} ) ;
		bool const genetic_separated = ( verdict == separation::Check::Verdict::separated ) ;
		if( kept == 0 ) {
			*deviance = 0 ;
			return genetic_separated ;
		}
		regression::LogisticData limit ;
		limit.rows = kept ;
		limit.p = p ;
		limit.x = work.limit_x.data() ;
		limit.stride = room ;
		limit.count = work.limit_count.data() ;
		limit.cases = work.limit_cases.data() ;
		limit.response_sum = work.limit_cases.data() ;
		// Where the genetic effect keeps a finite value its estimate is
		// that of the supremum; where it runs away there is none.
		*deviance = fit_rows_left( work.limit_x.data(), limit, genetic_separated ? 0 : g ) ;
		return genetic_separated ;
	}

	double SinglePhenotypeTest::fit_rows_left( double* x, regression::LogisticData limit, int g ) {
		FitWork& work = fit_work() ;
		int const p = limit.p ;
		int const rows = limit.rows ;
		std::size_t const stride = limit.stride ;
		RUZ_CHECK( p >= 1 && p <= max_parameters && g >= 0 && g <= p && x == limit.x ) ;
		// The rows leave some columns undetermined, and others nearly so: a
		// centred genetic column that is constant over them stands in for
		// the intercept, two genetic columns may differ there by a small
		// constant, a covariate may have any scale. Newton's steps from 0
		// on such columns lose their way to rounding (and cross products
		// square the conditioning that decides which columns to keep). So
		// the columns are made orthonormal over the rows, weighted by their
		// counts (Gram-Schmidt, each column twice), in their order, a column
		// left out where what the ones before leave of it is within
		// rounding of 0 (relative to its own length, which no scale
		// changes): X = Q R over the columns kept. The fit runs on Q, whose
		// information at the start is a quarter of the identity, and the
		// estimates of X are R^-1 those of Q.
		double R[ max_parameters * max_parameters ] = {} ;
		double const* const weight = limit.count ;
		double const dependent = 1e-8 ;
		int m = 0 ;
		bool genetic_kept = true ;
		for( int j = 0; j < p; ++j ) {
			double* const column = x + std::size_t( m ) * stride ;
			if( m != j ) {
				std::copy( x + std::size_t( j ) * stride, x + std::size_t( j ) * stride + rows, column ) ;
			}
			double length = 0 ;
			for( int i = 0; i < rows; ++i ) {
				length += weight[i] * column[i] * column[i] ;
			}
			length = std::sqrt( length ) ;
			for( int k = 0; k < m; ++k ) {
				R[ k * max_parameters + m ] = 0 ;
			}
			for( int pass = 0; pass < 2; ++pass ) {
				for( int k = 0; k < m; ++k ) {
					double const* const other = x + std::size_t( k ) * stride ;
					double product = 0 ;
					for( int i = 0; i < rows; ++i ) {
						product += weight[i] * other[i] * column[i] ;
					}
					for( int i = 0; i < rows; ++i ) {
						column[i] -= product * other[i] ;
					}
					R[ k * max_parameters + m ] += product ;
				}
			}
			double norm = 0 ;
			for( int i = 0; i < rows; ++i ) {
				norm += weight[i] * column[i] * column[i] ;
			}
			norm = std::sqrt( norm ) ;
			if( !( norm > dependent * length ) || !std::isfinite( norm ) ) {
				genetic_kept = genetic_kept && j >= g ;
				continue ;
			}
			for( int i = 0; i < rows; ++i ) {
				column[i] /= norm ;
			}
			R[ m * max_parameters + m ] = norm ;
			++m ;
		}
		limit.p = m ;
		if( m == 0 ) {
			throw ridar::ModelFitError( "SinglePhenotypeTest::fit_rows_left()", "Algorithm failed to converge" ) ;
		}
		// Newton's steps, each halved while the deviance rises, until the
		// step's predicted fall of the deviance (s' I^-1 s) is below
		// rounding: at the maximum, not near it.
		double* const information = work.information.data() ;
		double* const inverse = work.inverse.data() ;
		double* const scratch = work.scratch.data() ;
		double* const score = work.score.data() ;
		double* const gamma = work.parameters.data() ;
		double* const step = work.vector.data() ;
		std::fill( gamma, gamma + m, 0.0 ) ;
		double deviance = 0 ;
		regression::logistic_sums( limit, gamma, &deviance, information, score ) ;
		double const resting_fall = 1e-10 ;
		bool rested = false ;
		for( int iteration = 0; iteration < iteration_limit && !rested; ++iteration ) {
			if( !regression::invert_positive_definite( information, m, inverse, scratch ) ) {
				break ;
			}
			double fall = 0 ;
			for( int a = 0; a < m; ++a ) {
				step[a] = 0 ;
				for( int b = 0; b < m; ++b ) {
					step[a] += inverse[ a * m + b ] * score[b] ;
				}
				fall += score[a] * step[a] ;
			}
			if( !std::isfinite( fall ) ) {
				break ;
			}
			if( fall <= resting_fall ) {
				rested = true ;
				break ;
			}
			double const before = deviance ;
			double trial[ max_parameters ] ;
			bool moved = false ;
			double length = 1.0 ;
			for( int halving = 0; halving <= 30 && !moved; ++halving, length *= 0.5 ) {
				for( int a = 0; a < m; ++a ) {
					trial[a] = gamma[a] + length * step[a] ;
				}
				regression::logistic_sums( limit, trial, &deviance, information, score ) ;
				moved = deviance <= before + 1e-12 * ( 1.0 + before ) ;
			}
			if( !moved ) {
				// No length lowers it: at the minimum up to rounding.
				regression::logistic_sums( limit, gamma, &deviance, information, score ) ;
				rested = true ;
				break ;
			}
			std::copy( trial, trial + m, gamma ) ;
		}
		if( !rested ) {
			throw ridar::ModelFitError( "SinglePhenotypeTest::fit_rows_left()", "Algorithm failed to converge" ) ;
		}
		if( g > 0 && genetic_kept ) {
			// The genetic estimates (the first g columns): beta = R^-1 gamma,
			// its covariance R^-1 I^-1 R^-T.
			if( !regression::invert_positive_definite( information, m, inverse, scratch ) ) {
				throw_singular( information, m ) ;
			}
			double T[ max_parameters * max_parameters ] = {} ;
			for( int c = 0; c < m; ++c ) {
				// Column c of R^-1, by back substitution.
				for( int r = m - 1; r >= 0; --r ) {
					double value = ( r == c ) ? 1.0 : 0.0 ;
					for( int k = r + 1; k < m; ++k ) {
						value -= R[ r * max_parameters + k ] * T[ k * max_parameters + c ] ;
					}
					T[ r * max_parameters + c ] = value / R[ r * max_parameters + r ] ;
				}
			}
			if( betas.size() < std::size_t( g ) || ses.size() < std::size_t( g ) ) {
				betas.resize( std::max( betas.size(), std::size_t( g ) ), missing_value ) ;
				ses.resize( std::max( ses.size(), std::size_t( g ) ), missing_value ) ;
			}
			for( int j = 0; j < g; ++j ) {
				double beta = 0, variance = 0 ;
				for( int a = 0; a < m; ++a ) {
					beta += T[ j * max_parameters + a ] * gamma[a] ;
					for( int b = 0; b < m; ++b ) {
						variance += T[ j * max_parameters + a ] * inverse[ a * m + b ] * T[ j * max_parameters + b ] ;
					}
				}
				betas[j] = beta ;
				ses[j] = std::sqrt( variance ) ;
			}
		}
		return deviance ;
	}

	double SinglePhenotypeTest::null_separated_gain( int k ) {
		FitWork& work = fit_work() ;
		// The null fit again, on the design's first k columns, and its
		// supremum where its rows are separated. The estimates of the
		// caller are kept.
		std::vector< double > const betas_kept = betas, ses_kept = ses ;
		double gain = 0 ;
		try {
			work.reserve_columns( k ) ;
			m_packed_design_valid = false ;
			work.pack_columns( Xmat, 0, 0, k, number_of_samples ) ;
			work.pack_response( Ymat, number_of_samples, k ) ;
			regression::LogisticData const data = work.samples( k ) ;
			double const fitted = fit_logistic( data, 0, false ) ;
			double supremum = fitted ;
			bool any_separation = false ;
			limit_of_fit( data, 0, true, &supremum, &any_separation ) ;
			if( any_separation ) {
				gain = std::max( 0.0, 0.5 * ( fitted - supremum ) ) ;
			}
		} catch( ridar::ModelFitError const& ) {
			gain = 0 ;
		}
		betas = betas_kept ;
		ses = ses_kept ;
		return gain ;
	}

	bool SinglePhenotypeTest::report_missing_data_separation( int k, int g, int model, bool rested, double statistic, double* pvalue ) {
		FitWork& work = fit_work() ;
		MissingDataWork const& missing = m_missing_data ;
		int const n = number_of_samples ;
		int const p = k + g ;
		RUZ_CHECK( p <= max_parameters && g >= 1 && g <= 2 ) ;
		double const* const X = Xmat.Store() ;
		std::size_t const x_stride = std::size_t( Xmat.Ncols() ) ;
		double const* const Y = Ymat.Store() ;
		std::size_t const y_stride = std::size_t( Ymat.Ncols() ) ;
		double const* const prior = probs.Store() ;
		std::size_t const p_stride = std::size_t( probs.Ncols() ) ;
		double const* const h = missing.genotype_rows ;
		// Every genotype a sample may have is a row of the design: one by
		// one for the separation, together for the mixture.
		auto const rows = [&]( auto&& visit ) {
			double x[ max_parameters ] ;
			for( int i = 0; i < n; ++i ) {
				double const* const xi = X + std::size_t( i ) * x_stride ;
				std::copy( xi, xi + k, x ) ;
				double const s = ( Y[ std::size_t( i ) * y_stride ] == 1.0 ) ? 1.0 : -1.0 ;
				double const* const pr = prior + std::size_t( i ) * p_stride ;
				for( int j = 0; j < 3; ++j ) {
					if( pr[j] > 0 ) {
						std::copy( h + 2 * j, h + 2 * j + g, x + k ) ;
						visit( x, s ) ;
					}
				}
			}
		} ;
		// Their cross products, weighted by the genotypes' probabilities.
		double* const C = work.cross_products.data() ;
		std::fill( C, C + p * p, 0.0 ) ;
		for( int i = 0; i < n; ++i ) {
			double const* const xi = X + std::size_t( i ) * x_stride ;
			double const* const pr = prior + std::size_t( i ) * p_stride ;
			double const total = pr[0] + pr[1] + pr[2] ;
			double weighted_h[2] = { 0, 0 } ;
			double hh[4] = { 0, 0, 0, 0 } ;
			for( int j = 0; j < 3; ++j ) {
				for( int b = 0; b < g; ++b ) {
					weighted_h[b] += pr[j] * h[ 2 * j + b ] ;
					for( int d = 0; d < g; ++d ) {
						hh[ b * 2 + d ] += pr[j] * h[ 2 * j + b ] * h[ 2 * j + d ] ;
					}
				}
			}
			for( int a = 0; a < k; ++a ) {
				for( int b = a; b < k; ++b ) {
					C[ a * p + b ] += total * xi[a] * xi[b] ;
				}
				for( int b = 0; b < g; ++b ) {
					C[ a * p + k + b ] += xi[a] * weighted_h[b] ;
				}
			}
			for( int b = 0; b < g; ++b ) {
				for( int d = b; d < g; ++d ) {
					C[ ( k + b ) * p + k + d ] += hh[ b * 2 + d ] ;
				}
			}
		}
		regression::mirror( C, p ) ;
		double const* const theta = missing.theta.data() ;
		// The likelihood may also rise along the direction of vanishing
		// information, or the estimates', to a limit above the fit although
		// the rows are not separated: the fit ran away and stopped only as
		// its gains fell below the tolerance.
		auto const samples = [&]( auto&& visit ) {
			double x[3][ max_parameters ] ;
			double const* row[3] ;
			double probability[3] ;
			for( int i = 0; i < n; ++i ) {
				double const* const xi = X + std::size_t( i ) * x_stride ;
				double const s = ( Y[ std::size_t( i ) * y_stride ] == 1.0 ) ? 1.0 : -1.0 ;
				double const* const pr = prior + std::size_t( i ) * p_stride ;
				int count = 0 ;
				for( int j = 0; j < 3; ++j ) {
					if( pr[j] > 0 ) {
						std::copy( xi, xi + k, x[count] ) ;
						std::copy( h + 2 * j, h + 2 * j + g, x[count] + k ) ;
						row[count] = x[count] ;
						probability[count] = pr[j] ;
						++count ;
					}
				}
				visit( row, probability, count, s ) ;
			}
		} ;
		double gain = 0 ;
		for( int j = 0; j < p; ++j ) {
			work.genetic[j] = ( j >= k ) ;
		}
		separation::Check::Finding const finding = work.separation.examine( missing.I.data(), C, p, rows, samples, theta, &gain, work.genetic ) ;
		if( finding == separation::Check::Finding::neither ) {
			return false ;
		}
		if( finding == separation::Check::Finding::separated ) {
			// The test of the two suprema: the alternative's (the limit of
			// its mixture likelihood, maximised) and the null's (the null
			// fit's rows may be separated too, by the covariates alone).
			// Neither depends on where the fit stopped, only on its
			// having run far enough for the rows to be looked at.
			bool reached = false ;
			double const alternative_gain = work.separation.separated_gain( samples, theta, p, &reached ) ;
			double const null_gain = null_separated_gain( k ) ;
			mark_separated( model ) ;
			*pvalue = ( rested || reached ) ? checked_chdtrc( g, std::max( 0.0, statistic + 2.0 * ( alternative_gain - null_gain ) ) ) : missing_value ;
			return true ;
		}
		mark_without_estimate(
			model, "no_finite_maximum", " the likelihood rises toward a limit at infinity: no maximum likelihood estimate exists\n"
		) ;
		// The likelihood-ratio test at the limit the fit was running to.
		*pvalue = rested ? checked_chdtrc( g, std::max( 0.0, statistic + 2.0 * gain ) ) : missing_value ;
		return true ;
	}

	double SinglePhenotypeTest::logistic_regression_freq( int r, int n, int p, int ) {
		FitWork& work = fit_work() ;
		RUZ_CHECK( n >= 0 && std::size_t( n ) <= work.stride && p >= 1 && p <= Xmat.Ncols() && r >= 0 && r <= p ) ;
		// Columns 1 .. p of Xmat as they are: the design columns and any
		// columns the caller put after them.
		work.reserve_columns( p ) ;
		m_packed_design_valid = false ;
		work.pack_columns( Xmat, 0, 0, p, n ) ;
		work.pack_response( Ymat, n, p ) ;
		return fit_logistic( work.samples( p ), r, true ) ;
	}

	double SinglePhenotypeTest::fit_logistic( regression::LogisticData const& data, int r, bool keep_parameters ) {
		FitWork& work = fit_work() ;
		int const p = data.p ;
		RUZ_CHECK( p >= 1 && p <= max_parameters && r >= 0 && r <= p ) ;
		bool const debug = params.debugxq ;
		bool const debug2 = params.debugxq2 ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		double* const information = work.information.data() ;
		double* const inverse = work.inverse.data() ;
		double* const scratch = work.scratch.data() ;
		double* const score = work.score.data() ;
		double* const beta = work.parameters.data() ;

		LogisticStartTexts const texts = {
			"SinglePhenotypeTest::logistic_regression_freq()",
			"Determinant = ",
			"SinglePhenotypeTest::logistic_regression_freq(): 2nd derivative of null loglikelihood at beta=0:\n",
			"",
			Blanks::between
		} ;
		double const start = start_logistic_fit( data, information, score, scratch, out, debug, debug2, texts ) ;
		std::fill( beta, beta + p, 0.0 ) ;
		Settled const fit = settle( start, 1e30, deviance_change_limit, iteration_limit, [&]( int iteration, double ) {
			// The information and score at the current parameters came with
			// its deviance.
			if( !regression::invert_positive_definite( information, p, inverse, scratch ) ) {
				throw_singular( information, p ) ;
			}
			fit_support::add_newton_step( inverse, score, p, work.vector.data(), beta ) ;
			double deviance = 0 ;
			regression::logistic_sums( data, beta, &deviance, information, score ) ;
			if( debug2 ) {
				out << " " << iteration << " : dev = " << deviance << "\n" ;
			}
			return deviance ;
		} ) ;

		// The last pass left the information at the parameters reported:
		// their standard errors come from its inverse, not from the one the
		// last step was taken with.
		if( !regression::invert_positive_definite( information, p, inverse, scratch ) ) {
			throw_singular( information, p ) ;
		}
		fit_support::last_estimates( beta, inverse, p, r, missing_value, &betas, &ses ) ;
		if( keep_parameters ) {
			fit_support::copy_to_row( beta, p, &beta_row ) ;
		}
		return fit.value ;
	}

	double SinglePhenotypeTest::normal_1( int model ) {
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		if( debug ) {
			out << "normal_1 " << "\n" ;
		}
		// The estimates are sized before anything can fail, so that a failed
		// model reports as many (missing) estimates as its model has.
		number_of_genetic_columns = genetic_columns_of( model ) ;
		info_measure = missing_value ;
		double mean1 = 0, mean2 = 0 ;
		int const g = start_fit( model, "SinglePhenotypeTest::normal_1()", &mean1, &mean2 ) ;
		int const n = number_of_samples ;
		int const k = number_of_design_columns ;
		int const p = k + g ;
		pack_and_check_design( k, g, mean1, "SinglePhenotypeTest::normal_1()" ) ;
		if( debug ) {
			out << "size of design matrix = " << n << " x " << p << "\n" ;
		}
		double const pvalue = linear_regression( g ) ;
		if( debug ) {
			out << "p-value = " << pvalue << "\n" ;
		}
		return pvalue ;
	}

	double SinglePhenotypeTest::linear_regression( int q ) {
		FitWork& work = fit_work() ;
		int const n = work.rows ;
		int const p = work.columns ;
		RUZ_CHECK( p >= 1 && p <= max_parameters && q <= p ) ;
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		if( params.debugxq2 ) {
			out << "  linear regression" << "\n" ;
			out << "   p = " << p << " q = " << q << "\n" ;
		}
		double const* const x = work.design.data() ;
		double const* const y = work.response.data() ;
		std::size_t const stride = work.stride ;
		double* const xtx = work.cross_products.data() ;
		double* const inverse = work.inverse.data() ;
		double* const scratch = work.scratch.data() ;
		double* const b = work.parameters.data() ;
		double* const xty = work.score.data() ;

		bool const solved = regression::least_squares( x, stride, n, p, y, xtx, xty, inverse, scratch, b ) ;
		if( debug ) {
			out << "xtx : " << "\n" ;
			print_matrix( out, xtx, p, p ) ;
		}
		if( !solved ) {
			throw_singular( xtx, p ) ;
		}
		double const residual_sum = regression::residual_squares( x, stride, n, p, y, b, nullptr ) ;
		int const residual_df = n - p ;
		double const sigma2 = residual_sum / double( residual_df ) ;
		if( debug ) {
			out << "beta = " ;
			fit_support::print_row( out, b, p ) ;
			out << "\n" << "Sigma2 = " << sigma2 << "\n" ;
			out << "df = " << q << " " << residual_df << "\n" ;
		}

		// The last q coefficients d and the block V of the inverse that
		// belongs to them: F = d' V^-1 d / ( sigma2 q ).
		double statistic = 0 ;
		if( q >= 1 ) {
			double* const block = work.information.data() ;
			double* const block_inverse = work.vector.data() ;
			int const first = p - q ;
			RUZ_CHECK( q * q <= max_parameters ) ;
			for( int i = 0; i < q; ++i ) {
				for( int j = 0; j < q; ++j ) {
					block[ i * q + j ] = inverse[ ( first + i ) * p + first + j ] ;
				}
			}
			if( !regression::invert_positive_definite( block, q, block_inverse, scratch ) ) {
				throw_singular( block, q ) ;
			}
			double quadratic = 0 ;
			for( int i = 0; i < q; ++i ) {
				for( int j = 0; j < q; ++j ) {
					quadratic += b[ first + i ] * block_inverse[ i * q + j ] * b[ first + j ] ;
				}
			}
			statistic = quadratic / ( sigma2 * q ) ;
			RUZ_CHECK( betas.size() >= std::size_t( q ) && ses.size() >= std::size_t( q ) ) ;
			for( int i = 0; i < q; ++i ) {
				ses[i] = std::sqrt( sigma2 * block[ i * q + i ] ) ;
				betas[i] = b[ first + i ] ;
			}
		}
		if( debug ) {
			out << "F-stat = " << statistic << "\n" ;
			out << "beta's and se's : " ;
			for( int i = 0; i < q; ++i ) {
				out << betas[i] << " " << ses[i] << " " ;
			}
			out << "\n" ;
		}
		double const pvalue = checked_fdtrc( q, residual_df, statistic ) ;
		if( debug ) {
			out << "p-value = " << pvalue << "\n" ;
		}
		return pvalue ;
	}
}
