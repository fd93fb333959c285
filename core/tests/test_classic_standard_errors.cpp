// The standard errors of the logistic fits of known genotypes (-method
// expected), frequentist and Bayesian, on uncertain genotypes written by
// plink2, with and without covariates: they must be those of the estimates
// reported, which the fits reach to the stopping rule's precision (the
// deviance or log posterior changing by 0.001 or less). The reference values
// (standard_errors/reference.tsv, made by make_reference.py beside it) are
// statsmodels' converged fits and the posterior mode with the inverse of the
// log posterior's curvature there.

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "classic_test_support.hpp"
#include "TextFiles.hpp"

using namespace classic_testing ;

namespace {
	struct Row {
		int variant ;
		std::string fit ;
		std::string covariates ;
		int model ;
		std::vector< double > betas ;
		std::vector< double > ses ;
	} ;

	std::vector< Row > read_reference() {
		std::vector< Row > result ;
		for( std::string const& line: testing_support::data_lines( test_data( "standard_errors/reference.tsv" ) ) ) {
			std::istringstream fields( line ) ;
			Row row ;
			fields >> row.variant >> row.fit >> row.covariates >> row.model ;
			for( double beta, se; fields >> beta >> se; ) {
				row.betas.push_back( beta ) ;
				row.ses.push_back( se ) ;
			}
			result.push_back( row ) ;
		}
		return result ;
	}
}

TEST( LogisticFitStandardErrors, AreThoseOfTheEstimatesReported ) {
	ReferenceGenotypes const data( "standard_errors" ) ;
	std::vector< Row > const reference = read_reference() ;
	ASSERT_EQ( data.variants.size(), 8u ) ;
	ASSERT_EQ( reference.size(), 64u ) ;
	std::map< std::string, double > largest ;
	for( Row const& row: reference ) {
		SCOPED_TRACE( "variant " + std::to_string( row.variant ) + ", " + row.fit + ", " + row.covariates + ", model " + std::to_string( row.model ) ) ;
		bool const bayesian = row.fit == "bayesian" ;
		std::vector< std::string > arguments = {
			"-pheno", "cc", "-method", "expected", bayesian ? "-bayesian" : "-frequentist", std::to_string( row.model ), "-use_raw_covariates"
		} ;
		if( row.covariates == "c1_c2_c3" ) {
			arguments.insert( arguments.end(), { "-cov_names", "c1", "c2", "c3" } ) ;
		}
		ClassicRun run ;
		run.set_up( { data.samples }, arguments ) ;
		Probe test( run.context->run_data() ) ;
		core::PerSnpData snp = run.record( { data.variants.at( row.variant - 1 ) } ) ;
		test.create_matrices( snp, run.phenotype_index() ) ;
		if( bayesian ) {
			test.binary_bayes_1( row.model ) ;
		} else {
			test.binary_1( row.model ) ;
		}
		ASSERT_EQ( test.betas.size(), row.betas.size() ) ;
		ASSERT_EQ( test.ses.size(), row.ses.size() ) ;
		for( std::size_t j = 0; j < row.betas.size(); ++j ) {
			// Estimates within 1e-5 of their size or of their standard error;
			// standard errors to 2e-5 of their size (those of the step before
			// the last were up to 2.3e-4 away).
			EXPECT_NEAR( test.betas[j], row.betas[j], 1e-5 * std::max( std::fabs( row.betas[j] ), row.ses[j] ) ) << "beta " << j + 1 ;
			EXPECT_LT( relative_difference( test.ses[j], row.ses[j] ), 2e-5 ) << "se " << j + 1 << ": " << test.ses[j] << " vs " << row.ses[j] ;
			std::string const kind = row.fit + ( row.covariates == "none" ? "" : " with covariates" ) ;
			largest[ kind + " se" ] = std::max( largest[ kind + " se" ], relative_difference( test.ses[j], row.ses[j] ) ) ;
		}
	}
	for( auto const& entry: largest ) {
		std::cout << "largest relative difference, " << entry.first << ": " << entry.second << "\n" ;
	}
}
