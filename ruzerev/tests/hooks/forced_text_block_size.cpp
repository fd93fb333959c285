// Linked into the readers' tests that CTest runs again with the text stream's
// block size forced small (see ../CMakeLists.txt): TALIVEN_TEST_TEXT_BLOCK_SIZE
// gives the size, in bytes, before any test opens a file.
#include <cstdlib>
#include <iostream>
#include <string>
#include "text_stream_blocks.hpp"

namespace {
	struct ForcedTextBlockSize {
		ForcedTextBlockSize() {
			char const* const value = std::getenv( "TALIVEN_TEST_TEXT_BLOCK_SIZE" ) ;
			if( value != nullptr ) {
				std::size_t const bytes = std::stoul( value ) ;
				ruzerev::testing_hooks::force_text_stream_block_size( bytes ) ;
				std::cout << "Text streams read " << bytes << " bytes at a time.\n" ;
			}
		}
	} const forced_text_block_size ;
}
