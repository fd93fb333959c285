#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>
#include "ruzerev/ContinuousVariableCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/check.hpp"

namespace ruzerev {
	namespace {
		// The summary's value field: 8 characters, left-aligned, fixed
		// notation with 4 decimals (integers print as integers). Not-a-number
		// prints as "nan" whatever its sign: 0/0 yields a negative one here,
		// which the stream would print as "-nan".
		template< typename T >
		void write_value_field( std::ostream& out, T const& value ) {
			out << std::setw( 8 ) << std::setfill( ' ' ) << std::left << std::fixed << std::setprecision( 4 ) << value ;
		}

		void write_value_field( std::ostream& out, double value ) {
			if( std::isnan( value ) ) {
				write_value_field( out, std::string( "nan" ) ) ;
			} else {
				write_value_field< double >( out, value ) ;
			}
		}

		void write_value_field( std::ostream& out, CrossCohortCovariateValueMapping::Entry const& value ) {
			if( value.is_double() ) {
				write_value_field( out, value.as< double >() ) ;
			} else {
				write_value_field< CrossCohortCovariateValueMapping::Entry >( out, value ) ;
			}
		}

		void write_label( std::ostream& out, std::string const& label, std::size_t width ) {
			out << std::setw( width ) << std::right << label ;
		}
	}

	ContinuousVariableCrossCohortCovariateValueMapping::ContinuousVariableCrossCohortCovariateValueMapping( std::string const& column_name ):
		LevelCountingCrossCohortCovariateValueMapping( column_name )
	{}

	std::size_t ContinuousVariableCrossCohortCovariateValueMapping::get_number_of_distinct_mapped_values() const {
		return get_number_of_distinct_unmapped_values() ;
	}

	CrossCohortCovariateValueMapping::Entry ContinuousVariableCrossCohortCovariateValueMapping::get_mapped_value( Entry const& value ) const {
		return value ;
	}

	CrossCohortCovariateValueMapping::Entry ContinuousVariableCrossCohortCovariateValueMapping::get_unmapped_value( Entry const& value ) const {
		return value ;
	}

	std::string ContinuousVariableCrossCohortCovariateValueMapping::get_mapping_name() const {
		return "normalised" ;
	}

	void ContinuousVariableCrossCohortCovariateValueMapping::calculate_mean_and_variance(
		Histogram const& histogram,
		double* mean,
		double* variance
	) {
		RUZ_CHECK( mean != 0 ) ;
		RUZ_CHECK( variance != 0 ) ;
		double const NaN = std::numeric_limits< double >::quiet_NaN() ;
		std::uint64_t total = 0 ;
		double sum = 0.0 ;
		for( Histogram::value_type const& level: histogram ) {
			total += level.second ;
			sum += level.first.as< double >() * level.second ;
		}
		if( total == 0 ) {
			*mean = *variance = NaN ;
			return ;
		}
		// A constant column: the sum and the division by the count could
		// leave a rounding remainder that would pass for a spread.
		if( histogram.size() == 1 ) {
			*mean = histogram.begin()->first.as< double >() ;
			*variance = ( total == 1 ) ? NaN : 0.0 ;
			return ;
		}
		*mean = sum / total ;
		// Squared deviations from the mean rather than raw moments: the
		// difference of raw moments loses every digit when the values are
		// large beside their spread (1e9 + 1, 1e9 + 2, 1e9 + 3).
		double sum_of_squares = 0.0 ;
		for( Histogram::value_type const& level: histogram ) {
			double const deviation = level.first.as< double >() - *mean ;
			sum_of_squares += deviation * deviation * level.second ;
		}
		*variance = sum_of_squares / ( total - 1 ) ;

		// Values so large that the sum or the squares overflow, or so close
		// together that the squares underflow: the same moments on the
		// scaled values, scaled back.
		if( !std::isfinite( *mean ) || !std::isfinite( *variance ) || *variance < std::numeric_limits< double >::min() ) {
			ScaledMoments const scaled = calculate_scaled_moments( histogram ) ;
			*mean = std::ldexp( scaled.mean, scaled.exponent ) ;
			*variance = std::ldexp( scaled.variance, 2 * scaled.exponent ) ;
		}
	}

	ContinuousVariableCrossCohortCovariateValueMapping::ScaledMoments
	ContinuousVariableCrossCohortCovariateValueMapping::calculate_scaled_moments( Histogram const& histogram ) {
		double const NaN = std::numeric_limits< double >::quiet_NaN() ;
		ScaledMoments result = { 0, NaN, NaN } ;
		double largest = 0.0 ;
		for( Histogram::value_type const& level: histogram ) {
			largest = std::max( largest, std::fabs( level.first.as< double >() ) ) ;
		}
		// largest < 2^exponent (exponent 0 when every value is 0).
		std::frexp( largest, &result.exponent ) ;
		std::uint64_t total = 0 ;
		double sum = 0.0 ;
		for( Histogram::value_type const& level: histogram ) {
			total += level.second ;
			sum += std::ldexp( level.first.as< double >(), -result.exponent ) * level.second ;
		}
		if( total == 0 ) {
			return result ;
		}
		result.mean = sum / total ;
		if( total == 1 ) {
			return result ;
		}
		double sum_of_squares = 0.0 ;
		for( Histogram::value_type const& level: histogram ) {
			double const deviation = std::ldexp( level.first.as< double >(), -result.exponent ) - result.mean ;
			sum_of_squares += deviation * deviation * level.second ;
		}
		result.variance = sum_of_squares / ( total - 1 ) ;
		return result ;
	}

	ContinuousVariableCrossCohortCovariateValueMapping::BinnedHistogram
	ContinuousVariableCrossCohortCovariateValueMapping::get_numerical_histogram(
		Histogram const& histogram,
		std::size_t const number_of_bins
	) {
		BinnedHistogram result ;
		if( histogram.size() <= 9 || number_of_bins == 0 ) {
			return result ;
		}
		// Bin by numeric value: Entry order puts every integer before every
		// double, so searching the histogram itself with a double bound would
		// miss integer values.
		std::vector< double > values ;
		values.reserve( histogram.size() ) ;
		for( Histogram::value_type const& level: histogram ) {
			values.push_back( level.first.as< double >() ) ;
		}
		// Already in order when the histogram holds only doubles.
		if( !std::is_sorted( values.begin(), values.end() ) ) {
			std::sort( values.begin(), values.end() ) ;
		}

		double const n = double( number_of_bins ) ;
		double const lo = values.front() ;
		double const hi = values.back() ;
		double const start = lo - ( hi - lo ) / ( 2 * n ) ;
		double const width = ( ( hi - start ) / ( 2 * n ) + hi - start ) / n ;
		for( std::size_t i = 0; i < number_of_bins; ++i ) {
			double const lower = start + i * width ;
			double const upper = start + ( i + 1 ) * width ;
			std::vector< double >::const_iterator where = std::lower_bound( values.begin(), values.end(), lower ) ;
			std::size_t count = 0 ;
			for( ; where != values.end() && *where < upper; ++where ) {
				++count ;
			}
			result[ Bin( lower, upper ) ] = double( count ) ;
		}
		return result ;
	}

	std::string ContinuousVariableCrossCohortCovariateValueMapping::print_numerical_histogram(
		BinnedHistogram const& bins,
		std::string const& prefix,
		std::size_t const height,
		std::size_t const bar_width
	) const {
		RUZ_CHECK( height > 2 ) ;
		std::size_t const rows = height - 2 ;
		double max_count = 0.0 ;
		for( BinnedHistogram::value_type const& bin: bins ) {
			max_count = std::max( max_count, bin.second ) ;
		}
		double const unit = max_count / rows ;
		std::string const bar( bar_width, '*' ) ;
		std::string const no_bar( bar_width, ' ' ) ;

		std::ostringstream out ;
		out.imbue( std::locale::classic() ) ;
		out << "\n" ;
		for( std::size_t f = rows; f > 0; --f ) {
			double const threshold = ( f - 0.5 ) * unit ;
			out << prefix ;
			if( ( rows - f ) % 4 == 0 ) {
				out << std::setw( 6 ) << std::right << std::fixed << std::setprecision( 0 ) << threshold << "-|" ;
			} else {
				out << "      " << " |" ;
			}
			for( BinnedHistogram::value_type const& bin: bins ) {
				out << ( ( bin.second > threshold ) ? bar : no_bar ) ;
			}
			out << "\n" ;
		}
		std::size_t const axis_width = bar_width * bins.size() ;
		out << prefix << "       +" << std::string( axis_width, '-' ) << "\n" ;
		out << prefix << "        " ;
		if( !bins.empty() ) {
			out << std::setw( 8 ) << std::left << std::fixed << std::setprecision( 2 ) << bins.begin()->first.first ;
			out << std::setw( int( axis_width ) - 8 ) << std::right << bins.rbegin()->first.second ;
		}
		return out.str() ;
	}

	std::string ContinuousVariableCrossCohortCovariateValueMapping::get_summary( std::string const& prefix ) const {
		std::string const mapping_name = get_mapping_name() ;
		std::size_t const name_width = std::max< std::size_t >( mapping_name.size(), 12 ) ;
		std::size_t const label_width = name_width + 3 ;

		std::ostringstream out ;
		out.imbue( std::locale::classic() ) ;
		out << std::string( label_width, ' ' ) << " missing  min      max      mean     variance\n" ;
		out << prefix ;
		write_label( out, "(unnormalised):", label_width ) ;
		out << " " ;
		write_value_field( out, get_number_of_missing_values() ) ;

		Histogram const& raw = histogram() ;
		if( raw.empty() ) {
			return out.str() ;
		}
		double mean = 0.0, variance = 0.0 ;
		calculate_mean_and_variance( raw, &mean, &variance ) ;
		out << " " ; write_value_field( out, raw.begin()->first ) ;
		out << " " ; write_value_field( out, raw.rbegin()->first ) ;
		out << " " ; write_value_field( out, mean ) ;
		out << " " ; write_value_field( out, variance ) ;

		// Where two raw values share a mapped value the later count wins, and
		// the first value stands for them (as a map filled in raw order would
		// keep them).
		Histogram mapped ;
		mapped.reserve( raw.size() ) ;
		for( Histogram::value_type const& level: raw ) {
			mapped.emplace_back( get_mapped_value( level.first ), level.second ) ;
		}
		auto const by_value = []( Histogram::value_type const& a, Histogram::value_type const& b ) { return a.first < b.first ; } ;
		// A mapping that keeps the order of the values (normalising does)
		// leaves them sorted: sorting them again would be most of the summary
		// of a column of many samples.
		if( !std::is_sorted( mapped.begin(), mapped.end(), by_value ) ) {
			std::stable_sort( mapped.begin(), mapped.end(), by_value ) ;
		}
		// raw, and so mapped, is not empty here.
		Histogram::iterator kept = mapped.begin() ;
		for( Histogram::iterator i = kept + 1; i != mapped.end(); ++i ) {
			if( !( kept->first < i->first ) ) {
				kept->second = i->second ;
			} else if( ++kept != i ) {
				*kept = std::move( *i ) ;
			}
		}
		mapped.erase( kept + 1, mapped.end() ) ;
		if( mapped != raw ) {
			calculate_mean_and_variance( mapped, &mean, &variance ) ;
			out << "\n" << prefix ;
			write_label( out, "(" + mapping_name + "):", label_width ) ;
			out << " " ; write_value_field( out, get_number_of_missing_values() ) ;
			out << " " ; write_value_field( out, get_mapped_value( raw.begin()->first ) ) ;
			out << " " ; write_value_field( out, get_mapped_value( raw.rbegin()->first ) ) ;
			out << " " ; write_value_field( out, mean ) ;
			out << " " ; write_value_field( out, variance ) ;
		}

		if( mapped.size() > 9 ) {
			BinnedHistogram const bins = get_numerical_histogram( mapped, 31 ) ;
			if( !bins.empty() ) {
				out << "\n" << prefix ;
				write_label( out, "(histogram):", label_width ) ;
				out << " " << print_numerical_histogram( bins, prefix + std::string( name_width + 4, ' ' ), 11, 1 ) ;
			}
		}
		return out.str() ;
	}
}
