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
#include <cstddef>
#include <string>
#include <vector>
#include <newmat/newmat.h>
#include "ridar/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "classic/SinglePhenotypeTest.hpp"
#include "classic/regression_kernels.hpp"
#include "classic/tail_probabilities.hpp"

namespace core {
	namespace {
		// The widest design: the columns of Xmat and two genetic columns.
		int const max_parameters = Taliven2Base::number_of_xmat_columns + 2 ;
		// The fits sum over distinct design rows only when there are at most
		// this share of the samples.
		int const samples_per_group = 4 ;
		double const determinant_limit = 0.001 ;
		double const deviance_change_limit = 0.001 ;
		int const iteration_limit = 100 ;

		char const* model_description( int model ) {
			switch( model ) {
				case Taliven2Base::eAdditive: return "additive" ;
				case Taliven2Base::eDominant: return "dominant" ;
				case Taliven2Base::eRecessive: return "recessive" ;
				case Taliven2Base::eGeneral: return "general" ;
				case Taliven2Base::eHeterozygote: return "heterozygote" ;
				default: return "unknown" ;
			}
		}

		int genetic_columns_of( int model ) {
			return ( model == Taliven2Base::eGeneral ) ? 2 : 1 ;
		}

		// A p x q matrix stored by row, one row per line.
		void print_matrix( ruvuzezezo::OstreamTee& out, double const* a, int p, int q ) {
			for( int i = 0; i < p; ++i ) {
				for( int j = 0; j < q; ++j ) {
					out << ( j > 0 ? " " : "" ) << a[ i * q + j ] ;
				}
				out << "\n" ;
			}
		}

		void print_values( ruvuzezezo::OstreamTee& out, double const* a, int p ) {
			for( int i = 0; i < p; ++i ) {
				out << ( i > 0 ? " " : "" ) << a[i] ;
			}
		}

		// The matrix library's failure for a matrix that has no inverse.
		[[noreturn]] void throw_singular( double const* a, int p ) {
			NEWMAT::Matrix matrix( p, p ) ;
			for( int i = 0; i < p; ++i ) {
				for( int j = 0; j < p; ++j ) {
					matrix( i + 1, j + 1 ) = a[ i * p + j ] ;
				}
			}
			throw NEWMAT::SingularException( matrix ) ;
		}
	}

	struct SinglePhenotypeTest::FitWork {
		explicit FitWork( int samples ):
			stride( std::size_t( std::max( samples, 1 ) ) ),
			response( stride, 0.0 ),
			groups( std::max( samples / samples_per_group, 1 ) ),
			information( max_parameters * max_parameters, 0.0 ),
			inverse( max_parameters * max_parameters, 0.0 ),
			scratch( 2 * max_parameters * max_parameters, 0.0 ),
			cross_products( max_parameters * max_parameters, 0.0 ),
			score( max_parameters, 0.0 ),
			parameters( max_parameters, 0.0 ),
			vector( max_parameters, 0.0 )
		{}

		// The design's columns, `stride` values apart, and the response.
		std::size_t const stride ;
		std::vector< double > design ;
		std::vector< double > response ;
		// Rows and columns of the packed design.
		int rows = 0 ;
		int columns = 0 ;
		regression::RowGroups groups ;
		// Small matrices and vectors of the parameters.
		std::vector< double > information ;
		std::vector< double > inverse ;
		std::vector< double > scratch ;
		std::vector< double > cross_products ;
		std::vector< double > score ;
		std::vector< double > parameters ;
		std::vector< double > vector ;

		// The packed design as per-sample data of its first p columns.
		regression::LogisticData samples( int p ) const {
			regression::LogisticData result ;
			result.rows = rows ;
			result.p = p ;
			result.x = design.data() ;
			result.stride = stride ;
			result.y = response.data() ;
			return result ;
		}
	} ;

	SinglePhenotypeTest::SinglePhenotypeTest( core::context& context ):
		Taliven2Base( context ),
		m_fit_work( new FitWork( probs.Nrows() ) )
	{}

	SinglePhenotypeTest::~SinglePhenotypeTest() {}

	void SinglePhenotypeTest::pack_design( int k, int g ) {
		FitWork& work = *m_fit_work ;
		int const n = number_of_samples ;
		int const p = k + g ;
		RUZ_CHECK( n >= 0 && std::size_t( n ) <= work.stride && p <= max_parameters ) ;
		RUZ_CHECK( k >= 1 && k <= Xmat.Ncols() && g <= Gmat.Ncols() ) ;
		// Grows to the run's widest design once, and stays.
		if( work.design.size() < work.stride * std::size_t( p ) ) {
			work.design.resize( work.stride * std::size_t( p ) ) ;
		}
		double* const design = work.design.data() ;
		std::size_t const stride = work.stride ;
		// Column 1 of Xmat is the intercept in every row.
		std::fill( design, design + n, 1.0 ) ;
		if( k > 1 ) {
			int const x_stride = Xmat.Ncols() ;
			double const* row = Xmat.Store() ;
			for( int i = 0; i < n; ++i, row += x_stride ) {
				for( int j = 1; j < k; ++j ) {
					design[ j * stride + i ] = row[j] ;
				}
			}
		}
		int const g_stride = Gmat.Ncols() ;
		double const* genetic = Gmat.Store() ;
		for( int i = 0; i < n; ++i, genetic += g_stride ) {
			for( int j = 0; j < g; ++j ) {
				design[ ( k + j ) * stride + i ] = genetic[j] ;
			}
		}
		int const y_stride = Ymat.Ncols() ;
		double const* y = Ymat.Store() ;
		for( int i = 0; i < n; ++i, y += y_stride ) {
			work.response[i] = *y ;
		}
		work.rows = n ;
		work.columns = p ;
	}

	void SinglePhenotypeTest::check_design_singular_values(
		double const* cross_products,
		int k,
		int g,
		bool packed,
		double mean1,
		char const* caller
	) {
		FitWork& work = *m_fit_work ;
		int const n = number_of_samples ;
		int const p = k + g ;
		double const limit = params.singular_value_limit ;
		if( regression::singular_values_clear_of( cross_products, p, n, limit, work.scratch.data() ) ) {
			return ;
		}
		// Near or below the limit: the singular values themselves decide.
		if( !packed ) {
			pack_design( k, g ) ;
		}
		double const smallest = regression::smallest_singular_value( work.design.data(), 1, work.stride, n, p ) ;
		if( smallest < limit ) {
			throw ridar::ModelFitError(
				caller,
				"Smallest singular value of design matrix is " + ruzerev::string_utils::to_string( smallest )
				+ " which is below the internal limit of " + ruzerev::string_utils::to_string( limit )
				+ ".  Estimated allele frequency at SNP is " + ruzerev::string_utils::to_string( mean1 / 2.0 ) + "."
			) ;
		}
	}

	double SinglePhenotypeTest::binary_1( int model ) {
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		if( debug ) {
			out << " binary_1 : frequentist logistic regression with fixed genotypes " << "\n" ;
			out << " model : " << model_description( model ) << "\n" ;
		}
		int const g = genetic_columns_of( model ) ;
		number_of_genetic_columns = g ;
		betas.assign( g, missing_value ) ;
		ses.assign( g, missing_value ) ;
		int const n = number_of_samples ;
		if( n < params.lower_sample_limit ) {
			throw ridar::ModelFitError(
				"SinglePhenotypeTest::binary_1()",
				"Model at SNP has fewer than the limit of " + ruzerev::string_utils::to_string( params.lower_sample_limit ) + " individuals"
			) ;
		}

		double mean1 = 0, mean2 = 0 ;
		set_genetic_effect_matrix( &probs, &Gmat, model, &mean1, &mean2, false ) ;
		int const k = number_of_design_columns ;
		int const p = k + g ;
		if( debug ) {
			out << " design matrix : " << p << " cols, " << n << " rows." << "\n" ;
		}

		FitWork& work = *m_fit_work ;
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
			pack_design( k, g ) ;
			null_data = work.samples( k ) ;
			alternative_data = work.samples( p ) ;
			regression::cross_products( work.design.data(), work.stride, n, p, cross_products ) ;
		}
		check_design_singular_values( cross_products, k, g, !grouped, mean1, "SinglePhenotypeTest::binary_1()" ) ;

		double const null_deviance = fit_logistic( null_data, 1, false ) ;
		double const alternative_deviance = fit_logistic( alternative_data, g, true ) ;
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
		return pvalue ;
	}

	double SinglePhenotypeTest::logistic_regression_freq( int r, int n, int p, int ) {
		FitWork& work = *m_fit_work ;
		RUZ_CHECK( n >= 0 && std::size_t( n ) <= work.stride && p >= 1 && p <= Xmat.Ncols() && r >= 0 && r <= p ) ;
		// Columns 1 .. p of Xmat as they are: the design columns and any
		// columns the caller put after them.
		if( work.design.size() < work.stride * std::size_t( p ) ) {
			work.design.resize( work.stride * std::size_t( p ) ) ;
		}
		int const x_stride = Xmat.Ncols() ;
		double const* row = Xmat.Store() ;
		for( int i = 0; i < n; ++i, row += x_stride ) {
			for( int j = 0; j < p; ++j ) {
				work.design[ j * work.stride + i ] = row[j] ;
			}
		}
		int const y_stride = Ymat.Ncols() ;
		double const* y = Ymat.Store() ;
		for( int i = 0; i < n; ++i, y += y_stride ) {
			work.response[i] = *y ;
		}
		work.rows = n ;
		work.columns = p ;
		return fit_logistic( work.samples( p ), r, true ) ;
	}

	double SinglePhenotypeTest::fit_logistic( regression::LogisticData const& data, int r, bool keep_parameters ) {
		FitWork& work = *m_fit_work ;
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

		// At zero parameters every fitted value is 0.5 and every weight 0.25.
		double deviance = 0 ;
		regression::logistic_sums( data, nullptr, &deviance, information, score ) ;
		double const determinant = regression::determinant( information, p, scratch ) ;
		if( debug2 ) {
			print_matrix( out, information, p, p ) ;
			out << "Determinant = " << determinant << "\n" ;
		}
		if( determinant < determinant_limit ) {
			if( debug ) {
				out << "SinglePhenotypeTest::logistic_regression_freq(): 2nd derivative of null loglikelihood at beta=0:" << "\n" ;
				print_matrix( out, information, p, p ) ;
			}
			throw ridar::ModelFitError( "SinglePhenotypeTest::logistic_regression_freq()", "Determinant of design matrix is less than 0.001" ) ;
		}

		std::fill( beta, beta + p, 0.0 ) ;
		double previous = 1e30 ;
		int iteration = 0 ;
		while( std::fabs( deviance - previous ) > deviance_change_limit ) {
			// The information and score at the current parameters came with
			// its deviance.
			if( !regression::invert_positive_definite( information, p, inverse, scratch ) ) {
				throw_singular( information, p ) ;
			}
			for( int a = 0; a < p; ++a ) {
				double step = 0 ;
				for( int b = 0; b < p; ++b ) {
					step += inverse[ a * p + b ] * score[b] ;
				}
				work.vector[a] = step ;
			}
			for( int a = 0; a < p; ++a ) {
				beta[a] += work.vector[a] ;
			}
			double new_deviance = 0 ;
			regression::logistic_sums( data, beta, &new_deviance, information, score ) ;
			if( debug2 ) {
				out << " " << iteration << " : dev = " << new_deviance << "\n" ;
			}
			++iteration ;
			previous = deviance ;
			deviance = new_deviance ;
			if( iteration >= iteration_limit ) {
				break ;
			}
		}

		// The standard errors come from the inverse information of the last
		// iteration, at the parameters before its step.
		if( betas.size() < std::size_t( r ) || ses.size() < std::size_t( r ) ) {
			betas.resize( std::max( betas.size(), std::size_t( r ) ), missing_value ) ;
			ses.resize( std::max( ses.size(), std::size_t( r ) ), missing_value ) ;
		}
		for( int j = 0; j < r; ++j ) {
			int const c = p - r + j ;
			betas[j] = beta[c] ;
			ses[j] = std::sqrt( inverse[ c * p + c ] ) ;
		}
		if( keep_parameters ) {
			if( beta_row.Nrows() != 1 || beta_row.Ncols() != p ) {
				beta_row.ReSize( 1, p ) ;
			}
			std::copy( beta, beta + p, beta_row.Store() ) ;
		}
		return deviance ;
	}

	double SinglePhenotypeTest::normal_1( int model ) {
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		if( debug ) {
			out << "normal_1 " << "\n" ;
		}
		// The estimates are sized before anything can fail, so that a failed
		// model reports as many (missing) estimates as its model has.
		int const g = genetic_columns_of( model ) ;
		number_of_genetic_columns = g ;
		betas.assign( g, missing_value ) ;
		ses.assign( g, missing_value ) ;
		info_measure = missing_value ;
		int const n = number_of_samples ;
		if( n < params.lower_sample_limit ) {
			throw ridar::ModelFitError(
				"SinglePhenotypeTest::normal_1()",
				"Model at SNP has fewer than the limit of " + ruzerev::string_utils::to_string( params.lower_sample_limit ) + " individuals"
			) ;
		}

		double mean1 = 0, mean2 = 0 ;
		set_genetic_effect_matrix( &probs, &Gmat, model, &mean1, &mean2, false ) ;
		int const k = number_of_design_columns ;
		int const p = k + g ;
		pack_design( k, g ) ;
		FitWork& work = *m_fit_work ;
		double* const cross_products = work.cross_products.data() ;
		regression::cross_products( work.design.data(), work.stride, n, p, cross_products ) ;
		check_design_singular_values( cross_products, k, g, true, mean1, "SinglePhenotypeTest::normal_1()" ) ;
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
		FitWork& work = *m_fit_work ;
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

		regression::cross_products( x, stride, n, p, xtx ) ;
		if( debug ) {
			out << "xtx : " << "\n" ;
			print_matrix( out, xtx, p, p ) ;
		}
		for( int j = 0; j < p; ++j ) {
			double const* const column = x + j * stride ;
			double sum = 0 ;
			for( int i = 0; i < n; ++i ) {
				sum += column[i] * y[i] ;
			}
			xty[j] = sum ;
		}
		if( !regression::invert_positive_definite( xtx, p, inverse, scratch ) ) {
			throw_singular( xtx, p ) ;
		}
		for( int a = 0; a < p; ++a ) {
			double sum = 0 ;
			for( int c = 0; c < p; ++c ) {
				sum += inverse[ a * p + c ] * xty[c] ;
			}
			b[a] = sum ;
		}
		// The residuals, one sample at a time.
		double residual_sum = 0 ;
		for( int i = 0; i < n; ++i ) {
			double fitted = 0 ;
			for( int j = 0; j < p; ++j ) {
				fitted += x[ j * stride + i ] * b[j] ;
			}
			double const residual = y[i] - fitted ;
			residual_sum += residual * residual ;
		}
		int const residual_df = n - p ;
		double const sigma2 = residual_sum / double( residual_df ) ;
		if( debug ) {
			out << "beta = " ;
			print_values( out, b, p ) ;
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
