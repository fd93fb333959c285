#ifndef RUZEREV_SNPDATASOURCECHAIN_HPP
#define RUZEREV_SNPDATASOURCECHAIN_HPP

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/wildcard.hpp"

namespace ruzerev {
	// Reads several member sources one after another as if they were one: every
	// variant of the first member, then every variant of the second, and so on.
	// Every member has the same number of samples; the chain owns its members.
	//
	// Every member must hand out the same variant when its identifying data are
	// asked for twice with no read or skip in between (the caching base gives
	// this to the file readers): the chain asks the current member again each
	// time it is itself asked.
	//
	// A member that has reached the end of its data makes the chain move on to
	// the next member. A member that fails (raises an error and is no longer
	// readable, or stops being readable while its data is read or skipped) does
	// not: the error reaches the caller, and the chain raises it again on every
	// later request until it is rewound, so that a failed file never looks like
	// a short one.
	class SNPDataSourceChain: public SNPDataSource {
	public:
		typedef std::unique_ptr< SNPDataSourceChain > UniquePtr ;

		// Opens one member per match, in order, giving each reader the match text
		// as the chromosome of its variants when its file names none (a missing
		// chromosome for an empty match text). The progress callback, when set,
		// hears (i, n) before and (i + 1, n) after the i-th of n files is opened.
		// Raises FileContainsSNPsOfDifferentSizes when a member's sample count
		// differs from the first member's; the errors of opening a file pass
		// through. Nothing is returned on failure.
		static UniquePtr create(
			std::vector< wildcard::FilenameMatch > const& matches,
			std::optional< Metadata > const& metadata = std::optional< Metadata >(),
			std::string const& filetype = "guess",
			NotifyProgress progress = NotifyProgress()
		) ;

		// An empty chain: no members, 0 samples, tests false.
		SNPDataSourceChain() ;
		~SNPDataSourceChain() override ;

		// Appends a member and merges its metadata into the chain's. Raises
		// FileContainsSNPsOfDifferentSizes when its sample count differs from the
		// first member's; the chain is then unchanged and `source` still owns the
		// rejected member. Adding does not rewind.
		void add_source( SNPDataSource::UniquePtr&& source ) ;

		// The chromosome given to the variants of members that name none (a
		// file given one on the command line): a variant without one takes
		// it, and one that names another chromosome is refused (InputError
		// naming its file, the variant and both chromosomes), since the option
		// must not override what a file says.
		void set_assumed_chromosome( Chromosome const& chromosome, std::string const& option ) ;

		// Why a member's variant lies off the chromosome its match text
		// named (create): the text of the refusal, given the member, that
		// chromosome and the variant.
		typedef std::function< std::string( std::size_t member, Chromosome const& named, VariantIdentifyingData const& variant ) > DescribeOffNamedChromosome ;
		// From now on a variant that a member's file places on another
		// chromosome than its match text named is refused (InputError on
		// the member's spec, in `describe`'s words), on every later request
		// until the chain is rewound: a file of a per-chromosome set that
		// holds other chromosomes (a merged file the set's path also
		// matches) would have their variants read twice. A variant without
		// chromosome, and the members of an empty match or added by
		// add_source, are not checked.
		void refuse_variants_off_named_chromosomes( DescribeOffNamedChromosome describe ) ;

		void set_expected_ploidy( GetPloidy get_ploidy ) override ;
		Metadata get_metadata() const override { return m_metadata ; }
		operator bool() const override ;
		unsigned int number_of_samples() const override { return m_number_of_samples ; }
		// The first member's sample identifiers (each member may have its own:
		// see get_member).
		void get_sample_ids( SampleIdGetter getter ) const override ;
		// Each member's answer, in order.
		void visit_sample_naming( SampleNamingVisitor& visitor ) const override ;
		// The members, in order; requires i < number_of_members().
		std::size_t number_of_members() const { return m_sources.size() ; }
		SNPDataSource const& get_member( std::size_t i ) const ;
		OptionalSnpCount total_number_of_snps() const override ;
		// "chain:" and the members' specs, separated by ",".
		std::string get_source_spec() const override ;
		// One line per member with its variant count and spec, a total line and
		// the number of samples.
		std::string get_summary( std::string const& prefix = "", std::size_t column_width = 20 ) const override ;

	protected:
		void get_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void ignore_snp_probability_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		std::vector< SNPDataSource::UniquePtr > m_sources ;
		std::size_t m_current_source ;
		unsigned int m_number_of_samples ;
		Metadata m_metadata ;
		// The error with which the current member failed; raised again until the
		// chain is rewound.
		std::exception_ptr m_failure ;
		std::optional< Chromosome > m_assumed_chromosome ;
		std::string m_assumed_by ;
		// Each member's chromosome by its match text (missing for none), and
		// the last chromosome name of its variants found to be that one:
		// the names of a file's variants seldom change, so the rule that
		// compares spellings runs only where one does.
		std::vector< Chromosome > m_named_chromosomes ;
		std::vector< Chromosome > m_accepted_chromosomes ;
		DescribeOffNamedChromosome m_describe_off_named_chromosome ;

		SNPDataSource& current_source() ;
		void note_failure_of_current_source() ;
		// Gives *out the assumed chromosome, or refuses another it names.
		void assume_chromosome( SNPDataSource const& source, VariantIdentifyingData* out ) ;
		// Refuses a variant off the current member's named chromosome.
		void check_named_chromosome( VariantIdentifyingData const& variant ) ;
		void check_current_source_still_readable() ;
	} ;
}

#endif
