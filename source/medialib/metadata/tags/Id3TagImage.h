#pragma once
// The ID3v2 frames that the tag reader asks for, copied out of the ID3v2.2, v2.3
// and v2.4 tags at the start of a file into one well-formed ID3v2.3 tag for id3lib.
//
// id3lib cannot be handed a tag from a file as it is: it reads frame sizes and
// compressed sizes as they are written, and after a frame whose fields do not use
// all of its bytes it takes the next frame header from inside that frame. A
// compressed frame header met that way makes it allocate the size written there
// and corrupt its own stack while inflating. So only frames that fit in their tag
// are copied, compressed and encrypted frames are left out, unsynchronisation and
// the extended header are undone, ID3v2.2 frames get their ID3v2.3 names, and each
// copied frame is rewritten in the form whose fields id3lib reads to the end:
// texts in encoding 0 or 1 with whole characters (UTF-16BE and UTF-8 texts become
// UTF-16 with a byte-order mark), a rating with an empty e-mail and a 4-byte
// counter, a picture with an empty MIME type and description. Values that id3lib
// would read from the frame stay the same.
//
// ID3v2.4 frames, which id3lib does not read, come in the same way: their syncsafe
// sizes (a size byte of 0x80 or more refuses the frame and ends its tag), their own
// format flags, group bytes and data-length indicators removed, unsynchronisation
// undone frame by frame, the recording time (TDRC) as the year (a TYER counts only
// without one), each lead artist and band of a list in a frame of its own, the first
// value of every other text, and a genre of bare digits as "(n)".
#include <id3/reader.h>

#include <string>

// Fills `image` with the tag; false when no frame was found. The reader stands at
// the start of the file afterwards.
bool BuildId3v2Image(ID3_Reader& file, std::string& image);
