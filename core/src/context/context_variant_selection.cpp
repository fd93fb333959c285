#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>
#include "ruvuzezezo/halt_run.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/GenomePositionRange.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/VariantIdentifyingDataFilteringSNPDataSource.hpp"
#include "ruzerev/VariantIdentifyingDataTest.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "core/context.hpp"
#include "context/variant_matching.hpp"

namespace core {
	namespace {
		typedef std::unique_ptr< ruzerev::VariantIdentifyingDataTestConjunction > Conjunction ;

		// The fields on which a cohort's variant must equal one the overlap
		// kept: with the positions strictly increasing, only that variant does.
		char const* const overlap_fields = "position,rsid,ids,alleles" ;

		// Writes the lines that explain why the overlap cannot be computed for
		// a cohort whose selected variants are out of order, and raises the
		// error naming its genotype files. `at_one_position` holds the
		// variants the cohort has at the later one's position when there are
		// several (the earlier one among them), and is empty otherwise. When
		// the two are on different chromosomes, `order_lines` say what is wrong
		// with their order and `order_detail` (the parenthesis after "are out
		// of order") says it in the error.
		[[noreturn]] void report_unordered_cohort(
			ruvuzezezo::OstreamTee& out,
			std::size_t cohort,
			std::string const& genotype_files,
			ruzerev::VariantIdentifyingData const& earlier,
			ruzerev::VariantIdentifyingData const& later,
			std::vector< ruzerev::VariantIdentifyingData > const& at_one_position,
			std::string const& order_lines = std::string(),
			std::string const& order_detail = std::string()
		) {
			// The variants are printed before anything is written, so that one
			// that cannot be printed does not leave half a message.
			std::ostringstream message ;
			message << "!! Error - you are using the overlap feature, but the SNPs in cohort " << ( cohort + 1 )
				<< " are not in strictly increasing order of position.\n"
				<< "   The first problem occurs at SNPs\n"
				<< "   - " << earlier << "...\n"
				<< "   - " << later << "...\n"
				<< "   Please remove or exclude SNPs as appropriate.\n" ;
			std::string detail ;
			if( !at_one_position.empty() ) {
				std::ostringstream position ;
				position << later.get_position() ;
				std::vector< std::string > named ;
				for( ruzerev::VariantIdentifyingData const& variant: at_one_position ) {
					named.push_back( impl::describe_variant( variant ) ) ;
				}
				message << "   Cohort " << ( cohort + 1 ) << " has " << at_one_position.size() << " variants at " << position.str()
					<< ": " << ruzerev::string_utils::join( named, "; " ) << ".\n"
					<< "   -overlap needs one variant per position: keep one of them (for example exclude the others with -exclude_snps),"
					<< " or join the records of a multi-allelic site into one before the run.\n" ;
				detail = "; it has " + std::to_string( at_one_position.size() ) + " variants at " + position.str()
					+ ", and -overlap needs one variant per position" ;
			}
			ruzerev::Chromosome const& earlier_chromosome = earlier.get_position().chromosome() ;
			ruzerev::Chromosome const& later_chromosome = later.get_position().chromosome() ;
			if( !earlier_chromosome.same_chromosome_as( later_chromosome ) ) {
				// The positions do not matter here, and a user reading only
				// "order of position" would look for a fault that is not there.
				std::string const first = "\"" + std::string( earlier_chromosome ) + "\"" ;
				std::string const second = "\"" + std::string( later_chromosome ) + "\"" ;
				message << "   These are on chromosomes " << first << " then " << second
					<< ": it is the order of the two chromosomes that is wrong, not that of the positions. " << order_lines ;
				detail += "; the chromosomes " + first + " and " + second + " are out of order (" + order_detail + "), not the positions" ;
			}
			out << message.str() << std::flush ;
			throw ruzerev::InputError(
				genotype_files,
				"its variants are not in strictly increasing order of position, which -overlap needs" + detail
			) ;
		}

		// Refuses cohort `cohort` (its -data path `genotype_file`, read as
		// `type`), whose variants `earlier` and `later`, one after the other
		// among those -overlap considers, leave the walk no place for the
		// variants without a chromosome: both without one, at one position
		// or going back in position, or one without and one with, on a
		// contig the cohort had left. The walk takes a variant without a
		// chromosome by its position alone, so such variants must stand
		// together, by strictly increasing position, as on one chromosome
		// (a file of several chromosomes that does not name them cannot).
		// `some` says whether other variants of the cohort have one.
		[[noreturn]] void report_cohort_without_chromosome(
			ruvuzezezo::OstreamTee& out,
			std::size_t cohort,
			std::string const& genotype_file,
			std::string const& type,
			ruzerev::VariantIdentifyingData const& earlier,
			ruzerev::VariantIdentifyingData const& later,
			bool some
		) {
			std::string const gives = some ? "gives some of its variants no chromosome and others one" : "gives its variants no chromosome" ;
			out << "!! Error - you are using the overlap feature, but cohort " << ( cohort + 1 ) << " (\"" << genotype_file << "\") "
				<< gives << ", so -overlap cannot place these two of them:\n"
				<< "   - " << impl::describe_variant( earlier ) << "\n"
				<< "   - " << impl::describe_variant( later ) << "\n"
				<< "   -overlap walks the cohorts by chromosome and position, and takes a variant without a chromosome by its position"
				<< " alone: such variants must stand together, by strictly increasing position, as on one chromosome. A file that holds"
				<< " several chromosomes without naming them cannot.\n"
				<< impl::how_to_give_chromosome( cohort, genotype_file, type, ruzerev::Chromosome() )
				<< std::flush ;
			throw ruzerev::InputError(
				genotype_file,
				"it " + gives + ", and -overlap, which walks the cohorts by chromosome and position, cannot place those without one:"
				" give the variants their chromosome"
			) ;
		}

		std::string quoted( ruzerev::Chromosome const& chromosome ) {
			return "\"" + std::string( chromosome ) + "\"" ;
		}

		// The variants of one cohort's selected ones (a range of its list of
		// selected indices) that lie on one contig, named as the first of
		// them spells it.
		struct ContigRun {
			ruzerev::Chromosome chromosome ;
			std::size_t begin ;
			std::size_t end ;
		} ;

		// The contigs of the first `count` runs, in order, as the file spells
		// them: at most 20 named, then how many more.
		std::string contig_names( std::vector< ContigRun > const& runs, std::size_t count ) {
			std::size_t const shown = 20 ;
			std::string result ;
			for( std::size_t j = 0; j < count && j < shown; ++j ) {
				result += ( j == 0 ? "" : ", " ) + std::string( runs[j].chromosome ) ;
			}
			if( count > shown ) {
				result += ", and " + std::to_string( count - shown ) + " more" ;
			}
			return result ;
		}

		std::string cohort_named( std::size_t cohort, std::string const& genotype_files ) {
			return "cohort " + std::to_string( cohort + 1 ) + " (\"" + genotype_files + "\")" ;
		}

		// A cohort's selected variants (`indices` into `snps`) as runs of one
		// contig each, in the order the cohort lists them. Refuses, as
		// report_unordered_cohort says, a cohort whose variants are out of
		// their own order: positions on one contig that do not strictly
		// increase, or a contig the cohort returns to after leaving it (the
		// walk would pass over the variants it comes back with). The
		// chromosome rule decides what one contig is (1, 01 and chr1 are one).
		std::vector< ContigRun > contig_runs(
			ruvuzezezo::OstreamTee& out,
			std::size_t cohort,
			std::string const& genotype_files,
			std::string const& type,
			std::vector< ruzerev::VariantIdentifyingData > const& snps,
			std::vector< std::size_t > const& indices
		) {
			// Whether some of the variants have a chromosome, for a refusal
			// of those that have none.
			bool const some_known = std::any_of( indices.begin(), indices.end(), [&snps]( std::size_t i ) {
				return !snps[i].get_position().chromosome().is_missing() ;
			} ) ;
			std::vector< ContigRun > runs ;
			// The contigs left so far, by their canonical names; the missing
			// chromosome apart, as it has none.
			std::unordered_set< std::string > left ;
			bool left_missing = false ;
			for( std::size_t k = 0; k < indices.size(); ++k ) {
				ruzerev::VariantIdentifyingData const& later = snps[ indices[k] ] ;
				ruzerev::Chromosome const& chromosome = later.get_position().chromosome() ;
				if( k > 0 && chromosome.same_chromosome_as( runs.back().chromosome ) ) {
					ruzerev::VariantIdentifyingData const& earlier = snps[ indices[k - 1] ] ;
					// Two records at one place (a multi-allelic site split into
					// biallelic ones, or one position spelt two ways) are out
					// of order too: the walk would join only one of them.
					bool const one_place = ruzerev::same_place( earlier.get_position(), later.get_position() ) ;
					if( chromosome.is_missing() && ( one_place || later.get_position().position() < earlier.get_position().position() ) ) {
						report_cohort_without_chromosome( out, cohort, genotype_files, type, earlier, later, some_known ) ;
					}
					if( one_place || later.get_position().position() < earlier.get_position().position() ) {
						std::vector< ruzerev::VariantIdentifyingData > at_one_position ;
						for( std::size_t j = k - 1; one_place && j < indices.size(); ++j ) {
							ruzerev::VariantIdentifyingData const& there = snps[ indices[j] ] ;
							if( !ruzerev::same_place( there.get_position(), earlier.get_position() ) ) {
								break ;
							}
							at_one_position.push_back( there ) ;
						}
						report_unordered_cohort( out, cohort, genotype_files, earlier, later, at_one_position ) ;
					}
					runs.back().end = k + 1 ;
					continue ;
				}
				if( k > 0 ) {
					ruzerev::Chromosome const leaving = runs.back().chromosome ;
					if( leaving.is_missing() ) {
						left_missing = true ;
					} else {
						left.insert( leaving.canonical_name() ) ;
					}
					bool const returns = chromosome.is_missing() ? left_missing : left.count( chromosome.canonical_name() ) > 0 ;
					if( returns && ( chromosome.is_missing() || leaving.is_missing() ) ) {
						report_cohort_without_chromosome( out, cohort, genotype_files, type, snps[ indices[k - 1] ], later, some_known ) ;
					}
					if( returns ) {
						runs.push_back( ContigRun{ chromosome, k, k + 1 } ) ;
						std::size_t first = 0 ;
						while( !runs[ first ].chromosome.same_chromosome_as( chromosome ) ) {
							++first ;
						}
						std::string const again = quoted( runs[ first ].chromosome ) ;
						std::string const between = quoted( leaving ) ;
						report_unordered_cohort(
							out, cohort, genotype_files, snps[ indices[k - 1] ], later, {},
							"-overlap takes the chromosomes in the order in which cohort 1 lists them, so each file must list the variants"
							" of one chromosome together, but " + cohort_named( cohort, genotype_files ) + " lists " + again + ", then "
							+ between + ", then " + quoted( chromosome ) + " again (its chromosomes in order: " + contig_names( runs, runs.size() ) + ").\n"
							"   Please list the variants of each chromosome together (for example sort the file with bcftools sort),"
							" or leave the variants of one of them out.\n",
							"it lists " + again + " before " + between + " and returns to " + quoted( chromosome )
						) ;
					}
				}
				runs.push_back( ContigRun{ chromosome, k, k + 1 } ) ;
			}
			return runs ;
		}

		// Refuses cohort `cohort`, whose runs `runs` list `later` (the first
		// variant of run `at`) after the contig of run `before`, which cohort
		// 1 (runs `first_runs`) lists after it: the walk in cohort 1's order
		// would pass over one of them.
		[[noreturn]] void report_disagreeing_cohorts(
			ruvuzezezo::OstreamTee& out,
			std::vector< std::string > const& genotype_files,
			std::size_t cohort,
			std::vector< ruzerev::VariantIdentifyingData > const& snps,
			std::vector< std::size_t > const& indices,
			std::vector< ContigRun > const& runs,
			std::size_t before,
			std::size_t at,
			std::vector< ContigRun > const& first_runs
		) {
			ruzerev::Chromosome const& earlier_contig = runs[ before ].chromosome ;
			ruzerev::Chromosome const& later_contig = runs[ at ].chromosome ;
			ruzerev::Chromosome const* first_earlier = nullptr ;
			ruzerev::Chromosome const* first_later = nullptr ;
			for( ContigRun const& run: first_runs ) {
				if( !run.chromosome.is_missing() && run.chromosome.same_chromosome_as( earlier_contig ) ) {
					first_earlier = &run.chromosome ;
				} else if( !run.chromosome.is_missing() && run.chromosome.same_chromosome_as( later_contig ) ) {
					first_later = &run.chromosome ;
				}
			}
			RUZ_CHECK( first_earlier && first_later ) ;
			bool const sets = genotype_files[0].find( '#' ) != std::string::npos || genotype_files[ cohort ].find( '#' ) != std::string::npos ;
			report_unordered_cohort(
				out, cohort, genotype_files[ cohort ], snps[ indices[ runs[ before ].end - 1 ] ], snps[ indices[ runs[ at ].begin ] ], {},
				"-overlap takes the chromosomes in the order in which cohort 1 lists them, and the cohorts disagree: "
				+ cohort_named( 0, genotype_files[0] ) + " lists " + quoted( *first_later ) + " before " + quoted( *first_earlier )
				+ " (its chromosomes in order: " + contig_names( first_runs, first_runs.size() ) + "), "
				+ cohort_named( cohort, genotype_files[ cohort ] ) + " lists " + quoted( earlier_contig ) + " before " + quoted( later_contig )
				+ " (its chromosomes in order: " + contig_names( runs, runs.size() ) + ").\n"
				+ ( sets
					? "   The files of a \"#\" path are read in the order of their chromosomes (1-22, X, Y, XY, MT, then other names"
						" by their bytes, upper case before lower case).\n"
					: "" )
				+ "   Please list the chromosomes in one order in every cohort (that of cohort 1), or leave the variants of one of them out.\n",
				"cohort 1 lists " + quoted( *first_later ) + " first"
			) ;
		}

		// The same place as the join takes it: a chromosome a file does not
		// give matches any.
		bool at_one_place( ruzerev::GenomePosition const& a, ruzerev::GenomePosition const& b ) {
			return a.position() == b.position() && impl::same_chromosome( a.chromosome(), b.chromosome() ) ;
		}

		// The variants of the cohorts' considered ones (ascending indices per
		// cohort) at a place every cohort has, one index list per cohort, in
		// step; and per cohort, the considered ones it has alone or with
		// only some other cohorts. The cohorts are walked in step by
		// position, the chromosomes compared as the join compares them and
		// ordered by `places` (per cohort and considered variant, the place
		// of its contig in cohort 1's order).
		struct Overlap {
			std::vector< std::vector< std::size_t > > kept ;
			std::vector< std::vector< std::size_t > > not_in_every_cohort ;
		} ;

		Overlap find_overlap(
			std::vector< std::vector< ruzerev::VariantIdentifyingData > > const& cohort_snps,
			std::vector< std::vector< std::size_t > > const& considered,
			std::vector< std::vector< std::size_t > > const& places
		) {
			std::size_t const N = cohort_snps.size() ;
			RUZ_CHECK( considered.size() == N && places.size() == N ) ;
			Overlap result{ std::vector< std::vector< std::size_t > >( N ), std::vector< std::vector< std::size_t > >( N ) } ;
			if( N == 0 ) {
				return result ;
			}
			auto pos = [&]( std::size_t c, std::size_t k ) -> ruzerev::GenomePosition const& {
				RUZ_CHECK( considered[c][k] < cohort_snps[c].size() ) ;
				return cohort_snps[c][ considered[c][k] ].get_position() ;
			} ;
			std::vector< std::size_t > k( N, 0 ) ;
			for( ; k[0] < considered[0].size(); ++k[0] ) {
				ruzerev::GenomePosition const& target = pos( 0, k[0] ) ;
				bool all_match = true ;
				for( std::size_t c = 1; c < N; ++c ) {
					while( k[c] < considered[c].size() && impl::walks_before( pos( c, k[c] ), places[c][ k[c] ], target, places[0][ k[0] ] ) ) {
						result.not_in_every_cohort[c].push_back( considered[c][ k[c] ] ) ;
						++k[c] ;
					}
					all_match = all_match && k[c] < considered[c].size() && at_one_place( pos( c, k[c] ), target ) ;
				}
				if( all_match ) {
					for( std::size_t c = 0; c < N; ++c ) {
						result.kept[c].push_back( considered[c][ k[c] ] ) ;
						k[c] += ( c == 0 ) ? 0 : 1 ;
					}
				} else {
					result.not_in_every_cohort[0].push_back( considered[0][ k[0] ] ) ;
				}
			}
			for( std::size_t c = 1; c < N; ++c ) {
				for( ; k[c] < considered[c].size(); ++k[c] ) {
					result.not_in_every_cohort[c].push_back( considered[c][ k[c] ] ) ;
				}
			}
			return result ;
		}

		// Refuses the cohorts when a position -overlap joins (one every
		// cohort has, with the same alleles: `overlap` holds one index list
		// per cohort, in step) is one whose records disagree on whether it
		// has a chromosome (impl::chromosome_known_in_one): the walk took a
		// missing chromosome for any, but the variant would be analysed on
		// cohort 1's.
		void refuse_unknown_chromosomes(
			ruvuzezezo::OstreamTee& out,
			std::vector< std::string > const& genotype_files,
			std::string const& filetype,
			std::vector< std::vector< ruzerev::VariantIdentifyingData > > const& cohort_snps,
			std::vector< std::vector< std::size_t > > const& overlap
		) {
			std::size_t const cohorts = overlap.size() ;
			RUZ_CHECK( cohort_snps.size() == cohorts && genotype_files.size() == cohorts ) ;
			std::vector< ruzerev::VariantIdentifyingData const* > records( cohorts, nullptr ) ;
			for( std::size_t j = 0; cohorts > 1 && j < overlap[0].size(); ++j ) {
				bool disagree = false ;
				for( std::size_t c = 0; c < cohorts; ++c ) {
					records[c] = &cohort_snps[c][ overlap[c][j] ] ;
					disagree = disagree || impl::chromosome_known_in_one( *records[0], *records[c] ) ;
				}
				// The alleles only then: comparing them costs more.
				bool joined = disagree ;
				for( std::size_t c = 1; joined && c < cohorts; ++c ) {
					joined = impl::same_alleles( *records[0], *records[c] ) ;
				}
				if( !joined ) {
					continue ;
				}
				std::vector< std::string > types ;
				for( std::string const& file: genotype_files ) {
					types.push_back( impl::file_type_of( file, filetype ) ) ;
				}
				std::ostringstream position ;
				position << records[0]->get_position().position() ;
				out << impl::describe_unknown_chromosome(
					genotype_files, types, records, "the variant at position " + position.str() + " that -overlap joins"
				) << std::flush ;
				std::size_t other = 1 ;
				while( !impl::chromosome_known_in_one( *records[0], *records[ other ] ) ) {
					++other ;
				}
				throw ruzerev::MismatchError(
					"context::construct_snp_filtering_data_sources()", "chromosomes of the cohorts' variants",
					genotype_files[0], genotype_files[ other ]
				) ;
			}
		}

		// Says in the log how many variants -overlap leaves out because some
		// cohort lacks them, per cohort, naming the first few of each.
		void report_variants_not_in_every_cohort(
			ruvuzezezo::OstreamTee& out,
			std::vector< std::vector< ruzerev::VariantIdentifyingData > > const& cohort_snps,
			std::vector< std::vector< std::size_t > > const& not_in_every_cohort
		) {
			std::size_t const shown = 3 ;
			std::size_t total = 0 ;
			std::vector< std::string > per_cohort ;
			for( std::size_t c = 0; c < not_in_every_cohort.size(); ++c ) {
				std::vector< std::size_t > const& left_out = not_in_every_cohort[c] ;
				if( left_out.empty() ) {
					continue ;
				}
				total += left_out.size() ;
				std::vector< std::string > named ;
				for( std::size_t j = 0; j < left_out.size() && j < shown; ++j ) {
					named.push_back( impl::describe_variant( cohort_snps[c][ left_out[j] ] ) ) ;
				}
				per_cohort.push_back(
					std::to_string( left_out.size() ) + " of cohort " + std::to_string( c + 1 ) + " ("
					+ ruzerev::string_utils::join( named, "; " )
					+ ( left_out.size() > shown ? "; and " + std::to_string( left_out.size() - shown ) + " more" : std::string() )
					+ ")"
				) ;
			}
			if( total > 0 ) {
				out << "-overlap leaves out " << total << ( total == 1 ? " variant" : " variants" )
					<< " at a chromosome and position that not every cohort has: "
					<< ruzerev::string_utils::join( per_cohort, ", " ) << ".\n" ;
			}
		}

		// The positions every cohort has (one index list per cohort, in step)
		// where some cohort's alleles are not cohort 1's in the same order:
		// per cohort, its variants there. Says in the log how many there are
		// and names the first few.
		std::vector< std::vector< ruzerev::VariantIdentifyingData > > find_differing_alleles(
			ruvuzezezo::OstreamTee& out,
			std::vector< std::vector< ruzerev::VariantIdentifyingData > > const& cohort_snps,
			std::vector< std::vector< std::size_t > > const& overlap
		) {
			std::size_t const cohorts = overlap.size() ;
			RUZ_CHECK( cohort_snps.size() == cohorts ) ;
			std::vector< std::vector< ruzerev::VariantIdentifyingData > > result( cohorts ) ;
			if( cohorts < 2 ) {
				return result ;
			}
			std::size_t const shown = 5 ;
			std::vector< std::string > named ;
			std::size_t count = 0 ;
			for( std::size_t j = 0; j < overlap[0].size(); ++j ) {
				ruzerev::VariantIdentifyingData const& first = cohort_snps[0][ overlap[0][j] ] ;
				bool same = true ;
				for( std::size_t c = 1; c < cohorts && same; ++c ) {
					same = impl::same_alleles( first, cohort_snps[c][ overlap[c][j] ] ) ;
				}
				if( same ) {
					continue ;
				}
				++count ;
				std::string description ;
				for( std::size_t c = 0; c < cohorts; ++c ) {
					ruzerev::VariantIdentifyingData const& variant = cohort_snps[c][ overlap[c][j] ] ;
					result[c].push_back( variant ) ;
					if( named.size() < shown ) {
						description += ( c == 0 ? "" : ", " ) + std::string( "cohort " ) + std::to_string( c + 1 ) + " "
							+ ( variant.number_of_alleles() == 0 ? std::string( "no alleles" ) : variant.get_alleles_as_string( "/" ) ) ;
					}
				}
				if( named.size() < shown ) {
					std::ostringstream position ;
					position << first.get_position() ;
					named.push_back( position.str() + " (" + description + ")" ) ;
				}
			}
			if( count > 0 ) {
				out << "-overlap leaves out " << count << ( count == 1 ? " position" : " positions" )
					<< " that every cohort has but with different alleles (alleles must match in order; swapped alleles are not flipped): "
					<< ruzerev::string_utils::join( named, "; " )
					<< ( count > named.size() ? "; and " + std::to_string( count - named.size() ) + " more" : std::string() )
					<< ".\n" ;
			}
			return result ;
		}

		typedef impl::VariantSelectionTally Tally ;

		// One step of a cohort's variant selection: passes what its test
		// passes, counting it into the step's entry of the tally.
		class CountedStep: public ruzerev::VariantIdentifyingDataTest {
		public:
			CountedStep( UniquePtr test, std::shared_ptr< Tally > tally, std::string const& option ):
				m_test( std::move( test ) ),
				m_tally( std::move( tally ) ),
				m_step( m_tally->steps.size() )
			{
				RUZ_CHECK( m_test ) ;
				m_tally->steps.push_back( Tally::Step{ option, 0 } ) ;
			}

			std::string display() const override { return m_test->display() ; }

			bool operator()( ruzerev::VariantIdentifyingData const& data ) const override {
				bool const result = ( *m_test )( data ) ;
				if( result ) {
					++m_tally->steps[ m_step ].passed ;
				}
				return result ;
			}

		private:
			UniquePtr const m_test ;
			std::shared_ptr< Tally > const m_tally ;
			std::size_t const m_step ;
		} ;

		// The whole of a cohort's selection: counts every variant it is asked
		// about and notes the chromosomes they lie on, and which of the
		// -snpid identifiers (`snp_ids`, empty without the option) they
		// have, whether or not another step leaves them out.
		class CountedSelection: public ruzerev::VariantIdentifyingDataTest {
		public:
			CountedSelection( UniquePtr test, std::shared_ptr< Tally > tally, std::set< std::string > const& snp_ids ):
				m_test( std::move( test ) ),
				m_tally( std::move( tally ) ),
				m_snp_ids( snp_ids )
			{
				RUZ_CHECK( m_test ) ;
			}

			std::string display() const override { return m_test->display() ; }

			bool operator()( ruzerev::VariantIdentifyingData const& data ) const override {
				++m_tally->variants ;
				// Files hold their variants by chromosome: comparing with the
				// last one seen keeps the set's lookups to the changes.
				ruzerev::Chromosome const& chromosome = data.get_position().chromosome() ;
				if( m_tally->chromosomes.empty() || !( chromosome == m_last_chromosome ) ) {
					m_tally->chromosomes.insert( chromosome ) ;
					m_last_chromosome = chromosome ;
				}
				if( !m_snp_ids.empty() ) {
					// One buffer serves every identifier's lookup key.
					data.get_identifiers(
						[this]( ruzerev::string_utils::slice const& id ) {
							m_key.assign( id.begin(), id.end() ) ;
							if( m_snp_ids.count( m_key ) > 0 ) {
								m_tally->matched_snp_ids.insert( m_key ) ;
							}
						}
					) ;
				}
				return ( *m_test )( data ) ;
			}

		private:
			UniquePtr const m_test ;
			std::shared_ptr< Tally > const m_tally ;
			std::set< std::string > const m_snp_ids ;
			mutable std::string m_key ;
			mutable ruzerev::Chromosome m_last_chromosome ;
		} ;

		// Whether the variant's SNPID or rsid (or a further identifier) is in
		// the list, as ruzerev::SNPIDFieldsInListTest says, noting each listed
		// identifier that a variant had, so that those that matched nothing
		// can be reported.
		class MatchRecordingListTest: public ruzerev::VariantIdentifyingDataTest {
		public:
			MatchRecordingListTest( std::set< std::string > const& identifiers, std::set< std::string >* matched ):
				m_identifiers( identifiers ),
				m_matched( matched )
			{
				RUZ_CHECK( m_matched ) ;
			}

			// Shown as the plain list test shows itself (made only to be shown).
			std::string display() const override { return ruzerev::SNPIDFieldsInListTest( m_identifiers ).display() ; }

			bool operator()( ruzerev::VariantIdentifyingData const& data ) const override {
				// One buffer serves every identifier's lookup key.
				bool found = false ;
				data.get_identifiers(
					[this, &found]( ruzerev::string_utils::slice const& id ) {
						m_key.assign( id.begin(), id.end() ) ;
						if( m_identifiers.count( m_key ) > 0 ) {
							found = true ;
							m_matched->insert( m_key ) ;
						}
					}
				) ;
				return found ;
			}

		private:
			std::set< std::string > const m_identifiers ;
			std::set< std::string >* const m_matched ;
			mutable std::string m_key ;
		} ;

		// Wraps a step in its counter when there is a tally to count into.
		ruzerev::VariantIdentifyingDataTest::UniquePtr counted(
			ruzerev::VariantIdentifyingDataTest::UniquePtr test,
			std::shared_ptr< Tally > const& tally,
			std::string const& option
		) {
			if( !tally ) {
				return test ;
			}
			return ruzerev::VariantIdentifyingDataTest::UniquePtr( new CountedStep( std::move( test ), tally, option ) ) ;
		}

		// Names as a list: "a, b and c", at most `most` of them before "and
		// N more".
		std::string list_of_names( std::vector< std::string > const& names, std::size_t most = 10 ) {
			std::string result ;
			std::size_t const shown = std::min( names.size(), most ) ;
			for( std::size_t i = 0; i < shown; ++i ) {
				if( i > 0 ) {
					result += ( i + 1 == shown && shown == names.size() ) ? " and " : ", " ;
				}
				result += names[i] ;
			}
			if( shown < names.size() ) {
				result += " and " + std::to_string( names.size() - shown ) + " more" ;
			}
			return result ;
		}

		std::vector< std::string > chromosome_names( std::set< ruzerev::Chromosome > const& chromosomes ) {
			std::vector< std::string > result ;
			for( ruzerev::Chromosome const& chromosome: chromosomes ) {
				if( !chromosome.is_missing() ) {
					result.push_back( chromosome.name() ) ;
				}
			}
			return result ;
		}

		std::string count_of_variants( uint64_t count ) {
			return std::to_string( count ) + ( count == 1 ? " variant" : " variants" ) ;
		}

		// The step of -overlap that leaves out the positions every cohort has
		// but whose alleles differ between cohorts; present only when there
		// are such positions.
		char const* const overlap_alleles_step = "-overlap (alleles)" ;

		// What a step of the selection did with the variants it was given.
		std::string passed_some( Tally::Step const& step ) {
			if( step.option == overlap_alleles_step ) {
				return "-overlap keeps " + std::to_string( step.passed ) + " with the same alleles in every cohort" ;
			}
			return step.option + ( step.option == "-exclude_snps" ? " leaves " : " keeps " ) + std::to_string( step.passed ) ;
		}

		std::string passed_none( Tally::Step const& step ) {
			if( step.option == overlap_alleles_step ) {
				return "-overlap finds none with the same alleles, in the same order, in every cohort" ;
			}
			if( step.option == "-exclude_snps" ) {
				return "-exclude_snps excludes all" ;
			}
			if( step.option == "-snpid" ) {
				return "-snpid names none" ;
			}
			if( step.option == "-range" ) {
				return "-range contains none" ;
			}
			return "-overlap finds none at a chromosome and position that every cohort has" ;
		}
	}

	void context::read_snp_exclusion_list( std::string const& filename, std::set< std::string >* result ) const {
		RUZ_CHECK( result ) ;
		if( filename == "NULL" ) {
			return ;
		}
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		out << "\n" << "reading snps exclusion list " << "\n" ;

		// Opened before the progress line is begun, so that a refusal starts
		// on a line of its own.
		errno = 0 ;
		std::ifstream file( filename ) ;
		if( !file.is_open() ) {
			int const error_number = errno ;
			throw ruzerev::ResourceNotOpenedError( filename, ruzerev::describe_failure_to_open( filename, error_number ) ) ;
		}
		out << " -" << filename << "[" << std::flush ;
		// Repeated identifiers are counted each time they are read.
		std::size_t count = 0 ;
		int line_number = 0 ;
		impl::IdentifierList list{ "-exclude_snps", filename, {} } ;
		for( std::string line; std::getline( file, line ); ++line_number ) {
			if( line_number == 0 ) {
				impl::strip_byte_order_mark( &line ) ;
			}
			for( std::string const& word: ruzerev::string_utils::split_and_strip_discarding_empty_entries( line, " \t\r\v\f", "" ) ) {
				result->insert( word ) ;
				list.identifiers.insert( word ) ;
				++count ;
			}
		}
		// A list cut short by a read failure must not pass for a shorter list.
		if( file.bad() ) {
			throw ruzerev::MalformedInputError( filename, "The SNP list could not be read to the end of the file", line_number ) ;
		}
		out << count << " snp ID's read in]" << "\n" ;
		m_identifier_lists.push_back( std::move( list ) ) ;
	}

	void context::report_unmatched_snp_identifiers() const {
		report_unmatched_identifiers(
			"-exclude_snps", "each variant's SNPID and rsid",
			[this]( std::string const& identifier ) { return m_matched_excluded_snp_ids.count( identifier ) > 0 ; }
		) ;
		std::vector< std::string > const identifiers = unmatched_snp_identifiers() ;
		if( identifiers.empty() ) {
			return ;
		}
		std::vector< std::string > unmatched ;
		for( std::string const& identifier: identifiers ) {
			unmatched.push_back( ruzerev::string_utils::quote_for_message( identifier ) ) ;
		}
		// In the log, as for the lists: the run analysed the others.
		std::ostringstream text ;
		text << "!! Note: " << unmatched.size() << " of " << params.snpids.size() << " -snpid identifiers matched no variant"
			<< ( m_variant_selection_tallies.size() > 1 ? " of any cohort" : "" ) << " (-snpid compares them with each variant's SNPID and rsid): "
			<< list_of_names( unmatched ) << ".\n" ;
		params.ostream_tee.write_to( "log", text.str() ) ;
		// A value that cannot have been meant as one identifier is said on
		// the screen too: the run left out what it stood for.
		params.ostream_tee << describe_snpid_value_mistakes( identifiers ) << std::flush ;
	}

	std::vector< std::string > context::unmatched_snp_identifiers() const {
		std::vector< std::string > result ;
		if( m_variant_selection_tallies.empty() ) {
			return result ;
		}
		for( std::string const& identifier: params.snpids ) {
			bool held = false ;
			for( auto const& tally: m_variant_selection_tallies ) {
				held = held || tally->matched_snp_ids.count( identifier ) > 0 ;
			}
			if( !held ) {
				result.push_back( identifier ) ;
			}
		}
		return result ;
	}

	namespace {
		// Words as the shell takes them, one by one, separated by blanks.
		std::string shell_words( std::vector< std::string > const& words ) {
			std::string result ;
			for( std::string const& word: words ) {
				result += ( result.empty() ? "" : " " ) + ruzerev::string_utils::shell_word( word ) ;
			}
			return result ;
		}
	}

	std::string context::describe_snpid_value_mistakes( std::vector< std::string > const& unmatched ) const {
		std::string result ;
		std::vector< std::string > ending_in_carriage_return ;
		for( std::string const& value: unmatched ) {
			std::string const quoted = ruzerev::string_utils::quote_for_message( value ) ;
			std::vector< std::string > const pieces = ruzerev::string_utils::split_and_strip_discarding_empty_entries( value, ",", " \t" ) ;
			std::error_code error ;
			if( value.find( ',' ) != std::string::npos && !pieces.empty() ) {
				result += "!! The -snpid value " + quoted + " matched no variant: -snpid takes identifiers separated by blanks,"
					" and a comma is taken as part of an identifier. Give them as -snpid " + shell_words( pieces ) + " in its place.\n" ;
			} else if( std::filesystem::is_regular_file( value, error ) ) {
				result += "!! The -snpid value " + quoted + " matched no variant and names a file: -snpid takes the identifiers themselves,"
					" separated by blanks (a file is taken only by -exclude_snps, of identifiers to leave out). To select the identifiers"
					" listed in the file, give -snpid $(tr -d '\\r' < " + ruzerev::string_utils::shell_word( value ) + ")"
					" (tr takes away the carriage returns of a file with Windows line ends).\n" ;
			} else if( !value.empty() && value.back() == '\r' ) {
				ending_in_carriage_return.push_back( quoted ) ;
			}
		}
		// As the words of $(cat FILE) end where FILE has CR LF line ends:
		// said once for all of them.
		if( !ending_in_carriage_return.empty() ) {
			bool const one = ending_in_carriage_return.size() == 1 ;
			result += "!! The -snpid " + std::string( one ? "value " : "values " ) + list_of_names( ending_in_carriage_return )
				+ " matched no variant: " + ( one ? "it ends" : "they end" ) + " in a carriage return (\\r), as the last word of each"
				" line of a file with Windows line ends (CR LF) does when the file is read with $(cat FILE). Give the identifiers"
				" without it, e.g. -snpid $(tr -d '\\r' < FILE) where FILE is the file of identifiers.\n" ;
		}
		return result ;
	}

	std::string context::describe_snpid_holdings( std::vector< std::size_t > const& cohorts ) const {
		if( params.snpids.empty() || cohorts.size() < 2 ) {
			return "" ;
		}
		bool differ = false ;
		for( std::size_t const c: cohorts ) {
			RUZ_CHECK( c < m_variant_selection_tallies.size() && c < params.data.size() ) ;
			differ = differ || m_variant_selection_tallies[c]->matched_snp_ids != m_variant_selection_tallies[ cohorts[0] ]->matched_snp_ids ;
		}
		if( !differ ) {
			return "" ;
		}
		std::string result = "!! -snpid selects variants by their identifiers in each cohort separately (a variant's SNPID or rsid must"
			" equal one of its values): " ;
		for( std::size_t j = 0; j < cohorts.size(); ++j ) {
			std::set< std::string > const& held = m_variant_selection_tallies[ cohorts[j] ]->matched_snp_ids ;
			std::vector< std::string > names ;
			for( std::string const& identifier: held ) {
				names.push_back( ruzerev::string_utils::quote_for_message( identifier ) ) ;
			}
			result += ( j == 0 ? "" : "; " ) + std::string( "cohort " ) + std::to_string( cohorts[j] + 1 ) + " (\"" + params.data[ cohorts[j] ] + "\") "
				+ ( names.empty() ? std::string( "holds none of them" ) : "holds " + list_of_names( names ) ) ;
		}
		return result + ". Give the cohorts' variants the same identifiers, or select the variants by position with -range.\n" ;
	}

	std::string context::describe_selected_identifiers(
		std::size_t cohort, ruzerev::VariantIdentifyingData const& first, ruzerev::VariantIdentifyingData const& other
	) const {
		if( params.snpids.empty() ) {
			return "" ;
		}
		auto const selected_by = [this]( ruzerev::VariantIdentifyingData const& variant ) {
			std::vector< std::string > result ;
			variant.get_identifiers( [&]( ruzerev::string_utils::slice const& id ) {
				std::string const identifier( id.begin(), id.end() ) ;
				if( params.snpids.count( identifier ) > 0 && std::find( result.begin(), result.end(), identifier ) == result.end() ) {
					result.push_back( identifier ) ;
				}
			} ) ;
			return result ;
		} ;
		std::vector< std::string > const in_first = selected_by( first ) ;
		std::vector< std::string > const in_other = selected_by( other ) ;
		if( in_first == in_other ) {
			return "" ;
		}
		auto const named = []( std::vector< std::string > const& identifiers ) {
			std::vector< std::string > quoted ;
			for( std::string const& identifier: identifiers ) {
				quoted.push_back( ruzerev::string_utils::quote_for_message( identifier ) ) ;
			}
			return quoted.empty() ? std::string( "none of them" ) : list_of_names( quoted ) ;
		} ;
		return "!! -snpid selects variants by their identifiers in each cohort separately (a variant's SNPID or rsid must equal one"
			" of its values): cohort 1's variant there is selected by " + named( in_first ) + ", cohort " + std::to_string( cohort + 1 )
			+ "'s by " + named( in_other ) + ".\n" ;
	}

	std::unique_ptr< ruzerev::VariantIdentifyingDataTestConjunction > context::get_SNP_filter(
		std::set< std::string > const& snp_ids,
		std::set< std::string > const& excluded_snp_ids,
		std::set< ruzerev::GenomePositionRange > const& ranges,
		std::shared_ptr< impl::VariantSelectionTally > const& tally
	) const {
		Conjunction result( new ruzerev::VariantIdentifyingDataTestConjunction ) ;
		if( !excluded_snp_ids.empty() ) {
			result->add_subtest( counted(
				ruzerev::VariantIdentifyingDataTest::UniquePtr(
					new ruzerev::VariantIdentifyingDataTestNegation(
						ruzerev::VariantIdentifyingDataTest::UniquePtr( new MatchRecordingListTest( excluded_snp_ids, &m_matched_excluded_snp_ids ) )
					)
				),
				tally, "-exclude_snps"
			) ) ;
		}
		if( !snp_ids.empty() ) {
			result->add_subtest( counted(
				ruzerev::VariantIdentifyingDataTest::UniquePtr( new ruzerev::SNPIDFieldsInListTest( snp_ids ) ),
				tally, "-snpid"
			) ) ;
		}
		if( !ranges.empty() ) {
			std::unique_ptr< ruzerev::VariantIdentifyingDataTestDisjunction > in_ranges( new ruzerev::VariantIdentifyingDataTestDisjunction ) ;
			for( ruzerev::GenomePositionRange const& range: ranges ) {
				in_ranges->add_subtest( ruzerev::VariantIdentifyingDataTest::UniquePtr( new ruzerev::SNPPositionInRangeTest( range ) ) ) ;
			}
			result->add_subtest( counted( std::move( in_ranges ), tally, "-range" ) ) ;
		}
		return result ;
	}

	void context::construct_snp_filtering_data_sources(
		SampleSources* sample_sources,
		GenotypeSources* genotype_sources,
		std::set< std::string > const& snp_ids,
		std::set< std::string > const& excluded_snp_ids,
		std::set< ruzerev::GenomePositionRange > const& ranges,
		std::vector< std::shared_ptr< impl::VariantSelectionTally > >* tallies
	) const {
		RUZ_CHECK( sample_sources && genotype_sources ) ;
		RUZ_CHECK( params.sample_data.size() == params.data.size() ) ;
		RUZ_CHECK( sample_sources->size() == params.data.size() && genotype_sources->size() == params.data.size() ) ;
		RUZ_CHECK( !genotype_sources->empty() ) ;
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		std::size_t const number_of_cohorts = genotype_sources->size() ;

		Conjunction const filter = get_SNP_filter( snp_ids, excluded_snp_ids, ranges ) ;
		out << "Filtering SNPs based on filter:" << "\n" << "- " << filter->display() << "\n\n" ;

		// Each cohort's filter counts what it lets through, so that a
		// selection that leaves nothing can be named once the variants are read.
		std::vector< std::shared_ptr< impl::VariantSelectionTally > > cohort_tallies ;
		std::vector< Conjunction > cohort_filters ;
		for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
			cohort_tallies.push_back( std::make_shared< impl::VariantSelectionTally >() ) ;
			cohort_filters.push_back( get_SNP_filter( snp_ids, excluded_snp_ids, ranges, cohort_tallies.back() ) ) ;
		}

		if( params.overlap ) {
			std::vector< std::vector< ruzerev::VariantIdentifyingData > > const cohort_snps = get_all_cohort_snps( *genotype_sources ) ;
			RUZ_CHECK( cohort_snps.size() == number_of_cohorts ) ;
			std::vector< std::vector< std::size_t > > const indices_of_filtered_in_snps = get_snp_filter_results( cohort_snps, *filter ) ;
			RUZ_CHECK( indices_of_filtered_in_snps.size() == number_of_cohorts ) ;

			// The overlap walks every cohort in step, contig by contig in the
			// order cohort 1 lists them, by position within each. Every variant
			// is held already, so that order is known before the walk with no
			// further read of the files. Each cohort must be in its own order
			// (one run per contig, positions strictly increasing), and list the
			// contigs it shares with cohort 1 in cohort 1's order; a contig
			// cohort 1 lacks has no place, and is passed over wherever a cohort
			// lists it: none of its variants can be in every cohort.
			impl::ContigOrder order ;
			std::vector< ContigRun > first_runs ;
			std::vector< std::vector< std::size_t > > places( number_of_cohorts ) ;
			for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
				std::vector< std::size_t > const& indices = indices_of_filtered_in_snps[i] ;
				std::vector< ContigRun > const runs = contig_runs(
					out, i, params.data[i], impl::file_type_of( params.data[i], params.filetype ), cohort_snps[i], indices
				) ;
				places[i].assign( indices.size(), impl::ContigOrder::unlisted ) ;
				// The run of the last contig met that cohort 1 lists too.
				std::size_t before = runs.size() ;
				for( std::size_t r = 0; r < runs.size(); ++r ) {
					ContigRun const& run = runs[r] ;
					if( run.chromosome.is_missing() ) {
						// Matches every contig: compared by position alone.
						continue ;
					}
					std::size_t const place = ( i == 0 ) ? order.add( run.chromosome ) : order.place( run.chromosome ) ;
					if( place == impl::ContigOrder::unlisted ) {
						continue ;
					}
					if( before < runs.size() && place < places[i][ runs[ before ].begin ] ) {
						report_disagreeing_cohorts( out, params.data, i, cohort_snps[i], indices, runs, before, r, first_runs ) ;
					}
					std::fill( places[i].begin() + std::ptrdiff_t( run.begin ), places[i].begin() + std::ptrdiff_t( run.end ), place ) ;
					before = r ;
				}
				if( i == 0 ) {
					first_runs = runs ;
				}
			}

			// Built as text, so that no field width is left on the streams.
			std::ostringstream counts ;
			counts << "\n" << std::setw( 25 ) << std::right << "(in overlap set):" ;
			for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
				counts << "  " << std::setw( 10 ) << std::left << indices_of_filtered_in_snps[i].size() ;
			}
			counts << "\n" ;
			out << counts.str() ;

			// Chromosomes are compared as the join compares them: cohorts that
			// spell a chromosome 1 and 01, or X and chrX, share its variants.
			Overlap const overlap = find_overlap( cohort_snps, indices_of_filtered_in_snps, places ) ;
			std::vector< std::vector< std::size_t > > const& indices_of_overlap_snps = overlap.kept ;
			RUZ_CHECK( indices_of_overlap_snps.size() == number_of_cohorts ) ;
			refuse_unknown_chromosomes( out, params.data, params.filetype, cohort_snps, indices_of_overlap_snps ) ;
			report_variants_not_in_every_cohort( out, cohort_snps, overlap.not_in_every_cohort ) ;
			// Per cohort, its variants at the positions every cohort has whose
			// alleles are not those of cohort 1 there in every cohort; not
			// joined, as they are not the same variant.
			std::vector< std::vector< ruzerev::VariantIdentifyingData > > const differing = find_differing_alleles(
				out, cohort_snps, indices_of_overlap_snps
			) ;
			// A PLINK fileset and a VCF of the same variants list their
			// alleles the other way round; say how to rewrite the one whose
			// alleles differ from every other cohort's, once for each such
			// cohort (of two cohorts, the fileset).
			{
				std::vector< std::string > types ;
				for( std::string const& file: params.data ) {
					types.push_back( impl::file_type_of( file, params.filetype ) ) ;
				}
				bool const reads_calls = params.genotype_field == ":genotypes:" || params.genotype_field == "GT" ;
				std::set< std::size_t > advised ;
				std::vector< ruzerev::VariantIdentifyingData const* > records( number_of_cohorts, nullptr ) ;
				for( std::size_t j = 0; j < differing[0].size() && advised.size() < number_of_cohorts; ++j ) {
					for( std::size_t c = 0; c < number_of_cohorts; ++c ) {
						RUZ_CHECK( differing[c].size() == differing[0].size() ) ;
						records[c] = &differing[c][j] ;
					}
					// Of two cohorts either may be rewritten: one advice.
					std::optional< std::size_t > const odd = ( number_of_cohorts == 2 ) ? std::optional< std::size_t >( 0 ) : impl::odd_cohort( records ) ;
					if( !odd || advised.count( *odd ) > 0 ) {
						continue ;
					}
					std::string const advice = impl::plink_alignment_advice( params.data, types, records, reads_calls ) ;
					if( !advice.empty() ) {
						out << advice ;
						advised.insert( *odd ) ;
					}
				}
			}
			{
				std::size_t const kept = indices_of_overlap_snps[0].size() - differing[0].size() ;
				out << "-overlap keeps " << count_of_variants( kept ) << ", at a chromosome and position that every cohort has"
					<< ( number_of_cohorts > 1 ? ", with the same alleles" : "" ) << ".\n" ;
			}

			// Each cohort now reads only the variants the overlap kept of it.
			std::vector< Conjunction > new_cohort_filters ;
			ruzerev::VariantIdentifyingData::CompareFields const comparison( overlap_fields, false ) ;
			for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
				std::vector< ruzerev::VariantIdentifyingData > const kept = ruzerev::utility::select_entries(
					cohort_snps[i], indices_of_overlap_snps[i]
				) ;
				Conjunction combined( new ruzerev::VariantIdentifyingDataTestConjunction ) ;
				combined->add_subtest( std::move( cohort_filters[i] ) ) ;
				combined->add_subtest( counted(
					ruzerev::VariantIdentifyingDataTest::UniquePtr( new ruzerev::SNPInSetTest( kept, comparison ) ),
					cohort_tallies[i], "-overlap"
				) ) ;
				if( !differing[i].empty() ) {
					combined->add_subtest( counted(
						ruzerev::VariantIdentifyingDataTest::UniquePtr(
							new ruzerev::VariantIdentifyingDataTestNegation(
								ruzerev::VariantIdentifyingDataTest::UniquePtr( new ruzerev::SNPInSetTest( differing[i], comparison ) )
							)
						),
						cohort_tallies[i], overlap_alleles_step
					) ) ;
				}
				new_cohort_filters.push_back( std::move( combined ) ) ;
			}
			RUZ_CHECK( new_cohort_filters.size() == number_of_cohorts ) ;
			cohort_filters = std::move( new_cohort_filters ) ;
		}

		for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
			ruzerev::SNPDataSource::UniquePtr& genotypes = ( *genotype_sources )[i] ;
			RUZ_CHECK( genotypes ) ;
			// The filter rewinds the source, which the listing above left at its end.
			genotypes = ruzerev::VariantIdentifyingDataFilteringSNPDataSource::create(
				std::move( genotypes ),
				ruzerev::VariantIdentifyingDataTest::UniquePtr( new CountedSelection( std::move( cohort_filters[i] ), cohort_tallies[i], snp_ids ) )
			) ;
		}
		if( tallies ) {
			tallies->insert( tallies->end(), cohort_tallies.begin(), cohort_tallies.end() ) ;
		}
	}

	std::vector< std::size_t > context::get_snp_filter_results(
		std::vector< ruzerev::VariantIdentifyingData > const& snps,
		ruzerev::VariantIdentifyingDataTest const& test
	) {
		std::vector< std::size_t > result ;
		for( std::size_t i = 0; i < snps.size(); ++i ) {
			if( test( snps[i] ) ) {
				result.push_back( i ) ;
			}
		}
		return result ;
	}

	std::vector< std::vector< std::size_t > > context::get_snp_filter_results(
		std::vector< std::vector< ruzerev::VariantIdentifyingData > > const& snps,
		ruzerev::VariantIdentifyingDataTest const& test
	) {
		std::vector< std::vector< std::size_t > > result ;
		result.reserve( snps.size() ) ;
		for( auto const& list: snps ) {
			result.push_back( get_snp_filter_results( list, test ) ) ;
		}
		return result ;
	}

	void context::report_no_variants() const {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		RUZ_CHECK( !params.data.empty() ) ;
		// Every cohort has read as few variants as the first (read_chunk ends
		// the run otherwise), and every variant of each has been asked for.
		Tally const* const tally = m_variant_selection_tallies.empty() ? nullptr : m_variant_selection_tallies[0].get() ;
		out << "\n" ;
		if( !tally || tally->variants == 0 ) {
			out << "!! Error: there are no SNPs in cohort 1.\n" ;
			ruvuzezezo::flush_and_halt( out ) ;
		}

		// The first step that let nothing through, and what came before it.
		std::size_t failed = 0 ;
		while( failed < tally->steps.size() && tally->steps[ failed ].passed > 0 ) {
			++failed ;
		}
		out << "!! Error: the variant selection leaves no variant to analyse in cohort 1 (\"" << params.data[0] << "\").\n" ;
		if( failed == tally->steps.size() ) {
			// Every step let something through alone, which a full read makes
			// impossible; say what is known.
			out << "!! Please check your use of -snpid, -range, -exclude_snps and -overlap.\n" ;
			ruvuzezezo::flush_and_halt( out ) ;
		}
		out << "!! Of its " << count_of_variants( tally->variants ) << ", " ;
		for( std::size_t i = 0; i < failed; ++i ) {
			out << passed_some( tally->steps[i] ) << ", " ;
		}
		out << ( failed > 0 ? "and of those " : "" ) << passed_none( tally->steps[ failed ] ) << ".\n" ;

		std::string const& option = tally->steps[ failed ].option ;
		std::vector< std::string > const data_chromosomes = chromosome_names( tally->chromosomes ) ;
		if( option == "-snpid" ) {
			out << "!! Each -snpid value must equal a variant's SNPID or rsid exactly.\n"
				<< describe_snpid_value_mistakes( unmatched_snp_identifiers() ) ;
		} else if( option == "-exclude_snps" ) {
			out << "!! Please check the identifiers listed in the -exclude_snps files.\n" ;
		} else if( option == overlap_alleles_step ) {
			out << "!! The cohorts' alleles differ at every position they share (see the -overlap line above);"
				<< " align the files (for example with plink2 --ref-allele, or bcftools norm --check-ref).\n" ;
		} else if( option == "-range" ) {
			// Ranges match every spelling of their chromosome (1, 01 and chr1
			// are one), as the join does.
			std::set< std::string > named ;
			std::vector< ruzerev::Chromosome > named_chromosomes ;
			bool every_range_names_one = true ;
			for( ruzerev::GenomePositionRange const& range: params.range ) {
				if( range.has_chromosome() ) {
					named.insert( range.start().chromosome() ) ;
					named_chromosomes.push_back( range.start().chromosome() ) ;
				} else {
					every_range_names_one = false ;
				}
			}
			bool names_a_data_chromosome = false ;
			for( ruzerev::Chromosome const& chromosome: tally->chromosomes ) {
				for( ruzerev::Chromosome const& range_chromosome: named_chromosomes ) {
					names_a_data_chromosome = names_a_data_chromosome || chromosome.same_chromosome_as( range_chromosome ) ;
				}
			}
			if( every_range_names_one && !names_a_data_chromosome ) {
				out << "!! The -range values name chromosome" << ( named.size() == 1 ? " " : "s " )
					<< list_of_names( std::vector< std::string >( named.begin(), named.end() ) ) ;
				if( data_chromosomes.empty() ) {
					out << ", but the variants of the data have no chromosome"
						<< " (-assume_chromosome gives one to the variants of a file that does not name theirs).\n" ;
				} else {
					out << ", but the data name their chromosome" << ( data_chromosomes.size() == 1 ? " " : "s " )
						<< list_of_names( data_chromosomes ) << ".\n"
						<< "!! (1, 01 and chr1 are taken as one chromosome, as are X, 23 and chrX.)\n" ;
				}
			} else {
				out << "!! Please check the chromosomes and positions given to -range.\n" ;
			}
		} else {
			// Cohorts share a chromosome when each names one the join takes
			// as the first cohort's (1, 01 and chr1 are one); a cohort whose
			// variants have no chromosome shares every one.
			std::vector< std::set< ruzerev::Chromosome > > named_by_cohort ;
			for( auto const& other: m_variant_selection_tallies ) {
				named_by_cohort.push_back( other->chromosomes ) ;
			}
			std::vector< std::string > common ;
			for( ruzerev::Chromosome const& chromosome: tally->chromosomes ) {
				bool in_every_cohort = !chromosome.is_missing() ;
				for( std::set< ruzerev::Chromosome > const& named: named_by_cohort ) {
					bool in_this_one = false ;
					for( ruzerev::Chromosome const& other: named ) {
						in_this_one = in_this_one || other.is_missing() || impl::same_chromosome( chromosome, other ) ;
					}
					in_every_cohort = in_every_cohort && in_this_one ;
				}
				if( in_every_cohort ) {
					common.push_back( chromosome.name() ) ;
				}
			}
			if( common.empty() ) {
				for( std::size_t i = 0; i < m_variant_selection_tallies.size(); ++i ) {
					std::vector< std::string > const names = chromosome_names( m_variant_selection_tallies[i]->chromosomes ) ;
					out << "!! Cohort " << ( i + 1 ) << " (\"" << params.data[i] << "\") "
						<< ( names.empty()
							? std::string( "gives its variants no chromosome" )
							: std::string( names.size() == 1 ? "names its chromosome " : "names its chromosomes " ) + list_of_names( names ) )
						<< ".\n" ;
				}
				out << "!! The cohorts share no chromosome (1, 01 and chr1 are taken as one, as are X, 23 and chrX).\n" ;
			} else {
				out << "!! Please check that the cohorts' genotype files hold variants at the same positions.\n" ;
				// -snpid may have left a cohort other variants than the
				// others, or none.
				std::vector< std::size_t > every_cohort ;
				for( std::size_t i = 0; i < m_variant_selection_tallies.size(); ++i ) {
					every_cohort.push_back( i ) ;
				}
				out << describe_snpid_holdings( every_cohort ) ;
			}
		}
		ruvuzezezo::flush_and_halt( out ) ;
	}
}
