#ifndef CORE_RUN_DATA_HPP
#define CORE_RUN_DATA_HPP

#include <cstddef>
#include <string>
#include <vector>
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/CrossCohortCovariateValueMapping.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "tabulo/Storage.hpp"
#include "core/parameters.hpp"

namespace core {
	class context ;

	// A covariate asked for that the run leaves out of every test, and why,
	// as the words that follow "left out of the analysis ": "for its one
	// value over the 200 samples analysed (...)", "as a linear function of
	// "age" over ...".
	struct LeftOutCovariate {
		std::string name ;
		std::string reason ;
		// One value over the samples analysed (else collinear).
		bool constant ;
	} ;

	// What the tests read of the run, once its sample files are read: the
	// settings, every cohort's samples, the value mappings, the chosen
	// phenotypes and covariates with their values, and the names the result
	// columns are made of. A read-only view the context hands out
	// (context::run_data()); it refers to the context's data and is valid as
	// long as the context lives. Cohorts are numbered from 0 in the order of
	// the -data pairs.
	struct RunData {
		typedef std::vector< ruzerev::CohortIndividualSource::ConstUniquePtr > SampleSources ;
		typedef std::vector< ruzerev::CrossCohortCovariateValueMapping::UniquePtr > ValueMappings ;
		typedef std::vector< std::vector< std::vector< double > > > PerCohortPerSampleValues ;

		parameters const& params ;
		// Where the run's messages go (the screen and the log).
		ruvuzezezo::OstreamTee& tee ;
		// Per cohort: the sample source, filtered as the settings ask.
		SampleSources const& sample_sources ;
		// One per column of the first cohort's sample file, in column order.
		ValueMappings const& value_mappings ;
		// Per cohort: samples after exclusions.
		std::vector< int > const& cohort_sample_counts ;
		// Index into phenotype_names of the -pheno phenotype, -1 for none.
		int const& phenotype_index ;
		// Indices into phenotype_names of the -mpheno phenotypes.
		std::vector< int > const& phenotype_indices ;
		// Phenotype columns of the first cohort's sample file, in column
		// order, with their type codes "B" or "P".
		std::vector< std::string > const& phenotype_names ;
		std::vector< std::string > const& phenotype_types ;
		// [cohort][sample][phenotype], NaN for missing.
		PerCohortPerSampleValues const& phenotypes ;
		// [cohort][sample][j]: 1.0 (the intercept) at j = 0, then the value of
		// every covariate column in column order; entry j is the covariate
		// covariate_names[j-1].
		PerCohortPerSampleValues const& covariates ;
		// Positions of the covariate columns in the first cohort's sample
		// file, with their names and type codes "D" or "C".
		std::vector< std::size_t > const& covariate_column_indices ;
		std::vector< std::string > const& covariate_names ;
		std::vector< std::string > const& covariate_types ;
		// The covariates the run tests with, in the order chosen: 1-based
		// places in covariate_names (conditioning dosages included).
		std::vector< int > const& chosen_covariates ;
		// Per covariate column (indexed as covariate_names): the mapped
		// levels (from 1, ascending) of a discrete covariate that the design
		// gives no indicator column, because no sample analysed carries them
		// or because their indicator is a linear function of the intercept and
		// the design columns before it; empty for every other column. The
		// baseline of a discrete covariate is its first level not listed here.
		std::vector< std::vector< int > > const& left_out_levels ;
		// The covariates asked for that are not among chosen_covariates
		// because they carry no information of their own over the samples
		// analysed, in the order they were asked for.
		std::vector< LeftOutCovariate > const& left_out_covariates ;
		// Cohort 1's records of the -condition_on variants, whose dosages
		// are among the covariates.
		std::vector< ruzerev::VariantIdentifyingData > const& conditioning_variants ;
		// The names of the covariate columns that hold their dosages.
		std::vector< std::string > const& conditioning_covariate_names ;

		// Whether the variant is one of conditioning_variants, by the rule
		// that joins cohorts' records of one variant (chromosome, position
		// and alleles; a record without chromosome is not one with). Its
		// dosage is then among the covariates: its effect is not identified
		// (the likelihood of a missing-data fit has several maxima and
		// limits along the dosage), so no method reports one.
		bool conditions_on( ruzerev::VariantIdentifyingData const& variant ) const ;

		// The results sink; the context must have been sent one.
		tabulo::Storage& storage() const ;
		// The results sink, or null where the context has none yet (a
		// test made by hand).
		tabulo::Storage* storage_if_any() const ;
		// As the context's functions of the same names: the prefix of a
		// test's result columns, the i-th phenotype's and the i-th chosen
		// covariate's names, the value mapping of a column of the first
		// cohort's sample file, and the model name of a -frequentist or
		// -bayesian code.
		std::string get_association_test_column_name_prefix( std::string const& test_name ) const ;
		std::string get_phenotype_name( unsigned int i ) const ;
		std::string get_covariate_name( unsigned int i ) const ;
		ruzerev::CrossCohortCovariateValueMapping const& value_mapping( std::string const& column_name ) const ;
		std::string get_risk_model_name( int model ) const ;

	private:
		friend class context ;
		explicit RunData( context const& owner ) ;
		context const& m_owner ;
	} ;
}

#endif
