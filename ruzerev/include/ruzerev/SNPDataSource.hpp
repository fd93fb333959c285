#ifndef RUZEREV_SNPDATASOURCE_HPP
#define RUZEREV_SNPDATASOURCE_HPP

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/VariantDataReader.hpp"

namespace ruzerev {
	class SNPDataSource ;
	class BedFileSNPDataSource ;

	// Told, file by file, how the files of a genotype source name their
	// samples, for the check that they are the samples of the cohort's sample
	// file, which is joined to them by position.
	class SampleNamingVisitor {
	public:
		virtual ~SampleNamingVisitor() {}
		// A file whose sample identifiers, if it has any, are not compared
		// with the sample file's.
		virtual void samples_not_compared( SNPDataSource const& file ) = 0 ;
		// A file that stores its samples' identifiers (it may store none):
		// get_sample_ids gives those it stores.
		virtual void stores_sample_ids( SNPDataSource const& file ) = 0 ;
		// A PLINK fileset, whose .fam lists every sample's family and
		// individual identifiers.
		virtual void lists_families( BedFileSNPDataSource const& file ) = 0 ;
	} ;

	// A pull-style source of genotype data. Callers follow one protocol:
	// get_snp_identifying_data(); while the source tests true, exactly one of
	// read_variant_data(), ignore_snp_probability_data() or
	// read_snp_probability_data(); repeat. The base class enforces the protocol
	// and keeps the count of variants read, which readers use as the variant
	// index in their error messages.
	class SNPDataSource {
	public:
		typedef std::unique_ptr< SNPDataSource > UniquePtr ;
		typedef std::optional< uint64_t > OptionalSnpCount ;
		typedef std::function< void( uint64_t, OptionalSnpCount ) > ListingProgress ;
		typedef std::function< void( uint64_t, uint64_t ) > NotifyProgress ;
		typedef std::function< void( uint64_t, double, double, double ) > GenotypeProbabilitySetter ;
		typedef std::function< void( uint64_t, std::string const& ) > SampleIdGetter ;
		typedef std::function< int( Chromosome const&, uint64_t ) > GetPloidy ;
		typedef std::multimap< std::string, std::map< std::string, std::string > > Metadata ;
		typedef std::function< void() > ResetCallback ;

		enum State { e_HaveReadIdentifyingData = 0, e_HaveNotReadIdentifyingData = 1 } ;

		static UniquePtr create(
			std::string const& filename,
			Chromosome const& chromosome,
			std::optional< Metadata > const& metadata = std::optional< Metadata >(),
			std::string const& filetype = "guess"
		) ;

		SNPDataSource() ;
		SNPDataSource( SNPDataSource const& ) = delete ;
		SNPDataSource& operator=( SNPDataSource const& ) = delete ;
		virtual ~SNPDataSource() ;

		virtual void set_expected_ploidy( GetPloidy ) {}
		virtual Metadata get_metadata() const = 0 ;
		virtual void list_snps( std::function< void( VariantIdentifyingData const& ) > callback, ListingProgress progress = ListingProgress() ) ;
		virtual std::vector< VariantIdentifyingData > list_snps( ListingProgress progress = ListingProgress() ) ;
		virtual operator bool() const = 0 ;
		virtual unsigned int number_of_samples() const = 0 ;
		virtual void get_sample_ids( SampleIdGetter ) const {}
		// Tells the visitor how each file this source reads names its
		// samples, file after file: once for a source of one file.
		virtual void visit_sample_naming( SampleNamingVisitor& visitor ) const { visitor.samples_not_compared( *this ) ; }
		virtual OptionalSnpCount total_number_of_snps() const = 0 ;
		virtual std::string get_source_spec() const = 0 ;
		virtual SNPDataSource const& get_parent_source() const { return *this ; }
		virtual SNPDataSource const& get_base_source() const { return *this ; }
		virtual std::string get_summary( std::string const& prefix = "", std::size_t column_width = 20 ) const ;

		// Protocol operations.
		SNPDataSource& get_snp_identifying_data( VariantIdentifyingData* out ) ;
		VariantDataReader::UniquePtr read_variant_data() ;
		SNPDataSource& ignore_snp_probability_data() ;
		SNPDataSource& read_snp_probability_data( GenotypeProbabilitySetter const& setter, std::string const& genotype_field = ":genotypes:" ) ;
		void reset_to_start() ;
		uint64_t number_of_snps_read() const { return m_number_of_snps_read ; }

		// Run after every rewind, once the source stands at its first variant.
		void set_reset_callback( ResetCallback callback ) { m_reset_callback = std::move( callback ) ; }

	protected:
		State get_state() const { return m_state ; }

		virtual void get_snp_identifying_data_impl( VariantIdentifyingData* out ) = 0 ;
		virtual VariantDataReader::UniquePtr read_variant_data_impl() = 0 ;
		virtual void ignore_snp_probability_data_impl() = 0 ;
		virtual void reset_to_start_impl() = 0 ;

	private:
		uint64_t m_number_of_snps_read ;
		State m_state ;
		ResetCallback m_reset_callback ;
		// What an implementation fills; swapped into the caller's object when
		// the source stays good, so that neither allocates per variant.
		VariantIdentifyingData m_identifying_data ;
	} ;

	// Base of sources that read a variant's identifying data once and hand the
	// same variant out again when asked twice before its data is read or skipped.
	class IdentifyingDataCachingSNPDataSource: public SNPDataSource {
	protected:
		void get_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		virtual void read_snp_identifying_data_impl( VariantIdentifyingData* out ) = 0 ;
	private:
		VariantIdentifyingData m_cached_identifying_data ;
	} ;

	// Base of sources that wrap, and own, one other source: what they do not
	// answer themselves is the wrapped source's answer, skipping a variant
	// skips it there, and their spec is a prefix before the wrapped source's.
	class WrappingSNPDataSource: public SNPDataSource {
	public:
		Metadata get_metadata() const override { return m_source->get_metadata() ; }
		operator bool() const override { return bool( *m_source ) ; }
		unsigned int number_of_samples() const override { return m_source->number_of_samples() ; }
		void get_sample_ids( SampleIdGetter getter ) const override { m_source->get_sample_ids( getter ) ; }
		OptionalSnpCount total_number_of_snps() const override { return m_source->total_number_of_snps() ; }
		std::string get_source_spec() const override { return m_spec_prefix + m_source->get_source_spec() ; }
		SNPDataSource const& get_parent_source() const override { return *m_source ; }
		SNPDataSource const& get_base_source() const override { return m_source->get_base_source() ; }

	protected:
		// Takes over the source, which must not be empty.
		WrappingSNPDataSource( SNPDataSource::UniquePtr source, char const* spec_prefix ) ;

		void ignore_snp_probability_data_impl() override { m_source->ignore_snp_probability_data() ; }

		SNPDataSource::UniquePtr const m_source ;

	private:
		char const* const m_spec_prefix ;
	} ;

	std::vector< VariantIdentifyingData > get_list_of_snps_in_source(
		SNPDataSource& source,
		SNPDataSource::ListingProgress progress = SNPDataSource::ListingProgress()
	) ;

	// Whether the name ends with the ending (given in lower case) in any
	// letter case: ".vcf" ends data.vcf, data.VCF and data.Vcf.
	bool ends_with_in_any_case( std::string const& name, std::string const& lower_case_ending ) ;

	// Guess the file type from the end of the file name, in any letter case:
	// returns (type, name), with an empty type where no known ending matches.
	std::pair< std::string, std::string > uniformise( std::string const& filename ) ;

	// The file-type keywords that SNPDataSource::create reads with a reader of
	// this version: "guess" first, then "gen", "bgen", "binary_ped", "dosage",
	// "vcf", "long", "shapeit_haplotypes", "impute_haplotypes", "impute_allele_probs",
	// "hlaimp", "hapmap_haplotypes".
	std::vector< std::string > const& get_readable_file_types() ;

	// True for every keyword SNPDataSource::create knows (the readable ones).
	// Any other keyword reads the file as GEN.
	bool is_known_file_type( std::string const& filetype ) ;

	// When SNPDataSource::create, given `filetype`, reads `filename` as GEN
	// only because the type is left to the name ("guess") and the name ends
	// in none of the known endings: the words that say so and name the
	// -filetype of the formats such names hide (the haplotype formats first),
	// to follow a refusal that would not say it; otherwise empty. When the
	// file's first bytes are those of a VCF, BGEN, dosage or PLINK .bed file
	// (looked at only in a file that can be read again), the words go on to
	// name that format and its -filetype or ending.
	std::string describe_read_as_gen( std::string const& filename, std::string const& filetype ) ;
}

#endif
