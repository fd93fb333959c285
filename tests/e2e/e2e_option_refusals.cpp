// Options whose value a run cannot honour, refusals that say what is wrong,
// the calling threshold of -method threshold, and what a run under -method
// newml says about what it leaves out: each run end to end on the shipped
// example data or a fixture written here.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "e2e_data.hpp"

namespace {
	using testing_support::CsvTable ;
	using testing_support::Result ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;
	using testing_support::run_taliven ;

	std::string const example = TALIVEN_SOURCE_DIR "/example/" ;
	std::string const example_samples = example + "example.sample" ;

	std::vector< std::string > with( std::vector< std::string > first, std::vector< std::string > const& more ) {
		first.insert( first.end(), more.begin(), more.end() ) ;
		return first ;
	}

	// The example's first cohort, tested for the binary phenotype.
	std::vector< std::string > example_run( std::string const& method ) {
		return { "-data", example + "example_#.gen", example_samples, "-pheno", "status", "-frequentist", "1", "-method", method, "-o", "out.csv" } ;
	}

	std::size_t count_of( std::string const& text, std::string const& part ) {
		std::size_t count = 0 ;
		for( std::size_t at = text.find( part ); at != std::string::npos; at = text.find( part, at + part.size() ) ) {
			++count ;
		}
		return count ;
	}

	// The results table of a comma-separated file without the columns that
	// hold CPU times, which differ from run to run.
	CsvTable results_without_times( std::string const& path ) {
		CsvTable table = read_csv_table( read_file( path ) ) ;
		std::vector< std::string > columns ;
		for( std::string const& column: table.columns ) {
			if( column.size() < 9 || column.compare( column.size() - 9, 9, "_fit_time" ) != 0 ) {
				columns.push_back( column ) ;
			}
		}
		for( CsvTable::Row& row: table.rows ) {
			for( auto where = row.begin(); where != row.end(); ) {
				where = ( std::find( columns.begin(), columns.end(), where->first ) == columns.end() ) ? row.erase( where ) : std::next( where ) ;
			}
		}
		table.columns = columns ;
		return table ;
	}

	// The example's samples with two continuous phenotypes, q1 and q2.
	std::string example_samples_with_continuous_phenotypes() {
		std::istringstream in( read_file( example_samples ) ) ;
		std::string text ;
		int line_number = 0 ;
		for( std::string line; std::getline( in, line ); ++line_number ) {
			if( line.empty() ) {
				continue ;
			}
			if( line_number == 0 ) {
				text += line + " q1 q2\n" ;
			} else if( line_number == 1 ) {
				text += line + " P P\n" ;
			} else {
				text += line + " " + std::to_string( ( line_number * 37 ) % 101 ) + " " + std::to_string( ( line_number * 53 ) % 97 ) + "\n" ;
			}
		}
		return text ;
	}

	// The results rows without the comment lines (which hold the command
	// line and times).
	std::string result_rows_of( std::string const& path ) {
		std::string result ;
		for( std::string const& row: testing_support::result_rows( read_file( path ) ) ) {
			result += row + "\n" ;
		}
		return result ;
	}
}

// Each refusal ends the run with status 255 before any result is complete,
// and names the option, the value and what is accepted or available.
TEST( OptionRefusals, ValuesTheRunCannotHonourAndConditionsThatNameNothing ) {
	struct Case {
		char const* name ;
		std::vector< std::string > arguments ;
		std::string line ;
	} ;
	std::vector< Case > const cases = {
		{ "unknown file type", with( example_run( "ml" ), { "-filetype", "foo" } ),
			"!! Error (OptionProcessingException): the value \"foo\" of option -filetype is not a file type: the types accepted are"
			" guess, gen, bgen, bed, binary_ped, dosage, vcf, long, shapeit_haplotypes, impute_haplotypes, impute_allele_probs, hlaimp,"
			" hapmap_haplotypes (\"guess\" chooses by the file name).\n" },
		{ "probability-mass limit above 1", with( example_run( "ml" ), { "-total_prob_limit", "2" } ),
			"the value \"2\" of option -total_prob_limit is out of range: it must be a number from 0 to 1 (a sum of genotype probabilities)." },
		{ "probability-mass limit below 0", with( example_run( "ml" ), { "-total_prob_limit", "-1" } ),
			"the value \"-1\" of option -total_prob_limit is out of range: it must be a number from 0 to 1" },
		{ "call threshold above 1", with( example_run( "threshold" ), { "-call_thresh", "1.5" } ),
			"the value \"1.5\" of option -call_thresh is out of range: it must be a number above 0.5 and at most 1" },
		{ "call threshold at which two genotypes can tie", with( example_run( "threshold" ), { "-call_thresh", "0.5" } ),
			"the value \"0.5\" of option -call_thresh is out of range: it must be a number above 0.5 and at most 1" },
		{ "sex column that does not exist", with( example_run( "newml" ), { "-sex_column", "sexx" } ),
			"ERROR : -sex_column \"sexx\": the sample file \"" + example_samples + "\" has no column of that name (names must match exactly)."
			" The sexes (m, male, 1, f, female or 2) are read from a column of type D; those of the file are: sex.\n" },
		{ "sex column of the wrong type", with( example_run( "newml" ), { "-sex_column", "age" } ),
			"ERROR : -sex_column \"age\": the sample file \"" + example_samples + "\" has it as type C, but the sexes must be in a column of type D."
			" The sexes (m, male, 1, f, female or 2) are read from a column of type D; those of the file are: sex.\n" },
		{ "sex column that is a binary phenotype", with( example_run( "newml" ), { "-sex_column", "status" } ),
			"ERROR : -sex_column \"status\": the sample file \"" + example_samples + "\" has it as type B," },
		{ "condition on a column that does not exist", with( example_run( "ml" ), { "-exclude_samples_where", "nosuch=F" } ),
			"Column \"nosuch\" not found; -exclude_samples_where nosuch=F names the column \"nosuch\", which the sample file \""
			+ example_samples + "\" does not have; its columns are ID_1, ID_2, missing, age, sex, status.\n!! Quitting.\n" },
		{ "inclusion condition on a column that does not exist", with( example_run( "ml" ), { "-include_samples_where", "age!=NA", "-include_samples_where", "gender=F" } ),
			"-include_samples_where gender=F names the column \"gender\", which the sample file \"" + example_samples + "\" does not have;" },
		{ "condition without a value", with( example_run( "ml" ), { "-exclude_samples_where", "sex" } ),
			"!! Error (ruzerev::BadArgumentError): In argument(s) spec=\"sex\" to function"
			" ruzerev::SampleFilter::create(): the condition \"sex\" given to -exclude_samples_where is not of the form <column>=<value> or"
			" <column>!=<value> (for example sex=F)\nRun \"$ taliven -help\" for usage information.\n" },
		{ "range whose end precedes its start", with( example_run( "ml" ), { "-range", "01:130000-100000" } ),
			"!! ERROR: The range specification \"01:130000-100000\" is malformed.\n!! Error (ruzerev::BadArgumentError):" },
		{ "range whose end precedes its start, said", with( example_run( "ml" ), { "-range", "01:130000-100000" } ),
			"the range ends at position 100000, before its start at 130000: write the smaller position first\nRun \"$ taliven -help\" for usage information.\n" },
		{ "covariate that does not exist", with( example_run( "ml" ), { "-cov_names", "agee" } ),
			"COMPUTER SAYS NO!!!!!! The covariate name \"agee\" you have specified is not found in the sample files\n"
			"        The covariates in the sample files are age (C) and sex (D); names must match exactly.\n" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir directory ;
		Result const result = run_taliven( directory, c.arguments ) ;
		EXPECT_TRUE( e2e::declined_with( result, c.line, directory.path( "out.csv" ) ) ) ;
	}
}

// Values of the likelihood-based test that the command line alone shows to
// be wrong are refused before any input is opened: the files named here do
// not exist, and the refusal is all the run says.
TEST( OptionRefusals, LikelihoodBasedTestValuesAreRefusedBeforeTheInputsAreOpened ) {
	struct Case {
		char const* name ;
		std::vector< std::string > options ;
		std::string message ;
	} const cases[] = {
		{ "haploid coding that is none", { "-frequentist", "1", "-haploid_genotype_coding", "both" },
			"In argument(s) haploid_genotype_coding=\"both\", expected \"hom\", \"het\" or \"guess\". to function parameters::process_options()" },
		{ "Bayesian model without its prior", { "-bayesian", "1" },
			"In argument(s) -prior_sd to function parameters::process_options():"
			" You must specify -prior_sd when using -method newml and bayesian tests. (They test a binary (B) or categorical (D) phenotype; the Bayesian tests of a continuous one (P, C) are those of -method expected and threshold, with the -prior_qt_ options.)" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir directory ;
		Result const result = run_taliven( directory, with(
			{ "-data", "no_such.gen", "no_such.sample", "-method", "newml", "-pheno", "status", "-o", "out.csv" }, c.options
		) ) ;
		EXPECT_EQ( result.status, 255 ) ;
		EXPECT_EQ( result.out, "!! Error (ruzerev::BadArgumentError): " + c.message + "\nRun \"$ taliven -help\" for usage information.\n" ) ;
		EXPECT_EQ( result.err, "" ) ;
		EXPECT_FALSE( std::ifstream( directory.path( "out.csv" ) ).good() ) ;
	}
}

// A malformed -range and a sample condition not of the form <column>=<value>
// depend on the command line alone: they are refused before any input is
// opened (the files named here do not exist), and the refusal is all the
// run says.
TEST( OptionRefusals, MalformedSelectionsAreRefusedBeforeTheInputsAreOpened ) {
	std::string const form = " is not of the form <column>=<value> or <column>!=<value> (for example sex=F)" ;
	std::string const range_form = " is not of the form <chromosome>:<start>-<end> (for example 1:100000-130000), with whole-number positions" ;
	struct Case {
		char const* name ;
		std::vector< std::string > options ;
		std::string out ;
	} const cases[] = {
		{ "range whose end precedes its start", { "-range", "01:130000-100000" },
			"!! ERROR: The range specification \"01:130000-100000\" is malformed.\n"
			"!! Error (ruzerev::BadArgumentError): In argument(s) start, end to function ruzerev::GenomePositionRange::GenomePositionRange( start, end ):"
			" the range ends at position 100000, before its start at 130000: write the smaller position first\n" },
		// A range of the wrong shape says the shape it takes; no error line
		// ends after its colon.
		{ "range without an end", { "-range", "01:1-100", "1:100" },
			"!! ERROR: The range specification \"1:100\" is malformed.\n"
			"!! Error (ruzerev::BadArgumentError): In argument(s) spec=\"1:100\" to function ruzerev::GenomePositionRange::parse: the range \"1:100\""
			" given to -range" + range_form + "\n" },
		{ "range with a hyphen for its colon", { "-range", "01-100000-130000" },
			"!! ERROR: The range specification \"01-100000-130000\" is malformed.\n"
			"!! Error (StringConversionError): the range \"01-100000-130000\" given to -range" + range_form + "\n" },
		{ "range with a bound that is not a number", { "-range", "1:100kb-200kb" },
			"!! ERROR: The range specification \"1:100kb-200kb\" is malformed.\n"
			"!! Error (StringConversionError): the range \"1:100kb-200kb\" given to -range" + range_form + "\n" },
		{ "range with two colons", { "-range", "1:2:3-4" },
			"!! ERROR: The range specification \"1:2:3-4\" is malformed.\n"
			"!! Error (ruzerev::BadArgumentError): In argument(s) spec=\"1:2:3-4\" to function ruzerev::GenomePositionRange::parse: the range \"1:2:3-4\""
			" given to -range" + range_form + "\n" },
		{ "range past the largest position", { "-range", "01:1000-1000000000000" },
			"!! ERROR: The range specification \"01:1000-1000000000000\" is malformed.\n"
			"!! Error (StringConversionError): the range \"01:1000-1000000000000\" given to -range has the position 1000000000000,"
			" which is too large: the largest position allowed is 4294967295 (leave the end out, as in 1:100000-, for a range to the end of the chromosome)\n" },
		{ "exclusion condition without a value", { "-exclude_samples_where", "sex" },
			"!! Error (ruzerev::BadArgumentError): In argument(s) spec=\"sex\" to function ruzerev::SampleFilter::create():"
			" the condition \"sex\" given to -exclude_samples_where" + form + "\n" },
		{ "inclusion condition with two values", { "-include_samples_where", "sex=F", "-include_samples_where", "a=b=c" },
			"!! Error (ruzerev::BadArgumentError): In argument(s) spec=\"a=b=c\" to function ruzerev::SampleFilter::create():"
			" the condition \"a=b=c\" given to -include_samples_where" + form + "\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir directory ;
		Result const result = run_taliven( directory, with(
			{ "-data", "no_such.gen", "no_such.sample", "-method", "ml", "-pheno", "status", "-frequentist", "1", "-o", "out.csv" }, c.options
		) ) ;
		EXPECT_EQ( result.status, 255 ) ;
		EXPECT_EQ( result.out, c.out + "Run \"$ taliven -help\" for usage information.\n" ) ;
		EXPECT_EQ( result.err, "" ) ;
		EXPECT_FALSE( std::ifstream( directory.path( "out.csv" ) ).good() ) ;
	}
}

// A selection given no value (an empty shell variable) is refused naming
// it, as an option error, before any input is opened; none of the jobs of a
// study split by -range can run on everything by mistake.
TEST( OptionRefusals, SelectionsGivenNoValueAreRefusedBeforeTheInputsAreOpened ) {
	std::string const advice = ". An option given no value (an empty shell variable, as in -range $r) is refused,"
		" not taken as absent (for a selection, a run on everything): give it its values, or leave it out.\n"
		"Run \"taliven -help\" for usage information.\n" ;
	for( std::string const option: { "-range", "-snpid", "-include_samples", "-exclude_samples", "-cov_names", "-condition_on" } ) {
		SCOPED_TRACE( option ) ;
		for( auto const& words: { std::vector< std::string >{ option, "-o", "out.csv" }, std::vector< std::string >{ "-o", "out.csv", option, "" } } ) {
			TempDir directory ;
			Result const result = run_taliven( directory, with(
				{ "-data", "no_such.gen", "no_such.sample", "-method", "ml", "-pheno", "status", "-frequentist", "1" }, words
			) ) ;
			EXPECT_EQ( result.status, 255 ) ;
			EXPECT_EQ( result.out, "!! Error (OptionProcessingException): Option \"" + option + "\" takes one or more values; got "
				+ ( words.back().empty() ? "only empty ones" : "none before -o" ) + advice ) ;
			EXPECT_FALSE( std::ifstream( directory.path( "out.csv" ) ).good() ) ;
		}
	}
}

// A misspelt option is reported first, alone (its value is not taken for an
// option), even where it follows an option whose values run until the next
// option and other checks would fail.
TEST( OptionRefusals, UnrecognisedOptionsAreReportedFirstWithoutTheirValues ) {
	std::string const line = "!! Error (OptionProcessingException): The following options were not recognised: -frequentst. The closest known option to -frequentst is -frequentist.\n" ;
	for( std::vector< std::string > const& arguments: std::vector< std::vector< std::string > >{
		{ "-data", example + "example_#.gen", example_samples, "-frequentst", "1", "-method", "ml", "-pheno", "status", "-o", "out.csv" },
		{ "-data", example + "example_#.gen", example_samples, "-o", "out.csv", "-frequentst", "1" },
		{ "-data", example + "example_#.gen", example_samples, "-frequentst", "1", "2", "-cov_names", "agee", "-frequentist", "1" }
	} ) {
		SCOPED_TRACE( ::testing::PrintToString( arguments ) ) ;
		TempDir directory ;
		Result const result = run_taliven( directory, arguments ) ;
		EXPECT_TRUE( e2e::declined_with( result, line, directory.path( "out.csv" ) ) ) ;
		EXPECT_EQ( result.out.find( "you must specify either a frequentist or bayesian test" ), std::string::npos ) << result.out ;
	}
}

// A declared option's name is never taken as the value of an option with a
// fixed number of values: the run is refused naming the option, its count
// and how many values came before the other option's name, and nothing is
// written (not even a file named after that option). "-" (standard output)
// and negative numbers stay values.
TEST( OptionRefusals, AnOptionNameIsNeverAnotherOptionsValue ) {
	struct Case {
		char const* name ;
		std::vector< std::string > options ;
		std::string message ;
		char const* stray_file ;
	} const cases[] = {
		{ "fixed count cut short", { "-bayesian", "1", "-prior_add", "0", "1", "0", "-o", "out.csv" },
			"Option \"-prior_add\" takes 4 values per use.\n-prior_add takes 4 values; got 3 before -o" , nullptr },
		{ "fixed count cut short before the method", { "-o", "out.csv", "-bayesian", "1", "-prior_add", "0", "1", "0", "-method", "expected" },
			"Option \"-prior_add\" takes 4 values per use.\n-prior_add takes 4 values; got 3 before -method", nullptr },
		{ "output file named as an option", { "-bayesian", "1", "-method", "expected", "-o", "-hwe" },
			"Option \"-o\" takes 1 values per use.\n-o takes 1 value; got 0 before -hwe", "-hwe" },
		{ "log file named as an option", { "-bayesian", "1", "-method", "expected", "-o", "out.csv", "-log", "-odb" },
			"Option \"-log\" takes 1 values per use.\n-log takes 1 value; got 0 before -odb", "-odb" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir directory ;
		Result const result = run_taliven( directory, with( { "-data", example + "example_01.gen", example_samples, "-pheno", "status" }, c.options ) ) ;
		EXPECT_EQ( result.status, 255 ) ;
		EXPECT_EQ( result.out, "!! Error (OptionProcessingException): " + c.message + ".\nRun \"taliven -help\" for usage information.\n" ) ;
		EXPECT_FALSE( std::ifstream( directory.path( "out.csv" ) ).good() ) ;
		if( c.stray_file ) {
			EXPECT_FALSE( std::ifstream( directory.path( c.stray_file ) ).good() ) ;
		}
	}

	// The values that only look like options: results on standard output,
	// and a prior whose means are negative.
	TempDir directory ;
	Result const result = run_taliven( directory, {
		"-data", example + "example_01.gen", example_samples, "-pheno", "status", "-bayesian", "1", "-method", "expected",
		"-prior_add", "-0.5", "1", "-1e-1", "0.2", "-o", "-"
	} ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	EXPECT_NE( result.out.find( "bayesian_add_log10_bf" ), std::string::npos ) << result.out ;
	EXPECT_FALSE( std::ifstream( directory.path( "-" ) ).good() ) ;
}

// -call_thresh is the calling threshold of -method threshold: a genotype is
// called when its largest probability is at least the threshold. Four
// samples whose AB probability is 0.85 are called AB up to 0.85, missing
// above; without the option (or with 0.9) the output is the same.
TEST( OptionRefusals, CallThresholdSetsTheCallsOfTheThresholdMethod ) {
	TempDir directory ;
	std::vector< testing_support::Probabilities > samples ;
	std::vector< std::pair< std::string, std::string > > sample_values ;
	for( int i = 0; i < 8; ++i ) {
		samples.push_back( i < 4 ? testing_support::Probabilities{ { 0.05, 0.85, 0.1 } } : testing_support::Probabilities{ { 1, 0, 0 } } ) ;
		sample_values.emplace_back( "s" + std::to_string( i + 1 ), i % 2 ? "1" : "0" ) ;
	}
	directory.write( "g.gen", testing_support::gen_line( testing_support::VariantId{ "SNP1", "rs1", "01", 1000 }, samples ) ) ;
	directory.write( "s.sample", testing_support::sample_file( "status", "B", sample_values ) ) ;
	struct Case {
		std::vector< std::string > option ;
		std::string AB ;
		std::string NULLs ;
	} const cases[] = {
		{ {}, "0", "4" },
		{ { "-call_thresh", "0.9" }, "0", "4" },
		{ { "-call_thresh", "0.86" }, "0", "4" },
		{ { "-call_thresh", "0.85" }, "4", "0" },
		{ { "-call_thresh", "0.6" }, "4", "0" }
	} ;
	std::string default_rows ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.option ) ) ;
		Result const result = run_taliven( directory, with(
			{ "-data", "g.gen", "s.sample", "-pheno", "status", "-frequentist", "1", "-method", "threshold", "-lower_sample_limit", "0", "-o", "out.csv" },
			c.option
		) ) ;
		ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
		EXPECT_EQ( result.out.find( "WARNING" ), std::string::npos ) << result.out ;
		CsvTable const table = read_csv_table( read_file( directory.path( "out.csv" ) ) ) ;
		ASSERT_EQ( table.rows.size(), 1u ) ;
		EXPECT_EQ( table.rows[0].at( "all_AA" ), "4" ) ;
		EXPECT_EQ( table.rows[0].at( "all_AB" ), c.AB ) ;
		EXPECT_EQ( table.rows[0].at( "all_NULL" ), c.NULLs ) ;
		std::string const rows = result_rows_of( directory.path( "out.csv" ) ) ;
		if( c.option.empty() ) {
			default_rows = rows ;
		} else if( c.option[1] == "0.9" ) {
			EXPECT_EQ( rows, default_rows ) ;
		}
	}

	// Under another method the threshold plays no part, and the run says so.
	Result const expected = run_taliven( directory, {
		"-data", "g.gen", "s.sample", "-pheno", "status", "-frequentist", "1", "-method", "expected", "-call_thresh", "0.6", "-o", "out.csv"
	} ) ;
	ASSERT_EQ( expected.status, 0 ) << expected.out ;
	EXPECT_NE( expected.out.find( "WARNING : -call_thresh sets the genotype-calling threshold of -method threshold only; this run uses -method expected, so it has no effect.\n" ), std::string::npos ) << expected.out ;
}

// The example data under -method newml: a variant whose minor predictor
// count is below -minimum_predictor_count says so in its comment; the
// others are fitted as without the option.
TEST( OptionRefusals, NewmlSaysWhyAModelWasNotFitted ) {
	TempDir directory ;
	Result const plain = run_taliven( directory, example_run( "newml" ) ) ;
	ASSERT_EQ( plain.status, 0 ) << plain.out ;
	CsvTable const all = results_without_times( directory.path( "out.csv" ) ) ;
	Result const limited = run_taliven( directory, with( example_run( "newml" ), { "-minimum_predictor_count", "100" } ) ) ;
	ASSERT_EQ( limited.status, 0 ) << limited.out ;
	CsvTable const some = results_without_times( directory.path( "out.csv" ) ) ;
	ASSERT_EQ( all.rows.size(), 50u ) ;
	ASSERT_EQ( some.rows.size(), all.rows.size() ) ;
	EXPECT_EQ( some.columns, all.columns ) ;
	std::size_t skipped = 0 ;
	for( std::size_t i = 0; i < all.rows.size(); ++i ) {
		CsvTable::Row const& row = some.rows[i] ;
		SCOPED_TRACE( row.at( "rsid" ) ) ;
		EXPECT_EQ( all.rows[i].at( "comment" ), "NA" ) ;
		if( std::stod( row.at( "minor_predictor_count" ) ) < 100 ) {
			++skipped ;
			EXPECT_EQ( row.at( "comment" ), "model_not_fit:minor_predictor_count_below_limit" ) ;
			EXPECT_EQ( row.at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
		} else {
			EXPECT_EQ( row, all.rows[i] ) ;
		}
	}
	EXPECT_GT( skipped, 0u ) ;
	EXPECT_LT( skipped, all.rows.size() ) ;
}

// -method newml fits one model per run; the models listed beyond it are named
// once at set-up, on the screen and in the log, and the results are those of
// the model run alone.
TEST( OptionRefusals, NewmlNamesTheModelsNotRun ) {
	struct Case {
		std::vector< std::string > models ;
		std::vector< std::string > model_run ;
		std::string message ;
	} const cases[] = {
		{ { "-frequentist", "2", "3", "4", "5" }, { "-frequentist", "2" },
			"WARNING : -method newml fits one model per run, here -frequentist 2 (dom). These models are not run: -frequentist 3 (rec),"
			" -frequentist 4 (gen), -frequentist 5 (het). To get their results, run each in a run of its own (-frequentist 3; -frequentist 4;"
			" -frequentist 5).\n" },
		{ { "-frequentist", "1", "-bayesian", "1" }, { "-frequentist", "1" },
			"WARNING : -method newml fits one model per run, here -frequentist 1 (add). These models are not run: -bayesian 1 (add)."
			" To get their results, run each in a run of its own (-bayesian 1).\n" }
	} ;
	std::vector< std::string > const base = {
		"-data", example + "example_#.gen", example_samples, "-pheno", "status", "-method", "newml"
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.message ) ;
		TempDir directory ;
		Result const listed = run_taliven( directory, with( with( base, c.models ), { "-o", "listed.csv", "-log", "listed.log" } ) ) ;
		ASSERT_EQ( listed.status, 0 ) << listed.out ;
		EXPECT_EQ( count_of( listed.out, c.message ), 1u ) << listed.out ;
		EXPECT_EQ( count_of( read_file( directory.path( "listed.log" ) ), c.message ), 1u ) ;
		Result const alone = run_taliven( directory, with( with( base, c.model_run ), { "-o", "alone.csv" } ) ) ;
		ASSERT_EQ( alone.status, 0 ) << alone.out ;
		EXPECT_EQ( alone.out.find( "WARNING : -method newml" ), std::string::npos ) << alone.out ;
		CsvTable const listed_table = results_without_times( directory.path( "listed.csv" ) ) ;
		CsvTable const alone_table = results_without_times( directory.path( "alone.csv" ) ) ;
		EXPECT_EQ( listed_table.columns, alone_table.columns ) ;
		EXPECT_EQ( listed_table.rows, alone_table.rows ) ;
		EXPECT_EQ( listed_table.rows.size(), 50u ) ;
	}
}

// Several phenotypes tested jointly run no frequentist test; the warning that
// says so appears only to a command line that asked for one.
TEST( OptionRefusals, MultiplePhenotypeWarningOnlyWhenFrequentistTestsWereAsked ) {
	std::string const warning = "WARNING : you can't currently do frequentist tests with the -mpheno option so the -frequentist tests you specified have been turned off\n" ;
	TempDir directory ;
	directory.write( "q.sample", example_samples_with_continuous_phenotypes() ) ;
	std::vector< std::string > const base = {
		"-data", example + "example_01.gen", "q.sample", "-mpheno", "q1", "q2", "-method", "threshold", "-bayesian", "1", "-o", "out.csv",
		"-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.02", "-prior_qt_mean_q", "0", "-prior_qt_V_q", "0.25", "-prior_mqt_c", "6", "-prior_mqt_Q", "4"
	} ;
	Result const bayesian = run_taliven( directory, base ) ;
	ASSERT_EQ( bayesian.status, 0 ) << bayesian.out ;
	EXPECT_EQ( bayesian.out.find( "WARNING : you can't currently do frequentist tests" ), std::string::npos ) << bayesian.out ;
	std::string const bayesian_rows = result_rows_of( directory.path( "out.csv" ) ) ;

	Result const both = run_taliven( directory, with( base, { "-frequentist", "1" } ) ) ;
	ASSERT_EQ( both.status, 0 ) << both.out ;
	EXPECT_EQ( count_of( both.out, warning ), 1u ) << both.out ;
	EXPECT_EQ( result_rows_of( directory.path( "out.csv" ) ), bayesian_rows ) ;
}

// A Bayesian test of continuous phenotypes runs under -method expected and
// threshold only. Under any other method the run is refused for its method,
// and that is the first thing it says: no prior is asked for and none is
// warned about first. Under newml the priors of continuous phenotypes are
// warned about only where the run goes on (a binary phenotype).
TEST( OptionRefusals, ContinuousBayesianTestsAreRefusedForTheirMethodFirst ) {
	std::string const only_threshold_and_expected = "ERROR : The only Bayesian tests for Quantitative Traits implemented so far are for -method threshold"
		" and -method expected" ;
	std::string const newml_continuous = "ERROR : -method newml tests binary (type B) and categorical (type D) phenotypes, and the phenotype"
		" \"q1\" is continuous (type P). Use -method expected or -method threshold (with the -prior_qt_ options) to test a continuous"
		" phenotype by the Bayesian tests asked for.\n" ;
	std::string const mpheno_without_bayesian = "ERROR : -mpheno runs Bayesian tests only" ;
	std::vector< std::string > const priors = { "-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.04", "-prior_qt_a", "3", "-prior_qt_b", "2" } ;
	TempDir directory ;
	directory.write( "q.sample", example_samples_with_continuous_phenotypes() ) ;
	struct Case {
		std::vector< std::string > options ;
		std::string first ; // the first message, from its start
	} const cases[] = {
		{ { "-pheno", "q1", "-bayesian", "1", "-method", "newml", "-prior_sd", "1", "1" }, newml_continuous + only_threshold_and_expected },
		{ with( { "-pheno", "q1", "-bayesian", "1", "-method", "newml", "-prior_sd", "1", "1" }, priors ), newml_continuous + only_threshold_and_expected },
		{ { "-pheno", "q1", "-bayesian", "1", "-method", "ml" }, only_threshold_and_expected },
		{ { "-pheno", "q1", "-bayesian", "4", "-method", "em" }, only_threshold_and_expected },
		{ with( { "-pheno", "q1", "-bayesian", "2", "-method", "score" }, priors ), only_threshold_and_expected },
		{ { "-mpheno", "q1", "q2", "-bayesian", "1", "-method", "score", "-prior_mqt_c", "3" }, only_threshold_and_expected + ", and -mpheno" },
		{ { "-mpheno", "q1", "q2", "-frequentist", "1", "-method", "expected" }, mpheno_without_bayesian },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.options ) ) ;
		Result const result = run_taliven( directory, with( with( { "-data", example + "example_01.gen", "q.sample" }, c.options ), { "-o", "out.csv" } ) ) ;
		EXPECT_EQ( result.status, 255 ) ;
		std::size_t const first = std::min( result.out.find( "ERROR" ), result.out.find( "WARNING" ) ) ;
		ASSERT_NE( first, std::string::npos ) << result.out ;
		EXPECT_EQ( result.out.compare( first, c.first.size(), c.first ), 0 ) << result.out ;
		EXPECT_EQ( result.out.find( "you must set the prior parameters" ), std::string::npos ) << result.out ;
	}
	// The binary phenotype runs, with the warning.
	Result const binary = run_taliven( directory, with( example_run( "newml" ), { "-prior_qt_a", "3", "-prior_mqt_Q", "1" } ) ) ;
	EXPECT_EQ( binary.status, 0 ) << binary.out ;
	EXPECT_NE( binary.out.find( "WARNING : -prior_qt_a and -prior_mqt_Q are read by the Bayesian tests of continuous (type P) phenotypes only,"
		" which -method expected and threshold run; -method newml takes the priors of its Bayesian model from -prior_sd and -prior_mean (and"
		" -prior_cov for covariate effects), so they have no effect in this run.\n" ), std::string::npos ) << binary.out ;
}

// A refusal of a method for a continuous phenotype names only methods that
// run every test asked for: each, given in its place, runs the request.
TEST( OptionRefusals, TheMethodsNamedForAContinuousPhenotypeRunTheRequest ) {
	std::vector< std::string > const priors = { "-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.04", "-prior_qt_a", "3", "-prior_qt_b", "2" } ;
	TempDir directory ;
	directory.write( "q.sample", example_samples_with_continuous_phenotypes() ) ;
	struct Case {
		std::string method ;
		std::vector< std::string > tests ;
		std::vector< std::string > named ;
	} const cases[] = {
		{ "newml", { "-frequentist", "1" }, { "expected", "em" } },
		{ "newml", { "-bayesian", "1" }, { "expected", "threshold" } },
		{ "newml", { "-frequentist", "1", "-bayesian", "1" }, { "expected", "threshold" } },
		{ "ml", { "-frequentist", "1" }, { "em" } },
		{ "ml", { "-frequentist", "1", "-bayesian", "1" }, { "expected", "threshold" } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.method + " " + ::testing::PrintToString( c.tests ) ) ;
		std::vector< std::string > const run = with( with( { "-data", example + "example_01.gen", "q.sample", "-pheno", "q1", "-o", "out.csv",
			"-range", "01:100000-110000" }, c.tests ), priors ) ;
		std::vector< std::string > const newml_prior = { "-prior_sd", "1", "1" } ;
		Result const refused = run_taliven( directory, with( with( run, { "-method", c.method } ), c.method == "newml" ? newml_prior : std::vector< std::string >() ) ) ;
		EXPECT_EQ( refused.status, 255 ) ;
		// The methods the first refusal names.
		std::size_t const first = refused.out.find( "ERROR" ) ;
		ASSERT_NE( first, std::string::npos ) << refused.out ;
		std::string const line = refused.out.substr( first, refused.out.find( '\n', first ) - first ) ;
		std::vector< std::string > named ;
		for( std::size_t at = line.find( "-method ", line.find( "Use " ) ); at != std::string::npos; at = line.find( "-method ", at + 1 ) ) {
			std::size_t const begin = at + 8 ;
			std::size_t const end = line.find_first_of( " .", begin ) ;
			named.push_back( line.substr( begin, end - begin ) ) ;
		}
		EXPECT_EQ( named, c.named ) << line ;
		for( std::string const& method: named ) {
			Result const result = run_taliven( directory, with( run, { "-method", method } ) ) ;
			EXPECT_EQ( result.status, 0 ) << method << "\n" << result.out ;
		}
	}
}

// The help text of -tolerance says that under -method newml it also bounds
// the check of the covariance, and the example data show it: a covariate of
// large scale left raw marks rows at a tight tolerance, the same data
// standardised do not.
TEST( OptionRefusals, ToleranceAlsoBoundsTheNewmlCovarianceCheck ) {
	TempDir directory ;
	Result const help = run_taliven( directory, { "-help" } ) ;
	ASSERT_EQ( help.status, 0 ) ;
	EXPECT_NE( help.out.find( "information_matrix_is_near_singular" ), std::string::npos ) << help.out ;
	// Raw covariates no longer mark rows, so the help no longer advises to
	// keep them standardised (what it says instead is checked beside the
	// other help texts of the fits).
	EXPECT_EQ( help.out.find( "Keep covariates standardised" ), std::string::npos ) << help.out ;

	// The example's samples with an income near 50,000.
	std::istringstream in( read_file( example_samples ) ) ;
	std::string text ;
	int line_number = 0 ;
	for( std::string line; std::getline( in, line ); ++line_number ) {
		if( line.empty() ) {
			continue ;
		}
		char value[32] ;
		std::snprintf( value, sizeof( value ), "%.1f", 50000.0 + ( ( line_number * 7919 ) % 10007 ) - 5003.0 ) ;
		text += line + ( line_number == 0 ? " income" : line_number == 1 ? " C" : std::string( " " ) + value ) + "\n" ;
	}
	directory.write( "income.sample", text ) ;
	std::vector< std::string > const base = {
		"-data", example + "example_#.gen", "income.sample", "-pheno", "status", "-frequentist", "1", "-method", "newml",
		"-cov_names", "income", "-tolerance", "1e-10", "-o", "out.csv"
	} ;
	std::string const marked = "information_matrix_is_near_singular" ;
	Result const standardised = run_taliven( directory, base ) ;
	ASSERT_EQ( standardised.status, 0 ) << standardised.out ;
	EXPECT_EQ( count_of( read_file( directory.path( "out.csv" ) ), marked ), 0u ) ;
	// Raw, the fits run on the income centred and scaled all the same: the
	// check marks no row either (it marked most of them while the fits ran
	// on the raw values).
	Result const raw = run_taliven( directory, with( base, { "-use_raw_covariates" } ) ) ;
	ASSERT_EQ( raw.status, 0 ) << raw.out ;
	EXPECT_EQ( count_of( read_file( directory.path( "out.csv" ) ), marked ), 0u ) ;
}
