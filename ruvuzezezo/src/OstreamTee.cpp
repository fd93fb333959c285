#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/check.hpp"

namespace ruvuzezezo {
	OstreamTee::OstreamTee() {}

	OstreamTee::~OstreamTee() {
		// Explicitly in order of addition: the order in which log files close.
		for( std::unique_ptr< std::ostream >& stream: m_owned_streams ) {
			stream.reset() ;
		}
	}

	void OstreamTee::add_stream( std::string const& name, std::unique_ptr< std::ostream > stream ) {
		RUZ_CHECK( stream.get() != nullptr ) ;
		std::ostream* const target = stream.get() ;
		m_owned_streams.push_back( std::move( stream ) ) ;
		m_streams[ name ] = target ;
	}

	void OstreamTee::add_stream( std::string const& name, std::ostream& stream ) {
		m_streams[ name ] = &stream ;
	}

	OstreamTee& operator<<( OstreamTee& tee, std::ostream& (*manipulator)( std::ostream& ) ) {
		for( auto const& entry: tee.m_streams ) {
			manipulator( *entry.second ) ;
		}
		return tee ;
	}

	OstreamTee& operator<<( OstreamTee& tee, std::ios_base& (*manipulator)( std::ios_base& ) ) {
		for( auto const& entry: tee.m_streams ) {
			manipulator( *entry.second ) ;
		}
		return tee ;
	}
}
