#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>
#include <Eigen/Core>
#include "ruzerev/check.hpp"
#include "classic/SinglePhenotypeTest.hpp"

namespace core {
	namespace {
		int const threshold_method = 1 ;
	}

	SinglePhenotypeTest::SinglePhenotypeTest( core::context& context ):
		Taliven2Base( context )
	{}

	std::string SinglePhenotypeTest::get_summary( std::string const& prefix ) const {
		return prefix + "SinglePhenotypeTest\n" ;
	}

	void SinglePhenotypeTest::create_matrices( PerSnpData& snp, int pheno_num ) {
		std::size_t const cohorts = cohort_sample_counts.size() ;
		RUZ_CHECK( pheno_num >= -1 && ( pheno_num == -1 || std::size_t( pheno_num ) < phenotype_types.size() ) ) ;
		RUZ_CHECK( snp.genotype_probabilities.size() == cohorts ) ;
		RUZ_CHECK( snp.case_genotype_counts.size() == cohorts && snp.control_genotype_counts.size() == cohorts ) ;
		RUZ_CHECK( snp.cohort_design_counts.size() == cohorts && snp.cohort_total_counts.size() == cohorts ) ;
		RUZ_CHECK( snp.cohort_case_counts.size() == cohorts && snp.cohort_control_counts.size() == cohorts ) ;
		RUZ_CHECK( phenotype_values.size() == cohorts && covariate_values.size() == cohorts ) ;

		bool const binary = pheno_num != -1 && phenotype_types[ pheno_num ] == "B" ;
		bool const threshold = params.method == threshold_method ;
		double const total_probability_limit = params.total_prob_limit ;
		double const call_threshold = params.call_thresh ;
		std::vector< int > const& covariates = params.cov_codes ;
		bool const debug = params.debugxq ;
		if( debug ) {
			ruvuzezezo::OstreamTee& out = output_tee() ;
			out << " create_matrices " ;
			for( int covariate: covariates ) {
				out << covariate << " " ;
			}
			for( int covariate: covariates ) {
				out << column_types[ covariate - 1 ] << " " ;
			}
			out << "\n" ;
		}

		int const xmat_stride = Xmat.Ncols() ;
		int const ymat_stride = Ymat.Ncols() ;
		int n = 0 ;
		int k = 0 ;
		for( std::size_t cohort = 0; cohort < cohorts; ++cohort ) {
			PerSnpData::GenotypeMatrix const& genotypes = snp.genotype_probabilities[ cohort ] ;
			std::vector< std::vector< double > > const& phenotypes = phenotype_values[ cohort ] ;
			std::vector< std::vector< double > > const& cohort_covariates = covariate_values[ cohort ] ;
			RUZ_CHECK( genotypes.cols() == 3 && genotypes.rows() == cohort_sample_counts[ cohort ] ) ;
			RUZ_CHECK( phenotypes.size() == std::size_t( genotypes.rows() ) && cohort_covariates.size() == std::size_t( genotypes.rows() ) ) ;

			double case_sums[3] = { 0, 0, 0 } ;
			double control_sums[3] = { 0, 0, 0 } ;
			double design_tally = 0, case_tally = 0, control_tally = 0, complete_tally = 0 ;
			for( Eigen::Index sample = 0; sample < genotypes.rows(); ++sample ) {
				double const y = ( pheno_num == -1 ) ? 0.0 : phenotypes[ sample ][ pheno_num ] ;
				if( parameters::is_missing( y ) ) {
					continue ;
				}

				double const p[3] = { genotypes( sample, 0 ), genotypes( sample, 1 ), genotypes( sample, 2 ) } ;
				double const sum = 0.0 + p[0] + p[1] + p[2] ;
				int call = -1 ;
				bool genotype_missing ;
				if( threshold ) {
					// The lowest genotype wins a tie for the largest probability.
					call = 0 ;
					if( p[1] > p[call] ) {
						call = 1 ;
					}
					if( p[2] > p[call] ) {
						call = 2 ;
					}
					genotype_missing = !( p[ call ] >= call_threshold ) ;
				} else {
					genotype_missing = !( sum >= total_probability_limit ) ;
				}
				// Probabilities that are not all finite numbers are no usable
				// genotype under any method.
				genotype_missing = genotype_missing || !std::isfinite( sum ) ;

				std::vector< double > const& sample_covariates = cohort_covariates[ sample ] ;
				bool covariate_missing = false ;
				for( int covariate: covariates ) {
					RUZ_CHECK( covariate >= 1 && std::size_t( covariate ) < sample_covariates.size() ) ;
					covariate_missing = covariate_missing || parameters::is_missing( sample_covariates[ covariate ] ) ;
				}
				if( covariate_missing ) {
					continue ;
				}

				++complete_tally ;
				if( binary ) {
					if( y == 0.0 ) {
						++control_tally ;
					} else {
						++case_tally ;
					}
				}
				if( genotype_missing ) {
					continue ;
				}

				int const r = n + 1 ;
				int column = 2 ;
				for( int covariate: covariates ) {
					column += static_cast< int >( populate_xmat_covariate_columns(
						r,
						column,
						sample_covariates[ covariate ],
						column_types[ covariate - 1 ],
						*value_mappings[ value_mapping_indices[ covariate - 1 ] ]
					) ) ;
				}
				k = std::max( k, column - 1 ) ;
				++design_tally ;
				double* const probability_row = probs.Store() + std::size_t( n ) * 3 ;
				std::copy( p, p + 3, probability_row ) ;
				double* const sums = ( binary && y == 1.0 ) ? case_sums : control_sums ;
				if( threshold ) {
					sums[ call ] += 1.0 ;
				} else {
					sums[0] += p[0] ;
					sums[1] += p[1] ;
					sums[2] += p[2] ;
				}
				Xmat.Store()[ std::size_t( n ) * xmat_stride ] = 1.0 ;
				Ymat.Store()[ std::size_t( n ) * ymat_stride ] = y ;
				n = r ;
			}

			snp.case_genotype_counts[ cohort ].assign( case_sums, case_sums + 3 ) ;
			snp.control_genotype_counts[ cohort ].assign( control_sums, control_sums + 3 ) ;
			snp.cohort_design_counts[ cohort ] = design_tally ;
			snp.cohort_case_counts[ cohort ] = case_tally ;
			snp.cohort_control_counts[ cohort ] = control_tally ;
			snp.cohort_total_counts[ cohort ] = complete_tally ;
		}

		number_of_genetic_columns = 1 ;
		number_of_samples = n ;
		number_of_design_columns = ( n == 0 ) ? 0 : k ;
		if( debug ) {
			output_tee() << " covariates matrix : " << n << " rows, " << number_of_design_columns << " columns" << "\n" ;
		}
		remove_collinear_covariate_columns() ;
	}

	void SinglePhenotypeTest::setgen3( Matrix* design_row, double genotype, int model, double mean1, double mean2 ) const {
		RUZ_CHECK( design_row->Nrows() >= 1 ) ;
		int const P = design_row->Ncols() ;
		double* const row = design_row->Store() ;
		switch( model ) {
			case eAdditive:
				RUZ_CHECK( P >= 1 ) ;
				row[ P - 1 ] = genotype - mean1 ;
				break ;
			case eDominant:
				RUZ_CHECK( P >= 1 ) ;
				row[ P - 1 ] = ( genotype > 0 ? 1.0 : 0.0 ) - mean1 ;
				break ;
			case eRecessive:
				RUZ_CHECK( P >= 1 ) ;
				row[ P - 1 ] = ( genotype > 1 ? 1.0 : 0.0 ) - mean1 ;
				break ;
			case eGeneral:
				RUZ_CHECK( P >= 2 ) ;
				row[ P - 2 ] = genotype - mean1 ;
				row[ P - 1 ] = ( genotype == 1 ? 1.0 : 0.0 ) - mean2 ;
				break ;
			case eHeterozygote:
				RUZ_CHECK( P >= 1 ) ;
				row[ P - 1 ] = ( genotype == 1 ? 1.0 : 0.0 ) - mean1 ;
				break ;
			default:
				break ;
		}
	}
}
