#ifndef TALIVEN_TESTS_SUPPORT_SOURCE_TESTING_HPP
#define TALIVEN_TESTS_SUPPORT_SOURCE_TESTING_HPP

// What the tests of the genotype readers share: the text of the error a
// call raises, and a receiver that writes down the per-sample protocol calls
// a reader makes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/bgen/bgen.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"

namespace testing_support {
	// The error `f` raises, as its name and what it says; "no error" when it
	// raises none.
	inline std::string message_of( std::function< void() > const& f ) {
		try {
			f() ;
		} catch( ruzerev::InputError const& e ) {
			return std::string( e.what() ) + ": " + e.format_message() ;
		} catch( ruzerev::OperationUnsupportedError const& e ) {
			return std::string( e.what() ) + ": " + e.get_function() + " / " + e.get_operation() + " / " + e.get_object() ;
		} catch( ruzerev::OperationFailedError const& e ) {
			return std::string( e.what() ) + ": " + e.get_function() + " / " + e.get_operation() + " / " + e.get_object() ;
		} catch( ruzerev::string_utils::StringConversionError const& e ) {
			return std::string( e.what() ) + ": " + e.get_message() ;
		} catch( ruzerev::bgen::BGenError const& e ) {
			return std::string( e.what() ) + ": " + e.get_message() ;
		} catch( std::exception const& e ) {
			return e.what() ;
		}
		return "no error" ;
	}

	// Writes the protocol calls it receives as one line of text:
	// "init N K", then for each sample " | s<i>:" (or " |" and, once the
	// number of entries is known, " p<ploidy>:") and its values, as numbers
	// (as a stream prints them) or "NA", then " | fin". Every sample's
	// description is checked against the expected one.
	struct RecordingSetter: public ruzerev::vcf::PerSampleEntriesSetter {
		struct Options {
			// The expected ploidy (any, when not given) and number of entries
			// (the ploidy, when not given).
			std::optional< uint32_t > ploidy ;
			std::optional< std::size_t > entries ;
			OrderType order = ruzerev::ePerUnorderedGenotype ;
			ValueType value = ruzerev::eProbability ;
			// What set_sample answers: true except for the declined samples.
			bool answer = true ;
			std::vector< std::size_t > declined ;
			// Label samples by their ploidy instead of their index.
			bool label_ploidy = false ;
		} ;

		explicit RecordingSetter( Options const& options ): m_options( options ) {}

		std::string text ;
		// The numeric values received, in order.
		std::vector< double > values ;

		void initialise( std::size_t N, std::size_t K ) override {
			text += "init " + std::to_string( N ) + " " + std::to_string( K ) ;
		}
		bool set_sample( std::size_t i ) override {
			text += m_options.label_ploidy ? std::string( " |" ) : " | s" + std::to_string( i ) + ":" ;
			std::vector< std::size_t > const& declined = m_options.declined ;
			return m_options.answer && std::find( declined.begin(), declined.end(), i ) == declined.end() ;
		}
		void set_number_of_entries( uint32_t ploidy, std::size_t n, OrderType order, ValueType value ) override {
			if( m_options.ploidy ) {
				EXPECT_EQ( ploidy, *m_options.ploidy ) ;
			}
			EXPECT_EQ( n, m_options.entries ? *m_options.entries : std::size_t( ploidy ) ) ;
			EXPECT_EQ( order, m_options.order ) ;
			EXPECT_EQ( value, m_options.value ) ;
			if( m_options.label_ploidy ) {
				text += " p" + std::to_string( ploidy ) + ":" ;
			}
		}
		void set_value( std::size_t, MissingValue const ) override { text += " NA" ; }
		void set_value( std::size_t, Integer const value ) override {
			text += " " + std::to_string( value ) ;
			values.push_back( double( value ) ) ;
		}
		void set_value( std::size_t, double const value ) override {
			std::ostringstream out ;
			out << value ;
			text += " " + out.str() ;
			values.push_back( value ) ;
		}
		using PerSampleEntriesSetter::set_value ;
		void finalise() override { text += " | fin" ; }

	private:
		Options const m_options ;
	} ;

	// What a reader must send for each sample: the order and value types, the
	// ploidy (any, when not given) and the number of entries (the ploidy, when
	// not given).
	inline RecordingSetter::Options expecting(
		ruzerev::vcf::EntriesSetter::OrderType order,
		ruzerev::vcf::EntriesSetter::ValueType value,
		std::optional< uint32_t > ploidy = std::nullopt,
		std::optional< std::size_t > entries = std::nullopt
	) {
		RecordingSetter::Options options ;
		options.order = order ;
		options.value = value ;
		options.ploidy = ploidy ;
		options.entries = entries ;
		return options ;
	}

	// The same, with every sample declined (and labelled by its ploidy).
	inline RecordingSetter::Options declining( RecordingSetter::Options options, bool label_ploidy = false ) {
		options.answer = false ;
		options.label_ploidy = label_ploidy ;
		return options ;
	}

	// Writes down each call it receives: "n(ploidy,n,order,type)" and the
	// values, "i:NA", "i:7" (integer), "i:d0.5" (double) or "i:s'x'" (string).
	template< typename Setter >
	struct CallRecorder: public Setter {
		typedef typename Setter::OrderType OrderType ;
		typedef typename Setter::ValueType ValueType ;
		typedef typename Setter::MissingValue MissingValue ;
		typedef typename Setter::Integer Integer ;
		std::vector< std::string > calls ;
		void set_number_of_entries( uint32_t ploidy, std::size_t n, OrderType order, ValueType type ) override {
			calls.push_back(
				"n(" + std::to_string( ploidy ) + "," + std::to_string( n ) + ","
				+ std::to_string( int( order ) ) + "," + std::to_string( int( type ) ) + ")"
			) ;
		}
		void set_value( std::size_t i, MissingValue const ) override { calls.push_back( std::to_string( i ) + ":NA" ) ; }
		void set_value( std::size_t i, std::string& v ) override { calls.push_back( std::to_string( i ) + ":s'" + v + "'" ) ; }
		void set_value( std::size_t i, Integer const v ) override { calls.push_back( std::to_string( i ) + ":" + std::to_string( v ) ) ; }
		void set_value( std::size_t i, double const v ) override {
			std::ostringstream s ;
			s << i << ":d" << v ;
			calls.push_back( s.str() ) ;
		}
	} ;

	// Each variant's identity and the protocol calls of its ":genotypes:",
	// as "<identity> = <calls>".
	inline std::vector< std::string > read_all_recorded( ruzerev::SNPDataSource& source, RecordingSetter::Options const& options ) {
		std::vector< std::string > result ;
		ruzerev::VariantIdentifyingData v ;
		while( source.get_snp_identifying_data( &v ) ) {
			RecordingSetter setter( options ) ;
			source.read_variant_data()->get( ":genotypes:", setter ) ;
			result.push_back( ruzerev::string_utils::to_string( v ) + " = " + setter.text ) ;
		}
		return result ;
	}

	// The one "FORMAT" record of a source's metadata; a record "(metadata)"
	// saying what there is instead, when the metadata are not that.
	inline std::map< std::string, std::string > format_metadata_of( ruzerev::SNPDataSource const& source ) {
		ruzerev::SNPDataSource::Metadata const metadata = source.get_metadata() ;
		if( metadata.size() != 1 || metadata.begin()->first != "FORMAT" ) {
			return { { "(metadata)", std::to_string( metadata.size() ) + " records, the first \"" + ( metadata.empty() ? std::string() : metadata.begin()->first ) + "\"" } } ;
		}
		return metadata.begin()->second ;
	}

	// The reader of a source's next variant (whose identity goes to
	// `variant` when given); null, and a failure, when there is none.
	inline ruzerev::VariantDataReader::UniquePtr next_reader( ruzerev::SNPDataSource& source, ruzerev::VariantIdentifyingData* variant = nullptr ) {
		ruzerev::VariantIdentifyingData v ;
		if( !source.get_snp_identifying_data( variant ? variant : &v ) ) {
			ADD_FAILURE() << "no next variant in " << source.get_source_spec() ;
			return ruzerev::VariantDataReader::UniquePtr() ;
		}
		ruzerev::VariantDataReader::UniquePtr reader = source.read_variant_data() ;
		EXPECT_TRUE( reader ) << source.get_source_spec() ;
		return reader ;
	}

	// The specs a reader lists, each as "spec/type".
	inline std::vector< std::string > supported_specs( ruzerev::VariantDataReader const& reader ) {
		std::vector< std::string > specs ;
		reader.get_supported_specs( [&specs]( std::string const& spec, std::string const& type ) { specs.push_back( spec + "/" + type ) ; } ) ;
		return specs ;
	}

	// The reader a test file is about: how to open a file with it (its file
	// type through the factory, with the chromosome for variants whose lines
	// name none), and what it must send for each sample.
	struct ReaderUnderTest {
		std::string filetype ;
		RecordingSetter::Options recorded ;

		ruzerev::SNPDataSource::UniquePtr open( std::string const& file, ruzerev::Chromosome const& chromosome = ruzerev::Chromosome() ) const {
			return ruzerev::SNPDataSource::create( file, chromosome, std::nullopt, filetype ) ;
		}
		// Each variant's identity and the protocol calls of its ":genotypes:".
		std::vector< std::string > read_all( ruzerev::SNPDataSource& source ) const {
			return read_all_recorded( source, recorded ) ;
		}
		// Reads every variant, rewinds and reads them again: each pass gives
		// `expected`, and the count of variants read is theirs after the
		// first pass and 0 after the rewind.
		// Rewinds, skips `skipped` variants (then reads the identity of the
		// next one, when `then_identity`) and rewinds again midway: reading
		// every variant then gives `expected` again.
		void expect_same_after_rewind_midway(
			ruzerev::SNPDataSource& source,
			std::vector< std::string > const& expected,
			std::size_t skipped,
			bool then_identity
		) const {
			source.reset_to_start() ;
			ruzerev::VariantIdentifyingData v ;
			for( std::size_t i = 0; i < skipped; ++i ) {
				ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
				source.ignore_snp_probability_data() ;
			}
			if( then_identity ) {
				ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
			}
			source.reset_to_start() ;
			EXPECT_EQ( read_all( source ), expected ) ;
		}
		void expect_same_after_rewind( ruzerev::SNPDataSource& source, std::vector< std::string > const& expected ) const {
			EXPECT_EQ( read_all( source ), expected ) ;
			EXPECT_EQ( source.number_of_snps_read(), expected.size() ) ;
			source.reset_to_start() ;
			EXPECT_EQ( source.number_of_snps_read(), 0u ) ;
			EXPECT_EQ( read_all( source ), expected ) ;
		}
	} ;
}

#endif
