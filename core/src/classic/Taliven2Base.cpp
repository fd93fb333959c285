#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <string>
#include <vector>
#include <newmat/newmat.h>
#include "ridar/Error.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "classic/Taliven2Base.hpp"
#include "classic/design_columns.hpp"
#include "classic/design_sample_checks.hpp"
#include "classic/regression_kernels.hpp"
#include "sample_file_names.hpp"

namespace core {
	namespace {
		// The upper triangle of C'C (k x k, by row) of the n rows of a
		// design whose rows are `row_stride` values apart and columns
		// `column_stride` apart (by row or by column), each sum in row order;
		// K > 0 fixes k, so that the sums stay in registers.
		template< std::size_t K >
		void upper_row_cross_products( double const* row, std::size_t row_stride, std::size_t column_stride, std::size_t n, std::size_t k, double* result ) {
			std::size_t const columns = ( K > 0 ) ? K : k ;
			if( K == 0 ) {
				std::fill( result, result + k * k, 0.0 ) ;
				for( std::size_t i = 0; i < n; ++i, row += row_stride ) {
					for( std::size_t a = 0; a < k; ++a ) {
						for( std::size_t b = a; b < k; ++b ) {
							result[ a * k + b ] += row[ a * column_stride ] * row[ b * column_stride ] ;
						}
					}
				}
				return ;
			}
			double sums[ ( K > 0 ) ? K * K : 1 ] = {} ;
			for( std::size_t i = 0; i < n; ++i, row += row_stride ) {
				double values[ ( K > 0 ) ? K : 1 ] ;
				for( std::size_t a = 0; a < columns; ++a ) {
					values[a] = row[ a * column_stride ] ;
				}
				for( std::size_t a = 0; a < columns; ++a ) {
					for( std::size_t b = a; b < columns; ++b ) {
						sums[ a * columns + b ] += values[a] * values[b] ;
					}
				}
			}
			std::copy( sums, sums + columns * columns, result ) ;
		}

		// The same for a design packed by column whose first column is the
		// intercept (every value 1.0), with M columns after it: the
		// intercept's entries are the count and the other columns' sums
		// (1.0 * x is x, so the same sums in the same order), and only the M
		// columns are multiplied, their sums kept in registers.
		template< std::size_t M >
		void intercept_first_cross_products( double const* data, std::size_t column_stride, std::size_t n, double* result ) {
			std::size_t const k = M + 1 ;
			double const* columns[ M ] ;
			for( std::size_t a = 0; a < M; ++a ) {
				columns[a] = data + ( a + 1 ) * column_stride ;
			}
			double sums[ M ] = {} ;
			double products[ M * ( M + 1 ) / 2 ] = {} ;
			// Unrolled whole, so that every sum is a register of its own.
			for( std::size_t i = 0; i < n; ++i ) {
				double values[ M ] ;
#pragma GCC unroll 4
				for( std::size_t a = 0; a < M; ++a ) {
					values[a] = columns[a][i] ;
				}
				std::size_t t = 0 ;
#pragma GCC unroll 4
				for( std::size_t a = 0; a < M; ++a ) {
					sums[a] += values[a] ;
#pragma GCC unroll 4
					for( std::size_t b = a; b < M; ++b ) {
						products[ t++ ] += values[a] * values[b] ;
					}
				}
			}
			// n sums of 1.0, each exact.
			result[0] = double( n ) ;
			std::size_t t = 0 ;
			for( std::size_t a = 0; a < M; ++a ) {
				result[ a + 1 ] = sums[a] ;
				for( std::size_t b = a; b < M; ++b ) {
					result[ ( a + 1 ) * k + b + 1 ] = products[ t++ ] ;
				}
			}
		}

		// The collinearity check needs more design samples than this.
		int const collinearity_check_sample_limit = 10 ;

		// Refuses a model code that no classic test knows, naming the option
		// that gave it.
		void check_model_codes( std::vector< int > const& models, std::string const& option ) {
			for( int model: models ) {
				if( model < Taliven2Base::eAdditive || model > Taliven2Base::eHeterozygote ) {
					throw ruzerev::BadArgumentError(
						"core::Taliven2Base::Taliven2Base()",
						option + "=" + std::to_string( model ),
						"the classic tests know the models 1 (add), 2 (dom), 3 (rec), 4 (gen) and 5 (het) only"
					) ;
				}
			}
		}

		// Rows 0 .. n - 1 of the genetic design from the probabilities: the
		// model's genetic column(s), then the intercept 1.0; the sums of the
		// genetic columns go to *sum1 and *sum2. Under the threshold method
		// the coding is that of the most probable genotype; a sample without
		// a single most probable genotype takes the call of the sample before
		// it (the first such sample 0). Where scale_free, the expected coding
		// is that of each sample's probabilities divided by their sum (a row
		// of zeros stays 0).
		template< bool threshold, bool scale_free, int model >
		void code_genotypes( double const* p, int p_stride, double* g, int g_stride, int n, double* sum1, double* sum2 ) {
			int const genetic_columns = ( model == Taliven2Base::eGeneral ) ? 2 : 1 ;
			double first = 0.0 ;
			double second = 0.0 ;
			int call = 0 ;
			for( int i = 0; i < n; ++i, p += p_stride, g += g_stride ) {
				double a, b = 0.0 ;
				if( threshold ) {
					if( p[0] > p[1] && p[0] > p[2] ) {
						call = 0 ;
					} else if( p[1] > p[0] && p[1] > p[2] ) {
						call = 1 ;
					} else if( p[2] > p[0] && p[2] > p[1] ) {
						call = 2 ;
					}
					switch( model ) {
						case Taliven2Base::eAdditive: a = call ; break ;
						case Taliven2Base::eDominant: a = ( call > 0 ) ? 1.0 : 0.0 ; break ;
						case Taliven2Base::eRecessive: a = ( call == 2 ) ? 1.0 : 0.0 ; break ;
						case Taliven2Base::eHeterozygote: a = ( call == 1 ) ? 1.0 : 0.0 ; break ;
						default:
							a = call ;
							b = ( call == 1 ) ? 1.0 : 0.0 ;
							break ;
					}
				} else {
					switch( model ) {
						case Taliven2Base::eAdditive: a = p[1] + 2.0 * p[2] ; break ;
						case Taliven2Base::eDominant: a = p[1] + p[2] ; break ;
						case Taliven2Base::eRecessive: a = p[2] ; break ;
						case Taliven2Base::eHeterozygote: a = p[1] ; break ;
						default:
							a = p[1] + 2.0 * p[2] ;
							b = p[1] ;
							break ;
					}
					if( scale_free ) {
						double const total = p[0] + p[1] + p[2] ;
						if( total > 0 && total != 1.0 ) {
							a /= total ;
							b /= total ;
						}
					}
				}
				g[0] = a ;
				if( genetic_columns == 2 ) {
					g[1] = b ;
				}
				g[ genetic_columns ] = 1.0 ;
				first += a ;
				second += b ;
			}
			*sum1 = first ;
			*sum2 = second ;
		}

		// The determinant of the m x m symmetric matrix whose rows and
		// columns are the `chosen` rows and columns of the k x k matrix `a`
		// (row-major), by Gaussian elimination with partial pivoting in
		// `work` (at least m x m).
		double determinant_of_principal_submatrix(
			std::vector< double > const& a,
			std::size_t k,
			std::vector< std::size_t > const& chosen,
			std::vector< double >& work
		) {
			std::size_t const m = chosen.size() ;
			for( std::size_t i = 0; i < m; ++i ) {
				for( std::size_t j = 0; j < m; ++j ) {
					work[ i * m + j ] = a[ chosen[i] * k + chosen[j] ] ;
				}
			}
			double determinant = 1.0 ;
			for( std::size_t column = 0; column < m; ++column ) {
				std::size_t pivot = column ;
				for( std::size_t row = column + 1; row < m; ++row ) {
					if( std::fabs( work[ row * m + column ] ) > std::fabs( work[ pivot * m + column ] ) ) {
						pivot = row ;
					}
				}
				if( work[ pivot * m + column ] == 0.0 ) {
					return 0.0 ;
				}
				if( pivot != column ) {
					std::swap_ranges( work.begin() + pivot * m, work.begin() + ( pivot + 1 ) * m, work.begin() + column * m ) ;
					determinant = -determinant ;
				}
				double const diagonal = work[ column * m + column ] ;
				determinant *= diagonal ;
				for( std::size_t row = column + 1; row < m; ++row ) {
					double const factor = work[ row * m + column ] / diagonal ;
					for( std::size_t j = column + 1; j < m; ++j ) {
						work[ row * m + j ] -= factor * work[ column * m + j ] ;
					}
				}
			}
			return determinant ;
		}
	}

	Taliven2Base::Taliven2Base( RunData const& run_ ):
		missing_value( std::numeric_limits< double >::quiet_NaN() ),
		run( run_ ),
		params( run_.params ),
		value_mappings( run_.value_mappings ),
		cohort_sample_counts( run_.cohort_sample_counts ),
		pheno_num( run_.phenotype_index ),
		mpheno_nums( run_.phenotype_indices ),
		phenotype_types( run_.phenotype_types ),
		phenotype_values( run_.phenotypes ),
		covariate_values( run_.covariates ),
		value_mapping_indices( run_.covariate_column_indices ),
		column_types( run_.covariate_types ),
		number_of_samples( 0 ),
		number_of_genetic_columns( 1 ),
		number_of_design_columns( 0 ),
		info_measure( std::numeric_limits< double >::quiet_NaN() )
	{
		check_model_codes( params.frequentist, "-frequentist" ) ;
		check_model_codes( params.bayesian, "-bayesian" ) ;
		set_storage() ;
		for( std::size_t cohort = 1; cohort <= cohort_sample_counts.size(); ++cohort ) {
			std::string const stem = "cohort_" + std::to_string( cohort ) + "_" ;
			m_cohort_column_names.push_back( { stem + "AA", stem + "AB", stem + "BB", stem + "NULL", stem + "hwe" } ) ;
		}
	}

	Taliven2Base::~Taliven2Base() {}

	ruvuzezezo::OstreamTee& Taliven2Base::output_tee() const {
		return run.tee ;
	}

	void Taliven2Base::set_storage() {
		long long total = 0 ;
		for( int count: cohort_sample_counts ) {
			total += count ;
		}
		// newmat counts matrix elements in an int.
		if( total > INT_MAX / number_of_xmat_columns ) {
			throw ridar::LimitExceededError(
				"Taliven2Base::set_storage()",
				"an internal limit on the number of samples was exceeded.",
				"The classic tests can analyse at most " + std::to_string( INT_MAX / number_of_xmat_columns ) + " samples in one run."
			) ;
		}
		int const N = static_cast< int >( total ) ;
		int const R = params.mpheno.empty() ? 1 : static_cast< int >( params.mpheno.size() ) ;
		// As many columns as the covariates of the run can fill (the limit
		// of number_of_xmat_columns is checked as they are filled): with
		// many samples the full width would be most of the run's memory.
		// What only the fits use stays empty in a run that fits no model
		// (summaries only): with many samples, setting it up would take a
		// good part of such a run.
		int const fitted = ( params.frequentist.empty() && params.bayesian.empty() ) ? 0 : N ;
		// A run whose records give only the summaries of their sums builds
		// no design at all.
		int const designed = summaries_from_sums() ? 0 : N ;
		Xmat.ReSize( designed, design_columns_needed() ) ;
		Ymat.ReSize( designed, R ) ;
		Gmat.ReSize( fitted, 3 ) ;
		probs.ReSize( designed, 3 ) ;
		posterior_probs.ReSize( fitted, 3 ) ;
		// Not needed, but no variant can then read memory never written.
		for( Matrix* matrix: { &Xmat, &Ymat, &Gmat, &probs, &posterior_probs } ) {
			if( matrix->Nrows() > 0 ) {
				*matrix = 0.0 ;
			}
		}
		// The intercept column, the same in every row of every design; the
		// design builders write the columns after it.
		for( int row = 1; row <= designed; ++row ) {
			Xmat( row, 1 ) = 1.0 ;
		}
		weights.assign( fitted, 0.0 ) ;
		fitted_values.assign( fitted, 0.0 ) ;
		linear_predictor.assign( fitted, 0.0 ) ;
		ses.assign( 2, 0.0 ) ;
		betas.assign( 2, 0.0 ) ;
		m_crossproducts.assign( number_of_xmat_columns * number_of_xmat_columns, 0.0 ) ;
		m_determinant_work.assign( number_of_xmat_columns * number_of_xmat_columns, 0.0 ) ;
		m_kept_columns.reserve( number_of_xmat_columns ) ;
		variant_results.size_for( cohort_sample_counts.size(), params.frequentist.size(), params.bayesian.size() ) ;
	}

	void Taliven2Base::check_tested_samples() const {
		if( params.pheno == "NULL" || pheno_num < 0 || ( params.frequentist.empty() && params.bayesian.empty() ) ) {
			return ;
		}
		RUZ_CHECK( std::size_t( pheno_num ) < phenotype_types.size() ) ;
		bool const binary = phenotype_types[ pheno_num ] == "B" ;
		std::vector< int > const& covariates = run.chosen_covariates ;
		std::size_t samples = 0 ;
		double first = 0.0 ;
		bool constant = true ;
		// The sums of squares behind every fit's sums: of the phenotype, and
		// of each covariate (one sum per covariate number).
		double phenotype_squares = 0.0 ;
		double phenotype_lowest = std::numeric_limits< double >::infinity() ;
		double phenotype_highest = -std::numeric_limits< double >::infinity() ;
		std::vector< double > covariate_squares( covariates.empty() ? 0 : std::size_t( *std::max_element( covariates.begin(), covariates.end() ) ) + 1, 0.0 ) ;
		for( std::size_t cohort = 0; cohort < phenotype_values.size(); ++cohort ) {
			for( std::size_t sample = 0; sample < phenotype_values[ cohort ].size(); ++sample ) {
				double const y = phenotype_values[ cohort ][ sample ][ pheno_num ] ;
				std::vector< double > const& sample_covariates = covariate_values[ cohort ][ sample ] ;
				if( parameters::is_missing( y ) || any_covariate_missing( sample_covariates, covariates ) ) {
					continue ;
				}
				if( samples == 0 ) {
					first = y ;
				}
				constant = constant && y == first ;
				++samples ;
				phenotype_squares += y * y ;
				phenotype_lowest = std::min( phenotype_lowest, y ) ;
				phenotype_highest = std::max( phenotype_highest, y ) ;
				for( int covariate: covariates ) {
					double const x = sample_covariates[ covariate ] ;
					covariate_squares[ covariate ] += x * x ;
				}
			}
		}

		std::string const what_to_check = "; check the sample selection (-include_samples_where, -exclude_samples_where,"
			" -include_samples, -exclude_samples), the conditioning variants (-condition_on) and the missing values"
			" of the phenotype and the covariates" ;
		std::string const& phenotype = run.phenotype_names[ pheno_num ] ;
		std::string message ;
		if( samples == 0 ) {
			message = "no sample has a value of the phenotype \"" + phenotype + "\" together with every covariate"
				", so there is nothing to analyse" + what_to_check ;
		} else if( constant && binary ) {
			message = "the phenotype \"" + phenotype + "\" has the single level " + ruzerev::string_utils::to_string( int( first ) )
				+ " among the " + std::to_string( samples ) + " samples analysed (those with the phenotype and every covariate present)"
				", so there is no other outcome to compare it with" + what_to_check ;
		} else if( constant ) {
			// The value as written in the sample files, where the mapping
			// can tell it.
			std::string value ;
			try {
				value = " (" + ruzerev::string_utils::to_string( run.value_mapping( phenotype ).get_unmapped_value( ruzerev::VariantEntry( first ) ) ) + ")" ;
			}
			catch( std::exception const& ) {
			}
			message = "the phenotype \"" + phenotype + "\" has the same value" + value + " for all " + std::to_string( samples )
				+ " samples analysed (those with the phenotype and every covariate present)"
				", so there is nothing for a test to explain" + what_to_check ;
		}
		// Deviations from a mean can be twice the largest value.
		double const largest_sum_of_squares = std::numeric_limits< double >::max() / 4 ;
		std::string const too_large = " are too large to analyse: the sums of squares the fits make of them"
			" would leave the range of double-precision numbers (about 1.8e308); rescale " ;
		if( message.empty() && !binary && !( phenotype_squares <= largest_sum_of_squares ) ) {
			message = "the values of the phenotype \"" + phenotype + "\"" + too_large + "the phenotype (for instance, change its unit)"
				+ ( params.use_raw_phenotypes ? " or let it be normalised (leave out -use_raw_phenotypes)" : "" ) ;
		}
		// The fits square the phenotype's deviations from its fitted values:
		// below about 1e-146 those squares fall out of the normal range of
		// double-precision numbers and lose their digits (near 1e-170 they
		// are 0, and so would be every standard error). The bound leaves the
		// residuals of a close fit room below the spread.
		double const smallest_spread = 1e-140 ;
		if( message.empty() && !binary && samples > 0 && !( phenotype_highest - phenotype_lowest >= smallest_spread ) ) {
			message = "the values of the phenotype \"" + phenotype + "\" are too small to analyse: they spread over "
				+ ruzerev::string_utils::to_string( phenotype_highest - phenotype_lowest )
				+ ", and the squares the fits make of its deviations would leave the range of double-precision numbers"
				" (below about 1e-146 they lose their digits); rescale the phenotype (for instance, change its unit)"
				+ ( params.use_raw_phenotypes ? " or let it be normalised (leave out -use_raw_phenotypes)" : "" ) ;
		}
		for( std::size_t i = 0; message.empty() && i < covariates.size(); ++i ) {
			int const covariate = covariates[i] ;
			if( column_types[ covariate - 1 ] == "C" && !( covariate_squares[ covariate ] <= largest_sum_of_squares ) ) {
				message = "the values of the covariate \"" + run.covariate_names[ covariate - 1 ] + "\"" + too_large
					+ "the covariate (for instance, change its unit)"
					+ ( params.use_raw_covariates ? " or let it be normalised (leave out -use_raw_covariates)" : "" ) ;
			}
		}
		if( message.empty() ) {
			return ;
		}
		std::string const files = sample_file_names( run ) ;
		throw ruzerev::InputError( files, message ) ;
	}

	int Taliven2Base::design_columns_needed() const {
		long long columns = 1 ;
		for( int const covariate: run.chosen_covariates ) {
			RUZ_CHECK( covariate >= 1 && std::size_t( covariate ) <= column_types.size() ) ;
			if( column_types[ covariate - 1 ] == "D" ) {
				ValueMapping const& mapping = *value_mappings[ value_mapping_indices[ covariate - 1 ] ] ;
				columns += std::max< long long >( 1, static_cast< long long >( mapping.get_number_of_distinct_mapped_values() ) - 1 ) ;
			} else {
				columns += 1 ;
			}
		}
		return static_cast< int >( std::min< long long >( columns, number_of_xmat_columns ) ) ;
	}

	std::string Taliven2Base::describe_too_many_levels( int first_column, std::size_t levels, ValueMapping const& value_mapping ) const {
		// The covariate is found by its mapping: this is the error path only.
		std::string name ;
		for( int const covariate: run.chosen_covariates ) {
			std::size_t const c = std::size_t( covariate ) ;
			if( covariate >= 1 && c <= value_mapping_indices.size() && c <= run.covariate_names.size()
				&& value_mapping_indices[ c - 1 ] < value_mappings.size()
				&& value_mappings[ value_mapping_indices[ c - 1 ] ].get() == &value_mapping
			) {
				name = run.covariate_names[ c - 1 ] ;
				break ;
			}
		}
		// A discrete covariate of L levels takes L - 1 columns from
		// first_column on, and two more stay free for the genetic effects.
		long long const most_levels = std::max< long long >( 0, number_of_xmat_columns - 2 - first_column ) ;
		std::string const subject = name.empty()
			? std::string( "A discrete covariate" )
			: "The discrete covariate \"" + name + "\"" ;
		return subject + " has " + std::to_string( levels ) + " levels, which take " + std::to_string( levels - 1 )
			+ ( levels == 2 ? " column" : " columns" ) + " of the design matrix; the design matrix has at most " + std::to_string( number_of_xmat_columns )
			+ " columns (the intercept, each covariate's columns and those of the genetic effect), which leaves room for at most "
			+ std::to_string( most_levels ) + " levels here. Merge rare levels into fewer, or choose the covariates with -cov_names without it" ;
	}

	std::size_t Taliven2Base::populate_xmat_covariate_columns(
		std::size_t row,
		int first_column,
		double covariate_value,
		std::string const& covariate_type,
		ValueMapping const& value_mapping
	) {
		RUZ_CHECK( row >= 1 && row <= std::size_t( Xmat.Nrows() ) ) ;
		RUZ_CHECK( first_column >= 1 ) ;
		double* const xrow = Xmat.Store() + ( row - 1 ) * std::size_t( Xmat.Ncols() ) ;
		if( covariate_type == "D" ) {
			std::size_t const levels = value_mapping.get_number_of_distinct_mapped_values() ;
			if( std::size_t( first_column ) + 1 + levels >= std::size_t( number_of_xmat_columns ) ) {
				throw ridar::LimitExceededError(
					"Taliven2Base::populate_xmat_covariate_columns()",
					"an internal limit on number of matrix columns was exceeded.",
					"This could be due to a discrete covariate with too many levels, or too many covariates. "
						+ describe_too_many_levels( first_column, levels, value_mapping )
				) ;
			}
			// A column without levels has only missing values, which never
			// reach a design.
			RUZ_CHECK( levels > 0 ) ;
			if( parameters::is_missing( covariate_value ) ) {
				return levels - 1 ;
			}
			RUZ_CHECK( covariate_value >= 1 && covariate_value <= double( levels ) && covariate_value == std::floor( covariate_value ) ) ;
			RUZ_CHECK( std::size_t( first_column ) + levels - 2 <= std::size_t( Xmat.Ncols() ) ) ;
			double* const indicators = xrow + ( first_column - 1 ) ;
			std::fill( indicators, indicators + ( levels - 1 ), 0.0 ) ;
			std::size_t const level = static_cast< std::size_t >( covariate_value ) ;
			if( level < levels ) {
				indicators[ level - 1 ] = 1.0 ;
			}
			return levels - 1 ;
		}
		RUZ_CHECK( covariate_type == "C" ) ;
		if( first_column >= number_of_xmat_columns ) {
			throw ridar::LimitExceededError(
				"Taliven2Base::populate_xmat_covariate_columns()",
				"an internal limit on the number of matrix columns was exceeded.",
				"This could be due to a discrete covariate with too many levels, or too many covariates."
			) ;
		}
		RUZ_CHECK( first_column <= Xmat.Ncols() ) ;
		xrow[ first_column - 1 ] = covariate_value ;
		return 1 ;
	}

	double Taliven2Base::set_genetic_effect_matrix(
		Matrix const* probabilities,
		Matrix* design,
		int model,
		double* mean1,
		double* mean2,
		bool scale_free
	) {
		RUZ_CHECK( model >= eAdditive && model <= eHeterozygote ) ;
		int const n = number_of_samples ;
		int const genetic_columns = ( model == eGeneral ) ? 2 : 1 ;
		RUZ_CHECK( n >= 0 && n <= probabilities->Nrows() && n <= design->Nrows() ) ;
		RUZ_CHECK( probabilities->Ncols() == 3 && design->Ncols() >= genetic_columns + 1 ) ;
		bool const debug = params.debugxq ;
		*mean1 = 0.0 ;
		*mean2 = 0.0 ;

		int const p_stride = probabilities->Ncols() ;
		int const g_stride = design->Ncols() ;
		double const* const p = probabilities->Store() ;
		double* g = design->Store() ;
		double sum1 = 0.0 ;
		double sum2 = 0.0 ;
		bool const threshold = params.method == threshold_method ;
		if( debug ) {
			output_tee() << ( threshold ? " set_genetic_effect_matrix threshold" : " set_genetic_effect_matrix not threshold" ) << "\n" ;
		}
		typedef void ( *Coding )( double const*, int, double*, int, int, double*, double* ) ;
		// By row: the expected coding, the same of each sample's probabilities
		// divided by their sum, the most probable genotype's (which no scale
		// changes).
		static Coding const codings[3][5] = {
			{ &code_genotypes< false, false, eAdditive >, &code_genotypes< false, false, eDominant >, &code_genotypes< false, false, eRecessive >,
				&code_genotypes< false, false, eGeneral >, &code_genotypes< false, false, eHeterozygote > },
			{ &code_genotypes< false, true, eAdditive >, &code_genotypes< false, true, eDominant >, &code_genotypes< false, true, eRecessive >,
				&code_genotypes< false, true, eGeneral >, &code_genotypes< false, true, eHeterozygote > },
			{ &code_genotypes< true, false, eAdditive >, &code_genotypes< true, false, eDominant >, &code_genotypes< true, false, eRecessive >,
				&code_genotypes< true, false, eGeneral >, &code_genotypes< true, false, eHeterozygote > }
		} ;
		int const coding = threshold ? 2 : scale_free ? 1 : 0 ;
		codings[ coding ][ model - 1 ]( p, p_stride, g, g_stride, n, &sum1, &sum2 ) ;
		*mean1 = sum1 ;
		*mean2 = sum2 ;
		// Without samples there are no means (a plain NaN; 0.0 / 0 would
		// print as "-nan").
		*mean1 = ( n > 0 ) ? *mean1 / n : missing_value ;
		*mean2 = ( n > 0 ) ? *mean2 / n : missing_value ;
		if( debug ) {
			output_tee() << *mean1 << " " << *mean2 << "\n" ;
		}

		// Centred, with the cross products of the genetic and intercept
		// columns summed on the way.
		double cross[3][3] = { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } } ;
		g = design->Store() ;
		double const centre1 = *mean1 ;
		double const centre2 = *mean2 ;
		if( model == eGeneral ) {
			for( int i = 0; i < n; ++i, g += g_stride ) {
				double const a = ( g[0] -= centre1 ) ;
				double const b = ( g[1] -= centre2 ) ;
				cross[0][0] += a * a ;
				cross[0][1] += a * b ;
				cross[0][2] += a ;
				cross[1][1] += b * b ;
				cross[1][2] += b ;
			}
		} else {
			for( int i = 0; i < n; ++i, g += g_stride ) {
				double const a = ( g[0] -= centre1 ) ;
				cross[0][0] += a * a ;
				cross[0][1] += a ;
			}
		}
		int const columns = genetic_columns + 1 ;
		cross[ columns - 1 ][ columns - 1 ] = n ;
		double cross_products[9] ;
		for( int a = 0; a < columns; ++a ) {
			for( int b = a; b < columns; ++b ) {
				cross_products[ a * columns + b ] = cross_products[ b * columns + a ] = cross[a][b] ;
			}
		}

		if( debug ) {
			output_tee() << " checking design matrix singular values" << "\n" << n << "\n" ;
		}
		// Most designs are far from the limit, which their cross products
		// show at once; the singular values are computed only for the others
		// (and for the trace).
		double work[18] ;
		if( !debug && regression::singular_values_clear_of( cross_products, columns, n, params.singular_value_limit, work ) ) {
			return 1.0 ;
		}
		double const check = regression::smallest_singular_value( design->Store(), std::size_t( g_stride ), 1, n, columns ) ;
		if( debug ) {
			output_tee() << " check = " << check << "\n" ;
		}
		if( check < params.singular_value_limit ) {
			throw ridar::ModelFitError(
				"Taliven2Base::Taliven2Base::set_genetic_effect_matrix()",
				"Smallest singular value of design matrix is " + ruzerev::string_utils::to_string( check )
				+ " which is below the internal limit of " + ruzerev::string_utils::to_string( params.singular_value_limit )
				+ ".  Estimated allele frequency at SNP is " + ruzerev::string_utils::to_string( *mean1 / 2.0 ) + "."
			) ;
		}
		return 1.0 ;
	}

	void Taliven2Base::clear_frequentist_result_fields(
		ClassicResults& results,
		std::size_t model_index,
		std::vector< double > const& betas,
		std::vector< double > const& ses
	) const {
		RUZ_CHECK( model_index < results.frequentist_pvalues.size() ) ;
		RUZ_CHECK( model_index < results.frequentist_info.size() ) ;
		RUZ_CHECK( model_index < results.frequentist_betas.size() && model_index < results.frequentist_ses.size() ) ;
		results.frequentist_pvalues[ model_index ] = missing_value ;
		results.frequentist_betas[ model_index ].assign( betas.size(), missing_value ) ;
		results.frequentist_ses[ model_index ].assign( ses.size(), missing_value ) ;
		results.frequentist_info[ model_index ] = missing_value ;
	}

	void Taliven2Base::clear_bayesian_result_fields(
		ClassicResults& results,
		std::size_t model_index,
		std::vector< double > const& betas,
		std::vector< double > const& ses
	) const {
		RUZ_CHECK( model_index < results.bayesian_log10_bfs.size() ) ;
		RUZ_CHECK( model_index < results.bayesian_betas.size() && model_index < results.bayesian_ses.size() ) ;
		results.bayesian_log10_bfs[ model_index ] = missing_value ;
		results.bayesian_betas[ model_index ].assign( betas.size(), missing_value ) ;
		results.bayesian_ses[ model_index ].assign( ses.size(), missing_value ) ;
	}

	void Taliven2Base::check_cohort_fields( PerSnpData const& snp ) const {
		std::size_t const cohorts = cohort_sample_counts.size() ;
		RUZ_CHECK( snp.genotype_probabilities.size() == cohorts ) ;
		ClassicResults const& results = variant_results ;
		RUZ_CHECK( results.case_genotype_counts.size() == cohorts && results.control_genotype_counts.size() == cohorts ) ;
		RUZ_CHECK( results.cohort_design_counts.size() == cohorts && results.cohort_total_counts.size() == cohorts ) ;
		RUZ_CHECK( results.cohort_case_counts.size() == cohorts && results.cohort_control_counts.size() == cohorts ) ;
		RUZ_CHECK( results.case_missing_mass.size() == cohorts && results.control_missing_mass.size() == cohorts ) ;
		RUZ_CHECK( phenotype_values.size() == cohorts && covariate_values.size() == cohorts ) ;
	}

	Taliven2Base::CohortInputs Taliven2Base::cohort_inputs( PerSnpData const& snp, std::size_t cohort, int first_row ) const {
		CohortInputs const result = {
			snp.genotype_probabilities[ cohort ], phenotype_values[ cohort ], covariate_values[ cohort ], snp.genotype_probabilities[ cohort ].rows()
		} ;
		RUZ_CHECK( result.genotypes.cols() == 3 && result.samples == cohort_sample_counts[ cohort ] ) ;
		RUZ_CHECK( result.phenotypes.size() == std::size_t( result.samples ) && result.covariates.size() == std::size_t( result.samples ) ) ;
		RUZ_CHECK( first_row + result.samples <= probs.Nrows() ) ;
		return result ;
	}

	void Taliven2Base::trace_design_covariates() const {
		ruvuzezezo::OstreamTee& out = output_tee() ;
		out << " create_matrices " ;
		for( int covariate: run.chosen_covariates ) {
			out << covariate << " " ;
		}
	}

	void Taliven2Base::finish_design( int n, int k ) {
		finish_design( n, k, xmat_design() ) ;
	}

	Taliven2Base::DesignView Taliven2Base::xmat_design() {
		DesignView const view = { Xmat.Store(), std::size_t( Xmat.Ncols() ), 1, false } ;
		return view ;
	}

	void Taliven2Base::finish_design( int n, int k, DesignView design ) {
		number_of_genetic_columns = 1 ;
		number_of_samples = n ;
		number_of_design_columns = ( n == 0 ) ? 0 : k ;
		if( params.debugxq ) {
			output_tee() << " covariates matrix : " << n << " rows, " << number_of_design_columns << " columns" << "\n" ;
		}
		remove_collinear_covariate_columns( design ) ;
	}

	void Taliven2Base::remove_collinear_covariate_columns() {
		remove_collinear_covariate_columns( xmat_design() ) ;
	}

	void Taliven2Base::remove_collinear_covariate_columns( DesignView design ) {
		m_kept_columns.clear() ;
		if( number_of_samples <= collinearity_check_sample_limit ) {
			return ;
		}
		bool const debug = params.debugxq ;
		std::size_t const n = std::size_t( number_of_samples ) ;
		std::size_t const k = std::size_t( number_of_design_columns ) ;
		std::size_t const row_stride = design.row_stride ;
		std::size_t const column_stride = design.column_stride ;
		if( k == 1 ) {
			// The intercept alone: C'C is n, and n is more than 10.
			if( debug ) {
				output_tee() << " determinant of XTX = " << double( n ) << "\n" ;
			}
			return ;
		}

		// C'C of the design C = rows 1 .. n, columns 1 .. k; the cross
		// products of any choice of columns are its principal submatrices.
		RUZ_CHECK( k >= 1 && k <= std::size_t( number_of_xmat_columns ) ) ;
		std::vector< double >& crossproducts = m_crossproducts ;
		double const* const data = design.data ;
		if( design.intercept_first && design.row_stride == 1 && k >= 2 && k <= 5 ) {
			switch( k ) {
				case 2: intercept_first_cross_products< 1 >( data, column_stride, n, crossproducts.data() ) ; break ;
				case 3: intercept_first_cross_products< 2 >( data, column_stride, n, crossproducts.data() ) ; break ;
				case 4: intercept_first_cross_products< 3 >( data, column_stride, n, crossproducts.data() ) ; break ;
				default: intercept_first_cross_products< 4 >( data, column_stride, n, crossproducts.data() ) ; break ;
			}
		} else switch( k ) {
			case 2: upper_row_cross_products< 2 >( data, row_stride, column_stride, n, k, crossproducts.data() ) ; break ;
			case 3: upper_row_cross_products< 3 >( data, row_stride, column_stride, n, k, crossproducts.data() ) ; break ;
			case 4: upper_row_cross_products< 4 >( data, row_stride, column_stride, n, k, crossproducts.data() ) ; break ;
			case 5: upper_row_cross_products< 5 >( data, row_stride, column_stride, n, k, crossproducts.data() ) ; break ;
			default: upper_row_cross_products< 0 >( data, row_stride, column_stride, n, k, crossproducts.data() ) ; break ;
		}
		for( std::size_t a = 0; a < k; ++a ) {
			for( std::size_t b = 0; b < a; ++b ) {
				crossproducts[ a * k + b ] = crossproducts[ b * k + a ] ;
			}
		}
		std::vector< double >& work = m_determinant_work ;
		std::vector< std::size_t >& chosen = m_kept_columns ;
		if( debug ) {
			chosen.clear() ;
			for( std::size_t a = 0; a < k; ++a ) {
				chosen.push_back( a ) ;
			}
			output_tee() << " determinant of XTX = " << determinant_of_principal_submatrix( crossproducts, k, chosen, work ) << "\n" ;
		}

		// The columns kept are those every method keeps over these samples.
		bool const dropped = design_columns::choose(
			crossproducts.data(), k, work.data(), &chosen,
			[this, debug]( std::size_t column, bool ok, double ) {
				if( debug ) {
					output_tee() << " column " << ( column + 1 ) << ( ok ? " is ok" : " is not good" ) << "\n" ;
				}
			}
		) ;
		if( !dropped ) {
			return ;
		}
		std::size_t const kept = chosen.size() ;
		// Chosen columns are in increasing order, so moving them left in place
		// never overwrites one still to be moved.
		double* xrow = design.data ;
		for( std::size_t i = 0; i < n; ++i, xrow += row_stride ) {
			for( std::size_t j = 0; j < kept; ++j ) {
				xrow[ j * column_stride ] = xrow[ chosen[j] * column_stride ] ;
			}
		}
		if( debug ) {
			ruvuzezezo::OstreamTee& out = output_tee() ;
			out << " new dim : " << n << " " << kept << "\n" ;
			out << " old dim : " << n << " " << k << "\n" ;
			out << " new determinant of XTX = " << determinant_of_principal_submatrix( crossproducts, k, chosen, work ) << "\n" ;
			out << " new design matrix has " << kept << " columns" << "\n" ;
		}
		number_of_design_columns = static_cast< int >( kept ) ;
	}

	std::string Taliven2Base::get_risk_model_name( int model ) const {
		return run.get_risk_model_name( model ) ;
	}
}
