#ifndef RUZEREV_BED_FILE_SNPDATASOURCE_HPP
#define RUZEREV_BED_FILE_SNPDATASOURCE_HPP

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"

namespace ruzerev {
	namespace impl {
		class BedFileSNPDataReader ;
	}

	// Reads a PLINK binary fileset: hard calls, two bits per sample, in a
	// SNP-major .bed file; one variant per line of the .bim file (chromosome,
	// identifier, genetic position, base-pair position, first allele, second
	// allele); one sample per line of the .fam file, which is counted when
	// the source is made. The samples' identifiers (the .fam's first two
	// fields, family and individual) are read from the .fam again only when
	// asked for, to compare them with a sample file.
	// Each variant's calls are delivered as two allele indices per sample
	// ("GT" or ":genotypes:").
	//
	// The .bim file is read line by line: a line with fewer than six fields,
	// or with a position that is not a number, raises MalformedInputError
	// naming the .bim file; only white space up to the end of the .bim file
	// ends the data. A .bed file that ends inside the block of a variant being
	// read raises MalformedInputError ("Unable to read genotypes from file").
	// The three files must agree: a .bed whose size is not 3 + ceil(N / 4) x V
	// bytes (N samples in the .fam, V variants in the .bim) is refused with
	// MalformedInputError naming the three files and the counts, when the
	// source is made if the .bed and .bim files can be read again (the .bim is
	// then read once to count its variants), and otherwise when the .bim ends
	// (extra bytes after the last block) or a block runs short.
	//
	// A variant's block is read into a buffer the source owns and reuses; the
	// reader it lends for every variant decodes it from there.
	class BedFileSNPDataSource: public IdentifyingDataCachingSNPDataSource {
	public:
		BedFileSNPDataSource(
			std::string const& bed_filename,
			std::string const& bim_filename,
			std::string const& fam_filename
		) ;
		~BedFileSNPDataSource() override ;

		Metadata get_metadata() const override ;
		operator bool() const override ;
		unsigned int number_of_samples() const override { return m_number_of_samples ; }
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount() ; }
		std::string get_source_spec() const override { return m_bed_filename ; }
		std::string const& fam_filename() const { return m_fam_filename ; }
		// Gives each sample's individual identifier (IID, the .fam's second
		// field) in order; get_family_and_individual_ids gives the family
		// identifier (FID) first. Neither gives anything when the .fam cannot
		// be read again (a pipe: can_give_sample_ids is then false). A .fam
		// line of fewer than two fields, or a .fam that no longer has one line
		// per sample or cannot be read, raises MalformedInputError naming the
		// .fam and the line; one that no longer opens raises the error of
		// opening it. Nothing is given before the whole .fam has been read.
		void get_sample_ids( SampleIdGetter getter ) const override ;
		bool can_give_sample_ids() const ;
		typedef std::function< void( std::size_t, std::string const& fid, std::string const& iid ) > FamilyIdGetter ;
		void get_family_and_individual_ids( FamilyIdGetter getter ) const ;
		void visit_sample_naming( SampleNamingVisitor& visitor ) const override { visitor.lists_families( *this ) ; }

	protected:
		void read_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void ignore_snp_probability_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		std::string const m_bed_filename ;
		std::string const m_bim_filename ;
		std::string const m_fam_filename ;
		// The .bed size was checked against the .bim and .fam when the files
		// were opened; otherwise it is checked as the data are read.
		bool m_bed_size_checked ;
		// The clean end of the .bim file was reached.
		bool m_exhausted ;
		// A .bim line could not be read: the identities no longer line up with
		// the .bed blocks, so nothing more is read until the source is rewound.
		bool m_failed ;
		// No variant has been read since the files were opened or rewound.
		bool m_at_start ;
		uint32_t m_number_of_samples ;
		std::unique_ptr< std::istream > m_bed_stream ;
		std::unique_ptr< std::istream > m_bim_stream ;
		// The current .bim line and its first six fields; reused for every variant.
		std::string m_line ;
		std::string m_fields[6] ;
		// The physical number of the current .bim line, counted from 1 (blank
		// lines included); .bim errors name it.
		uint64_t m_bim_line_number ;
		// The current variant's .bed block, and the reader that decodes it.
		std::vector< unsigned char > m_block ;
		std::unique_ptr< impl::BedFileSNPDataReader > m_reader ;

		void setup( std::string const& fam_filename ) ;
		std::size_t block_size() const { return ( std::size_t( m_number_of_samples ) + 3 ) / 4 ; }
		[[noreturn]] void bim_error( std::string const& message ) ;
		// "the .fam file ... lists N samples, whose genotypes take B bytes per variant".
		std::string describe_samples() const ;
		// Raises the error for a .bed of `bed_size` bytes and a .bim of `variants` variants that disagree.
		[[noreturn]] void bed_size_error( uint64_t bed_size, uint64_t variants ) const ;
		// Raises the error for a .bed read as a stream that holds more or fewer
		// bytes than the variants read so far take; the source then fails.
		[[noreturn]] void stream_size_error( bool too_long ) ;
		// Compares the .bed size with the .bim and .fam when all can be read
		// again; sets m_bed_size_checked when it did.
		void check_bed_size() ;
	} ;

	// The .bim or .fam file (`lower_case_ending` ".bim" or ".fam") of the
	// .bed file `bed_filename`, whose name ends in ".bed" in any letter case:
	// its name with that ending replaced. The new ending is tried in the
	// letter case of the .bed's (l.BED: l.BIM), then in lower and in upper
	// case, then in any case the folder holds (l.Bim); the first that exists
	// is taken, and the first tried when none does, so that the refusal to
	// open it names the file expected.
	std::string find_plink_companion_file( std::string const& bed_filename, std::string const& lower_case_ending ) ;

	// The arguments with which plink2 reads the fileset of these three files,
	// each word passed through `quote` (as a shell needs it): "--bfile STEM"
	// when they are STEM.bed, STEM.bim and STEM.fam, the names plink2 looks
	// for; "--bed B --bim M --fam F" otherwise (l.BED, l.BIM, l.FAM).
	std::string plink2_fileset_arguments(
		std::string const& bed_filename,
		std::string const& bim_filename,
		std::string const& fam_filename,
		std::function< std::string( std::string const& ) > const& quote
	) ;
}

#endif
