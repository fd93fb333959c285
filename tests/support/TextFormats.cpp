/*
 * Builds genotype fixtures in memory: each writer walks the variants in order, appends one record
 * apiece and returns the finished contents without touching the disk. Calls are indexed as
 * calls[variant][sample], so the writers that take them need a row for every variant. GEN lines
 * take probabilities instead, which call_probabilities derives from hard calls.
 */
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include "Bytes.hpp"
#include "TextFormats.hpp"

namespace testing_support {
	Probabilities call_probabilities( int call ) {
		switch( call ) {
			case 0: return { 1, 0, 0 } ;
			case 1: return { 0, 1, 0 } ;
			case 2: return { 0, 0, 1 } ;
			default: return { 0, 0, 0 } ;
		}
	}

	std::vector< Probabilities > call_probabilities( std::vector< int > const& calls ) {
		std::vector< Probabilities > result ;
		for( int call: calls ) {
			result.push_back( call_probabilities( call ) ) ;
		}
		return result ;
	}

	std::string gen_line( VariantId const& v, std::vector< Probabilities > const& samples, bool with_chromosome ) {
		// Without a chromosome the prefix is empty, so the line starts at the SNPID with no
		// leading blank.
		std::string line = ( with_chromosome ? v.chromosome + " " : std::string() ) + v.snpid + " " + v.rsid + " " + std::to_string( v.position ) ;
		for( std::string const& allele: v.alleles ) {
			line += " " + allele ;
		}
		// A %.6g double takes at most 13 characters (-1.23457e-308), so three with their blanks
		// and the terminator need 43 bytes.
		char values[96] ;
		for( Probabilities const& p: samples ) {
			std::snprintf( values, sizeof values, " %.6g %.6g %.6g", p[0], p[1], p[2] ) ;
			line += values ;
		}
		return line + "\n" ;
	}

	std::string sample_file( std::string const& columns, std::string const& types, std::vector< std::pair< std::string, std::string > > const& samples ) {
		// Adds the separating blank only when there is something to separate, so empty columns,
		// types or values leave no trailing blank.
		auto const with = []( std::string const& first, std::string const& rest ) { return rest.empty() ? first : first + " " + rest ; } ;
		std::string text = with( "ID_1 ID_2 missing", columns ) + "\n" + with( "0 0 0", types ) + "\n" ;
		for( auto const& sample: samples ) {
			text += with( sample.first + " " + sample.first + " 0", sample.second ) + "\n" ;
		}
		return text ;
	}

	std::string dosage_file( std::vector< std::string > const& sample_names, std::vector< VariantId > const& variants, std::vector< std::vector< int > > const& calls ) {
		std::string text = "chromosome SNPID rsid position alleleA alleleB" ;
		for( std::string const& name: sample_names ) {
			text += " " + name ;
		}
		text += "\n" ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			VariantId const& id = variants[v] ;
			text += id.chromosome + " " + id.snpid + " " + id.rsid + " " + std::to_string( id.position ) ;
			for( std::string const& allele: id.alleles ) {
				text += " " + allele ;
			}
			// Calls are printed as plain numbers with no upper limit; only negative ones become
			// NA.
			for( int call: calls[v] ) {
				text += call < 0 ? " NA" : " " + std::to_string( call ) ;
			}
			text += "\n" ;
		}
		return text ;
	}

	std::string vcf_of_calls( std::vector< std::string > const& sample_names, std::vector< VariantId > const& variants, std::vector< std::vector< int > > const& calls ) {
		std::string text = "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" ;
		for( std::string const& name: sample_names ) {
			text += "\t" + name ;
		}
		text += "\n" ;
		// Indexed by the call itself, so calls must not exceed 2.
		char const* const gt[3] = { "0/0", "0/1", "1/1" } ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			VariantId const& id = variants[v] ;
			// at() throws std::out_of_range for a variant with fewer than two alleles; further
			// alleles are not written.
			text += id.chromosome + "\t" + std::to_string( id.position ) + "\t" + id.rsid + "\t" + id.alleles.at( 0 ) + "\t" + id.alleles.at( 1 ) + "\t.\t.\t.\tGT" ;
			for( int call: calls[v] ) {
				text += std::string( "\t" ) + ( call < 0 ? "./." : gt[ call ] ) ;
			}
			text += "\n" ;
		}
		return text ;
	}

	PlinkFileset plink_fileset( std::vector< VariantId > const& variants, std::vector< std::vector< int > > const& calls ) {
		PlinkFileset result ;
		Bytes bed ;
		// The PLINK signature, then the mode byte 1 for SNP-major order: one block of packed
		// samples per variant.
		bed.u8( 0x6C ).u8( 0x1B ).u8( 0x01 ) ;
		std::size_t number_of_samples = 0 ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			VariantId const& id = variants[v] ;
			result.bim += id.chromosome + "\t" + id.rsid + "\t0\t" + std::to_string( id.position ) + "\t" + id.alleles.at( 0 ) + "\t" + id.alleles.at( 1 ) + "\n" ;
			// Two bits a sample, four samples a byte: 00 homozygous first
			// allele, 01 missing, 10 heterozygous, 11 homozygous second allele.
			std::vector< int > const& row = calls[v] ;
			// The last row decides how many samples the fam text lists, so rows should have equal
			// length; with no variants it stays empty.
			number_of_samples = row.size() ;
			for( std::size_t first = 0; first < row.size(); first += 4 ) {
				uint32_t byte = 0 ;
				for( std::size_t i = first; i < row.size() && i < first + 4; ++i ) {
					uint32_t const code = row[i] == 0 ? 0 : row[i] == 1 ? 2 : row[i] == 2 ? 3 : 1 ;
					// The first sample takes the lowest bits: calls 0, 1, 2, -1 give codes 0, 2,
					// 3, 1 and the byte 0 + 8 + 48 + 64 = 0x78. A short last group leaves its high
					// bits zero, and each variant starts a new byte.
					byte |= code << ( 2 * ( i - first ) ) ;
				}
				bed.u8( byte ) ;
			}
		}
		result.bed = bed.data ;
		for( std::size_t i = 1; i <= number_of_samples; ++i ) {
			result.fam += "f" + std::to_string( i ) + " s" + std::to_string( i ) + " 0 0 1 -9\n" ;
		}
		return result ;
	}
}
