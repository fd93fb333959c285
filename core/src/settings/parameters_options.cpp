/*
 * Fills the option processor with each option's help text, number of values, default, and the
 * exclusions and implications between options. Calls chain on the entry that options[ name ]
 * returns. Declaring changes no setting: parameters::process_options first has the command line
 * parsed against this table, then copies the values into the settings. There, an option that is
 * read without asking whether it was supplied yields its declared default; one that is asked about
 * first leaves the setting's own initial value when absent. Changing a default here therefore
 * changes the run in the first case and only the help text in the second.
 */
#include <string>
#include "ruvuzezezo/OptionProcessor.hpp"
#include "ruvuzezezo/get_current_time_as_string.hpp"
#include "core/parameters.hpp"
#include "settings/parameter_defaults.hpp"

// The program's whole command-line vocabulary. Groups are listed in the help
// text in the order declared here; the options of a group in name order.

namespace core {
	// A list whose empty form cannot be meant (a selection of samples,
	// variants, covariates or phenotypes, the tests, the interactions, the
	// weights of -mean_bf) is refused when given no value, rather than taken
	// as absent. -data, given none, is refused as missing; -prior, -prior_sd
	// and -prior_mean given none act as absent, which is what they would
	// mean (no prior given), and a Bayesian newml test refuses a missing
	// -prior_sd.
	void parameters::declare_options( ruvuzezezo::OptionProcessor& options ) const {
		// A request for help, in any of the three spellings, leaves the parsing as an exception of
		// its own type, which process_options passes on unchanged.
		options.set_help_option_name( "-help" ) ;
		options.add_help_option_alias( "-h" ) ;
		options.add_help_option_alias( "--help" ) ;
		options.set_spec_option_name( "-print_parameter_spec" ) ;

		options.declare_group( "INPUT OPTIONS" ) ;
		// Values alternate between genotype and sample file: a.gen a.sample b.gen b.sample fills
		// data with a.gen and b.gen, and sample_data with the other two. This table cannot demand
		// an even count, so process_options halts on an odd one.
		options[ "-data" ]
			.set_description( "specify data files for analysis in .gen and .sample pairs. Automatic detection of .gz files." )
			.set_takes_values_until_next_option()
			.set_is_required() ;
		// process_options looks the value up in accepted_file_types(), and the declared default
		// goes through the same lookup, so it must be one of those keywords. The comparison is
		// case-sensitive.
		options[ "-filetype" ]
			// "bed" reads the PLINK binary fileset (as "binary_ped" does).
			.set_description( "Specify the file type (gen, vcf, bed, ...) of the input file supplied to -data." )
			.set_takes_single_value()
			.set_default_value( defaults::filetype ) ;
		// Read whether or not it was supplied, so the default declared here is what the run uses.
		// The comma-separated text is stored whole; process_options does not split it.
		options[ "-missing_code" ]
			.set_description( "missing code(s) for covariates and phenotypes. This can be a comma-separated list of string values." )
			.set_takes_single_value()
			.set_default_value( defaults::missing_code ) ;
		options[ "-genotype_field" ]
			.set_description( "Specify the field of VCF files from which genotypes are read (e.g. GT or GP). By default the genotype data of the file are read." )
			.set_takes_single_value() ;
		options[ "-genotype_probability_scale" ]
			.set_description( "Specify a scale to use when interpreting probability data in input files. Possible choices are \"identity\" or \"phred\", which treats probability data as phred-scaled." )
			.set_takes_single_value()
			.set_default_value( defaults::genotype_probability_scale ) ;
		// Read only when supplied, so the default is there for the help text. A typed NA is
		// accepted and leaves assume_chromosome as it was, while a value of blanks alone is
		// refused.
		options[ "-assume_chromosome" ]
			.set_description( "Treat each SNP whose chromosome cannot be determined as though it lies on the specified chromosome." )
			.set_takes_single_value()
			.set_default_value( "NA" ) ;
		// The setting is replaced only when the option is supplied, but the check that it lies
		// from 0 to 1 (both allowed) runs either way, so the setting's own initial value must pass
		// it too.
		options[ "-total_prob_limit" ]
			.set_description( "Specify that TALIVEN should treat as missing any genotype calls where the sum of probabilities is less than the given value." )
			.set_takes_single_value()
			.set_default_value( defaults::total_prob_limit ) ;
		// Compared exactly with hom, het and guess. Another value stops the run under -method
		// newml; under other methods it only draws a warning that the option has no effect.
		options[ "-haploid_genotype_coding" ]
			.set_description( "Specify whether haploid samples (e.g. males on the non-pseudoautosomal region of the X chromosome) are coded as heterozygotes (\"het\") or homozygotes (\"hom\").  You can also ask TALIVEN to guess (\"guess\") from the males' calls, which suits hard calls: imputed probabilities, which put some on both, leave the coding undetermined and the variant untested.  Read by -method newml only." )
			.set_takes_single_value()
			.set_default_value( defaults::haploid_genotype_coding ) ;

		options.declare_group( "OUTPUT OPTIONS" ) ;
		// The value "-" sends the results to standard output, and process_options then moves the
		// screen messages to standard error so that the two do not mix.
		options[ "-o" ]
			.set_description( "name of output file." )
			.set_takes_single_value() ;
		// The value is used as a file path: -no_clobber tests it for an existing file just as it
		// tests that of -o.
		options[ "-odb" ]
			.set_description( "Specify that TALIVEN should interpret the output file as a sqlite3 database, and output results to a table of the specified name." )
			.set_takes_single_value() ;
		options[ "-table_name" ]
			.set_description( "Specify that results should be stored in a table of the given name (when using -odb). In addition, a view named \"<a>View\" will also be created; results can be viewed using a command such as\n$ sqlite3 <output file> \"SELECT * FROM <a>View\"" )
			.set_takes_single_value() ;
		// An option declared without a set_takes_ call is a bare flag: process_options asks only
		// whether it was supplied.
		options[ "-use_long_column_naming_scheme" ]
			.set_description( "Specify that TALIVEN should name association test columns using long names, as in previous releases. When using this option, column names include the phenotype being tested, the covariates, and the model fitting method." ) ;
		options[ "-log" ]
			.set_description( "name of log file." )
			.set_takes_single_value() ;
		// Handled right after parsing, before the log is opened. Each genotype path is first
		// checked by the function the run itself uses, then the list is printed and the program
		// halts with code 0, or -1 when the list cannot be written.
		options[ "-list_input_files" ]
			.set_description( "Print on the standard output the files that this command line makes TALIVEN read, as its results file records them after \"# Input files:\" (what each is read as, its resolved path, its size and last modification; files that do not exist are left out), and the program's own file, then stop without reading them or writing anything. A workflow can make each job depend on exactly these files." ) ;
		options.option_excludes_option( "-o", "-odb" ) ;

		options.declare_group( "EXCLUSION OPTIONS" ) ;
		options[ "-exclude_samples" ]
			.set_description( "list of samples to be excluded (files of sample ids)." )
			.set_takes_values_until_next_option()
			.set_refused_without_values() ;
		options[ "-include_samples" ]
			.set_description( "list of samples to be included (i.e. those not in this list will be excluded)." )
			.set_takes_values_until_next_option()
			.set_refused_without_values() ;
		// Each occurrence takes one condition, and up to 100 occurrences add up to one list.
		// process_options builds a sample filter from each condition to check its form; whether
		// the column exists is found out later.
		options[ "-exclude_samples_where" ]
			.set_description( "exclude samples satisfying the given condition on a column of the sample file(s), written <column>=<value> or <column>!=<value>. This option can be given several times; samples satisfying any of the conditions are excluded." )
			.set_takes_single_value()
			.set_maximum_multiplicity( 100 ) ;
		options[ "-include_samples_where" ]
			.set_description( "include only samples satisfying the given condition on a column of the sample file(s), written <column>=<value> or <column>!=<value>. This option can be given several times; samples satisfying any of the conditions are included." )
			.set_takes_single_value()
			.set_maximum_multiplicity( 100 ) ;
		options[ "-exclude_snps" ]
			.set_description( "file listing the ids of SNPs to be excluded." )
			.set_takes_single_value() ;

		options.declare_group( "ASSOCIATION TESTS" ) ;
		// read_models turns words and numbers into codes, ignoring letter case: "-frequentist add
		// 5" gives 1 and 5. Code 6 is refused unless the method is newml. newml fits only the
		// first model listed, and the run warns about the others.
		options[ "-frequentist" ]
			.set_description( "frequentist tests to perform: one or more of 1 (or add), 2 (or dom), 3 (or rec), 4 (or gen), 5 (or het) and, under -method newml only, 6 (or het+hom)." )
			.set_takes_values_until_next_option()
			.set_refused_without_values() ;
		options[ "-bayesian" ]
			.set_description( "bayesian tests to perform: one or more of 1 (or add), 2 (or dom), 3 (or rec), 4 (or gen), 5 (or het) and, under -method newml only, 6 (or het+hom)." )
			.set_takes_values_until_next_option()
			.set_refused_without_values() ;
		// Without this option the setting holds the text "NULL", which process_options takes to
		// mean that no phenotype was named; it then halts if a test was asked for without -mpheno.
		options[ "-pheno" ]
			.set_description( "name of the phenotype to test." )
			.set_takes_single_value() ;
		options[ "-baseline_phenotype" ]
			.set_description( "specify the baseline value of discrete phenotypes.  This is used in multinomial models to set the desired baseline outcome." )
			.set_takes_single_value() ;
		// For a run with tests, process_options accepts 2 to 25 names: a single name is sent to
		// -pheno, and 26 are refused. It also requires a -bayesian model under -method expected or
		// threshold, and clears any frequentist models with a warning.
		options[ "-mpheno" ]
			.set_description( "specify name of multiple continuous phenotypes (P) to use in single test." )
			.set_takes_values_until_next_option()
			.set_refused_without_values()
			.set_hidden() ;
		// Names are matched exactly, so "NEWML" is refused. Choosing expected also switches on the
		// renormalisation that -renorm asks for.
		options[ "-method" ]
			.set_description( "method used to fit model, this can be one of \"threshold\", \"expected\", \"score\", \"ml\", \"newml\", or \"em\". " )
			.set_takes_single_value() ;
		// Read and range-checked in every run, so the default must itself be above 0.5 and at most
		// 1: 0.9 and 1 pass, 0.5 does not. A value typed under another method only draws a
		// warning.
		options[ "-call_thresh" ]
			.set_description( "threshold for calling genotypes from genotype probabilities under -method threshold: the most probable genotype is called when its probability is at least the threshold (above it, with -mpheno). The threshold must be above 0.5 and at most 1." )
			.set_takes_single_value()
			.set_default_value( defaults::call_thresh ) ;
		options[ "-summary_stats_only" ]
			.set_description( "calculate summary statistics only; perform no association tests." ) ;
		options[ "-full_parameter_estimates" ]
			.set_description( "Generate estimates of parameters relating to baseline and covariates, in addition to those for genetic effects. Currently this applies when using -method newml only." ) ;
		options.option_excludes_option( "-summary_stats_only", "-frequentist" ) ;
		options.option_excludes_option( "-summary_stats_only", "-bayesian" ) ;
		options.option_excludes_option( "-summary_stats_only", "-pheno" ) ;
		options.option_excludes_option( "-summary_stats_only", "-mpheno" ) ;
		// Asking for a test without naming a method is refused while parsing, so later checks and
		// messages can count on a method being set. The reverse is not required here: -method
		// alone passes the parser, and process_options then halts unless -summary_stats_only was
		// given.
		options.option_implies_option( "-frequentist", "-method" ) ;
		options.option_implies_option( "-bayesian", "-method" ) ;
		options.option_implies_option( "-full_parameter_estimates", "-frequentist" ) ;

		// Kept in a variable because the group exclusion further down must give the same name.
		// Options declared before the next group belong to this one, so -stratify_on, -interaction
		// and -sex_column are also ruled out by -summary_stats_only, not just the -cov_ options.
		std::string const covariates_group = "SPECIFY COVARIATES TO CONDITION ON IN ASSOCIATION TEST" ;
		options.declare_group( covariates_group ) ;
		options[ "-cov_names" ]
			.set_description( "names of covariates to condition on, separated by blanks (-cov_names age sex)." )
			.set_takes_values_until_next_option()
			.set_refused_without_values() ;
		options[ "-cov_all" ]
			.set_description( "condition on all covariates in the sample files." ) ;
		options[ "-cov_all_discrete" ]
			.set_description( "condition on all discrete covariates (D) in the sample files." ) ;
		options[ "-cov_all_continuous" ]
			.set_description( "condition on all continuous covariates (C) in the sample files." ) ;
		options[ "-stratify_on" ]
			.set_description( "Specify that tests should be stratified over the levels of the specified discrete covariate" )
			.set_takes_single_value() ;
		// Refused under any method but newml, because the other fits would leave the terms out. A
		// repeated covariate, as in "age sex age", is refused as well.
		options[ "-interaction" ]
			.set_description( "Specific to -methods newml.  Specify that TALIVEN should include an interaction term with each of the specified covariates. Each adds a column of each genetic effect times the covariate (one for each level but the reference of a discrete covariate), and a Bayesian model a value to -prior_sd and -prior_mean for each such column." )
			.set_takes_values_until_next_option()
			.set_refused_without_values() ;
		// The default is used when the option is absent. process_options records separately
		// whether it was typed, so that the warning under other methods appears only for a value
		// the user gave.
		options[ "-sex_column" ]
			.set_description( "Specify the name of a column of type D in the sample file(s) which specifies the sex of samples. Values in the column must be \"f\", \"m\", \"male\", \"female\", 1 (male) or 2 (female), in any letter case; any other value makes the sample's sex unknown.  Read by -method newml only." )
			.set_takes_single_value()
			.set_default_value( "sex" ) ;
		// These six lines cover every pair of the four ways to choose covariates, so at most one
		// can be in force. parameters::print relies on this when it looks only at the first entry
		// of cov_codes.
		options.option_excludes_option( "-cov_names", "-cov_all" ) ;
		options.option_excludes_option( "-cov_names", "-cov_all_discrete" ) ;
		options.option_excludes_option( "-cov_names", "-cov_all_continuous" ) ;
		options.option_excludes_option( "-cov_all", "-cov_all_discrete" ) ;
		options.option_excludes_option( "-cov_all", "-cov_all_continuous" ) ;
		options.option_excludes_option( "-cov_all_discrete", "-cov_all_continuous" ) ;

		std::string const conditioning_group = "SPECIFY SNPS TO CONDITION ON IN ASSOCIATION TEST" ;
		options.declare_group( conditioning_group ) ;
		// Variants and dosages share one list, each dosage belonging to the variant before it:
		// "rs1 dom het rs2" conditions on dom and het at rs1 and, for want of a dosage, on add at
		// rs2. The word gen is stored as add plus het, and a dosage ahead of any variant halts the
		// run.
		options[ "-condition_on" ]
			.set_description( "condition on additive, dominant, recessive, heterozygote or general (additive + heterozygote) dosages at the SNPs with specified snp or rsids." )
			.set_takes_values_until_next_option()
			.set_refused_without_values() ;
		// Group exclusions cover only the options declared so far, so these come
		// after both groups are complete.
		options.option_excludes_group( "-summary_stats_only", covariates_group ) ;
		options.option_excludes_group( "-summary_stats_only", conditioning_group ) ;

		options.declare_group( "BAYESIAN BINARY TRAIT MODEL PRIORS" ) ;
		options[ "-t_prior" ]
			.set_description( "use t priors (rather than normal priors) for the genetic effects." ) ;
		// Read only when supplied, and then it must be a finite number above 0. It does not switch
		// on t priors by itself; -t_prior does that.
		options[ "-t_df" ]
			.set_description( "degrees of freedom for tdistribution (default is 3)." )
			.set_takes_single_value()
			.set_default_value( defaults::t_df ) ;
		// process_options parses these specifications only under -method newml with a frequentist
		// model.
		options[ "-prior" ]
			.set_description( "Priors for named model parameters in -method newml." )
			.set_takes_values_until_next_option()
			.set_hidden() ;
		// The number of values depends on the phenotype's levels and the interaction columns,
		// unknown until the data are read, so only their sign and finiteness are checked early.
		// The gen model with one continuous interaction covariate needs 1 + 2 + 2 = 5 values, and
		// 10 for three outcome levels. They are stored as typed, not squared as in -prior_add.
		options[ "-prior_sd" ]
			.set_description( "Prior standard deviations for bayesian model parameters in -method newml. Note only SDs for baseline and genetic effect parameters (not covariates) should be specified here. For case/control traits this should take 2 values (add, dom, rec, het models) or 3 values (gen model). With -interaction, add one value for each genetic effect times each interaction column: 3 values for the add model with one continuous covariate in -interaction, 5 for the gen model (a discrete covariate has a column for each level but its reference). For categorical traits with N+1 outcome levels, N times as many values should be supplied (2N or 3N without -interaction). To verify the order of model parameters, we advise to run a frequentist model first and inspect the screen output showing the model." )
			.set_takes_values_until_next_option() ;
		options[ "-prior_mean" ]
			.set_description( "Prior means for bayesian model parameters in -method newml. This is optional; if not supplied it is assumed all prior means are zero. When given, it takes as many values as -prior_sd, in the same order." )
			.set_takes_values_until_next_option() ;
		// Each set_default_value call adds one value, in the order of the description. read_prior
		// squares every second value into a variance, so 0 1 0 0.2 is stored as 0, 1, 0, 0.04. It
		// returns at once when the option is absent, so these defaults reach the help text but not
		// the setting.
		options[ "-prior_add" ]
			.set_description( "prior for the additive model: intercept mean, intercept standard deviation, genetic effect mean and genetic effect standard deviation." )
			.set_takes_values( 4 )
			.set_default_value( 0 ).set_default_value( 1 ).set_default_value( 0 ).set_default_value( 0.2 ) ;
		options[ "-prior_dom" ]
			.set_description( "prior for the dominant model, with the same four values as -prior_add." )
			.set_takes_values( 4 )
			.set_default_value( 0 ).set_default_value( 1 ).set_default_value( 0 ).set_default_value( 0.5 ) ;
		options[ "-prior_rec" ]
			.set_description( "prior for the recessive model, with the same four values as -prior_add." )
			.set_takes_values( 4 )
			.set_default_value( 0 ).set_default_value( 1 ).set_default_value( 0 ).set_default_value( 0.5 ) ;
		options[ "-prior_het" ]
			.set_description( "prior for the heterozygote model, with the same four values as -prior_add." )
			.set_takes_values( 4 )
			.set_default_value( 0 ).set_default_value( 1 ).set_default_value( 0 ).set_default_value( 0.5 ) ;
		// The count must equal the size of the prior_gen array, which read_prior checks. Positions
		// 2, 4 and 6 are standard deviations and must be above 0: the values shown would be stored
		// as 0, 1, 0, 0.04, 0, 0.25.
		options[ "-prior_gen" ]
			.set_description( "prior for the general model: intercept mean and standard deviation, then the mean and standard deviation of each of the two genetic effects." )
			.set_takes_values( 6 )
			.set_default_value( 0 ).set_default_value( 1 )
			.set_default_value( 0 ).set_default_value( 0.2 )
			.set_default_value( 0 ).set_default_value( 0.5 ) ;
		// Read twice. likelihood_prior_cov, for -method newml, takes both values unsquared in
		// every run, the default included. prior_cov, for the other methods, changes only when the
		// option is supplied and then holds the square, so 31.6228 becomes a variance of about
		// 1000.
		options[ "-prior_cov" ]
			.set_description( "prior for the covariate effects: mean and standard deviation. Values given are read so under every method. When this option is absent, the Bayesian tests of -method score, ml, em, expected and threshold use mean 0 and variance 1000 (standard deviation 31.6, as -prior_cov 0 31.6228 gives), and -method newml uses the default below (standard deviation 1000)." )
			.set_takes_values( 2 )
			.set_default_value( 0 ).set_default_value( 1000 ) ;
		// Means line up with the standard deviations value by value, so they need that list beside
		// them. The standard deviations can stand alone, with all means taken as zero.
		options.option_implies_option( "-prior_mean", "-prior_sd" ) ;

		options.declare_group( "BAYESIAN QUANTITATIVE TRAIT MODEL PRIORS" ) ;
		// This group declares no defaults because which priors are needed depends on the models
		// and phenotype. process_options copies just those supplied, and the analysis later checks
		// that the ones it uses were given.
		options[ "-prior_qt_mean_b" ]
			.set_description( "prior mean of beta in QT models." )
			.set_takes_single_value() ;
		options[ "-prior_qt_mean_q" ]
			.set_description( "prior mean of q in QT models." )
			.set_takes_single_value() ;
		// Already a variance, so it is stored as typed; -prior_add and its relatives take standard
		// deviations and are squared.
		options[ "-prior_qt_V_b" ]
			.set_description( "prior variance parameter of beta in QT models." )
			.set_takes_single_value() ;
		options[ "-prior_qt_V_q" ]
			.set_description( "prior variance parameter of q in QT models." )
			.set_takes_single_value() ;
		options[ "-prior_qt_a" ]
			.set_description( "a parameter for inverse gamma IG(a,b) prior in QT models." )
			.set_takes_single_value() ;
		options[ "-prior_qt_b" ]
			.set_description( "b parameter for inverse gamma IG(a,b) prior in QT models." )
			.set_takes_single_value() ;
		options[ "-prior_mqt_c" ]
			.set_description( "dispersion parameter for inverse-Wishart prior distribution of multi-variate bayesian linear model." )
			.set_takes_single_value() ;
		options[ "-prior_mqt_Q" ]
			.set_description( "Prior for Q parameter of inverse-Wishart distribution of multi-variate bayesian linear model." )
			.set_takes_single_value() ;

		options.declare_group( "BAYESIAN MODEL AVERAGING OPTION" ) ;
		// Takes one whole-number weight of at least 0 for each -bayesian model, in the same order,
		// and at least one must be above 0 because the mean divides by their sum. With "-bayesian
		// 1 2 -mean_bf 3 1" the mean is three times the first factor plus the second, divided by
		// 4.
		options[ "-mean_bf" ]
			.set_description( "calculate log10(Mean BF) where the mean BF is a weighted mean with weights w1,...,wn." )
			.set_takes_values_until_next_option()
			.set_refused_without_values() ;

		options.declare_group( "OTHER OPTIONS" ) ;
		options[ "-debug" ]
			.set_description( "Print information to the log file useful for debugging the model fitting process." ) ;
		// The settings record keeps its own 10 iterations when this option is
		// absent; the declared 20 is what the likelihood-based fits read, so
		// the text says which default is whose.
		options[ "-max_iterations" ]
			.set_description( "maximum number of iterations of the fits of the missing-data likelihood: unless this option is given, 20 under -method newml (the default shown) and 10 under -method ml and em (and in the EM fits that -method score falls back to). The fits of -method expected and threshold are not limited by it." )
			.set_takes_single_value()
			.set_default_value( defaults::declared_max_iterations ) ;
		options[ "-printids" ]
			.set_description( "print the ids of SNPs as they are analysed." ) ;
		// The 100 appears only in the text, not as a declared default: the chunk setting changes
		// only when the option is supplied, and the value must then be at least 1.
		options[ "-chunk" ]
			.set_description( "read SNPs in chunks of size x in at a time (default is 100)." )
			.set_takes_single_value() ;
		options[ "-hwe" ]
			.set_description( "calculate Hardy-Weinberg statistics for each cohort and combined data." ) ;
		// The ids go into a set, so a repeated one counts once.
		options[ "-snpid" ]
			.set_description( "analyze only 1 SNP with given id." )
			.set_takes_values_until_next_option()
			.set_refused_without_values() ;
		// The values are joined with blanks and split again at blanks, tabs and newlines, so two
		// words and one quoted word holding two ranges mean the same. Every range is parsed before
		// any input is opened, and one malformed range stops the run.
		options[ "-range" ]
			.set_description( "Operate only on SNPs within one of the given ranges." )
			.set_takes_values_until_next_option()
			.set_refused_without_values() ;
		options[ "-overlap" ]
			.set_description( "Operate only on the \"overlap\" set of SNPs common to all cohorts." ) ;
		// Read in every run. It must be at least 0, where 0 means no limit, but at least 1 under
		// -method newml.
		options[ "-lower_sample_limit" ]
			.set_description( "TALIVEN relies on asymptotic approximations and by default will only run association tests when there are at least 100 informative samples.  Use this option to change this limit." )
			.set_takes_single_value()
			.set_default_value( defaults::lower_sample_limit ) ;
		// The default text is put together when the options are declared, so its time is taken
		// before the command line is parsed. The description below reads the clock again and may
		// show a slightly later time.
		options[ "-analysis_name" ]
			.set_description( "Set the name of the analysis.  This does not affect the analysis but is useful for tagging the result set with a memorable identifier." )
			.set_takes_single_value()
			.set_default_value( "TALIVEN " + version + " analysis, started " + ruvuzezezo::get_current_time_as_string() ) ;
		options[ "-analysis_description" ]
			.set_description( "Set a description of the analysis.  This does not affect the analysis but is stored with the results." )
			.set_takes_single_value()
			.set_default_value( "TALIVEN v" + version + " analysis, started " + ruvuzezezo::get_current_time_as_string() ) ;
		options[ "-use_raw_phenotypes" ]
			.set_description( "Do not normalise continuous phenotypes to have mean 0 and variance 1." ) ;
		options[ "-use_raw_covariates" ]
			.set_description( "Do not normalise continuous covariates to have mean 0 and variance 1." ) ;
		options[ "-quantile_normalise_phenotypes" ]
			.set_description( "Quantile normalise phenotype values (for non-excluded samples) before analysis." ) ;
		// One of two ways to turn renormalisation on, the other being -method expected; leaving
		// the flag out does not turn it off for that method.
		options[ "-renorm" ]
			.set_description( "Normalise genotype call probabilities (per SNP, per individual) to sum to 1." ) ;

		// Not every option of this group is hidden from the help text.
		options.declare_group( "HIDDEN OPTIONS" ) ;
		// Hiding is set option by option and affects the help text; a hidden option is parsed like
		// any other.
		options[ "-debugxq" ]
			.set_description( "print basic summary output of the association tests." )
			.set_hidden() ;
		options[ "-debugxq2" ]
			.set_description( "print advanced summary output of the association tests." )
			.set_hidden() ;
		options[ "-print_samples" ]
			.set_description( "print the contents of the sample files." )
			.set_hidden() ;
		options[ "-info_limit" ]
			.set_description( "limit on the information measure." )
			.set_takes_single_value()
			.set_hidden() ;
		// An expected count need not be whole, so it is read as a floating-point number. A
		// supplied value must be finite and at least 0.
		options[ "-minimum_predictor_count" ]
			.set_description( "Set the minimum number of observations. For additive model test this is an expected minor allele count.  For nonadditive tests it is the expected count of the dominant, recessive or heterozygote predictor.  Variants with minor predictor count below this threshhold will still be included in output files, but without association test statistics." )
			.set_takes_single_value()
			.set_default_value( defaults::minimum_predictor_count ) ;
		// Read and checked in every run, so the default must also be a finite number above 0.
		options[ "-tolerance" ]
			.set_description( "convergence tolerance of the iterative model fits. Under -method newml it also bounds the check that the fitted covariance inverts the information matrix: a model that fails the check gets the comment information_matrix_is_near_singular and no LRT p-value. On the example data the check marks no row down to 1e-14, also with -use_raw_covariates and a covariate near 50,000 (the fits scale continuous covariates either way), and a quarter to a third of the rows at 1e-15: keep the tolerance at 1e-12 or above." )
			.set_takes_single_value()
			.set_default_value( defaults::declared_tolerance ) ;
		options[ "-onechunk" ]
			.set_description( "analyse only the first chunk of SNPs." )
			.set_hidden() ;
		// Without a declared default, the setting keeps its own initial value unless the option is
		// supplied.
		options[ "-singular_value_limit" ]
			.set_description( "Specify that TALIVEN should refuse to perform the association test at SNPs where the singular value of the design matrix is less than the given value: the smallest singular value of the genetic columns (centred on their means) beside the intercept, and under -method expected and threshold also that of what the intercept and covariates leave of the genetic columns (their least-squares residuals), which depends on the covariates only through the columns they span, never on their coding, scale or reference level." )
			.set_takes_single_value()
			.set_hidden() ;
		options[ "-no_clobber" ]
			.set_description( "Specify that TALIVEN should not overwrite output files.  TALIVEN will do nothing if the output file already exists.\n" ) ;
	}
}
