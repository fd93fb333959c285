#ifndef TALIVEN_TESTS_E2E_FREQUENTIST_CASES_HPP
#define TALIVEN_TESTS_E2E_FREQUENTIST_CASES_HPP

// What the whole runs of the frequentist tests share: the analyses they
// repeat (phenotype, covariates, method), the genotypes of the reference
// fits, and a strict reading of the results they write.

#include <cstddef>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "TextFiles.hpp"

namespace e2e {
	// The number a whole field holds; a field with anything after the number
	// fails the test.
	inline double number( std::string const& text ) {
		std::size_t used = 0 ;
		double const value = std::stod( text, &used ) ;
		EXPECT_EQ( used, text.size() ) << text ;
		return value ;
	}

	// A comma-separated results file without its "#" comments: the header,
	// then the rows by column name. A row with more or fewer fields than the
	// header fails the test.
	inline testing_support::CsvTable read_results_rows( std::string const& path ) {
		testing_support::CsvTable table ;
		for( std::string const& line: testing_support::result_rows( testing_support::read_file( path ) ) ) {
			std::vector< std::string > const fields = testing_support::split_quoted( line ) ;
			if( table.columns.empty() ) {
				table.columns = fields ;
				continue ;
			}
			EXPECT_EQ( fields.size(), table.columns.size() ) << line ;
			std::map< std::string, std::string > row ;
			for( std::size_t i = 0; i < table.columns.size() && i < fields.size(); ++i ) {
				row[ table.columns[i] ] = fields[i] ;
			}
			table.rows.push_back( row ) ;
		}
		return table ;
	}

	// The data of the reference fits of known genotypes.
	std::string const fixed_genotype_data = TALIVEN_SOURCE_DIR "/core/tests/data/fixed_genotype_fits/" ;

	// Its genotype lines as GEN variants: SNP1 rs1 at 1001, SNP2 rs2 at 1002 ..
	inline void write_reference_variants( std::ostream& out ) {
		std::ifstream in( fixed_genotype_data + "genotypes.txt" ) ;
		int variant = 0 ;
		for( std::string line; std::getline( in, line ); ) {
			++variant ;
			out << "SNP" << variant << " rs" << variant << " " << 1000 + variant << " A G " << line << "\n" ;
		}
	}

	// A reference fit: the p-value and the (beta, se) pairs.
	struct Expected {
		double pvalue ;
		std::vector< double > betas ;
		std::vector< double > ses ;
	} ;

	// The fits of a reference table by "variant phenotype covariates method
	// model": each line holds those five fields, then one more (the outcome,
	// which must be `outcome` when that is given, or the statistic), the
	// p-value and the (beta, se) pairs.
	inline std::map< std::string, Expected > read_reference_fits( std::string const& path, std::string const& outcome = "" ) {
		std::map< std::string, Expected > result ;
		for( std::string const& line: testing_support::data_lines( path ) ) {
			std::istringstream fields( line ) ;
			std::string variant, phenotype, covariates, method, model, sixth ;
			fields >> variant >> phenotype >> covariates >> method >> model >> sixth ;
			if( !outcome.empty() ) {
				EXPECT_EQ( sixth, outcome ) << line ;
			}
			Expected expected ;
			fields >> expected.pvalue ;
			for( double beta, se; fields >> beta >> se; ) {
				expected.betas.push_back( beta ) ;
				expected.ses.push_back( se ) ;
			}
			result[ variant + " " + phenotype + " " + covariates + " " + method + " " + model ] = expected ;
		}
		return result ;
	}

	struct FrequentistCase {
		std::string phenotype ;
		std::string covariates ;
		std::string method ;
	} ;

	inline void PrintTo( FrequentistCase const& c, std::ostream* out ) {
		*out << c.phenotype << ", " << c.covariates << ", " << c.method ;
	}

	inline std::string case_name( testing::TestParamInfo< FrequentistCase > const& info ) {
		return info.param.phenotype + "_" + info.param.covariates + "_" + info.param.method ;
	}
}

#endif
