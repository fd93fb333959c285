// Whole runs of the built taliven on small data sets that the tests write
// themselves, one per genotype format: the results file (compared whole,
// time stamps masked) or the results database, the exit status and what the
// run prints about the sample file. Each run works in a fresh directory and
// names its files relative to it, so the expected outputs hold no paths.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "BgenWriter.hpp"
#include "ParamNames.hpp"
#include "ResultsDatabase.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "e2e_data.hpp"
#include "ScreenTexts.hpp"

using namespace testing_support ;

namespace {
	// ---------------------------------------------------------------------
	// The data set: four samples and three variants, written in every format.

	struct Variant {
		VariantId id ;
		// Most likely genotype of each sample (0 AA, 1 AB, 2 BB; -1 missing).
		std::vector< int > calls ;
	} ;

	std::vector< Variant > const variants = {
		{ { "SNP1", "rs1", "01", 1000, { "A", "G" } }, { 0, 1, 2, 1 } },
		{ { "SNP2", "rs2", "01", 2000, { "C", "T" } }, { 2, 2, -1, 0 } },
		{ { "SNP3", "rs3", "02", 3000, { "A", "C" } }, { 1, 0, 0, 0 } },
	} ;
	std::size_t const number_of_samples = 4 ;

	std::string gen_line( Variant const& v ) {
		return testing_support::gen_line( v.id, call_probabilities( v.calls ) ) ;
	}

	std::vector< VariantId > identities() {
		std::vector< VariantId > result ;
		for( Variant const& v: variants ) {
			result.push_back( v.id ) ;
		}
		return result ;
	}

	std::vector< std::vector< int > > all_calls() {
		std::vector< std::vector< int > > result ;
		for( Variant const& v: variants ) {
			result.push_back( v.calls ) ;
		}
		return result ;
	}

	// A BGEN file with a sample identifier block. Layout 1 (v1.1) stores
	// three 16-bit probabilities per sample scaled by 32768; layout 2 (v1.2)
	// stores, per sample, P(AA) and P(AB) in 8 bits scaled by 255 after the
	// ploidy header.
	// The header declares `declared` variants (by default as many as it holds).
	std::string bgen_file( uint32_t layout, BgenCompression compression, int64_t declared = -1 ) {
		BgenFile file ;
		file.layout = layout ;
		file.compression = compression ;
		file.number_of_samples = uint32_t( number_of_samples ) ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			file.sample_ids.push_back( "s" + std::to_string( i + 1 ) ) ;
		}
		if( declared >= 0 ) {
			file.declared_variants = uint32_t( declared ) ;
		}
		for( Variant const& v: variants ) {
			if( layout == 1 ) {
				std::vector< uint32_t > values ;
				for( int call: v.calls ) {
					for( int g = 0; g < 3; ++g ) {
						values.push_back( call == g ? 32768 : 0 ) ;
					}
				}
				file.add_variant( v.id, bgen_v11_payload( values ) ) ;
			} else {
				std::vector< std::array< uint32_t, 2 > > values ;
				std::vector< bool > missing ;
				for( int call: v.calls ) {
					values.push_back( { call == 0 ? 255u : 0u, call == 1 ? 255u : 0u } ) ;
					missing.push_back( call < 0 ) ;
				}
				file.add_variant( v.id, bgen_v12_diploid_payload( values, missing ) ) ;
			}
		}
		return file.contents() ;
	}

	// A PLINK binary fileset; returns the .bed file's name.
	std::string write_plink( TempDir const& dir, std::string const& stem ) {
		PlinkFileset const fileset = plink_fileset( identities(), all_calls() ) ;
		dir.write( stem + ".bim", fileset.bim ) ;
		dir.write( stem + ".fam", fileset.fam ) ;
		dir.write( stem + ".bed", fileset.bed ) ;
		return stem + ".bed" ;
	}

	std::string dosage_file() {
		return testing_support::dosage_file( { "s1", "s2", "s3", "s4" }, identities(), all_calls() ) ;
	}

	// One genotype format: how to write it into a directory (returning the
	// name to give -data), and how its variants appear in the results.
	struct Format {
		std::string name ;
		std::string ( *write )( TempDir const& ) ;
		std::vector< std::string > rows ; // "alternate_ids,rsid,chromosome,position,alleleA,alleleB"
	} ;

	std::vector< std::string > const gen_rows = {
		"SNP1,rs1,NA,1000,A,G", "SNP2,rs2,NA,2000,C,T", "SNP3,rs3,NA,3000,A,C"
	} ;
	std::vector< std::string > const chromosome_rows = {
		"SNP1,rs1,01,1000,A,G", "SNP2,rs2,01,2000,C,T", "SNP3,rs3,02,3000,A,C"
	} ;

	std::vector< Format > const formats = {
		{ "GEN", []( TempDir const& dir ) {
			std::string text ;
			for( Variant const& v: variants ) {
				text += gen_line( v ) ;
			}
			dir.write( "g.gen", text ) ;
			return std::string( "g.gen" ) ;
		}, gen_rows },
		{ "gzipped GEN", []( TempDir const& dir ) {
			std::string text ;
			for( Variant const& v: variants ) {
				text += gen_line( v ) ;
			}
			dir.write( "g.gen.gz", text, true ) ;
			return std::string( "g.gen.gz" ) ;
		}, gen_rows },
		{ "GEN, one file per chromosome", []( TempDir const& dir ) {
			std::string chromosome_1, chromosome_2 ;
			for( Variant const& v: variants ) {
				( v.id.chromosome == "01" ? chromosome_1 : chromosome_2 ) += gen_line( v ) ;
			}
			dir.write( "g_01.gen", chromosome_1 ) ;
			dir.write( "g_02.gen", chromosome_2 ) ;
			return std::string( "g_#.gen" ) ;
		}, chromosome_rows },
		{ "BGEN v1.1, uncompressed", []( TempDir const& dir ) {
			dir.write( "b.bgen", bgen_file( 1, eBgenUncompressed ) ) ;
			return std::string( "b.bgen" ) ;
		}, chromosome_rows },
		{ "BGEN v1.1, zlib", []( TempDir const& dir ) {
			dir.write( "b.bgen", bgen_file( 1, eBgenZlib ) ) ;
			return std::string( "b.bgen" ) ;
		}, chromosome_rows },
		{ "BGEN v1.2, zlib", []( TempDir const& dir ) {
			dir.write( "b.bgen", bgen_file( 2, eBgenZlib ) ) ;
			return std::string( "b.bgen" ) ;
		}, chromosome_rows },
		{ "BGEN v1.2, zstd", []( TempDir const& dir ) {
			dir.write( "b.bgen", bgen_file( 2, eBgenZstd ) ) ;
			return std::string( "b.bgen" ) ;
		}, chromosome_rows },
		{ "PLINK binary", []( TempDir const& dir ) {
			return write_plink( dir, "p" ) ;
			// A .bim line holds one identifier, so there are no others.
		}, { "NA,rs1,01,1000,A,G", "NA,rs2,01,2000,C,T", "NA,rs3,02,3000,A,C" } },
		{ "dosage", []( TempDir const& dir ) {
			dir.write( "d.dosage", dosage_file() ) ;
			return std::string( "d.dosage" ) ;
		}, chromosome_rows },
	} ;

	void PrintTo( Format const& format, std::ostream* out ) {
		*out << format.name ;
	}

	// What a run without covariates prints about the sample file.
	std::string const sample_summary =
		"\nReading sample files :\n"
		"Summary of covariates and phenotypes\n"
		" # discrete variables : 1\n"
		"  sex : type = D (Discrete covariate)\n"
		" # continuous variables : 1\n"
		"  age : type = C (Continuous covariate)\n"
		" # phenotypes : 1\n"
		"  status : type = B (Binary phenotype)\n"
		+ testing_support::baseline_model_summary ;

	class FormatRun: public ::testing::TestWithParam< Format > {} ;
}

TEST_P( FormatRun, SummaryStatisticsRunWritesEveryVariantToTheResultsFile ) {
	Format const& format = GetParam() ;
	TempDir dir ;
	std::string const data = format.write( dir ) ;
	dir.write( "s.sample", e2e::four_samples ) ;

	Result const result = run_taliven( dir, { "-data", data, "s.sample", "-summary_stats_only", "-hwe", "-o", "out.csv" } ) ;
	EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
	EXPECT_NE( result.out.find( sample_summary ), std::string::npos ) << result.out ;
	EXPECT_NE( result.out.find( "\nfinito\n" ), std::string::npos ) << result.out ;

	std::string expected =
		"# Analysis: \"TALIVEN " TALIVEN_VERSION " analysis, started <time>\"\n"
		"#  started: <time>\n"
		"# \n"
		"# Analysis properties:\n"
		"#   -data " + data + " s.sample (user-supplied)\n"
		"#   -hwe  (user-supplied)\n"
		"#   -o out.csv (user-supplied)\n"
		"#   -summary_stats_only  (user-supplied)\n"
		"# \n"
		"alternate_ids,rsid,chromosome,position,alleleA,alleleB,index,average_maximum_posterior_call,info,"
		"cohort_1_AA,cohort_1_AB,cohort_1_BB,cohort_1_NULL,all_AA,all_AB,all_BB,all_NULL,all_total,all_maf,"
		"missing_data_proportion,cohort_1_hwe,comment\n" ;
	// The summaries of the calls, worked out by hand: SNP1 AA AB BB AB; SNP2
	// BB BB (missing) AA, whose minor allele is A (2 of 6 alleles), one sample
	// of four missing, and exact Hardy-Weinberg p-value 3/15 (the probability
	// of no heterozygote among three samples carrying two A alleles); SNP3 AB
	// AA AA AA. Certain calls give certainty and information 1.
	std::string const summaries[] = {
		"1,1,1,1,2,1,0,1,2,1,0,4,0.5,0,1,NA",
		"2,1,1,1,0,2,1,1,0,2,1,4,0.333333,0.25,0.2,NA",
		"3,1,1,3,1,0,0,3,1,0,0,4,0.125,0,1,NA"
	} ;
	ASSERT_EQ( format.rows.size(), 3u ) ;
	for( std::size_t i = 0; i < format.rows.size(); ++i ) {
		expected += format.rows[i] + "," + summaries[i] + "\n" ;
	}
	expected += "# Completed successfully at <time>\n" ;
	EXPECT_EQ( mask_times( without_input_identification( read_file( dir.path( "out.csv" ) ) ) ), expected ) ;
}

TEST_P( FormatRun, SummaryStatisticsRunFillsTheResultsDatabase ) {
	Format const& format = GetParam() ;
	TempDir dir ;
	std::string const data = format.write( dir ) ;
	dir.write( "s.sample", e2e::four_samples ) ;

	Result const result = run_taliven( dir, { "-data", data, "s.sample", "-summary_stats_only", "-odb", "r.db" } ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;

	ResultsDatabase const db( dir.path( "r.db" ) ) ;
	EXPECT_EQ( db.rows( "SELECT status FROM AnalysisStatusView" ), std::vector< std::string >{ "success" } ) ;
	EXPECT_EQ( db.rows( "SELECT COUNT(*) FROM AnalysisStatus WHERE completed IS NOT NULL" ), std::vector< std::string >{ "1" } ) ;
	// One row per variant, with the variant's identity.
	std::vector< std::string > expected ;
	for( std::string const& row: format.rows ) {
		expected.push_back( row.substr( row.find( ',' ) + 1 ) ) ;
	}
	EXPECT_EQ(
		db.rows( "SELECT V.rsid, T.chromosome, T.position, V.alleleA, V.alleleB FROM Analysis1 T INNER JOIN Variant V ON V.id = T.variant_id ORDER BY T.position" ),
		expected
	) ;
}

INSTANTIATE_TEST_SUITE_P( CoreFormats, FormatRun, ::testing::ValuesIn( formats ), NameOfCase() ) ;

// Runs into one database share its Variant rows. A variant without a
// chromosome (GEN) is stored with NULL there and is the same variant as one
// on the chromosome named "." (here from a dosage file); a named chromosome
// is a variant of its own. The third run finds every row it needs.
// A -genotype_field that the format does not give stops the run before any
// row is written, naming the file and the fields it gives, not the reader's
// internal function.
TEST_P( FormatRun, AGenotypeFieldTheFormatDoesNotGiveIsRefused ) {
	Format const& format = GetParam() ;
	TempDir dir ;
	std::string const data = format.write( dir ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	Result const result = run_taliven( dir, { "-data", data, "s.sample", "-summary_stats_only", "-genotype_field", "GL", "-o", "out.csv" } ) ;
	if( format.name == "dosage" ) {
		// A dosage file has one field, which its reader gives whatever the name.
		EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
		return ;
	}
	EXPECT_TRUE( e2e::declined_with( result, "!! Error detected in source \"", dir.path( "out.csv" ) ) ) ;
	std::string const stem = data.substr( 0, data.find_first_of( "#." ) ) ;
	EXPECT_NE( result.out.find( stem ), std::string::npos ) << result.out ;
	EXPECT_NE( result.out.find( ": -genotype_field \"GL\" names a field its format does not give (it gives " ), std::string::npos ) << result.out ;
	EXPECT_EQ( result.out.find( "!! Error in function" ), std::string::npos ) << result.out ;
	EXPECT_LE( result_rows( read_file( dir.path( "out.csv" ) ) ).size(), 1u ) ; // the header at most
}

TEST( ResultsDatabase, LaterRunsReuseVariantRowsAndMatchAMissingChromosomeToADot ) {
	TempDir dir ;
	dir.write( "s.sample", e2e::four_samples ) ;
	dir.write( "g.gen", gen_line( variants[0] ) + gen_line( variants[1] ) + gen_line( variants[2] ) ) ;
	std::vector< VariantId > ids = identities() ;
	char const* const dosage_chromosomes[] = { ".", ".", "02" } ;
	for( std::size_t i = 0; i < ids.size(); ++i ) {
		ids[i].chromosome = dosage_chromosomes[i] ;
	}
	std::string const dosage = testing_support::dosage_file( { "s1", "s2", "s3", "s4" }, ids, all_calls() ) ;
	dir.write( "d.dosage", dosage ) ;

	for( char const* data: { "g.gen", "d.dosage", "d.dosage" } ) {
		Result const result = run_taliven( dir, { "-data", data, "s.sample", "-summary_stats_only", "-odb", "r.db" } ) ;
		ASSERT_EQ( result.status, 0 ) << data << "\n" << result.out << result.err ;
	}

	ResultsDatabase const db( dir.path( "r.db" ) ) ;
	EXPECT_EQ(
		db.rows( "SELECT analysis_id, status, completed IS NOT NULL FROM AnalysisStatus ORDER BY analysis_id" ),
		std::vector< std::string >( { "1,success,1", "2,success,1", "3,success,1" } )
	) ;
	EXPECT_EQ(
		db.rows( "SELECT id, rsid, chromosome, position, alleleA, alleleB FROM Variant ORDER BY id" ),
		std::vector< std::string >( {
			"1,rs1,NULL,1000,A,G", "2,rs2,NULL,2000,C,T", "3,rs3,NULL,3000,A,C", "4,rs3,02,3000,A,C"
		} )
	) ;
	// Each identifier once per variant, however often the variant came.
	EXPECT_EQ(
		db.rows( "SELECT variant_id, identifier FROM VariantIdentifier ORDER BY rowid" ),
		std::vector< std::string >( { "1,SNP1", "2,SNP2", "3,SNP3", "4,SNP3" } )
	) ;
	struct Expected { char const* table ; std::vector< std::string > rows ; } const results[] = {
		{ "Analysis1", { "1,1,NA,1000", "1,2,NA,2000", "1,3,NA,3000" } },
		{ "Analysis2", { "2,1,.,1000", "2,2,.,2000", "2,4,02,3000" } },
		{ "Analysis3", { "3,1,.,1000", "3,2,.,2000", "3,4,02,3000" } }
	} ;
	for( Expected const& expected: results ) {
		EXPECT_EQ(
			db.rows( std::string( "SELECT analysis_id, variant_id, chromosome, position FROM " ) + expected.table + " ORDER BY position" ),
			expected.rows
		) << expected.table ;
	}
	// The variants are found through the indexes the schema always had.
	EXPECT_EQ(
		db.rows( "SELECT name FROM sqlite_master WHERE type == 'index' AND tbl_name IN ( 'Variant', 'VariantIdentifier' ) ORDER BY name" ),
		std::vector< std::string >( {
			"VariantIdentifierIdentifierIndex", "VariantIdentifierVariantIndex", "Variant_position_index", "Variant_rsid_index"
		} )
	) ;
}

TEST( StandardInput, BgenIsReadFromRedirectedStandardInput ) {
	TempDir dir ;
	dir.write( "b.bgen", bgen_file( 2, eBgenZlib ) ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	Result const result = run_taliven(
		dir, { "-data", "-", "s.sample", "-filetype", "bgen", "-summary_stats_only", "-o", "out.csv" }, "b.bgen"
	) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	std::string const written = read_file( dir.path( "out.csv" ) ) ;
	for( std::string const& row: chromosome_rows ) {
		EXPECT_NE( written.find( "\n" + row + "," ), std::string::npos ) << row ;
	}
	EXPECT_NE( written.find( "# Completed successfully at " ), std::string::npos ) ;
}

namespace {
	struct SampleFileRun: public ::testing::Test {
		TempDir dir ;
		SampleFileRun() {
			std::string text ;
			for( Variant const& v: variants ) {
				text += gen_line( v ) ;
			}
			dir.write( "g.gen", text ) ;
			dir.write( "s.sample", e2e::four_samples ) ;
		}
		Result run( std::vector< std::string > options ) {
			std::vector< std::string > arguments = { "-data", "g.gen", "s.sample", "-o", "out.csv" } ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			return run_taliven( dir, arguments ) ;
		}
	} ;
}

TEST_F( SampleFileRun, ChosenPhenotypeAndCovariatesAreReported ) {
	Result const result = run( { "-pheno", "status", "-cov_names", "age", "sex", "-frequentist", "1", "-method", "score" } ) ;
	EXPECT_NE( result.out.find( "\nYou have specified the following model:\n  status ~ (baseline) + (genotype) + age + sex\n" ), std::string::npos ) << result.out ;
	EXPECT_NE( result.out.find( "\nPhenotype being used : status\n" ), std::string::npos ) << result.out ;
}

TEST_F( SampleFileRun, DeclinedRunsEndWithAnErrorAndIncompleteResults ) {
	struct Case { std::vector< std::string > options ; std::string message ; } const cases[] = {
		{ { "-pheno", "status", "-cov_names", "Age", "-frequentist", "1", "-method", "score" },
			"\nCOMPUTER SAYS NO!!!!!! The covariate name \"Age\" you have specified is not found in the sample files\n"
			"        The covariates in the sample files are age (C) and sex (D); names must match exactly.\n" },
		{ { "-pheno", "status", "-cov_names", "ID_2", "-frequentist", "1", "-method", "score" },
			"\nCOMPUTER SAYS NO!!!!!! The covariate name \"ID_2\" you have specified is not listed as a covariate\n"
			"        The column ID_2 has type 0 on the sample file's line of types, which marks an identifier column;\n"
			"        covariates are the columns of type D (discrete) or C (continuous).\n" },
		{ { "-pheno", "weight", "-frequentist", "1", "-method", "score" },
			"\nCOMPUTER SAYS NO!!!!!! You specified -pheno weight\n        this is not one of the phenotypes in the sample files.\n"
			"        The phenotypes in the sample files are status (B); names must match exactly.\n" },
		{ { "-pheno", "sex", "-frequentist", "1", "-method", "ml" },
			"\nCOMPUTER SAYS NO!!!!!! You specified -pheno sex\n        this is not one of the phenotypes in the sample files.\n"
			"        The column sex has type D on the sample file's line of types, which marks a discrete covariate;\n"
			"        phenotypes are the columns of type B (binary) or P (continuous).\n" },
		{ { "-pheno", "age", "-frequentist", "1", "-method", "score" },
			"\nCOMPUTER SAYS NO!!!!!! You specified -pheno age\n        this is not one of the phenotypes in the sample files.\n"
			"        The column age has type C on the sample file's line of types, which marks a continuous covariate;\n"
			"        phenotypes are the columns of type B (binary) or P (continuous).\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.message ) ;
		Result const result = run( c.options ) ;
		EXPECT_EQ( result.status, 255 ) ;
		ASSERT_GE( result.out.size(), c.message.size() ) << result.out ;
		EXPECT_EQ( result.out.substr( result.out.size() - c.message.size() ), c.message ) << result.out ;
		EXPECT_EQ( read_file( dir.path( "out.csv" ) ).find( "# Completed" ), std::string::npos ) ;
	}
}

TEST( ExampleDataSet, SummaryStatisticsOfBothChromosomes ) {
	// The shipped example, run as scripts/example runs it: 25 variants on
	// each of two chromosomes, found through the "#" wildcard.
	TempDir dir ;
	std::string const example = TALIVEN_SOURCE_DIR "/example/" ;
	Result const result = run_taliven(
		dir, { "-data", example + "example_#.gen", example + "example.sample", "-summary_stats_only", "-o", "example.csv", "-log", "example.log" }
	) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	EXPECT_EQ( read_file( dir.path( "example.log" ) ), result.out ) ;

	std::istringstream results( read_file( dir.path( "example.csv" ) ) ) ;
	std::vector< std::string > rows ;
	std::string last ;
	for( std::string line; std::getline( results, line ); last = line ) {
		if( line.compare( 0, 1, "#" ) != 0 ) {
			rows.push_back( line ) ;
		}
	}
	ASSERT_EQ( rows.size(), 51u ) ;
	EXPECT_EQ(
		rows[0],
		"alternate_ids,rsid,chromosome,position,alleleA,alleleB,index,average_maximum_posterior_call,info,"
		"cohort_1_AA,cohort_1_AB,cohort_1_BB,cohort_1_NULL,all_AA,all_AB,all_BB,all_NULL,all_total,all_maf,"
		"missing_data_proportion,comment"
	) ;
	EXPECT_EQ( rows[1].compare( 0, 18, "SNP01_1,rs1001,01," ), 0 ) << rows[1] ;
	EXPECT_EQ( rows[26].compare( 0, 18, "SNP02_1,rs2001,02," ), 0 ) << rows[26] ;
	EXPECT_EQ( last.compare( 0, 27, "# Completed successfully at" ), 0 ) << last ;
}

namespace {
	// A damaged input: how it is made from the good files, and the error line
	// the run must end with.
	struct Damage {
		std::string name ;
		std::string ( *write )( TempDir const& ) ; // returns the genotype file name
		std::string sample_text ;
		std::string expected_line ;
	} ;

	std::string all_gen_lines() {
		std::string text ;
		for( Variant const& v: variants ) {
			text += gen_line( v ) ;
		}
		return text ;
	}

	std::vector< Damage > const damages = {
		// A BGEN file that ends before the variants its header declares, cut
		// inside a block or cleanly between two: the error says where, and how
		// many variants were declared and found.
		{ "BGEN cut inside a block", []( TempDir const& dir ) {
			std::string const bgen = bgen_file( 2, eBgenZlib ) ;
			dir.write( "b.bgen", bgen.substr( 0, bgen.size() - 5 ) ) ;
			return std::string( "b.bgen" ) ;
		}, e2e::four_samples, "!! Error (BGenError): Source \"b.bgen\", variant 3: the file ends inside the genotype data block" },
		{ "BGEN cut inside a block, the count", []( TempDir const& dir ) {
			std::string const bgen = bgen_file( 2, eBgenZlib ) ;
			dir.write( "b.bgen", bgen.substr( 0, bgen.size() - 5 ) ) ;
			return std::string( "b.bgen" ) ;
		}, e2e::four_samples, "; the header declares 3 variants and the file holds 2 whole ones\n" },
		{ "BGEN declaring more variants than it holds", []( TempDir const& dir ) {
			dir.write( "b.bgen", bgen_file( 1, eBgenZlib, 5 ) ) ;
			return std::string( "b.bgen" ) ;
		}, e2e::four_samples, "!! Error (BGenError): Source \"b.bgen\": the header declares 5 variants but the file ends after 3\n" },
		{ "BGEN with a corrupt compressed block", []( TempDir const& dir ) {
			std::string bgen = bgen_file( 1, eBgenZlib ) ;
			// The last bytes of the file are the last variant's zlib checksum.
			bgen[ bgen.size() - 1 ] ^= 0x55 ;
			dir.write( "b.bgen", bgen ) ;
			return std::string( "b.bgen" ) ;
		}, e2e::four_samples, "!! Error (BGenError): Source \"b.bgen\", variant 3: the zlib-compressed genotype data are corrupt\n" },
		// A variant of three alleles is refused naming it, before its
		// genotypes are read, with what to do.
		{ "BGEN with a three-allele variant", []( TempDir const& dir ) {
			BgenFile file ;
			file.layout = 2 ;
			file.compression = eBgenZlib ;
			file.number_of_samples = uint32_t( number_of_samples ) ;
			testing_support::VariantId id = variants[0].id ;
			file.add_variant( id, bgen_v12_diploid_payload( std::vector< std::array< uint32_t, 2 > >( number_of_samples, { 255u, 0u } ) ) ) ;
			id.alleles = { "A", "G", "T" } ;
			id.position += 1 ;
			file.add_variant( id, bgen_v12_payload( std::vector< uint8_t >( number_of_samples, 2 ), 3, false, 8, std::vector< uint64_t >( 5 * number_of_samples, 0 ) ) ) ;
			dir.write( "b.bgen", file.contents() ) ;
			return std::string( "b.bgen" ) ;
		}, e2e::four_samples, "!! Error (BGenError): Source \"b.bgen\", variant 2: the variant " },
		// A value that does not convert names the file, the line as the file
		// has it (blank lines counted), the field and the text.
		{ "GEN probability that is not a number", []( TempDir const& dir ) {
			std::string text = gen_line( variants[0] ) + "\n\n" + gen_line( variants[1] ) ;
			text.replace( text.rfind( " 0 0 0" ), 6, " 0 x 0" ) ;
			dir.write( "g.gen", text ) ;
			return std::string( "g.gen" ) ;
		}, e2e::four_samples, "!! Error (StringConversionError): In source \"g.gen\" on line 4, field 13 (probability of AB for sample 3): found \"x\" where a number was expected.\n" },
		{ "GEN line with too few samples after blank lines", []( TempDir const& dir ) {
			dir.write( "g.gen", gen_line( variants[0] ) + "\n \n\t\nSNP2 rs2 2000 C T 1 0 0\n" ) ;
			return std::string( "g.gen" ) ;
		}, e2e::four_samples, "!! Error: (ruzerev::MalformedInputError): Source \"g.gen\" is malformed on line 5: Expected 4 samples but found 1.\n" },
		{ "dosage that is not a whole number, after comments and blank lines", []( TempDir const& dir ) {
			std::string text = dosage_file() ;
			text = "# made by hand\n" + text.insert( text.find( '\n' ) + 1, "\n" ) ;
			text.replace( text.rfind( " 0\n" ), 3, " 0.5\n" ) ;
			dir.write( "d.dosage", text ) ;
			return std::string( "d.dosage" ) ;
		}, e2e::four_samples, "!! Error (StringConversionError): In source \"d.dosage\" on line 6, field 10 (dosage of sample 4): found \"0.5\" where a whole number or \"NA\" was expected."
			" A .dosage file holds whole-number dosages (0, 1, 2 or NA); for dosages between, give the genotypes as GEN or BGEN probabilities.\n" },
		{ ".bim line with a bad position after a blank line", []( TempDir const& dir ) {
			std::string const bed = write_plink( dir, "p" ) ;
			std::string bim = read_file( dir.path( "p.bim" ) ) ;
			bim.insert( bim.find( '\n' ) + 1, "\n" ) ;
			bim.replace( bim.find( "2000" ), 4, "2k" ) ;
			dir.write( "p.bim", bim ) ;
			return bed ;
		}, e2e::four_samples, "!! Error: (ruzerev::MalformedInputError): Source \"p.bim\" is malformed on line 3: Position \"2k\" is not a non-negative whole number.\n" },
		{ "sample file value that is not a number, after a comment", []( TempDir const& dir ) {
			dir.write( "g.gen", all_gen_lines() ) ;
			return std::string( "g.gen" ) ;
		}, "# ages in years\n" + std::string( "ID_1 ID_2 missing age sex status\n0 0 0 C D B\ns1 s1 0 30.5 F 0\ns2 s2 0 41y M 1\ns3 s3 0 NA F 1\ns4 s4 0 52 M 0\n" ),
		"!! Error: (ruzerev::MalformedInputError): Source \"s.sample\" is malformed on line 5, column 4: column \"age\": found \"41y\" where a number was expected.\n" },
		// The cut leaves a blank after the last probability, which separates
		// and adds no piece: ten probabilities remain.
		{ "GEN line cut mid-probability", []( TempDir const& dir ) {
			std::string const text = all_gen_lines() ;
			dir.write( "g.gen", text.substr( 0, text.size() - 4 ) + "\n" ) ;
			return std::string( "g.gen" ) ;
		}, e2e::four_samples, "!! Error: (ruzerev::MalformedInputError): Source \"g.gen\" is malformed on line 3: Wrong number of elements (10, not a multiple of 3)." },
		{ "GEN without its last line end", []( TempDir const& dir ) {
			std::string const text = all_gen_lines() ;
			dir.write( "g.gen", text.substr( 0, text.size() - 1 ) ) ;
			return std::string( "g.gen" ) ;
		}, e2e::four_samples, "!! Error: (ruzerev::MalformedInputError): Source \"g.gen\" is malformed on line 3: The last line has no line end; the file may be truncated." },
		{ ".bed shorter than the .bim says", []( TempDir const& dir ) {
			std::string const bed = write_plink( dir, "p" ) ;
			std::string const bytes = read_file( dir.path( bed ) ) ;
			dir.write( bed, bytes.substr( 0, bytes.size() - 1 ) ) ;
			return bed ;
		}, e2e::four_samples, "Unable to read genotypes from file" },
		{ "sample file with a missing column", []( TempDir const& dir ) {
			dir.write( "g.gen", all_gen_lines() ) ;
			return std::string( "g.gen" ) ;
		}, "ID_1 ID_2 missing age sex status\n0 0 0 C D B\ns1 s1 0 30.5 F 0\ns2 s2 0 41 M\ns3 s3 0 NA F 1\ns4 s4 0 52 M 0\n",
		"!! Error: (ruzerev::MalformedInputError): Source \"s.sample\" is malformed on line 4" },
	} ;

	class DamagedInput: public ::testing::TestWithParam< Damage > {} ;

	void PrintTo( Damage const& damage, std::ostream* out ) {
		*out << damage.name ;
	}
}

// Every damaged file ends the run with its reader's error and status 255, and
// the results file never gets its completion line.
TEST_P( DamagedInput, EndsWithItsErrorAndNoCompletionMark ) {
	Damage const& damage = GetParam() ;
	TempDir dir ;
	std::string const data = damage.write( dir ) ;
	dir.write( "s.sample", damage.sample_text ) ;
	Result const result = run_taliven( dir, { "-data", data, "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
	EXPECT_TRUE( e2e::declined_with( result, damage.expected_line, dir.path( "out.csv" ) ) ) ;
}

INSTANTIATE_TEST_SUITE_P( TruncatedAndCorrupt, DamagedInput, ::testing::ValuesIn( damages ), NameOfCase() ) ;

// Errors that reach the entry point's last handler carry their own message
// after the error's label: which file, and what is wrong.
TEST( ErrorReports, NameTheFileAndWhatIsWrong ) {
	struct Case {
		std::string name ;
		std::vector< std::string > arguments ;
		std::string line ;
	} const cases[] = {
		{ "missing genotype file", { "-data", "absent.gen", "s.sample", "-summary_stats_only", "-o", "out.csv" },
			"!! Error (ruzerev::FileNotFoundError): No file matches the path \"absent.gen\"\n" },
		{ "missing per-chromosome files", { "-data", "absent_#.gen", "s.sample", "-summary_stats_only", "-o", "out.csv" },
			"!! Error (ruzerev::FileNotFoundError): No file matches the path \"absent_#.gen\"\n" },
		// A PLINK fileset named by its stem, as plink takes it.
		{ "PLINK fileset named by its stem", { "-data", "fileset", "s.sample", "-summary_stats_only", "-o", "out.csv" },
			"!! Error (ruzerev::FileNotFoundError): No file matches the path \"fileset\"; the PLINK fileset \"fileset.bed\" exists, and -data"
			" takes the whole name of its .bed (the .bim and .fam are found beside it): give -data 'fileset.bed' 's.sample' in place of the -data given\n" },
		{ "database that cannot be opened", { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "absent/r.db" },
			"ERROR : cannot write the results database \"absent/r.db\" (-odb): the folder \"absent\" does not exist.\n" },
		// A folder opens for reading and fails at its first read.
		{ "genotype file that is a folder", { "-data", "folder.bgen", "s.sample", "-summary_stats_only", "-o", "out.csv" },
			"!! Error detected in source \"folder.bgen\": it is a folder, not a file.\n" },
		{ "sample file that is a folder", { "-data", "g.gen", "folder.bgen", "-summary_stats_only", "-o", "out.csv" },
			"!! Error detected in source \"folder.bgen\": it is a folder, not a file.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "g.gen", all_gen_lines() ) ;
		dir.write( "s.sample", e2e::four_samples ) ;
		std::filesystem::create_directory( dir.path( "folder.bgen" ) ) ;
		dir.write( "fileset.bed", std::string( "\x6c\x1b\x01", 3 ) ) ;
		Result const result = run_taliven( dir, c.arguments ) ;
		EXPECT_EQ( result.status, 255 ) ;
		EXPECT_NE( result.out.find( c.line ), std::string::npos ) << result.out ;
		EXPECT_FALSE( std::ifstream( dir.path( "out.csv" ) ).good() ) ;
	}
}

namespace {
	struct OutputRun: public ::testing::Test {
		TempDir dir ;
		OutputRun() {
			dir.write( "g.gen", all_gen_lines() ) ;
			dir.write( "s.sample", e2e::four_samples ) ;
		}
		Result run( std::vector< std::string > const& options ) {
			std::vector< std::string > arguments = { "-data", "g.gen", "s.sample", "-summary_stats_only" } ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			return run_taliven( dir, arguments ) ;
		}
	} ;
}

// Output paths that cannot work stop the run before any data is read.
TEST_F( OutputRun, UnusablePathsAreRefusedBeforeAnyVariantIsRead ) {
	dir.write( "kept.csv", "earlier results\n" ) ;
	struct Case {
		std::vector< std::string > options ;
		std::string line ;
	} const cases[] = {
		{ { "-o", "absent/out.csv" },
			"ERROR : cannot write the results file \"absent/out.csv\" (-o): the folder \"absent\" does not exist.\n" },
		{ { "-o", "g.gen/out.csv" },
			"ERROR : cannot write the results file \"g.gen/out.csv\" (-o): \"g.gen\" is not a folder.\n" },
		{ { "-o", "kept.csv", "-log", "./kept.csv" },
			"ERROR : -log \"./kept.csv\" and -o \"kept.csv\" name the same file; the log file would be written into the results file. Please give each its own file.\n" },
		{ { "-o", "out.csv", "-log", "absent/run.log" },
			"ERROR : cannot write the log file \"absent/run.log\" (-log): the folder \"absent\" does not exist.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.line ) ;
		Result const result = run( c.options ) ;
		EXPECT_EQ( result.status, 255 ) ;
		// The refusal is the last thing printed, and no data was looked at.
		ASSERT_GE( result.out.size(), c.line.size() ) << result.out ;
		EXPECT_EQ( result.out.substr( result.out.size() - c.line.size() ), c.line ) << result.out ;
		EXPECT_EQ( result.out.find( "Inspecting data" ), std::string::npos ) << result.out ;
	}
	EXPECT_EQ( read_file( dir.path( "kept.csv" ) ), "earlier results\n" ) ;
	EXPECT_FALSE( std::ifstream( dir.path( "out.csv" ) ).good() ) ;
}

// A log that cannot be written fails the run, whose results are then not
// marked complete.
TEST_F( OutputRun, LogWriteFailureEndsTheRunWithAnError ) {
	Result const result = run( { "-o", "out.csv", "-log", "/dev/full" } ) ;
	EXPECT_EQ( result.status, 255 ) ;
	EXPECT_NE(
		result.out.find( "!! Error (ruzerev::OperationFailedError): ruvuzezezo::OstreamTee: could not write \"/dev/full\": No space left on device. " ),
		std::string::npos
	) << result.out ;
	EXPECT_EQ( read_file( dir.path( "out.csv" ) ).find( "# Completed successfully" ), std::string::npos ) ;
}

TEST_F( OutputRun, AWritableLogHoldsWhatTheScreenShows ) {
	Result const result = run( { "-o", "out.csv", "-log", "run.log" } ) ;
	ASSERT_EQ( result.status, 0 ) << result.out ;
	EXPECT_EQ( read_file( dir.path( "run.log" ) ), result.out ) ;
	EXPECT_NE( read_file( dir.path( "out.csv" ) ).find( "# Completed successfully" ), std::string::npos ) ;
}

// "bed", the keyword the option's help shows, reads the PLINK binary fileset;
// an unknown keyword is refused (read as GEN, it would pass for a run).
TEST( FileTypeKeyword, BedReadsPlinkAndUnknownKeywordsAreRefused ) {
	TempDir dir ;
	std::string const bed = write_plink( dir, "p" ) ;
	dir.write( "g.txt", all_gen_lines() ) ;
	dir.write( "s.sample", e2e::four_samples ) ;

	Result const plink = run_taliven( dir, { "-data", bed, "s.sample", "-filetype", "bed", "-summary_stats_only", "-o", "bed.csv" } ) ;
	ASSERT_EQ( plink.status, 0 ) << plink.out ;
	EXPECT_EQ( plink.out.find( "WARNING" ), std::string::npos ) << plink.out ;
	std::string const rows = read_file( dir.path( "bed.csv" ) ) ;
	for( std::string const row: { "NA,rs1,01,1000,A,G", "NA,rs2,01,2000,C,T", "NA,rs3,02,3000,A,C" } ) {
		EXPECT_NE( rows.find( "\n" + row + "," ), std::string::npos ) << row ;
	}

	// An unknown keyword is refused before anything is read, with the
	// keywords accepted.
	Result const unknown = run_taliven( dir, { "-data", "g.txt", "s.sample", "-filetype", "genn", "-summary_stats_only", "-o", "gen.csv" } ) ;
	EXPECT_EQ( unknown.status, 255 ) << unknown.out ;
	EXPECT_NE(
		unknown.out.find( "the value \"genn\" of option -filetype is not a file type: the types accepted are guess, gen, bgen, bed, binary_ped, dosage, vcf, long, shapeit_haplotypes, impute_haplotypes, impute_allele_probs, hlaimp, hapmap_haplotypes" ),
		std::string::npos
	) << unknown.out ;
	EXPECT_FALSE( std::filesystem::exists( dir.path( "gen.csv" ) ) ) ;
	Result const gen = run_taliven( dir, { "-data", "g.txt", "s.sample", "-filetype", "gen", "-summary_stats_only", "-o", "gen.csv" } ) ;
	ASSERT_EQ( gen.status, 0 ) << gen.out ;
	std::string const gen_rows_written = read_file( dir.path( "gen.csv" ) ) ;
	for( std::string const& row: gen_rows ) {
		EXPECT_NE( gen_rows_written.find( "\n" + row + "," ), std::string::npos ) << row ;
	}
}

// A constant continuous covariate has no spread to divide by: it is only
// centred, like a single value, so its normalised values are 0, not 0 / 0
// (which printed "nan" and made every sample's covariate missing).
TEST( CovariateSummary, ConstantCovariateIsOnlyCentred ) {
	TempDir dir ;
	dir.write( "g.gen", all_gen_lines() ) ;
	dir.write( "s.sample", "ID_1 ID_2 missing dose status\n0 0 0 C B\ns1 s1 0 5 0\ns2 s2 0 5 1\ns3 s3 0 5 0\ns4 s4 0 5 1\n" ) ;
	// Covariates are summarised for a test; whether the test itself can run
	// does not matter here.
	Result const result = run_taliven(
		dir, { "-data", "g.gen", "s.sample", "-pheno", "status", "-frequentist", "1", "-method", "score", "-cov_names", "dose", "-o", "out.csv" }
	) ;
	EXPECT_NE( result.out.find( "Covariate summary :\n" ), std::string::npos ) << result.out ;
	EXPECT_NE(
		result.out.find( "(unnormalised): 0        5.0000   5.0000   5.0000   0.0000  \n"
			"              (normalised): 0        0.0000   0.0000   0.0000   0.0000  \n" ),
		std::string::npos
	) << result.out ;
	EXPECT_EQ( result.out.find( "nan" ), std::string::npos ) << result.out ;
}
