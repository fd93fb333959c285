#ifndef RUZEREV_TEXT_STREAM_BLOCKS_HPP
#define RUZEREV_TEXT_STREAM_BLOCKS_HPP

#include <cstddef>

// How the text streams of open_text_file_for_input and
// open_text_file_for_rereading hand out a file: block by block, with the last
// bytes handed out kept in front of each new block.

namespace ruzerev {
	namespace impl {
		// How many of the bytes handed out last can always be put back (unget),
		// wherever a block ends. The readers put back one.
		std::size_t const text_stream_putback_size = 16 ;
	}

	namespace testing_hooks {
		// For tests only: every text stream opened after the call reads its file,
		// and hands out its bytes, at most `bytes` at a time (0 restores the
		// usual 64 KiB). A block boundary then falls at every place of a small
		// file, so a test can show that no reader depends on where it falls.
		void force_text_stream_block_size( std::size_t bytes ) ;
	}
}

#endif
