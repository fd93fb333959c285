#ifndef RUZEREV_WITH_SNP_DOSAGES_COHORT_INDIVIDUAL_SOURCE_HPP
#define RUZEREV_WITH_SNP_DOSAGES_COHORT_INDIVIDUAL_SOURCE_HPP

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/CompositeCohortIndividualSource.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/VariantIdentifyingDataTest.hpp"

namespace ruzerev {
	// A sample source that adds dosage columns of conditioning variants to
	// the samples of a cohort: for each requested variant, found once in the
	// cohort's genotype source, one continuous covariate column per dosage
	// kind, named by the variant's test and the kind (rsid~rs1:dom). Its
	// text is "with-snp-dosages:" and the wrapped source's text.
	struct WithSNPDosagesCohortIndividualSource: public CompositeCohortIndividualSource {
	public:
		typedef std::unique_ptr< WithSNPDosagesCohortIndividualSource > UniquePtr ;
		// The conditioning request: each variant's test with the dosage kinds
		// wanted for it ("add", "dom", "het", "rec"; other kinds add nothing).
		// Held in the order the user gave them, which is the order in which
		// the tests are tried, the columns added and the errors reported.
		typedef std::vector< std::pair< std::shared_ptr< VariantIdentifyingDataTest >, std::set< std::string > > > Request ;

		// Says, for a variant found for the request whose tests display as
		// the text, whether its genotypes count the other allele than the
		// one its columns are to count: its probabilities are then read the
		// other way round (AA as BB), so that every cohort's columns count
		// one allele. It may raise, to refuse a variant, and the error
		// leaves through create(). An empty one takes every variant as it is.
		typedef std::function< bool ( std::string const& display, VariantIdentifyingData const& variant ) > Orientation ;
		// Reads the genotypes of the variant whose identifying data
		// `genotypes` has just given (`variant`), sending each sample's
		// (AA, AB, BB) to the setter, and moves the source past it, as
		// read_snp_probability_data does. It may raise, and the error leaves
		// through create(). An empty one reads by read_snp_probability_data,
		// the source's genotype field as given.
		typedef std::function< void (
			SNPDataSource& genotypes,
			VariantIdentifyingData const& variant,
			SNPDataSource::GenotypeProbabilitySetter const& setter
		) > Reading ;
		// A variant found, with the display text of the tests that found it.
		typedef std::vector< std::pair< std::string, VariantIdentifyingData > > FoundVariants ;

		// Reads `genotypes` from where it stands to its end, once, and wraps
		// `source` (whose sample count must be the genotype source's) with
		// the requested columns. Requests whose tests have the same display
		// text are one variant with the kinds of them all. A variant is taken
		// by the first test it passes, and each must match exactly one:
		// a second match raises DuplicateSNPError and no match
		// KeyNotFoundError (genotype source's spec, test's display text); a
		// column name already present raises ColumnAlreadyExistsError. A
		// variant whose data cannot be read raises MalformedInputError. The
		// caller rewinds the genotype source afterwards. Each variant found
		// is put to `orientation` before its columns are made, and read by
		// `reading`.
		static UniquePtr create(
			ConstUniquePtr source,
			SNPDataSource& genotypes,
			Request const& request,
			Orientation const& orientation = Orientation(),
			Reading const& reading = Reading()
		) ;

		// The variants found, in the order of the genotype source.
		FoundVariants const& found_variants() const { return m_found ; }

		// Turns a variant spec into a new test that recognises the variant.
		// The spec is split at every character of `separators` and each piece
		// stripped of blanks; with the separator "=" the accepted forms are
		//   rs123, rsid=rs123        the primary identifier ("%" is a wildcard)
		//   snpid=SNP_A              one of the further identifiers
		//   pos=1:1000, position=1000   the position (chromosome optional).
		// Raises BadArgumentError for an empty spec, for more than two pieces
		// and for any other key (keys are compared exactly); a position that
		// does not parse raises what GenomePosition's parser raises.
		static VariantIdentifyingDataTest::UniquePtr create_snp_matcher(
			std::string const& spec,
			std::string const& separators
		) ;

	public:
		// Appends a continuous covariate column, one value per sample; NaN
		// values become missing. A name the source already has raises
		// ColumnAlreadyExistsError.
		void add_column( std::string const& name, std::vector< double > const& values ) ;

		std::size_t get_number_of_individuals() const override ;
		// The wrapped source's columns followed by the added ones.
		ColumnSpec get_column_spec() const override ;
		Entry get_entry( std::size_t sample_i, std::string const& column_name ) const override ;
		Entry get_entry( std::size_t sample_i, std::size_t column_i ) const override ;

	private:
		std::size_t const m_wrapped_column_count ;
		std::vector< std::string > m_column_names ;
		std::vector< ColumnType > m_column_types ;
		// Per added column, per sample.
		std::vector< std::vector< Entry > > m_column_values ;
		FoundVariants m_found ;

		explicit WithSNPDosagesCohortIndividualSource( ConstUniquePtr source ) ;
		void setup( SNPDataSource& genotypes, Request const& request, Orientation const& orientation, Reading const& reading ) ;
	} ;
}

#endif
